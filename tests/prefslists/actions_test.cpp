// The two action list pages: loading and storing in record order with the
// capacities, which array each apply leaves, selections that keep the
// row's action, edits of one field, removing and running out of memory.
#include "lists_fixture.h"

#include "mui/muitest.h"

#include <cstring>

namespace liststest {
namespace {

// The tests fill the record with SetActions, bring it into the gadgets with Load and store the
// rows with Apply, whose mask has 0x1 for the first page, 0x10 for the second and is 0 when
// nothing differs. Checks meant for both pages run the same steps through Slot.
class ActionPages : public ListsTest {};

TEST_F(ActionPages, RowsGoRoundInRecordOrderCutToTheirCapacities)
{
    const std::string longName(50, 'n'), longAction(9000, 'a');
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        // The literal is split after \xA0 because a hex escape takes every hex digit that follows,
        // and the 'a' of "all" would become part of it.
        SetActions(page, {{"b", "x-rexx:///b\xA0"}, {"A", "plain"}, {"c", "x-command:///c:list\xA0" "all"},
                          {longName, longAction}});
        ASSERT_TRUE(Load());
        EXPECT_EQ(Entries(G(Slot(page, ACTIONS_LIST))), 4);
        IPTR first = Apply();
        EXPECT_EQ(first, page ? 0x10u : 0x1u) << "the long row was cut";
        std::vector<Pair> want = {{"b", "x-rexx:///b\xA0"}, {"A", "plain"}, {"c", "x-command:///c:list\xA0" "all"},
                                  {std::string(39, 'n'), std::string(8191, 'a')}};
        EXPECT_EQ(Actions(page), want);
        // The stored row now fits, so neither another apply nor a reload finds a difference.
        EXPECT_EQ(Apply(), 0u);
        ASSERT_TRUE(Load());
        EXPECT_EQ(Apply(), 0u);
        EXPECT_EQ(Actions(page), want);
    }
}

TEST_F(ActionPages, ANullTextReadsAsEmpty)
{
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        SetActions(page, {{"x", "y"}});
        NamedActionItem *items = page ? host->Prefs->ActionList2 : host->Prefs->ActionList1;
        // The row is still counted but has no texts. Apply must take null and the empty text for
        // equal, or an untouched page would report a change.
        items[0].Name = nullptr;
        items[0].Action = nullptr;
        ASSERT_TRUE(Load());
        EXPECT_EQ(Apply(), 0u) << "an empty row is what the record holds";
        Select(G(Slot(page, ACTIONS_LIST)), 0);
        EXPECT_EQ(Contents(G(Slot(page, ACTIONS_NAME))), "");
    }
}

// What the pages' ToPrefs found in the new record and left there.
struct ArraySeen {
    // Addresses of the page's array in the new record, before and after the real ToPrefs. They are
    // only compared, never followed, since the record may be gone by then.
    NamedActionItem *before, *after;
    APTR pool;
};
ArraySeen gSeen[2];
const PrefsPage *gReal;

// ToPrefs is not told its page, so the page is a template argument and each table slot gets a
// function of its own. The real function's bits are passed on, which leaves Apply's result as it
// would be without the watcher.
template <int Page>
ULONG Watching(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    NamedActionItem *CVPrefs::*field = Page ? &CVPrefs::ActionList2 : &CVPrefs::ActionList1;
    gSeen[Page].before = newPrefs->*field;
    gSeen[Page].pool = newPrefs->Pool;
    ULONG bits = gReal[Page ? PAGE_ACTIONS_2 : PAGE_ACTIONS_1].ToPrefs(data, newPrefs, oldPrefs);
    gSeen[Page].after = newPrefs->*field;
    return bits;
}

class ArrayPages : public ActionPages {
protected:
    void SetUp() override
    {
        ActionPages::SetUp();
        // The watchers call through the constant table. Through base->Pages, where they sit
        // themselves, they would call themselves without end.
        gReal = kPrefsPages;
        base->Pages[PAGE_ACTIONS_1].ToPrefs = Watching<0>;
        base->Pages[PAGE_ACTIONS_2].ToPrefs = Watching<1>;
        gSeen[0] = gSeen[1] = {};
    }
};

