// The host's file services for the preferences pages: directory scans, the
// file requester with scripted answers, and a host without a TLS library.
#include "common/host_fixture.h"
#include "common/peers.h"
#include "intuition/answers.h"
#include "support/cvsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test a host interface and a fresh directory of its own, and takes both away again
// before the host itself goes.
class HostFiles : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        ih = HostInterface(host);
        dir = cvtest::MakePeerDir("hostfiles");
    }
    void TearDown() override
    {
        cvtest::RemoveTree(dir);
        // The interface belongs to the host, so it is dropped before the base class tears the host
        // down.
        DropInterface(reinterpret_cast<Interface *>(ih));
        cvtest::HostTest::TearDown();
    }
    // Every bare name a scan of the directory gives, in the order given.
    std::vector<std::string> Scan(const std::string &path, bool *opened)
    {
        std::vector<std::string> names;
        BPTR lock = Lock(path.c_str(), SHARED_LOCK);
        // Not fatal, as gtest's ASSERT macros only work in functions that return void. A zero lock
        // goes on to the open call, which answers null for it, so the scan is simply skipped.
        EXPECT_NE(lock, 0u) << path;
        APTR scan = ih->Host_OpenDirScan(ih, lock, 4096, 1, 0, 0);
        *opened = scan != nullptr;
        if (scan) {
            // The name is copied into a string at once, so nothing here depends on how long an
            // entry lives after the next call or after the scan is closed.
            while (auto *entry = static_cast<HostDirEntry *>(ih->Host_NextDirEntry(ih, scan)))
                names.push_back(entry->Name);
            EXPECT_EQ(ih->Host_NextDirEntry(ih, scan), nullptr) << "the end stays the end";
            ih->Host_CloseDirScan(ih, scan);
        }
        // The lock stays with the caller, whether the scan opened or not, and is released only
        // after the scan is closed.
        UnLock(lock);
        return names;
    }
    IHost *ih = nullptr;
    std::string dir;
};

}  // namespace

TEST_F(HostFiles, DirectoryScanGivesBareNamesInOrder)
{
    // Written out of order on purpose, so that a sorted result cannot come from the order of
    // creation. The dot sorts before the letters, and the subdirectory is listed among the files.
    for (const char *name : {"b2.0", "a1.0", "c3.1", ".hidden", "a1.1"})
        ASSERT_TRUE(cvtest::WriteFile(dir + "/" + name, "x"));
    ASSERT_EQ(::mkdir((dir + "/disabled").c_str(), 0755), 0);
    bool opened = false;
    EXPECT_EQ(Scan(dir, &opened), (std::vector<std::string>{".hidden", "a1.0", "a1.1", "b2.0", "c3.1", "disabled"}));
    EXPECT_TRUE(opened);
}

TEST_F(HostFiles, EmptyDirectoryScansToNothingAndAMissingOneDoesNotOpen)
{
    bool opened = false;
    EXPECT_TRUE(Scan(dir, &opened).empty());
    EXPECT_TRUE(opened);

    std::string gone = dir + "/gone";
    // The lock is taken while the directory still exists and the directory is removed under it.
    // That gives a lock which is not zero but can no longer be scanned; the zero lock is tried
    // separately at the end.
    ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
    BPTR lock = Lock(gone.c_str(), SHARED_LOCK);
    ASSERT_NE(lock, 0u);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    EXPECT_EQ(ih->Host_OpenDirScan(ih, lock, 4096, 1, 0, 0), nullptr);
    UnLock(lock);
    EXPECT_EQ(ih->Host_OpenDirScan(ih, 0, 4096, 1, 0, 0), nullptr);
}

