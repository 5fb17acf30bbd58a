// Per-frame updates of nodes and the queue of work handed to the main thread from other threads
// (the HTTP client's deliveries). Plain C++: tests drive it with update(dt).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "engine/base/CCObject.h"

namespace cc {

class CCScheduler : public CCObject {
public:
    CCScheduler();
    ~CCScheduler() override;

    // One pass: first the main-thread queue (in the order queued), then update(dt) of every
    // scheduled, unpaused target in the order of scheduling. Targets scheduled or unscheduled
    // during the pass take effect safely (an unscheduled target is not called afterwards).
    void update(float dt);

    // The scheduler does not retain targets; a node unschedules itself on cleanup/destruction.
    void scheduleUpdateForTarget(CCObject* target, int priority, bool paused);
    void unscheduleUpdateForTarget(const CCObject* target);
    void pauseTarget(CCObject* target);
    void resumeTarget(CCObject* target);
    bool isTargetPaused(CCObject* target) const;
    bool isScheduled(const CCObject* target) const;

    // Thread-safe: may be called from any thread; the function runs on the main thread at the
    // start of the next update. Functions still queued when the scheduler is destroyed are
    // destroyed without being run.
    void performFunctionInMainThread(std::function<void()> function);
    // Drops queued functions without running them (used at shutdown).
    void discardQueuedFunctions();

private:
    struct Entry {
        CCObject* target;
        int priority;
        bool paused;
        bool removed;
    };
    Entry* findEntry(const CCObject* target);
    const Entry* findEntry(const CCObject* target) const;
    static void insertSorted(std::vector<Entry>& list, const Entry& entry);
    void compact();  // drops removed entries and merges those scheduled during a pass

    std::vector<Entry> m_updates;  // sorted by priority, ties in order of scheduling
    std::vector<Entry> m_added;    // scheduled while a pass runs; merged after it
    bool m_inUpdate = false;
    std::mutex m_queueMutex;
    std::vector<std::function<void()>> m_queue;
};

}  // namespace cc
