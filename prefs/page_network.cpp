// The network page (connections, Accept-Language, content encodings), the
// proxy page, the mail page with its action editors and the network
// options page.
#include "prefs/page_network.h"

#include "prefs/actionedit.h"
#include "prefs/page_builder.h"

#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

using namespace prefspage;

namespace {

Object *Slider(LONG min, LONG max)
{
    return MUI_NewObject(MUIC_Slider, MUIA_CycleChain, TRUE, MUIA_Numeric_Min, min, MUIA_Numeric_Max, max);
}

// The class pointer is handed straight to NewObject with no class name, since the class is the
// program's own and lives in the shared class table. The range works as in Slider, and the upper
// end can be moved later, as the loading code does with slot 1.
Object *LimitSlider(CVPrefsWindowData *data, LONG min, LONG max)
{
    MUI_CustomClass *mcc = data->Base->Classes[CLASS_LIMIT_SLIDER];
    // Tested before mcc_Class is read: a class that could not be set up gives a NULL gadget here
    // instead of a read through a NULL pointer.
    if (!mcc)
        return nullptr;
    return NewObject(mcc->mcc_Class, nullptr, MUIA_CycleChain, TRUE, MUIA_Numeric_Min, min, MUIA_Numeric_Max, max,
                     MUIA_Numeric_Format, "%lD");
}

Object *TextLabel(CONST_STRPTR text, ULONG flags) { return MUI_MakeObject(MUIO_Label, text, flags); }

// The placeholders argument is a catalog number, not a text; it is looked up here, so callers pass
// 921 to 923 directly. With twoModes FALSE the same class serves the one editor that has no radio
// beside it.
Object *ActionEditor(CVPrefsWindowData *data, BOOL twoModes, LONG placeholders)
{
    MUI_CustomClass *mcc = data->Base->Classes[CLASS_ACTION_EDIT];
    if (!mcc)
        return nullptr;
    return NewObject(mcc->mcc_Class, nullptr, MUIA_ActionEdit_TwoModes, twoModes, MUIA_ActionEdit_Placeholders,
                     Text(data, placeholders));
}

// A NULL-ended entry array of catalog texts in the window's entry words.
CONST_STRPTR *Entries(CVPrefsWindowData *data, ULONG first, std::initializer_list<LONG> texts)
{
    // The caller picks first so that its texts and the closing NULL stay within its own stretch of
    // the shared array. Three texts from word 56 fill 56 to 58 and put the NULL in 59, the last of
    // the ten words these pages reserve.
    ULONG n = first;
    for (LONG t : texts)
        data->Entries[n++] = Text(data, t);
    data->Entries[n] = nullptr;
    // A radio gadget works from this array for as long as it exists, which is why the words live
    // in the window data and not on the stack. Two gadgets must not be given overlapping
    // stretches.
    return &data->Entries[first];
}

// A slot can hold NULL when its gadget was not made, so the notification functions below test the
// sending gadget before they call a method on it.
Object *G(CVPrefsWindowData *data, ULONG slot) { return data->Gadgets[slot]; }

// Compares a text with a field, NULL as "", and stores a pooled copy when
// they differ.
ULONG StoreText(CONST_STRPTR text, CVPrefs *newPrefs, const CVPrefs *oldPrefs, STRPTR CVPrefs::*field, ULONG bit)
{
    // NULL is kept apart from an empty text: an empty text is a valid setting that may replace the
    // old one, while NULL means there was no text to read and the whole apply has to stop.
    if (!text)
        return PREFS_CHANGE_FAILED;
    CONST_STRPTR old = oldPrefs->*field ? oldPrefs->*field : "";
    // Equal texts leave the field in newPrefs untouched, so the caller must already have given it
    // a usable value.
    if (std::strcmp(text, old) == 0)
        return 0;
    // The text passed in belongs to the gadget and changes with the next edit. The copy comes from
    // the new record's pool and so lives as long as that record.
    STRPTR copy = CV_StrDupPooled(newPrefs->Pool, text);
    if (!copy)
        return PREFS_CHANGE_FAILED;
    newPrefs->*field = copy;
    return bit;
}

// The index ties a row together: label i here, host, port and switch gadget i, and Proxies[i] and
// UseProxy[i] in the record. Reordering one of them alone would put a proxy under the wrong label.
constexpr LONG kProxyLabels[PREFS_PROXIES] = {255, 878, 256, 257};

// Entry i belongs to checkmark slot SLOT_NETWORK_OPTIONS + i and to label i of the next table. The
// order is that of the slots, not of the numbers in the field names, so both tables must be
// changed together.
constexpr BOOL CVPrefs::*kOptionFields[SLOT_NETWORK_OPTIONS_COUNT] = {
    &CVPrefs::NetOptionsCheck_604, &CVPrefs::NetOptionsCheck_440, &CVPrefs::NetOptionsCheck_708,
    &CVPrefs::NetOptionsCheck_684, &CVPrefs::NetOptionsCheck_700, &CVPrefs::NetOptionsCheck_688,
    &CVPrefs::NetOptionsCheck_696, &CVPrefs::NetOptionsCheck_692, &CVPrefs::NetOptionsCheck_680,
    &CVPrefs::NetOptionsCheck_760};
constexpr LONG kOptionLabels[SLOT_NETWORK_OPTIONS_COUNT] = {570, 396, 893, 894, 895, 896, 1159, 898, 897, 1039};
// These are positions 3, 5 and 7 of kOptionFields. An entry put in before them shifts the fields,
// and these offsets must then move too or the ghosting would act on the wrong checkmarks.
enum : ULONG { OPTION_684 = SLOT_NETWORK_OPTIONS + 3, OPTION_688 = SLOT_NETWORK_OPTIONS + 5,
               OPTION_692 = SLOT_NETWORK_OPTIONS + 7 };

// Slots 3 to 5 of the network page, in that order. The fields are signed because their sliders run
// from -10 to 10.
constexpr LONG CVPrefs::*kSignedSliders[3] = {&CVPrefs::NetworkSlider_328, &CVPrefs::NetworkSlider_332,
                                              &CVPrefs::NetworkSlider_336};

// Proxy rows: with the master switch on all four are off and the
// alternative text on; else each row follows its switch.
void ProxyGhosting(CVPrefsWindowData *data, bool master, const bool *switches)
{
    for (ULONG i = 0; i < PREFS_PROXIES; ++i) {
        // The switches are ghosted but keep their state, so turning the master off again brings
        // back the rows as they were.
        CV_SetDisabled(G(data, PROXY_SWITCHES + i), master);
        // With the master off and switches {1, 0, 0, 1}, rows 0 and 3 can be edited and rows 1 and
        // 2 are ghosted. With the master on, the switches no longer matter and the four rows are
        // ghosted.
        bool off = master || !switches[i];
        CV_SetDisabled(G(data, PROXY_HOSTS + i), off);
        CV_SetDisabled(G(data, PROXY_PORTS + i), off);
    }
    CV_SetDisabled(G(data, PROXY_ALTERNATIVE), !master);
}

// In both radios, position 1 is the choice that uses the editor. For example, 1 and 2 leave the
// first editor open and ghost the second. MailPage_Notify encodes the same rule for clicks, so the
// two must be kept in step.
void MailGhosting(CVPrefsWindowData *data, ULONG radio412, ULONG method)
{
    CV_SetDisabled(G(data, MAIL_EDITOR_1020), radio412 != 1);
    CV_SetDisabled(G(data, MAIL_EDITOR_1032), method != 1);
}

}  // namespace

