// What the parts of the preferences editor share: the library base (all
// class-wide state), the window's instance data, the page table and the
// routines of the window, the page tree and the small widgets.
#pragma once

#include "prefs/cvpreferences.h"
#include "support/cvsupport.h"

#include "amissl/amissl.h"
#include "diskfont/diskfont.h"
#include "interfaces/ihost.h"
#include "interfaces/prefs.h"
#include "locale/locale.h"
#include "mui/mui.h"
#include "utility/utilitylib.h"

#include <cstddef>
#include <cstring>

struct PrefsBase;
struct CVPrefsWindowData;
struct FontsPageState;
struct ListPagesState;
struct ButtonBarPageState;
struct GesturesPageState;
struct MenuEditState;
struct UserCertsPageState;
struct CACertsPageState;

// ---------------------------------------------------------------- pages

// Every page, in the order the window builds them.
enum PrefsPageId : ULONG {
    PAGE_GENERAL,
    PAGE_GENERAL_OPTIONS,
    PAGE_PATHS,
    PAGE_MIME_TYPES,
    PAGE_INTERFACE,
    PAGE_BUTTON_BAR,
    PAGE_TEMPLATES,
    PAGE_ACTIONS_1,
    PAGE_ACTIONS_2,
    PAGE_MENUS,
    PAGE_HTML,
    PAGE_FONTS,
    PAGE_HTML_OPTIONS,
    PAGE_HTML_EXTRAS,
    PAGE_SECURITY,
    PAGE_CA_CERTS,
    PAGE_USER_CERTS,
    PAGE_CIPHERS,
    PAGE_NETWORK,
    PAGE_PROXY,
    PAGE_MAIL,
    PAGE_NETWORK_OPTIONS,
    PAGE_CACHE,
    PAGE_USER_DETAILS,
    PAGE_RULES,
    PAGE_PROFILES,
    PAGE_COUNT,
};

// Gadgets the transfer functions, hooks and notifications of the pages
// reach; each page owns a range of slots (PrefsPage::FirstGadget).
constexpr ULONG PREFS_GADGETS = 256;

