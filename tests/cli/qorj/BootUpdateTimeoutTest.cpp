// The timed wait of one boot-code update, in a copy of the tool built with a
// short tick and a small tick limit. Also built under ThreadSanitizer.

#include "FakeQorjLibrary.h"
#include "MekQorj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A gate that fake library calls wait at until the test opens it.
class Gate {
public:
    // Blocks until open() has run; the predicate also returns at once if the gate was opened
    // before the wait began, and it guards against spurious wakeups.
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void open()
    {
        {
            // The flag is set under the mutex so that a waiter between its check and its sleep
            // cannot miss it; the notify comes after the lock is released.
            const std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// A library answer with status 0, which the quick-worker test expects to come back as result 0.
Json::Value success()
{
    Json::Value response(Json::objectValue);
    response["status"] = 0;
    return response;
}

// The spinner of a wait that runs out: one character per tick, limit + 2 ticks.
std::string fullSpinner()
{
    static const char kSpinner[] = "|/-\\";
    std::string spinner;
    for (int tick = 0; tick < qorj::qorj_tick_limit + 2; ++tick)
        spinner += std::string(1, kSpinner[tick % 4]) + "\r";
    return spinner;
}

const char kTimedOut[] = "Error: Boot update has timed out, please try later\n";

std::chrono::milliseconds fullWait()
{
    // (limit + 2) ticks times the microseconds per tick, truncated to whole milliseconds; with a
    // limit of 10 and 50000 µs ticks this is 12 * 50000 / 1000 = 600 ms. Truncation keeps it at or
    // below the real wait, so the EXPECT_GE in the timeout test holds.
    return std::chrono::milliseconds((qorj::qorj_tick_limit + 2) * qorj::qorj_tick_microseconds /
                                     1000);
}

TEST(BootUpdateWait, TestBuildUsesAShortTick)
{
    // Fails if the tick constants make the full wait of each timeout test reach two seconds.
    EXPECT_LT(fullWait(), std::chrono::seconds(2));
}

TEST(BootUpdateWait, QuickWorkerEndsTheWaitWithoutSpinner)
{
    Json::Value seen;
    FakeQorjLibrary library;
    library.updateFlash = [&seen](const Json::Value& request) {
        seen = request;
        return success();
    };
    testing::internal::CaptureStdout();
    const auto start = Clock::now();
    EXPECT_EQ(qorj::qorj_mek_boot_update_progress_indicator("20:00:00:10:9b:1c:2d:01", "img"), 0);
    // Returning well before the full wait shows that the wait ends when the worker does, not at
    // the tick limit; the empty output shows that no spinner was drawn.
    EXPECT_LT(Clock::now() - start, fullWait());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(seen["indexStr"].asString(), "20:00:00:10:9b:1c:2d:01");
    EXPECT_EQ(seen["file"].asString(), "img");
}

TEST(BootUpdateWait, FailureComesBackAsTheLibraryCodeAfterItsMessage)
{
    FakeQorjLibrary library;
    library.updateFlash = [](const Json::Value&) {
        Json::Value response(Json::objectValue);
        response["status"] = 7;
        // The %s and %n must come out exactly as written, which the expected output below checks.
        response["message"] = "flash %s busy %n";
        return response;
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(qorj::qorj_mek_boot_update_progress_indicator("a", "img"), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: flash %s busy %n\n");
}

TEST(BootUpdateWait, CallThatNeverReturnsTimesOutAfterLimitPlusTwoTicks)
{
    Gate gate;
    FakeQorjLibrary library;
    library.updateFlash = [&gate](const Json::Value&) {
        // The worker stays blocked here, so the wait can only end by running out of ticks.
        gate.wait();
        return success();
    };
    testing::internal::CaptureStdout();
    const auto start = Clock::now();
    EXPECT_EQ(qorj::qorj_mek_boot_update_progress_indicator("a", "img"), ETIMEDOUT);
    EXPECT_GE(Clock::now() - start, fullWait());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), fullSpinner() + kTimedOut);
    // The blocked worker is left behind and counted as running, until the gate is opened at the
    // end and the fake's destructor waits for it to return.
    EXPECT_TRUE(qorj::qorj_any_worker_abandoned());
    EXPECT_EQ(qorj::qorj_abandoned_workers_running(), 1);
    gate.open();
}

TEST(BootUpdateWait, LateCompletionDoesNotEndTheNextWait)
{
    Gate first;
    Gate second;
    std::atomic<bool> firstReturned{false};
    FakeQorjLibrary library;
    // The index string chooses the gate, so each update's worker blocks on its own gate.
    library.updateFlash = [&](const Json::Value& request) {
        if (request["indexStr"].asString() == "first") {
            first.wait();
            firstReturned = true;
            return success();
        }
        second.wait();
        return success();
    };

    testing::internal::CaptureStdout();
    EXPECT_EQ(qorj::qorj_mek_boot_update_progress_indicator("first", "img"), ETIMEDOUT);
    // The first worker completes a little into the second update's wait.
    std::thread releaser([&first] {
        // The first worker returns about a third of the way into the second wait; its late success
        // must not end that wait, which still times out.
        std::this_thread::sleep_for(fullWait() / 3);
        first.open();
    });
    EXPECT_EQ(qorj::qorj_mek_boot_update_progress_indicator("second", "img"), ETIMEDOUT);
    releaser.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              fullSpinner() + kTimedOut + fullSpinner() + kTimedOut);
    EXPECT_TRUE(firstReturned);
    // Only the second worker is still counted as running, so the first one stopped being counted
    // once it returned.
    EXPECT_EQ(qorj::qorj_abandoned_workers_running(), 1);
    second.open();
}

// Has pthread_create's signature but returns EAGAIN without creating a thread.
int refuseToStart(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
{
    return EAGAIN;
}

TEST(BootUpdateWait, WorkerThatCannotStartFailsAtOnceWithoutJoin)
{
    std::atomic<bool> called{false};
    FakeQorjLibrary library;
    library.updateFlash = [&called](const Json::Value&) {
        called = true;
        return success();
    };
    // The real hook is put back before the last check; EXPECT does not abort the test, so the
    // restore runs even if an expectation fails.
    const auto restore = qorj::qorj_create_worker;
    qorj::qorj_create_worker = refuseToStart;
    testing::internal::CaptureStdout();
    const auto start = Clock::now();
    // The creation error itself comes back, at once, with no spinner and no thread to join.
    EXPECT_EQ(qorj::qorj_mek_boot_update_progress_indicator("a", "img"), EAGAIN);
    EXPECT_LT(Clock::now() - start, fullWait());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    qorj::qorj_create_worker = restore;
    EXPECT_FALSE(called);
}

}  // namespace
