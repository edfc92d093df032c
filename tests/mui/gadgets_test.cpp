// The value gadgets: numeric values and their texts, cycles over the
// caller's entries, radios, check marks, the notification rule of the new
// value attributes, and the test driver's refusal to act on a gadget a
// person could not reach.
#include "probe.h"

#include "common/screen_reader.h"
#include "mui/mui_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Gadgets = ToolkitTest;

// Records every notification of an attribute on an object.
struct Recorder {
    // Values in order of arrival, narrowed to LONG so that a negative one compares as a negative
    // number. An empty vector means no notification has come.
    std::vector<LONG> values;
    // A Hook holds a plain function pointer, so this is static and finds its recorder through
    // h_Data. args points at the parameters that follow the hook in the notification; On passes
    // just one, the trigger value.
    static IPTR Entry(Hook *hook, APTR, APTR args)
    {
        static_cast<Recorder *>(hook->h_Data)->values.push_back(LONG(static_cast<IPTR *>(args)[0]));
        return 0;
    }
    // h_Data is this recorder's own address, fixed when the recorder is built.
    Hook hook = {{}, &Recorder::Entry, nullptr, this};
    Recorder() = default;
    // A copied hook would still carry the first recorder's address in h_Data and add to that one's
    // values, so copying is ruled out.
    Recorder(const Recorder &) = delete;
    // The 3 counts what follows it: the method, the hook and the trigger value. The object is
    // given the hook's address, so the recorder has to outlive the last set on the object. The
    // tests dispose of the object or its window before the recorder goes out of scope.
    void On(Object *obj, Tag attr)
    {
        DoMethod(obj, MUIM_Notify, attr, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook, &hook, MUIV_TriggerValue);
    }
};

// ---------------------------------------------------------------- numeric values

