// Message ports and I/O requests from AllocSysObject, and the poll sources
// the platform's services wait on.
#include "exec/exec.h"
#include "utility/utility.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Hands the null of a failed allocation on to the caller, which lets a test keep asking until the
// task has no signal left for another port.
MsgPort *NewPort() { return static_cast<MsgPort *>(AllocSysObject(ASOT_PORT, nullptr)); }

class Ports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears all 32 signal bits of the test's task, since the tests run on one task and a bit
        // left set by an earlier one would look like a message here.
        SetSignal(0, 0xFFFFFFFFu);
        liveBlocks = ExecLiveBlocks();
    }
    // Compares with the count taken before the test body, so each test has to free what it
    // allocates, and a failed allocation must leave nothing behind.
    void TearDown() override { EXPECT_EQ(ExecLiveBlocks(), liveBlocks) << "a port or request leaked"; }
    size_t liveBlocks = 0;
};

TEST_F(Ports, MessagesArriveInOrderAndSignalTheOwner)
{
    MsgPort *port = NewPort();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->mp_SigTask, FindTask(nullptr));
    // mp_SigBit is a bit number, not a mask: bit 16, for example, gives 0x10000.
    ULONG bit = 1u << port->mp_SigBit;
    EXPECT_EQ(SetSignal(0, 0) & bit, 0u) << "a fresh port's signal starts clear";

    Message a{}, b{};
    PutMsg(port, &a);
    PutMsg(port, &b);
    EXPECT_EQ(a.mn_Node.ln_Type, NT_MESSAGE);
    EXPECT_EQ(MsgPortQueued(port), 2u);
    // SetSignal returns the old signals and clears this bit. WaitPort below therefore has to look
    // at the queue first; waiting for the signal alone would block forever.
    EXPECT_NE(SetSignal(0, bit) & bit, 0u);
    EXPECT_EQ(WaitPort(port), &a) << "WaitPort leaves the message queued";
    EXPECT_EQ(GetMsg(port), &a);
    EXPECT_EQ(GetMsg(port), &b);
    EXPECT_EQ(GetMsg(port), nullptr);
    FreeSysObject(ASOT_PORT, port);
}

TEST_F(Ports, FreeingAPortGivesItsSignalBack)
{
    std::vector<MsgPort *> ports;
    // Ends on the first null, so the vector's size is the number of ports one task can hold at
    // once.
    while (MsgPort *p = NewPort())
        ports.push_back(p);
    ASSERT_FALSE(ports.empty());
    size_t most = ports.size();
    for (MsgPort *p : ports)
        FreeSysObject(ASOT_PORT, p);
    ports.clear();
    while (MsgPort *p = NewPort())
        ports.push_back(p);
    EXPECT_EQ(ports.size(), most) << "every signal came back";
    for (MsgPort *p : ports)
        FreeSysObject(ASOT_PORT, p);
}

TEST_F(Ports, ReplyGoesToTheReplyPortOrMarksTheMessage)
{
    MsgPort *port = NewPort();
    MsgPort *replies = NewPort();
    Message withPort{};
    withPort.mn_ReplyPort = replies;
    Message without{};
    PutMsg(port, &withPort);
    PutMsg(port, &without);
    // Messages come off in the order they went on, so this replies to withPort and the next line
    // to the message whose reply port is null. That one is only marked as replied, which is why
    // replies is empty after one GetMsg.
    ReplyMsg(GetMsg(port));
    ReplyMsg(GetMsg(port));
    EXPECT_EQ(GetMsg(replies), &withPort);
    EXPECT_EQ(withPort.mn_Node.ln_Type, NT_REPLYMSG);
    EXPECT_EQ(without.mn_Node.ln_Type, NT_REPLYMSG);
    EXPECT_EQ(MsgPortQueued(replies), 0u);
    FreeSysObject(ASOT_PORT, replies);
    FreeSysObject(ASOT_PORT, port);
}

