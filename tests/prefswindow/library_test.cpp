// The class library: one class for every opener, the version it reports,
// what the classes are made under, and every way opening can fail leaving
// nothing behind.
#include "prefs_fixture.h"

namespace prefstest {
namespace {

class Library_ : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        MUIMasterLibraryInstall();
        // The platform's libraries keep their bases once opened: open them
        // before counting.
        Library *warm = OpenLibrary("CVPreferences.cvcc", 0);
        ASSERT_NE(warm, nullptr) << "IoErr " << IoErr();
        CloseLibrary(warm);
        blocks = ExecLiveBlocks();
        bases = LiveLibraryBases();
    }
    void ExpectNothingLeft(const char *what)
    {
        EXPECT_EQ(ExecLiveBlocks(), blocks) << what;
        EXPECT_EQ(LiveLibraryBases(), bases) << what;
    }
    size_t blocks = 0, bases = 0;
};

TEST_F(Library_, EveryOpenerGetsTheOneClassAndOnlyForZero)
{
    Library *a = OpenLibrary("CVPreferences.cvcc", 25);
    ASSERT_NE(a, nullptr);
    Library *b = OpenLibrary("CVPreferences.cvcc", 0);
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->lib_Version, 25);
    EXPECT_EQ(a->lib_Revision, 92);
    EXPECT_STREQ(a->lib_IdString, "CVPreferences.cvcc 25.92 (10.6.2020)");
    auto *ia = GetInterfaceAs<CVPreferencesIFace>(a, "main", 1);
    auto *ib = GetInterfaceAs<CVPreferencesIFace>(b, "main", 1);
    ASSERT_NE(ia, nullptr);
    ASSERT_NE(ib, nullptr);
    MUI_CustomClass *mcc = ia->MCC_Query(ia, 0);
    ASSERT_NE(mcc, nullptr);
    EXPECT_EQ(ib->MCC_Query(ib, 0), mcc);
    EXPECT_EQ(ia->MCC_Query(ia, 1), nullptr);
    EXPECT_EQ(ia->MCC_Query(ia, -1), nullptr);
    EXPECT_STREQ(mcc->mcc_Super->cl_ID, MUIC_Window);

    // The private classes, in the order they are made, under their superclasses.
    auto *base = reinterpret_cast<PrefsBase *>(a);
    const char *supers[CLASS_COUNT] = {MUIC_Listtree, MUIC_List,   MUIC_Group,  MUIC_Slider,        MUIC_Numericbutton,
                                       MUIC_Slider,   MUIC_Slider, MUIC_Area,   MUIC_Listtree,      MUIC_Slider,
                                       MUIC_Area,     MUIC_Slider, MUIC_Slider};
    for (ULONG i = 0; i < CLASS_COUNT; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(base->Classes[i], nullptr);
        EXPECT_STREQ(base->Classes[i]->mcc_Super->cl_ID, supers[i]);
    }
    EXPECT_STREQ(PoolName(base->Pool), "Corvane Preferences");
    EXPECT_EQ(base->MUIVersion, 0x14157cu);  // the stand-in's 20.5500

    DropInterface(reinterpret_cast<Interface *>(ia));
    DropInterface(reinterpret_cast<Interface *>(ib));
    CloseLibrary(b);
    EXPECT_NE(base->WindowClass, nullptr) << "one opener is left";
    CloseLibrary(a);
    ExpectNothingLeft("after the last close");
}

TEST_F(Library_, OpeningFailsWithoutTheHostLocaleOrDiskfontAndLeavesNothing)
{
    Task *task = FindTask(nullptr);
    APTR context = task->tc_UserData;
    task->tc_UserData = nullptr;
    EXPECT_EQ(OpenLibrary("CVPreferences.cvcc", 0), nullptr);
    task->tc_UserData = context;
    ExpectNothingLeft("without a task context");
    for (CONST_STRPTR name : {"muimaster.library", LOCALENAME, DISKFONTNAME}) {
        RefuseLibraryOpens(name, TRUE);
        EXPECT_EQ(OpenLibrary("CVPreferences.cvcc", 0), nullptr) << name;
        RefuseLibraryOpens(name, FALSE);
        ExpectNothingLeft(name);
    }
    Library *again = OpenLibrary("CVPreferences.cvcc", 0);
    EXPECT_NE(again, nullptr);
    CloseLibrary(again);
    ExpectNothingLeft("after a good open");
}

TEST_F(Library_, EveryAllocationFailingWhileOpeningLeavesNothing)
{
    // The window class, the thirteen private classes and the pool failed once each at least.
    EXPECT_GE(cvtest::OpenWithEachAllocationFailing("CVPreferences.cvcc", 400), 15);
    ExpectNothingLeft("at the end");
}

}  // namespace
}  // namespace prefstest