using PrefsCreatePageFunc = Object *(*)(CVPrefsWindowData *data);
using PrefsFromPrefsFunc = void (*)(CVPrefsWindowData *data, const CVPrefs *record);
// -> change bits, 0 when nothing differs, PREFS_CHANGE_FAILED when new's pool ran out.
using PrefsToPrefsFunc = ULONG (*)(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
// Work outside the record (files renamed and the like) that may only happen
// once the new record is installed.
using PrefsInstalledFunc = void (*)(CVPrefsWindowData *data, CVPrefs *installed);

struct PrefsPage {
    CONST_STRPTR Name;
    PrefsCreatePageFunc CreatePage;
    PrefsFromPrefsFunc FromPrefs;
    PrefsToPrefsFunc ToPrefs;
    PrefsInstalledFunc Installed;  // or NULL
    ULONG FirstGadget, GadgetCount;  // the page's slots in CVPrefsWindowData::Gadgets
};

// The table every library base starts with (tests may replace rows of
// their base's copy), and the fixed orders of the two transfer passes.
extern const PrefsPage kPrefsPages[PAGE_COUNT];
extern const PrefsPageId kFromPrefsOrder[PAGE_COUNT];
extern const PrefsPageId kToPrefsOrder[PAGE_COUNT];

// Builds every page into data (and the blank page into the base); FALSE
// when one failed, everything built then disposed again.
BOOL PrefsWindow_CreatePages(CVPrefsWindowData *data);
// Disposes the page roots and the blank page and clears the references.
void PrefsWindow_DisposePages(CVPrefsWindowData *data);

// Field routines shared by the pages' transfer functions. Each compares the
// gadget with old's field, writes only a differing value into new and
// returns bit (or 0). Truth values are compared for BOOL fields: any
// non-zero word is TRUE.
ULONG PrefsField_Bool(Object *checkmark, CVPrefs *newPrefs, const CVPrefs *oldPrefs, BOOL CVPrefs::*field, ULONG bit);
// Stored inverted: TRUE when the checkmark is clear.
ULONG PrefsField_InvertedBool(Object *checkmark, CVPrefs *newPrefs, const CVPrefs *oldPrefs, BOOL CVPrefs::*field,
                              ULONG bit);
// An integer attribute of the gadget (a slider's MUIA_Numeric_Value, a
// digits field's MUIA_String_Integer).
ULONG PrefsField_Integer(Object *gadget, Tag attr, CVPrefs *newPrefs, const CVPrefs *oldPrefs, ULONG CVPrefs::*field,
                         ULONG bit);
// A cycle's or radio's position.
ULONG PrefsField_Index(Object *gadget, Tag attr, CVPrefs *newPrefs, const CVPrefs *oldPrefs, ULONG CVPrefs::*field,
                       ULONG bit);
// A string gadget's contents, copied into new's pool; PREFS_CHANGE_FAILED
// when the copy fails. A NULL field counts as empty.
ULONG PrefsField_String(Object *string, CVPrefs *newPrefs, const CVPrefs *oldPrefs, STRPTR CVPrefs::*field, ULONG bit);
// The loading side.
void PrefsLoad_Bool(Object *checkmark, BOOL value);
void PrefsLoad_InvertedBool(Object *checkmark, BOOL value);

// ---------------------------------------------------------------- page tree

// One node's data (the Listtree user data).
struct PageTreeNode {
    CONST_STRPTR Name;
    Object *Page;
    Hook *ShowHook;
    LONG PadCount;
};

enum : IPTR { PAGETREE_GROUP = 1, PAGETREE_PAGE = 2 };
// One row of a description: label, page, show hook (or NULL), kind.
constexpr ULONG PAGETREE_ROW_WORDS = 4;
constexpr ULONG PAGETREE_LABEL_MAX = 127;

Object *PageTree_Create(PrefsBase *base);
// A description is a word 1, then a level: a row, any number of (1, row),
// then 2; a group row is followed by the level of its children.
void PageTree_Fill(Object *tree, Object *pageGroup, const IPTR *description);
// The window's own description (words enough for the whole tree).
constexpr ULONG PAGETREE_DESCRIPTION_WORDS = 1 + PAGE_COUNT * (PAGETREE_ROW_WORDS + 1) + 6;
void PageTree_Describe(CVPrefsWindowData *data, IPTR *words);
IPTR PageTree_Dispatcher(IClass *cl, Object *obj, Msg msg);

// The show hooks of the rows that load when first shown; the hook's data
// field is what each needs (the rule list's: the window data).
enum : ULONG { SHOW_CA_CERTS, SHOW_USER_CERTS, SHOW_CIPHERS, SHOW_RULES, SHOW_HOOKS };
IPTR CACerts_Refresh(Hook *hook, APTR page, APTR message);
IPTR UserCerts_Refresh(Hook *hook, APTR page, APTR message);
IPTR Ciphers_Refresh(Hook *hook, APTR page, APTR message);
IPTR RuleListPage_RefreshProfileCycle(Hook *hook, APTR page, APTR message);

// ---------------------------------------------------------------- widgets

IPTR NumericSlider_Dispatcher(IClass *cl, Object *obj, Msg msg);
IPTR TenthsNumericButton_Dispatcher(IClass *cl, Object *obj, Msg msg);
IPTR LimitSlider_Dispatcher(IClass *cl, Object *obj, Msg msg);
IPTR SizeCapSlider_Dispatcher(IClass *cl, Object *obj, Msg msg);
IPTR CountCapSlider_Dispatcher(IClass *cl, Object *obj, Msg msg);
IPTR TlsVersionSlider_Dispatcher(IClass *cl, Object *obj, Msg msg);
IPTR DurationSlider_Dispatcher(IClass *cl, Object *obj, Msg msg);
// The classes of later pages, for now their superclass's behaviour.
IPTR PrefsBare_Dispatcher(IClass *cl, Object *obj, Msg msg);

// Text buffer of each numeric class's instance.
struct NumericText12 {
    char Text[12];
};
struct NumericText32 {
    char Text[32];
};
constexpr LONG DURATION_MAX_DAYS = 1825;

struct LanguageRow {
    CONST_STRPTR Native, English, Code;
};
constexpr ULONG LANGUAGE_ROWS = 21;
extern const LanguageRow LanguageTable[LANGUAGE_ROWS];
CONST_STRPTR Language_Code(PrefsBase *base, CONST_STRPTR name);
// message: {string gadget}. Its h_Data is the library base.
IPTR AcceptLanguage_FromLocaleHook(Hook *hook, APTR object, APTR message);
Object *MakeExclusiveCheckmark(Object *other);
Object *CV_MakeButton(CONST_STRPTR label);
Object *CV_MakeSmallButton(CONST_STRPTR label);
// text NULL counts as empty.
void Proxy_SplitHostPort(CONST_STRPTR text, Object *host, Object *port);
STRPTR Proxy_JoinHostPort(PrefsBase *base, APTR pool, CONST_STRPTR host, CONST_STRPTR port);

// ---------------------------------------------------------------- security page

// The security page's gadgets in the window's object array.
enum : ULONG {
    SECURITY_GADGET_FIRST = 99,  // after the fonts page's slots
    SEC_TLS_MIN = SECURITY_GADGET_FIRST,  // +840
    SEC_TLS_MAX,                          // +844
    SEC_CHECK_628,
    SEC_CHECK_632,
    SEC_CHECK_524,
    SEC_CHECK_796,
    SEC_CHECK_836,
    SEC_CHECK_528,
    SEC_CHECK_860,
    SEC_CYCLE_504,
    SEC_CYCLE_500,
    SEC_CHECK_508,
    SEC_STRING_1072,
    SEC_SLIDER_828,
    SEC_SLIDER_832,
    SECURITY_GADGET_END,
    SECURITY_GADGETS = SECURITY_GADGET_END - SECURITY_GADGET_FIRST,
};
static_assert(SECURITY_GADGET_END <= PREFS_GADGETS);

Object *SecurityPage_CreatePage(CVPrefsWindowData *data);
void SecurityPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG SecurityPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);

