// The class library: MCC_Query, one base for every opener, what the last
// close gives back, and failures at every step of opening and of creating a
// field leaving nothing behind.
#include "field_fixture.h"

namespace fieldtest {
namespace {

class Library_ : public cvtest::HostTest {
protected:
    // Opens and closes the library once before a test takes its baselines, so that what the
    // supporting libraries keep is already part of them. Without this the first open in a test
    // would look like a leak.
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        InstallToolkit();
        // The platform's libraries keep their bases once opened: open them
        // before counting.
        Library *warm = OpenLibrary("CVTextEditField.cvcc", 0);
        // A fatal failure here makes the test body be skipped.
        ASSERT_NE(warm, nullptr);
        CloseLibrary(warm);
    }
};

TEST_F(Library_, QueryOpenCountsAndTheLastClose)
{
    size_t blocks = ExecLiveBlocks(), bases = LiveLibraryBases();
    Library *a = OpenLibrary("CVTextEditField.cvcc", 0);
    ASSERT_NE(a, nullptr);
    Library *b = OpenLibrary("CVTextEditField.cvcc", 0);
    ASSERT_EQ(a, b);
    // The count is 2 and not 3 because the warm-up in SetUp was paired with its own close.
    EXPECT_EQ(a->lib_OpenCnt, 2);
    auto *iface = GetInterfaceAs<FieldIFace>(a, "main", 1);
    ASSERT_NE(iface, nullptr);
    MUI_CustomClass *mcc = iface->MCC_Query(iface, 0);
    ASSERT_NE(mcc, nullptr);
    // Asking again for index 0 must give the same class pointer; index 1 has no class and gives
    // null.
    EXPECT_EQ(iface->MCC_Query(iface, 0), mcc);
    EXPECT_EQ(iface->MCC_Query(iface, 1), nullptr);
    auto *base = reinterpret_cast<TextEditFieldBase *>(a);
    EXPECT_STREQ(PoolName(base->Pool), "Corvane TextEditField");
    // The interface came from this base, so it goes before the closes.
    DropInterface(reinterpret_cast<Interface *>(iface));
    CloseLibrary(b);
    EXPECT_EQ(a->lib_OpenCnt, 1);
    // One opener is left, so the base and its class must still be there. After the next close
    // neither a nor base may be read.
    EXPECT_NE(base->FieldClass, nullptr);
    CloseLibrary(a);
    EXPECT_EQ(LiveLibraryBases(), bases);
    EXPECT_EQ(ExecLiveBlocks(), blocks);
    // And again after the expunge.
    Library *c = OpenLibrary("CVTextEditField.cvcc", 0);
    ASSERT_NE(c, nullptr);
    CloseLibrary(c);
    EXPECT_EQ(ExecLiveBlocks(), blocks);
}

TEST_F(Library_, OpeningFailsWithoutTheHostAnOldToolkitOrAMissingLibraryAndLeavesNothing)
{
    size_t blocks = ExecLiveBlocks(), bases = LiveLibraryBases();
    Task *task = FindTask(nullptr);
    APTR context = task->tc_UserData;
    // Takes the host's context from the calling task for one open only. It is put back at once, so
    // the next refusal can only come from the toolkit version.
    task->tc_UserData = nullptr;
    EXPECT_EQ(OpenLibrary("CVTextEditField.cvcc", 0), nullptr);
    task->tc_UserData = context;
    EXPECT_EQ(ExecLiveBlocks(), blocks);
    MUIMasterSetVersion(18, 0);
    EXPECT_EQ(OpenLibrary("CVTextEditField.cvcc", 0), nullptr);
    MUIMasterSetVersion(20, 5500);
    EXPECT_EQ(ExecLiveBlocks(), blocks);
    // One library is refused at a time, and the refusal is lifted before the counts are compared,
    // so each pass fails for the name in its trace alone.
    for (CONST_STRPTR name : {"muimaster.library", "keymap.library", "commodities.library"}) {
        SCOPED_TRACE(name);
        RefuseLibraryOpens(name, TRUE);
        EXPECT_EQ(OpenLibrary("CVTextEditField.cvcc", 0), nullptr);
        RefuseLibraryOpens(name, FALSE);
        EXPECT_EQ(ExecLiveBlocks(), blocks);
        EXPECT_EQ(LiveLibraryBases(), bases);
    }
    // An open that works shows that the failures above left no lasting state.
    Library *again = OpenLibrary("CVTextEditField.cvcc", 0);
    EXPECT_NE(again, nullptr);
    CloseLibrary(again);
    EXPECT_EQ(LiveLibraryBases(), bases);
}

TEST_F(Library_, EveryAllocationFailingWhileOpeningLeavesNothing)
{
    EXPECT_GE(cvtest::OpenWithEachAllocationFailing("CVTextEditField.cvcc", 200), 3);
}

class Creation : public FieldTest {};

TEST_F(Creation, EveryAllocationFailingWhileCreatingAFieldLeavesNothing)
{
    // The pool is counted apart from Exec's blocks, because a block lost inside a puddle that
    // already exists does not change Exec's count.
    size_t blocks = ExecLiveBlocks(), objects = MUI_LiveObjects(), pooled = PoolLiveBlocks(base->Pool);
    int failures = 0;
    for (ULONG nth = 1; nth < 400; ++nth) {
        ExecFailAllocation(nullptr, nth);
        Object *obj = NewObject(mcc->mcc_Class, nullptr, MUIA_CVTextEditField_Contents, "text");
        ExecFailAllocation(nullptr, 0);
        if (obj) {
            MUI_DisposeObject(obj);
            break;
        }
        ++failures;
        ASSERT_EQ(ExecLiveBlocks(), blocks) << "allocation " << nth;
        ASSERT_EQ(MUI_LiveObjects(), objects) << "allocation " << nth;
        ASSERT_EQ(PoolLiveBlocks(base->Pool), pooled) << "allocation " << nth;
        // A creation that fails halfway must also take back its entry in the base's count of
        // fields.
        ASSERT_EQ(base->InstanceCount, 0u);
    }
    // The area, both bars, the button, the group, nine menu items, the menu,
    // the strip and the links each failed once at least.
    EXPECT_GE(failures, 15);
    // The pool's own failure: the text of the new area.
    ExecFailAllocation(base->Pool, 1);
    // Armed on the base's own pool this time, so the pool request is what fails, and the finished
    // parts must be undone.
    EXPECT_EQ(NewObject(mcc->mcc_Class, nullptr, MUIA_CVTextEditField_Contents, "text"), nullptr);
    ExecFailAllocation(base->Pool, 0);
    EXPECT_EQ(ExecLiveBlocks(), blocks);
    EXPECT_EQ(MUI_LiveObjects(), objects);
}

TEST_F(Creation, CreationTagsAreReadNotWrittenAndSizesFollowColumnsAndRows)
{
    const TagItem tags[] = {{MUIA_CVTextEditField_Contents, reinterpret_cast<IPTR>("abc")},
                            {MUIA_CVTextEditField_Columns, 10},
                            {MUIA_CVTextEditField_Rows, 0},
                            {MUIA_CVTextEditField_Active, TRUE},
                            {TAG_DONE, 0}};
    // Must have as many entries as tags, the TAG_DONE included; with a shorter copy the list would
    // lose its end.
    TagItem copy[5];
    std::memcpy(copy, tags, sizeof copy);
    field = NewObjectA(mcc->mcc_Class, nullptr, copy);
    ASSERT_NE(field, nullptr);
    // Comparing raw bytes is sound because memcpy took over any padding as well.
    EXPECT_EQ(std::memcmp(copy, tags, sizeof copy), 0);
    area = reinterpret_cast<Object *>(CV_GetAttr(field, MUIA_CVTextEditField_EditObject));
    data = static_cast<TextEditData *>(INST_DATA(base->AreaClass->mcc_Class, area));
    ASSERT_TRUE(MuiTestCreate(&tw, field));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // Active from creation: the active cursor look on the first draw.
    EXPECT_EQ(Screen().Looks().substr(0, 4), "A   ");
    // Read only after the window is open, when the layout has filled in the sizes.
    MUI_MinMax mm = muiAreaData(area)->mad_MinMax;
    LONG frame = muiAreaData(area)->mad_subwidth, frameH = muiAreaData(area)->mad_subheight;
    // Ten columns are ten cells on top of the frame: 80 pixels more if a cell is 8 wide. The
    // minimum does not depend on the columns.
    EXPECT_EQ(mm.DefWidth, frame + 10 * data->CellWidth);
    EXPECT_EQ(mm.MinWidth, frame + 32);
    // Rows was given as 0, which leads to a fixed inner height of 200 pixels, not to a height of
    // no rows.
    EXPECT_EQ(mm.DefHeight, frameH + 200);
}

// Cell counts from the host whose pixel sizes pass any screen (or the range
// of a LONG) give the largest size, not a wrapped one.
TEST_F(Creation, HugeColumnsAndRowsGiveTheLargestSize)
{
    // With cells 8 pixels wide, 0x10000000 cells would be 0x80000000 pixels, negative as a LONG,
    // and 0x40000000 cells would wrap to 0. The product must therefore be limited before it can
    // overflow.
    const ULONG counts[] = {5000, 0x10000000, 0x40000000, 0xFFFFFFFF};
    for (ULONG n : counts) {
        SCOPED_TRACE(n);
        // The cast makes 0xFFFFFFFF a -1, and that too must come out as the largest size.
        Open("abc", LONG(n), LONG(n), false);
        MUI_MinMax mm = muiAreaData(area)->mad_MinMax;
        EXPECT_EQ(mm.DefWidth, MUI_MAXMAX);
        EXPECT_EQ(mm.DefHeight, MUI_MAXMAX);
        EXPECT_EQ(mm.MinWidth, muiAreaData(area)->mad_subwidth + 32);
        EXPECT_EQ(mm.MinHeight, muiAreaData(area)->mad_subheight + 32);
        // Open builds a new window into the same tw on each pass, so the old one goes first.
        MuiTestDispose(&tw);
    }
}

}  // namespace
}  // namespace fieldtest
