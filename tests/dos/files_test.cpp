// Files by name: each task's current directory, renames that never replace,
// new directories, refusal codes and the failures tests inject, and where
// the certificate store lives.
#include "dos/dos.h"
#include "dos/dos_private.h"
#include "tests/common/peers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <barrier>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Points the NAMES: assign at a host directory made for the test, so that tests can act through
// DOS names and then check the outcome with plain host calls on the same files. The directory and
// the assign are made before a test body runs and undone after it, and ReadAll is the shared way
// to read a file back through the DOS calls.
class DosNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = cvtest::MakePeerDir("dosnames");
        SetAssign("NAMES", dir.c_str());
    }
    void TearDown() override
    {
        // The assign goes first, so that it does not outlive the directory it points at.
        SetAssign("NAMES", nullptr);
        cvtest::RemoveTree(dir);
    }
    // A name without a device part is resolved in the calling task's current directory, which is
    // what the tests rely on. Failures come back as marker texts, so a failed comparison shows
    // which step went wrong. One read of at most 64 bytes is enough for the tiny files used here.
    std::string ReadAll(CONST_STRPTR name)
    {
        BPTR f = Open(name, MODE_OLDFILE);
        if (!f)
            return "<not opened>";
        char buf[64];
        LONG n = Read(f, buf, sizeof buf);
        Close(f);
        // The sign is tested before the cast, because -1 as a size_t would be an enormous length.
        return n < 0 ? "<not read>" : std::string(buf, size_t(n));
    }
    std::string dir;
};

TEST_F(DosNames, EachTaskResolvesRelativeNamesInItsOwnCurrentDirectory)
{
    // Both directories hold a file of the same name whose content is the directory's own name, so
    // the text read tells which directory was searched.
    for (const char *sub : {"a", "b"}) {
        ASSERT_EQ(mkdir((dir + "/" + sub).c_str(), 0700), 0);
        ASSERT_TRUE(cvtest::WriteFile(dir + "/" + sub + "/same.txt", sub));
    }
    // Lines the two threads up twice, so that both current directories are set during both sets of
    // lookups. If the setting were shared by the process, one thread would read the other's file.
    std::barrier both(2);
    auto task = [&](const char *sub, std::string *seen) {
        BPTR here = Lock((std::string("NAMES:") + sub).c_str(), SHARED_LOCK);
        ASSERT_NE(here, 0u);
        BPTR old = CurrentDir(here);
        EXPECT_EQ(old, 0u) << "a task starts in the program's directory";
        both.arrive_and_wait();
        *seen = ReadAll("same.txt");
        BPTR lock = Lock("same.txt", SHARED_LOCK);
        EXPECT_NE(lock, 0u);
        UnLock(lock);
        // Neither thread restores its directory until both have finished looking up names.
        both.arrive_and_wait();
        // CurrentDir hands back the lock it replaces, so putting old back must return here. The
        // lock is released after that, once it is no longer the current directory.
        EXPECT_EQ(CurrentDir(old), here);
        UnLock(here);
    };
    std::string seenA, seenB;
    // Each thread writes its own string and the main thread reads them after the joins, so they
    // need no lock.
    std::thread ta(task, "a", &seenA), tb(task, "b", &seenB);
    ta.join();
    tb.join();
    EXPECT_EQ(seenA, "a");
    EXPECT_EQ(seenB, "b");

    // The interface reaches the same calls; a name with a device part
    // ignores the current directory.
    DOSIFace *dos = GetDOSInterface();
    BPTR a = Lock("NAMES:a", SHARED_LOCK);
    BPTR old = dos->CurrentDir(dos, a);
    EXPECT_EQ(ReadAll("same.txt"), "a");
    EXPECT_EQ(ReadAll("NAMES:b/same.txt"), "b");
    // The name is relative, so the directory appears under a, the current directory at this point.
    BPTR made = dos->CreateDir(dos, "inner");
    ASSERT_NE(made, 0u);
    EXPECT_EQ(std::string(LockHostPath(made)), dir + "/a/inner");
    // Released before the rename below puts a file into the directory, since a new directory's
    // lock shuts others out.
    UnLock(made);
    EXPECT_TRUE(dos->Rename(dos, "same.txt", "inner/moved.txt"));
    EXPECT_EQ(ReadAll("NAMES:a/inner/moved.txt"), "a");
    EXPECT_EQ(dos->CurrentDir(dos, old), a);
    UnLock(a);
}

