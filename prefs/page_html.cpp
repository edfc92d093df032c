// The HTML page (its checkmarks, the duration, the application's button and
// the eight pens), the HTML options page and the HTML extras page.
#include "prefs/page_builder.h"
#include "prefs/pages_basic.h"

#include "support/cvmui.h"

#include <cstring>

using namespace prefspage;

namespace {

// ---------------------------------------------------------------- HTML

enum : ULONG { HTML_DURATION = SLOT_HTML, HTML_BUTTON, HTML_MARKS, HTML_PENS = HTML_MARKS + 10 };
// The duration and button take two slots and the marks ten, so the pens begin at SLOT_HTML + 12.
// The 10 in the enum must agree with the size of kHtmlMarks and with the counts passed to
// LoadMarks and Marks.
static_assert(HTML_PENS + PREFS_PENS == SLOT_HTML + SLOT_HTML_COUNT);

// Shared by the HTML page and the extras page. No slot is stored: an entry's gadget is found at
// the page's first mark slot plus its index, so each table must follow slot order.
struct Mark {
    LONG label;
    BOOL CVPrefs::*field;
    // Change bit reported for this field when the page is saved.
    ULONG bit;
};
// Entries 0 to 6 appear in the first frame and report 0x80; entries 7 to 9 appear in the last
// frame and report 0x2. HtmlPage_CreatePage addresses them by number, so moving an entry also
// moves it on the page.
constexpr Mark kHtmlMarks[10] = {
    {194, &CVPrefs::HtmlCheck_312, 0x80}, {456, &CVPrefs::HtmlCheck_512, 0x80}, {755, &CVPrefs::HtmlCheck_28, 0x80},
    {475, &CVPrefs::HtmlCheck_488, 0x80}, {476, &CVPrefs::HtmlCheck_492, 0x80}, {1043, &CVPrefs::HtmlCheck_764, 0x80},
    {1158, &CVPrefs::HtmlCheck_496, 0x80}, {273, &CVPrefs::HtmlCheck_396, 0x2}, {274, &CVPrefs::HtmlCheck_400, 0x2},
    {275, &CVPrefs::HtmlCheck_392, 0x2},
};

// The pens as shown, four to a row: pen number and label.
constexpr struct {
    // Index into the record's Pens and offset from HTML_PENS, independent of the position shown.
    // The third entry displays pen 6, for example, so rearranging this table changes the layout
    // but not what is stored.
    ULONG pen;
    LONG label;
} kPens[PREFS_PENS] = {{0, 196}, {1, 197}, {6, 198}, {7, 199}, {2, 200}, {3, 201}, {4, 202}, {5, 203}};
// A pen number, not a position: pen 4 is the seventh one shown, with label 202. Its gadget is
// disabled for input but is still loaded and saved with the rest.
constexpr ULONG DISABLED_PEN = 4;

// ---------------------------------------------------------------- HTML options

enum : ULONG {
    // Slot order differs from display order in places: OPT_CYCLE_458 comes before OPT_CYCLE_457,
    // while the page shows 457 first. Code reaches these gadgets by name, except for the pairs,
    // which are computed from OPT_PAIRS.
    OPT_562 = SLOT_HTML_OPTIONS, OPT_CYCLE_402, OPT_CYCLE_713, OPT_DIR_890, OPT_SLIDER_891, OPT_CYCLE_458,
    OPT_CYCLE_457, OPT_459, OPT_915, OPT_PAIRS
};
constexpr ULONG PAIRS = 4;
// Nine single slots plus two for each of the four pairs make 17.
static_assert(OPT_PAIRS + 2 * PAIRS == SLOT_HTML_OPTIONS + SLOT_HTML_OPTIONS_COUNT);

// One BOOL stands behind two checkmarks. It holds the state of the first; the second is not saved
// separately, because the two exclude each other.
struct Pair {
    LONG label;
    BOOL CVPrefs::*field;
};
// Pair i occupies OPT_PAIRS + 2 * i and the slot after it, so pair 2 (label 591) uses OPT_PAIRS +
// 4 and + 5.
constexpr Pair kPairs[PAIRS] = {{400, &CVPrefs::HtmlOptionsPair_448},
                                {590, &CVPrefs::HtmlOptionsPair_608},
                                {591, &CVPrefs::HtmlOptionsPair_612},
                                {401, &CVPrefs::HtmlOptionsPair_444}};

// The slot is stored here because the cycles are not contiguous: the directory and the slider lie
// between them. Loading and saving can then share one loop.
struct OptionCycle {
    ULONG slot;
    ULONG CVPrefs::*field;
    ULONG bit;
};
// The first two cycles report 0x2 and the last two 0x8, so a single bit for the whole loop would
// not do.
constexpr OptionCycle kCycles[] = {
    {OPT_CYCLE_402, &CVPrefs::HtmlOptionsCycle_436, 0x2},
    {OPT_CYCLE_713, &CVPrefs::HtmlOptionsCycle_24, 0x2},
    {OPT_CYCLE_458, &CVPrefs::HtmlOptionsCycle_472, 0x8},
    {OPT_CYCLE_457, &CVPrefs::HtmlOptionsCycle_484, 0x8},
};

// A NULL-ended entry array of catalog texts at word `at` of the window's entries.
CONST_STRPTR *Entries(CVPrefsWindowData *data, ULONG at, std::initializer_list<LONG> texts)
{
    // Writes one word per text plus the terminator, so the caller must leave that much room at
    // `at`. The array stays in the window data after this call returns, as the cycles need their
    // texts later.
    CONST_STRPTR *entries = &data->Entries[at];
    ULONG i = 0;
    for (LONG text : texts)
        entries[i++] = Text(data, text);
    // The terminator takes a word too: four texts at offset 0 end with a null at offset 4, leaving
    // offset 5 as the next free one.
    entries[i] = nullptr;
    return entries;
}

// ---------------------------------------------------------------- HTML extras

constexpr Mark kExtrasMarks[6] = {
    {641, &CVPrefs::HtmlExtrasCheck_540, 0x2},  {1194, &CVPrefs::HtmlExtrasCheck_804, 0x2},
    {1237, &CVPrefs::HtmlExtrasCheck_816, 0x2}, {1017, &CVPrefs::HtmlExtrasCheck_756, 0x2},
    {754, &CVPrefs::HtmlExtrasCheck_640, 0x2},  {918, &CVPrefs::HtmlExtrasCheck_720, 0x2},
};
enum : ULONG { EXTRAS_SECONDS = SLOT_HTML_EXTRAS + 6, EXTRAS_FILE };
// The six marks take offsets 0 to 5, the seconds 6 and the file 7, which makes eight slots. A
// seventh mark would need the literal 6 raised here and in the load and save calls.
static_assert(EXTRAS_FILE + 1 == SLOT_HTML_EXTRAS + SLOT_HTML_EXTRAS_COUNT);

// Saves a run of marks whose slots are contiguous from first, and merges the bits each one
// reports. The count must not exceed the table.
ULONG Marks(CVPrefsWindowData *data, ULONG first, const Mark *marks, ULONG count, CVPrefs *newPrefs,
            const CVPrefs *oldPrefs)
{
    ULONG bits = 0;
    for (ULONG i = 0; i < count; ++i)
        bits |= PrefsField_Bool(data->Gadgets[first + i], newPrefs, oldPrefs, marks[i].field, marks[i].bit);
    return bits;
}

// The loading counterpart of Marks; both must be given the same first slot, table and count, or a
// value would be shown in one gadget and saved from another.
void LoadMarks(CVPrefsWindowData *data, ULONG first, const Mark *marks, ULONG count, const CVPrefs *record)
{
    for (ULONG i = 0; i < count; ++i)
        PrefsLoad_Bool(data->Gadgets[first + i], record->*marks[i].field);
}

}  // namespace

