// The client certificate page: the certificates in AmiSSL:usercerts, the
// selected one in detail, and import, export and delete with the pass-phrase
// dialogs they ask through.
#include "prefs/page_usercerts.h"

#include "prefs/cacerts_private.h"

#include "dos/dos.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds the client certificate page and acts on its buttons. The state hangs on PrefsBase and
// holds the hooks that the gadgets call: a new active row refreshes the details, and a button
// press goes through ButtonHook to Delete, Import or Export. UserCerts_Load stores the OpenSSL
// table in st->Tls and then scans the directory, where UserCerts_AddFile turns a readable PEM file
// into a row that owns its X509. Rows are freed through st->Tls too, so it has to stay usable
// while the list has rows. Pass-phrase dialogs run as MakeDialog, RunDialog, then EndDialog, which
// copies the text out and clears the strings.
constexpr ULONG kDialogId = 0x454E4352;  // "ENCR"

// Never returns null: where the host has no text the result is an empty string, so it can go
// straight into labels and titles.
CONST_STRPTR Text(UserCertsPageState *st, LONG number)
{
    IHost *ihost = st->Base->IHost_;
    CONST_STRPTR text = ihost->Host_GetString(ihost, number);
    return text ? text : "";
}

// The host's table as it is now (an export asks again).
AmiSSLIFace *Tls(UserCertsPageState *st)
{
    IHost *ihost = st->Base->IHost_;
    return AmiSSLAtLeast(ihost->Host_ObtainTLS(ihost), AMISSL_IFACE_VERSION);
}

// The preferences window, parent of the page's requesters.
Object *WindowOf(UserCertsPageState *st) { return st->Base->WindowData ? st->Base->WindowData->Window : nullptr; }

void AddEach(CONST_STRPTR name, APTR user) { UserCerts_AddFile(static_cast<UserCertsPageState *>(user), name); }

// Adds to the list without clearing it. Reload empties the list first, or a second scan would show
// the same files twice.
void Scan(UserCertsPageState *st) { PrefsTls_ScanDirectory(st->Base, USERCERTS_CERT_DIR, AddEach, st); }

// ---------------------------------------------------------------- dialogs

// One pass-phrase dialog: labelled secret strings and two buttons.
struct Dialog {
    Object *Window = nullptr, *Strings[2] = {}, *Left = nullptr, *Right = nullptr;
};

// Returns true only when the window and all requested strings exist; on false the dialog must be
// neither run nor ended. Strings has two places, so rows may be 1 or 2, and labels needs as many
// entries.
bool MakeDialog(UserCertsPageState *st, Dialog *d, LONG title, const LONG *labels, ULONG rows, ULONG maxLen,
                LONG left, LONG right)
{
    Object *grid = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2);
    for (ULONG i = 0; i < rows; ++i) {
        // A string of maximum N holds N - 1 characters.
        d->Strings[i] = MUI_NewObject(MUIC_String, MUIA_Frame, MUIV_Frame_String, MUIA_String_MaxLen, maxLen + 1,
                                      MUIA_String_Secret, TRUE, MUIA_CycleChain, TRUE);
        Object *label = MUI_MakeObject(MUIO_Label, Text(st, labels[i]), 0);
        // Label and string go in together, which keeps them side by side in the two columns. A
        // half-made row is dropped and its string nulled, for the check after the window is made.
        if (grid && label && d->Strings[i]) {
            DoMethod(grid, OM_ADDMEMBER, label);
            DoMethod(grid, OM_ADDMEMBER, d->Strings[i]);
        } else {
            MUI_DisposeObject(label);
            MUI_DisposeObject(d->Strings[i]);
            d->Strings[i] = nullptr;
        }
    }
    d->Left = CV_MakeButton(Text(st, left));
    d->Right = CV_MakeButton(Text(st, right));
    Object *buttons = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, d->Left, MUIA_Group_Child,
                                    MUI_NewObject(MUIC_Rectangle), MUIA_Group_Child, d->Right);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, MUI_NewObject(MUIC_Group, MUIA_Group_Child, grid),
                                 MUIA_Group_Child, buttons);
    d->Window = root ? NewObject(st->Base->HostBase->DialogClass->mcc_Class, nullptr, MUIA_Window_Title,
                                 Text(st, title), MUIA_Window_ID, kDialogId, MUIA_Window_RootObject, root,
                                 MUIA_Window_ActiveObject, d->Strings[0])
                     : nullptr;
    if (!d->Window) {
        MUI_DisposeObject(root);
        return false;
    }
    // The window can exist with a row missing, since a failed row is simply not added to the grid.
    // Disposing the window takes the gadgets inside it along.
    for (ULONG i = 0; i < rows; ++i)
        if (!d->Strings[i]) {
            MUI_DisposeObject(d->Window);
            d->Window = nullptr;
            return false;
        }
    DoMethod(d->Left, MUIM_Notify, MUIA_Pressed, FALSE, d->Window, 2, MUIM_CVDialog_Close, 1);
    DoMethod(d->Right, MUIM_Notify, MUIA_Pressed, FALSE, d->Window, 2, MUIM_CVDialog_Close, 2);
    return true;
}

