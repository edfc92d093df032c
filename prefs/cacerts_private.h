// The CA certificate store page: its rows, its own storage and the routines
// its hooks, the window's apply and the tests reach.
#pragma once

#include "prefs/prefs_private.h"

#include "amissl/amissl.h"

// Where the store lives; disabled certificates keep their names in DISABLED.
#define CACERTS_DIRECTORY "AmiSSL:certs"
#define CACERTS_DISABLED "AmiSSL:certs/disabled"

enum : ULONG { CACERT_ENABLED = 0, CACERT_DISABLED = 2 };

// "%08lx.%ld" with its NUL: eight hex digits, a dot and up to six digits.
constexpr ULONG CACERT_FILE_BYTES = 16;

struct CACertEntry {
    ULONG State;      // what the user chose: CACERT_ENABLED or CACERT_DISABLED
    ULONG DiskState;  // where the file is now (same values)
    char FileName[CACERT_FILE_BYTES];
    STRPTR Name;      // display name, in the list's pool
    X509 *Cert;       // one reference of the row's own
    ULONG Imported;   // imported since the last scan: drawn bold
};

enum : ULONG { CACERTS_ENABLE, CACERTS_DISABLE, CACERTS_IMPORT, CACERTS_EXPORT, CACERTS_DELETE, CACERTS_BUTTONS };
enum : ULONG {
    CACERTS_HOOK_CONSTRUCT,
    CACERTS_HOOK_DESTRUCT,
    CACERTS_HOOK_DISPLAY,
    CACERTS_HOOK_COMPARE,
    CACERTS_HOOK_DETAILS,
    CACERTS_HOOK_STATE,
    CACERTS_HOOK_BUTTON,
    CACERTS_HOOKS
};
constexpr ULONG CACERTS_BOLD_BYTES = 256;

// One page per library, hanging off the base as long as the classes live.
struct CACertsPageState {
    PrefsBase *Base;
    CVPrefsWindowData *Data;
    // The table the rows' certificate references came from: they go back to
    // it even when a later load found no TLS library.
    AmiSSLIFace *RowsSsl;
    Hook Hooks[CACERTS_HOOKS];
    char Bold[CACERTS_BOLD_BYTES];
    Object *List, *Details, *Buttons[CACERTS_BUTTONS], *Outer;
    CONST_STRPTR Formats[3];  // the export dialog's cycle
    Object *ExportFormat, *ExportName;  // while the export dialog runs
    ULONG Loaded;  // the rows were read: apply may move files
};

Object *CACerts_CreatePage(CVPrefsWindowData *data);
void CACerts_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
// Reports 0x2 while a row waits to be moved, so that the apply installs a
// record and the moves run after it (CACerts_Installed).
ULONG CACerts_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
void CACerts_Installed(CVPrefsWindowData *data, CVPrefs *installed);
// The page's share of its first show: with the table, the rows of the
// store; without, the page disabled.
void CACerts_Load(CVPrefsWindowData *data, AmiSSLIFace *ssl);
void CACerts_Missing(CVPrefsWindowData *data);
void CACerts_FreeState(PrefsBase *base);

void CACerts_Scan(PrefsBase *base);
void CACerts_AddFile(PrefsBase *base, CONST_STRPTR name, BOOL enabled, BOOL imported);
void CACerts_AddEntry(PrefsBase *base, X509 *cert, CONST_STRPTR fileName, BOOL enabled, BOOL imported);
void CACerts_CertText(PrefsBase *base, Object *list, X509 *cert);
// 0 with the first free number, 1 when the same certificate is there (n one
// more than its number), else the DOS error of the failed probe. With
// create, a missing directory is made first.
LONG CACerts_FindHashName(PrefsBase *base, CONST_STRPTR directory, X509 *cert, LONG *where, BOOL create);
LONG CACerts_ImportFile(PrefsBase *base, CONST_STRPTR path);
// Renumbers <hash>.<n> of the directory (CACERTS_DIRECTORY or
// CACERTS_DISABLED, whose rows have that disk state) downward over gaps.
LONG CACerts_CloseHashGap(PrefsBase *base, CONST_STRPTR directory, ULONG diskState, unsigned long hash);
void CACerts_DeleteActive(PrefsBase *base);
void CACerts_ExportDialog(PrefsBase *base, X509 *cert);
// The row's display name: the issuer attribute of highest priority, or
// NULL (the caller shows catalog text 428).
CONST_STRPTR CACerts_IssuerName(AmiSSLIFace *ssl, X509 *cert);
// TRUE for a name the hashed lookup reads: eight hex digits, a dot and
// decimal digits, short enough for a row.
BOOL CACerts_IsHashName(CONST_STRPTR name);

IPTR CACerts_ConstructHook(Hook *hook, APTR pool, APTR message);
IPTR CACerts_DestructHook(Hook *hook, APTR pool, APTR message);
IPTR CACerts_DisplayHook(Hook *hook, APTR columns, APTR message);
IPTR CACerts_CompareHook(Hook *hook, APTR a, APTR b);
IPTR CACerts_ShowDetails(Hook *hook, APTR object, APTR message);
IPTR CACerts_SetState(Hook *hook, APTR object, APTR message);    // message: {state}
IPTR CACerts_ButtonHook(Hook *hook, APTR object, APTR message);  // message: {0 import, 1 export, 2 delete}
