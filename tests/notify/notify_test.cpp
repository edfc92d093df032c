// DOS notification on a file by name: the changes that notify (in place and
// by a rename over the file), the filter by name, one message per request
// with later changes folded in, and EndNotify taking back what is queued.
#include "dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// Changes real files in a fresh temporary directory and checks which DOS notifications follow. A
// test starts a request, changes files with plain system calls, and pumps the poll sources until a
// message reaches the fixture's port or a signal is raised. Messages that were taken must be
// replied to before the request can send again, and requests must end before TearDown frees the
// port. Several tests finish by comparing the live block count with the one taken in SetUp, to
// show that the requests left nothing allocated.
void WriteFile(const std::string &path, const std::string &text, int flags)
{
    // The file is created if needed, and flags picks the kind of change: O_APPEND adds, O_TRUNC
    // empties first, and O_EXCL insists that the file did not exist.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}

class Notify : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/cv-notify-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = dir + "/watched.txt";
        // Written before any request starts, so this first write is not itself reported.
        WriteFile(file, "initial\n", O_TRUNC);
        port = static_cast<MsgPort *>(AllocSysObject(ASOT_PORT, nullptr));
        ASSERT_NE(port, nullptr);
        // Counted after the port is made, so a test can compare while the port is still allocated.
        blocks = ExecLiveBlocks();
    }
    void TearDown() override
    {
        FreeSysObject(ASOT_PORT, port);
        if (DIR *d = opendir(dir.c_str())) {
            // rmdir removes only an empty directory, so every file a test left behind has to go
            // first.
            while (dirent *e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..")
                    unlink((dir + "/" + n).c_str());
            }
            closedir(d);
        }
        rmdir(dir.c_str());
    }
    // Fills in a message request for path and starts it. The request keeps pointers, and messages
    // point back to it, so both req and path must stay in place until EndNotify.
    void Watch(NotifyRequest &req, const std::string &path)
    {
        req = NotifyRequest{};
        req.nr_Name = path.c_str();
        req.nr_Flags = NRF_SEND_MESSAGE;
        req.nr_stuff.nr_Msg.nr_Port = port;
        ASSERT_TRUE(StartNotify(&req)) << IoErr();
    }
    // Pumps until a message waits on the port or the time is up; under
    // emulation the events take a while.
    bool Arrives(int ms = 5000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (MsgPortQueued(port) == 0 && std::chrono::steady_clock::now() < end)
            PumpPollSources(20);
        // Asked again after the loop, so a message brought by the last pump still counts.
        return MsgPortQueued(port) > 0;
    }
    // Gives events that would come a chance to come.
    void Settle() { Arrives(300); }

    std::string dir, file;
    MsgPort *port = nullptr;
    size_t blocks = 0;
};

TEST_F(Notify, EachKindOfChangeNotifies)
{
    // The cases depend on their order: the file must be deleted before it can be created again.
    // The lambdas capture nothing, which lets them be plain function pointers, so the paths come
    // in as arguments.
    struct Case {
        const char *what;
        void (*change)(const std::string &dir, const std::string &file);
    } cases[] = {
        {"append in place", [](const std::string &, const std::string &f) { WriteFile(f, "more\n", O_APPEND); }},
        {"truncate and write", [](const std::string &, const std::string &f) { WriteFile(f, "new\n", O_TRUNC); }},
        {"rename over it",
         [](const std::string &d, const std::string &f) {
             // The temporary file lies in the same directory, so rename replaces the watched file
             // in one step. The request must follow the name, not the file that first had it.
             WriteFile(d + "/.save-tmp", "saved by rename\n", O_TRUNC);
             ASSERT_EQ(rename((d + "/.save-tmp").c_str(), f.c_str()), 0);
         }},
        {"delete", [](const std::string &, const std::string &f) { ASSERT_EQ(unlink(f.c_str()), 0); }},
        {"create again", [](const std::string &, const std::string &f) { WriteFile(f, "back\n", O_EXCL); }},
    };
    NotifyRequest req;
    Watch(req, file);
    EXPECT_STREQ(req.nr_FullName, file.c_str());
    for (const Case &c : cases) {
        c.change(dir, file);
        // A fatal check, since GetMsg would return NULL on an empty port and the next lines read
        // the message.
        ASSERT_TRUE(Arrives()) << c.what;
        auto *m = reinterpret_cast<NotifyMessage *>(GetMsg(port));
        EXPECT_EQ(m->nm_NReq, &req) << c.what;
        EXPECT_EQ(m->nm_Class, NOTIFY_CLASS);
        EXPECT_EQ(m->nm_Code, NOTIFY_CODE);
        ReplyMsg(&m->nm_ExecMessage);
        Settle();  // a change may raise two events; let both fold into one
        // Empties the port, so that a late second event of this change is not taken for the next
        // case's message.
        while (Message *extra = GetMsg(port))
            ReplyMsg(extra);
    }
    EndNotify(&req);
    EXPECT_EQ(req.nr_FullName, nullptr);
    EXPECT_EQ(ExecLiveBlocks(), blocks);
}