// ---------------------------------------------------------------- HTML

Object *HtmlPage_CreatePage(CVPrefsWindowData *data)
{
    PrefsBase *base = data->Base;
    auto mark = [&](ULONG i, BOOL selected) { return Keep(data, HTML_MARKS + i, Checkmark(selected)); };
    auto label = [&](ULONG i) { return MarkLabel(data, kHtmlMarks[i].label); };
    // Takes the display position but keeps the gadget under its pen number, so the load and save
    // loops can run over pens in storage order.
    auto pen = [&](ULONG i) {
        ULONG n = kPens[i].pen;
        return Keep(data, HTML_PENS + n,
                    MUI_NewObject(MUIC_Poppen, MUIA_CycleChain, TRUE, MUIA_Disabled, n == DISABLED_PEN ? TRUE : FALSE));
    };
    auto penLabel = [&](ULONG i) { return MarkLabel(data, kPens[i].label); };
    // If this class is missing, duration stays null. The version test compares a packed number
    // with the version in its upper 16 bits: 0x0013FFFF is the highest value for 19, so anything
    // above it is 20 or newer. On older versions TAG_IGNORE makes the object skip that tag
    // together with its TRUE.
    MUI_CustomClass *durationClass = base->Classes[CLASS_DURATION_SLIDER];
    // The knob's day scale shows its marks on MUI 20 and newer only.
    Object *duration = durationClass ? NewObject(durationClass->mcc_Class, nullptr, MUIA_Numeric_Min, 0,
                                                 MUIA_Numeric_Max, DURATION_MAX_DAYS, MUIA_CycleChain, TRUE,
                                                 base->MUIVersion > 0x0013FFFF ? MUIA_Numeric_CheckAllSizes : Tag(TAG_IGNORE), TRUE)
                                     : nullptr;
    // Seven marks and labels plus two Rects fill four rows of four cells. The pen frame has eight
    // columns because each of the four pens in a row brings its label.
    return Page({
        Framed(data, 192, {},
               {Group({MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0},
                      {HSpace(),
                       Columns(4, {mark(0, TRUE), label(0), mark(1, FALSE), label(1), mark(2, FALSE), label(2),
                                   mark(3, FALSE), label(3), mark(4, FALSE), label(4), mark(5, FALSE), label(5),
                                   mark(6, FALSE), label(6), Rect(), Rect()}),
                       HSpace()}),
                Group({MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0},
                      {Group({}, {Row({Label(data, 520, 0), Keep(data, HTML_DURATION, duration)})}),
                       Keep(data, HTML_BUTTON, MUI_MakeObject(MUIO_Button, Text(data, 522)))})}),
        Framed(data, 195, {MUIA_Group_Columns, 8},
               {pen(0), penLabel(0), pen(1), penLabel(1), pen(2), penLabel(2), pen(3), penLabel(3), pen(4),
                penLabel(4), pen(5), penLabel(5), pen(6), penLabel(6), pen(7), penLabel(7)}),
        Row({Framed(data, 272, {MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0},
                    {HSpace(), Columns(2, {mark(7, FALSE), label(7), mark(8, FALSE), label(8), mark(9, FALSE), label(9)}),
                     HSpace()})}),
    });
}