// ---------------------------------------------------------------- network

Object *NetworkPage_CreatePage(CVPrefsWindowData *data)
{
    // The offsets given to keep are the contract with FromPrefs and ToPrefs, which address the
    // gadgets by the same numbers. They do not follow the layout: 6 to 10 are placed before 3 to
    // 5.
    auto keep = [&](ULONG i, Object *o) { return Keep(data, SLOT_NETWORK + i, o); };
    // Takes words 50 to 52 of the entry array; the mail page's radios start at 53 and 56.
    CONST_STRPTR *radio = Entries(data, ENTRIES_NETWORK, {387, 388});
    return Page({
        Framed(data, 241, {MUIA_Group_Columns, 2},
               {Label(data, 242, MUIO_Label_SingleFrame), keep(0, Slider(1, 32)),
                Label(data, 1072, MUIO_Label_SingleFrame), keep(1, LimitSlider(data, 0, 32)),
                Label(data, 788, 0), keep(2, LimitSlider(data, 1, 17)),
                Label(data, 465),
                Group({MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 1},
                      {keep(6, MUI_NewObject(MUIC_Newstring, MUIA_Weight, 1000, MUIA_CycleChain, TRUE, MUIA_Frame,
                                             MUIV_Frame_String)),
                       keep(7, MUI_MakeObject(MUIO_Button, "<- Locale"))}),
                Label(data, 1161),
                Row({keep(8, Checkmark(TRUE)), TextLabel("gzip", MUIO_Label_SingleFrame | MUIO_Label_LeftAligned),
                     keep(9, Checkmark(TRUE)), TextLabel("deflate", MUIO_Label_DoubleFrame | MUIO_Label_LeftAligned),
                     HSpace()}),
                Label(data, 1290), Row({keep(10, Checkmark(TRUE)), HSpace()})}),
        Framed(data, 243, {MUIA_Group_Columns, 2},
               {Label(data, 244, MUIO_Label_SingleFrame), keep(3, Slider(-10, 10)),
                Label(data, 245, MUIO_Label_SingleFrame), keep(4, Slider(-10, 10)),
                Label(data, 246, MUIO_Label_SingleFrame), keep(5, Slider(-10, 10))}),
        Framed(data, 1112, {MUIA_Group_Horiz, TRUE},
               {Columns(5, {Rect(), Group({}, {Label(data, 398, 0), keep(11, Radio(radio))}), Rect(),
                            Group({}, {Label(data, 1113, MUIO_Label_Centered), keep(12, Checkmark(TRUE)), Rect()}),
                            Rect()})}),
    });
}

void NetworkPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    // The limit set next is read back from this slider and not from the record, so a stored 50
    // counts as 32, the slider's own top.
    CV_SetAttr(G(data, SLOT_NETWORK + 0), MUIA_Numeric_Value, record->NetworkSlider_40);
    // The limit first, whether or not the value above changed, so that a
    // larger +44 is limited as it loads.
    CV_SetAttr(G(data, SLOT_NETWORK + 1), MUIA_Numeric_Max, CV_GetAttr(G(data, SLOT_NETWORK + 0), MUIA_Numeric_Value));
    // With +40 at 8 and +44 at 12, the maximum is already 8 here and the slider ends at 8. Set
    // before the maximum, the value would be held to whatever limit the previous load left.
    CV_SetAttr(G(data, SLOT_NETWORK + 1), MUIA_Numeric_Value, record->NetworkSlider_44);
    CV_SetAttr(G(data, SLOT_NETWORK + 2), MUIA_Numeric_Value, record->NetworkSlider_672);
    // The cast widens the signed field with its sign, so -3 reaches the slider as -3; ToPrefs
    // narrows it back to LONG for the same reason.
    for (ULONG i = 0; i < 3; ++i)
        CV_SetAttr(G(data, SLOT_NETWORK + 3 + i), MUIA_Numeric_Value, IPTR(record->*kSignedSliders[i]));
    LoadText(G(data, SLOT_NETWORK + 6), record->AcceptLanguage);
    PrefsLoad_Bool(G(data, SLOT_NETWORK + 8), record->OfferGzip);
    PrefsLoad_Bool(G(data, SLOT_NETWORK + 9), record->OfferDeflate);
    PrefsLoad_Bool(G(data, SLOT_NETWORK + 10), record->NetworkCheck_856);
    CV_SetAttr(G(data, SLOT_NETWORK + 11), MUIA_Radio_Active, record->NetworkRadio_452);
    // Loaded with the inverted helper and read back with its inverted counterpart in ToPrefs.
    // Changing one side alone would flip the setting on each load and apply.
    PrefsLoad_InvertedBool(G(data, SLOT_NETWORK + 12), record->NetworkInverted_768);
}