// The two strings must match before the left button can be pressed.
void MatchStrings(UserCertsPageState *st, Dialog *d)
{
    // Both strings carry the notification and pass the same objects, so editing either one
    // compares the pair again. The 5 counts the words that follow: the method, the hook and the
    // three objects that UserCerts_PassMatchHook reads as its message. Both strings must exist, so
    // the dialog needs two rows.
    for (Object *s : d->Strings)
        DoMethod(s, MUIM_Notify, MUIA_String_Contents, MUIV_EveryTime, MUIV_Notify_Self, 5, MUIM_CallHook,
                 &st->PassMatchHook, d->Strings[0], d->Strings[1], d->Left);
    // Nothing has been typed yet, so no notification has run and the button has to start out
    // disabled here.
    CV_SetDisabled(d->Left, TRUE);
}

LONG RunDialog(UserCertsPageState *st, Dialog *d)
{
    Object *app = st->Base->Application;
    // An MUI window can open only as a member of an application. EndDialog takes it out again, so
    // each RunDialog needs an EndDialog after it.
    DoMethod(app, OM_ADDMEMBER, d->Window);
    LONG result = LONG(DoMethod(d->Window, MUIM_CVDialog_Run, d->Left, d->Right, 0));
    return result;
}

// Copies the first string's text and wipes both before the dialog goes.
void EndDialog(UserCertsPageState *st, Dialog *d, STRPTR buffer, ULONG size)
{
    // A null buffer means the dialog was not confirmed: nothing is copied, but the strings are
    // still cleared and the window disposed.
    if (buffer) {
        auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(d->Strings[0], MUIA_String_Contents));
        std::snprintf(buffer, size, "%s", text ? text : "");
    }
    for (Object *s : d->Strings)
        if (s)
            SetAttrs(s, MUIA_String_Contents, "");
    // The window leaves the application before it is disposed, so the application is not left with
    // a pointer to a dead object.
    DoMethod(st->Base->Application, OM_REMMEMBER, d->Window);
    MUI_DisposeObject(d->Window);
}

// The import's pass phrase: 1 with it in buffer.
LONG AskImport(UserCertsPageState *st, STRPTR buffer, ULONG size)
{
    Dialog d;
    static constexpr LONG kLabels[] = {77};
    // A dialog that can't be built gives 0, which Import treats like a cancel.
    if (!MakeDialog(st, &d, 982, kLabels, 1, USERCERTS_PASS_MAX, 79, 80))
        return 0;
    DoMethod(d.Strings[0], MUIM_Notify, MUIA_String_Acknowledge, MUIV_EveryTime, d.Window, 2, MUIM_CVDialog_Close, 1);
    LONG result = RunDialog(st, &d);
    EndDialog(st, &d, result == 1 ? buffer : nullptr, size);
    return result;
}

// A new pass phrase, typed twice.
LONG AskNew(UserCertsPageState *st, LONG title, LONG left, LONG right, STRPTR buffer, ULONG size,
            bool closeStops = false)
{
    Dialog d;
    static constexpr LONG kLabels[] = {77, 984};
    if (!MakeDialog(st, &d, title, kLabels, 2, USERCERTS_PASS_MAX, left, right))
        return 0;
    // The key's right button stores it unencrypted: closing the window is
    // neither button and stores nothing.
    if (closeStops)
        DoMethod(d.Window, MUIM_Notify, MUIA_Window_CloseRequest, TRUE, d.Window, 2, MUIM_CVDialog_Close, 3);
    MatchStrings(st, &d);
    LONG result = RunDialog(st, &d);
    EndDialog(st, &d, result == 1 ? buffer : nullptr, size);
    return result;
}

LONG AskExport(UserCertsPageState *st, STRPTR buffer, ULONG size)
{
    return AskNew(st, 983, 79, 80, buffer, size);
}