TEST_F(HostFiles, FileRequesterAnswersFromTheScriptedAnswersIntoTheHostPool)
{
    ScriptedAnswersClear();
    // Every result below is freed by the test, so the pool must come back to this count.
    size_t live = PoolLiveBlocks(host->Pool);
    // Each request takes the next answer in this order. A newline separates paths, and the one at
    // the end of the second answer must not produce a third, empty path.
    ScriptedAnswerPush("/data/one.p12");
    ScriptedAnswerPush("/data/a.cer\n/data/b b.cer\n");
    ScriptedAnswerPushCancel();
    ScriptedAnswerPush("/data/first\n/data/second");

    STRPTR one = ih->Host_FileRequest(ih, ".p12", 1, 0, nullptr, 0, "#?.p12");
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one, "/data/one.p12");
    // Shows that the path was allocated from the host's pool, which is why it is given back with
    // the pooled free call.
    EXPECT_GT(PoolBytesFrom(host->Pool, one), 0u);
    CV_FreeVecPooled(host->Pool, one);

    // With 0x8001 in place of 1 the result is no longer a string but an array of strings that ends
    // with a null pointer, hence the cast.
    auto **several = reinterpret_cast<STRPTR *>(ih->Host_FileRequest(ih, nullptr, 0x8001, 0, nullptr, 0, "#?.(cer)"));
    ASSERT_NE(several, nullptr);
    EXPECT_STREQ(several[0], "/data/a.cer");
    EXPECT_STREQ(several[1], "/data/b b.cer");
    EXPECT_EQ(several[2], nullptr);
    // Frees the array and, through the function passed along, each path in it.
    CV_FreeArrayPooled(host->Pool, reinterpret_cast<APTR *>(several), CV_FreeVecPooled);

    EXPECT_EQ(ih->Host_FileRequest(ih, nullptr, 1, 0, nullptr, 0, "#?"), nullptr) << "cancelled";
    one = ih->Host_FileRequest(ih, nullptr, 1, 0, nullptr, 0, "#?");
    EXPECT_STREQ(one, "/data/first") << "a requester of one file takes the first path";
    CV_FreeVecPooled(host->Pool, one);
    // The four answers are used up, so this request finds none. Anything it prints to stderr is
    // captured and dropped to keep the test output quiet.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ih->Host_FileRequest(ih, nullptr, 1, 0, nullptr, 0, "#?.pem"), nullptr) << "nothing queued";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(PoolLiveBlocks(host->Pool), live);

    std::vector<ScriptedRequest> calls = ScriptedRequests();
    // Cancelled and unanswered requests are recorded as well: one file, several files, the cancel,
    // the first of two, and the one with nothing queued.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, "file");
    EXPECT_EQ(calls[0].initial, ".p12");
    EXPECT_EQ(calls[1].pattern, "#?.(cer)");
    // Only the last request counts here, because a scripted cancel is an answer too.
    EXPECT_EQ(ScriptedRequestsUnanswered(), 1u);
    ScriptedAnswersClear();
}

TEST_F(HostFiles, FailedAllocationForSeveralPathsLeavesNothingInThePool)
{
    size_t live = PoolLiveBlocks(host->Pool);
    // Lets the first, second and third allocation fail in turn. Each must make the whole request
    // fail, and whatever was allocated before the failure must be given back.
    for (ULONG nth = 1; nth <= 3; ++nth) {
        ScriptedAnswerPush("/x/1\n/x/2");
        ExecFailAllocation(host->Pool, nth);
        EXPECT_EQ(ih->Host_FileRequest(ih, nullptr, 0x8001, 0, nullptr, 0, "#?"), nullptr) << nth;
        // Zero switches the failure off again, so that it cannot hit a later allocation.
        ExecFailAllocation(host->Pool, 0);
        EXPECT_EQ(PoolLiveBlocks(host->Pool), live) << nth;
    }
    ScriptedAnswersClear();
}

TEST_F(HostFiles, TLSCanBeTakenAway)
{
    // May be null in a build without OpenSSL. The last check still holds then, since it only asks
    // for the same answer as at the start.
    APTR tls = ih->Host_ObtainTLS(ih);
#ifdef CV_WITH_OPENSSL
    EXPECT_NE(tls, nullptr);
#endif
    HostSetTLSMissing(host, true);
    EXPECT_EQ(ih->Host_ObtainTLS(ih), nullptr);
    EXPECT_EQ(ih->Host_ObtainTLS(ih), nullptr) << "from then on";
    HostSetTLSMissing(host, false);
    // Lifting the switch gives back the very same pointer, not a second library handle.
    EXPECT_EQ(ih->Host_ObtainTLS(ih), tls);
}