TEST_F(Notify, OtherFilesInTheDirectoryDoNotNotify)
{
    NotifyRequest req;
    Watch(req, file);
    // Three near misses for the name filter: an unrelated name, one that begins with the watched
    // name, and one that is only its beginning. Just a comparison of the whole name rejects all
    // three.
    WriteFile(dir + "/neighbour.txt", "x", O_TRUNC);
    WriteFile(dir + "/watched.txt.bak", "x", O_TRUNC);
    WriteFile(dir + "/watched", "x", O_TRUNC);
    Settle();
    EXPECT_EQ(MsgPortQueued(port), 0u);
    EndNotify(&req);
}

// Opening the file for writing and closing it unchanged (as every DOS open
// of an existing file does, a reader's too) is no change; the next write is.
TEST_F(Notify, ClosingTheFileUnchangedDoesNotNotify)
{
    NotifyRequest req;
    Watch(req, file);
    // Opened for writing but nothing is written, so closing it must not count as a change.
    int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    close(fd);
    BPTR dosFile = Open(file.c_str(), MODE_OLDFILE);
    ASSERT_NE(dosFile, BPTR(0));
    char buf[16];
    // The eight bytes are the "initial" and newline from SetUp, which shows the file is still as
    // it was.
    EXPECT_EQ(Read(dosFile, buf, sizeof buf), LONG(8));
    Close(dosFile);
    Settle();
    EXPECT_EQ(MsgPortQueued(port), 0u);

    WriteFile(file, "", O_TRUNC);  // truncated to nothing, no byte written
    ASSERT_TRUE(Arrives());
    ReplyMsg(GetMsg(port));
    Settle();
    while (Message *extra = GetMsg(port))
        ReplyMsg(extra);
    EndNotify(&req);
}

TEST_F(Notify, ChangesWhileTheMessageIsOutAreFoldedIntoIt)
{
    NotifyRequest req;
    Watch(req, file);
    for (int i = 0; i < 20; ++i) {
        WriteFile(file, "burst\n", O_APPEND);
        // Pumping after each write lets the events come in separately, so the folding has to work
        // across pumps and not just within one batch.
        PumpPollSources(0);
    }
    ASSERT_TRUE(Arrives());
    Settle();
    EXPECT_EQ(MsgPortQueued(port), 1u) << "one message, however many changes";
    // The message is off the port but not yet replied to. Until the reply it cannot be queued
    // again, so the write that follows adds nothing.
    Message *m = GetMsg(port);
    WriteFile(file, "while held\n", O_APPEND);
    Settle();
    EXPECT_EQ(MsgPortQueued(port), 0u) << "not replied yet: still the one message";
    ReplyMsg(m);
    WriteFile(file, "after the reply\n", O_APPEND);
    EXPECT_TRUE(Arrives()) << "a replied message can be sent again";
    EXPECT_EQ(GetMsg(port), m) << "it is the request's own message";
    ReplyMsg(m);
    EndNotify(&req);
}