// Called through UserCertsAsk, whose Data is the page state set by MakeJob. The result is 1 with a
// phrase in buffer, 2 for the right button, 3 for a closed window and 0 when no dialog could be
// built.
LONG AskKey(UserCertsAsk *ask, STRPTR buffer, ULONG size)
{
    return AskNew(static_cast<UserCertsPageState *>(ask->Data), 988, 989, 990, buffer, size, true);
}

LONG AskUnlock(UserCertsAsk *ask, STRPTR buffer, ULONG size)
{
    auto *st = static_cast<UserCertsPageState *>(ask->Data);
    Dialog d;
    static constexpr LONG kLabels[] = {77};
    // The limit follows the caller's buffer: with a size of 65 the string takes 64 characters,
    // which leaves one byte for the terminator.
    if (!MakeDialog(st, &d, 981, kLabels, 1, size - 1, 79, 80))
        return 0;
    DoMethod(d.Window, MUIM_Notify, MUIA_Window_CloseRequest, TRUE, d.Window, 2, MUIM_CVDialog_Close, 2);
    DoMethod(d.Strings[0], MUIM_Notify, MUIA_String_Acknowledge, MUIV_EveryTime, d.Window, 2, MUIM_CVDialog_Close, 1);
    LONG result = RunDialog(st, &d);
    EndDialog(st, &d, result == 1 ? buffer : nullptr, size);
    return result;
}

void Reload(UserCertsPageState *st)
{
    // Quiet holds back redrawing until the clear and the scan are done. Clearing runs DestructHook
    // for the rows, so a UserCertEntry pointer taken before a reload is dead afterwards.
    SetAttrs(st->List, MUIA_List_Quiet, TRUE);
    DoMethod(st->List, MUIM_List_Clear);
    Scan(st);
    SetAttrs(st->List, MUIA_List_Quiet, FALSE);
}

void ShowError(UserCertsPageState *st, CONST_STRPTR text)
{
    MUI_Request(st->Base->Application, WindowOf(st), 0, Text(st, 110), Text(st, 109), "%s", text);
}

UserCertsJob MakeJob(UserCertsPageState *st, AmiSSLIFace *t)
{
    // The callbacks live in the page state because the job only points to them. The job is
    // returned by value, and a local UserCertsAsk would be gone by then.
    st->Ask = UserCertsAsk{AskKey, AskUnlock, st};
    UserCertsJob job{};
    job.Tls = t;
    job.Ask = &st->Ask;
    return job;
}

void Import(UserCertsPageState *st)
{
    AmiSSLIFace *t = PrefsTls_ForAction(st->Base);
    IHost *ihost = st->Base->IHost_;
    if (!t)
        return;
    STRPTR path = ihost->Host_FileRequest(ihost, nullptr, 1, 0, WindowOf(st), 0, "#?.p12");
    if (!path)
        return;
    char pass[USERCERTS_PASS_MAX + 1] = {};
    if (AskImport(st, pass, sizeof pass) == 1) {
        UserCertsJob job = MakeJob(st, t);
        LONG ok = UserCerts_ImportPKCS12(&job, path, pass);
        // Cleared before the reload or the error requester, so the phrase does not stay in memory
        // while the user reads a message.
        t->OPENSSL_cleanse(pass, sizeof pass);
        if (ok)
            Reload(st);
        else
            ShowError(st, Text(st, 1240));
    }
    t->OPENSSL_cleanse(pass, sizeof pass);
}

UserCertEntry *Active(UserCertsPageState *st)
{
    UserCertEntry *entry = nullptr;
    // MUI stores null when no row is active, so callers have to check. The entry belongs to the
    // list and lasts only as long as its row.
    DoMethod(st->List, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &entry);
    return entry;
}