TEST_F(ArrayPages, TheFirstPageKeepsTheCopysArrayWhenOnlyItsOptionsChange)
{
    SetActions(0, {{"a", "1"}, {"b", "2"}});
    host->Prefs->ActionList1Slider = 2;
    host->Prefs->ActionList1Check = FALSE;
    ASSERT_TRUE(Load());
    EXPECT_EQ(CV_GetAttr(G(ACTIONS1_SLIDER), MUIA_Numeric_Value), 2u);
    CV_SetAttr(G(ACTIONS1_SLIDER), MUIA_Numeric_Value, 4);
    EXPECT_EQ(Apply(), 0x1u);
    EXPECT_EQ(host->Prefs->ActionList1Slider, 4u);
    // Two null pointers would also be equal, so the array must exist for the next check to mean
    // anything.
    ASSERT_NE(gSeen[0].before, nullptr);
    EXPECT_EQ(gSeen[0].after, gSeen[0].before) << "the copy's array, untouched";
    CV_SetAttr(G(ACTIONS1_CHECK), MUIA_Selected, TRUE);
    EXPECT_EQ(Apply(), 0x1u);
    EXPECT_TRUE(host->Prefs->ActionList1Check);
    EXPECT_EQ(gSeen[0].after, gSeen[0].before);
    EXPECT_EQ(Actions(0), (std::vector<Pair>{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(Apply(), 0u);
}

TEST_F(ArrayPages, TheSecondPageStoresAFreshArrayEveryTime)
{
    SetActions(1, {{"a", "1"}, {"b", "2"}});
    ASSERT_TRUE(Load());
    NamedActionItem *old = host->Prefs->ActionList2;
    EXPECT_EQ(Apply(), 0u);
    // Equal rows gave no bit even though the array is at another address: the texts decide, not
    // the pointers.
    EXPECT_NE(gSeen[1].after, gSeen[1].before);
    EXPECT_NE(gSeen[1].after, old);
    // Something else changes, so that the new record is installed.
    CV_SetAttr(G(ACTIONS1_SLIDER), MUIA_Numeric_Value, host->Prefs->ActionList1Slider == 5 ? 4 : 5);
    EXPECT_EQ(Apply(), 0x1u);
    EXPECT_EQ(host->Prefs->ActionList2, gSeen[1].after);
    EXPECT_EQ(host->Prefs->Pool, gSeen[1].pool) << "the array of the installed record";
    EXPECT_EQ(Actions(1), (std::vector<Pair>{{"a", "1"}, {"b", "2"}}));
}

// Rows whose actions the editor would show rebuilt differently: cut
// arguments, no separator, a plain text holding the separator's byte and a
// prefix in capitals. The plain row lies between the others so that the
// editor changes its kind at each selection.
std::vector<Pair> Awkward()
{
    return {{"long", "x-rexx:///s\xA0" + std::string(300, 'g')},
            {"plain", "text with \xA0 inside"},
            {"bare", "x-rexx:///foo"},
            {"plain2", "more\xA0text"},
            {"caps", "X-REXX:///Foo\xA0"}};
}

TEST_F(ActionPages, SelectingARowKeepsItsAction)
{
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        SetActions(page, Awkward());
        ASSERT_TRUE(Load());
        Object *list = G(Slot(page, ACTIONS_LIST));
        // The way back through 1 and 0 shows rows again after the editor has held other kinds, and
        // the deselection that follows checks that leaving a row writes nothing either.
        for (LONG row : {0, 1, 2, 3, 4, 1, 0})
            Select(list, row);
        Select(list, LONG(MUIV_List_Active_Off));
        EXPECT_EQ(Apply(), 0u);
        EXPECT_EQ(Actions(page), Awkward());
    }
}

// An action editor that, once it has taken a value, rebuilds it and says so
// as an edit would: what the page fills in must still not reach the row.
IPTR NotifyingEditor(IClass *cl, Object *obj, Msg msg)
{
    // The superclass goes first, so that the update works on the value just set.
    IPTR rc = DoSuperMethodA(cl, obj, msg);
    if (msg->MethodID == OM_SET &&
        FindTagItem(MUIA_ActionEdit_Action, reinterpret_cast<opSet *>(msg)->ops_AttrList))
        DoMethod(obj, MUIM_ActionEdit_Update);
    return rc;
}

class NoisyEditorPages : public ActionPages {
protected:
    void SetUp() override
    {
        ActionPages::SetUp();
        real = base->Classes[CLASS_ACTION_EDIT];
        noisy = MUI_CreateCustomClass(nullptr, nullptr, real, 0, NotifyingEditor);
        ASSERT_NE(noisy, nullptr);
        noisy->mcc_Class->cl_UserData = base;
        base->Classes[CLASS_ACTION_EDIT] = noisy;
    }
    void TearDown() override
    {
        // The order matters: a class can be deleted only after its objects are gone, so the
        // application goes first. Clearing app keeps the base class from disposing it again, and
        // the table gets the real class back before the rest is torn down.
        if (app)
            MUI_DisposeObject(app);
        app = nullptr;
        base->Classes[CLASS_ACTION_EDIT] = real;
        if (noisy)
            MUI_DeleteCustomClass(noisy);
        ActionPages::TearDown();
    }
    MUI_CustomClass *real = nullptr, *noisy = nullptr;
};

TEST_F(NoisyEditorPages, SelectingARowKeepsItsActionWhateverTheEditorSays)
{
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        SetActions(page, Awkward());
        ASSERT_TRUE(Load());
        Object *list = G(Slot(page, ACTIONS_LIST));
        for (LONG row : {0, 1, 2, 3, 4})
            Select(list, row);
        // (The mail page's editors take their values rebuilt: its bit is not this page's.)
        EXPECT_EQ(Apply() & (page ? 0x10u : 0x1u), 0u);
        EXPECT_EQ(Actions(page), Awkward());
    }
}

TEST_F(ActionPages, AnEditCopiesOnlyTheFieldThatChanged)
{
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        SetActions(page, Awkward());
        ASSERT_TRUE(Load());
        Object *list = G(Slot(page, ACTIONS_LIST));
        Select(list, 2);  // "bare": the editor shows it with a separator
        Type(G(Slot(page, ACTIONS_NAME)), "renamed");
        ULONG bit = page ? 0x10 : 0x1;
        EXPECT_EQ(Apply(), bit);
        std::vector<Pair> want = Awkward();
        want[2].first = "renamed";
        EXPECT_EQ(Actions(page), want) << "the value is the row's, not the editor's";
        // The arguments edited: the editor's action is the row's now.
        Select(list, 0);
        ActionEditData *ed = Editor(G(Slot(page, ACTIONS_EDITOR)));
        // The new arguments replace all 300 letters, and the row takes the action as the editor
        // builds it: prefix, "s", separator, "short".
        Type(ed->ScriptArgsField, "short");
        EXPECT_EQ(Apply(), bit);
        want[0].second = "x-rexx:///s\xA0short";
        EXPECT_EQ(Actions(page), want);
        EXPECT_EQ(Apply(), 0u);
    }
}

