// The CA certificate store page: the certificates of AmiSSL:certs and of
// its disabled/ drawer as rows, a certificate's printed text, import,
// export and delete at once, enable and disable when the window applies.
//
// The store is a hashed directory: the TLS library looks a CA up by trying
// <hash>.0, <hash>.1, ... and stops at the first number that is missing. So
// whenever a file leaves a directory the numbers above it close up, a file
// that arrives takes the first free number, and each row follows its file.
#include "prefs/cacerts_private.h"

#include "dos/dos.h"
#include "intuition/intuition.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

// Reported by CACerts_ToPrefs while a row waits to be moved; the moves themselves happen in
// CACerts_Installed.
constexpr ULONG BIT_STORE = 0x2;
constexpr LONG TEXT_UNNAMED = 428;
constexpr ULONG BOLD_NAME_MAX = 249;
constexpr ULONG MAX_NUMBER_DIGITS = 6;
constexpr ULONG VIEW_HEADING_BYTES = 256;
constexpr ULONG EXPORT_PATH_MAX = 256;

CACertsPageState *StateOf(Hook *hook) { return static_cast<CACertsPageState *>(hook->h_Data); }
CACertsPageState *StateOf(PrefsBase *base) { return base->CACertsPage; }

// Every TLS call goes through the shared table.
AmiSSLIFace *Ssl(CACertsPageState *st) { return st ? PrefsTls_Interface(st->Base) : nullptr; }

// A missing catalog text becomes "", so callers can pass the result on as a title or format
// without a check.
CONST_STRPTR Text(PrefsBase *base, LONG number)
{
    IHost *ihost = base->IHost_;
    CONST_STRPTR text = ihost->Host_GetString(ihost, number);
    return text ? text : "";
}

CONST_STRPTR ErrorText(PrefsBase *base, LONG code)
{
    IHost *ihost = base->IHost_;
    CONST_STRPTR text = ihost->Host_DosErrorText(ihost, code);
    return text ? text : "";
}

// An error requester of the page: title 110, gadgets 109.
template <typename... Args>
void ShowError(PrefsBase *base, CONST_STRPTR format, Args... args)
{
    MUI_Request(base->Application, nullptr, 0, Text(base, 110), Text(base, 109), format, args...);
}

void ShowDosError(PrefsBase *base, LONG code) { ShowError(base, ErrorText(base, code)); }

// Eight lowercase hex digits, padded with zeros, then the number: hash 0x1a2b with n 3 gives
// "00001a2b.3". The mask keeps 32 bits where unsigned long is wider. CACerts_IsHashName accepts
// this form as long as the number has at most six digits.
void HashName(STRPTR out, ULONG size, unsigned long hash, LONG n)
{
    CV_SNPrintf(out, size, "%08lx.%ld", ULONG(hash & 0xFFFFFFFFul), n);
}

LONG Entries(CACertsPageState *st) { return LONG(CV_GetAttr(st->List, MUIA_List_Entries)); }

// NULL when the list has no such position, because the list leaves the preset pointer alone or
// clears it. The entry belongs to the list and dies when its row is removed.
CACertEntry *EntryAt(CACertsPageState *st, LONG position)
{
    CACertEntry *entry = nullptr;
    DoMethod(st->List, MUIM_List_GetEntry, IPTR(position), &entry);
    return entry;
}

// Position -1 is MUIV_List_GetEntry_Active; without a selection the result is NULL.
CACertEntry *ActiveEntry(CACertsPageState *st) { return st->List ? EntryAt(st, -1) : nullptr; }

// The first row whose file lies in the directory of diskState under name.
CACertEntry *RowOfFile(CACertsPageState *st, ULONG diskState, CONST_STRPTR name)
{
    // The name alone is not enough to find a row: the same hash and number can exist in both
    // directories at once. DiskState is compared, not State, because a pending change has not
    // moved the file yet.
    for (LONG i = 0, n = Entries(st); i < n; ++i) {
        CACertEntry *entry = EntryAt(st, i);
        if (entry && entry->DiskState == diskState && std::strcmp(entry->FileName, name) == 0)
            return entry;
    }
    return nullptr;
}

// Import is left out, as it needs no selected row.
void EnableSelectionButtons(CACertsPageState *st, BOOL enable)
{
    for (ULONG i : {CACERTS_ENABLE, CACERTS_DISABLE, CACERTS_EXPORT, CACERTS_DELETE})
        CV_SetDisabled(st->Buttons[i], enable ? FALSE : TRUE);
}

// Carried through the directory scan to AddScanned, since a file's name does not tell which of the
// two directories it came from.
struct ScanPass {
    PrefsBase *Base;
    BOOL Enabled;
};

void AddScanned(CONST_STRPTR name, APTR user)
{
    auto *pass = static_cast<ScanPass *>(user);
    CACerts_AddFile(pass->Base, name, pass->Enabled, FALSE);
}

// The first certificate of a file, as PEM; NULL when there is none.
X509 *ReadPem(AmiSSLIFace *ssl, CONST_STRPTR name)
{
    BIO *bio = ssl->BIO_new(ssl->BIO_s_file());
    if (!bio)
        return nullptr;
    X509 *cert = nullptr;
    if (ssl->BIO_read_filename(bio, name))
        cert = ssl->PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    ssl->BIO_free(bio);
    if (!cert)
        ssl->ERR_clear_error();
    return cert;
}

