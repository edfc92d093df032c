// The general, general options, paths and interface pages.
#include "prefs/page_builder.h"
#include "prefs/pages_basic.h"

#include "support/cvmui.h"

using namespace prefspage;

namespace {

// ---------------------------------------------------------------- general

enum : ULONG { GEN_TEXT = SLOT_GENERAL, GEN_TEXT_1028, GEN_DIGITS, GEN_MARKS };
// These indices number the checkmarks after GEN_MARKS and must stay in step with kGeneralMarks.
// The order is not numeric: MARK_912 sits at 8, between MARK_552 at 7 and MARK_569 at 9.
// GENERAL_MARKS comes last, so it equals the count, 12.
enum : ULONG {
    MARK_240, MARK_271, MARK_288, MARK_395, MARK_397, MARK_449, MARK_525, MARK_552, MARK_912, MARK_569, MARK_594,
    MARK_595, GENERAL_MARKS
};
// Indexed by the MARK_ values. The number in a mark's name is its label, not its field: MARK_552
// (index 7) edits GeneralCheck_548, while GeneralCheck_552 belongs to MARK_912 (index 8).
// Inserting a mark means inserting its field at the same position.
constexpr BOOL CVPrefs::*kGeneralMarks[GENERAL_MARKS] = {
    &CVPrefs::GeneralCheck_304, &CVPrefs::GeneralCheck_408, &CVPrefs::GeneralCheck_416, &CVPrefs::GeneralCheck_428,
    &CVPrefs::GeneralCheck_456, &CVPrefs::GeneralCheck_476, &CVPrefs::GeneralCheck_544, &CVPrefs::GeneralCheck_548,
    &CVPrefs::GeneralCheck_552, &CVPrefs::GeneralCheck_600, &CVPrefs::GeneralCheck_616, &CVPrefs::GeneralCheck_620,
};
// Three slots precede the marks, so 3 + 12 makes SLOT_GENERAL_COUNT 15. A mark added without
// growing the slot range stops the build here instead of running into a neighbouring page's
// gadgets.
static_assert(ULONG(GEN_MARKS) + ULONG(GENERAL_MARKS) == SLOT_GENERAL + SLOT_GENERAL_COUNT);

// In slot order, GEN_TEXT then GEN_TEXT_1028. Loading and saving pass the first slot with this
// table and a count, so the two slots must stay adjacent.
constexpr STRPTR CVPrefs::*kGeneralTexts[2] = {&CVPrefs::GeneralText_944, &CVPrefs::GeneralText_1028};

// Returns a reference to the slot itself, not a copy of the pointer. MARK_595, index 11, resolves
// to SLOT_GENERAL + 14.
Object *&Mark(CVPrefsWindowData *data, ULONG mark) { return data->Gadgets[GEN_MARKS + mark]; }

// Tests for the library by opening it, so the answer holds for the moment of the call.
// GeneralPage_CreatePage asks once and uses the result to enable or disable MARK_595.
bool CManagerPresent()
{
    // Version 0 accepts any installed version.
    Library *lib = OpenLibrary("CManager.library", 0);
    if (!lib)
        return false;
    // Each successful open needs its own close; nothing here calls into the library, so it can be
    // released at once.
    CloseLibrary(lib);
    return true;
}

// ---------------------------------------------------------------- general options

constexpr BOOL CVPrefs::*kOptionMarks[SLOT_GENERAL_OPTIONS_COUNT] = {
    &CVPrefs::GeneralOptionsCheck_560, &CVPrefs::GeneralOptionsCheck_564, &CVPrefs::GeneralOptionsCheck_568,
    &CVPrefs::GeneralOptionsCheck_572, &CVPrefs::GeneralOptionsCheck_576, &CVPrefs::GeneralOptionsCheck_580,
    &CVPrefs::GeneralOptionsCheck_588, &CVPrefs::GeneralOptionsCheck_592, &CVPrefs::GeneralOptionsCheck_596,
};
// Runs parallel to kOptionMarks: index 2 shows label 507 and edits GeneralOptionsCheck_568.
// Reordering one table without the other would put a label beside the wrong setting.
constexpr LONG kOptionLabels[SLOT_GENERAL_OPTIONS_COUNT] = {572, 573, 507, 574, 515, 575, 623, 880, 881};

// ---------------------------------------------------------------- paths

constexpr STRPTR CVPrefs::*kPathFields[SLOT_PATHS_COUNT] = {
    &CVPrefs::PathsDir_948, &CVPrefs::PathsText_1044, &CVPrefs::TempDir, &CVPrefs::PathsDir_968};

// The string gadget is what goes into the slot, so loading and saving work on the typed path; the
// drawer button beside it is not recorded.
Object *Directory(CVPrefsWindowData *data, ULONG slot, LONG help)
{
    return PopAsl(data, Keep(data, slot, CV_MakeString(256, nullptr)), MUI_MakeObject(MUIO_PopButton, MUII_PopDrawer),
                  188, TRUE, Text(data, help));
}

// ---------------------------------------------------------------- interface

// The checkmarks in the order they are shown, with the field and bit each edits.
struct InterfaceMark {
    LONG label;
    BOOL CVPrefs::*field;
    // Change bit passed to PrefsField_Bool when saving and merged into the page's result.
    ULONG bit;
    // State at creation; InterfacePage_FromPrefs later replaces it with the stored value.
    BOOL selected;
};
// An entry's position is both its place on the page and its offset from SLOT_INTERFACE.
// InterfaceCheck_736 is the one entry with bit 0x2; the others use 0x1.
constexpr InterfaceMark kInterfaceMarks[] = {
    {50, &CVPrefs::InterfaceCheck_356, 0x1, TRUE},   {927, &CVPrefs::InterfaceCheck_728, 0x1, FALSE},
    {51, &CVPrefs::InterfaceCheck_364, 0x1, TRUE},   {935, &CVPrefs::InterfaceCheck_732, 0x1, TRUE},
    {52, &CVPrefs::InterfaceCheck_360, 0x1, TRUE},   {1102, &CVPrefs::InterfaceCheck_736, 0x2, TRUE},
    {53, &CVPrefs::InterfaceCheck_368, 0x1, TRUE},   {1200, &CVPrefs::InterfaceCheck_808, 0x1, TRUE},
    {54, &CVPrefs::InterfaceCheck_372, 0x1, TRUE},
};
constexpr ULONG INTERFACE_MARKS = sizeof kInterfaceMarks / sizeof kInterfaceMarks[0];
constexpr ULONG INTERFACE_RADIOS = 4;
// Nine marks and four radios need 13 slots. The radios follow directly, so adding a mark shifts
// every radio slot by one.
static_assert(INTERFACE_MARKS + INTERFACE_RADIOS == SLOT_INTERFACE_COUNT);

// The field stores the index of the active entry: 0 stands for the text in first, 1 for the one in
// second.
struct InterfaceRadio {
    LONG label, first, second;
    ULONG CVPrefs::*field;
};
// The order of the two texts decides what a stored number means. For label 1088 the first text is
// 1090 and the second 1089, so a stored 0 selects 1090; swapping them would invert existing
// settings.
constexpr InterfaceRadio kInterfaceRadios[INTERFACE_RADIOS] = {
    {930, 931, 932, &CVPrefs::InterfaceRadio_740},
    {1088, 1090, 1089, &CVPrefs::InterfaceRadio_744},
    {1040, 1041, 1042, &CVPrefs::InterfaceRadio_748},
    {1293, 1294, 1295, &CVPrefs::InterfaceRadio_864},
};

// Makes the checkmark half of the pair; the page adds the label as the next grid cell.
Object *InterfaceMarkPair(CVPrefsWindowData *data, ULONG i)
{
    return Keep(data, SLOT_INTERFACE + i, Checkmark(kInterfaceMarks[i].selected));
}

// A centred label above its radio.
Object *LabelledRadio(CVPrefsWindowData *data, ULONG i)
{
    const InterfaceRadio &radio = kInterfaceRadios[i];
    // Each radio owns three words of the window's entry array: two texts and the terminator. Radio
    // 2 therefore uses ENTRIES_INTERFACE + 6 to + 8. Keeping them in the window data lets them
    // outlive this call, which a local array would not.
    CONST_STRPTR *entries = &data->Entries[ENTRIES_INTERFACE + 3 * i];
    entries[0] = Text(data, radio.first);
    entries[1] = Text(data, radio.second);
    entries[2] = nullptr;
    // Radio slots start after the nine marks, so radio 0 is kept at SLOT_INTERFACE + 9.
    // InterfacePage_FromPrefs and InterfacePage_ToPrefs repeat this sum.
    return Group({}, {Label(data, radio.label, MUIO_Label_Centered),
                      Keep(data, SLOT_INTERFACE + INTERFACE_MARKS + i, Radio(entries))});
}

}  // namespace