TEST_F(ActionPages, AddAndRemoveRowsAndTheFieldsFollow)
{
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        SetActions(page, {{"only", "x-rexx:///o\xA0"}});
        ASSERT_TRUE(Load());
        Object *list = G(Slot(page, ACTIONS_LIST)), *name = G(Slot(page, ACTIONS_NAME));
        Object *editor = G(Slot(page, ACTIONS_EDITOR)), *remove = G(Slot(page, ACTIONS_REMOVE));
        EXPECT_TRUE(Disabled(name));
        EXPECT_TRUE(Disabled(editor));
        EXPECT_TRUE(Disabled(remove));
        Select(list, 0);
        EXPECT_FALSE(Disabled(name));
        EXPECT_FALSE(Disabled(remove));
        EXPECT_EQ(Contents(name), "only");
        // Taking out the last row leaves none active, so the fields must be emptied as well as
        // disabled, or the old texts would stay in view.
        Press(remove);
        EXPECT_EQ(Entries(list), 0);
        EXPECT_TRUE(Disabled(name));
        EXPECT_TRUE(Disabled(editor));
        EXPECT_TRUE(Disabled(remove));
        EXPECT_EQ(Contents(name), "");
        auto action = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(editor, MUIA_ActionEdit_Action));
        EXPECT_STREQ(action ? action : "", "") << "the editor shows no action either";
        Press(G(Slot(page, ACTIONS_ADD)));
        EXPECT_EQ(Entries(list), 1);
        EXPECT_EQ(LONG(CV_GetAttr(list, MUIA_List_Active)), 0);
        EXPECT_FALSE(Disabled(name));
        Type(name, "new");
        // The new row goes to index 1 and becomes active. Clearing the name field for it must not
        // write back to the first row, which the final comparison would show as an empty name.
        Press(G(Slot(page, ACTIONS_ADD)));
        EXPECT_EQ(LONG(CV_GetAttr(list, MUIA_List_Active)), 1);
        EXPECT_EQ(Contents(name), "");
        Type(name, "second");
        EXPECT_EQ(Apply(), page ? 0x10u : 0x1u);
        EXPECT_EQ(Actions(page), (std::vector<Pair>{{"new", ""}, {"second", ""}}));
    }
}