void Export(UserCertsPageState *st)
{
    UserCertEntry *entry = Active(st);
    AmiSSLIFace *t = entry ? Tls(st) : nullptr;
    IHost *ihost = st->Base->IHost_;
    if (!t || !entry->Certificate)
        return;
    STRPTR path = ihost->Host_FileRequest(ihost, ".p12", 1, 0, WindowOf(st), 0, "#?.(p12|cer|p7b|pfx)");
    if (!path)
        return;
    UserCertsJob job = MakeJob(st, t);
    // The key is looked up before the export phrase is asked for, so a certificate without a key
    // ends here without that dialog.
    EVP_PKEY *key = UserCerts_FindKey(&job, entry->Certificate);
    if (!key)
        return;
    char pass[USERCERTS_PASS_MAX + 1] = {};
    if (AskExport(st, pass, sizeof pass) == 1) {
        LONG ok = UserCerts_ExportPKCS12(&job, path, entry->Certificate, key, pass);
        // The export has taken the key over, so the pointer is dropped and the EVP_PKEY_free below
        // gets null, which OpenSSL ignores. That call has a key to free only when the dialog did
        // not end with 1.
        key = nullptr;
        t->OPENSSL_cleanse(pass, sizeof pass);
        if (!ok)
            ShowError(st, ihost->Host_DosErrorText(ihost, IoErr()));
    }
    t->EVP_PKEY_free(key);
    t->OPENSSL_cleanse(pass, sizeof pass);
}

void Delete(UserCertsPageState *st)
{
    UserCertEntry *entry = Active(st);
    IHost *ihost = st->Base->IHost_;
    if (!entry)
        return;
    // MUI_Request returns 0 for the rightmost button, so that choice keeps the file. With the
    // option off, the file goes without a question.
    if (ihost->Host_GetOption(ihost, 72) &&
        !MUI_Request(st->Base->Application, WindowOf(st), 0, Text(st, 1129), Text(st, 1131), Text(st, 1130)))
        return;
    char path[USERCERTS_PATH_MAX + 256];
    std::snprintf(path, sizeof path, "%s/%s", USERCERTS_CERT_DIR, entry->FileName);
    // The file goes first: if that fails, the row stays and the list still matches the directory.
    if (!DeleteFile(path)) {
        ShowError(st, ihost->Host_DosErrorText(ihost, IoErr()));
        return;
    }
    // Removing the row runs DestructHook, which frees the entry, so entry must not be used after
    // this.
    DoMethod(st->List, MUIM_List_Remove, MUIV_List_Remove_Active);
}

UserCertsPageState *StateOf(Hook *hook) { return static_cast<UserCertsPageState *>(hook->h_Data); }

// Copies the row that UserCerts_AddFile has on its stack into the list's pool. Returning 0 makes
// MUI insert nothing, and the template then still owns its certificate.
IPTR ConstructHook(Hook *, APTR pool, APTR message)
{
    auto *tmpl = static_cast<UserCertEntry *>(message);
    auto *entry = static_cast<UserCertEntry *>(AllocPooled(pool, sizeof(UserCertEntry)));
    if (!entry)
        return 0;
    *entry = *tmpl;
    // The struct copy took only the pointer to the name buffer in UserCerts_AddFile, which ends
    // with that function, so the row needs its own string.
    entry->Name = CV_StrDupPooled(pool, tmpl->Name);
    if (!entry->Name) {
        FreePooled(pool, entry, sizeof(UserCertEntry));
        return 0;
    }
    tmpl->Certificate = nullptr;  // the row has it now
    return reinterpret_cast<IPTR>(entry);
}

IPTR DestructHook(Hook *hook, APTR pool, APTR message)
{
    auto *entry = static_cast<UserCertEntry *>(message);
    if (AmiSSLIFace *t = StateOf(hook)->Tls)
        t->X509_free(entry->Certificate);
    CV_FreeVecPooled(pool, entry->Name);
    FreePooled(pool, entry, sizeof(UserCertEntry));
    return 0;
}

IPTR DisplayHook(Hook *, APTR columns, APTR message)
{
    auto **texts = static_cast<CONST_STRPTR *>(columns);
    auto *entry = static_cast<UserCertEntry *>(message);
    texts[0] = entry ? entry->Name : "";
    return 0;
}

IPTR CompareHook(Hook *, APTR a, APTR b)
{
    // Compares bytes, so upper case comes before lower case: "Zeta" sorts ahead of "alpha".
    return IPTR(LONG(std::strcmp(static_cast<UserCertEntry *>(a)->Name, static_cast<UserCertEntry *>(b)->Name)));
}

IPTR DetailsHook(Hook *hook, APTR, APTR)
{
    UserCerts_ShowDetails(StateOf(hook));
    return 0;
}

IPTR ButtonHookEntry(Hook *hook, APTR object, APTR message) { return UserCerts_ButtonHook(hook, object, message); }

}  // namespace

// ---------------------------------------------------------------- the page