TEST_F(DosNames, RenameNeverReplacesAndSaysWhatStoodInTheWay)
{
    ASSERT_TRUE(cvtest::WriteFile(dir + "/one", "1"));
    ASSERT_TRUE(cvtest::WriteFile(dir + "/two", "2"));
    struct Case {
        const char *from, *to;
        // Expected result; the error code beside it is compared just for the refused rows.
        BOOL ok;
        LONG error;
    } cases[] = {
        {"NAMES:one", "NAMES:two", FALSE, ERROR_OBJECT_EXISTS},
        {"NAMES:one", "NAMES:one", TRUE, 0},  // the same file: present, nothing done
        {"NAMES:one", "NAMES:nodir/one", FALSE, ERROR_OBJECT_NOT_FOUND},
        {"NAMES:missing", "NAMES:three", FALSE, ERROR_OBJECT_NOT_FOUND},
        {"NAMES:one", "NOSUCHDEVICE:one", FALSE, ERROR_DEVICE_NOT_MOUNTED},
    };
    for (const Case &c : cases) {
        // Clears what the row before left behind. The nodir and missing rows expect the same code,
        // so a stale one would otherwise let the second pass.
        SetIoErr(0);
        EXPECT_EQ(Rename(c.from, c.to), c.ok) << c.from << " -> " << c.to;
        if (!c.ok) {
            EXPECT_EQ(IoErr(), c.error) << c.from << " -> " << c.to;
        }
    }
    // Checked after all the rows, so a refused rename that had still touched either file would
    // show here.
    EXPECT_EQ(cvtest::ReadFile(dir + "/one"), "1");
    EXPECT_EQ(cvtest::ReadFile(dir + "/two"), "2");

    EXPECT_TRUE(Rename("NAMES:one", "NAMES:three"));
    EXPECT_FALSE(cvtest::FileExists(dir + "/one"));
    EXPECT_EQ(cvtest::ReadFile(dir + "/three"), "1");
}