void HtmlPage_Notify(CVPrefsWindowData *data)
{
    // Without a button there is no object to attach the notification to.
    if (!data->Gadgets[HTML_BUTTON])
        return;  // the row was replaced
    // Fires when the button is let go, as MUIA_Pressed turns FALSE, and sends the method to the
    // application rather than the window. The 1 counts the method ID, which has no arguments.
    DoMethod(data->Gadgets[HTML_BUTTON], MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Application, 1,
             MUIM_CVApplication_PrefsButton);
}

void HtmlPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    CV_SetAttr(data->Gadgets[HTML_DURATION], MUIA_Numeric_Value, record->HtmlDurationDays);
    LoadMarks(data, HTML_MARKS, kHtmlMarks, 10, record);
    // i is the pen number here, not the position in kPens, matching how the gadgets were kept.
    for (ULONG i = 0; i < PREFS_PENS; ++i)
        CV_SetAttr(data->Gadgets[HTML_PENS + i], MUIA_Pendisplay_Spec, reinterpret_cast<IPTR>(record->Pens[i]));
}

ULONG HtmlPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    ULONG bits = PrefsField_Integer(data->Gadgets[HTML_DURATION], MUIA_Numeric_Value, newPrefs, oldPrefs,
                                    &CVPrefs::HtmlDurationDays, 0x2);
    bits |= Marks(data, HTML_MARKS, kHtmlMarks, 10, newPrefs, oldPrefs);
    for (ULONG i = 0; i < PREFS_PENS; ++i) {
        auto spec = reinterpret_cast<const char *>(CV_GetAttr(data->Gadgets[HTML_PENS + i], MUIA_Pendisplay_Spec));
        // With no spec to read, newPrefs keeps whatever the caller put there for this pen, and no
        // change is reported.
        if (!spec)
            continue;
        // Compares the full fixed size rather than a string, so a difference after a terminating
        // zero also counts. Pens report 0x1, apart from the 0x2 and 0x80 used by the page's other
        // fields.
        if (std::memcmp(spec, oldPrefs->Pens[i], PREFS_PEN_SPEC_SIZE) != 0)
            bits |= 0x1;
        // Copied even when equal, so newPrefs holds the gadget's spec whether or not a change was
        // reported.
        std::memcpy(newPrefs->Pens[i], spec, PREFS_PEN_SPEC_SIZE);
    }
    return bits;
}