// Collects the change bits of the page by comparing the gadgets with oldPrefs. A return of
// PREFS_CHANGE_FAILED means the new record is incomplete and must not be used.
ULONG NetworkPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    ULONG bits = PrefsField_Integer(G(data, SLOT_NETWORK + 0), MUIA_Numeric_Value, newPrefs, oldPrefs,
                                    &CVPrefs::NetworkSlider_40, 0x2001);
    bits |= PrefsField_Integer(G(data, SLOT_NETWORK + 1), MUIA_Numeric_Value, newPrefs, oldPrefs,
                               &CVPrefs::NetworkSlider_44, 0x2002);
    bits |= PrefsField_Integer(G(data, SLOT_NETWORK + 2), MUIA_Numeric_Value, newPrefs, oldPrefs,
                               &CVPrefs::NetworkSlider_672, 0x2);
    for (ULONG i = 0; i < 3; ++i) {
        // Narrowed to LONG before the comparison, because the attribute arrives as an unsigned
        // word: compared as it stands, a slider at -3 could look different from a stored -3.
        auto value = LONG(CV_GetAttr(G(data, SLOT_NETWORK + 3 + i), MUIA_Numeric_Value));
        if (value != oldPrefs->*kSignedSliders[i]) {
            newPrefs->*kSignedSliders[i] = value;
            bits |= 0x2;
        }
    }
    ULONG text = FieldText(G(data, SLOT_NETWORK + 6), newPrefs, oldPrefs, &CVPrefs::AcceptLanguage, 0x2);
    // Tested before it is merged into bits, since the failure value could not be told from
    // ordinary change bits once mixed with them.
    if (text == PREFS_CHANGE_FAILED)
        return text;
    bits |= text;
    bits |= PrefsField_Bool(G(data, SLOT_NETWORK + 8), newPrefs, oldPrefs, &CVPrefs::OfferGzip, 0x2);
    bits |= PrefsField_Bool(G(data, SLOT_NETWORK + 9), newPrefs, oldPrefs, &CVPrefs::OfferDeflate, 0x2);
    bits |= PrefsField_Bool(G(data, SLOT_NETWORK + 10), newPrefs, oldPrefs, &CVPrefs::NetworkCheck_856, 0x2);
    bits |= PrefsField_Index(G(data, SLOT_NETWORK + 11), MUIA_Radio_Active, newPrefs, oldPrefs,
                             &CVPrefs::NetworkRadio_452, 0x2);
    bits |= PrefsField_InvertedBool(G(data, SLOT_NETWORK + 12), newPrefs, oldPrefs, &CVPrefs::NetworkInverted_768,
                                    0x2);
    return bits;
}

// ---------------------------------------------------------------- proxy

Object *ProxyPage_CreatePage(CVPrefsWindowData *data)
{
    // Space, colon and slash are refused because host and port are joined into one text on apply;
    // a colon typed here could be taken for the separator at the next load. The length of 100
    // counts the closing NUL, which leaves 99 characters.
    auto host = [&](ULONG i) {
        return Keep(data, PROXY_HOSTS + i,
                    MUI_NewObject(MUIC_Newstring, MUIA_Weight, 1000, MUIA_CycleChain, TRUE, MUIA_String_MaxLen, 100,
                                  MUIA_Frame, MUIV_Frame_String, MUIA_String_Reject, " :/"));
    };
    // The gadget accepts digits and is sized for five of them, the width of the largest port
    // number, 65535.
    auto port = [&](ULONG i) {
        return Keep(data, PROXY_PORTS + i,
                    MUI_NewObject(MUIC_Newstring, MUIA_CycleChain, TRUE, MUIA_String_MaxLen, 10, MUIA_Frame,
                                  MUIV_Frame_String, MUIA_String_Accept, "0123456789", MUIA_FixWidthTxt, "88888"));
    };
    // The weight of 1 keeps the switch column narrow beside the host column, whose strings weigh
    // 1000. The mark may be NULL, so it is tested before the attribute is set.
    auto sw = [&](ULONG slot) {
        Object *mark = Checkmark(TRUE);
        if (mark)
            CV_SetAttr(mark, MUIA_Weight, 1);
        return Keep(data, slot, mark);
    };
    // Six spacers, one for each column of the grid, make up one empty row between the proxies and
    // the alternative. The grid fills by position, so a row with more or fewer than six children
    // would shift all that follow.
    Object *space[6];
    for (Object *&s : space)
        s = MUI_MakeObject(MUIO_VSpace, 8);
    return Page({
        Framed(data, 297, {},
               {Columns(4, {Rect(), Keep(data, PROXY_CHECK, Checkmark(FALSE)), MarkLabel(data, 914), Rect()})}),
        Framed(data, 254, {MUIA_Group_Columns, 6},
               {Label(data, 756, MUIO_Label_SingleFrame), sw(PROXY_SWITCHES + 0), Label(data, kProxyLabels[0]), host(0),
                Label(data, 638, MUIO_Label_SingleFrame), port(0),
                Label(data, 756, MUIO_Label_SingleFrame), sw(PROXY_SWITCHES + 1), Label(data, kProxyLabels[1]), host(1),
                Label(data, 638, MUIO_Label_SingleFrame), port(1),
                Label(data, 756, MUIO_Label_SingleFrame), sw(PROXY_SWITCHES + 2), Label(data, kProxyLabels[2]), host(2),
                Label(data, 638, MUIO_Label_SingleFrame), port(2),
                Label(data, 756, MUIO_Label_SingleFrame), sw(PROXY_SWITCHES + 3), Label(data, kProxyLabels[3]), host(3),
                Label(data, 638, MUIO_Label_SingleFrame), port(3),
                space[0], space[1], space[2], space[3], space[4], space[5],
                Label(data, 756, MUIO_Label_SingleFrame), sw(PROXY_MASTER), Label(data, 752),
                Keep(data, PROXY_ALTERNATIVE,
                     MUI_NewObject(MUIC_Newstring, MUIA_CycleChain, TRUE, MUIA_String_MaxLen, 100, MUIA_Frame,
                                   MUIV_Frame_String, MUIA_String_Reject, " ")),
                Rect(), Rect(),
                Rect(), Rect(), Rect(),
                Group({MUIA_Group_Horiz, TRUE, MUIA_Weight, 1000},
                      {Keep(data, PROXY_BUTTON, MUI_MakeObject(MUIO_Button, Text(data, 639))), Rect()}),
                Rect(), Rect()}),
    });
}