TEST_F(Gadgets, NumericValuesStayInRangeAndAClampThatChangesThemNotifies)
{
    // VALUE, MIN and MAX set one attribute each. QUIET sets the value with MUIA_NoNotify in the
    // same call.
    enum Op { VALUE, MIN, MAX, QUIET };
    struct Step {
        Op op;
        LONG v;
    };
    // min and max go in at creation and the steps run in order. value is what must be left at the
    // end, and notified lists the notifications of MUIA_Numeric_Value alone: moving a limit shows
    // up there only if it moves the value.
    struct Case {
        const char *what;
        LONG min, max;
        std::vector<Step> steps;
        LONG value;
        std::vector<LONG> notified;
    };
    // What counts is the value after clamping. With 0 to 100, -5 becomes 0, which the gadget
    // already has, so nothing is notified; 150 becomes 100, and 100 is what the hook gets. With
    // the value at 80, a maximum of 60 pulls it to 60, giving 80, 60.
    const Case cases[] = {
        {"in range", 0, 100, {{VALUE, 50}}, 50, {50}},
        {"above the maximum", 0, 100, {{VALUE, 150}}, 100, {100}},
        {"below the minimum, already there", 0, 100, {{VALUE, -5}}, 0, {}},
        {"the same value twice", 0, 100, {{VALUE, 40}, {VALUE, 40}}, 40, {40}},
        {"maximum lowered below the value", 0, 100, {{VALUE, 80}, {MAX, 60}}, 60, {80, 60}},
        {"maximum lowered above the value", 0, 100, {{VALUE, 30}, {MAX, 60}}, 30, {30}},
        {"minimum raised above the value", 0, 100, {{VALUE, 10}, {MIN, 20}}, 20, {10, 20}},
        {"a negative range, starting at its minimum", -10, 10, {{VALUE, -20}, {VALUE, 7}}, 7, {7}},
        {"without notification", 0, 100, {{QUIET, 30}}, 30, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        for (CONST_STRPTR cls : {MUIC_Slider, MUIC_Numericbutton}) {
            SCOPED_TRACE(cls);
            // Without a value in the tags the gadget starts at its minimum. For -10 to 10 that is
            // -10, so the first step, -20, clamps to the value already there and stays silent.
            Object *n = MUI_NewObject(cls, MUIA_Numeric_Min, k.min, MUIA_Numeric_Max, k.max);
            ASSERT_TRUE(n);
            // A new recorder for each object, connected after creation, so it holds only what the
            // steps cause.
            Recorder r;
            r.On(n, MUIA_Numeric_Value);
            for (const Step &s : k.steps) {
                switch (s.op) {
                case VALUE: SetAttrs(n, MUIA_Numeric_Value, s.v); break;
                case MIN: SetAttrs(n, MUIA_Numeric_Min, s.v); break;
                case MAX: SetAttrs(n, MUIA_Numeric_Max, s.v); break;
                case QUIET: SetAttrs(n, MUIA_NoNotify, TRUE, MUIA_Numeric_Value, s.v); break;
                }
            }
            EXPECT_EQ(LONG(Attr(n, MUIA_Numeric_Value)), k.value);
            EXPECT_EQ(r.values, k.notified);
            MUI_DisposeObject(n);
        }
    }
}

// Every value of a range goes through both the class and snprintf, and the two texts must match
// byte for byte. Formats the class cannot pass on as they are get their own checks after the loop.
TEST_F(Gadgets, TheDefaultTextIsTheFormatAsTheCLibraryPrintsIt)
{
    struct Case {
        CONST_STRPTR format;
        LONG min, max;
    };
    // The formats bring in sign, field width and zero fill: 5 in "%2ld s" is " 5 s", 300 in
    // "%04lx" is "012c", and the first range runs through negative numbers and zero.
    for (const Case &k : {Case{"%ld", -1000, 1000}, Case{"%2ld s", 1, 30}, Case{"%04lx", 0, 300}}) {
        SCOPED_TRACE(k.format);
        Object *n = MUI_NewObject(MUIC_Numericbutton, MUIA_Numeric_Min, k.min, MUIA_Numeric_Max, k.max,
                                  MUIA_Numeric_Format, k.format);
        ASSERT_TRUE(n);
        for (LONG v = k.min; v <= k.max; ++v) {
            char expected[64];
            // The l in the format asks for a long, which need not have the size of LONG, so the
            // variadic call needs the cast.
            std::snprintf(expected, sizeof expected, k.format, long(v));
            // An ASSERT, so a wrong format stops at its first bad value; the first range alone has
            // 2001 of them.
            ASSERT_STREQ(reinterpret_cast<CONST_STRPTR>(DoMethod(n, MUIM_Numeric_Stringify, IPTR(v))), expected) << v;
        }
        MUI_DisposeObject(n);
    }
    // The formatter's own D (a decimal) is the C library's d.
    Object *k = MUI_NewObject(MUIC_Slider, MUIA_Numeric_Max, 300000, MUIA_Numeric_Format, "%lDK");
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(DoMethod(k, MUIM_Numeric_Stringify, IPTR(262144))), "262144K");
    MUI_DisposeObject(k);
    // A format that is not one integer conversion prints the number alone.
    for (CONST_STRPTR bad : {"%s", "%ld %ld", "%n", "text only"}) {
        // None of these may reach a printf as it stands: %s would take 42 for an address, %n would
        // write through it, and the second %ld has no argument. "text only" would lose the number.
        Object *n = MUI_NewObject(MUIC_Slider, MUIA_Numeric_Format, bad);
        EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(DoMethod(n, MUIM_Numeric_Stringify, IPTR(42))), "42") << bad;
        MUI_DisposeObject(n);
    }
}

