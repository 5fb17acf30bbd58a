// A watch on one folder (not its subfolders) that tells the main thread which entries changed
// once they have settled, and when the folder itself breaks and comes back. Made for a folder of
// files that another program rewrites while this one shows them: a file renamed into place or
// closed by its writer is reported at the next poll, other bursts of changes to a name become one
// report, a file is reported only after its writer has closed it, and nothing is spent between
// frames (no thread unless WakeOnNews asks for one; the system's queue is read without blocking
// when polled).
// The frame loop runs a pass every frame interval while the program animates, drawing or not, so
// a poll from a per-frame update sees the system's news within one frame without a wake-up; while
// minimised no pass runs, and the news waits in the system's queue until the next one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cc {

namespace os {
class FolderEvents;
struct FolderEvent;
}  // namespace os

struct FOLDER_CHANGE {
    enum Kind {
        // `name` was created, replaced (a rename onto it) or rewritten, and has settled: its last
        // event said it is whole (a rename onto it; on Linux its writer's close too), or it has
        // been quiet for the quiet period; and, as far as the system tells, no writer holds it
        // open. Events to one name between two polls are one report. On
        // Linux a writer holds a file from its first write (or the open that created it) to its
        // close; of two writers at once, the first close ends the hold until the other writes
        // again. On Windows a file is held while opening it without sharing writes is refused.
        kChanged,
        // `name` was deleted or renamed away, and nothing took its place.
        kRemoved,
        // The system lost track of single changes (more than it could queue): any entry of the
        // folder may have changed. Reported once, when the storm has settled.
        kEverything,
        // The folder can no longer be watched (removed, moved, made unreadable, its disk gone);
        // `reason` says why in one line, without the folder's path. Reported once; what is known
        // of pending changes is dropped.
        kFolderProblem,
        // The folder can be watched again after a problem; any entry may differ from before.
        kFolderBack,
    };
    Kind kind = kChanged;
    // For kChanged and kRemoved: the entry's name in the folder, the bytes the system gives
    // (UTF-8 on Windows). Entries of any kind are named; links are never followed.
    std::string name;
    std::string reason;  // for kFolderProblem

    bool operator==(const FOLDER_CHANGE& other) const {
        return kind == other.kind && name == other.name && reason == other.reason;
    }
};

class FOLDER_WATCH {
public:
    using Clock = std::chrono::steady_clock;
    // How long a name must be quiet before it is reported, unless its last event said the file is
    // whole.
    static constexpr std::chrono::milliseconds kQuietPeriod{150};
    // How often a broken folder is tried again.
    static constexpr std::chrono::milliseconds kReopenInterval{1000};
    // Names with changes pending beyond this many are given up for one kEverything, so that a
    // storm of new names cannot grow the watch's memory without end.
    static constexpr std::size_t kMaxPendingNames = 4096;

    // Starts watching `folder` (UTF-8, '/' between folders; a link naming the folder itself is
    // followed, as opening the folder would). When it cannot be watched, the first
    // TakeSettledChanges reports the problem and the watch retries from then on.
    explicit FOLDER_WATCH(const std::string& folder);
    ~FOLDER_WATCH();
    FOLDER_WATCH(const FOLDER_WATCH&) = delete;
    FOLDER_WATCH& operator=(const FOLDER_WATCH&) = delete;

    // Main thread, once per frame: reads what the system has queued (never blocking) and returns
    // what has settled by `now`, each name at most once per call: folder problem or return
    // first, then kEverything, then names in byte order. Empty when nothing settled. `now` is
    // the caller's clock reading and must not go backwards.
    std::vector<FOLDER_CHANGE> TakeSettledChanges(Clock::time_point now);

    // Blocks until the system has news for the watch or `bound` has passed; true when it has
    // (read it with TakeSettledChanges). Returns false at once while the folder is broken (its
    // retry goes by the clock). For callers without a frame loop, and for tests.
    bool WaitForActivity(std::chrono::milliseconds bound);

    // Starts a thread that calls `wake` (from that thread) when the system has news for the
    // watch, once per poll: after a call the next comes only once TakeSettledChanges has run
    // again, and not within `gap` of the last. For a frame loop that sleeps between passes and
    // wants to run one for the news (see RequestPass). While the folder is broken nothing is
    // called. Once per watch.
    void WakeOnNews(void (*wake)(), std::chrono::milliseconds gap);

    // Whether changes to `name` have been seen and wait to settle (or for their writer).
    bool IsPending(const std::string& name) const { return m_pending.count(name) != 0; }
    // Whether the folder is being watched now (false from a problem until its return).
    bool IsWatching() const;
    const std::string& GetFolder() const { return m_folder; }

private:
    struct Pending {
        Clock::time_point lastEvent;
        bool removed = false;  // the last event took the name away
        // The name may have been there before the burst's first event (not known to be new).
        bool existedBefore = true;
        bool heldByWriter = false;  // the system says a writer has it open
        // The last event that told of the content said it is whole: a rename onto the name or
        // its writer's close. Reported without waiting for the quiet period.
        bool whole = false;
    };
    void readEvents(Clock::time_point now);
    void noteEntry(const os::FolderEvent& event, Clock::time_point now);
    void breakDown(const std::string& reason);
    void giveUpSingleNames(Clock::time_point now);
    void settle(Clock::time_point now, std::vector<FOLDER_CHANGE>* settled);
    void armWake();
    void wakeLoop();

    std::string m_folder;
    // Null while the folder is broken. Shared with the wake thread's wait, which may outlive the
    // main thread's use of it by one wait.
    std::shared_ptr<os::FolderEvents> m_events;
    std::string m_problem;  // why the folder broke
    bool m_problemReported = false;
    std::optional<Clock::time_point> m_nextRetry;        // while broken, once reported
    std::optional<Clock::time_point> m_nextFolderCheck;  // while watching, from the first poll
    bool m_everything = false;  // single names were given up: kEverything is owed
    Clock::time_point m_lastEvent;
    std::map<std::string, Pending> m_pending;  // byte order: the order of the reports

    // The wake thread's, under m_wakeMutex: the events it waits on, whether a call is due at
    // the next news (set by each poll), whether to stop.
    void (*m_wake)() = nullptr;
    std::thread m_wakeThread;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeChanged;
    std::shared_ptr<os::FolderEvents> m_wakeEvents;
    bool m_wakeArmed = false;
    bool m_wakeStop = false;
    std::chrono::milliseconds m_wakeGap{0};
    Clock::time_point m_lastWake;
};

}  // namespace cc
