// Per-frame updates and the main-thread work queue.
#include "engine/nodes/CCScheduler.h"

#include <algorithm>

#include "engine/nodes/CCNode.h"

namespace cc {

CCScheduler::CCScheduler() {}

CCScheduler::~CCScheduler() {
    discardQueuedFunctions();
}

CCScheduler::Entry* CCScheduler::findEntry(const CCObject* target) {
    for (Entry& e : m_updates) {
        if (e.target == target && !e.removed) {
            return &e;
        }
    }
    for (Entry& e : m_added) {
        if (e.target == target && !e.removed) {
            return &e;
        }
    }
    return nullptr;
}

const CCScheduler::Entry* CCScheduler::findEntry(const CCObject* target) const {
    return const_cast<CCScheduler*>(this)->findEntry(target);
}

void CCScheduler::insertSorted(std::vector<Entry>& list, const Entry& entry) {
    // Lower priority numbers first; equal priorities keep the order of scheduling.
    auto pos =
        std::upper_bound(list.begin(), list.end(), entry,
                         [](const Entry& a, const Entry& b) { return a.priority < b.priority; });
    list.insert(pos, entry);
}

void CCScheduler::scheduleUpdateForTarget(CCObject* target, int priority, bool paused) {
    if (!target) {
        return;
    }
    if (Entry* existing = findEntry(target)) {
        // Already scheduled: only the paused state follows the new request.
        existing->paused = paused;
        return;
    }
    Entry entry{target, priority, paused, false};
    if (m_inUpdate) {
        // Inserting into m_updates would shift the entries the running pass is walking.
        m_added.push_back(entry);
    } else {
        insertSorted(m_updates, entry);
    }
}

void CCScheduler::unscheduleUpdateForTarget(const CCObject* target) {
    Entry* entry = findEntry(target);
    while (entry) {
        entry->removed = true;
        entry = findEntry(target);
    }
    if (!m_inUpdate) {
        compact();
    }
}

void CCScheduler::pauseTarget(CCObject* target) {
    if (Entry* e = findEntry(target)) {
        e->paused = true;
    }
}

void CCScheduler::resumeTarget(CCObject* target) {
    if (Entry* e = findEntry(target)) {
        e->paused = false;
    }
}

bool CCScheduler::isTargetPaused(CCObject* target) const {
    const Entry* e = findEntry(target);
    return e && e->paused;
}

bool CCScheduler::isScheduled(const CCObject* target) const {
    return findEntry(target) != nullptr;
}

void CCScheduler::compact() {
    m_updates.erase(std::remove_if(m_updates.begin(), m_updates.end(),
                                   [](const Entry& e) { return e.removed; }),
                    m_updates.end());
    std::vector<Entry> added;
    added.swap(m_added);
    for (const Entry& e : added) {
        if (!e.removed) {
            insertSorted(m_updates, e);
        }
    }
}

void CCScheduler::update(float dt) {
    std::vector<std::function<void()>> queued;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        queued.swap(m_queue);
    }
    for (std::function<void()>& function : queued) {
        function();
    }
    queued.clear();

    const bool outerPass = !m_inUpdate;
    m_inUpdate = true;
    // Index-based: entries are only flagged (never erased or inserted) while the pass runs, so a
    // target unscheduled by an earlier one is skipped and nothing is called twice or left out.
    for (std::size_t i = 0; i < m_updates.size(); ++i) {
        if (m_updates[i].removed || m_updates[i].paused) {
            continue;
        }
        if (CCNode* node = dynamic_cast<CCNode*>(m_updates[i].target)) {
            node->update(dt);
        }
    }
    if (outerPass) {
        m_inUpdate = false;
        compact();
    }
}

void CCScheduler::performFunctionInMainThread(std::function<void()> function) {
    if (!function) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.push_back(std::move(function));
}

void CCScheduler::discardQueuedFunctions() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        dropped.swap(m_queue);
    }
    // Destroyed outside the lock: a captured object's destructor may queue again.
    dropped.clear();
}

}  // namespace cc