// ---------------------------------------------------------------- HTML options

Object *HtmlOptionsPage_CreatePage(CVPrefsWindowData *data)
{
    PrefsBase *base = data->Base;
    // Each offset leaves room for the previous list and its terminator: 4 + 1 gives 5, then 3 + 1
    // gives 9, 2 + 1 gives 12, and 3 + 1 ends at 16. A text added to one list moves all the later
    // offsets.
    CONST_STRPTR *entries402 = Entries(data, ENTRIES_HTML_OPTIONS, {389, 390, 391, 392});
    CONST_STRPTR *entries713 = Entries(data, ENTRIES_HTML_OPTIONS + 5, {584, 706, 707});
    CONST_STRPTR *entries458 = Entries(data, ENTRIES_HTML_OPTIONS + 9, {442, 443});
    CONST_STRPTR *entries457 = Entries(data, ENTRIES_HTML_OPTIONS + 12, {444, 445, 446});
    // Ties the end of the last list to the end of the reserved entries; the offsets in between are
    // not checked, so adjust them by hand.
    static_assert(ENTRIES_HTML_OPTIONS + 16 == ENTRIES_BASIC_END);
    // As with the duration slider, a missing class leaves the object null. The range is 1 to 8193,
    // displayed with a K suffix.
    MUI_CustomClass *capClass = base->Classes[CLASS_SIZE_CAP_SLIDER];
    Object *cap = capClass ? NewObject(capClass->mcc_Class, nullptr, MUIA_CycleChain, TRUE, MUIA_Numeric_Min, 1,
                                       MUIA_Numeric_Max, 8193, MUIA_Numeric_Format, "%lDK")
                           : nullptr;
    // Each pair's first member alone, then its second tied to it (and selected).
    Object *pairs[2 * PAIRS];
    // The first member must exist before the second, which takes it as its argument. Both are
    // built ahead of the page so that the layout can place them by index.
    for (ULONG i = 0; i < PAIRS; ++i) {
        pairs[2 * i] = Keep(data, OPT_PAIRS + 2 * i, MakeExclusiveCheckmark(nullptr));
        pairs[2 * i + 1] = Keep(data, OPT_PAIRS + 2 * i + 1, MakeExclusiveCheckmark(pairs[2 * i]));
    }
    auto pairLabel = [&](ULONG i) { return Label(data, kPairs[i].label); };
    // The pair grid has three columns. A header row with an empty corner and labels 394 and 393
    // comes first, then a row per pair, which puts every first member under 394 and every second
    // under 393.
    return Page({
        Framed(data, 192, {MUIA_Group_Horiz, TRUE},
               {Rect(),
                Columns(2, {Label(data, 562), Row({Keep(data, OPT_562, Checkmark(FALSE)), Rect()}),
                            Label(data, 402, MUIO_Label_SingleFrame), Keep(data, OPT_CYCLE_402, Cycle(entries402)),
                            Label(data, 713), Keep(data, OPT_CYCLE_713, Cycle(entries713)), Label(data, 890),
                            PopAsl(data, Keep(data, OPT_DIR_890, CV_MakeString(256, nullptr)),
                                   MUI_MakeObject(MUIO_PopButton, MUII_PopDrawer), 188, TRUE),
                            Label(data, 891), Keep(data, OPT_SLIDER_891, cap)}),
                Rect()}),
        Framed(data, 399, {MUIA_Group_Horiz, TRUE},
               {Columns(2, {Label(data, 457), Keep(data, OPT_CYCLE_457, Cycle(entries457)), Label(data, 458),
                            Keep(data, OPT_CYCLE_458, Cycle(entries458)), Label(data, 459),
                            Row({Keep(data, OPT_459, Checkmark(FALSE)), HSpace()}), Label(data, 915),
                            Row({Keep(data, OPT_915, Checkmark(FALSE)), HSpace()})}),
                MUI_MakeObject(MUIO_VBar, 0),
                Columns(3, {Rect(), Label(data, 394, MUIO_Label_Centered), Label(data, 393, MUIO_Label_Centered),
                            pairLabel(0), pairs[0], pairs[1], pairLabel(1), pairs[2], pairs[3], pairLabel(2), pairs[4],
                            pairs[5], pairLabel(3), pairs[6], pairs[7]})}),
    });
}

void HtmlOptionsPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    PrefsLoad_Bool(data->Gadgets[OPT_562], record->HtmlOptionsCheck_556);
    // The stored number is the index of the active entry, so the order of the texts given to
    // Entries defines its meaning: for OPT_CYCLE_402, 0 is text 389 and 3 is text 392.
    for (const OptionCycle &cycle : kCycles)
        CV_SetAttr(data->Gadgets[cycle.slot], MUIA_Cycle_Active, record->*cycle.field);
    LoadText(data->Gadgets[OPT_DIR_890], record->ImageTempDir);
    CV_SetAttr(data->Gadgets[OPT_SLIDER_891], MUIA_Numeric_Value, record->HtmlOptionsSliderKB_704);
    PrefsLoad_Bool(data->Gadgets[OPT_459], record->HtmlOptionsCheck_468);
    PrefsLoad_Bool(data->Gadgets[OPT_915], record->HtmlOptionsCheck_716);
    // Both members are passed along with the one stored value, so that the pair shows a consistent
    // state.
    for (ULONG i = 0; i < PAIRS; ++i)
        LoadPair(data->Gadgets[OPT_PAIRS + 2 * i], data->Gadgets[OPT_PAIRS + 2 * i + 1], record->*kPairs[i].field);
}

ULONG HtmlOptionsPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    ULONG bits = PrefsField_Bool(data->Gadgets[OPT_562], newPrefs, oldPrefs, &CVPrefs::HtmlOptionsCheck_556, 0x2);
    for (const OptionCycle &cycle : kCycles)
        bits |= PrefsField_Index(data->Gadgets[cycle.slot], MUIA_Cycle_Active, newPrefs, oldPrefs, cycle.field,
                                 cycle.bit);
    // Held apart from bits because the failure value has to be recognised on its own; merged with
    // bits already collected, it might no longer compare equal.
    ULONG text = FieldText(data->Gadgets[OPT_DIR_890], newPrefs, oldPrefs, &CVPrefs::ImageTempDir, 0x2);
    // The bits gathered so far are dropped on failure. Earlier fields may already have been
    // written to newPrefs, so the caller should not treat it as complete.
    if (text == PREFS_CHANGE_FAILED)
        return text;
    bits |= text;
    bits |= PrefsField_Integer(data->Gadgets[OPT_SLIDER_891], MUIA_Numeric_Value, newPrefs, oldPrefs,
                               &CVPrefs::HtmlOptionsSliderKB_704, 0x2);
    bits |= PrefsField_Bool(data->Gadgets[OPT_459], newPrefs, oldPrefs, &CVPrefs::HtmlOptionsCheck_468, 0x2);
    bits |= PrefsField_Bool(data->Gadgets[OPT_915], newPrefs, oldPrefs, &CVPrefs::HtmlOptionsCheck_716, 0x2);
    // Reads the first member of each pair; the second is its opposite and adds nothing.
    for (ULONG i = 0; i < PAIRS; ++i)
        bits |= PrefsField_Bool(data->Gadgets[OPT_PAIRS + 2 * i], newPrefs, oldPrefs, kPairs[i].field, 0x2);
    return bits;
}

