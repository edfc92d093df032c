// Semaphores: exclusive against shared between tasks, nesting, Attempt*.
#include "exec/exec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Exercises one semaphore from the test's own task and from helper threads, each of which counts
// as a separate task. The fixture gives each test a freshly initialised record and deletes it at
// the end. Questions with an instant answer go through a joined helper thread that tries and lets
// go again. Calls that should block run under std::async, where the test first sees that they are
// still stuck, then releases its own hold, and only then collects the result.
class Semaphores : public ::testing::Test {
protected:
    void SetUp() override { InitSemaphore(&sem); }
    void TearDown() override { DeleteSemaphore(&sem); }

    // What an Attempt* gives in another task (thread), which releases again
    // what it got.
    ULONG AttemptElsewhere(ULONG (*attempt)(SignalSemaphore *))
    {
        ULONG got = 0;
        // The join makes the write to got visible here and keeps the captured references alive.
        // The release sits inside the thread because a hold belongs to the task that took it.
        std::thread([&] {
            got = attempt(&sem);
            if (got)
                ReleaseSemaphore(&sem);
        }).join();
        return got;
    }

    // Starts fn in another task and tells whether it finished within a short
    // time; the caller must make it finish in the end and join.
    static bool FinishesSoon(std::future<void> &f) { return f.wait_for(200ms) == std::future_status::ready; }

    SignalSemaphore sem;
};

TEST_F(Semaphores, InitSetsUpTheRecord)
{
    EXPECT_EQ(sem.ss_Link.ln_Type, NT_SEMAPHORE);
    EXPECT_NE(sem.ss_Private, nullptr);
    EXPECT_EQ(sem.ss_Owner, nullptr);
}

TEST_F(Semaphores, ExclusiveNestsInItsOwnerAndShutsOthersOut)
{
    ObtainSemaphore(&sem);
    ObtainSemaphore(&sem);
    EXPECT_EQ(AttemptSemaphore(&sem), 1u) << "the owner nests";
    ObtainSemaphoreShared(&sem);  // an exclusive owner taking it shared nests too
    EXPECT_EQ(AttemptSemaphoreShared(&sem), 1u);
    EXPECT_EQ(sem.ss_Owner, FindTask(nullptr));
    // Two obtains, one attempt, one shared obtain and one shared attempt make five levels, so the
    // loop's four releases below still leave one.
    EXPECT_EQ(sem.ss_NestCount, 5);
    EXPECT_EQ(AttemptElsewhere(AttemptSemaphore), 0u);
    EXPECT_EQ(AttemptElsewhere(AttemptSemaphoreShared), 0u);
    for (int i = 0; i < 4; ++i)
        ReleaseSemaphore(&sem);
    EXPECT_EQ(AttemptElsewhere(AttemptSemaphore), 0u) << "still held once";
    ReleaseSemaphore(&sem);
    EXPECT_EQ(sem.ss_Owner, nullptr);
    EXPECT_EQ(AttemptElsewhere(AttemptSemaphore), 1u);
}

TEST_F(Semaphores, SharedHoldersExcludeOnlyExclusive)
{
    ObtainSemaphoreShared(&sem);
    ObtainSemaphoreShared(&sem);
    // The helper gives back its own shared hold before it ends, so the two holds of this task are
    // unchanged for the next check.
    EXPECT_EQ(AttemptElsewhere(AttemptSemaphoreShared), 1u);
    EXPECT_EQ(AttemptElsewhere(AttemptSemaphore), 0u);
    ReleaseSemaphore(&sem);
    EXPECT_EQ(AttemptElsewhere(AttemptSemaphore), 0u) << "still held shared once";
    ReleaseSemaphore(&sem);
    EXPECT_EQ(AttemptElsewhere(AttemptSemaphore), 1u);
}

TEST_F(Semaphores, ObtainBlocksUntilReleased)
{
    ObtainSemaphoreShared(&sem);
    std::atomic<bool> inside{false};
    auto writer = std::async(std::launch::async, [&] {
        ObtainSemaphore(&sem);
        inside = true;
        ReleaseSemaphore(&sem);
    });
    EXPECT_FALSE(FinishesSoon(writer)) << "exclusive got in past a shared holder";
    EXPECT_FALSE(inside);
    // This must come before writer.get(), since the writer cannot finish while the shared hold
    // stands and the two would wait for each other forever.
    ReleaseSemaphore(&sem);
    writer.get();
    EXPECT_TRUE(inside);

    // Now the other way round: this task holds exclusively and the newcomer asks for shared.
    ObtainSemaphore(&sem);
    auto reader = std::async(std::launch::async, [&] {
        ObtainSemaphoreShared(&sem);
        ReleaseSemaphore(&sem);
    });
    EXPECT_FALSE(FinishesSoon(reader)) << "shared got in past an exclusive holder";
    ReleaseSemaphore(&sem);
    reader.get();
}

TEST_F(Semaphores, WaitingWriterIsNotStarvedByNewReaders)
{
    ObtainSemaphoreShared(&sem);
    auto writer = std::async(std::launch::async, [&] {
        ObtainSemaphore(&sem);
        ReleaseSemaphore(&sem);
    });
    // Give the writer time to queue; a newcomer must now wait behind it.
    EXPECT_FALSE(FinishesSoon(writer));
    // Only a shared hold exists here, so what turns the newcomer away is the queued writer.
    // Without that rule a stream of readers could keep the writer out.
    EXPECT_EQ(AttemptElsewhere(AttemptSemaphoreShared), 0u);
    // The reader already in nests without waiting.
    EXPECT_EQ(AttemptSemaphoreShared(&sem), 1u);
    // One release for the obtain and one for the nested attempt; the writer gets in after the
    // second.
    ReleaseSemaphore(&sem);
    ReleaseSemaphore(&sem);
    writer.get();
}

TEST_F(Semaphores, ExclusiveHoldersNeverOverlap)
{
    // Deliberately not atomic: the exclusive lock alone has to protect it, so a broken lock can
    // show up as lost increments.
    int counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    auto work = [&](bool shared) {
        for (int i = 0; i < 2000; ++i) {
            if (shared) {
                ObtainSemaphoreShared(&sem);
                (void)counter;
                ReleaseSemaphore(&sem);
                continue;
            }
            ObtainSemaphore(&sem);
            // fetch_add returns the value before the addition, so anything but 0 means another
            // exclusive holder is between here and the fetch_sub.
            if (inside.fetch_add(1) != 0)
                overlap = true;
            ++counter;
            inside.fetch_sub(1);
            ReleaseSemaphore(&sem);
        }
    };
    std::thread a(work, false), b(work, false), c(work, true), d(work, false);
    a.join();
    b.join();
    c.join();
    d.join();
    EXPECT_FALSE(overlap);
    // Three exclusive workers add 2000 each; the shared worker c adds nothing.
    EXPECT_EQ(counter, 6000);
}

using SemaphoresDeathTest = Semaphores;

TEST_F(SemaphoresDeathTest, ReleasingWhatYouDoNotHoldAborts)
{
    // EXPECT_DEATH runs the statement in a child process and matches its error output, so the
    // abort does not end the test run.
    EXPECT_DEATH(ReleaseSemaphore(&sem), "does not hold it");
    ObtainSemaphore(&sem);
    // Held by this task, not by another one.
    EXPECT_DEATH(std::thread([&] { ReleaseSemaphore(&sem); }).join(), "does not hold it");
    // The death happened in the child process, so the hold taken above still exists here and has
    // to be given back.
    ReleaseSemaphore(&sem);
}

}  // namespace
