// The network, proxy, mail and network options pages: their gadget slots,
// page functions and the notifications the window's builder sets up.
#pragma once

#include "prefs/prefs_private.h"

enum : ULONG {
    // +40, +44, +672, +328, +332, +336, Accept-Language, "<- Locale", gzip,
    // deflate, +856, radio +452, +768
    SLOT_NETWORK = 200,
    SLOT_NETWORK_COUNT = 13,
    // +712, hosts 1-4, ports 1-4, switches 1-4, master, alternative, 639
    SLOT_PROXY = 213,
    SLOT_PROXY_COUNT = 16,
    // SMTP server, radio +412, editor +1020, radio +424, editor +1032, editor +1024
    SLOT_MAIL = 229,
    SLOT_MAIL_COUNT = 6,
    // the ten checkmarks in field order (+604 ... +760)
    SLOT_NETWORK_OPTIONS = 235,
    SLOT_NETWORK_OPTIONS_COUNT = 10,
};
static_assert(SLOT_NETWORK_OPTIONS + SLOT_NETWORK_OPTIONS_COUNT <= PREFS_GADGETS);

// Words of CVPrefsWindowData::Entries: radio +452 (2 + NULL), radio +412
// (2 + NULL), radio +424 (3 + NULL).
enum : ULONG { ENTRIES_NETWORK = 50, ENTRIES_NETWORK_COUNT = 10 };

// The proxy slots by role.
enum : ULONG {
    PROXY_CHECK = SLOT_PROXY,
    PROXY_HOSTS = SLOT_PROXY + 1,
    PROXY_PORTS = SLOT_PROXY + 5,
    PROXY_SWITCHES = SLOT_PROXY + 9,
    PROXY_MASTER = SLOT_PROXY + 13,
    PROXY_ALTERNATIVE = SLOT_PROXY + 14,
    PROXY_BUTTON = SLOT_PROXY + 15,
};
enum : ULONG {
    MAIL_SERVER = SLOT_MAIL,
    MAIL_RADIO_412,
    MAIL_EDITOR_1020,
    MAIL_RADIO_424,
    MAIL_EDITOR_1032,
    MAIL_EDITOR_1024,
};
enum : ULONG { NETWORK_LOCALE_BUTTON = SLOT_NETWORK + 7 };

Object *NetworkPage_CreatePage(CVPrefsWindowData *data);
void NetworkPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG NetworkPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
Object *ProxyPage_CreatePage(CVPrefsWindowData *data);
void ProxyPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG ProxyPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
Object *MailPage_CreatePage(CVPrefsWindowData *data);
void MailPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG MailPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
Object *NetworkOptionsPage_CreatePage(CVPrefsWindowData *data);
void NetworkOptionsPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG NetworkOptionsPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);

// message: {master switch value, window data, gadget array}
IPTR ProxyPage_MasterSwitchHook(Hook *hook, APTR object, APTR message);

// The builder's notifications of these pages, each at its place in order.
void NetworkPages_NotifyButtons(CVPrefsWindowData *data);    // 639 and "<- Locale"
void ProxyPage_NotifySwitches(CVPrefsWindowData *data);      // the four switches and the master
void MailPage_Notify(CVPrefsWindowData *data);               // the two radios
void NetworkOptionsPage_Notify(CVPrefsWindowData *data);     // +684 ghosts +688 and +692
void NetworkPage_NotifySliders(CVPrefsWindowData *data);     // +40 limits +44
