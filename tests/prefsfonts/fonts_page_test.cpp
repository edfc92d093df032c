// The fonts page in a preferences window: the change bits of each kind of
// edit, the tree and its buttons, loading again and running out of memory,
// filling sizes, and the sample class's fonts and drawing.
#include "prefswindow/prefs_fixture.h"

#include "graphics/graphics.h"
#include "host/prefsfields.h"
#include "prefs/fonts_private.h"

#include <cstring>
#include <functional>

namespace prefstest {
namespace {

using TreeNode = MUI_ListtreeTreeNode;

// Drives the page through the attributes that a user's actions set, so that the page's own
// notifications do the work. pristine keeps the record as it was after SetUp; Reset puts a copy of
// it back and drops the window, and the next Load makes a new one. A test that changes host->Prefs
// directly must do so before Load, which is when the page is filled from it.
class FontsPage : public PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        InstallWithoutCommit();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(host->Prefs->FontSetCount, 2u) << "the default record's two sets";
        pristine = HostDupPrefs(host->Prefs);
        ASSERT_NE(pristine, nullptr);
    }
    void TearDown() override
    {
        PrefsTest::TearDown();
        HostFreePrefs(pristine);
    }

public:  // for the edits of the tables
    bool Load()
    {
        if (!window && !MakeWindow())
            return false;
        st = base->FontsPage;
        DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
        return st != nullptr;
    }
    Object *Gadget(ULONG slot) { return data->Gadgets[slot]; }
    // Finds the k-th set on the root's level, counted from 0. The result is null past the last
    // one, which is what ends the count in Sets().
    TreeNode *Set(LONG k)
    {
        return reinterpret_cast<TreeNode *>(DoMethod(st->Tree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root,
                                                     k, MUIV_Listtree_GetEntry_Flags_SameLevel));
    }
    TreeNode *Size(LONG k, LONG j)
    {
        return reinterpret_cast<TreeNode *>(
            DoMethod(st->Tree, MUIM_Listtree_GetEntry, Set(k), j, MUIV_Listtree_GetEntry_Flags_SameLevel));
    }
    FontListEntry *Entry(TreeNode *node) { return static_cast<FontListEntry *>(node->tn_User); }
    LONG Sets()
    {
        LONG n = 0;
        while (Set(n))
            ++n;
        return n;
    }
    void Select(TreeNode *node) { CV_SetAttr(st->Tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(node)); }
    void Type(Object *string, const std::string &text)
    {
        CV_SetAttr(string, MUIA_String_Contents, reinterpret_cast<IPTR>(text.c_str()));
    }
    // MUI buttons report a click by MUIA_Pressed going to FALSE. The attribute is set directly,
    // without asking whether the button is disabled.
    void Press(Object *button) { CV_SetAttr(button, MUIA_Pressed, FALSE); }
    bool Disabled(Object *obj) { return CV_GetAttr(obj, MUIA_Disabled) != 0; }
    std::string Contents(Object *string)
    {
        auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
        return text ? text : "";
    }
    // A pooled text of the current record.
    STRPTR Pooled(const std::string &text) { return HostPrefsStrDup(host->Prefs, text.c_str()); }
    // The tree's first column of a visible row.
    std::string Column0(LONG row) { return MuiTestRowTexts(st->Tree, row).at(0); }

    // A new window over the record the test started with.
    void Reset()
    {
        // The window is disposed with its application, so both pointers are cleared; the next Load
        // then sees no window and makes one.
        if (app)
            MUI_DisposeObject(app);
        app = nullptr;
        window = nullptr;
        // Copied before the old record is freed: if the copy fails, the ASSERT returns with
        // host->Prefs still pointing at a live record.
        CVPrefs *fresh = HostDupPrefs(pristine);
        ASSERT_NE(fresh, nullptr);
        HostFreePrefs(host->Prefs);
        host->Prefs = fresh;
    }

    // Set by Load. Reset does not clear it, so after a Reset it must not be used until the next
    // Load.
    FontsPageState *st = nullptr;
    CVPrefs *pristine = nullptr;
};

struct BitsCase {
    const char *what;
    std::function<void(FontsPage &)> edit;
    // What Apply must return. The bits of several edits are ORed: a rename, 0xC0, with a new
    // directory, 0x2, gives 0xC2, and two edits of second fonts still give 0x40.
    IPTR mask;
};

