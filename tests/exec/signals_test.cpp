// Tasks and signals: one task per thread, signal allocation, Signal waking
// Wait and the wake descriptor.
#include "exec/exec.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Checks signal delivery between tasks, where a task is the record that belongs to a thread.
// Signals collect as bits in the task's signal word, which Wait and SetSignal read and clear,
// while a separate wake descriptor becomes readable so that poll can notice them. The helper here
// polls that descriptor, and a timeout of 0 only looks without waiting. The fixture empties both
// places before each test, as the main thread's task lives on from one test to the next. Where two
// threads take part, promises pass the task pointers across and fix the order of the steps.
bool Readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

// Each test starts with no signals pending in this task.
class Signals : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new value of 0 under a full mask clears all 32 bits. The descriptor needs its own
        // drain, since clearing the word is a separate step from emptying it.
        SetSignal(0, 0xFFFFFFFFu);
        TaskDrainWakeFD(FindTask(nullptr));
    }
};

TEST_F(Signals, EachThreadHasItsOwnTask)
{
    Task *me = FindTask(nullptr);
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(FindTask(nullptr), me);
    EXPECT_EQ(me->tc_Node.ln_Type, NT_TASK);
    Task *other = nullptr;
    std::thread([&] { other = FindTask(nullptr); }).join();
    EXPECT_NE(other, nullptr);
    // Only the addresses are compared; the other thread has ended, so its task must not be read
    // through this pointer.
    EXPECT_NE(other, me);
}

TEST_F(Signals, FindTaskByNameSeesOnlyLiveTasks)
{
    std::promise<Task *> named;
    std::promise<void> finish;
    std::thread t([&] {
        RenameTask(FindTask(nullptr), "exec test worker");
        named.set_value(FindTask(nullptr));
        // Keeps the thread, and with it the task, alive while the test looks it up and reads its
        // name.
        finish.get_future().wait();
    });
    Task *worker = named.get_future().get();
    EXPECT_EQ(FindTask("exec test worker"), worker);
    EXPECT_STREQ(worker->tc_Node.ln_Name, "exec test worker");
    EXPECT_EQ(FindTask("no such task"), nullptr);
    finish.set_value();
    t.join();
    EXPECT_EQ(FindTask("exec test worker"), nullptr) << "an ended thread's task is gone";
    // A signal to it now must be dropped, not written into freed memory.
    Signal(worker, SIGBREAKF_CTRL_C);
}

TEST_F(Signals, AllocSignalHandsOutOnlyUserBits)
{
    // A fresh thread has a fresh task, so using up all its signals leaves the main task's
    // allocation alone.
    std::thread([] {
        // Only this thread's task is touched.
        EXPECT_EQ(AllocSignal(SIGBREAKB_CTRL_C), -1) << "break signals are the system's";
        EXPECT_EQ(AllocSignal(3), -1);
        BYTE got[16];
        for (BYTE &g : got) {
            g = AllocSignal(-1);
            EXPECT_GE(g, 16);
            EXPECT_LE(g, 31);
        }
        EXPECT_EQ(AllocSignal(-1), -1) << "all sixteen are taken";
        for (int i = 0; i < 16; ++i) {
            for (int j = 0; j < i; ++j)
                EXPECT_NE(got[i], got[j]);
        }
        EXPECT_EQ(AllocSignal(20), -1) << "already taken";
        FreeSignal(20);
        EXPECT_EQ(AllocSignal(20), 20);
        FreeSignal(20);
        // Bit 20 is the only free one at this point, so asking for no particular signal must
        // return just that.
        EXPECT_EQ(AllocSignal(-1), 20);
    }).join();
}

TEST_F(Signals, AllocatedSignalStartsClear)
{
    BYTE sig = AllocSignal(-1);
    ASSERT_GE(sig, 16);
    FreeSignal(sig);
    // The bit is set while nobody owns it; the allocation that follows has to clear it, or the new
    // owner would see a signal it was never sent.
    Signal(FindTask(nullptr), 1u << sig);
    EXPECT_EQ(AllocSignal(sig), sig);
    EXPECT_EQ(SetSignal(0, 0) & (1u << sig), 0u);
    FreeSignal(sig);
}

// The expected result is (before & ~mask) | (newSignals & mask). With before 0x1, new 0x00F000F0
// and mask 0x00FF0000, the old 0x1 survives, only 0x00F00000 of the new bits passes, and after is
// 0x00F00001.
struct SetSignalCase {
    ULONG before, newSignals, mask, after;
};

class SetSignalSemantics : public Signals, public ::testing::WithParamInterface<SetSignalCase> {};

TEST_P(SetSignalSemantics, ReturnsOldWordAndChangesOnlyMaskedBits)
{
    SetSignalCase c = GetParam();
    // The full mask replaces the whole word, so the case starts from exactly before, whatever the
    // fixture or an earlier step left.
    SetSignal(c.before, 0xFFFFFFFFu);
    EXPECT_EQ(SetSignal(c.newSignals, c.mask), c.before);
    // With mask 0 nothing changes, which makes this call a plain read of the word.
    EXPECT_EQ(SetSignal(0, 0), c.after);
}