// ---------------------------------------------------------------- general

Object *GeneralPage_CreatePage(CVPrefsWindowData *data)
{
    // The host may have no string class, in which case text stays null and no object is created.
    // With the class, 8192 includes the terminating zero, and typed spaces are refused.
    MUI_CustomClass *stringClass = data->Base->HostBase->StringClass;
    Object *text = stringClass ? NewObject(stringClass->mcc_Class, nullptr, MUIA_CycleChain, TRUE, MUIA_String_MaxLen,
                                           8192, MUIA_Frame, MUIV_Frame_String, MUIA_String_Reject, " ")
                               : nullptr;
    auto mark = [&](ULONG m, BOOL selected) { return Keep(data, GEN_MARKS + m, Checkmark(selected)); };
    auto markLabel = [&](LONG label) { return MarkLabel(data, label); };
    // The four-column grid holds mark and label twice per row. MARK_912 depends on MARK_552, so it
    // is nested one column in, beneath that mark's label, with a Rect filling the cell before it.
    // The digits field allows 10 bytes including the terminator, so at most nine digits: 999999999
    // still fits a signed 32-bit LONG.
    Object *page = Page({
        Framed(data, 238, {MUIA_Group_Columns, 2},
               {Label(data, 239), Keep(data, GEN_TEXT, text), Label(data, 240, MUIO_Label_SingleFrame),
                Row({mark(MARK_240, TRUE), HSpace()})}),
        Framed(data, 192, {MUIA_Group_Horiz, TRUE},
               {HSpace(),
                Columns(4, {mark(MARK_271, TRUE), markLabel(271), mark(MARK_288, TRUE), markLabel(288),
                            mark(MARK_395, FALSE), markLabel(395), mark(MARK_397, TRUE), markLabel(397),
                            mark(MARK_449, FALSE), markLabel(449), mark(MARK_525, FALSE), markLabel(525),
                            mark(MARK_552, FALSE), markLabel(552), mark(MARK_569, FALSE), markLabel(569),
                            Rect(), Columns(3, {mark(MARK_912, FALSE), markLabel(912), Rect()}),
                            mark(MARK_594, FALSE), markLabel(594), mark(MARK_595, FALSE), markLabel(595),
                            Rect(), Rect()}),
                HSpace()}),
        Framed(data, 1101, {MUIA_Group_Columns, 2},
               {Label(data, 289), Keep(data, GEN_TEXT_1028, CV_MakeString(256, nullptr)), Label(data, 875),
                Keep(data, GEN_DIGITS,
                     MUI_NewObject(MUIC_Newstring, MUIA_CycleChain, TRUE, MUIA_String_MaxLen, 10, MUIA_Frame,
                                   MUIV_Frame_String, MUIA_String_Accept, "0123456789"))}),
    });
    // A failed page leaves nothing to connect, so return before the gadgets below are used.
    if (!page)
        return nullptr;
    // Decided once per page creation; a library installed later is noticed when the page is built
    // again.
    CV_SetDisabled(Mark(data, MARK_595), CManagerPresent() ? FALSE : TRUE);
    // MARK_912 is usable while MARK_552 is ticked: a trigger value of TRUE is inverted and sets
    // Disabled to FALSE. The 3 counts the arguments after it.
    DoMethod(Mark(data, MARK_552), MUIM_Notify, MUIA_Selected, MUIV_EveryTime, Mark(data, MARK_912), 3, MUIM_Set,
             MUIA_Disabled, MUIV_NotTriggerValue);
    return page;
}