// A second font or a family sets only 0x40, while a name, a first font, a new set or the choice
// fields set 0xC0. Each case begins with a Reset, because an applied edit stays in host->Prefs and
// would otherwise be the starting point of the next case.
TEST_F(FontsPage, EachEditReportsItsChangeBits)
{
    const BitsCase cases[] = {
        {"nothing", [](FontsPage &) {}, 0},
        {"one second font",
         [](FontsPage &t) {
             t.Select(t.Size(0, 1));
             t.Type(t.st->SecondString, "Helvetica/40");
         },
         0x40},
        {"two second fonts",
         [](FontsPage &t) {
             t.Select(t.Size(0, 1));
             t.Type(t.st->SecondString, "Helvetica/40");
             t.Select(t.Size(1, 6));
             t.Type(t.st->SecondString, "fixed/6");
         },
         0x40},
        {"family",
         [](FontsPage &t) {
             t.Select(t.Set(0));
             CV_SetAttr(t.st->Family, MUIA_Cycle_Active, 1);
         },
         0x40},
        {"rename",
         [](FontsPage &t) {
             t.Select(t.Set(1));
             t.Type(t.st->SetName, "Mine");
         },
         0xC0},
        {"rename from a size",
         [](FontsPage &t) {
             t.Select(t.Size(1, 3));
             t.Type(t.st->SetName, "Mine");
         },
         0xC0},
        {"a first font",
         [](FontsPage &t) {
             t.Select(t.Size(0, 2));
             t.Type(t.st->FirstString, "Times/40 bold");
         },
         0xC0},
        {"new set", [](FontsPage &t) { t.Press(t.st->Buttons[FONTS_NEW]); }, 0xC0},
        {"directory", [](FontsPage &t) { t.Type(t.Gadget(FONTS_GADGET_DIRECTORY), "Work:Fonts"); }, 0x2},
        {"choice text", [](FontsPage &t) { t.Type(t.Gadget(FONTS_GADGET_CHOICE_TEXT), "abc"); }, 0xC0},
        {"choice", [](FontsPage &t) { CV_SetAttr(t.Gadget(FONTS_GADGET_CHOICE), MUIA_Cycle_Active, 2); }, 0xC0},
        {"rename and directory",
         [](FontsPage &t) {
             t.Select(t.Set(0));
             t.Type(t.st->SetName, "Mine");
             t.Type(t.Gadget(FONTS_GADGET_DIRECTORY), "Work:Fonts");
         },
         0xC2},
    };
    for (const BitsCase &c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ASSERT_TRUE(Load());
        c.edit(*this);
        EXPECT_EQ(Apply(), c.mask);
        EXPECT_EQ(Apply(), 0u) << "the installed record holds the edit";
    }
}

