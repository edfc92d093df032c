// Running commands: the argument reaches the command untouched by the shell,
// the child's descriptors and session, reaping of asynchronous children; and
// the small file calls the external editor's round trip uses.
#include "common/peers.h"
#include "dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Starts real shell commands through SystemTags and judges them by the files they leave in a
// temporary directory and by what /proc says about them. Asynchronous commands write or rename
// their result file last, so its appearance tells the test that the rest can be read. The fixture
// waits for children before it removes the directory they write in. A final test covers the small
// file calls on an ordinary file, a null handle and NIL:.
bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Children of this process still in the process table, zombies included.
int ChildrenInProcessTable()
{
    int count = 0;
    std::string me = std::to_string(getpid());
    if (DIR *d = opendir("/proc")) {
        while (dirent *e = readdir(d)) {
            // Only entries starting with a digit are processes; the rest of /proc is system
            // information.
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            std::string stat = cvtest::ReadFile(std::string("/proc/") + e->d_name + "/stat");
            // The command name stands in parentheses and may itself hold blanks or ')', so fields
            // are counted from the last ')'. Skipping ") " leaves the state first and the parent's
            // pid second.
            size_t close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(stat.substr(close + 2));
            std::string state, ppid;
            rest >> state >> ppid;
            count += ppid == me ? 1 : 0;
        }
        closedir(d);
    }
    return count;
}

class System : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template must be a writable array.
        char tmpl[] = "/tmp/cv-system-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // A child still running could create a file after the directory was emptied, and rmdir
        // would then fail.
        EXPECT_TRUE(SystemWaitChildren(20000));
        if (DIR *d = opendir(dir.c_str())) {
            // Only plain files are removed, so a test that makes a subdirectory has to delete it
            // itself.
            while (dirent *e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..")
                    unlink((dir + "/" + n).c_str());
            }
            closedir(d);
        }
        rmdir(dir.c_str());
    }
    // Waits for a file an asynchronous command writes last.
    bool AppearsSoon(const std::string &path)
    {
        // The steady clock keeps the deadline right when the system time is changed. The pump runs
        // on each round, so poll sources are still served during the wait.
        auto end = std::chrono::steady_clock::now() + 20s;
        while (!Exists(path) && std::chrono::steady_clock::now() < end) {
            PumpPollSources(0);
            std::this_thread::sleep_for(10ms);
        }
        return Exists(path);
    }
    std::string dir;
};

TEST_F(System, TheArgumentReachesTheCommandLiterally)
{
    const char *arguments[] = {
        "plain.txt",
        "two words.txt",
        "it's \"quoted\"",
        "$(touch INJECTED)",
        "`touch INJECTED`",
        "x; touch INJECTED",
        "txt;touch${IFS}INJECTED",
        "line\nbreak | cat > INJECTED",
        "-n",
        "",
    };
    int i = 0;
    for (const char *argument : arguments) {
        // Each argument gets a file of its own; a shared name would let the wait succeed on the
        // file of the argument before.
        std::string out = dir + "/out" + std::to_string(i++);
        // Run in the test's directory, so that an injection would land
        // where the test looks; the file appears complete or not at all.
        // The argument is added at the end, so it goes to a function.
        std::string command = "cd '" + dir + "' && save() { printf '%s' \"$1\" > '" + out + ".part' && mv '" + out +
                              ".part' '" + out + "'; } && save";
        ASSERT_EQ(SystemTags(command.c_str(), SYS_Argument, argument, SYS_Asynch, TRUE), 0) << argument;
        ASSERT_TRUE(AppearsSoon(out)) << argument;
        // The empty argument still has to create its file, and "-n" must arrive as data: printf
        // '%s' adds no newline and does not take it as an option.
        EXPECT_EQ(cvtest::ReadFile(out), argument);
    }
    // A child that has not ended could still create INJECTED, so its absence counts only after the
    // wait.
    EXPECT_TRUE(SystemWaitChildren(20000));
    EXPECT_FALSE(Exists(dir + "/INJECTED")) << "the shell parsed the argument";
}