IPTR UserCerts_PassMatchHook(Hook *, APTR, APTR message)
{
    auto *objects = static_cast<Object **>(message);
    auto first = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(objects[0], MUIA_String_Contents));
    auto second = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(objects[1], MUIA_String_Contents));
    // Two empty strings are equal but do not count, so an empty phrase keeps the button disabled,
    // just as "abc" against "abcd" does.
    bool match = first && second && *first && std::strcmp(first, second) == 0;
    CV_SetDisabled(objects[2], !match);
    return 0;
}

IPTR UserCerts_ButtonHook(Hook *hook, APTR, APTR message)
{
    UserCertsPageState *st = StateOf(hook);
    switch (*static_cast<IPTR *>(message)) {
    case 0: Delete(st); break;
    case 1: Import(st); break;
    case 2: Export(st); break;
    default: break;
    }
    return 0;
}

void UserCerts_AddFile(UserCertsPageState *st, CONST_STRPTR fileName)
{
    AmiSSLIFace *t = st->Tls;
    BIO *bio = t ? t->BIO_new(t->BIO_s_file()) : nullptr;
    // A file that can't be opened or holds no PEM certificate gives a null cert and is passed over
    // without a message.
    X509 *cert = bio && t->BIO_read_filename(bio, fileName) == 1 ? t->PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)
                                                                 : nullptr;
    if (cert) {
        UserCertEntry row{};
        std::snprintf(row.FileName, sizeof row.FileName, "%s", fileName);
        char name[256];
        CONST_STRPTR issuer = CACerts_IssuerName(t, cert);
        std::snprintf(name, sizeof name, "%s", issuer ? issuer : Text(st, 428));
        row.Name = name;
        row.Certificate = cert;
        // Insertion runs ConstructHook, which nulls row.Certificate once the row has taken it. If
        // memory ran out the pointer is still set and the free below releases the certificate, so
        // it is freed once either way.
        DoMethod(st->List, MUIM_List_InsertSingle, &row, MUIV_List_Insert_Sorted);
        t->X509_free(row.Certificate);  // NULL when a row took it
    }
    // A file without a certificate leaves an entry in OpenSSL's error queue. Emptying it keeps a
    // later check from picking up this failure.
    t ? t->ERR_clear_error() : void();
    if (bio)
        t->BIO_free(bio);
}

void UserCerts_ShowDetails(UserCertsPageState *st)
{
    SetAttrs(st->Detail, MUIA_NList_Quiet, TRUE);
    DoMethod(st->Detail, MUIM_NList_Clear);
    // Runs whenever the active row changes, also when none is left active: the details then stay
    // empty and both buttons are disabled.
    UserCertEntry *entry = Active(st);
    CV_SetDisabled(st->Delete, !entry);
    CV_SetDisabled(st->Export, !entry);
    if (entry && entry->Certificate && st->Tls)
        CACerts_CertText(st->Base, st->Detail, entry->Certificate);
    SetAttrs(st->Detail, MUIA_NList_Quiet, FALSE);
}