TEST_F(ActionPages, ANewRowIsReadyForItsName)
{
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(Load());
        // The page is shown first because the typing below names no gadget: the keys go to
        // whichever object is active, and that has to be the name field.
        ASSERT_TRUE(PrefsWindow_ShowPage(data, page ? PAGE_ACTIONS_2 : PAGE_ACTIONS_1));
        ASSERT_TRUE(MuiTestPress(G(Slot(page, ACTIONS_ADD))));
        EXPECT_EQ(reinterpret_cast<Object *>(CV_GetAttr(window, MUIA_Window_ActiveObject)), G(Slot(page, ACTIONS_NAME)));
        ASSERT_TRUE(MuiTestType("Reload"));
        EXPECT_EQ(Apply(), page ? 0x10u : 0x1u);
        // back() needs a row to exist. Only the last row is compared, since rows the record
        // already had may come before it.
        ASSERT_FALSE(Actions(page).empty());
        EXPECT_EQ(Actions(page).back(), (Pair{"Reload", ""}));
    }
}

TEST_F(ActionPages, RowsAddedToACountWithoutAnArrayAreStored)
{
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        (page ? host->Prefs->ActionList2 : host->Prefs->ActionList1) = nullptr;
        (page ? host->Prefs->ActionList2Count : host->Prefs->ActionList1Count) = 2;
        ASSERT_TRUE(Load());
        Object *list = G(Slot(page, ACTIONS_LIST));
        EXPECT_EQ(Entries(list), 0);
        EXPECT_EQ(Apply(), 0u);
        // Adding exactly two rows makes the new count match the stale one. A comparison by count
        // alone would miss them, and one that reads the old rows would follow a null pointer.
        for (const char *name : {"one", "two"}) {
            Press(G(Slot(page, ACTIONS_ADD)));
            Type(G(Slot(page, ACTIONS_NAME)), name);
        }
        EXPECT_EQ(Apply(), page ? 0x10u : 0x1u);
        EXPECT_EQ(Actions(page), (std::vector<Pair>{{"one", ""}, {"two", ""}}));
    }
}

TEST_F(ActionPages, TheColumnsCarryTheirTitles)
{
    SetActions(0, {{"n1", "v1"}});
    SetActions(1, {{"n2", "v2"}});
    ASSERT_TRUE(Load());
    // Row -1 asks for the title line rather than an entry.
    EXPECT_EQ(MuiTestRowTexts(G(ACTIONS1_LIST), -1), (std::vector<std::string>{Catalog(356), Catalog(358)}));
    EXPECT_EQ(MuiTestRowTexts(G(ACTIONS2_LIST), -1), (std::vector<std::string>{Catalog(269), Catalog(270)}));
    EXPECT_EQ(MuiTestRowTexts(G(ACTIONS2_LIST), 0), (std::vector<std::string>{"n2", "v2"}));
}

TEST_F(ActionPages, EveryFailedAllocationOfAnApplyGivesFailure)
{
    SetActions(0, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    SetActions(1, {{"d", "4"}, {"e", "5"}});
    ASSERT_TRUE(Load());
    Select(G(ACTIONS1_LIST), 1);
    Type(G(ACTIONS1_NAME), "B");
    Select(G(ACTIONS2_LIST), 0);
    Type(G(ACTIONS2_NAME), "D");
    ULONG nth = 0;
    ULONG mask = ApplyUntilItFits(&nth);
    // Five rows hold ten texts, and each page needs an array besides, so the count has to pass
    // ten.
    EXPECT_GT(nth, 10u) << "the arrays and every copy were failing steps";
    EXPECT_EQ(mask, 0x11u);
    // The edits must outlive the failed tries: the rows still carry "B" and "D" when an apply at
    // last succeeds.
    EXPECT_EQ(Actions(0), (std::vector<Pair>{{"a", "1"}, {"B", "2"}, {"c", "3"}}));
    EXPECT_EQ(Actions(1), (std::vector<Pair>{{"D", "4"}, {"e", "5"}}));
}

}  // namespace
}  // namespace liststest