// ---------------------------------------------------------------- TLS pages

// The three pages that need the TLS library load their contents when first
// shown (once per built window).
enum TlsPageId : ULONG { TLS_PAGE_CA_CERTS, TLS_PAGE_USER_CERTS, TLS_PAGE_CIPHERS, TLS_PAGES };
// The page's own loading, with the table the host gave.
using TlsPageLoadFunc = void (*)(CVPrefsWindowData *data, AmiSSLIFace *ssl);
// What the page disables when the host has no TLS library.
using TlsPageMissingFunc = void (*)(CVPrefsWindowData *data);
struct TlsPage {
    PrefsPageId Page;
    TlsPageLoadFunc Load;
    TlsPageMissingFunc Missing;
    ULONG NeedsLoad;  // set by the page's builder, cleared by its first show
};

// The shared TLS interface as the last load stored it, or NULL. Every TLS
// action of the pages takes it from here, never from a copy of its own: a
// later page's load may have found the host without a TLS library.
AmiSSLIFace *PrefsTls_Interface(PrefsBase *base);
// The same for an action the user started: NULL (and a beep) when there is
// no TLS library, in which case the action does nothing.
AmiSSLIFace *PrefsTls_ForAction(PrefsBase *base);
// The load steps of a TLS page's show hook.
void PrefsTls_ShowPage(PrefsBase *base, TlsPageId page);
// Marks the page to load at its next show (its builder calls this).
void PrefsTls_PageBuilt(PrefsBase *base, TlsPageId page);
// Calls each(name, user) for every entry of the directory at path, with the
// directory as the calling task's current directory and DOS requesters off;
// a directory that cannot be locked or scanned is empty. Nothing is left
// held, whatever failed.
using TlsScanFunc = void (*)(CONST_STRPTR name, APTR user);
void PrefsTls_ScanDirectory(PrefsBase *base, CONST_STRPTR path, TlsScanFunc each, APTR user);
// The rows' defaults (the page table's companion).
extern const TlsPage kTlsPages[TLS_PAGES];

// ---------------------------------------------------------------- cipher page

// Keyword and bit of each filter row, in the page's order.
inline const CV_CipherFilterRow (&CipherFilterTable)[CV_CIPHER_FILTER_ROWS] = CV_CipherFilterTable;
// The bits of +724 that no row uses: always stored set.
constexpr ULONG CIPHER_MASK_UNUSED = 0xFFC00000;

// One preview row.
struct CipherPreviewRow {
    char Name[32];
    char Version[16];
    char Kx[12];
    char Au[8];
    char Enc[32];
    char Mac[8];
};
static_assert(sizeof(CipherPreviewRow) == 108);

// The cipher page's gadgets (one page per library).
struct CipherPage {
    Object *Outer, *FilterGroup, *Switch, *Custom, *Preview;
    Object *Checks[CV_CIPHER_FILTER_ROWS];
    Hook PreviewHook, ConstructHook, DestructHook, DisplayHook;  // h_Data the base
};

Object *Ciphers_CreatePage(CVPrefsWindowData *data);
void Ciphers_Preview(PrefsBase *base);
IPTR Ciphers_PreviewHook(Hook *hook, APTR object, APTR message);
void Ciphers_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG Ciphers_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
// ---------------------------------------------------------------- profile and rule pages

