// The scheduler without a display: order, pausing, (un)scheduling during a pass, the main-thread
// queue.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCScheduler.h"

using namespace cc;

namespace {
// Shared by the tickers and the queued functions, so one list shows their order relative to each
// other.
std::vector<std::string> g_calls;

class Ticker : public CCNode {
public:
    explicit Ticker(const char* name) : name(name) {}
    void update(float dt) override {
        g_calls.push_back(name);
        lastDt = dt;
        // Runs inside the scheduler's pass, which lets a test change the schedule while it is
        // being walked.
        if (action) {
            action();
        }
    }
    std::string name;
    float lastDt = -1;
    std::function<void()> action;
};
}  // namespace

TEST(SchedulerTest, OrderPrioritiesAndPausing) {
    g_calls.clear();
    CCScheduler* scheduler = new CCScheduler();
    Ticker a("a"), b("b"), c("c"), d("d");
    scheduler->scheduleUpdateForTarget(&a, 0, false);
    scheduler->scheduleUpdateForTarget(&b, 0, false);
    scheduler->scheduleUpdateForTarget(&c, -1, false);
    scheduler->scheduleUpdateForTarget(&d, 0, true);
    scheduler->scheduleUpdateForTarget(&a, 0, false);  // already scheduled: not twice
    scheduler->update(0.5f);
    // The lower number runs first, so c at -1 precedes a and b, which keep the order they were
    // scheduled in; d was scheduled paused and is skipped.
    EXPECT_EQ((std::vector<std::string>{"c", "a", "b"}), g_calls);
    EXPECT_FLOAT_EQ(0.5f, a.lastDt);
    EXPECT_TRUE(scheduler->isTargetPaused(&d));
    scheduler->resumeTarget(&d);
    scheduler->pauseTarget(&a);
    g_calls.clear();
    scheduler->update(0.1f);
    // Pausing drops a from the pass but not from the schedule, and the resumed d keeps its place
    // after b.
    EXPECT_EQ((std::vector<std::string>{"c", "b", "d"}), g_calls);
    // The tickers are locals, so each is taken off before the scheduler is released and before
    // they go out of scope.
    for (Ticker* t : {&a, &b, &c, &d}) {
        scheduler->unscheduleUpdateForTarget(t);
    }
    EXPECT_FALSE(scheduler->isScheduled(&a));
    scheduler->release();
}

TEST(SchedulerTest, SchedulingDuringAPassIsSafe) {
    g_calls.clear();
    CCScheduler* scheduler = new CCScheduler();
    Ticker a("a"), b("b"), c("c"), late("late");
    a.action = [&] {
        scheduler->unscheduleUpdateForTarget(&b);              // later one: must not run
        scheduler->scheduleUpdateForTarget(&late, -5, false);  // runs from the next pass on
        scheduler->unscheduleUpdateForTarget(&a);              // itself
    };
    scheduler->scheduleUpdateForTarget(&a, 0, false);
    scheduler->scheduleUpdateForTarget(&b, 0, false);
    scheduler->scheduleUpdateForTarget(&c, 0, false);
    scheduler->update(0);
    // a finishes its own call although it unscheduled itself, b is dropped before its turn, and c
    // after it is still reached.
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), g_calls);
    EXPECT_TRUE(scheduler->isScheduled(&late));
    EXPECT_FALSE(scheduler->isScheduled(&b));
    g_calls.clear();
    scheduler->update(0);
    // The late one has priority -5 and so comes before c, although it was scheduled last.
    EXPECT_EQ((std::vector<std::string>{"late", "c"}), g_calls);
    scheduler->unscheduleUpdateForTarget(&c);
    scheduler->unscheduleUpdateForTarget(&late);
    scheduler->release();
}

TEST(SchedulerTest, MainThreadQueueRunsFirstInOrder) {
    g_calls.clear();
    CCScheduler* scheduler = new CCScheduler();
    Ticker a("a");
    scheduler->scheduleUpdateForTarget(&a, 0, false);
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            scheduler->performFunctionInMainThread(
                [i] { g_calls.push_back("queued " + std::to_string(i)); });
        }
    });
    // Joining first makes the order certain: all three functions are queued before the one below
    // and before the pass.
    worker.join();
    scheduler->performFunctionInMainThread([&] {
        // Queued from a queued function: waits for the next pass.
        scheduler->performFunctionInMainThread([] { g_calls.push_back("next pass"); });
    });
    scheduler->update(0);
    EXPECT_EQ((std::vector<std::string>{"queued 0", "queued 1", "queued 2", "a"}), g_calls);
    g_calls.clear();
    scheduler->update(0);
    EXPECT_EQ((std::vector<std::string>{"next pass", "a"}), g_calls);
    scheduler->unscheduleUpdateForTarget(&a);
    scheduler->release();
}

TEST(SchedulerTest, DiscardedAndLeftoverFunctionsNeverRun) {
    bool ran = false;
    // Its use count tells how many closures holding a copy are still alive, which shows whether
    // the scheduler destroys the functions it drops.
    auto counted = std::make_shared<int>(0);
    CCScheduler* scheduler = new CCScheduler();
    scheduler->performFunctionInMainThread([&ran, counted] { ran = true; });
    scheduler->discardQueuedFunctions();
    // A pass after the discard proves that the function is gone and not merely put off.
    scheduler->update(0);
    EXPECT_FALSE(ran);
    scheduler->performFunctionInMainThread([&ran, counted] { ran = true; });
    // One for the local and one for the function just queued; a discarded function kept somewhere
    // would make it three.
    EXPECT_EQ(2, counted.use_count());
    scheduler->release();  // destroyed with the function still queued
    EXPECT_FALSE(ran);
    EXPECT_EQ(1, counted.use_count());
}