// ---------------------------------------------------------------- HTML extras

Object *HtmlExtrasPage_CreatePage(CVPrefsWindowData *data)
{
    // The selected values are starting states, replaced when HtmlExtrasPage_FromPrefs loads a
    // record.
    auto mark = [&](ULONG i, BOOL selected) { return Keep(data, SLOT_HTML_EXTRAS + i, Checkmark(selected)); };
    auto label = [&](ULONG i) { return MarkLabel(data, kExtrasMarks[i].label); };
    // The seconds button stands in the checkmark column of the first frame, between marks 0 and 1,
    // and is limited to 1 to 30; a value of 5 is shown padded to two places as " 5 s". It and the
    // file string have their own slots after the marks.
    return Page({
        Framed(data, 1108, {MUIA_Group_Horiz, TRUE},
               {HSpace(),
                Columns(2, {mark(0, FALSE), label(0),
                            Keep(data, EXTRAS_SECONDS,
                                 MUI_MakeObject(MUIO_NumericButton, CONST_STRPTR(nullptr), 1, 30, "%2ld s")),
                            MarkLabel(data, 1014), mark(1, TRUE), label(1), mark(2, TRUE), label(2)}),
                HSpace()}),
        // A one-row grid: the row keeps the label's height, so the
        // checkmark beside it is not stretched when the page has height
        // to spare.
        Framed(data, 1109, {MUIA_Group_Columns, 4}, {HSpace(), mark(3, FALSE), label(3), HSpace()}),
        Framed(data, 1110, {},
               {Columns(6, {HSpace(), mark(4, FALSE), label(4), mark(5, FALSE), label(5), HSpace()}),
                Row({Label(data, 917), PopAsl(data, Keep(data, EXTRAS_FILE, NewString(256)),
                                              MUI_MakeObject(MUIO_PopButton, MUII_PopFile), 615, FALSE)})}),
    });
}

void HtmlExtrasPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    // The count 6 stops just before EXTRAS_SECONDS, which holds a number and is loaded separately.
    LoadMarks(data, SLOT_HTML_EXTRAS, kExtrasMarks, 6, record);
    CV_SetAttr(data->Gadgets[EXTRAS_SECONDS], MUIA_Numeric_Value, record->HtmlExtrasSeconds_752);
    LoadText(data->Gadgets[EXTRAS_FILE], record->HtmlExtrasFile_1064);
}

ULONG HtmlExtrasPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    ULONG bits = Marks(data, SLOT_HTML_EXTRAS, kExtrasMarks, 6, newPrefs, oldPrefs);
    bits |= PrefsField_Integer(data->Gadgets[EXTRAS_SECONDS], MUIA_Numeric_Value, newPrefs, oldPrefs,
                               &CVPrefs::HtmlExtrasSeconds_752, 0x2);
    // The file has a bit of its own, 0x1000, so the caller can tell this change from the 0x2 used
    // by the page's other fields.
    ULONG text = FieldText(data->Gadgets[EXTRAS_FILE], newPrefs, oldPrefs, &CVPrefs::HtmlExtrasFile_1064, 0x1000);
    // Returned alone, without the bits from the marks and seconds, so the caller can compare it
    // exactly.
    if (text == PREFS_CHANGE_FAILED)
        return text;
    return bits | text;
}