// A slider whose texts are names, and which counts its Stringify calls.
struct NamedData {
    // Stringify returns a pointer, so the text has to outlive the call and is kept in the object.
    // The next Stringify on the same object overwrites it.
    char text[32];
};
// Overrides the one method that turns a value into text. Everything else goes to the slider, which
// has to call Stringify on the object itself for the texts here to be measured and drawn.
IPTR NamedDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == MUIM_Numeric_Stringify) {
        auto *d = static_cast<NamedData *>(INST_DATA(cl, obj));
        // Word 0 of the message is the method ID, so the value is word 1. For 2 the format has no
        // conversion, and snprintf ignores the extra argument.
        LONG v = LONG(MsgWord(msg, 1));
        // The middle value has by far the longest text.
        std::snprintf(d->text, sizeof d->text, v == 2 ? "TWOTWOTWOTWO" : "v%ld", long(v));
        return reinterpret_cast<IPTR>(d->text);
    }
    return DoSuperMethodA(cl, obj, msg);
}

// Two sliders of the same subclass differ in their value and in MUIA_Numeric_CheckAllSizes. The
// first half compares their knob widths, the second reads the drawn text back from the window.
TEST_F(Gadgets, ASubclassTextIsWhatTheSliderShowsAndWhatSizesIt)
{
    MUI_CustomClass *named = MUI_CreateCustomClass(nullptr, MUIC_Slider, nullptr, sizeof(NamedData), NamedDispatcher);
    ASSERT_TRUE(named);
    // The texts at the two ends are "v0" and "v4", two characters each. The twelve characters of
    // value 2 are found only by asking for the values between.
    Object *plain = NewObject(named->mcc_Class, nullptr, MUIA_Numeric_Min, 0, MUIA_Numeric_Max, 4, MUIA_Numeric_Value, 3);
    Object *all = NewObject(named->mcc_Class, nullptr, MUIA_Numeric_Min, 0, MUIA_Numeric_Max, 4, MUIA_Numeric_Value, 2,
                            MUIA_Numeric_CheckAllSizes, TRUE);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, plain, MUIA_Group_Child, all);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, root));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // The object has a font only once its window has set it up, so this comes after the open. The
    // RastPort serves for measuring text and nothing is drawn into it.
    TextFont *font = _font(plain);
    RastPort rp;
    InitRastPort(&rp);
    SetFont(&rp, font);
    LONG longest = TextLength(&rp, "TWOTWOTWOTWO", 12);
    // Sized from Min and Max only, the knob is too narrow for the middle
    // value's text; sized from every value it fits.
    LONG knob, knobWidth, travelLeft, travel;
    ASSERT_TRUE(MuiNumericKnob(all, &knob, &knobWidth, &travelLeft, &travel));
    EXPECT_GE(knobWidth, longest);
    EXPECT_GE(_mwidth(all), longest);
    // This call must stay the second one: it leaves plain's knob in the variables, and the screen
    // box below is worked out from them.
    ASSERT_TRUE(MuiNumericKnob(plain, &knob, &knobWidth, &travelLeft, &travel));
    EXPECT_LT(knobWidth, longest);
    // The screen reader reads the subclass's text off the knob.
    auto *win = reinterpret_cast<Window *>(Attr(tw.window, MUIA_Window_Window));
    LONG textWidth = TextLength(&rp, "v3", 2);
    // The box is where a text centred in the knob lies: half the spare width to its left, half the
    // spare height above. A slider that placed its text elsewhere would not read as "v3".
    cvtest::ScreenBox box = {knob + (knobWidth - textWidth) / 2, _mtop(plain) + (_mheight(plain) - font->tf_YSize) / 2,
                             textWidth, font->tf_YSize};
    std::vector<cvtest::ScreenLook> looks = {{LONG(_pens(plain)[MPEN_TEXT]), LONG(_pens(plain)[MPEN_BACKGROUND]), ' '}};
    EXPECT_EQ(cvtest::ReadScreen(win->RPort, box, UWORD(font->tf_XSize), UWORD(font->tf_YSize), font, looks).Text(), "v3")
        << MuiTestTree(tw.window);
    // The window goes first and takes both sliders with it, because a class cannot be deleted
    // while objects of it exist.
    MuiTestDispose(&tw);
    MUI_DeleteCustomClass(named);
}

