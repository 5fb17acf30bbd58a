// The folder watch's own rules, the same on every system: a name whose last event says it is
// whole (renamed into place, closed by its writer) is reported at the next poll; any other burst
// of events to a name settles into one report after a quiet period, never while a writer holds
// the file; a storm the system could not queue, or more names than the watch keeps, becomes one
// kEverything; a broken folder is reported once and tried again about once a second. The
// system's side is os::FolderEvents; the optional wake thread only waits on it and calls back.
#include "engine/platform/FolderWatch.h"

#include <utility>

#include "platform/FolderEvents.h"

namespace cc {

constexpr std::chrono::milliseconds FOLDER_WATCH::kQuietPeriod;
constexpr std::chrono::milliseconds FOLDER_WATCH::kReopenInterval;
constexpr std::size_t FOLDER_WATCH::kMaxPendingNames;

namespace {

FOLDER_CHANGE change(FOLDER_CHANGE::Kind kind, std::string name = std::string(),
                     std::string reason = std::string()) {
    FOLDER_CHANGE result;
    result.kind = kind;
    result.name = std::move(name);
    result.reason = std::move(reason);
    return result;
}

}  // namespace

FOLDER_WATCH::FOLDER_WATCH(const std::string& folder) : m_folder(folder) {
    m_events = os::watchFolder(m_folder, &m_problem);
}

FOLDER_WATCH::~FOLDER_WATCH() {
    if (!m_wakeThread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_wakeStop = true;
        if (m_wakeEvents) {
            m_wakeEvents->interruptWaits();
        }
    }
    m_wakeChanged.notify_all();
    m_wakeThread.join();
}

void FOLDER_WATCH::WakeOnNews(void (*wake)(), std::chrono::milliseconds gap) {
    if (m_wakeThread.joinable() || wake == nullptr) {
        return;
    }
    m_wake = wake;
    m_wakeGap = gap;
    armWake();
    m_wakeThread = std::thread([this] { wakeLoop(); });
}

void FOLDER_WATCH::armWake() {
    if (m_wake == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        if (m_wakeEvents && m_wakeEvents != m_events) {
            m_wakeEvents->interruptWaits();  // the thread leaves the old events' wait
        }
        m_wakeEvents = m_events;
        m_wakeArmed = true;
    }
    m_wakeChanged.notify_all();
}

void FOLDER_WATCH::wakeLoop() {
    // A bound on each wait, so that events replaced without an interrupt are let go of.
    constexpr int kWaitMilliseconds = 1000;
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    for (;;) {
        m_wakeChanged.wait(lock, [this] { return m_wakeStop || (m_wakeArmed && m_wakeEvents); });
        if (m_wakeStop) {
            return;
        }
        const std::shared_ptr<os::FolderEvents> events = m_wakeEvents;
        lock.unlock();
        const bool news = events->wait(kWaitMilliseconds);
        lock.lock();
        if (!news || m_wakeStop || !m_wakeArmed || events != m_wakeEvents) {
            continue;
        }
        // A writer's stream of writes is news after news: the calls come at most once a gap.
        const Clock::time_point due = m_lastWake + m_wakeGap;
        if (Clock::now() < due) {
            m_wakeChanged.wait_until(lock, due, [this] { return m_wakeStop; });
            if (m_wakeStop) {
                return;
            }
        }
        if (m_wakeArmed && events == m_wakeEvents) {
            m_wakeArmed = false;  // until the next poll has read the news
            m_lastWake = Clock::now();
            m_wake();
        }
    }
}

bool FOLDER_WATCH::IsWatching() const {
    return m_events != nullptr;
}

bool FOLDER_WATCH::WaitForActivity(std::chrono::milliseconds bound) {
    if (!m_events) {
        return false;
    }
    return m_events->wait(static_cast<int>(bound.count()));
}

std::vector<FOLDER_CHANGE> FOLDER_WATCH::TakeSettledChanges(Clock::time_point now) {
    std::vector<FOLDER_CHANGE> settled;
    if (m_events) {
        readEvents(now);
    }
    if (m_events) {
        if (!m_nextFolderCheck) {
            m_nextFolderCheck = now + kReopenInterval;
        } else if (now >= *m_nextFolderCheck) {
            m_nextFolderCheck = now + kReopenInterval;
            const std::string reason = m_events->checkFolder();
            if (!reason.empty()) {
                breakDown(reason);
            }
        }
    }
    if (!m_events) {
        if (!m_problemReported) {
            settled.push_back(change(FOLDER_CHANGE::kFolderProblem, std::string(), m_problem));
            m_problemReported = true;
            m_nextRetry = now + kReopenInterval;
        } else if (now >= *m_nextRetry) {
            std::string reason;
            m_events = os::watchFolder(m_folder, &reason);
            if (m_events) {
                settled.push_back(change(FOLDER_CHANGE::kFolderBack));
                m_problem.clear();
                m_problemReported = false;
                m_nextRetry.reset();
                m_nextFolderCheck = now + kReopenInterval;
                armWake();
            } else {
                m_nextRetry = now + kReopenInterval;
            }
        }
        return settled;
    }
    settle(now, &settled);
    armWake();
    return settled;
}

void FOLDER_WATCH::readEvents(Clock::time_point now) {
    std::vector<os::FolderEvent> events;
    m_events->read(&events);
    for (const os::FolderEvent& event : events) {
        switch (event.kind) {
            case os::FolderEvent::kBroken:
                breakDown(event.text);
                return;
            case os::FolderEvent::kOverflow:
                // Lost events may have closed files: no writer is known to hold any after this.
                m_pending.clear();
                giveUpSingleNames(now);
                break;
            default:
                noteEntry(event, now);
                break;
        }
    }
}

void FOLDER_WATCH::noteEntry(const os::FolderEvent& event, Clock::time_point now) {
    auto entry = m_pending.find(event.text);
    if (entry == m_pending.end()) {
        if (m_pending.size() >= kMaxPendingNames) {
            giveUpSingleNames(now);
        }
        entry = m_pending.emplace(event.text, Pending()).first;
        entry->second.existedBefore = event.kind != os::FolderEvent::kCreated;
    }
    Pending& pending = entry->second;
    pending.lastEvent = now;
    m_lastEvent = now;
    pending.removed = event.kind == os::FolderEvent::kRemoved;
    if (pending.removed) {
        pending.heldByWriter = false;
        pending.whole = false;
    } else if (event.writer == os::FolderEvent::kWriterClosed) {
        pending.heldByWriter = false;
        pending.whole = true;
    } else if (event.writer == os::FolderEvent::kWriterHolds) {
        pending.heldByWriter = true;
        pending.whole = false;
    } else if (event.writer == os::FolderEvent::kWriterMayHold) {
        pending.whole = false;
    }  // else an attribute changed: a file known whole stays so
}

void FOLDER_WATCH::breakDown(const std::string& reason) {
    m_events.reset();
    armWake();  // the thread lets go of the broken folder's events
    m_problem = reason;
    m_problemReported = false;
    m_nextFolderCheck.reset();
    m_pending.clear();
    m_everything = false;
}

void FOLDER_WATCH::giveUpSingleNames(Clock::time_point now) {
    m_everything = true;
    m_lastEvent = now;
    // Names held by a writer are kept, so that kEverything still waits for their writers.
    for (auto entry = m_pending.begin(); entry != m_pending.end();) {
        entry = entry->second.heldByWriter ? std::next(entry) : m_pending.erase(entry);
    }
    if (m_pending.size() >= kMaxPendingNames) {
        m_pending.clear();
    }
}

void FOLDER_WATCH::settle(Clock::time_point now, std::vector<FOLDER_CHANGE>* settled) {
    if (m_everything) {
        if (now - m_lastEvent < kQuietPeriod) {
            return;
        }
        for (const auto& entry : m_pending) {
            if (entry.second.heldByWriter) {
                return;
            }
        }
        settled->push_back(change(FOLDER_CHANGE::kEverything));
        m_everything = false;
        m_pending.clear();
        return;
    }
    for (auto entry = m_pending.begin(); entry != m_pending.end();) {
        Pending& pending = entry->second;
        if ((now - pending.lastEvent < kQuietPeriod && !pending.whole) || pending.heldByWriter) {
            ++entry;
            continue;
        }
        if (!pending.removed && m_events->isHeldByWriter(entry->first)) {
            // Asked again once another quiet period has passed, not on every poll.
            pending.lastEvent = now;
            pending.whole = false;
            ++entry;
            continue;
        }
        if (!pending.removed) {
            settled->push_back(change(FOLDER_CHANGE::kChanged, entry->first));
        } else if (pending.existedBefore) {
            settled->push_back(change(FOLDER_CHANGE::kRemoved, entry->first));
        }  // else it came and went within the burst: nothing to tell
        entry = m_pending.erase(entry);
    }
}

}  // namespace cc