// Runs when the master switch is clicked. The message holds the words listed after the hook in
// ProxyPage_NotifySwitches: the new switch value first, then the window data.
IPTR ProxyPage_MasterSwitchHook(Hook *, APTR, APTR message)
{
    auto *words = static_cast<IPTR *>(message);
    auto *data = reinterpret_cast<CVPrefsWindowData *>(words[1]);
    // The switches are read from the gadgets and not from a record, so clicks made since the last
    // load count when the rows are opened again.
    bool switches[PREFS_PROXIES];
    for (ULONG i = 0; i < PREFS_PROXIES; ++i)
        switches[i] = CV_GetAttr(G(data, PROXY_SWITCHES + i), MUIA_Selected) != 0;
    ProxyGhosting(data, words[0] != 0, switches);
    return 0;
}

void ProxyPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    // The record holds host and port as one text for each proxy; it is split over the two gadgets
    // here and joined again in ProxyPage_ToPrefs.
    for (ULONG i = 0; i < PREFS_PROXIES; ++i)
        Proxy_SplitHostPort(record->Proxies[i], G(data, PROXY_HOSTS + i), G(data, PROXY_PORTS + i));
    PrefsLoad_Bool(G(data, PROXY_CHECK), record->ProxyCheck_712);
    LoadText(G(data, PROXY_ALTERNATIVE), record->AlternativeProxy);
    bool switches[PREFS_PROXIES];
    for (ULONG i = 0; i < PREFS_PROXIES; ++i) {
        PrefsLoad_Bool(G(data, PROXY_SWITCHES + i), record->UseProxy[i]);
        // Kept from the record for the ghosting below, which needs the four states at once.
        switches[i] = record->UseProxy[i] != 0;
    }
    PrefsLoad_Bool(G(data, PROXY_MASTER), record->UseAlternativeProxy);
    // Has to come after the switches are loaded: a switch that changes notifies its own row and
    // may open it even though the master is on. This call settles the final state, also where
    // nothing changed and so nothing was notified.
    ProxyGhosting(data, record->UseAlternativeProxy != 0, switches);
}