TEST_F(Notify, EndNotifyTakesBackItsQueuedMessage)
{
    NotifyRequest mine, other;
    Watch(mine, file);
    std::string otherFile = dir + "/other.txt";
    // This file does not exist yet: a request may wait for a file whose directory exists, and the
    // creation is what notifies.
    Watch(other, otherFile);
    WriteFile(file, "x", O_APPEND);
    WriteFile(otherFile, "y", O_TRUNC);
    ASSERT_TRUE(Arrives());
    Settle();
    ASSERT_EQ(MsgPortQueued(port), 2u);
    // Both messages wait on the same port, so EndNotify has to pick out its own and leave the
    // other queued.
    EndNotify(&mine);
    ASSERT_EQ(MsgPortQueued(port), 1u) << "only the ended request's message goes";
    auto *left = reinterpret_cast<NotifyMessage *>(GetMsg(port));
    EXPECT_EQ(left->nm_NReq, &other);
    ReplyMsg(&left->nm_ExecMessage);

    // The other request shares the directory's watch: it must still work.
    WriteFile(otherFile, "again", O_APPEND);
    ASSERT_TRUE(Arrives()) << "ending one request kept the other's watch";
    ReplyMsg(GetMsg(port));
    EndNotify(&other);
    EXPECT_EQ(ExecLiveBlocks(), blocks);
}

TEST_F(Notify, AMessageHeldAtEndNotifyIsFreedOnceReplied)
{
    NotifyRequest req;
    Watch(req, file);
    WriteFile(file, "x", O_APPEND);
    ASSERT_TRUE(Arrives());
    Message *held = GetMsg(port);
    // The message is already in the receiver's hands and cannot be taken back, so it has to
    // outlive its request until the reply.
    EndNotify(&req);
    ReplyMsg(held);  // still valid: the receiver had it
    // The blocks are counted only after another request has started and ended, so the test does
    // not demand that the reply itself frees the message.
    NotifyRequest next;
    Watch(next, file);
    EndNotify(&next);
    EXPECT_EQ(ExecLiveBlocks(), blocks) << "the held message was freed after its reply";
}

TEST_F(Notify, SignalRequestsRaiseTheirSignal)
{
    BYTE bit = AllocSignal(-1);
    ASSERT_GE(bit, 0);
    // Clears the bit, so a signal left from earlier cannot pass for the notification.
    SetSignal(0, 1u << bit);
    NotifyRequest req{};
    req.nr_Name = file.c_str();
    req.nr_Flags = NRF_SEND_SIGNAL;
    req.nr_stuff.nr_Signal.nr_Task = FindTask(nullptr);
    req.nr_stuff.nr_Signal.nr_SignalNum = static_cast<UBYTE>(bit);
    ASSERT_TRUE(StartNotify(&req));
    WriteFile(file, "x", O_APPEND);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // SetSignal with two zeros changes nothing and returns the current signals, so it can be used
    // to poll.
    while (!(SetSignal(0, 0) & (1u << bit)) && std::chrono::steady_clock::now() < end)
        PumpPollSources(20);
    // Returns the signals as they were and clears the bit in the same call.
    EXPECT_NE(SetSignal(0, 1u << bit) & (1u << bit), 0u);
    EndNotify(&req);
    // Freed only after EndNotify, so the request can no longer raise a bit that has been given
    // back.
    FreeSignal(bit);
}

TEST_F(Notify, RequestsThatCannotStart)
{
    std::string missing = dir + "/no-such-dir/file.txt";
    NotifyRequest req{};
    req.nr_Name = missing.c_str();
    req.nr_Flags = NRF_SEND_MESSAGE;
    req.nr_stuff.nr_Msg.nr_Port = port;
    EXPECT_FALSE(StartNotify(&req));
    // A missing directory is an error, unlike a missing file in an existing one.
    EXPECT_EQ(IoErr(), ERROR_DIR_NOT_FOUND);

    // Asks for messages but names no port to send them to, so the start must fail.
    NotifyRequest noPort{};
    noPort.nr_Name = file.c_str();
    noPort.nr_Flags = NRF_SEND_MESSAGE;
    EXPECT_FALSE(StartNotify(&noPort));
    EXPECT_EQ(ExecLiveBlocks(), blocks);
    EndNotify(&req);  // never started: harmless
}

}  // namespace