// A slider on a non-linear scale: the first half of the travel counts 0 to
// 9, the second half 10 to 100.
IPTR BentDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // The two methods are each other's inverse and must be changed together: one turns a knob
    // position into a value, the other places the knob for a value.
    switch (msg->MethodID) {
    case MUIM_Numeric_ScaleToValue: {
        LONG lo = LONG(MsgWord(msg, 1)), hi = LONG(MsgWord(msg, 2)), s = LONG(MsgWord(msg, 3));
        // p is the position in thousandths of the travel. A scale without length gives 0 instead
        // of a division by zero.
        LONG p = hi > lo ? (s - lo) * 1000 / (hi - lo) : 0;
        // On a scale of 0 to 200, position 50 gives p = 250 and the value 5. Position 100 gives p
        // = 500 and 10, the first value of the upper half, and position 200 gives 10 + 500 * 90 /
        // 500 = 100.
        return IPTR(p < 500 ? p / 50 : 10 + (p - 500) * 90 / 500);
    }
    case MUIM_Numeric_ValueToScale: {
        LONG lo = LONG(MsgWord(msg, 1)), hi = LONG(MsgWord(msg, 2));
        // The message brings only the two ends of the scale, so the value is read from the object.
        LONG v = LONG(Attr(obj, MUIA_Numeric_Value));
        // The way back: 9 gives 450, 10 gives 500 and 55 gives 500 + 45 * 500 / 90 = 750, which is
        // position 150 on a scale of 0 to 200.
        LONG p = v < 10 ? v * 50 : 500 + (v - 10) * 500 / 90;
        return IPTR(lo + (hi - lo) * p / 1000);
    }
    default: return DoSuperMethodA(cl, obj, msg);
    }
}

// The driver's slide and a plain mouse drag both have to go through the subclass's two scale
// methods. A slider doing its own linear sum would fail here.
TEST_F(Gadgets, ADragSetsWhatTheSubclassScaleSays)
{
    MUI_CustomClass *bent = MUI_CreateCustomClass(nullptr, MUIC_Slider, nullptr, 0, BentDispatcher);
    ASSERT_TRUE(bent);
    Object *s = NewObject(bent->mcc_Class, nullptr, MUIA_Numeric_Min, 0, MUIA_Numeric_Max, 100, MUIA_CycleChain, TRUE);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, s, 300, 0));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // The values lie on both sides of the bend, next to it and at both ends. The slider starts at
    // 0, so with 0 last each target differs from the value before it.
    for (LONG v : {5, 9, 10, 55, 100, 0}) {
        EXPECT_TRUE(MuiTestSlide(s, v));
        EXPECT_EQ(LONG(Attr(s, MUIA_Numeric_Value)), v);
    }
    // Half way along the travel is 10 on this scale, not 50.
    LONG knob, knobWidth, travelLeft, travel;
    // Read after the loop has left the value at 0, since the knob's place depends on the value.
    ASSERT_TRUE(MuiNumericKnob(s, &knob, &knobWidth, &travelLeft, &travel));
    WORD y = WORD(_top(s) + _height(s) / 2);
    // The press is at the middle of the knob, so the release is half a knob width further right
    // too. That puts the knob's left edge, not its middle, at half the travel.
    MuiTestDrag(tw.window, WORD(knob + knobWidth / 2), y, WORD(travelLeft + travel / 2 + knobWidth / 2), y);
    EXPECT_EQ(LONG(Attr(s, MUIA_Numeric_Value)), 10);
    MuiTestDispose(&tw);
    MUI_DeleteCustomClass(bent);
}

// ---------------------------------------------------------------- cycle and radio