ULONG ProxyPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    ULONG bits = PrefsField_Bool(G(data, PROXY_CHECK), newPrefs, oldPrefs, &CVPrefs::ProxyCheck_712, 0x2);
    for (ULONG i = 0; i < PREFS_PROXIES; ++i) {
        auto host = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(G(data, PROXY_HOSTS + i), MUIA_String_Contents));
        auto port = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(G(data, PROXY_PORTS + i), MUIA_String_Contents));
        // The join is made for each row, changed or not, because host and port have to be in the
        // record's form before they can be compared with it.
        STRPTR joined = Proxy_JoinHostPort(data->Base, newPrefs->Pool, host, port);
        newPrefs->Proxies[i] = joined;
        // NULL means that the join failed. The field in newPrefs is NULL by then, so the record
        // cannot be used.
        if (!joined)
            return PREFS_CHANGE_FAILED;
        // An unset proxy in the old record counts as an empty text, so a row left blank reports no
        // change as long as the join of two blanks is empty.
        if (std::strcmp(joined, oldPrefs->Proxies[i] ? oldPrefs->Proxies[i] : "") != 0)
            bits |= 0x2;
    }
    ULONG text = FieldText(G(data, PROXY_ALTERNATIVE), newPrefs, oldPrefs, &CVPrefs::AlternativeProxy, 0x2);
    if (text == PREFS_CHANGE_FAILED)
        return text;
    bits |= text;
    for (ULONG i = 0; i < PREFS_PROXIES; ++i) {
        // Both sides are reduced to on or off first: an old value of 2 and a selected switch are
        // the same setting and give no change bit.
        if ((CV_GetAttr(G(data, PROXY_SWITCHES + i), MUIA_Selected) != 0) != (oldPrefs->UseProxy[i] != 0)) {
            newPrefs->UseProxy[i] = CV_GetAttr(G(data, PROXY_SWITCHES + i), MUIA_Selected) ? TRUE : FALSE;
            bits |= 0x2;
        }
    }
    // The master switch reports 0x20, while the rest of the page reports 0x2, so the caller can
    // tell this change apart.
    bits |= PrefsField_Bool(G(data, PROXY_MASTER), newPrefs, oldPrefs, &CVPrefs::UseAlternativeProxy, 0x20);
    return bits;
}

// ---------------------------------------------------------------- mail

Object *MailPage_CreatePage(CVPrefsWindowData *data)
{
    // Words 53 to 55 and, for the next radio, 56 to 59, closing NULLs included. Another choice in
    // either radio needs the later offsets and ENTRIES_NETWORK_COUNT raised.
    CONST_STRPTR *radio412 = Entries(data, ENTRIES_NETWORK + 3, {293, 294});
    CONST_STRPTR *radio424 = Entries(data, ENTRIES_NETWORK + 6, {293, 294, 924});
    // The columns argument equals the number of choices, which puts them side by side in one row;
    // the space after the radio takes up the remaining width.
    auto radio = [&](ULONG slot, CONST_STRPTR *entries, ULONG columns) {
        return Group({MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0},
                     {Keep(data, slot, MUI_NewObject(MUIC_Radio, MUIA_Radio_Entries, entries, MUIA_CycleChain, TRUE,
                                                     MUIA_Group_Columns, columns)),
                      HSpace()});
    };
    return Page({
        Framed(data, 297, {MUIA_Group_Columns, 2},
               {Label(data, 264), Keep(data, MAIL_SERVER, CV_MakeString(80, nullptr))}),
        Framed(data, 298, {MUIA_Group_Columns, 2},
               {Label(data, 299, 0), radio(MAIL_RADIO_412, radio412, 2), Label(data, 300, 0),
                Keep(data, MAIL_EDITOR_1020, ActionEditor(data, TRUE, 923))}),
        Framed(data, 302, {MUIA_Group_Columns, 2},
               {Label(data, 299, 0), radio(MAIL_RADIO_424, radio424, 3), Label(data, 300, 0),
                Keep(data, MAIL_EDITOR_1032, ActionEditor(data, TRUE, 922))}),
        Framed(data, 304, {MUIA_Group_Columns, 2},
               {Label(data, 305, 0), Keep(data, MAIL_EDITOR_1024, ActionEditor(data, FALSE, 921))}),
    });
}

void MailPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    LoadText(G(data, MAIL_SERVER), record->SMTPServer);
    // The editor takes the action as one text and gives it back in the same way through the same
    // attribute, so ToPrefs can compare it directly with the record.
    CV_SetAttr(G(data, MAIL_EDITOR_1020), MUIA_ActionEdit_Action, reinterpret_cast<IPTR>(record->MailAction_1020));
    CV_SetAttr(G(data, MAIL_EDITOR_1032), MUIA_ActionEdit_Action, reinterpret_cast<IPTR>(record->MailerCommand));
    CV_SetAttr(G(data, MAIL_EDITOR_1024), MUIA_ActionEdit_Action, reinterpret_cast<IPTR>(record->MailAction_1024));
    CV_SetAttr(G(data, MAIL_RADIO_412), MUIA_Radio_Active, record->MailRadio_412);
    CV_SetAttr(G(data, MAIL_RADIO_424), MUIA_Radio_Active, record->MailSendMethod);
    // For every value: a load that leaves a radio as it was notifies nothing.
    MailGhosting(data, record->MailRadio_412, record->MailSendMethod);
}

ULONG MailPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    ULONG bits = FieldText(G(data, MAIL_SERVER), newPrefs, oldPrefs, &CVPrefs::SMTPServer, 0x2);
    // Pairs each editor's slot with its field so that the three share one path for comparing,
    // copying and failing.
    struct Editor {
        ULONG slot;
        STRPTR CVPrefs::*field;
    };
    for (const Editor &e : {Editor{MAIL_EDITOR_1020, &CVPrefs::MailAction_1020},
                            Editor{MAIL_EDITOR_1032, &CVPrefs::MailerCommand},
                            Editor{MAIL_EDITOR_1024, &CVPrefs::MailAction_1024}}) {
        // Looks at the result of the round before. The third editor's result is therefore checked
        // once more after the loop.
        if (bits == PREFS_CHANGE_FAILED)
            return bits;
        // A NULL action is an editor that ran out of memory.
        auto action = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(G(data, e.slot), MUIA_ActionEdit_Action));
        // The result is merged before it is tested, so this relies on PREFS_CHANGE_FAILED staying
        // equal to itself when OR-ed with the 0x2 already collected.
        bits |= StoreText(action, newPrefs, oldPrefs, e.field, 0x2);
    }
    if (bits == PREFS_CHANGE_FAILED)
        return bits;
    bits |= PrefsField_Index(G(data, MAIL_RADIO_412), MUIA_Radio_Active, newPrefs, oldPrefs, &CVPrefs::MailRadio_412,
                             0x2);
    bits |= PrefsField_Index(G(data, MAIL_RADIO_424), MUIA_Radio_Active, newPrefs, oldPrefs, &CVPrefs::MailSendMethod,
                             0x2);
    return bits;
}

// ---------------------------------------------------------------- network options

Object *NetworkOptionsPage_CreatePage(CVPrefsWindowData *data)
{
    // Position i is shared by the gadget slot, the label and the field tables, so a mark can move
    // within the layout without touching the load and apply code.
    auto mark = [&](ULONG i) { return Keep(data, SLOT_NETWORK_OPTIONS + i, Checkmark(FALSE)); };
    auto label = [&](ULONG i) { return MarkLabel(data, kOptionLabels[i]); };
    // Marks 5 and 7 sit inside the fourth column behind an empty third cell, which sets them in
    // under mark 3, the one that ghosts them.
    return Page({Framed(
        data, 892, {MUIA_Group_Horiz, TRUE},
        {Rect(),
         Columns(4, {mark(0), label(0), mark(1), label(1),
                     mark(2), label(2), mark(3), label(3),
                     mark(4), label(4), Rect(), Columns(3, {mark(5), label(5), Rect()}),
                     mark(6), label(6), Rect(), Group({MUIA_Group_Horiz, TRUE}, {mark(7), label(7)}),
                     mark(8), label(8), mark(9), label(9)}),
         Rect()})});
}

void NetworkOptionsPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    for (ULONG i = 0; i < SLOT_NETWORK_OPTIONS_COUNT; ++i)
        PrefsLoad_Bool(G(data, SLOT_NETWORK_OPTIONS + i), record->*kOptionFields[i]);
    // Set from the record after the marks are loaded, because a mark that already had the loaded
    // value sends no notification and would leave these two as they were.
    CV_SetDisabled(G(data, OPTION_688), !record->NetOptionsCheck_684);
    CV_SetDisabled(G(data, OPTION_692), !record->NetOptionsCheck_684);
}