// One line of the profile list. The id byte directly precedes the name.
struct ProfileEntry {
    UBYTE Id;
    char Name[31];
    char TextA[130];
    char TextB[130];
    char TextC[42];
    char TextD[130];
    char TextE[40];
    ULONG Flags;  // PROFILE_*
};
static_assert(offsetof(ProfileEntry, Name) == offsetof(ProfileEntry, Id) + 1, "the rule page finds the id before the name");
enum : ULONG { PROFILE_FLAG = 1u << 15, PROFILE_OWNB = 1u << 14, PROFILE_DEFAULT = 1u << 13 };
constexpr ULONG PROFILE_LINES_MAX = 256;  // Add and Copy are refused from here on
constexpr ULONG PROFILE_OWN_FIRST = 128;  // ids below are the host's

struct ProfilePageState {
    Object *List, *Name, *TextA, *TextB, *TextC, *TextD, *TextE, *Follows, *Flag;
    Object *Add, *Copy, *Remove, *SetDefault;
    Hook Construct, Destruct, Display, Active, AddNew, AddCopy, RemoveHook, SetDefaultHook, Edit;
    ULONG LoadFailed;  // the last load lost lines: apply leaves the record's list alone
};

Object *ProfileListPage_CreatePage(CVPrefsWindowData *data);
void ProfileListPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG ProfileListPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
// Fills names[i] with the name of the i-th line (pointers into the lines),
// ends the array with NULL and returns the index of the last line with id,
// 0 when none. names holds one slot per line and the NULL.
LONG ProfileListPage_NameCycleEntries(CVPrefsWindowData *data, STRPTR *names, UBYTE id);
// The smallest own id no line uses, -1 when every one is taken.
LONG ProfileListPage_FreeId(CVPrefsWindowData *data);

// One line of the rule list: a rule's first line carries its options.
constexpr ULONG RULE_TEXT_MAX = 8192;
struct RuleEntry {
    ULONG Options;
    UBYTE Profile;
    UBYTE Options2;  // carried through untouched
    ULONG Continuation;
    char Text[RULE_TEXT_MAX + 1];
};
constexpr ULONG RULE_OPTIONS = 10;
constexpr ULONG RULE_FIRST_TEMPLATE = 0x8DCE0008;
constexpr ULONG RULE_CONTINUATION_TEMPLATE = 0x8D9F0008;
// A profile as the rule page's cycle keeps it: its own copy, so that the
// profile list may change under it.
struct RuleCycleName {
    UBYTE Id;
    char Name[31];
};
struct RulePageState {
    Object *List, *Text, *AddRule, *AddLine, *Remove;
    Object *Values[RULE_OPTIONS], *Overrides[RULE_OPTIONS];
    CONST_STRPTR CycleTexts[4][6];  // the entries of the four fixed cycles
    Hook Construct, Destruct, Display, Active, AddRuleHook, AddLineHook, RemoveLineHook, Edit;
    // The profile cycle's entries, in the list's pool.
    STRPTR *Names;  // NoNames until the first refresh
    RuleCycleName *NameStore;
    ULONG NameSlots;  // names in the store
    STRPTR NoNames[1];
    ULONG LoadFailed;
    char Line[RULE_TEXT_MAX + 8];  // the display hook's continuation line
};

// Small builders the list pages share.
// An equal-width row button: a text with a button frame.
Object *PagesButton(CONST_STRPTR text);
void PagesHook(Hook *hook, IPTR (*entry)(Hook *, APTR, APTR), CVPrefsWindowData *data);
LONG PagesListCount(Object *list);
APTR PagesListEntry(Object *list, LONG position);
LONG PagesListActive(Object *list);  // -1 when no line is active
// List hooks for lines that are pooled copies of the inserted T.
template <typename T>
IPTR PagesConstructCopy(Hook *, APTR pool, APTR message)
{
    auto *entry = static_cast<T *>(AllocPooled(pool, sizeof(T)));
    if (entry)
        std::memcpy(static_cast<void *>(entry), message, sizeof(T));
    return reinterpret_cast<IPTR>(entry);
}
template <typename T>
IPTR PagesDestructCopy(Hook *, APTR pool, APTR message)
{
    if (message)
        FreePooled(pool, message, sizeof(T));
    return 0;
}

enum RuleTextKind : ULONG { RULE_TEXT_PLAIN, RULE_TEXT_PREFIX, RULE_TEXT_COMPILED };
RuleTextKind RuleText_Classify(CONST_STRPTR text);