TEST_F(Gadgets, ACycleShowsTheCallersEntriesWhereTheyLie)
{
    // Arrays of their own, not literals, so each entry has an address that the pointer comparison
    // below can tell from a copy. They have to stay valid as long as the gadget shows them.
    char first[] = "First", second[] = "Second", third[] = "Third";
    CONST_STRPTR entries[] = {first, second, third, nullptr};
    Object *c = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, entries);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, c));
    ASSERT_TRUE(MuiTestOpen(&tw));
    Recorder r;
    r.On(c, MUIA_Cycle_Active);
    EXPECT_TRUE(MuiTestChoose(c, 2));
    EXPECT_EQ(Attr(c, MUIA_Cycle_Active), 2u);
    // The driver steps through the entries one at a time, so getting from 0 to 2 passes 1 and
    // notifies it.
    EXPECT_EQ(r.values, (std::vector<LONG>{1, 2}));
    // The chosen entry is the caller's own string: the byte before it is the
    // caller's too.
    auto *shown = reinterpret_cast<CONST_STRPTR const *>(Attr(c, MUIA_Cycle_Entries));
    // This compares addresses, not characters; an equal copy would fail.
    EXPECT_EQ(shown[Attr(c, MUIA_Cycle_Active)], third);
    // The same array refilled with fewer entries and set again: reread, the
    // choice brought into range and notified.
    entries[1] = nullptr;
    // The array now reads First, NULL, Third, and the NULL ends it after one entry. Its address
    // has not changed, so a class that skipped an equal pointer would keep the old count and leave
    // the choice at 2.
    SetAttrs(c, MUIA_Cycle_Entries, entries);
    EXPECT_EQ(Attr(c, MUIA_Cycle_Active), 0u);
    EXPECT_EQ(r.values.back(), 0);
    EXPECT_FALSE(MuiTestChoose(c, 1)) << "there is no second entry now";
    // An empty array is allowed: nothing to choose.
    CONST_STRPTR none[] = {nullptr};
    // With no entries, 0 is still what the attribute reads, but it names nothing: choosing 0 is
    // refused and setting 3 comes back as 0.
    SetAttrs(c, MUIA_Cycle_Entries, none);
    EXPECT_EQ(Attr(c, MUIA_Cycle_Active), 0u);
    EXPECT_FALSE(MuiTestChoose(c, 0));
    SetAttrs(c, MUIA_Cycle_Active, 3);
    EXPECT_EQ(Attr(c, MUIA_Cycle_Active), 0u);
    MuiTestDispose(&tw);
}

TEST_F(Gadgets, ARadioLaysItsButtonsInColumnsAndKeepsOneSet)
{
    static CONST_STRPTR const entries[] = {"a", "b", "c", "d", "e", "f", nullptr};
    Object *radio = MUI_NewObject(MUIC_Radio, MUIA_Radio_Entries, entries, MUIA_Group_Columns, 3);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, radio));
    ASSERT_TRUE(MuiTestOpen(&tw));
    ChildList *rows = MuiChildrenOf(radio);
    // Each entry is one child of the radio, in entry order, so with three columns entry 4 is the
    // second of the second row and lines up with entry 1.
    ASSERT_EQ(rows->count, 6u);
    // Three columns: entries 0 to 2 on one row, 3 to 5 below them.
    EXPECT_EQ(_top(rows->items[0]), _top(rows->items[2]));
    EXPECT_GT(_top(rows->items[3]), _bottom(rows->items[0]));
    EXPECT_EQ(_left(rows->items[4]), _left(rows->items[1]));
    Recorder r;
    r.On(radio, MUIA_Radio_Active);
    EXPECT_TRUE(MuiTestChoose(radio, 4));
    // Choosing the entry already set succeeds but changes nothing, so the recorder holds a single
    // 4.
    EXPECT_TRUE(MuiTestChoose(radio, 4));
    EXPECT_EQ(Attr(radio, MUIA_Radio_Active), 4u);
    EXPECT_EQ(r.values, (std::vector<LONG>{4}));
    // Counts the marks themselves and not the radio's attribute: the first child of each entry's
    // object carries MUIA_Selected, and the old mark must have gone out when the new one came on.
    ULONG set = 0;
    for (ULONG i = 0; i < rows->count; ++i)
        set += Attr(MuiChildrenOf(rows->items[i])->items[0], MUIA_Selected) ? 1 : 0;
    EXPECT_EQ(set, 1u);
    // Six entries are numbered 0 to 5, so 6 is one past the end.
    EXPECT_FALSE(MuiTestChoose(radio, 6));
    MuiTestDispose(&tw);
}

