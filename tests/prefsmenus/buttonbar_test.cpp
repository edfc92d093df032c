// The button bar page over the host's bar: loading the centred switch,
// selecting buttons, the checks an edit must pass before it reaches the
// bar, the image pop-up, and the change bits the page passes on.
#include "prefswindow/prefs_fixture.h"

#include "host/hostclasses.h"
#include "prefs/actionedit.h"
#include "prefs/page_buttonbar.h"
#include "prefs/page_builder.h"
#include "support/cvsupport.h"

#include <cstring>
#include <vector>

namespace prefstest {
namespace {

// A kind of -2 is a spacer. The two numbers go into Number1 and Number2 of the item.
struct ItemSpec {
    WORD kind;
    const char *label;
    WORD n1, n2;
};

class ButtonBarPage : public PrefsTest {
protected:
    // The host's record with these items, and a window loaded with it.
    bool LoadWith(const std::vector<ItemSpec> &specs)
    {
        Doubles().on = true;
        CVPrefs *p = host->Prefs;
        // The array is taken from the record's own pool, so it lives as long as that record and
        // the test need not free it.
        auto *items = static_cast<ButtonBarItem *>(CV_AllocVecPooled(p->Pool, ULONG(specs.size() * sizeof(ButtonBarItem))));
        if (!items)
            return false;
        for (size_t i = 0; i < specs.size(); ++i) {
            items[i] = {};
            items[i].Kind = specs[i].kind;
            items[i].Label = HostPrefsStrDup(p, specs[i].label);
            items[i].Image = HostPrefsStrDup(p, "reload");
            items[i].Action = HostPrefsStrDup(p, "x-rexx:///");
            items[i].Number1 = specs[i].n1;
            items[i].Number2 = specs[i].n2;
        }
        p->ButtonBarItems = items;
        p->ButtonBarCount = ULONG(specs.size());
        // The record has to be filled first, because the window reads its buttons from it while
        // loading. The page's state is fetched only after that, so st is null until LoadWith has
        // succeeded.
        if (!MakeLoadedWindow())
            return false;
        st = base->ButtonBarPage;
        return st != nullptr;
    }
    Object *Button(ULONG i)
    {
        // The bar's array ends with a null pointer. It is walked up to there, so an index past the
        // last button gives null instead of reading beyond the array.
        auto *buttons = reinterpret_cast<Object **>(CV_GetAttr(st->Bar, MUIA_CVButtonBar_Buttons));
        for (ULONG k = 0; buttons && buttons[k]; ++k)
            if (k == i)
                return buttons[k];
        return nullptr;
    }
    const ButtonBarItem *Item(ULONG i) { return reinterpret_cast<const ButtonBarItem *>(CV_GetAttr(Button(i), MUIA_CVBarButton_Item)); }
    // Letting go of a button is what selects it for editing, so the test sets the attribute to
    // FALSE rather than TRUE.
    void Select(ULONG i) { CV_SetAttr(Button(i), MUIA_Pressed, FALSE); }
    std::string Contents(Object *string)
    {
        auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
        return text ? text : "";
    }
    bool Centred() { return CV_GetAttr(data->Gadgets[BUTTONBAR_GADGET_CENTRED], MUIA_Selected) != 0; }
    // Numbers typed and confirmed in the second field.
    void Numbers(LONG n1, LONG n2)
    {
        CV_SetAttrNoNotify(st->Number1, MUIA_String_Integer, IPTR(n1));
        CV_SetAttrNoNotify(st->Number2, MUIA_String_Integer, IPTR(n2));
        CV_SetAttr(st->Number2, MUIA_String_Acknowledge, CV_GetAttr(st->Number2, MUIA_String_Contents));
    }