TEST_F(Ports, WaitPortWakesForAMessageFromAnotherThread)
{
    MsgPort *port = NewPort();
    constexpr int kCount = 200;
    // Sized once and never grown: the port links the messages themselves, so their addresses must
    // not change while they are queued.
    std::vector<Message> messages(kCount);
    std::thread sender([&] {
        for (Message &m : messages) {
            PutMsg(port, &m);
            // The pause after message 100 gives the receiver time to empty the queue and really
            // block in WaitPort, so both the ready and the sleeping path are taken.
            if (&m == &messages[kCount / 2])
                std::this_thread::sleep_for(20ms);
        }
    });
    int got = 0;
    while (got < kCount) {
        ASSERT_NE(WaitPort(port), nullptr);
        // One signal can stand for several messages, so the queue is emptied before waiting again.
        while (Message *m = GetMsg(port)) {
            EXPECT_EQ(m, &messages[got]) << "order kept across threads";
            ++got;
        }
    }
    sender.join();
    FreeSysObject(ASOT_PORT, port);
}

TEST_F(Ports, IORequestSizeLengthAndReplyPort)
{
    MsgPort *port = NewPort();
    // The size of 52 depends on the pointer width: where an IORequest is larger than that, the
    // request grows to sizeof(IORequest), otherwise 52 is kept.
    struct Case {
        IPTR asked;
        size_t expected;
    } cases[] = {
        {0, sizeof(IORequest)},  // never smaller than a request
        {sizeof(IORequest), sizeof(IORequest)},
        {52, 52 < sizeof(IORequest) ? sizeof(IORequest) : 52},
        {400, 400},
    };
    for (const Case &c : cases) {
        auto *req = static_cast<IORequest *>(AllocSysObjectTags(ASOT_IOREQUEST, ASOIOR_Size, c.asked,
                                                                ASOIOR_ReplyPort, port));
        ASSERT_NE(req, nullptr) << c.asked;
        EXPECT_EQ(req->io_Message.mn_Length, c.expected) << c.asked;
        EXPECT_EQ(req->io_Message.mn_ReplyPort, port);
        EXPECT_EQ(req->io_Device, nullptr);
        FreeSysObject(ASOT_IOREQUEST, req);
    }
    // 0x10000 is 65536, one more than the 16-bit mn_Length can hold, so the request is refused
    // instead of getting a length of 0.
    EXPECT_EQ(AllocSysObjectTags(ASOT_IOREQUEST, ASOIOR_Size, 0x10000), nullptr)
        << "mn_Length could not hold the size";
    FreeSysObject(ASOT_PORT, port);
}

TEST_F(Ports, AllocationFailureGivesNullAndLeaksNothing)
{
    ExecFailAllocation(nullptr, 1);
    EXPECT_EQ(NewPort(), nullptr);
    // Armed anew for each call, as the count of 1 covers just the next allocation. The final 0
    // turns the failures off for later tests.
    ExecFailAllocation(nullptr, 1);
    EXPECT_EQ(AllocSysObject(ASOT_IOREQUEST, nullptr), nullptr);
    ExecFailAllocation(nullptr, 0);
}

TEST_F(Ports, UnknownDeviceDoesNotOpen)
{
    auto *req = static_cast<IORequest *>(AllocSysObject(ASOT_IOREQUEST, nullptr));
    EXPECT_EQ(OpenDevice("no.device", 0, req, 0), IOERR_OPENFAIL);
    // The error is both returned and stored in the request, and io_Device stays null, which marks
    // the request as unopened for DoIO and CloseDevice.
    EXPECT_EQ(req->io_Error, IOERR_OPENFAIL);
    EXPECT_EQ(req->io_Device, nullptr);
    EXPECT_EQ(DoIO(req), IOERR_OPENFAIL) << "an unopened request runs nothing";
    CloseDevice(req);  // harmless
    FreeSysObject(ASOT_IOREQUEST, req);
}