TEST_F(Gadgets, AClickOnARegisterTabShowsItsPage)
{
    static CONST_STRPTR const titles[] = {"General", "Details", "More", nullptr};
    Object *pages[3] = {NewProbe("0"), NewProbe("1"), NewProbe("2")};
    Object *reg = MUI_NewObject(MUIC_Register, MUIA_Register_Titles, titles, MUIA_Group_Child, pages[0],
                                MUIA_Group_Child, pages[1], MUIA_Group_Child, pages[2]);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, reg));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // The tabs lie above the pages, and the register is as wide as its tabs.
    EXPECT_GT(_top(pages[0]), _top(reg) + _font(reg)->tf_YSize);
    Recorder r;
    r.On(reg, MUIA_Group_ActivePage);
    EXPECT_TRUE(MuiTestChoose(reg, 2));
    EXPECT_EQ(Attr(reg, MUIA_Group_ActivePage), 2u);
    // The attribute alone would not prove the switch; the flags show that page 2 came onto the
    // screen and page 0 left it.
    EXPECT_TRUE(_flags(pages[2]) & MADF_SHOWN);
    EXPECT_FALSE(_flags(pages[0]) & MADF_SHOWN);
    // The tab already in front can be clicked again without a second notification. Tab 3, past the
    // last of three, is refused.
    EXPECT_TRUE(MuiTestChoose(reg, 2));
    EXPECT_EQ(r.values, (std::vector<LONG>{2}));
    EXPECT_FALSE(MuiTestChoose(reg, 3));
    MuiTestDispose(&tw);
}

// ---------------------------------------------------------------- the notification rule

TEST_F(Gadgets, EveryValueAttributeNotifiesOnChangeWithTheValueTaken)
{
    static CONST_STRPTR const entries[] = {"a", "b", "c", nullptr};
    static CONST_STRPTR const titles[] = {"One", "Two", nullptr};
    // same has to be the value the object has when it is made, and other one that it accepts
    // without clamping; the checks in the loop rest on both.
    struct Case {
        const char *what;
        Object *obj;
        Tag attr;
        IPTR same, other;
    };
    // The sliders rely on their default range, 0 to 100. The virtual group is in no window and its
    // position stays 0, so its two values are equal and the last check is left out for it.
    const Case cases[] = {
        {"numeric value", MUI_NewObject(MUIC_Slider, MUIA_Numeric_Value, 5), MUIA_Numeric_Value, 5, 6},
        {"numeric maximum", MUI_NewObject(MUIC_Slider), MUIA_Numeric_Max, 100, 90},
        {"numeric minimum", MUI_NewObject(MUIC_Slider), MUIA_Numeric_Min, 0, 10},
        {"cycle", MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, entries), MUIA_Cycle_Active, 0, 2},
        {"radio", MUI_NewObject(MUIC_Radio, MUIA_Radio_Entries, entries), MUIA_Radio_Active, 0, 1},
        {"register page", MUI_NewObject(MUIC_Register, MUIA_Register_Titles, titles, MUIA_Group_Child,
                                        MUI_NewObject(MUIC_Rectangle), MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle)),
         MUIA_Group_ActivePage, 0, 1},
        {"check mark", MUI_MakeObject(MUIO_Checkmark, nullptr), MUIA_Selected, FALSE, TRUE},
        {"virtual left", MUI_NewObject(MUIC_Virtgroup, MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle)),
         MUIA_Virtgroup_Left, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(k.obj);
        Recorder r;
        r.On(k.obj, k.attr);
        // Three sets in a fixed order: the value it has, another one quietly, then the first
        // again. For the maximum that is 100, 90, 100. The last notifies only if the quiet set was
        // really taken, so silence does not pass for a refused value.
        SetAttrs(k.obj, k.attr, k.same);
        EXPECT_TRUE(r.values.empty()) << "set to the value it has";
        SetAttrs(k.obj, MUIA_NoNotify, TRUE, k.attr, k.other);
        EXPECT_TRUE(r.values.empty()) << "set without notification";
        EXPECT_EQ(Attr(k.obj, k.attr), k.other);
        SetAttrs(k.obj, k.attr, k.same);
        if (k.same != k.other)
            EXPECT_EQ(r.values, (std::vector<LONG>{LONG(k.same)})) << "set to a new value";
        MUI_DisposeObject(k.obj);
    }
}