INSTANTIATE_TEST_SUITE_P(Signals, SetSignalSemantics,
                         ::testing::Values(SetSignalCase{0, 0, 0, 0},                           // read only
                                           SetSignalCase{0x1000, 0, 0, 0x1000},                 // mask 0 changes nothing
                                           SetSignalCase{0x1000, 0, 0x1000, 0},                 // clear one
                                           SetSignalCase{0x3000, 0, 0x1000, 0x2000},            // clear only the masked
                                           SetSignalCase{0x1, 0x00F000F0, 0x00FF0000, 0x00F00001},     // unmasked new bits ignored
                                           SetSignalCase{0x0F, 0xF0, 0xFF, 0xF0},               // set and clear at once
                                           SetSignalCase{0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0}));

TEST_F(Signals, SignalWakesWaitInAnotherThread)
{
    BYTE sig = AllocSignal(-1);
    ASSERT_GE(sig, 16);
    Task *me = FindTask(nullptr);
    ULONG mask = (1u << sig) | SIGBREAKF_CTRL_C;
    // The pauses give the main thread time to be blocked in Wait, first when the unrelated signal
    // arrives and again when the awaited one does.
    std::thread sender([me, sig] {
        std::this_thread::sleep_for(50ms);
        Signal(me, SIGBREAKF_CTRL_E);  // not waited for: must not end the wait
        std::this_thread::sleep_for(50ms);
        Signal(me, 1u << sig);
    });
    ULONG got = Wait(mask);
    sender.join();
    EXPECT_EQ(got, 1u << sig);
    ULONG left = SetSignal(0, 0);
    EXPECT_EQ(left & (1u << sig), 0u) << "Wait clears what it returns";
    EXPECT_NE(left & SIGBREAKF_CTRL_E, 0u) << "signals not waited for stay";
    FreeSignal(sig);
}

TEST_F(Signals, WaitReturnsAtOnceForPendingSignals)
{
    Signal(FindTask(nullptr), SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_D | SIGBREAKF_CTRL_F);
    EXPECT_EQ(Wait(SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_D), SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_D);
    // Wait took both requested bits in one call, and F, which was not in its mask, is still
    // pending.
    EXPECT_EQ(SetSignal(0, 0), SIGBREAKF_CTRL_F);
}

TEST_F(Signals, PingPongLosesNoWakeUps)
{
    // Two tasks hand a signal back and forth; a lost wake-up hangs one of
    // them, which the timeout on the future turns into a failure.
    Task *main = FindTask(nullptr);
    std::promise<Task *> partner;
    auto done = std::async(std::launch::async, [&] {
        partner.set_value(FindTask(nullptr));
        // Signals are bits and not counters, so two sent before a Wait would merge into one.
        // Strict alternation avoids that: each side sends again only after it has the other's
        // answer.
        for (int i = 0; i < 2000; ++i) {
            Wait(SIGBREAKF_CTRL_D);
            Signal(main, SIGBREAKF_CTRL_E);
        }
    });
    Task *other = partner.get_future().get();
    for (int i = 0; i < 2000; ++i) {
        Signal(other, SIGBREAKF_CTRL_D);
        Wait(SIGBREAKF_CTRL_E);
    }
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
}

TEST_F(Signals, BreakMakesTheWakeDescriptorReadable)
{
    std::promise<Task *> started;
    std::promise<void> sent;
    auto result = std::async(std::launch::async, [&] {
        Task *me = FindTask(nullptr);
        int fd = TaskWakeFD(me);
        // Looked at before the task pointer is handed out, because the main thread may send the
        // break as soon as it has it.
        bool early = fd >= 0 && Readable(fd, 0);
        // Comes before the early returns, so the main thread gets its pointer even when the checks
        // fail; the reason then travels back as the result string.
        started.set_value(me);
        if (fd < 0)
            return std::string("no descriptor");
        if (early)
            return std::string("readable before any signal");
        sent.get_future().wait();
        if (!Readable(fd, 5000))
            return std::string("break did not wake poll");
        TaskDrainWakeFD(me);
        // SetSignal returns the old word and clears the break bit. That the bit is still there
        // shows that draining the descriptor does not consume the signal.
        if (!(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C))
            return std::string("break not in the signal word");
        if (Readable(fd, 0))
            return std::string("still readable after draining");
        return std::string("ok");
    });
    Task *worker = started.get_future().get();
    Signal(worker, SIGBREAKF_CTRL_C);
    sent.set_value();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), "ok");
}

TEST_F(Signals, SignalsSentBeforeThePollAreNotLost)
{
    Task *me = FindTask(nullptr);
    int fd = TaskWakeFD(me);
    ASSERT_GE(fd, 0);
    // The join ensures the signal has been sent before the first poll, so readiness has to be
    // remembered and not just seen by a poll in progress.
    std::thread([me] { Signal(me, SIGBREAKF_CTRL_C); }).join();
    EXPECT_TRUE(Readable(fd, 1000));
    TaskDrainWakeFD(me);
    EXPECT_FALSE(Readable(fd, 0));
    // The descriptor is already drained, yet Wait returns at once because the bit is still pending
    // in the signal word.
    EXPECT_EQ(Wait(SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
}

}  // namespace
