// The cipher page: families of algorithms to leave out of the TLS cipher
// list, or a cipher string of the user's own, and a preview of the suites
// the TLS library then offers, from the very strings a fetch is given.
#include "prefs/page_builder.h"

#include "support/cvmui.h"

#include <cstring>

namespace {

CONST_STRPTR Text(PrefsBase *base, LONG number)
{
    // Callers hand the result straight to MUI objects and list columns, so a missing string
    // becomes an empty one.
    CONST_STRPTR text = base->IHost_->Host_GetString(base->IHost_, number);
    return text ? text : "";
}
using prefspage::Checkmark;

// The value of "key=" in a cipher's description, up to the next blank.
void DescriptionPart(CONST_STRPTR description, CONST_STRPTR key, STRPTR out, ULONG size)
{
    // Stays empty if the key is not in the description, which leaves the column blank.
    char value[64] = "";
    if (CONST_STRPTR at = std::strstr(description, key)) {
        at += std::strlen(key);
        ULONG n = 0;
        // From "Kx=ECDH  Au=RSA" the key "Kx=" yields "ECDH". The newline test matters for the
        // last part of a line, and the size test leaves room for the terminator: at most 63
        // characters are taken.
        while (at[n] && at[n] != ' ' && at[n] != '\n' && n < sizeof value - 1)
            ++n;
        std::memcpy(value, at, n);
        value[n] = 0;
    }
    CV_SNPrintf(out, size, "%s", value);
}

// Runs for each cipher that Ciphers_Preview inserts. The row gets its own copies of the texts, so
// what the list shows does not depend on the session and context freed after filling. Returning 0
// adds no entry.
IPTR ConstructHook(Hook *hook, APTR pool, APTR message)
{
    auto *base = static_cast<PrefsBase *>(hook->h_Data);
    AmiSSLIFace *ssl = PrefsTls_Interface(base);
    auto *cipher = static_cast<const SSL_CIPHER *>(message);
    if (!ssl || !cipher)
        return 0;
    auto *row = static_cast<CipherPreviewRow *>(AllocPooled(pool, sizeof(CipherPreviewRow)));
    if (!row)
        return 0;
    CONST_STRPTR name = ssl->SSL_CIPHER_get_name(cipher);
    CONST_STRPTR version = ssl->SSL_CIPHER_get_version(cipher);
    CV_SNPrintf(row->Name, sizeof row->Name, "%s", name ? name : "");
    CV_SNPrintf(row->Version, sizeof row->Version, "%s", version ? version : "");
    char description[256];
    // On failure the buffer may hold anything, so it is emptied before DescriptionPart searches
    // it.
    if (!ssl->SSL_CIPHER_description(cipher, description, sizeof description))
        description[0] = 0;
    DescriptionPart(description, "Kx=", row->Kx, sizeof row->Kx);
    DescriptionPart(description, "Au=", row->Au, sizeof row->Au);
    DescriptionPart(description, "Enc=", row->Enc, sizeof row->Enc);
    DescriptionPart(description, "Mac=", row->Mac, sizeof row->Mac);
    return reinterpret_cast<IPTR>(row);
}

IPTR DestructHook(Hook *, APTR pool, APTR message)
{
    // The size given back to the pool must be the one ConstructHook allocated.
    if (message)
        FreePooled(pool, message, sizeof(CipherPreviewRow));
    return 0;
}

IPTR DisplayHook(Hook *hook, APTR columnsPtr, APTR message)
{
    auto *base = static_cast<PrefsBase *>(hook->h_Data);
    auto **columns = static_cast<CONST_STRPTR *>(columnsPtr);
    auto *row = static_cast<const CipherPreviewRow *>(message);
    // A null row is the list asking for its title line, which takes strings 953 to 958 for the six
    // columns.
    if (!row) {
        for (LONG i = 0; i < 6; ++i)
            columns[i] = Text(base, 953 + i);
        return 0;
    }
    columns[0] = row->Name;
    columns[1] = row->Version;
    columns[2] = row->Kx;
    columns[3] = row->Au;
    columns[4] = row->Enc;
    columns[5] = row->Mac;
    return 0;
}

// The filter as the ticked rows give it.
ULONG TickedMask(const CipherPage &page)
{
    // These bits are in the result whatever is ticked; the rows add theirs on top.
    ULONG mask = CIPHER_MASK_UNUSED;
    for (ULONG i = 0; i < CV_CIPHER_FILTER_ROWS; ++i)
        if (CV_GetAttr(page.Checks[i], MUIA_Selected))
            mask |= CipherFilterTable[i].Bit;
    return mask;
}

}  // namespace