void GeneralPage_Notify(CVPrefsWindowData *data)
{
    // The notification needs both a sender and a target, so either slot being empty skips it.
    if (!Mark(data, MARK_595) || !Mark(data, MARK_395))
        return;  // the row was replaced
    // The opposite sense to the link between MARK_552 and MARK_912: ticking MARK_595 passes TRUE
    // on unchanged and disables MARK_395.
    DoMethod(Mark(data, MARK_595), MUIM_Notify, MUIA_Selected, MUIV_EveryTime, Mark(data, MARK_395), 3, MUIM_Set,
             MUIA_Disabled, MUIV_TriggerValue);
}

void GeneralPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    LoadTexts(data, GEN_TEXT, kGeneralTexts, 2, record);
    // Going through LONG first keeps the sign if IPTR is the wider type.
    CV_SetAttr(data->Gadgets[GEN_DIGITS], MUIA_String_Integer, IPTR(LONG(record->GeneralNumber_676)));
    for (ULONG m = 0; m < GENERAL_MARKS; ++m)
        PrefsLoad_Bool(Mark(data, m), record->*kGeneralMarks[m]);
    // Set directly too: a load that leaves 552 as it was notifies nothing.
    CV_SetAttr(Mark(data, MARK_912), MUIA_Disabled, record->GeneralCheck_548 ? FALSE : TRUE);
    // GeneralCheck_620 is the field behind MARK_595, so this applies the rule from
    // GeneralPage_Notify to the loaded state, for the same reason as the line above.
    CV_SetAttr(Mark(data, MARK_395), MUIA_Disabled, record->GeneralCheck_620 ? TRUE : FALSE);
}