Object *UserCerts_CreatePage(CVPrefsWindowData *data)
{
    PrefsBase *base = data->Base;
    if (!base->UserCertsPage)
        base->UserCertsPage = static_cast<UserCertsPageState *>(AllocVec(sizeof(UserCertsPageState), MEMF_CLEAR));
    UserCertsPageState *st = base->UserCertsPage;
    if (!st)
        return nullptr;
    // The block is kept in PrefsBase and used again for a later page, so pointers to disposed
    // gadgets are wiped here. An earlier page must be gone by now, as its gadgets call hooks in
    // this block.
    std::memset(st, 0, sizeof *st);
    st->Base = base;
    st->Tls = PrefsTls_Interface(base);
    st->ConstructHook = Hook{{nullptr, nullptr}, ConstructHook, nullptr, st};
    st->DestructHook = Hook{{nullptr, nullptr}, DestructHook, nullptr, st};
    st->DisplayHook = Hook{{nullptr, nullptr}, DisplayHook, nullptr, st};
    st->CompareHook = Hook{{nullptr, nullptr}, CompareHook, nullptr, st};
    st->DetailsHook = Hook{{nullptr, nullptr}, DetailsHook, nullptr, st};
    st->ButtonHook = Hook{{nullptr, nullptr}, ButtonHookEntry, nullptr, st};
    st->PassMatchHook = Hook{{nullptr, nullptr}, UserCerts_PassMatchHook, nullptr, st};

    st->List = MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_ConstructHook, &st->ConstructHook,
                             MUIA_List_DestructHook, &st->DestructHook, MUIA_List_DisplayHook, &st->DisplayHook,
                             MUIA_List_CompareHook, &st->CompareHook, MUIA_List_Format, "");
    Object *listview =
        MUI_NewObject(MUIC_Listview, MUIA_Listview_List, st->List, MUIA_Listview_Input, TRUE, MUIA_CycleChain, TRUE);
    st->Import = CV_MakeButton(Text(st, 986));
    st->Export = CV_MakeButton(Text(st, 987));
    st->Delete = CV_MakeButton(Text(st, 985));
    Object *buttons = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameWidth, TRUE, MUIA_Group_Spacing,
                                    0, MUIA_Group_Child, st->Import, MUIA_Group_Child, st->Export, MUIA_Group_Child,
                                    st->Delete);
    st->Detail = MUI_NewObject(MUIC_NList, MUIA_Frame, MUIV_Frame_InputList, MUIA_NList_ConstructHook,
                               MUIV_List_ConstructHook_String, MUIA_NList_DestructHook, MUIV_List_DestructHook_String,
                               MUIA_NList_Input, TRUE);
    Object *detailview = MUI_NewObject(MUIC_NListview, MUIA_NListview_NList, st->Detail, MUIA_CycleChain, TRUE);
    Object *left = MUI_NewObject(MUIC_Group, MUIA_Group_Spacing, 0, MUIA_Group_Child, listview, MUIA_Group_Child,
                                 buttons);
    st->Outer = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0, MUIA_Group_Child, left,
                              MUIA_Group_Child, detailview);
    // One check is enough: a gadget that failed makes its group fail, and so on up to Outer. The
    // state is wiped so that UserCerts_Load finds no Outer and returns.
    if (!st->Outer) {
        std::memset(st, 0, sizeof *st);
        return nullptr;
    }
    // Has to follow the order of the SLOT_USER_CERTS_ values, as the loop places gadgets by
    // position: List lands in slot 160, Delete in 164.
    Object *slots[SLOT_USER_CERTS_COUNT] = {st->List, st->Detail, st->Import, st->Export, st->Delete};
    for (ULONG i = 0; i < SLOT_USER_CERTS_COUNT; ++i)
        data->Gadgets[SLOT_USER_CERTS + i] = slots[i];
    // The arguments have to match the cases in UserCerts_ButtonHook; changing one side alone would
    // make a button do another one's work.
    const struct {
        Object *button;
        IPTR argument;
    } presses[] = {{st->Import, 1}, {st->Export, 2}, {st->Delete, 0}};
    for (const auto &p : presses)
        DoMethod(p.button, MUIM_Notify, MUIA_Pressed, FALSE, st->Outer, 3, MUIM_CallHook, &st->ButtonHook, p.argument);
    DoMethod(st->List, MUIM_Notify, MUIA_List_Active, MUIV_EveryTime, st->Outer, 2, MUIM_CallHook, &st->DetailsHook);
    PrefsTls_PageBuilt(base, TLS_PAGE_USER_CERTS);
    return st->Outer;
}

// The page keeps nothing in CVPrefs. Import and Delete work on the files at once, so dropping the
// edited preferences does not undo them.
void UserCerts_FromPrefs(CVPrefsWindowData *, const CVPrefs *) {}
ULONG UserCerts_ToPrefs(CVPrefsWindowData *, CVPrefs *, const CVPrefs *) { return 0; }

void UserCerts_Load(CVPrefsWindowData *data, AmiSSLIFace *ssl)
{
    UserCertsPageState *st = data->Base->UserCertsPage;
    if (!st || !st->Outer)
        return;
    // Must be set before the scan, as UserCerts_AddFile works through st->Tls and adds nothing
    // while it is null.
    st->Tls = ssl;
    SetAttrs(st->List, MUIA_List_Quiet, TRUE);
    CV_SetDisabled(st->Export, TRUE);
    CV_SetDisabled(st->Delete, TRUE);
    Scan(st);
    SetAttrs(st->List, MUIA_List_Quiet, FALSE);
}

void UserCerts_Missing(CVPrefsWindowData *data)
{
    if (UserCertsPageState *st = data->Base->UserCertsPage)
        CV_SetDisabled(st->Outer, TRUE);
}

// The list's hooks lie in this block and MUI calls DestructHook while it disposes the list, so the
// page must be gone before the state. FreeVec accepts null.
void UserCerts_FreeState(PrefsBase *base)
{
    FreeVec(base->UserCertsPage);
    base->UserCertsPage = nullptr;
}
