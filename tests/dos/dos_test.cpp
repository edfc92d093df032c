// dos over POSIX: variables, assigns, files and the per-task error code.
#include "dos/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The result is the number of characters copied, without the terminator, and not the full length
// of the value. With size 6, "abcdef" is cut to "abcde" and gives 5; size 1 has room only for the
// terminator and gives 0.
TEST(DosVars, GetVarCopiesWhatFitsAndReportsUnsetVariables)
{
    ASSERT_TRUE(SetVar("cv_test_var", "abcdef", -1, GVF_GLOBAL_ONLY));
    struct Case {
        LONG size;
        LONG result;
        const char *text;
    } cases[] = {{64, 6, "abcdef"}, {7, 6, "abcdef"}, {6, 5, "abcde"}, {2, 1, "a"}, {1, 0, ""}};
    for (const Case &c : cases) {
        // One byte longer than the largest size tried (64), so that buf[c.size] exists in every
        // case and still holds the 'x' unless GetVar wrote too far.
        char buf[65];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(GetVar("cv_test_var", buf, c.size, GVF_GLOBAL_ONLY), c.result) << c.size;
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer";
    }
    ASSERT_TRUE(DeleteVar("cv_test_var", GVF_GLOBAL_ONLY));
    char buf[8];
    // Cleared so that the code read below can only come from this GetVar.
    SetIoErr(0);
    EXPECT_EQ(GetVar("cv_test_var", buf, sizeof buf, GVF_GLOBAL_ONLY), -1);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
}

TEST(DosVars, TheStoreStartsFromTheEnvironment)
{
    const char *home = std::getenv("PATH");
    ASSERT_NE(home, nullptr);
    char buf[4096];
    ASSERT_GT(GetVar("PATH", buf, sizeof buf, GVF_GLOBAL_ONLY), 0);
    // A PATH longer than the buffer is expected cut to 4095 characters, as one byte goes to the
    // terminator.
    EXPECT_EQ(std::string(buf), std::string(home).substr(0, sizeof buf - 1));
}

TEST(DosErrors, IoErrBelongsToEachTask)
{
    SetIoErr(17);
    std::thread other([] {
        EXPECT_EQ(IoErr(), 0);
        SetIoErr(99);
    });
    // Joined before the check, so the other thread's 99 has been set by the time this thread must
    // still see its 17.
    other.join();
    EXPECT_EQ(IoErr(), 17);
    EXPECT_EQ(SetIoErr(0), 17);
}

class DosFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/cv-dos-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        SetAssign("WORK", dir.c_str());
    }
    void TearDown() override
    {
        SetAssign("WORK", nullptr);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir;
};

TEST_F(DosFiles, WriteSeekReadThroughAnAssign)
{
    BPTR f = Open("WORK:file.txt", MODE_NEWFILE);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(Write(f, "hello world", 11), 11);
    // Seek returns the position before the move: 11 after the write, not 6. From 6 on, only the
    // five bytes of "world" are left, and the read after that gives 0 for end of file.
    EXPECT_EQ(Seek(f, 6, OFFSET_BEGINNING), 11);
    char buf[16] = {};
    EXPECT_EQ(Read(f, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(Read(f, buf, sizeof buf), 0);
    EXPECT_TRUE(Close(f));

    struct stat st;
    ASSERT_EQ(stat((dir + "/file.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 11);
    EXPECT_EQ(st.st_mode & 077, 0u) << "new files are private to their owner";

    // The assign was set as "WORK", so this also checks that its name is found whatever the case.
    BPTR lock = Lock("work:file.txt", SHARED_LOCK);
    ASSERT_NE(lock, 0u);
    EXPECT_EQ(std::string(LockHostPath(lock)), dir + "/file.txt");
    UnLock(lock);
    EXPECT_TRUE(DeleteFile("WORK:file.txt"));
    EXPECT_EQ(Lock("WORK:file.txt", SHARED_LOCK), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
}

TEST_F(DosFiles, FailuresGiveDosErrorCodes)
{
    struct Case {
        const char *path;
        LONG mode;
        LONG error;
    } cases[] = {
        {"WORK:missing", MODE_OLDFILE, ERROR_OBJECT_NOT_FOUND},
        {"WORK:", MODE_OLDFILE, ERROR_OBJECT_WRONG_TYPE},
        {"NOSUCHDEVICE:x", MODE_OLDFILE, ERROR_DEVICE_NOT_MOUNTED},
        {"WORK:no/such/dir", MODE_NEWFILE, ERROR_OBJECT_NOT_FOUND},
    };
    for (const Case &c : cases) {
        // Without this, a code left by the previous case could pass for this one's.
        SetIoErr(0);
        EXPECT_EQ(Open(c.path, c.mode), 0u) << c.path;
        EXPECT_EQ(IoErr(), c.error) << c.path;
    }
}

TEST_F(DosFiles, PathsAreNeverInterpretedByAShell)
{
    const char *name = "WORK:$(touch pwned);`touch pwned2`|x";
    BPTR f = Open(name, MODE_NEWFILE);
    ASSERT_NE(f, 0u);
    Close(f);
    struct stat st;
    EXPECT_EQ(stat((dir + "/$(touch pwned);`touch pwned2`|x").c_str(), &st), 0);
    // A shell would have left the file in the current directory or in the work directory, so both
    // are checked.
    EXPECT_NE(stat("pwned", &st), 0);
    EXPECT_NE(stat((dir + "/pwned").c_str(), &st), 0);
}

TEST(DosAssigns, TemporaryDirectoryIsPrivate)
{
    char path[4096];
    ASSERT_TRUE(DosPathToHost("T:", path, sizeof path));
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Four bytes cannot hold the path, and a conversion that does not fit must fail rather than
    // hand back a shortened one.
    char small[4];
    EXPECT_FALSE(DosPathToHost("T:some/long/name", small, sizeof small));
}

}  // namespace