Object *Ciphers_CreatePage(CVPrefsWindowData *data)
{
    PrefsBase *base = data->Base;
    CipherPage &page = base->Ciphers;
    // Drops the pointers of an earlier page before anything is built. The hooks are filled in next
    // because the list is handed their addresses, and they stay in the base for as long as the
    // list calls them.
    page = CipherPage{};
    page.PreviewHook = Hook{{nullptr, nullptr}, Ciphers_PreviewHook, nullptr, base};
    page.ConstructHook = Hook{{nullptr, nullptr}, ConstructHook, nullptr, base};
    page.DestructHook = Hook{{nullptr, nullptr}, DestructHook, nullptr, base};
    page.DisplayHook = Hook{{nullptr, nullptr}, DisplayHook, nullptr, base};

    // Five rows of 13 columns: the group's label, then pairs of checkmark and
    // label, then empty fillers.
    struct FilterRow {
        LONG label;  // 0: no label
        ULONG first, count;
    };
    // First and count select a run of CipherFilterTable, together rows 0 to 21 without gaps. The
    // widest run has 6 entries, and a label plus 6 pairs makes the 13 columns.
    constexpr FilterRow kRows[] = {{1163, 0, 4}, {0, 4, 4}, {1164, 8, 5}, {961, 13, 6}, {962, 19, 3}};
    constexpr ULONG kColumns = 13;
    Object *grid = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, kColumns);
    for (const FilterRow &r : kRows) {
        Object *members[kColumns];
        ULONG n = 0;
        // A row without a label still needs an object here, or its checkmarks would slide one
        // column to the left.
        members[n++] = r.label ? MUI_MakeObject(MUIO_Label, Text(base, r.label), MUIO_Label_SingleFrame)
                               : MUI_NewObject(MUIC_Rectangle);
        for (ULONG i = r.first; i < r.first + r.count; ++i) {
            page.Checks[i] = Checkmark(true);
            members[n++] = page.Checks[i];
            members[n++] = MUI_MakeObject(MUIO_Label, CipherFilterTable[i].Label,
                                          MUIO_Label_SingleFrame | MUIO_Label_LeftAligned);
        }
        // The group breaks lines purely by counting children, so a short row is filled up. The
        // last one has 1 + 3 * 2 = 7 members and gets 6 fillers.
        while (n < kColumns)
            members[n++] = MUI_NewObject(MUIC_Rectangle);
        // An added member belongs to the grid. At the first one missing, the grid goes with all it
        // holds, and from then on the null grid sends every further member, later rows included,
        // to be disposed of singly.
        for (Object *member : members) {
            if (grid && member) {
                DoMethod(grid, OM_ADDMEMBER, member);
            } else {
                MUI_DisposeObject(member);
                MUI_DisposeObject(grid);
                grid = nullptr;
            }
        }
    }
    page.FilterGroup = grid ? MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
                                            MUI_NewObject(MUIC_Rectangle), MUIA_Group_Child, grid, MUIA_Group_Child,
                                            MUI_NewObject(MUIC_Rectangle))
                            : nullptr;
    page.Switch = Checkmark(false);
    page.Custom = CV_MakeString(256, nullptr);
    Object *custom = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, page.Switch,
                                   MUIA_Group_Child,
                                   MUI_MakeObject(MUIO_Label, Text(base, 1253), MUIO_Label_SingleFrame),
                                   MUIA_Group_Child, page.Custom);
    // The five commas in the format give six columns, matching what DisplayHook fills in.
    page.Preview = MUI_NewObject(MUIC_NList, MUIA_Frame, MUIV_Frame_InputList, MUIA_NList_ConstructHook,
                                 &page.ConstructHook, MUIA_NList_DestructHook, &page.DestructHook,
                                 MUIA_NList_DisplayHook, &page.DisplayHook, MUIA_NList_Format,
                                 "BAR,BAR,BAR,BAR,BAR,", MUIA_NList_Title, TRUE);
    Object *listview = page.Preview
                           ? MUI_NewObject(MUIC_NListview, MUIA_CycleChain, TRUE, MUIA_NListview_NList, page.Preview)
                           : nullptr;
    // MUI refuses a group with a null child and disposes of the other children, so this one test
    // also covers a grid, string or list that could not be made.
    page.Outer = MUI_NewObject(MUIC_Group, MUIA_Group_Child, page.FilterGroup, MUIA_Group_Child, custom,
                               MUIA_Group_Child, listview);
    if (!page.Outer) {
        page = CipherPage{};  // nothing of it is left to reach
        return nullptr;
    }
    CV_SetDisabled(page.Custom, TRUE);  // until the switch is ticked
    return page.Outer;
}

