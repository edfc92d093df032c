// Opening libraries by file name: shared and per-opener bases, the hooks'
// order, versions and the failures a caller sees.
#include "dos/dos.h"
#include "exec/exec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Has to match the layout of the interface in the test libraries. Opens must stay the first member
// after the header, since its offset is compared with that of vector 4.
struct TestIFace {
    CV_INTERFACE_HEADER(TestIFace);
    LONG (*Opens)(TestIFace *self);
};

// Reads a count that the test libraries keep in a global variable. A variable that doesn't exist
// yet counts as 0, so a hook that never ran needs no special case.
LONG Counter(const char *name)
{
    char buf[16];
    return GetVar(name, buf, sizeof buf, GVF_GLOBAL_ONLY) > 0 ? std::atoi(buf) : 0;
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLibraryPath(CV_TESTLIB_DIR);
        // Counts left by an earlier test would spoil the exact numbers expected later, and a
        // leftover testlib_refuse would make opens fail.
        for (const char *v : {"testlib_open", "testlib_close", "testlib_expunge", "testlib_refuse"})
            DeleteVar(v, GVF_GLOBAL_ONLY);
        // Taken after the set-up calls, so only what a test itself leaves behind makes TearDown
        // fail. This is also how the failure tests prove that nothing stays allocated.
        bases = LiveLibraryBases();
        blocks = ExecLiveBlocks();
    }
    void TearDown() override
    {
        EXPECT_EQ(LiveLibraryBases(), bases);
        EXPECT_EQ(ExecLiveBlocks(), blocks);
    }
    size_t bases = 0, blocks = 0;
};

TEST_F(Loader, SharedLibraryGivesEveryOpenerOneBase)
{
    // The version asked for is a minimum: 7 and 1 both get the same base, while 8 is refused in
    // the failure table below.
    Library *a = OpenLibrary("shared.library", 7);
    Library *b = OpenLibrary("shared.library", 1);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->lib_OpenCnt, 2);
    auto *ia = GetInterfaceAs<TestIFace>(a, "main", 1);
    ASSERT_NE(ia, nullptr);
    EXPECT_EQ(ia->Opens(ia), 2);
    DropInterface(reinterpret_cast<Interface *>(ia));
    CloseLibrary(a);
    // One opener is left at this point, so the base must stay. The second close brings the count
    // to 0 and expunges it, giving two closes but one expunge.
    EXPECT_EQ(Counter("testlib_expunge"), 0);
    CloseLibrary(b);
    EXPECT_EQ(Counter("testlib_close"), 2);
    EXPECT_EQ(Counter("testlib_expunge"), 1);
}

TEST_F(Loader, InstanceLibraryGivesEveryOpenerItsOwnBase)
{
    Library *a = OpenLibrary("instance.library", 7);
    Library *b = OpenLibrary("instance.library", 7);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    auto *ia = GetInterfaceAs<TestIFace>(a, "main", 1);
    auto *ib = GetInterfaceAs<TestIFace>(b, "main", 1);
    ASSERT_NE(ia, nullptr);
    EXPECT_NE(ia, ib);
    // Each base counts its own openers, so this is 1 although the library is open twice. For the
    // same reason each close below expunges a base at once.
    EXPECT_EQ(ia->Opens(ia), 1);
    EXPECT_EQ(reinterpret_cast<Library *>(ia->Data.LibBase), a);
    // Vector n of every interface lies at 0x3C + 4n on the target.
    EXPECT_EQ(offsetof(TestIFace, Opens), InterfaceVectorOffset(4));
    DropInterface(reinterpret_cast<Interface *>(ia));
    DropInterface(reinterpret_cast<Interface *>(ib));
    CloseLibrary(a);
    EXPECT_EQ(Counter("testlib_expunge"), 1);
    CloseLibrary(b);
    EXPECT_EQ(Counter("testlib_expunge"), 2);
}

TEST_F(Loader, FailuresLeaveNothingOpenAndSayWhy)
{
    struct Case {
        const char *name;
        ULONG version;
        bool refuse;
        LONG error;
    } cases[] = {
        {"missing.library", 1, false, ERROR_OBJECT_NOT_FOUND},
        {"shared.library", 8, false, ERROR_BAD_NUMBER},
        {"instance.library", 7, true, ERROR_NO_FREE_STORE},
        {"shared.library", 7, true, ERROR_NO_FREE_STORE},
    };
    for (const Case &c : cases) {
        // Clears the error first, so a code left by the previous case can't pass for this one.
        SetIoErr(0);
        if (c.refuse)
            SetVar("testlib_refuse", "1", -1, GVF_GLOBAL_ONLY);
        EXPECT_EQ(OpenLibrary(c.name, c.version), nullptr) << c.name;
        EXPECT_EQ(IoErr(), c.error) << c.name;
        // Runs for every case, whether or not the variable was set, so a refusal never carries
        // over to the next open.
        DeleteVar("testlib_refuse", GVF_GLOBAL_ONLY);
    }
    EXPECT_EQ(GetInterface(nullptr, "main", 1, nullptr), nullptr);
}

TEST_F(Loader, WrongInterfaceNameOrVersionGivesNone)
{
    Library *a = OpenLibrary("shared.library", 7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetInterface(a, "other", 1, nullptr), nullptr);
    // The same name with version 1 is found in the other tests, so here the version alone causes
    // the failure.
    EXPECT_EQ(GetInterface(a, "main", 2, nullptr), nullptr);
    CloseLibrary(a);
}

TEST_F(Loader, FailedAllocationOfTheBaseFailsTheOpen)
{
    ExecFailAllocation(nullptr, 1);
    SetIoErr(0);
    EXPECT_EQ(OpenLibrary("instance.library", 7), nullptr);
    EXPECT_EQ(IoErr(), ERROR_NO_FREE_STORE);
    // Ends the forced failure before TearDown and later tests run, as the setting isn't tied to
    // this fixture.
    ExecFailAllocation(nullptr, 0);
}

}  // namespace
