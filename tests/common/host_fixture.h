// A reference host attached to the test's task, with this build's libraries.
#pragma once

#include "common/test_env.h"
#include "host/host.h"

#include <gtest/gtest.h>

namespace cvtest {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseBuildLibraries();
        host = HostCreate();
        ASSERT_NE(host, nullptr);
        HostAttachTask(host);
        SetIoErr(0);
    }
    void TearDown() override
    {
        HostDetachTask();
        HostDestroy(host);
    }
    CVHostBase *host = nullptr;
};

// Opens the library with its n-th allocation failing, n = 1, 2, ... below
// limit, until an open succeeds (and is closed again). Every failed open must
// leave the blocks and library bases as they were; returns how many failed.
inline int OpenWithEachAllocationFailing(CONST_STRPTR name, ULONG limit)
{
    size_t blocks = ExecLiveBlocks(), bases = LiveLibraryBases();
    int failures = 0;
    for (ULONG nth = 1; nth < limit; ++nth) {
        ExecFailAllocation(nullptr, nth);
        Library *lib = OpenLibrary(name, 0);
        ExecFailAllocation(nullptr, 0);
        if (lib) {
            CloseLibrary(lib);
            break;
        }
        ++failures;
        EXPECT_EQ(ExecLiveBlocks(), blocks) << name << ": allocation " << nth;
        EXPECT_EQ(LiveLibraryBases(), bases) << name << ": allocation " << nth;
        if (ExecLiveBlocks() != blocks || LiveLibraryBases() != bases)
            break;
    }
    EXPECT_EQ(ExecLiveBlocks(), blocks) << name;
    return failures;
}

}  // namespace cvtest