// ---------------------------------------------------------------- poll sources

struct Counter {
    int fd;
    int calls = 0;
    // One read returns an eventfd's whole count and resets it to zero, so a single call is enough
    // however often it was poked. The descriptor is non-blocking, so reading an empty one returns
    // at once.
    void Drain()
    {
        uint64_t v;
        (void)!read(fd, &v, sizeof v);
    }
};

// Without the drain the descriptor would stay readable and the source would run again at the next
// pump.
void CountAndDrain(int, APTR data)
{
    auto *c = static_cast<Counter *>(data);
    ++c->calls;
    c->Drain();
}

class PollSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (Counter &c : counters)
            c.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    void TearDown() override
    {
        for (Counter &c : counters) {
            // Removed before the close, so that no source refers to a closed descriptor number.
            // Some tests never add a source or have already removed it, so removal has to accept
            // an unknown descriptor.
            RemPollSource(c.fd);
            close(c.fd);
        }
    }
    static void Poke(int fd)
    {
        uint64_t one = 1;
        (void)!write(fd, &one, sizeof one);
    }
    Counter counters[2];
};

TEST_F(PollSources, OnlyReadySourcesRunAndOnlyInsideThePump)
{
    for (Counter &c : counters)
        AddPollSource(c.fd, CountAndDrain, &c);
    EXPECT_EQ(PumpPollSources(0), 0);
    Poke(counters[1].fd);
    EXPECT_EQ(counters[1].calls, 0) << "nothing runs outside the pump";
    EXPECT_EQ(PumpPollSources(1000), 1);
    EXPECT_EQ(counters[0].calls, 0);
    EXPECT_EQ(counters[1].calls, 1);
    RemPollSource(counters[1].fd);
    // The descriptor is readable again, so the 0 below comes from the removal and not from a lack
    // of data.
    Poke(counters[1].fd);
    EXPECT_EQ(PumpPollSources(0), 0) << "a removed source no longer runs";
}

// A callback that removes another ready source: the removed one must not run.
struct Remover {
    int other;
    int calls = 0;
};
void RemoveOther(int fd, APTR data)
{
    auto *r = static_cast<Remover *>(data);
    ++r->calls;
    uint64_t v;
    (void)!read(fd, &v, sizeof v);
    RemPollSource(r->other);
}

// Both sources are ready and each callback removes the other, so whichever runs first must be the
// only one. The sum of calls is checked because the order is left open.
TEST_F(PollSources, ACallbackMayRemoveAnotherSource)
{
    Remover first{counters[1].fd};
    Remover second{counters[0].fd};
    AddPollSource(counters[0].fd, RemoveOther, &first);
    AddPollSource(counters[1].fd, RemoveOther, &second);
    Poke(counters[0].fd);
    Poke(counters[1].fd);
    EXPECT_EQ(PumpPollSources(1000), 1);
    EXPECT_EQ(first.calls + second.calls, 1);
}

TEST_F(PollSources, ASignalEndsAnEndlessWait)
{
    AddPollSource(counters[0].fd, CountAndDrain, &counters[0]);
    Task *me = FindTask(nullptr);
    BYTE bit = AllocSignal(-1);
    ASSERT_GE(bit, 0);
    std::thread t([&] {
        // Lets the main thread reach the pump first. Should the signal come earlier, it is still
        // pending and must end the wait just the same.
        std::this_thread::sleep_for(30ms);
        Signal(me, 1u << bit);
    });
    auto start = std::chrono::steady_clock::now();
    // The result counts callbacks, so a wait ended by a signal returns 0.
    EXPECT_EQ(PumpPollSources(-1), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    t.join();
    EXPECT_NE(SetSignal(0, 1u << bit) & (1u << bit), 0u) << "the signal itself stays for the caller";
    EXPECT_EQ(PumpPollSources(0), 0) << "the wake descriptor was emptied";
    FreeSignal(bit);
}

}  // namespace