ULONG GeneralPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    // The result gathers change bits; every field on this page contributes 0x2.
    ULONG bits = FieldTexts(data, GEN_TEXT, kGeneralTexts, 2, newPrefs, oldPrefs, 0x2);
    // The failure value is compared as a whole, so it must be tested before other bits are merged
    // in. On failure the number and marks are not transferred to newPrefs.
    if (bits == PREFS_CHANGE_FAILED)
        return bits;
    bits |= FieldDigits(data->Gadgets[GEN_DIGITS], newPrefs, oldPrefs, &CVPrefs::GeneralNumber_676, 0x2);
    for (ULONG m = 0; m < GENERAL_MARKS; ++m)
        bits |= PrefsField_Bool(Mark(data, m), newPrefs, oldPrefs, kGeneralMarks[m], 0x2);
    return bits;
}

// ---------------------------------------------------------------- general options

Object *GeneralOptionsPage_CreatePage(CVPrefsWindowData *data)
{
    // One index selects the slot, the label and the field, so all three follow table order. Nine
    // pairs fill 18 cells, and the two Rects complete the fifth row of four.
    auto pair = [&](ULONG i) { return Keep(data, SLOT_GENERAL_OPTIONS + i, Checkmark(FALSE)); };
    auto label = [&](ULONG i) { return MarkLabel(data, kOptionLabels[i]); };
    return Page({Framed(data, 571, {MUIA_Group_Horiz, TRUE},
                        {HSpace(),
                         Columns(4, {pair(0), label(0), pair(1), label(1), pair(2), label(2), pair(3), label(3),
                                     pair(4), label(4), pair(5), label(5), pair(6), label(6), pair(7), label(7),
                                     pair(8), label(8), Rect(), Rect()}),
                         HSpace()})});
}

void GeneralOptionsPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    for (ULONG i = 0; i < SLOT_GENERAL_OPTIONS_COUNT; ++i)
        PrefsLoad_Bool(data->Gadgets[SLOT_GENERAL_OPTIONS + i], record->*kOptionMarks[i]);
}