// The hash a row's file is named by: its certificate's, or for a row made
// without one, the digits of its name.
unsigned long HashOf(AmiSSLIFace *ssl, const CACertEntry *entry)
{
    // A certificate needs a working ssl here; the digits of the name do not. CACerts_Installed
    // relies on that when it lets rows without a certificate through.
    if (entry->Cert)
        return ssl->X509_subject_name_hash(entry->Cert);
    unsigned long hash = 0;
    // Each digit shifts the value by four bits: "0000001f.0" gives 1 * 16 + 15 = 31.
    // CACerts_AddEntry has checked the name, so a character above '9' can be taken as a to f.
    for (ULONG i = 0; i < 8 && entry->FileName[i]; ++i) {
        char c = entry->FileName[i];
        hash = hash * 16 + ULONG(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return hash;
}

}  // namespace

// ---------------------------------------------------------------- names

BOOL CACerts_IsHashName(CONST_STRPTR name)
{
    if (!name)
        return FALSE;
    for (ULONG i = 0; i < 8; ++i) {
        // A shorter name ends the loop at its terminating zero, which is no hex digit, so nothing
        // behind the string is read.
        char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return FALSE;
    }
    if (name[8] != '.')
        return FALSE;
    ULONG digits = 0;
    for (CONST_STRPTR p = name + 9; *p; ++p, ++digits)
        if (*p < '0' || *p > '9' || digits == MAX_NUMBER_DIGITS)
            return FALSE;
    return digits > 0;
}

// Picks the part of the issuer's name with the highest priority in the table, or NULL when none of
// them occurs. The text belongs to the certificate and is valid only as long as that lives;
// CACerts_ConstructHook makes the row's own copy.
CONST_STRPTR CACerts_IssuerName(AmiSSLIFace *ssl, X509 *cert)
{
    // NID and its priority; of equal priority the first in the name wins.
    static constexpr struct {
        int nid, priority;
    } kPriorities[] = {{17, 11}, {18, 10}, {48, 9}, {49, 8}, {86, 7}, {85, 6},
                       {90, 5},  {13, 4},  {14, 3}, {15, 2}, {16, 1}};
    X509_NAME *issuer = ssl->X509_get_issuer_name(cert);
    if (!issuer)
        return nullptr;
    CONST_STRPTR best = nullptr;
    int bestPriority = 0;
    for (int i = 0, n = ssl->X509_NAME_entry_count(issuer); i < n; ++i) {
        X509_NAME_ENTRY *entry = ssl->X509_NAME_get_entry(issuer, i);
        int nid = entry ? ssl->OBJ_obj2nid(ssl->X509_NAME_ENTRY_get_object(entry)) : 0;
        for (const auto &row : kPriorities) {
            // The <= keeps the earlier of two equal parts. With parts 13, 17, 17 the first sets
            // priority 4, the second replaces it with 11 and the third is skipped.
            if (row.nid != nid || row.priority <= bestPriority)
                continue;
            ASN1_STRING *data = ssl->X509_NAME_ENTRY_get_data(entry);
            // A part without data leaves best and its priority as they were, so a lower one can
            // still win.
            if (const unsigned char *text = data ? ssl->ASN1_STRING_get0_data(data) : nullptr) {
                best = reinterpret_cast<CONST_STRPTR>(text);
                bestPriority = row.priority;
            }
        }
    }
    return best;
}

// ---------------------------------------------------------------- list hooks

IPTR CACerts_ConstructHook(Hook *hook, APTR pool, APTR message)
{
    CACertsPageState *st = StateOf(hook);
    auto *tmpl = static_cast<const CACertEntry *>(message);
    AmiSSLIFace *ssl = Ssl(st);
    if (!tmpl || (tmpl->Cert && !ssl))
        return 0;
    auto *entry = static_cast<CACertEntry *>(CV_AllocVecPooled(pool, sizeof(CACertEntry)));
    if (!entry)
        return 0;
    *entry = *tmpl;
    entry->FileName[CACERT_FILE_BYTES - 1] = 0;
    // The template's name points into the certificate or the catalog, so the row needs a copy;
    // CACerts_DestructHook frees it.
    entry->Name = CV_StrDupPooled(pool, tmpl->Name ? tmpl->Name : "");
    if (!entry->Name) {
        CV_FreeVecPooled(pool, entry);
        return 0;
    }
    if (entry->Cert) {
        ssl->X509_up_ref(entry->Cert);
        // Remembered for CACerts_DestructHook, which must drop the reference through the same
        // interface even if Ssl() yields NULL by the time the rows are cleared.
        st->RowsSsl = ssl;
    }
    return reinterpret_cast<IPTR>(entry);
}

IPTR CACerts_DestructHook(Hook *hook, APTR pool, APTR message)
{
    auto *entry = static_cast<CACertEntry *>(message);
    if (!entry)
        return 0;
    if (AmiSSLIFace *ssl = StateOf(hook)->RowsSsl; ssl && entry->Cert)
        ssl->X509_free(entry->Cert);
    CV_FreeVecPooled(pool, entry->Name);
    CV_FreeVecPooled(pool, entry);
    return 0;
}

// Shows State, the wanted state, so a row changes its letter at once although its file moves
// later.
IPTR CACerts_DisplayHook(Hook *hook, APTR columns, APTR message)
{
    auto *entry = static_cast<CACertEntry *>(message);
    if (!entry)
        return 0;
    CACertsPageState *st = StateOf(hook);
    auto **column = static_cast<CONST_STRPTR *>(columns);
    column[0] = entry->State == CACERT_ENABLED ? "E" : "D";
    if (entry->Imported) {
        // Escape and 'b' switch MUI to bold, which marks a certificate imported since the last
        // scan. The buffer is shared by the rows, so its text holds until the next imported row is
        // drawn; names are cut at 249 characters.
        st->Bold[0] = '\033';
        st->Bold[1] = 'b';
        CV_StrNCopy(st->Bold + 2, entry->Name, BOLD_NAME_MAX + 1);
        column[1] = st->Bold;
    } else {
        column[1] = entry->Name;
    }
    return 0;
}

// Byte order of the names, so capitals come before small letters. MUIV_List_Insert_Sorted in
// CACerts_AddEntry depends on it.
IPTR CACerts_CompareHook(Hook *, APTR a, APTR b)
{
    auto *x = static_cast<const CACertEntry *>(a);
    auto *y = static_cast<const CACertEntry *>(b);
    return IPTR(LONG(std::strcmp(x->Name, y->Name)));
}

// Runs when the active row changes. The buttons follow the selection, and the text is filled in
// while the list is quiet, so the many inserted lines cause one redraw.
IPTR CACerts_ShowDetails(Hook *hook, APTR, APTR)
{
    CACertsPageState *st = StateOf(hook);
    CV_SetAttr(st->Details, MUIA_NList_Quiet, TRUE);
    DoMethod(st->Details, MUIM_NList_Clear);
    CACertEntry *entry = ActiveEntry(st);
    EnableSelectionButtons(st, entry ? TRUE : FALSE);
    if (entry && entry->Cert)
        CACerts_CertText(st->Base, st->Details, entry->Cert);
    CV_SetAttr(st->Details, MUIA_NList_Quiet, FALSE);
    return 0;
}

// Changes the wanted state and leaves the file alone. Going back to the state on disk before
// applying cancels the change, since CACerts_ToPrefs and CACerts_Installed look just at rows where
// the two differ.
IPTR CACerts_SetState(Hook *hook, APTR, APTR message)
{
    CACertsPageState *st = StateOf(hook);
    CACertEntry *entry = ActiveEntry(st);
    if (!entry)
        return 0;
    entry->State = ULONG(*static_cast<IPTR *>(message)) == CACERT_DISABLED ? CACERT_DISABLED : CACERT_ENABLED;
    DoMethod(st->List, MUIM_List_Redraw, MUIV_List_Redraw_Active);
    return 0;
}

// Unlike enable and disable, these actions work at once. The message holds the number from
// kArguments in CACerts_CreatePage: 0 imports, 1 exports, 2 deletes.
IPTR CACerts_ButtonHook(Hook *hook, APTR, APTR message)
{
    CACertsPageState *st = StateOf(hook);
    PrefsBase *base = st->Base;
    if (!PrefsTls_ForAction(base))
        return 0;
    switch (*static_cast<IPTR *>(message)) {
    case 0: {
        IHost *ihost = base->IHost_;
        auto *window = st->Data && st->Data->Window
                           ? reinterpret_cast<Object *>(CV_GetAttr(st->Data->Window, MUIA_Window_Window))
                           : nullptr;
        auto **paths = reinterpret_cast<STRPTR *>(ihost->Host_FileRequest(ihost, nullptr, 0x8001, 0, window, 0,
                                                                           "#?.(cer)"));
        if (!paths)
            return 0;
        // The array ends with a NULL. A file that cannot be imported does not stop the ones after
        // it.
        for (STRPTR *p = paths; *p; ++p)
            CACerts_ImportFile(base, *p);
        // Frees the strings as well as the array, so paths must not be kept beyond the loop.
        CV_FreeArrayPooled(base->HostBase->Pool, reinterpret_cast<APTR *>(paths), CV_FreeVecPooled);
        return 0;
    }
    case 1:
        if (CACertEntry *entry = ActiveEntry(st); entry && entry->Cert)
            CACerts_ExportDialog(base, entry->Cert);
        return 0;
    case 2:
        CACerts_DeleteActive(base);
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- rows

void CACerts_CertText(PrefsBase *base, Object *list, X509 *cert)
{
    AmiSSLIFace *ssl = Ssl(StateOf(base));
    if (!ssl || !list)
        return;
    BIO *bio = ssl->BIO_new(ssl->BIO_s_mem());
    if (!bio)
        return;
    ssl->X509_print(bio, cert);
    // The number of bytes written sizes the buffer; the extra byte is for the zero that ends the
    // last line.
    auto bytes = ULONG(ssl->BIO_number_written(bio));
    APTR pool = base->HostBase->Pool;
    auto *text = static_cast<STRPTR>(CV_AllocVecPooled(pool, bytes + 1));
    if (text) {
        int got = bytes ? ssl->BIO_read(bio, text, int(bytes)) : 0;
        if (got >= 0 && ULONG(got) == bytes) {
            text[bytes] = 0;
            STRPTR line = text;
            for (STRPTR p = text;; ++p) {
                if (*p != '\n' && *p)
                    continue;
                // The end must be noted before the next statement writes a zero over the
                // character, or a newline would look like the end of the text. "a\nb" gives the
                // lines "a" and "b"; "a\n" gives "a" and an empty line.
                bool last = *p == 0;
                *p = 0;
                DoMethod(list, MUIM_NList_InsertSingle, line, MUIV_NList_Insert_Bottom);
                if (last)
                    break;
                line = p + 1;
            }
        }
        CV_FreeVecPooled(pool, text);
    }
    ssl->BIO_free(bio);
    ssl->ERR_clear_error();
}

// Adds a row for a file that already lies in the store under fileName. State and DiskState start
// equal, so a new row is no pending change. The caller keeps its own reference to the certificate,
// because the construct hook takes another for the row.
void CACerts_AddEntry(PrefsBase *base, X509 *cert, CONST_STRPTR fileName, BOOL enabled, BOOL imported)
{
    CACertsPageState *st = StateOf(base);
    AmiSSLIFace *ssl = Ssl(st);
    if (!ssl || !st->List || !CACerts_IsHashName(fileName))
        return;
    CACertEntry entry = {};
    entry.State = entry.DiskState = enabled ? CACERT_ENABLED : CACERT_DISABLED;
    CV_StrNCopy(entry.FileName, fileName, CACERT_FILE_BYTES);
    CONST_STRPTR name = CACerts_IssuerName(ssl, cert);
    entry.Name = const_cast<STRPTR>(name ? name : Text(base, TEXT_UNNAMED));
    entry.Cert = cert;
    entry.Imported = imported ? 1 : 0;
    // The list calls CACerts_ConstructHook during the insert, so the template on the stack need
    // not outlive the call.
    DoMethod(st->List, MUIM_List_InsertSingle, &entry, MUIV_List_Insert_Sorted);
}

// The name comes without its directory, so the current directory must be the one being read. A
// file that holds no PEM certificate gets no row.
void CACerts_AddFile(PrefsBase *base, CONST_STRPTR name, BOOL enabled, BOOL imported)
{
    AmiSSLIFace *ssl = Ssl(StateOf(base));
    // The hashed lookup reads no other names, and a row holds no longer one.
    if (!ssl || !CACerts_IsHashName(name))
        return;
    if (X509 *cert = ReadPem(ssl, name)) {
        CACerts_AddEntry(base, cert, name, enabled, imported);
        ssl->X509_free(cert);
    }
}

// Rebuilds the rows from both directories. Clearing drops pending state changes and the bold mark
// of imported rows, as each file comes back with the state of the directory it lies in.
void CACerts_Scan(PrefsBase *base)
{
    CACertsPageState *st = StateOf(base);
    if (!st || !st->List)
        return;
    CV_SetAttr(st->List, MUIA_List_Quiet, TRUE);
    DoMethod(st->List, MUIM_List_Clear);
    ScanPass enabled = {base, TRUE}, disabled = {base, FALSE};
    PrefsTls_ScanDirectory(base, CACERTS_DIRECTORY, AddScanned, &enabled);
    PrefsTls_ScanDirectory(base, CACERTS_DISABLED, AddScanned, &disabled);
    st->Loaded = 1;
    CV_SetAttr(st->List, MUIA_List_Quiet, FALSE);
}

// ---------------------------------------------------------------- the store

LONG CACerts_FindHashName(PrefsBase *base, CONST_STRPTR directory, X509 *cert, LONG *where, BOOL create)
{
    AmiSSLIFace *ssl = Ssl(StateOf(base));
    if (!ssl)
        return ERROR_OBJECT_NOT_FOUND;
    unsigned long hash = ssl->X509_subject_name_hash(cert);
    BPTR dir = Lock(directory, SHARED_LOCK);
    if (!dir) {
        LONG err = IoErr();
        // A missing directory is a normal case here; other errors, such as a volume that cannot be
        // read, are passed on.
        if (err != ERROR_OBJECT_NOT_FOUND)
            return err;
        if (!create) {
            // Nothing can be there: every number is free.
            if (where)
                *where = 0;
            return 0;
        }
        BPTR made = CreateDir(directory);
        if (!made)
            return IoErr() ? IoErr() : ERROR_OBJECT_NOT_FOUND;
        // CreateDir returns an exclusive lock, so it is given back and the directory locked again
        // as shared.
        UnLock(made);
        dir = Lock(directory, SHARED_LOCK);
        if (!dir)
            return IoErr() ? IoErr() : ERROR_OBJECT_NOT_FOUND;
    }
    // The names below have no directory part, so both Lock and ReadPem depend on this.
    BPTR old = CurrentDir(dir);
    LONG n = 0, result = 0;
    for (;;) {
        char name[CACERT_FILE_BYTES];
        HashName(name, sizeof name, hash, n);
        BPTR file = Lock(name, SHARED_LOCK);
        if (!file) {
            LONG err = IoErr();
            // Not found is the regular end of the numbers. Another error, for example a file
            // locked exclusively, must not pass for a free number.
            result = err == ERROR_OBJECT_NOT_FOUND ? 0 : err;
            break;
        }
        ++n;
        UnLock(file);
        X509 *there = ReadPem(ssl, name);
        // Different certificates can share a hash, and even a subject name, so the certificates
        // themselves are compared too.
        bool same = there &&
                    ssl->X509_NAME_cmp(ssl->X509_get_subject_name(there), ssl->X509_get_subject_name(cert)) == 0 &&
                    ssl->X509_cmp(there, cert) == 0;
        if (there)
            ssl->X509_free(there);
        if (same) {
            result = 1;
            break;
        }
    }
    if (where)
        *where = n;
    // The lock must stop being the current directory before it is released.
    CurrentDir(old);
    UnLock(dir);
    return result;
}

LONG CACerts_CloseHashGap(PrefsBase *base, CONST_STRPTR directory, ULONG diskState, unsigned long hash)
{
    CACertsPageState *st = StateOf(base);
    LONG s = 0, d = 0;
    for (;;) {
        char from[CACERT_FILE_BYTES], to[CACERT_FILE_BYTES];
        char fromPath[64], toPath[64];
        HashName(from, sizeof from, hash, s);
        HashName(to, sizeof to, hash, d);
        CV_SNPrintf(fromPath, sizeof fromPath, "%s/%s", directory, from);
        CV_SNPrintf(toPath, sizeof toPath, "%s/%s", directory, to);
        if (Rename(fromPath, toPath)) {
            // When s equals d the file kept its name. Otherwise the row must learn the new one, or
            // a later delete or move would go for the wrong file.
            if (s > d) {
                if (CACertEntry *row = st && st->List ? RowOfFile(st, diskState, from) : nullptr)
                    CV_StrNCopy(row->FileName, to, CACERT_FILE_BYTES);
            }
            ++s;
            ++d;
            continue;
        }
        if (IoErr() != ERROR_OBJECT_NOT_FOUND)
            return 0;
        // Just the source moves on, so the target stays at the gap. With d at 2, the numbers 2, 3
        // and 4 are tried; when none exists, s reaches 5 and the walk ends.
        ++s;
        if (s > d + 2)
            return 1;
    }
}

namespace {

// Writes the certificate to a new file of the store. 0, or the DOS error
// of what failed; a file half written is gone again.
LONG StoreCertificate(AmiSSLIFace *ssl, X509 *cert, CONST_STRPTR path)
{
    BIO *bio = ssl->BIO_new(ssl->BIO_s_file());
    if (!bio)
        return ERROR_NO_FREE_STORE;
    LONG err = 0;
    if (!ssl->BIO_write_filename(bio, path)) {
        // Something stands at the name (a file made since the probe, a
        // link): nothing of it is touched.
        err = IoErr() ? IoErr() : ERROR_OBJECT_EXISTS;
        ssl->BIO_free(bio);
        ssl->ERR_clear_error();
        return err;
    }
    // Written data may still sit in a buffer, so a full disk can show up as late as the flush;
    // both calls must succeed.
    if (!ssl->PEM_write_bio_X509(bio, cert) || !ssl->BIO_flush(bio))
        err = IoErr() ? IoErr() : ERROR_DISK_FULL;
    // The file has to be closed before DeleteFile, which fails on a file that is still open.
    ssl->BIO_free(bio);
    if (err) {
        DeleteFile(path);
        ssl->ERR_clear_error();
    }
    return err;
}

void ShowCertificateWindow(PrefsBase *base, CONST_STRPTR path, X509 *cert)
{
    Object *list = MUI_NewObject(MUIC_NList, MUIA_NList_ConstructHook, MUIV_List_ConstructHook_String,
                                 MUIA_NList_DestructHook, MUIV_List_DestructHook_String, MUIA_NList_Input, TRUE);
    Object *view = MUI_NewObject(MUIC_NListview, MUIA_NListview_NList, list);
    Object *inner = MUI_NewObject(MUIC_Group, MUIA_Group_Child, view);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, inner);
    Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, Text(base, 1051), MUIA_Window_ID, 0x43414349,
                                   MUIA_Window_RootObject, root);
    Object *app = base->Application;
    if (!window || !app) {
        MUI_DisposeObject(window);
        DisplayBeep(nullptr);
        return;
    }
    char heading[VIEW_HEADING_BYTES];
    CV_SNPrintf(heading, sizeof heading, Text(base, 1052), path);
    DoMethod(list, MUIM_NList_InsertSingle, heading, MUIV_NList_Insert_Bottom);
    DoMethod(list, MUIM_NList_InsertSingle, "", MUIV_NList_Insert_Bottom);
    CACerts_CertText(base, list, cert);
    // From here the application owns the window. If it cannot be opened, it must be taken out
    // again before it is disposed of.
    DoMethod(app, OM_ADDMEMBER, window);
    if (!DoMethod(app, MUIM_CVApplication_OpenWindow, window, 0)) {
        DoMethod(app, OM_REMMEMBER, window);
        MUI_DisposeObject(window);
        DisplayBeep(nullptr);
    }
}

}  // namespace

// Copies the first certificate of a file into the enabled directory and adds its row. Returns 1
// when it was stored and 0 otherwise, also for a certificate the store has already.
LONG CACerts_ImportFile(PrefsBase *base, CONST_STRPTR path)
{
    CACertsPageState *st = StateOf(base);
    AmiSSLIFace *ssl = Ssl(st);
    if (!ssl || !path)
        return 0;
    BIO *bio = ssl->BIO_new(ssl->BIO_s_file());
    if (!bio)
        return 0;
    X509 *cert = nullptr;
    if (ssl->BIO_read_filename(bio, path)) {
        cert = ssl->PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        // PEM is tried first, then DER. The file is opened again in between, because the PEM
        // reader has consumed it.
        if (!cert && ssl->BIO_read_filename(bio, path))
            cert = ssl->d2i_X509_bio(bio, nullptr);
    }
    ssl->BIO_free(bio);
    if (!cert) {
        ssl->ERR_clear_error();
        return 0;
    }
    LONG stored = 0;
    LONG n = 0;
    // The enabled directory is probed first, and created if needed, to get the free number in n.
    LONG found = CACerts_FindHashName(base, CACERTS_DIRECTORY, cert, &n, TRUE);
    if (found > 1) {
        ShowDosError(base, found);
    } else {
        // The disabled directory is searched too, so that a disabled certificate is not imported a
        // second time. NULL for where keeps n at the free number of the enabled directory.
        if (found == 0)
            found = CACerts_FindHashName(base, CACERTS_DISABLED, cert, nullptr, FALSE);
        // A duplicate brings up a requester; its last gadget, answer 0, opens the window with the
        // certificate's text.
        if (found == 1) {
            if (MUI_Request(base->Application, nullptr, 0, Text(base, 1029), Text(base, 1049), Text(base, 1050),
                            path) == 0)
                ShowCertificateWindow(base, path, cert);
        } else if (found == 0) {
            char name[CACERT_FILE_BYTES], full[64];
            HashName(name, sizeof name, ssl->X509_subject_name_hash(cert), n);
            CV_SNPrintf(full, sizeof full, "%s/%s", CACERTS_DIRECTORY, name);
            if (LONG err = StoreCertificate(ssl, cert, full)) {
                ShowDosError(base, err);
            } else {
                // The file is in the store already, so the row starts as enabled on disk and
                // applying has nothing left to do for it.
                CACerts_AddEntry(base, cert, name, TRUE, TRUE);
                stored = 1;
            }
        }
    }
    // Drops the reference made by reading the file; the new row holds its own.
    ssl->X509_free(cert);
    return stored;
}

// Deletes the file of the selected row at once, without waiting for the window to apply. The row
// goes only after the file is gone, so a failed delete leaves both in place.
void CACerts_DeleteActive(PrefsBase *base)
{
    CACertsPageState *st = StateOf(base);
    AmiSSLIFace *ssl = Ssl(st);
    CACertEntry *entry = ssl ? ActiveEntry(st) : nullptr;
    if (!entry)
        return;
    IHost *ihost = base->IHost_;
    // When the host option is on the user is asked first, and answer 0 keeps the certificate.
    if (ihost->Host_GetOption(ihost, 72) &&
        MUI_Request(base->Application, nullptr, 0, Text(base, 1129), Text(base, 1131), Text(base, 1130)) == 0)
        return;
    CONST_STRPTR directory;
    // Follows DiskState, where the file really is: a row switched to disabled but not yet applied
    // still has its file in the enabled directory.
    if (entry->DiskState == CACERT_DISABLED)
        directory = CACERTS_DISABLED;
    else if (entry->DiskState == CACERT_ENABLED)
        directory = CACERTS_DIRECTORY;
    else
        return;
    char path[64];
    CV_SNPrintf(path, sizeof path, "%s/%s", directory, entry->FileName);
    if (!DeleteFile(path)) {
        ShowDosError(base, IoErr());
        return;
    }
    // The numbers above it close up in either directory: the lookup and
    // the duplicate probe stop at the first missing one.
    unsigned long hash = HashOf(ssl, entry);
    // Hash and state are copied first, because removing the row frees the entry and drops its
    // certificate.
    ULONG disk = entry->DiskState;
    DoMethod(st->List, MUIM_List_Remove, MUIV_List_Remove_Active);
    CACerts_CloseHashGap(base, directory, disk, hash);
}

void CACerts_ExportDialog(PrefsBase *base, X509 *cert)
{
    CACertsPageState *st = StateOf(base);
    AmiSSLIFace *ssl = Ssl(st);
    Object *app = base->Application;
    MUI_CustomClass *dialogClass = base->HostBase->DialogClass;
    if (!ssl || !cert || !app || !dialogClass)
        return;
    // The cycle keeps this array by pointer, so it lives in the page state and not on the stack.
    st->Formats[0] = Text(base, 1053);
    st->Formats[1] = Text(base, 1054);
    st->Formats[2] = nullptr;
    Object *cycle = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, st->Formats, MUIA_Font, MUIV_Font_Button,
                                  MUIA_CycleChain, TRUE);
    Object *string = CV_MakeString(EXPORT_PATH_MAX, nullptr);
    if (string)
        CV_SetAttr(string, MUIA_String_AdvanceOnCR, TRUE);
    Object *pop = MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, string, MUIA_Popstring_Button,
                                MUI_MakeObject(MUIO_PopButton, MUII_PopFile), MUIA_Popasl_Type, ASL_FileRequest,
                                ASLFR_TitleText, Text(base, 1058));
    Object *columns = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child,
                                    MUI_MakeObject(MUIO_Label, Text(base, 1056), 0), MUIA_Group_Child, cycle,
                                    MUIA_Group_Child, MUI_MakeObject(MUIO_Label, Text(base, 1057), 0),
                                    MUIA_Group_Child, pop);
    Object *confirm = MUI_MakeObject(MUIO_Button, Text(base, 79));
    Object *cancel = MUI_MakeObject(MUIO_Button, Text(base, 80));
    Object *row = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, confirm, MUIA_Group_Child,
                                MUI_NewObject(MUIC_Rectangle), MUIA_Group_Child, cancel);
    Object *inner = MUI_NewObject(MUIC_Group, MUIA_Group_Child, columns, MUIA_Group_Child, row);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, inner);
    Object *window = NewObject(dialogClass->mcc_Class, nullptr, MUIA_Window_Title, Text(base, 1055), MUIA_Window_ID,
                               0x45584341, MUIA_Window_RootObject, root);
    if (!window)
        return;  // the window took its root (and so every gadget) with it
    CV_SetAttr(confirm, MUIA_CycleChain, TRUE);
    CV_SetAttr(cancel, MUIA_CycleChain, TRUE);
    // The buttons end the dialog with 1 or 2, and just 1 leads to an export below.
    DoMethod(confirm, MUIM_Notify, MUIA_Pressed, FALSE, window, 2, MUIM_CVDialog_Close, 1);
    DoMethod(cancel, MUIM_Notify, MUIA_Pressed, FALSE, window, 2, MUIM_CVDialog_Close, 2);
    DoMethod(app, OM_ADDMEMBER, window);
    st->ExportFormat = cycle;
    st->ExportName = string;
    if (DoMethod(window, MUIM_CVDialog_Run, confirm, cancel, 0) == 1) {
        auto contents = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
        if (contents && *contents) {
            // The string holds at most 255 characters; with ".cer" and the zero that makes 260,
            // which fits the 264 bytes.
            char path[EXPORT_PATH_MAX + 8];
            CV_StrNCopy(path, contents, sizeof path);
            // FilePart limits the search to the file name, so a dot in a drawer does not count:
            // "Work:a.b/root" becomes "Work:a.b/root.cer", while "Work:root.pem" stays as it is.
            if (!std::strchr(FilePart(path), '.'))
                CV_SNPrintf(path, sizeof path, "%s.cer", contents);
            BIO *bio = ssl->BIO_new(ssl->BIO_s_file());
            if (!bio || !ssl->BIO_replace_filename(bio, path)) {
                ShowError(base, Text(base, 1060));
            } else {
                // Entry 1 of the cycle writes DER, entry 0 PEM.
                int written = CV_GetAttr(cycle, MUIA_Cycle_Active) == 1 ? ssl->i2d_X509_bio(bio, cert)
                                                                        : ssl->PEM_write_bio_X509(bio, cert);
                // What was collected reaches the disk only now.
                if (written && !ssl->BIO_flush(bio))
                    written = 0;
                if (!written)
                    ShowError(base, Text(base, 1059));
            }
            ssl->BIO_free(bio);
            ssl->ERR_clear_error();
        }
    }
    st->ExportFormat = st->ExportName = nullptr;
    // The application must let go of the window before it is disposed of; the gadgets, string and
    // cycle included, go with it.
    DoMethod(app, OM_REMMEMBER, window);
    MUI_DisposeObject(window);
}

