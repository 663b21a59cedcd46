/*
 * Runs the reader thread with small reader functions in place of real drives and watches it
 * through the shared result object. The reader runs on its own thread, so counters and flags are
 * atomic, and the tests wait for a condition instead of a fixed time. Covered are the first read,
 * repetition, a failing read, a quick end and the sharing of one reader through a slot.
 */
#include "smart/smart_thread.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace std::chrono_literals;

std::vector<SmartInfo> list_of(const char* model) {
    SmartInfo info;
    info.model = model;
    return {info};
}

// Polls, never sleeps a fixed time to "make sure".
bool eventually(const std::function<bool()>& condition) {
    // The ten seconds are an upper limit for slow machines; a condition that already holds returns
    // at once.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(SmartThread, ReadsAtOnceThenAfterEachPause) {
    // Declared before the thread and therefore destroyed after it, so the reader does not touch a
    // dead counter.
    std::atomic<int> reads = 0;
    SmartReaderThread thread([&] { return list_of(++reads == 1 ? "erste" : "weitere"); }, 20ms);
    const auto result = thread.result();
    ASSERT_TRUE(eventually([&] { return result->deliveries() >= 1; }));
    ASSERT_TRUE(eventually([&] { return result->deliveries() >= 3; }));
    // Just the first read returns "erste", so after three deliveries the latest list must be a
    // later one.
    EXPECT_EQ(result->latest()->at(0).model, "weitere");
}

TEST(SmartThread, NothingBeforeTheFirstReadAndAFailedReadKeepsTheList) {
    std::atomic<int> reads = 0;
    std::atomic<bool> release = false;
    SmartReaderThread thread(
        [&]() -> std::vector<SmartInfo> {
            while (!release) std::this_thread::sleep_for(1ms);
            // The counter rises before the throw, so the failed read counts as a read but not as a
            // delivery.
            if (++reads == 2) throw std::runtime_error("Platte weg");
            return list_of(reads == 1 ? "eins" : "drei");
        },
        1ms);
    const auto result = thread.result();
    EXPECT_EQ(result->latest(), std::nullopt);
    release = true;
    ASSERT_TRUE(eventually([&] { return reads >= 3; }));
    // The counter reaches 3 inside the reader, before its list is delivered, so the list needs a
    // wait of its own. Until then "eins" from the first read is still there.
    ASSERT_TRUE(eventually([&] { return result->latest()->at(0).model == "drei"; }));
    EXPECT_GE(result->deliveries(), 2u);
}

TEST(SmartThread, EndingDoesNotWaitForThePause) {
    const auto started = std::chrono::steady_clock::now();
    {
        std::atomic<int> reads = 0;
        SmartReaderThread thread(
            [&] {
                ++reads;
                return list_of("x");
            },
            kSmartReadPause);
        // Waits until the first read has begun, so that the scope does not end before the thread
        // has worked at all.
        ASSERT_TRUE(eventually([&] { return reads == 1; }));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
}

TEST(SmartThread, OneReaderPerSlotSharedByEveryStart) {
    SmartThreadSlot slot;
    std::atomic<int> made = 0;
    const auto make = [&] {
        ++made;
        // Captures nothing, because the slot is declared first and so outlives the other locals.
        return SmartReaderThread::Reader([] { return list_of("x"); });
    };
    const auto tray_state = slot.start(make, 1h);
    const auto rebuilt_state = slot.start(make, 1h);  // e.g. after the card count changed
    EXPECT_EQ(tray_state, rebuilt_state);
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(eventually([&] { return rebuilt_state->latest().has_value(); }));
}

}  // namespace
}  // namespace tw