ULONG GeneralOptionsPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    ULONG bits = 0;
    // Unlike the general page, every mark here reports 0x8.
    for (ULONG i = 0; i < SLOT_GENERAL_OPTIONS_COUNT; ++i)
        bits |= PrefsField_Bool(data->Gadgets[SLOT_GENERAL_OPTIONS + i], newPrefs, oldPrefs, kOptionMarks[i], 0x8);
    return bits;
}

// ---------------------------------------------------------------- paths

Object *PathsPage_CreatePage(CVPrefsWindowData *data)
{
    // The offsets 0 to 3 must match kPathFields. Offset 1 is a plain string without a drawer
    // button, and edits PathsText_1044; the other three edit directories.
    return Page({Framed(data, 186, {MUIA_Group_Columns, 2},
                        {Label(data, 187), Directory(data, SLOT_PATHS + 0, 290), Label(data, 450),
                         Keep(data, SLOT_PATHS + 1, CV_MakeString(256, nullptr)), Label(data, 190),
                         Directory(data, SLOT_PATHS + 2, 291), Label(data, 191),
                         Directory(data, SLOT_PATHS + 3, 292)})});
}

void PathsPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    LoadTexts(data, SLOT_PATHS, kPathFields, SLOT_PATHS_COUNT, record);
}

ULONG PathsPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    // The result goes straight back, so a PREFS_CHANGE_FAILED reaches the caller unaltered.
    return FieldTexts(data, SLOT_PATHS, kPathFields, SLOT_PATHS_COUNT, newPrefs, oldPrefs, 0x2);
}

// ---------------------------------------------------------------- interface

Object *InterfacePage_CreatePage(CVPrefsWindowData *data)
{
    // Both helpers take the table index, which keeps a mark beside its own label. Creating the
    // marks and radios also fills the slots that loading and saving read.
    auto pair = [&](ULONG i) { return InterfaceMarkPair(data, i); };
    auto label = [&](ULONG i) { return MarkLabel(data, kInterfaceMarks[i].label); };
    return Page({
        Framed(data, 49, {MUIA_Group_Horiz, TRUE},
               {HSpace(),
                Columns(4, {pair(0), label(0), pair(1), label(1), pair(2), label(2), pair(3), label(3), pair(4),
                            label(4), pair(5), label(5), pair(6), label(6), pair(7), label(7), pair(8), label(8),
                            Rect(), Rect()}),
                Rect()}),
        Framed(data, 1100, {MUIA_Group_Horiz, TRUE},
               {Rect(), LabelledRadio(data, 0), Rect(), LabelledRadio(data, 1), Rect(), LabelledRadio(data, 2),
                Rect()}),
        Framed(data, 1292, {MUIA_Group_Horiz, TRUE}, {Rect(), LabelledRadio(data, 3), Rect()}),
    });
}

void InterfacePage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    for (ULONG i = 0; i < INTERFACE_MARKS; ++i)
        PrefsLoad_Bool(data->Gadgets[SLOT_INTERFACE + i], record->*kInterfaceMarks[i].field);
    // The stored number is the entry index itself, so it goes to the radio without translation.
    for (ULONG i = 0; i < INTERFACE_RADIOS; ++i)
        CV_SetAttr(data->Gadgets[SLOT_INTERFACE + INTERFACE_MARKS + i], MUIA_Radio_Active,
                   record->*kInterfaceRadios[i].field);
}

ULONG InterfacePage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    // Marks bring their own bit from the table while radios share 0x2. If the first mark and a
    // radio both report a change, 0x1 | 0x2 gives 0x3.
    ULONG bits = 0;
    for (ULONG i = 0; i < INTERFACE_MARKS; ++i)
        bits |= PrefsField_Bool(data->Gadgets[SLOT_INTERFACE + i], newPrefs, oldPrefs, kInterfaceMarks[i].field,
                                kInterfaceMarks[i].bit);
    for (ULONG i = 0; i < INTERFACE_RADIOS; ++i)
        bits |= PrefsField_Index(data->Gadgets[SLOT_INTERFACE + INTERFACE_MARKS + i], MUIA_Radio_Active, newPrefs,
                                 oldPrefs, kInterfaceRadios[i].field, 0x2);
    return bits;
}