TEST_F(FontsPage, StoredSetsAreWhatThePageShows)
{
    ASSERT_TRUE(Load());
    Select(Size(0, 2));
    Type(st->FirstString, "Courier/13 bold");
    // The new set is appended and becomes the active one, so the name and the family set below go
    // to set 2 and leave set 0 alone.
    Press(st->Buttons[FONTS_NEW]);
    Type(st->SetName, "Third");
    CV_SetAttr(st->Family, MUIA_Cycle_Active, 2);
    ASSERT_EQ(Apply(), 0xC0u);
    const CVPrefs *p = host->Prefs;
    ASSERT_EQ(p->FontSetCount, 3u);
    EXPECT_STREQ(p->FontSets[0].FirstFont[2], "Courier/13 bold");
    EXPECT_STREQ(p->FontSets[0].SecondFont[2], "Helvetica/13");
    EXPECT_STREQ(p->FontSets[2].Name, "Third");
    EXPECT_EQ(p->FontSets[2].Family, 2u);
    for (int j = 0; j < FONTSET_SIZES; ++j)
        EXPECT_STREQ(p->FontSets[2].FirstFont[j], "");

    // The stored record is one the host writes and reads back whole.
    CVPrefs *back = HostNewDefaultPrefs();
    ASSERT_NE(back, nullptr);
    std::vector<std::string> problems;
    // The text is read over a default record, which has two sets already. The count of 3
    // afterwards shows that reading replaces those sets rather than adding to them.
    EXPECT_TRUE(HostPrefsReadText(back, HostPrefsFileText(p), &problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(back->FontSetCount, 3u);
    EXPECT_STREQ(back->FontSets[0].FirstFont[2], "Courier/13 bold");
    EXPECT_STREQ(back->FontSets[2].Name, "Third");
    HostFreePrefs(back);
}

TEST_F(FontsPage, TheFirstTwoSetsCannotBeRemoved)
{
    ASSERT_TRUE(Load());
    EXPECT_TRUE(Disabled(st->Buttons[FONTS_REMOVE]));
    EXPECT_TRUE(Disabled(st->SetName));
    for (TreeNode *node : {Set(0), Size(0, 0), Set(1), Size(1, 6)}) {
        Select(node);
        EXPECT_TRUE(Disabled(st->Buttons[FONTS_REMOVE]));
        EXPECT_FALSE(Disabled(st->Buttons[FONTS_COPY]));
        Press(st->Buttons[FONTS_REMOVE]);
        EXPECT_EQ(Sets(), 2);
    }
    // A copy of the first set is an ordinary set.
    Select(Size(0, 3));
    // A size row is active here, and the copy still takes the whole set around it. The copy has
    // Kind 0, whereas a load gives the first two sets 1 and 2, and it can be removed again.
    Press(st->Buttons[FONTS_COPY]);
    ASSERT_EQ(Sets(), 3);
    EXPECT_EQ(Entry(Set(2))->Kind, 0u);
    EXPECT_EQ(reinterpret_cast<TreeNode *>(CV_GetAttr(st->Tree, MUIA_Listtree_Active)), Set(2));
    EXPECT_FALSE(Disabled(st->Buttons[FONTS_REMOVE]));
    Press(st->Buttons[FONTS_REMOVE]);
    EXPECT_EQ(Sets(), 2);
    // The copy was added and removed before any apply, so the page equals the record again and no
    // bits are reported.
    EXPECT_EQ(Apply(), 0u);
}

TEST_F(FontsPage, SetNamesShowTheirKind)
{
    ASSERT_TRUE(Load());
    EXPECT_EQ(Column0(0), "Proportional");
    EXPECT_EQ(Column0(1), "Fixed width");
    EXPECT_EQ(MuiTestRowTexts(st->Tree, -1), (std::vector<std::string>{"Size", "Font", "Second font"}));
    Select(Set(0));
    Type(st->SetName, "Mine");
    Select(Set(1));
    Type(st->SetName, "Code");
    // The first two sets get their kind in parentheses once they carry a name of their own; a
    // copy, which has Kind 0, shows only its name.
    EXPECT_EQ(Column0(0), "Mine (proportional)");
    EXPECT_EQ(Column0(1), "Code (fixed)");

    Press(st->Buttons[FONTS_COPY]);
    EXPECT_STREQ(Entry(Set(2))->Name, "Copy of Code");
    EXPECT_EQ(Column0(2), "Copy of Code");
    EXPECT_EQ(Entry(Set(2))->Family, Entry(Set(1))->Family);
    for (LONG j = 0; j < FONTSET_SIZES; ++j) {
        EXPECT_STREQ(Entry(Size(2, j))->FirstFont, Entry(Size(1, j))->FirstFont);
        EXPECT_STREQ(Entry(Size(2, j))->SecondFont, Entry(Size(1, j))->SecondFont);
    }
    CV_SetAttr(st->Tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(Set(2)));
    DoMethod(st->Tree, MUIM_Listtree_Open, MUIV_Listtree_GetEntry_ListNode_Root, Set(2), 0);
    // With set 2 open, rows 0 to 2 are the sets and its seven sizes follow as rows 3 to 9. Row 5
    // is therefore size index 2, shown as 3, and row 9 is index 6, shown as 7.
    EXPECT_EQ(MuiTestRowTexts(st->Tree, 3), (std::vector<std::string>{"1 (small)", "Courier/10", "fixed/10"}));
    EXPECT_EQ(MuiTestRowTexts(st->Tree, 5)[0], "3 (normal)");
    EXPECT_EQ(MuiTestRowTexts(st->Tree, 9)[0], "7 (large)");

    // A copy's name is cut to the field, however long the source's.
    Select(Set(2));
    Type(st->SetName, std::string(79, 'n'));
    // Written into the entry itself, past the string gadget. The 8 characters of "Copy of " and
    // these 255 make 263, so the copy's name has to be cut to 255: the prefix and 247 characters
    // of the old name.
    std::strcpy(Entry(Set(2))->Name, std::string(255, 'n').c_str());
    Press(st->Buttons[FONTS_COPY]);
    EXPECT_EQ(std::strlen(Entry(Set(3))->Name), 255u);
    EXPECT_EQ(std::string(Entry(Set(3))->Name).substr(0, 8), "Copy of ");
}

TEST_F(FontsPage, SelectingASizeShowsItsFontsWithoutStoringThem)
{
    // Texts as long as the fields hold, and a missing one.
    std::string longSpec = "Times/12 bold " + std::string(120 - 14, 'x');
    ASSERT_EQ(longSpec.size(), 120u);
    std::string longSecond(127, 's');
    host->Prefs->FontSets[0].FirstFont[2] = Pooled(longSpec);
    host->Prefs->FontSets[0].SecondFont[2] = Pooled(longSecond);
    // A null text is shown as an empty string, and the Apply at the end still returns 0: null and
    // empty count as the same, so looking at a size does not change the record.
    host->Prefs->FontSets[1].SecondFont[4] = nullptr;
    host->Prefs->FontsText_1068 = Pooled(std::string(30, 't'));
    ASSERT_TRUE(Load());
    EXPECT_EQ(Contents(Gadget(FONTS_GADGET_CHOICE_TEXT)), std::string(30, 't'));
    Select(Size(0, 2));
    EXPECT_EQ(Contents(st->FirstString), longSpec);
    EXPECT_EQ(Contents(st->SecondString), longSecond);
    EXPECT_FALSE(Disabled(st->FirstPop) && Disabled(st->FirstString));
    Select(Size(1, 4));
    EXPECT_EQ(Contents(st->SecondString), "");
    Select(Set(1));
    EXPECT_EQ(Apply(), 0u);
}

TEST_F(FontsPage, SamplesFollowTheActiveSizeEvenWhenUpdatesWait)
{
    ASSERT_TRUE(Load());
    IClass *cl = base->Classes[CLASS_FONT_SAMPLE]->mcc_Class;
    auto name = [&](int which) { return std::string(static_cast<FontSampleData *>(INST_DATA(cl, st->Sample[which]))->Name); };
    Select(Size(0, 2));
    EXPECT_EQ(name(0), "Times.font");
    EXPECT_EQ(name(1), "Helvetica.font");

    // From here on pushed methods wait until MuiTestPump runs them, so selecting a row changes the
    // samples only at the next pump.
    CV_SetAttr(app, MUIA_CVApplication_QueuePushes, TRUE);
    Select(Size(1, 0));
    EXPECT_EQ(name(0), "Times.font") << "waits for the pump";
    MuiTestPump(app);
    EXPECT_EQ(name(0), "Courier.font");
    EXPECT_EQ(name(1), "fixed.font");

    // An update may run after its set is gone.
    Press(st->Buttons[FONTS_COPY]);
    CV_SetAttr(st->Tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(Size(2, 3)));
    Type(st->FirstString, "Helvetica/15 bold");
    // The set goes while the update for the typed font is still queued. That update must not
    // depend on the removed entry: after the pump the sample still has to show Helvetica at 15
    // bold, the text that was typed.
    Press(st->Buttons[FONTS_REMOVE]);
    EXPECT_EQ(Sets(), 2);
    MuiTestPump(app);
    EXPECT_EQ(name(0), "Helvetica.font");
    auto *d = static_cast<FontSampleData *>(INST_DATA(cl, st->Sample[0]));
    EXPECT_EQ(d->Attr.ta_YSize, 15);
    EXPECT_EQ(d->Attr.ta_Style, FSF_BOLD);
}

TEST_F(FontsPage, OverlongRecordTextsAreCutOnLoad)
{
    host->Prefs->FontSets[0].Name = Pooled(std::string(300, 'n'));
    host->Prefs->FontSets[0].FirstFont[0] = Pooled(std::string(200, 'f'));
    host->Prefs->FontSets[1].Name = nullptr;
    ASSERT_TRUE(Load());
    EXPECT_EQ(std::strlen(Entry(Set(0))->Name), 255u);
    EXPECT_EQ(std::strlen(Entry(Size(0, 0))->FirstFont), 127u);
    EXPECT_STREQ(Entry(Set(1))->Name, "");
    // Cutting makes the page differ from the record, so the first Apply reports a change and
    // stores the cut texts; the second finds both equal.
    EXPECT_EQ(Apply(), 0xC0u);
    EXPECT_EQ(std::strlen(host->Prefs->FontSets[0].Name), 255u);
    EXPECT_EQ(Apply(), 0u);
}

TEST_F(FontsPage, TheFirstFontPopupIsGhostedAsItsStringClassNeeds)
{
    for (UWORD version : {UWORD(20), UWORD(19)}) {
        SCOPED_TRACE(version);
        MUIMasterSetNewstringVersion(version);
        Reset();
        ASSERT_TRUE(Load());
        // From version 20 on the popup object is ghosted as a whole, and its string and button
        // with it. Below that only those two are ghosted and the popup object stays enabled.
        bool whole = version > 19;
        Select(Set(0));
        // A ghosted group ghosts what it holds.
        EXPECT_EQ(Disabled(st->FirstPop), whole);
        EXPECT_TRUE(Disabled(st->FirstString));
        EXPECT_TRUE(Disabled(st->FirstButton));
        Select(Size(0, 0));
        EXPECT_FALSE(Disabled(st->FirstPop));
        EXPECT_FALSE(Disabled(st->FirstString));
        EXPECT_FALSE(Disabled(st->FirstButton));
        // Never edited here.
        EXPECT_TRUE(Disabled(st->SecondString));
        EXPECT_TRUE(Disabled(st->SecondButton));
    }
    // The loop ends with version 19, and the setting outlasts this fixture, so it is put back for
    // the tests that follow.
    MUIMasterSetNewstringVersion(20);
}

TEST_F(FontsPage, TheFirstFontPopupShowsTheImageOfItsToolkit)
{
    struct {
        // The high word is the version and the low word the revision: 19 << 16 | 99 is 19.99,
        // still below 20, so even a high revision must not pick the image of version 20.
        ULONG version;
        IPTR image;
    } const cases[] = {{20u << 16, 42}, {19u << 16 | 99, MUII_PopUp}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        Reset();
        base->MUIVersion = c.version;
        ASSERT_TRUE(Load());
        EXPECT_EQ(CV_GetAttr(st->FirstButton, MUIA_Image_Spec), c.image);
        EXPECT_EQ(CV_GetAttr(st->SecondButton, MUIA_Image_Spec), MUII_PopUp);
    }
}

TEST_F(FontsPage, TheChoiceGhostsItsText)
{
    ASSERT_TRUE(Load());
    EXPECT_FALSE(Disabled(Gadget(FONTS_GADGET_CHOICE_TEXT)));
    CV_SetAttr(Gadget(FONTS_GADGET_CHOICE), MUIA_Cycle_Active, 1);
    EXPECT_TRUE(Disabled(Gadget(FONTS_GADGET_CHOICE_TEXT)));
    CV_SetAttr(Gadget(FONTS_GADGET_CHOICE), MUIA_Cycle_Active, 0);
    EXPECT_FALSE(Disabled(Gadget(FONTS_GADGET_CHOICE_TEXT)));
}

TEST_F(FontsPage, LoadingAgainReplacesTheSets)
{
    ASSERT_TRUE(Load());
    Press(st->Buttons[FONTS_NEW]);
    // Two loads in a row: sets appended instead of replaced would give more than 2. The set made
    // by New but never applied must be gone as well.
    ASSERT_TRUE(Load());
    ASSERT_TRUE(Load());
    EXPECT_EQ(Sets(), 2);
    EXPECT_EQ(Entry(Set(0))->Kind, 1u);
    EXPECT_EQ(Entry(Set(1))->Kind, 2u);
    EXPECT_EQ(Apply(), 0u);
}

TEST_F(FontsPage, ALoadOutOfMemoryKeepsTheRecordsSets)
{
    // The tree's nth allocation: a set node, a size, or the last size.
    for (ULONG nth : {1u, 2u, 8u, 9u, 16u}) {
        SCOPED_TRACE(nth);
        Reset();
        ASSERT_TRUE(Load());
        APTR pool = reinterpret_cast<APTR>(CV_GetAttr(st->Tree, MUIA_List_Pool));
        ASSERT_NE(pool, nullptr);
        ULONG beeps = DisplayBeepCount();
        // One set takes eight allocations, its node and seven sizes. So 1 fails at the first set's
        // node, 2 at its first size and 8 at its last, while 9 fails at the second set's node and
        // 16 at its last size. Naming the tree's pool keeps other allocations out of the count.
        ExecFailAllocation(pool, nth);
        ASSERT_TRUE(Load());
        ExecFailAllocation(pool, 0);
        EXPECT_EQ(DisplayBeepCount(), beeps + 1);
        // The other set is still loaded in each case: a failure at 1 leaves only the second set,
        // one at 9 only the first.
        EXPECT_EQ(Sets(), 1) << "the set that failed is not half there";
        Select(Set(0));
        // The page now holds fewer sets than the record. Storing them would lose the missing one,
        // so the controls for sets are off until a full load.
        for (Object *button : st->Buttons)
            EXPECT_TRUE(Disabled(button));
        EXPECT_TRUE(Disabled(st->SetName));
        EXPECT_TRUE(Disabled(st->Family));
        CVPrefs *before = host->Prefs;
        EXPECT_EQ(Apply(), 0u);
        EXPECT_EQ(host->Prefs, before);
        Type(Gadget(FONTS_GADGET_DIRECTORY), "Work:Fonts");
        EXPECT_EQ(Apply(), 0x2u);
        // The directory is stored, but the record keeps both its sets rather than taking over the
        // single one left in the tree.
        EXPECT_EQ(host->Prefs->FontSetCount, 2u);
        EXPECT_STREQ(host->Prefs->FontSets[1].FirstFont[6], "Courier/28");
        // A load that holds everything makes the page editable again.
        ASSERT_TRUE(Load());
        EXPECT_EQ(Sets(), 2);
        EXPECT_FALSE(Disabled(st->Buttons[FONTS_NEW]));
        Select(Set(0));
        EXPECT_FALSE(Disabled(st->SetName));
    }
}

TEST_F(FontsPage, NewAndCopyOutOfMemoryLeaveNoHalfSet)
{
    ASSERT_TRUE(Load());
    APTR pool = reinterpret_cast<APTR>(CV_GetAttr(st->Tree, MUIA_List_Pool));
    for (ULONG nth : {1u, 4u, 8u}) {
        for (ULONG button : {FONTS_NEW, FONTS_COPY}) {
            SCOPED_TRACE(nth);
            Select(Set(0));
            ULONG beeps = DisplayBeepCount();
            // Counted from here, allocation 1 is the new set's node, 4 its third size and 8 its
            // last. A partly made set has to be taken out again, so the count stays at 2 and Apply
            // has nothing to report.
            ExecFailAllocation(pool, nth);
            Press(st->Buttons[button]);
            ExecFailAllocation(pool, 0);
            EXPECT_EQ(DisplayBeepCount(), beeps + 1);
            EXPECT_EQ(Sets(), 2);
            EXPECT_EQ(Apply(), 0u);
        }
    }
}

TEST_F(FontsPage, FillWritesTheColumnOfTheShownRegisterPage)
{
    ASSERT_TRUE(Load());
    Select(Size(0, 0));
    Type(st->FirstString, "Times/10 bold");
    Select(Size(0, 6));
    Type(st->FirstString, "Times/34");
    Select(Size(0, 3));
    Press(st->Buttons[FONTS_FILL]);
    const char *filled[] = {"Times/14 bold", "Times/18 bold", "Times/22 bold", "Times/26 bold", "Times/30 bold",
                            "Times/34 bold"};
    // From 10 to 34 in six steps is 4 a step, so size 1 gets 14 and size 5 gets 30. The style
    // comes from size 0: the last font, typed as Times/34, becomes bold too.
    for (LONG j = 1; j < FONTSET_SIZES; ++j)
        EXPECT_STREQ(Entry(Size(0, j))->FirstFont, filled[j - 1]);
    EXPECT_EQ(Contents(st->FirstString), "Times/22 bold");
    EXPECT_STREQ(Entry(Size(0, 1))->SecondFont, "Helvetica/12");

    // Any other register page fills the second fonts.
    CV_SetAttr(st->Register, MUIA_Group_ActivePage, 1);
    Press(st->Buttons[FONTS_FILL]);
    const char *second[] = {"Helvetica/13", "Helvetica/16", "Helvetica/19", "Helvetica/22", "Helvetica/25",
                            "Helvetica/28"};
    for (LONG j = 1; j < FONTSET_SIZES; ++j)
        EXPECT_STREQ(Entry(Size(0, j))->SecondFont, second[j - 1]);
    EXPECT_EQ(Apply(), 0xC0u);
}

TEST_F(FontsPage, FillFromInstalledFontsWakesTheApplication)
{
    ASSERT_TRUE(Load());
    LONG slept = 0, woke = 0;
    DoMethod(app, MUIM_Notify, MUIA_Application_Sleep, TRUE, MUIV_Notify_Self, 3, MUIM_WriteLong, 1, &slept);
    DoMethod(app, MUIM_Notify, MUIA_Application_Sleep, FALSE, MUIV_Notify_Self, 3, MUIM_WriteLong, 1, &woke);
    Select(Size(1, 0));
    Type(st->FirstString, "fixed/7");
    Select(Size(1, 6));
    Type(st->FirstString, "fixed/20");
    Press(st->Buttons[FONTS_FILL_INSTALLED]);
    EXPECT_EQ(slept, 1);
    EXPECT_EQ(woke, 1);
    EXPECT_EQ(CV_GetAttr(app, MUIA_Application_Sleep), 0u);
    EXPECT_STREQ(Entry(Size(1, 6))->FirstFont, "fixed/20");

    // Without a buffer for the list the sizes are the linear ones.
    slept = woke = 0;
    ExecFailAllocation(nullptr, 1);
    Press(st->Buttons[FONTS_FILL_INSTALLED]);
    ExecFailAllocation(nullptr, 0);
    EXPECT_EQ(slept, 1);
    EXPECT_EQ(woke, 1);
    EXPECT_EQ(CV_GetAttr(app, MUIA_Application_Sleep), 0u);
    // The fill goes on without the list and spreads the sizes evenly from 7 to 20, as 7 + 13 * j /
    // 6 rounded to the nearest: 9.17 gives 9, 13.5 gives 14 and 17.83 gives 18.
    const char *linear[] = {"fixed/9", "fixed/11", "fixed/14", "fixed/16", "fixed/18", "fixed/20"};
    for (LONG j = 1; j < FONTSET_SIZES; ++j)
        EXPECT_STREQ(Entry(Size(1, j))->FirstFont, linear[j - 1]);
}

// ---------------------------------------------------------------- sample

class Sample : public PrefsTest {
protected:
    Object *NewSample()
    {
        // The frame puts a border between the object's box and its inner box, which Pixels needs
        // to tell text that spills over from text in its place.
        return NewObject(base->Classes[CLASS_FONT_SAMPLE]->mcc_Class, nullptr, MUIA_Frame, MUIV_Frame_Text);
    }
    void SetSpec(Object *sample, CONST_STRPTR spec)
    {
        CV_SetAttr(sample, MUIA_FontSample_Font, reinterpret_cast<IPTR>(spec));
    }
    ULONG TextPen(Object *sample) { return muiRenderInfo(sample)->mri_DrawInfo->dri_Pens[TEXTPEN]; }
    // Text-pen pixels inside and outside the sample's inner box (within its box).
    std::pair<int, int> Pixels(Object *window, Object *sample)
    {
        int inside = 0, outside = 0;
        LONG pen = LONG(TextPen(sample));
        for (WORD y = _top(sample); y < _top(sample) + _height(sample); ++y) {
            for (WORD x = _left(sample); x < _left(sample) + _width(sample); ++x) {
                bool in = x >= _mleft(sample) && x <= _mright(sample) && y >= _mtop(sample) && y <= _mbottom(sample);
                if (MuiTestWindowPen(window, x, y) == pen)
                    ++(in ? inside : outside);
            }
        }
        return {inside, outside};
    }
    void Clear(Object *sample)
    {
        RastPort *rp = _rp(sample);
        SetAPen(rp, muiRenderInfo(sample)->mri_DrawInfo->dri_Pens[BACKGROUNDPEN]);
        RectFill(rp, _mleft(sample), _mtop(sample), _mright(sample), _mbottom(sample));
    }
};

TEST_F(Sample, OpensAFontOnlyWhileSetUp)
{
    size_t fonts = LiveFonts();
    Object *sample = NewSample();
    ASSERT_NE(sample, nullptr);
    MuiTestWindow tw{};
    ASSERT_TRUE(MuiTestCreate(&tw, sample, 300, 60));
    ASSERT_TRUE(MuiTestOpen(&tw));
    size_t shown = LiveFonts();  // the window's own, without a sample font
    SetSpec(sample, "fixed/13 bold");
    EXPECT_EQ(LiveFonts(), shown + 1);
    SetSpec(sample, "fixed/20");
    SetSpec(sample, "fixed/14 bold");
    EXPECT_EQ(LiveFonts(), shown + 1) << "each new font replaces the last";
    CV_SetAttr(tw.window, MUIA_Window_Open, FALSE);
    size_t hidden = LiveFonts();
    // Closing the window may release its own fonts as well as the sample's, so no exact number is
    // asked for.
    EXPECT_LT(hidden, shown + 1);
    SetSpec(sample, "fixed/10");  // as a queued update may arrive
    EXPECT_EQ(LiveFonts(), hidden) << "hidden: nothing opened";
    ASSERT_TRUE(MuiTestOpen(&tw));
    EXPECT_EQ(LiveFonts(), shown + 1) << "Setup opens the font set while hidden, once";
    CV_SetAttr(tw.window, MUIA_Window_Open, FALSE);
    ASSERT_TRUE(MuiTestOpen(&tw));
    EXPECT_EQ(LiveFonts(), shown + 1);
    MuiTestDispose(&tw);
    EXPECT_EQ(LiveFonts(), fonts);
}

TEST_F(Sample, DrawsInsideItsBoxOnlyForAFullRedrawWithAFont)
{
    Object *sample = NewSample();
    ASSERT_NE(sample, nullptr);
    MuiTestWindow tw{};
    ASSERT_TRUE(MuiTestCreate(&tw, sample, 300, 60));
    ASSERT_TRUE(MuiTestOpen(&tw));
    EXPECT_EQ(Pixels(tw.window, sample).first, 0) << "no font: nothing drawn";

    SetSpec(sample, "fixed/13");
    auto [inside, outside] = Pixels(tw.window, sample);
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);

    // Wipes the text so that a redraw which draws nothing can be told from one that repeats it.
    // MADF_DRAWUPDATE has to leave the box empty; MADF_DRAWOBJECT must bring back the same number
    // of pixels.
    Clear(sample);
    MUI_Redraw(sample, MADF_DRAWUPDATE);
    EXPECT_EQ(Pixels(tw.window, sample).first, 0);
    MUI_Redraw(sample, MADF_DRAWOBJECT);
    EXPECT_EQ(Pixels(tw.window, sample).first, inside);

    // A font taller than the box is cut at the box.
    SetSpec(sample, "Times/200 bold");
    EXPECT_EQ(Pixels(tw.window, sample).second, 0);
    MuiTestDispose(&tw);
}

TEST_F(Sample, AsksForRoomAroundItsSuperclass)
{
    Object *plain = MUI_NewObject(MUIC_Area, MUIA_Frame, MUIV_Frame_Text);
    Object *sample = NewSample();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(sample, nullptr);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, plain, MUIA_Group_Child, sample);
    MuiTestWindow tw{};
    ASSERT_TRUE(MuiTestCreate(&tw, root, 300, 200));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // The plain Area object has the same frame and stands in the same window, so its limits show
    // what the superclass gives. The sample adds fixed amounts to them: 20 to the minimum width
    // and height, 60 to the default width and 40 to the default height. Its maximum is 10000 in
    // both directions, not a sum.
    const MUI_MinMax &a = muiAreaData(plain)->mad_MinMax;
    const MUI_MinMax &b = muiAreaData(sample)->mad_MinMax;
    EXPECT_EQ(b.MinWidth, a.MinWidth + 20);
    EXPECT_EQ(b.MinHeight, a.MinHeight + 20);
    EXPECT_EQ(b.DefWidth, a.DefWidth + 60);
    EXPECT_EQ(b.DefHeight, a.DefHeight + 40);
    EXPECT_EQ(b.MaxWidth, 10000);
    EXPECT_EQ(b.MaxHeight, 10000);
    MuiTestDispose(&tw);
}

}  // namespace
}  // namespace prefstest