TEST_F(DosNames, CreateDirMakesAPrivateDirectoryOnce)
{
    BPTR lock = CreateDir("NAMES:fresh");
    ASSERT_NE(lock, 0u);
    EXPECT_EQ(std::string(LockHostPath(lock)), dir + "/fresh");
    UnLock(lock);
    struct stat st;
    ASSERT_EQ(stat((dir + "/fresh").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Owner access alone. A usual umask such as 022 takes nothing away from 0700, so the mode can
    // be compared exactly.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    SetIoErr(0);
    EXPECT_EQ(CreateDir("NAMES:fresh"), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_EXISTS);
    // Here the parent is missing. IoErr needs no reset first, because the code left by the call
    // above differs from the one expected.
    EXPECT_EQ(CreateDir("NAMES:no/such"), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
}

TEST_F(DosNames, LocksAreSharedOrExclusiveAsAsked)
{
    BPTR made = CreateDir("NAMES:new");
    ASSERT_NE(made, 0u);
    // The new directory is its maker's alone until it lets go, under any
    // spelling of its name.
    for (const char *name : {"NAMES:new", "NAMES:new/", "NAMES:./new"}) {
        SetIoErr(0);
        EXPECT_EQ(Lock(name, SHARED_LOCK), 0u) << name;
        EXPECT_EQ(IoErr(), ERROR_OBJECT_IN_USE) << name;
    }
    // Letting the maker's lock go is what allows the two shared locks that follow.
    UnLock(made);
    BPTR a = Lock("NAMES:new", SHARED_LOCK), b = Lock("NAMES:new", SHARED_LOCK);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    SetIoErr(0);
    EXPECT_EQ(Lock("NAMES:new", EXCLUSIVE_LOCK), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_IN_USE);
    UnLock(a);
    // Two shared locks were held and one is gone, so an exclusive request must still fail until
    // the second is released.
    EXPECT_EQ(Lock("NAMES:new", EXCLUSIVE_LOCK), 0u) << "one shared lock is still held";
    UnLock(b);
    BPTR c = Lock("NAMES:new", EXCLUSIVE_LOCK);
    EXPECT_NE(c, 0u);
    UnLock(c);
    // Releasing a zero lock must be harmless: the refusal test below unlocks whatever it got,
    // including 0.
    UnLock(0);
}

// Root is refused nothing, so refusals are injected; the mapping of the
// system's own refusals is checked on its table.
TEST_F(DosNames, RefusalsSayWhatWasRefused)
{
    ASSERT_TRUE(cvtest::WriteFile(dir + "/f", "x"));
    struct Case {
        const char *what;
        LONG code;
        // Returns whether the operation succeeded and releases anything it obtained, so it can be
        // run twice in a row.
        std::function<bool()> call;
    } cases[] = {
        {"delete", ERROR_DELETE_PROTECTED, [] { return DeleteFile("NAMES:f") != 0; }},
        {"create", ERROR_WRITE_PROTECTED, [] {
             BPTR f = Open("NAMES:f", MODE_NEWFILE);
             Close(f);
             return f != 0;
         }},
        {"read", ERROR_READ_PROTECTED, [] {
             BPTR l = Lock("NAMES:f", SHARED_LOCK);
             UnLock(l);
             return l != 0;
         }},
        {"rename", ERROR_WRITE_PROTECTED, [] { return Rename("NAMES:f", "NAMES:f") != 0; }},
        {"mkdir", ERROR_WRITE_PROTECTED, [] {
             BPTR l = CreateDir("NAMES:f");
             UnLock(l);
             return l != 0;
         }},
    };
    // The order of the rows matters. The second delete really removes the file, the second create
    // makes it again, and the rows after that, like the lock taken after the loop, need it to
    // exist.
    for (const Case &c : cases) {
        DosInjectError("NAMES:f", c.code);
        SetIoErr(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(IoErr(), c.code) << c.what;
        // A second mkdir would fail for a reason of its own, because a file already stands at that
        // name. The text is compared as a std::string, since comparing two char pointers would
        // compare addresses.
        if (c.what != std::string("mkdir")) {
            EXPECT_TRUE(c.call()) << c.what << ": an injected failure is taken once";
        }
    }
    // Withdrawn before it is met.
    DosInjectError("NAMES:f", ERROR_READ_PROTECTED);
    // A code of 0 cancels the pending failure, so the lock below must succeed.
    DosInjectError("NAMES:f", 0);
    BPTR l = Lock("NAMES:f", SHARED_LOCK);
    EXPECT_NE(l, 0u);
    UnLock(l);

    struct Mapping {
        // The access value picks the refusal for EACCES and EPERM: 0 gives the read code, 1 the
        // write code and 2 the delete code.
        int error, access;
        LONG code;
    } table[] = {
        {EACCES, 0, ERROR_READ_PROTECTED},  {EPERM, 0, ERROR_READ_PROTECTED},
        {EACCES, 1, ERROR_WRITE_PROTECTED}, {EPERM, 1, ERROR_WRITE_PROTECTED},
        {EACCES, 2, ERROR_DELETE_PROTECTED}, {EPERM, 2, ERROR_DELETE_PROTECTED},
        {EROFS, 1, ERROR_DISK_WRITE_PROTECTED}, {ELOOP, 0, ERROR_IS_SOFT_LINK},
        {ENOENT, 2, ERROR_OBJECT_NOT_FOUND}, {EEXIST, 1, ERROR_OBJECT_EXISTS},
    };
    for (const Mapping &m : table)
        EXPECT_EQ(DosErrorOf(m.error, m.access), m.code) << m.error << " " << m.access;
    // Comparing by name would pass whatever the constants were, so two of them are pinned to their
    // numbers.
    EXPECT_EQ(ERROR_WRITE_PROTECTED, 223);
    EXPECT_EQ(ERROR_OBJECT_LINKED, 234);
}

TEST(DosNamesPlain, FilePartIsWhatFollowsTheLastSeparator)
{
    struct Case {
        // Both the colon and the slash separate, and the last one counts: "AmiSSL:certs/abc.0"
        // gives "abc.0", while "dir/" gives an empty part.
        const char *path, *part;
    } cases[] = {
        {"AmiSSL:certs/abc.0", "abc.0"}, {"AmiSSL:x", "x"}, {"dir/", ""},
        {"name", "name"}, {"", ""}, {"a/b/c", "c"},
    };
    for (const Case &c : cases) {
        const char *part = FilePart(c.path);
        EXPECT_STREQ(part, c.part) << c.path;
        // The result is expected at or after the start of the path, as a pointer into that same
        // string would be.
        EXPECT_GE(part, c.path);
    }
}

TEST(DosNamesPlain, EveryTaskIsAProcessWithItsOwnWindowPointer)
{
    // FindTask with null gives the calling task, and the cast holds only if that task is a whole
    // Process.
    auto *me = reinterpret_cast<Process *>(FindTask(nullptr));
    EXPECT_EQ(me->pr_WindowPtr, nullptr);
    APTR old = me->pr_WindowPtr;
    // Any value other than null would do: the new thread must still see null in its own structure.
    me->pr_WindowPtr = reinterpret_cast<APTR>(-1);
    std::thread other([] { EXPECT_EQ(reinterpret_cast<Process *>(FindTask(nullptr))->pr_WindowPtr, nullptr); });
    other.join();
    EXPECT_EQ(reinterpret_cast<Process *>(FindTask(nullptr))->pr_WindowPtr, reinterpret_cast<APTR>(-1));
    // Put back because later tests may run on this same thread.
    me->pr_WindowPtr = old;
}

// The certificate pages rename and delete files under AmiSSL:, so by
// default it must never be the system's store.
TEST(DosNamesPlain, TheCertificateStoreIsOursUnlessNamed)
{
    struct Saved {
        const char *name;
        std::string value;
        // Tells a variable that was unset from one set to an empty text, so that each can be
        // restored as it was.
        bool set;
    } saved[] = {{"CV_AMISSL", "", false}, {"XDG_DATA_HOME", "", false}, {"HOME", "", false}};
    for (Saved &s : saved)
        if (const char *v = std::getenv(s.name)) {
            s.value = v;
            s.set = true;
        }
    struct Case {
        // A null input means the variable is unset. The rows show the precedence: CV_AMISSL wins
        // over the others, then an absolute XDG_DATA_HOME, then HOME; a relative XDG_DATA_HOME is
        // passed over.
        const char *amissl, *xdg, *home, *expect;
    } cases[] = {
        {nullptr, "/data", "/home/u", "/data/corvane/amissl/certs"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/corvane/amissl/certs"},
        {nullptr, "relative", "/home/u", "/home/u/.local/share/corvane/amissl/certs"},
        {"/elsewhere", "/data", "/home/u", "/elsewhere/certs"},
    };
    for (const Case &c : cases) {
        auto put = [](const char *name, const char *v) { v ? setenv(name, v, 1) : unsetenv(name); };
        put("CV_AMISSL", c.amissl);
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        char path[4096];
        // The environment changes between rows, so the path has to be worked out afresh on each
        // call.
        ASSERT_TRUE(DosPathToHost("AmiSSL:certs", path, sizeof path));
        EXPECT_STREQ(path, c.expect);
        // Searching backwards from position 0 can match only at the very start, so 0 would mean
        // that the path begins with /etc.
        EXPECT_NE(std::string(path).rfind("/etc", 0), 0u);
    }
    for (const Saved &s : saved)
        s.set ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
    // Checks once more under the environment the test program was started with.
    char path[4096];
    ASSERT_TRUE(DosPathToHost("AmiSSL:", path, sizeof path));
    EXPECT_NE(std::string(path).rfind("/etc", 0), 0u) << path;
}

}  // namespace