Object *RuleListPage_CreatePage(CVPrefsWindowData *data);
void RuleListPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG RuleListPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
// Lines (first and continuation) whose profile is id.
ULONG RuleListPage_CountUsers(CVPrefsWindowData *data, UBYTE id);
void RuleListPage_Refresh(CVPrefsWindowData *data);

// ---------------------------------------------------------------- window

struct CVPrefsWindowData {
    Object *PageGroup;
    Object *PageTree;
    Object *Pages[PAGE_COUNT];       // the page roots; only the shown one is in the window tree
    Object *Gadgets[PREFS_GADGETS];  // gadgets of the pages, in their slots
    ULONG Changed;                   // set by the proxy page's button, cleared by a load
    CONST_STRPTR Entries[64];        // the NULL-ended entry arrays of the pages' cycles and radios
    Hook CacheDirectoryHook;         // h_Data: this window data
    ProfilePageState ProfilePage;
    RulePageState RulePage;
    // Of the class itself.
    PrefsBase *Base;
    Object *Window;
    Object *ConfirmButton;
    Object *CancelButton;
    ULONG Loaded;  // a record went into the pages: applying may compare with it
    ULONG Result;
};

IPTR PrefsWindow_Dispatcher(IClass *cl, Object *obj, Msg msg);

// ---------------------------------------------------------------- library base

enum PrefsClassId : ULONG {
    CLASS_MENU_EDIT_TREE,
    CLASS_NAME_VALUE_LIST,
    CLASS_ACTION_EDIT,
    CLASS_NUMERIC_SLIDER,
    CLASS_TENTHS_NUMERIC_BUTTON,
    CLASS_LIMIT_SLIDER,
    CLASS_SIZE_CAP_SLIDER,
    CLASS_FONT_SAMPLE,
    CLASS_PAGE_TREE,
    CLASS_DURATION_SLIDER,
    CLASS_GESTURE_RECORDER,
    CLASS_COUNT_CAP_SLIDER,
    CLASS_TLS_VERSION_SLIDER,
    CLASS_COUNT,
};

struct PrefsBase {
    Library Lib;
    SignalSemaphore Lock;  // library open and close
    ULONG LockReady;
    Library *MUIMasterBase;
    Interface *IMUIMaster_;
    IUtility *IUtility_;
    MUI_CustomClass *WindowClass;  // CVPreferencesClass
    // What CV_ClassInit sets up.
    ULONG MUIVersion;  // muimaster.library's version << 16 | revision
    CVHostBase *HostBase;
    IHost *IHost_;
    MUI_CustomClass *Classes[CLASS_COUNT];
    APTR Pool;
    Library *DiskfontBase;
    IDiskfont *IDiskfont_;
    Library *LocaleBase;
    ILocale *ILocale_;
    // One window at a time.
    Object *Application;           // of the last load
    CVPrefsWindowData *WindowData;  // of the window that exists, or NULL
    Object *BlankPage;
    PrefsPage Pages[PAGE_COUNT];
    Hook ShowHooks[SHOW_HOOKS];
    Hook LocaleHook;         // the network page's "<- Locale" button
    Hook MasterSwitchHook;   // the proxy page's master switch
    Hook TreeConstructHook;  // PageTree_ConstructHook and the others, h_Data the base
    Hook TreeDestructHook;
    Hook TreeDisplayHook;
    Hook TreeShowPageHook;
    char TreeLabel[PAGETREE_LABEL_MAX + 1];  // the display hook's padded name
    FontsPageState *FontsPage;  // the fonts page's own storage, made with the page
    UserCertsPageState *UserCertsPage;  // the client certificate page's, made with the page
    CACertsPageState *CACertsPage;  // the CA certificate page's, made with the page
    struct MimePage *MimePage;  // the MIME types page's own state while it exists
    // The security page's cycle entries (the cycles point at them).
    CONST_STRPTR SecurityCycle504[6];
    CONST_STRPTR SecurityCycle500[6];
    // The TLS pages.
    AmiSSLIFace *IAmiSSL;  // the shared interface: see PrefsTls_Interface
    TlsPage TlsPages[TLS_PAGES];
    CipherPage Ciphers;
    ListPagesState *ListPages;  // the name/value lists' and the list pages' hooks, made with the first of them
    ButtonBarPageState *ButtonBarPage;  // the same for the button bar page
    GesturesPageState *GesturesPage;
    MenuEditState *MenuPage;
};

inline PrefsBase *PrefsBaseOf(IClass *cl) { return static_cast<PrefsBase *>(cl->cl_UserData); }

BOOL CV_ClassInit(PrefsBase *base);
void CV_ClassExit(PrefsBase *base);