// ---------------------------------------------------------------- strings

TEST_F(Gadgets, ReturnInAnAdvancingStringMovesOnAlongTheCycleChain)
{
    Object *first = MUI_NewObject(MUIC_String, MUIA_String_AdvanceOnCR, TRUE, MUIA_CycleChain, TRUE);
    Object *plain = MUI_NewObject(MUIC_String, MUIA_CycleChain, TRUE);
    Object *last = MUI_NewObject(MUIC_String, MUIA_CycleChain, TRUE);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, first, MUIA_Group_Child, plain, MUIA_Group_Child, last);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, root));
    ASSERT_TRUE(MuiTestOpen(&tw));
    LONG acknowledged = 0;
    DoMethod(first, MUIM_Notify, MUIA_String_Acknowledge, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_WriteLong, 1,
             &acknowledged);
    // The newline at the end is typed as Return. It has to acknowledge the contents and also move
    // the activation on to the next string.
    ASSERT_TRUE(MuiTestTypeInto(first, "host\n"));
    EXPECT_EQ(acknowledged, 1);
    EXPECT_EQ(Attr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(plain));
    // Without the switch Return stays in the string.
    ASSERT_TRUE(MuiTestTypeInto(plain, "x\n"));
    EXPECT_EQ(Attr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(plain));
    MuiTestDispose(&tw);
}

TEST_F(Gadgets, ASecretStringLeavesNothingOfAReplacedTextAndPrintsAsStars)
{
    Object *s = MUI_NewObject(MUIC_String, MUIA_String_Secret, TRUE, MUIA_String_MaxLen, 32, MUIA_String_Contents,
                              "pass phrase 123");
    ASSERT_TRUE(s);
    auto *buffer = reinterpret_cast<const char *>(Attr(s, MUIA_String_Contents));
    SetAttrs(s, MUIA_String_Contents, "ab");
    // The text must be replaced in place. In a new buffer the old phrase could survive elsewhere,
    // and the loop below would read memory that is no longer the gadget's.
    EXPECT_EQ(reinterpret_cast<const char *>(Attr(s, MUIA_String_Contents)), buffer);
    // Bytes 0 and 1 are the new text. The old one had 15 characters, so a plain string copy would
    // end at byte 2 and leave bytes 3 to 14 readable.
    for (int i = 2; i < 32; ++i)
        EXPECT_EQ(buffer[i], 0) << "byte " << i;
    std::string tree = MuiTestTree(s);
    EXPECT_NE(tree.find("\"**\""), std::string::npos) << tree;
    // The whole printed tree is searched, so the replacement text must be one that occurs in no
    // class name or label there.
    EXPECT_EQ(tree.find("ab"), std::string::npos) << tree;
    MUI_DisposeObject(s);
}

// ---------------------------------------------------------------- refusals