    ButtonBarPageState *st = nullptr;
};

const std::vector<ItemSpec> kThree = {{0, "Back", 3, 1}, {1, "Forward", 3, 1}, {2, "Home", 3, 1}};

// The switch is on only if a spacer stands at each end with something between them. Two spacers
// alone do not count, nor does a single one in front.
TEST_F(ButtonBarPage, TheCentredSwitchLoadsFromSpacersAtBothEnds)
{
    struct Case {
        std::vector<ItemSpec> items;
        bool centred;
    } cases[] = {
        {{{-2, "", 1, 0}, {0, "Back", 3, 1}, {-2, "", 1, 0}}, true},
        {{{-2, "", 1, 0}, {-2, "", 1, 0}}, false},
        {{{-2, "", 1, 0}, {0, "Back", 3, 1}, {1, "Forward", 3, 1}}, false},
        {kThree, false},
    };
    for (const Case &c : cases) {
        // LoadWith makes a new application for each case, so the one of the case before is
        // disposed of first. The pointer is cleared so that it is not disposed of twice.
        if (app)
            MUI_DisposeObject(app), app = nullptr;
        ASSERT_TRUE(LoadWith(c.items));
        EXPECT_EQ(Centred(), c.centred) << c.items.size() << " items";
        EXPECT_EQ(Apply(), 0u) << "loading and storing unchanged";
    }
}

TEST_F(ButtonBarPage, SelectingAButtonShowsItAndWritesNothingBack)
{
    ASSERT_TRUE(LoadWith({{0, "Back", 3, 1}, {-2, "", 1, 0}, {1, "Forward", 5, 2}}));
    EXPECT_TRUE(CV_GetAttr(st->LabelString, MUIA_Disabled)) << "no button selected yet";
    ULONG beeps = DisplayBeepCount();
    Select(2);
    EXPECT_FALSE(CV_GetAttr(st->LabelString, MUIA_Disabled));
    EXPECT_EQ(Contents(st->LabelString), "Forward");
    EXPECT_EQ(CV_GetAttr(st->Number1, MUIA_String_Integer), 5u);
    EXPECT_EQ(CV_GetAttr(st->Number2, MUIA_String_Integer), 2u);
    // A spacer has no item: the fields empty, not the last button's.
    Select(1);
    // Emptying the fields must not send anything to the bar. Were it taken for an edit, the last
    // button would lose its label, which the check of Item(2) below would show.
    EXPECT_EQ(Contents(st->LabelString), "");
    EXPECT_EQ(Contents(st->ImageString), "");
    EXPECT_EQ(CV_GetAttr(st->Number1, MUIA_String_Integer), 1u);
    EXPECT_EQ(CV_GetAttr(st->Number2, MUIA_String_Integer), 0u);
    Select(0);
    EXPECT_EQ(Contents(st->LabelString), "Back");
    EXPECT_EQ(DisplayBeepCount(), beeps) << "a selection is no edit";
    EXPECT_STREQ(Item(2)->Label, "Forward");
    EXPECT_EQ(Apply(), 0u);
}

// The first number must not be 0 and the second must be smaller than the first. 0,0 breaks both
// rules and activates the first field, so that one is checked first. 2,2 and 1,3 activate the
// second field, and 3,1 passes.
TEST_F(ButtonBarPage, NumbersAreCheckedBeforeTheBarGetsThem)
{
    struct Case {
        LONG n1, n2;
        bool flash;
        int active;  // 1, 2: that number field; 0: untouched
        bool sent;
    } cases[] = {
        {2, 2, true, 2, false},
        {0, 0, true, 1, false},
        {1, 3, true, 2, false},
        {3, 1, false, 0, true},
    };
    ASSERT_TRUE(LoadWith(kThree));
    ASSERT_TRUE(PrefsWindow_ShowPage(data, PAGE_BUTTON_BAR));
    Select(1);
    for (const Case &c : cases) {
        // Cleared each time, or a field activated by the case before could pass for the result of
        // this one.
        CV_SetAttr(window, MUIA_Window_ActiveObject, 0);
        ULONG beeps = DisplayBeepCount();
        // The label is changed silently and goes along with the numbers. It reaches the item only
        // when they pass, which makes it the sign that the edit was sent. The passing case must
        // come last, as the label stays "Edited" after it.
        CV_SetAttrNoNotify(st->LabelString, MUIA_String_Contents, reinterpret_cast<IPTR>("Edited"));
        Numbers(c.n1, c.n2);
        EXPECT_EQ(DisplayBeepCount() != beeps, c.flash) << c.n1 << "," << c.n2;
        auto active = reinterpret_cast<Object *>(CV_GetAttr(window, MUIA_Window_ActiveObject));
        Object *want = c.active == 1 ? st->Number1 : c.active == 2 ? st->Number2 : nullptr;
        if (want)
            EXPECT_EQ(active, want) << c.n1 << "," << c.n2;
        EXPECT_EQ(std::strcmp(Item(1)->Label, "Edited") == 0, c.sent) << c.n1 << "," << c.n2;
    }
    EXPECT_EQ(Item(1)->Number1, 3);
    EXPECT_EQ(Item(1)->Number2, 1);
    // The numbers end as they were loaded, 3 and 1, so the bit comes from the new label.
    EXPECT_EQ(Apply(), 0x1u);
}

TEST_F(ButtonBarPage, AnImageChoiceResetsTheNumbersThenSends)
{
    ASSERT_TRUE(LoadWith(kThree));
    ASSERT_TRUE(PrefsWindow_ShowPage(data, PAGE_BUTTON_BAR));
    MuiTestPump(app);
    Select(0);
    ASSERT_TRUE(MuiTestOpenPopup(window, st->ImagePopup)) << MuiTestTree(data->Pages[PAGE_BUTTON_BAR]);
    LONG entries = LONG(CV_GetAttr(st->ImageList, MUIA_List_Entries));
    ASSERT_GT(entries, 1);
    CONST_STRPTR second = nullptr;
    DoMethod(st->ImageList, MUIM_List_GetEntry, 1, &second);
    ASSERT_NE(second, nullptr);
    // Copied before the choice is made, so the comparison does not depend on the list keeping its
    // entry.
    std::string chosen = second;
    ASSERT_TRUE(MuiTestPopupChoose(st->ImagePopup, 1));
    EXPECT_EQ(Contents(st->ImageString), chosen);
    // The button had 3 and 1. The reset to 1 and 0 passes the check of the numbers, so the new
    // image is sent to the bar at once without being confirmed.
    EXPECT_EQ(CV_GetAttr(st->Number1, MUIA_String_Integer), 1u);
    EXPECT_EQ(CV_GetAttr(st->Number2, MUIA_String_Integer), 0u);
    EXPECT_STREQ(Item(0)->Image, chosen.c_str());
    EXPECT_EQ(Item(0)->Number1, 1);
    EXPECT_EQ(Item(0)->Number2, 0);
}

TEST_F(ButtonBarPage, OptionsAddTheirBitAndTheBarsFailureStands)
{
    ASSERT_TRUE(LoadWith(kThree));
    CV_SetAttr(data->Gadgets[BUTTONBAR_GADGET_CYCLE], MUIA_Cycle_Active, 2);
    EXPECT_EQ(Apply(), 0x1u);
    EXPECT_EQ(host->Prefs->ButtonBarCycle, 2u);
    CV_SetAttr(data->Gadgets[BUTTONBAR_GADGET_CHECK], MUIA_Selected, !host->Prefs->ButtonBarCheck);
    EXPECT_EQ(Apply(), 0x1u);

    // The bar must store (centring adds two spacers) and its pool fails:
    // with +32 changed as well the result is still the bar's failure.
    CV_SetAttr(data->Gadgets[BUTTONBAR_GADGET_CENTRED], MUIA_Selected, TRUE);
    CV_SetAttr(data->Gadgets[BUTTONBAR_GADGET_CYCLE], MUIA_Cycle_Active, 0);
    // The page is asked directly to store into a copy of the record, so that the pool which is to
    // run out can be named beforehand. The host's own record is only read.
    CVPrefs *next = HostDupPrefs(host->Prefs);
    ASSERT_NE(next, nullptr);
    ExecFailAllocation(next->Pool, 1);
    EXPECT_EQ(ButtonBar_ToPrefs(data, next, host->Prefs), PREFS_CHANGE_FAILED);
    // The failure is lifted before the copy is freed and the real Apply runs.
    ExecFailAllocation(next->Pool, 0);
    HostFreePrefs(next);
    EXPECT_EQ(Apply(), 0x1u);
    // Three buttons and the two spacers from centring. The failed store did not use up the edit,
    // so this Apply could still carry it out.
    EXPECT_EQ(host->Prefs->ButtonBarCount, 5u);
}

}  // namespace
}  // namespace prefstest