TEST_F(System, TheChildHasNilStandardFilesItsOwnSessionAndNothingElseOfOurs)
{
    int leaky = open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
    ASSERT_GE(leaky, 0);
    // No redirection in the shell: it would change the very descriptors
    // looked at. find and cp write their files by name.
    std::string d = "'" + dir + "/";
    // $$ is the shell's own pid, so find lists the shell's descriptors and not its own. Each line
    // is a descriptor number and its link target, as in "0 /dev/null". The done file comes last
    // and is the sign that both others are complete.
    std::string command = "find /proc/$$/fd -mindepth 1 -fprintf " + d + "fds' '%f %l\\n' && cp /proc/$$/stat " + d +
                          "stat' && touch " + d + "done'";
    BPTR in = Open("NIL:", MODE_NEWFILE);
    BPTR output = Open("NIL:", MODE_NEWFILE);
    ASSERT_NE(in, 0u);
    ASSERT_NE(output, 0u);
    ASSERT_EQ(SystemTags(command.c_str(), SYS_Input, in, SYS_Output, output, SYS_Asynch, TRUE, NP_Name, "test_child"), 0);
    // The descriptor has to be open while the child is created, or there would be nothing for it
    // to inherit.
    close(leaky);
    ASSERT_TRUE(AppearsSoon(dir + "/done"));
    std::set<std::string> fds;
    std::istringstream lines(cvtest::ReadFile(dir + "/fds"));
    for (std::string line; std::getline(lines, line);)
        fds.insert(line);
    // The whole set is compared, so an extra descriptor fails the test just as a missing one does.
    EXPECT_EQ(fds, (std::set<std::string>{"0 /dev/null", "1 /dev/null", "2 /dev/null"}))
        << "standard files from NIL:, and no descriptor of ours";
    std::string stat = cvtest::ReadFile(dir + "/stat");
    std::string pid = stat.substr(0, stat.find(' '));
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string state, ppid, pgrp, sid;
    // The fields after the name are state, parent, process group and session. A session's id is
    // the pid of its leader, hence the comparison with the child's own pid.
    rest >> state >> ppid >> pgrp >> sid;
    EXPECT_FALSE(pid.empty());
    EXPECT_EQ(sid, pid) << "the child leads a session of its own";
}

TEST_F(System, WithoutAnArgumentTheCommandRunsAsItStands)
{
    std::string out = dir + "/plain";
    // $# is the number of positional arguments, so an argument added by mistake would change the
    // 0.
    std::string command = "echo \"[$#]\" > '" + out + "'";
    EXPECT_EQ(SystemTags(command.c_str()), 0) << "synchronous: the exit status";
    EXPECT_EQ(cvtest::ReadFile(out), "[0]\n") << "no argument was added";
    EXPECT_EQ(SystemTags("exit 3"), 3);
    // The shell kills itself, and a death by signal is reported as 128 plus the signal number,
    // here 137.
    EXPECT_EQ(SystemTags("kill -9 $$"), 128 + 9);
    EXPECT_EQ(SystemTags(""), -1);
    EXPECT_EQ(IoErr(), ERROR_REQUIRED_ARG_MISSING);
}

TEST_F(System, AsynchronousChildrenAreReapedByThePumpOrTheWait)
{
    // The process may already have children, so later counts are compared with this one and not
    // with zero.
    int before = ChildrenInProcessTable();
    std::string done = dir + "/done";
    std::string command = "touch '" + done + "'";
    ASSERT_EQ(SystemTags(command.c_str(), SYS_Asynch, TRUE), 0);
    ASSERT_TRUE(AppearsSoon(done));
    auto end = std::chrono::steady_clock::now() + 20s;
    // The file appears before the shell has exited, so one pump may come too early. Nothing in
    // this loop waits for children explicitly, which leaves the reaping to the pump.
    while (ChildrenInProcessTable() > before && std::chrono::steady_clock::now() < end)
        PumpPollSources(50);
    EXPECT_EQ(ChildrenInProcessTable(), before) << "the ended child was reaped";

    ASSERT_EQ(SystemTags("sleep 0.2", SYS_Asynch, TRUE), 0);
    ASSERT_EQ(SystemTags("sleep 0.2", SYS_Asynch, TRUE), 0);
    // At least one, not two: the first sleep may be over by the time the count is taken.
    EXPECT_GE(SystemLiveChildren(), 1u);
    EXPECT_TRUE(SystemWaitChildren(20000));
    EXPECT_EQ(SystemLiveChildren(), 0u);
    EXPECT_EQ(ChildrenInProcessTable(), before);
}

// ---------------------------------------------------------------- files

TEST_F(System, FPutsAndGetFileSize)
{
    std::string path = dir + "/text";
    BPTR f = Open(path.c_str(), MODE_NEWFILE);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(GetFileSize(f), 0);
    EXPECT_EQ(FPuts(f, "first line\n"), 0);
    EXPECT_EQ(FPuts(f, ""), 0);
    EXPECT_EQ(FPuts(f, "second\n"), 0);
    // 11 bytes for the first line and 7 for the second, newlines included; the empty text adds
    // none.
    EXPECT_EQ(GetFileSize(f), 18);
    Close(f);
    EXPECT_EQ(cvtest::ReadFile(path), "first line\nsecond\n");

    EXPECT_EQ(GetFileSize(0), -1);
    EXPECT_EQ(FPuts(0, "x"), -1);
    BPTR nil = Open("NIL:", MODE_OLDFILE);
    ASSERT_NE(nil, 0u) << "NIL: always opens";
    EXPECT_EQ(FPuts(nil, "swallowed"), 0);
    char c;
    EXPECT_EQ(Read(nil, &c, 1), 0) << "and reads as empty";
    EXPECT_EQ(GetFileSize(nil), -1) << "a device has no size";
    Close(nil);
}

}  // namespace