TEST_F(Gadgets, TheDriverActsOnNoGadgetAPersonCouldNotReach)
{
    static CONST_STRPTR const entries[] = {"a", "b", nullptr};
    Object *check = MUI_MakeObject(MUIO_Checkmark, nullptr);
    Object *cycle = MUI_MakeObject(MUIO_Cycle, nullptr, entries);
    Object *radio = MUI_MakeObject(MUIO_Radio, nullptr, entries);
    Object *slider = MUI_MakeObject(MUIO_Slider, nullptr, 0, 10);
    Object *button = MUI_MakeObject(MUIO_Button, "Go");
    Object *string = MUI_MakeObject(MUIO_String, nullptr, 20);
    Object *gadgets = MUI_NewObject(MUIC_Group, MUIA_Group_Child, check, MUIA_Group_Child, cycle, MUIA_Group_Child,
                                    radio, MUIA_Group_Child, slider, MUIA_Group_Child, button, MUIA_Group_Child, string);
    // Enabled, but on the second page while the first is shown, so it is refused for being out of
    // sight alone.
    Object *hidden = MUI_MakeObject(MUIO_Checkmark, nullptr);
    Object *pages = MUI_NewObject(MUIC_Group, MUIA_Group_PageMode, TRUE, MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle),
                                  MUIA_Group_Child, hidden);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, gadgets, MUIA_Group_Child, pages);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, root));
    ASSERT_TRUE(MuiTestOpen(&tw));
    LONG notified = 0;
    // Any change on any of the gadgets sets the one flag, so a driver that acted first and then
    // returned FALSE would be caught as well. It is a flag, not a count: it stays 1 however many
    // notifications come.
    for (Object *o : {check, cycle, radio, slider, button, string, hidden})
        for (Tag attr : {MUIA_Selected, MUIA_Cycle_Active, MUIA_Radio_Active, MUIA_Numeric_Value, MUIA_Pressed,
                         MUIA_String_Contents})
            DoMethod(o, MUIM_Notify, attr, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_WriteLong, 1, &notified);
    // Without forwarding only the group itself is disabled. The gadgets are out of reach through
    // their parent.
    SetAttrs(gadgets, MUIA_Group_Forward, FALSE, MUIA_Disabled, TRUE);
    EXPECT_FALSE(MuiTestToggle(check));
    EXPECT_FALSE(MuiTestChoose(cycle, 1));
    EXPECT_FALSE(MuiTestChoose(radio, 1));
    EXPECT_FALSE(MuiTestSlide(slider, 7));
    EXPECT_FALSE(MuiTestPress(button));
    EXPECT_FALSE(MuiTestTypeInto(string, "abc"));
    EXPECT_FALSE(MuiTestToggle(hidden)) << "on a page not shown";
    EXPECT_EQ(notified, 0) << MuiTestTree(tw.window);
    // Enabled, the same calls act.
    SetAttrs(gadgets, MUIA_Group_Forward, FALSE, MUIA_Disabled, FALSE);
    EXPECT_TRUE(MuiTestToggle(check));
    EXPECT_EQ(Attr(check, MUIA_Selected), TRUE);
    EXPECT_TRUE(MuiTestChoose(cycle, 1));
    EXPECT_TRUE(MuiTestChoose(radio, 1));
    EXPECT_TRUE(MuiTestSlide(slider, 7));
    EXPECT_EQ(Attr(slider, MUIA_Numeric_Value), 7u);
    EXPECT_TRUE(MuiTestTypeInto(string, "abc"));
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(string, MUIA_String_Contents)), "abc");
    EXPECT_TRUE(MuiTestPress(button));
    EXPECT_EQ(notified, 1);
    // A gadget of a window that is not open.
    SetAttrs(tw.window, MUIA_Window_Open, FALSE);
    EXPECT_FALSE(MuiTestPress(button)) << "the window is closed";
    MuiTestDispose(&tw);
}

TEST_F(Gadgets, TheClosingGadgetAsksTheWindowToClose)
{
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, NewProbe("p")));
    LONG asked = 0;
    // The notification waits for TRUE only, so it answers the request and not a later reset of the
    // attribute.
    DoMethod(tw.window, MUIM_Notify, MUIA_Window_CloseRequest, TRUE, MUIV_Notify_Self, 3, MUIM_WriteLong, 1, &asked);
    EXPECT_FALSE(MuiTestClose(tw.window)) << "not open";
    ASSERT_TRUE(MuiTestOpen(&tw));
    EXPECT_TRUE(MuiTestClose(tw.window));
    EXPECT_EQ(asked, 1);
    MuiTestDispose(&tw);
}

}  // namespace