// ---------------------------------------------------------------- apply

namespace {

// Moves the row's file to the other directory under the first free number
// there (a name may have been taken since), and closes the gap it leaves.
// FALSE when the move failed (the requester said why).
bool MoveRow(PrefsBase *base, CACertEntry *entry)
{
    AmiSSLIFace *ssl = Ssl(StateOf(base));
    bool disabling = entry->State == CACERT_DISABLED;
    // The direction comes from the wanted state, so this must be called just for rows whose State
    // differs from DiskState.
    CONST_STRPTR fromDir = disabling ? CACERTS_DIRECTORY : CACERTS_DISABLED;
    CONST_STRPTR toDir = disabling ? CACERTS_DISABLED : CACERTS_DIRECTORY;
    unsigned long hash = HashOf(ssl, entry);
    char from[64];
    CV_SNPrintf(from, sizeof from, "%s/%s", fromDir, entry->FileName);
    bool madeDir = false;
    for (LONG n = 0;; ++n) {
        char name[CACERT_FILE_BYTES], to[64];
        HashName(name, sizeof name, hash, n);
        CV_SNPrintf(to, sizeof to, "%s/%s", toDir, name);
        if (Rename(from, to)) {
            // The row takes its new name and directory before the gap is closed. Otherwise
            // CACerts_CloseHashGap, which looks rows up by the old directory and a name, could
            // take this row for one that it renames.
            CV_StrNCopy(entry->FileName, name, CACERT_FILE_BYTES);
            ULONG fromDisk = entry->DiskState;
            entry->DiskState = entry->State;
            CACerts_CloseHashGap(base, fromDir, fromDisk, hash);
            return true;
        }
        LONG err = IoErr();
        if (err == ERROR_OBJECT_EXISTS)
            continue;  // taken: the next number
        // Disabling may find that the disabled drawer does not exist yet. It is created once;
        // madeDir keeps a second missing-object error from repeating this without end.
        if (err == ERROR_OBJECT_NOT_FOUND && disabling && !madeDir) {
            if (BPTR made = CreateDir(toDir)) {
                UnLock(made);
                madeDir = true;
                // The loop's ++n undoes this: n 0 becomes -1 and then 0 again, so the first number
                // is not skipped.
                --n;  // once more at the same number
                continue;
            }
            // A directory that is there already: the file itself is missing.
            if (LONG why = IoErr(); why != ERROR_OBJECT_EXISTS) {
                ShowError(base, Text(base, 1070), ErrorText(base, why));
                return false;
            }
        }
        ShowError(base, Text(base, madeDir || !disabling ? 1069 : 1068), ErrorText(base, err));
        return false;
    }
}

}  // namespace

