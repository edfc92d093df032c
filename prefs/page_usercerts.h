// The client certificate page's state and routines.
#pragma once

#include "prefs/prefs_private.h"
#include "prefs/usercerts.h"

// The page's gadgets in the window's slots: the list, the details and the
// import, export and delete buttons.
enum : ULONG {
    SLOT_USER_CERTS = 160,
    SLOT_USER_CERTS_LIST = SLOT_USER_CERTS,
    SLOT_USER_CERTS_DETAIL,
    SLOT_USER_CERTS_IMPORT,
    SLOT_USER_CERTS_EXPORT,
    SLOT_USER_CERTS_DELETE,
    SLOT_USER_CERTS_END,
    SLOT_USER_CERTS_COUNT = SLOT_USER_CERTS_END - SLOT_USER_CERTS,
};

// One row of the list, allocated whole from the list's pool.
struct UserCertEntry {
    char FileName[256];  // the bare name in AmiSSL:usercerts
    STRPTR Name;         // display name, in the list's pool
    X509 *Certificate;   // the row's own
};

// One per library, made with the page.
struct UserCertsPageState {
    PrefsBase *Base;
    AmiSSLIFace *Tls;  // of the last refresh
    Object *Outer, *List, *Detail, *Import, *Export, *Delete;
    Hook ConstructHook, DestructHook, DisplayHook, CompareHook, DetailsHook, ButtonHook, PassMatchHook;
    UserCertsAsk Ask;
};

Object *UserCerts_CreatePage(CVPrefsWindowData *data);
void UserCerts_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG UserCerts_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
void UserCerts_FreeState(PrefsBase *base);
// The page's share of its first show: with the table, the rows of the
// store; without, the page disabled.
void UserCerts_Load(CVPrefsWindowData *data, AmiSSLIFace *ssl);
void UserCerts_Missing(CVPrefsWindowData *data);
// Reads one PEM certificate (relative to the current directory) into a row.
void UserCerts_AddFile(UserCertsPageState *st, CONST_STRPTR fileName);
void UserCerts_ShowDetails(UserCertsPageState *st);
// message: the button's word (0 delete, 1 import, 2 export).
IPTR UserCerts_ButtonHook(Hook *hook, APTR object, APTR message);
// message: first string, second string, button.
IPTR UserCerts_PassMatchHook(Hook *hook, APTR object, APTR message);