// Sets up a context as for a connection, but opens none: the session serves just to ask which
// ciphers it would offer.
void Ciphers_Preview(PrefsBase *base)
{
    CipherPage &page = base->Ciphers;
    AmiSSLIFace *ssl = PrefsTls_Interface(base);
    // Leaving before the clear keeps the present contents of the list.
    if (!ssl || !page.Preview)
        return;
    // Holds back redrawing while the list is refilled. Each way out below has to switch it off
    // again.
    CV_SetAttr(page.Preview, MUIA_NList_Quiet, TRUE);
    DoMethod(page.Preview, MUIM_NList_Clear);
    SSL_CTX *ctx = ssl->SSL_CTX_new(ssl->TLS_method());
    if (!ctx) {
        CV_SetAttr(page.Preview, MUIA_NList_Quiet, FALSE);
        return;
    }
    // A string the library refuses leaves the context with what it then
    // holds, which is what a fetch would be offered: no message.
    if (CV_GetAttr(page.Switch, MUIA_Selected)) {
        // This call governs suites up to TLS 1.2. Those of TLS 1.3 keep the library's defaults
        // here, whereas the filter branch sets them through a second list.
        auto custom = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(page.Custom, MUIA_String_Contents));
        ssl->SSL_CTX_set_cipher_list(ctx, custom ? custom : "");
    } else {
        char list[CV_CIPHER_LIST_SIZE], suites[CV_CIPHER_SUITES_SIZE];
        CV_CipherFilterLists(TickedMask(page), list, suites);
        ssl->SSL_CTX_set_cipher_list(ctx, list);
        ssl->SSL_CTX_set_ciphersuites(ctx, suites);
    }
    // The stack belongs to the session, so the rows are inserted before the session is freed. If
    // no session can be made, the list stays empty and the context is still released.
    if (SSL *session = ssl->SSL_new(ctx)) {
        OPENSSL_STACK *ciphers = ssl->SSL_get_ciphers(session);
        int count = ciphers ? ssl->OPENSSL_sk_num(ciphers) : 0;
        // Inserting at the bottom keeps the library's order of preference.
        for (int i = 0; i < count; ++i)
            DoMethod(page.Preview, MUIM_NList_InsertSingle, ssl->OPENSSL_sk_value(ciphers, i),
                     MUIV_NList_Insert_Bottom);
        ssl->SSL_free(session);
    }
    ssl->SSL_CTX_free(ctx);
    ssl->ERR_clear_error();  // a refused string's errors are no fetch's
    CV_SetAttr(page.Preview, MUIA_NList_Quiet, FALSE);
}

IPTR Ciphers_PreviewHook(Hook *hook, APTR, APTR)
{
    auto *base = static_cast<PrefsBase *>(hook->h_Data);
    // If this declines, the list is left as it is.
    if (PrefsTls_ForAction(base))
        Ciphers_Preview(base);
    return 0;
}

IPTR Ciphers_Refresh(Hook *hook, APTR, APTR)
{
    // Does not fill the list itself, but hands over this page's number.
    PrefsTls_ShowPage(static_cast<PrefsBase *>(hook->h_Data), TLS_PAGE_CIPHERS);
    return 0;
}

void Ciphers_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    CipherPage &page = data->Base->Ciphers;
    // The reverse of TickedMask: a set bit ticks its row. Bits without a row are not shown.
    for (ULONG i = 0; i < CV_CIPHER_FILTER_ROWS; ++i)
        CV_SetAttr(page.Checks[i], MUIA_Selected, (record->CipherFilterMask & CipherFilterTable[i].Bit) ? TRUE : FALSE);
    PrefsLoad_Bool(page.Switch, record->UseCustomCiphers);
    CV_SetAttr(page.Custom, MUIA_String_Contents,
               reinterpret_cast<IPTR>(record->CustomCiphers ? record->CustomCiphers : ""));
    // The string and the filter grid exclude each other: with the switch on, the string is enabled
    // and the whole grid disabled, and the other way round with it off.
    bool custom = record->UseCustomCiphers != 0;
    CV_SetDisabled(page.Custom, custom ? FALSE : TRUE);
    CV_SetDisabled(page.FilterGroup, custom ? TRUE : FALSE);
}

ULONG Ciphers_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    CipherPage &page = data->Base->Ciphers;
    ULONG mask = TickedMask(page);
    // Stored whether or not it differs, and before the text can fail. The comparison with the old
    // mask comes last.
    newPrefs->CipherFilterMask = mask;
    ULONG bits = PrefsField_Bool(page.Switch, newPrefs, oldPrefs, &CVPrefs::UseCustomCiphers, 0x2000);
    ULONG text = PrefsField_String(page.Custom, newPrefs, oldPrefs, &CVPrefs::CustomCiphers, 0x2000);
    // Tested before merging, since the failure value is not a set of change bits.
    if (text == PREFS_CHANGE_FAILED)
        return PREFS_CHANGE_FAILED;
    bits |= text;
    // The fields above already report 0x2000, the same bit a changed mask would give, so the mask
    // matters just when they are unchanged.
    if (bits)
        return bits;
    return mask != oldPrefs->CipherFilterMask ? 0x2000 : 0;
}