// The store is not part of the preferences record; the rows come from the disk through
// CACerts_Load.
void CACerts_FromPrefs(CVPrefsWindowData *, const CVPrefs *) {}

// Reports whether applying would move a file and writes nothing to the record. The page counts as
// unchanged until a scan has filled the list.
ULONG CACerts_ToPrefs(CVPrefsWindowData *data, CVPrefs *, const CVPrefs *)
{
    CACertsPageState *st = StateOf(data->Base);
    if (!st || !st->Loaded || !st->List)
        return 0;
    for (LONG i = 0, n = Entries(st); i < n; ++i)
        if (CACertEntry *entry = EntryAt(st, i); entry && entry->State != entry->DiskState)
            return BIT_STORE;
    return 0;
}

// Does the moves that CACerts_ToPrefs announced. MoveRow changes entries in place and neither adds
// nor removes rows, so the count taken at the start stays right.
void CACerts_Installed(CVPrefsWindowData *data, CVPrefs *)
{
    PrefsBase *base = data->Base;
    CACertsPageState *st = StateOf(base);
    if (!st || !st->Loaded || !st->List)
        return;
    for (LONG i = 0, n = Entries(st); i < n; ++i) {
        // Files of later rows may have been renamed by the gaps closed so far;
        // CACerts_CloseHashGap has updated their entries, so the name read here is current.
        CACertEntry *entry = EntryAt(st, i);
        if (entry && entry->State != entry->DiskState && (!entry->Cert || Ssl(st)))
            MoveRow(base, entry);  // a failed row keeps its states; the rest go on
    }
    DoMethod(st->List, MUIM_List_Redraw, MUIV_List_Redraw_All);
}