ULONG NetworkOptionsPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    ULONG bits = 0;
    for (ULONG i = 0; i < SLOT_NETWORK_OPTIONS_COUNT; ++i)
        bits |= PrefsField_Bool(G(data, SLOT_NETWORK_OPTIONS + i), newPrefs, oldPrefs, kOptionFields[i], 0x2);
    return bits;
}

// ---------------------------------------------------------------- notifications

void NetworkPages_NotifyButtons(CVPrefsWindowData *data)
{
    // Pressed turns FALSE when the button is released. MUIM_WriteLong then stores a 1 directly in
    // the window data, so that data must outlive the button.
    if (Object *button = G(data, PROXY_BUTTON))
        DoMethod(button, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 3, MUIM_WriteLong, 1, &data->Changed);
    // The string gadget is looked up now and its address is kept in the notification, so the
    // network page has to be built before this runs.
    if (Object *button = G(data, NETWORK_LOCALE_BUTTON))
        DoMethod(button, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 3, MUIM_CallHook,
                 &data->Base->LocaleHook, G(data, SLOT_NETWORK + 6));
}

void ProxyPage_NotifySwitches(CVPrefsWindowData *data)
{
    // Disabled is set to the opposite of the switch: selected opens host and port, cleared ghosts
    // them. The NULL ends MultiSet's object list and is counted among the six words.
    for (ULONG i = 0; i < PREFS_PROXIES; ++i)
        if (Object *sw = G(data, PROXY_SWITCHES + i))
            DoMethod(sw, MUIM_Notify, MUIA_Selected, MUIV_EveryTime, MUIV_Notify_Self, 6, MUIM_MultiSet,
                     MUIA_Disabled, MUIV_NotTriggerValue, G(data, PROXY_HOSTS + i), G(data, PROXY_PORTS + i),
                     nullptr);
    // A hook is needed here because a plain set could not bring back the single rows: when the
    // master goes off, each row depends on its own switch.
    if (Object *master = G(data, PROXY_MASTER))
        DoMethod(master, MUIM_Notify, MUIA_Selected, MUIV_EveryTime, MUIV_Notify_Self, 5, MUIM_CallHook,
                 &data->Base->MasterSwitchHook, MUIV_TriggerValue, data, data->Gadgets);
}

void MailPage_Notify(CVPrefsWindowData *data)
{
    // A notification can pass on a value but not compare it with 1, so each position gets its own,
    // with the Disabled value worked out in advance.
    Object *radio424 = G(data, MAIL_RADIO_424), *radio412 = G(data, MAIL_RADIO_412);
    if (radio424)
        for (ULONG value = 0; value < 3; ++value)
            DoMethod(radio424, MUIM_Notify, MUIA_Radio_Active, value, G(data, MAIL_EDITOR_1032), 3, MUIM_Set,
                     MUIA_Disabled, value == 1 ? FALSE : TRUE);
    if (radio412)
        for (ULONG value = 0; value < 2; ++value)
            DoMethod(radio412, MUIM_Notify, MUIA_Radio_Active, value, G(data, MAIL_EDITOR_1020), 3, MUIM_Set,
                     MUIA_Disabled, value == 1 ? FALSE : TRUE);
}

void NetworkOptionsPage_Notify(CVPrefsWindowData *data)
{
    // Keeps the two dependent marks in step with clicks; loading sets the same state directly in
    // NetworkOptionsPage_FromPrefs.
    if (Object *mark = G(data, OPTION_684))
        DoMethod(mark, MUIM_Notify, MUIA_Selected, MUIV_EveryTime, MUIV_Notify_Self, 6, MUIM_MultiSet,
                 MUIA_Disabled, MUIV_NotTriggerValue, G(data, OPTION_688), G(data, OPTION_692), nullptr);
}

void NetworkPage_NotifySliders(CVPrefsWindowData *data)
{
    // Passes each new value on as the other slider's maximum, the same limit that
    // NetworkPage_FromPrefs sets while loading.
    if (Object *slider = G(data, SLOT_NETWORK + 0))
        DoMethod(slider, MUIM_Notify, MUIA_Numeric_Value, MUIV_EveryTime, G(data, SLOT_NETWORK + 1), 3, MUIM_Set,
                 MUIA_Numeric_Max, MUIV_TriggerValue);
}