// ---------------------------------------------------------------- page

Object *CACerts_CreatePage(CVPrefsWindowData *data)
{
    PrefsBase *base = data->Base;
    if (!base->CACertsPage)
        base->CACertsPage = static_cast<CACertsPageState *>(AllocVec(sizeof(CACertsPageState), MEMF_CLEAR));
    CACertsPageState *st = base->CACertsPage;
    if (!st)
        return nullptr;
    // Saved across the clearing, here and on failure below, because CACerts_DestructHook needs the
    // interface that the rows' certificates were referenced with.
    AmiSSLIFace *rows = st->RowsSsl;
    std::memset(st, 0, sizeof *st);
    st->Base = base;
    st->Data = data;
    st->RowsSsl = rows;
    using Entry = IPTR (*)(Hook *, APTR, APTR);
    // Must stay in the order of the CACERTS_HOOK_* indexes used below, as the list and the
    // notifications pick their hooks by index.
    constexpr Entry kEntries[CACERTS_HOOKS] = {CACerts_ConstructHook, CACerts_DestructHook, CACerts_DisplayHook,
                                               CACerts_CompareHook,   CACerts_ShowDetails,  CACerts_SetState,
                                               CACerts_ButtonHook};
    // The hooks are filled before the list is made, since it gets their addresses. Their last
    // field is what StateOf reads.
    for (ULONG i = 0; i < CACERTS_HOOKS; ++i)
        st->Hooks[i] = Hook{{nullptr, nullptr}, kEntries[i], nullptr, st};
    Hook *hooks = st->Hooks;

    st->List = MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_ConstructHook,
                             &hooks[CACERTS_HOOK_CONSTRUCT], MUIA_List_DestructHook, &hooks[CACERTS_HOOK_DESTRUCT],
                             MUIA_List_DisplayHook, &hooks[CACERTS_HOOK_DISPLAY], MUIA_List_CompareHook,
                             &hooks[CACERTS_HOOK_COMPARE], MUIA_List_Format, "BAR,");
    Object *listview = MUI_NewObject(MUIC_Listview, MUIA_Listview_List, st->List, MUIA_Listview_Input, TRUE,
                                     MUIA_CycleChain, TRUE);
    static constexpr LONG kTexts[CACERTS_BUTTONS] = {690, 691, 986, 987, 985};
    for (ULONG i = 0; i < CACERTS_BUTTONS; ++i)
        st->Buttons[i] = MUI_MakeObject(MUIO_Button, Text(base, kTexts[i]));
    Object *stateRow = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameWidth, TRUE,
                                     MUIA_Group_Spacing, 0, MUIA_Group_Child, st->Buttons[CACERTS_ENABLE],
                                     MUIA_Group_Child, st->Buttons[CACERTS_DISABLE]);
    Object *fileRow = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameWidth, TRUE,
                                    MUIA_Group_Spacing, 0, MUIA_Group_Child, st->Buttons[CACERTS_IMPORT],
                                    MUIA_Group_Child, st->Buttons[CACERTS_EXPORT], MUIA_Group_Child,
                                    st->Buttons[CACERTS_DELETE]);
    Object *left = MUI_NewObject(MUIC_Group, MUIA_Group_Spacing, 0, MUIA_Group_Child, listview, MUIA_Group_Child,
                                 stateRow, MUIA_Group_Child, fileRow);
    st->Details = MUI_NewObject(MUIC_NList, MUIA_NList_ConstructHook, MUIV_List_ConstructHook_String,
                                MUIA_NList_DestructHook, MUIV_List_DestructHook_String, MUIA_NList_Input, TRUE);
    Object *detailView = MUI_NewObject(MUIC_NListview, MUIA_NListview_NList, st->Details, MUIA_HorizWeight, 150);
    st->Outer = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0, MUIA_Group_Child, left,
                              MUIA_Group_Child, detailView);
    if (!st->Outer) {
        // The groups took what was made with them.
        std::memset(st, 0, sizeof *st);
        st->RowsSsl = rows;
        return nullptr;
    }
    DoMethod(st->List, MUIM_Notify, MUIA_List_Active, MUIV_EveryTime, MUIV_Notify_Self, 2, MUIM_CallHook,
             &hooks[CACERTS_HOOK_DETAILS]);
    // Indexed by button like kTexts, so the two tables must change together. The first two values
    // are states for CACerts_SetState, the rest are action numbers for CACerts_ButtonHook.
    static constexpr IPTR kArguments[CACERTS_BUTTONS] = {CACERT_ENABLED, CACERT_DISABLED, 0, 1, 2};
    for (ULONG i = 0; i < CACERTS_BUTTONS; ++i) {
        Hook *hook = i <= CACERTS_DISABLE ? &hooks[CACERTS_HOOK_STATE] : &hooks[CACERTS_HOOK_BUTTON];
        DoMethod(st->Buttons[i], MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 3, MUIM_CallHook, hook,
                 kArguments[i]);
    }
    PrefsTls_PageBuilt(base, TLS_PAGE_CA_CERTS);
    st->Loaded = 0;
    return st->Outer;
}

void CACerts_Load(CVPrefsWindowData *data, AmiSSLIFace *)
{
    CACertsPageState *st = StateOf(data->Base);
    if (!st || !st->List)
        return;
    // Nothing is selected after a scan.
    EnableSelectionButtons(st, FALSE);
    CACerts_Scan(data->Base);
}

// Without the TLS library the certificates cannot be read, so the whole page is disabled, import
// included.
void CACerts_Missing(CVPrefsWindowData *data)
{
    CACertsPageState *st = StateOf(data->Base);
    if (st && st->Outer)
        CV_SetDisabled(st->Outer, TRUE);
}

// The list's hooks lie in this block and are called while its rows are destroyed, so the page's
// objects must be gone before. The pointer is cleared so that CACerts_CreatePage allocates a new
// block.
void CACerts_FreeState(PrefsBase *base)
{
    FreeVec(base->CACertsPage);
    base->CACertsPage = nullptr;
}
