// The folder watch on Windows, driven by the system's own file calls in a temporary folder and a
// clock of the test's own. The system tells of changes a little after they happen, so each case
// makes a marker file after its changes and reads until the marker is seen: the changes came
// before it. The marker's own report is left out of the comparisons.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../folder_changes.h"
#include "engine/platform/FolderWatch.h"
#include "engine/platform/Win32Shims.h"
#include "engine/testing/test_support.h"
#include "platform/windows/WidePath.h"

// After the engine's headers, whose Win32-shaped names <windows.h> would otherwise define as
// macros first.
#include <windows.h>

using namespace cc;
using namespace folder_watch_test;
using engine_test::TemporaryFolder;
using Clock = FOLDER_WATCH::Clock;
using Changes = std::vector<FOLDER_CHANGE>;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

namespace {

const auto kQuiet = FOLDER_WATCH::kQuietPeriod;
const auto kRetry = FOLDER_WATCH::kReopenInterval;
const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);
const char* const kMarker = "~marker";
// Waits for the system's news are bounded by this many waits of a second each.
constexpr int kWaits = 60;

Changes withoutMarker(Changes changes) {
    Changes kept;
    for (FOLDER_CHANGE& change : changes) {
        if (change.name != kMarker) {
            kept.push_back(change);
        }
    }
    return kept;
}

// A handle open for writing that shares reading only, as a renderer writing a map has.
class Writer {
public:
    Writer(const std::string& path, DWORD disposition)
        : m_handle(::CreateFileW(os::widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        EXPECT_NE(m_handle, INVALID_HANDLE_VALUE) << path << ": error " << ::GetLastError();
    }
    ~Writer() { close(); }
    void write(const std::string& data) {
        DWORD written = 0;
        EXPECT_TRUE(
            ::WriteFile(m_handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    }
    void close() {
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
            m_handle = INVALID_HANDLE_VALUE;
        }
    }

private:
    HANDLE m_handle;
};

void writeInPlace(const std::string& path, const std::string& data, int pieces = 1) {
    Writer writer(path, CREATE_ALWAYS);
    for (int i = 0; i < pieces; ++i) {
        writer.write(data);
    }
}

void replaceByRename(const std::string& path, const std::string& data, int pieces = 1) {
    const std::string temporary = path + ".part";
    writeInPlace(temporary, data, pieces);
    ASSERT_TRUE(::MoveFileExW(os::widePath(temporary).c_str(), os::widePath(path).c_str(),
                              MOVEFILE_REPLACE_EXISTING))
        << "error " << ::GetLastError();
}

// Makes the marker and reads at `now` until the watch has seen it; what settled meanwhile.
Changes readUpToMarker(FOLDER_WATCH& watch, const std::string& folder, Clock::time_point now) {
    writeInPlace(folder + "/" + kMarker, "marker");
    Changes settled;
    for (int wait = 0; wait < kWaits; ++wait) {
        const Changes taken = watch.TakeSettledChanges(now);
        settled.insert(settled.end(), taken.begin(), taken.end());
        if (watch.IsPending(kMarker)) {
            return settled;
        }
        watch.WaitForActivity(milliseconds(1000));
    }
    ADD_FAILURE() << "the marker was never seen";
    return settled;
}

}  // namespace

// One report per name: as soon as the system has told the changes when the name's last change was
// a rename onto it, otherwise once the name has been quiet for the quiet period.
TEST(FolderWatch, ChangesSettleIntoOneReportPerName) {
    using Act = std::function<void(const TemporaryFolder&)>;
    struct Case {
        const char* name;
        Act before;
        Act act;
        Changes atOnce;
        Changes afterQuiet;
    };
    const std::string map = "env.exr";
    const Act nothing = [](const TemporaryFolder&) {};
    const Changes none;
    const Act oneMap = [&](const TemporaryFolder& f) { writeInPlace(f.file(map), "old"); };
    std::vector<std::string> thirty;
    Changes thirtyChanged;
    for (int i = 0; i < 30; ++i) {
        thirty.push_back("light_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".exr");
        thirtyChanged.push_back(changed(thirty.back()));
    }
    const Case cases[] = {
        {"a map replaced by an atomic rename, written in many small writes",
         oneMap,
         [&](const TemporaryFolder& f) { replaceByRename(f.file(map), "new", 200); },
         {changed(map)},
         none},
        {"a map rewritten in place and closed",
         oneMap,
         [&](const TemporaryFolder& f) { writeInPlace(f.file(map), "new", 200); },
         none,
         {changed(map)}},
        {"thirty maps written in a burst", nothing,
         [&](const TemporaryFolder& f) {
             for (const std::string& name : thirty) {
                 replaceByRename(f.file(name), "map");
             }
         },
         thirtyChanged, none},
        {"one map written many times, in place and by renames",
         oneMap,
         [&](const TemporaryFolder& f) {
             for (int i = 0; i < 20; ++i) {
                 writeInPlace(f.file(map), "again " + std::to_string(i));
                 replaceByRename(f.file(map), "renamed " + std::to_string(i));
             }
         },
         {changed(map)},
         none},
        {"a map deleted",
         oneMap,
         [&](const TemporaryFolder& f) {
             ASSERT_TRUE(::DeleteFileW(os::widePath(f.file(map)).c_str()));
         },
         none,
         {removed(map)}},
        {"a file that came and went within the burst",
         nothing,
         [&](const TemporaryFolder& f) {
             writeInPlace(f.file("scratch"), "gone soon");
             ASSERT_TRUE(::DeleteFileW(os::widePath(f.file("scratch")).c_str()));
         },
         none,
         {}},
        {"a name beyond ASCII",
         nothing,
         [&](const TemporaryFolder& f) { writeInPlace(f.file("lumi\xc3\xa8re.exr"), "map"); },
         none,
         {changed("lumi\xc3\xa8re.exr")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder("folder_watch");
        c.before(folder);
        FOLDER_WATCH watch(folder.path);
        ASSERT_TRUE(watch.IsWatching());
        c.act(folder);
        EXPECT_EQ(readUpToMarker(watch, folder.path, kStart), c.atOnce) << "as they are told";
        EXPECT_EQ(withoutMarker(watch.TakeSettledChanges(kStart + kQuiet - milliseconds(1))),
                  Changes())
            << "within the quiet period";
        EXPECT_EQ(withoutMarker(watch.TakeSettledChanges(kStart + kQuiet)), c.afterQuiet);
        EXPECT_EQ(withoutMarker(watch.TakeSettledChanges(kStart + 10 * kQuiet)), Changes())
            << "again";
    }
}

// The system never says when a writer closes a file; the watch asks, and reports the file only
// once no handle may write to it any more.
TEST(FolderWatch, AFileHeldOpenByItsWriterSettlesOnlyAfterTheClose) {
    struct Case {
        const char* name;
        bool existsBefore;
        DWORD disposition;
    };
    const Case cases[] = {
        {"a map rewritten in place", true, TRUNCATE_EXISTING},
        {"a new map being written", false, CREATE_NEW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder("folder_watch");
        const std::string path = folder.file("env.exr");
        if (c.existsBefore) {
            writeInPlace(path, "old");
        }
        FOLDER_WATCH watch(folder.path);
        Writer writer(path, c.disposition);
        writer.write("half of a map");
        Clock::time_point now = kStart;
        Changes settled = readUpToMarker(watch, folder.path, now);
        for (int poll = 0; poll < 10; ++poll) {
            now += kQuiet;
            const Changes taken = watch.TakeSettledChanges(now);
            settled.insert(settled.end(), taken.begin(), taken.end());
        }
        EXPECT_EQ(withoutMarker(settled), Changes());
        EXPECT_TRUE(watch.IsPending("env.exr"));
        writer.write(" and the rest");
        writer.close();
        // Read at the time of the last poll: nothing can settle while the news comes in.
        EXPECT_EQ(withoutMarker(readUpToMarker(watch, folder.path, now)), Changes());
        EXPECT_EQ(withoutMarker(watch.TakeSettledChanges(now + kQuiet)),
                  Changes{changed("env.exr")});
        EXPECT_EQ(withoutMarker(watch.TakeSettledChanges(now + 10 * kQuiet)), Changes());
    }
}

// A loop that sleeps between its passes is woken for the watch's news from a thread of the
// watch's, once until the poll that reads the news; a map renamed into place is then reported
// by that poll, and the thread ends with the watch, out of its wait.
TEST(FolderWatch, WakeOnNewsCallsOnceUntilThePollThatReadsTheNews) {
    folderWakes = 0;
    TemporaryFolder folder("folder_watch");
    writeInPlace(folder.file("env.exr"), "old");
    {
        FOLDER_WATCH watch(folder.path);
        watch.WakeOnNews(&countFolderWake, milliseconds(0));
        EXPECT_EQ(watch.TakeSettledChanges(kStart), Changes());
        replaceByRename(folder.file("env.exr"), "new");
        ASSERT_TRUE(folderWakesReach(1, std::chrono::seconds(kWaits)));
        EXPECT_EQ(withoutMarker(readUpToMarker(watch, folder.path, kStart)),
                  Changes{changed("env.exr")});
        replaceByRename(folder.file("env.exr"), "newer");
        ASSERT_TRUE(folderWakesReach(2, std::chrono::seconds(kWaits)))
            << "a poll let the next news wake";
        EXPECT_EQ(withoutMarker(readUpToMarker(watch, folder.path, kStart)),
                  Changes{changed("env.exr")});
    }
    const int calls = folderWakes.load();
    EXPECT_GE(calls, 2);
}

// A folder that its path no longer leads to is reported as a problem with a reason (the handle
// failing, or the watch's check of the path); when the path leads to a folder again, that folder
// is watched. (A removal is not among the cases: Wine, like Windows without its newer deletion
// rules, removes a folder only once every handle of it is closed, and the watch holds one.)
TEST(FolderWatch, AFolderMovedAwayIsReportedAndItsReturnNoticed) {
    struct Case {
        const char* name;
        bool replacedAtOnce;  // a new folder takes the path before the watch looks
    };
    const Case cases[] = {
        {"renamed away", false},
        {"replaced by another folder at its path", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder parent("folder_watch");
        const std::string folder = parent.file("table");
        fs::create_directory(folder);
        FOLDER_WATCH watch(folder);
        writeInPlace(folder + "/env.exr", "map");
        Clock::time_point now = kStart;
        EXPECT_EQ(withoutMarker(readUpToMarker(watch, folder, now)), Changes());
        ASSERT_TRUE(
            ::MoveFileW(os::widePath(folder).c_str(), os::widePath(folder + ".old").c_str()))
            << "error " << ::GetLastError();
        if (c.replacedAtOnce) {
            fs::create_directory(folder);
        }
        Changes reported;
        for (int wait = 0; wait < kWaits && reported.empty(); ++wait) {
            watch.WaitForActivity(milliseconds(1000));
            now += kRetry;  // lets the watch check its path on every poll
            reported = watch.TakeSettledChanges(now);
        }
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].kind, FOLDER_CHANGE::kFolderProblem);
        EXPECT_FALSE(reported[0].reason.empty());
        EXPECT_EQ(reported[0].reason.find('\n'), std::string::npos);
        EXPECT_FALSE(watch.IsWatching());
        if (!c.replacedAtOnce) {
            fs::create_directory(folder);
        }
        EXPECT_EQ(watch.TakeSettledChanges(now + kRetry - milliseconds(1)), Changes());
        now += kRetry;
        EXPECT_EQ(watch.TakeSettledChanges(now), Changes{only(FOLDER_CHANGE::kFolderBack)});
        EXPECT_TRUE(watch.IsWatching());
        replaceByRename(folder + "/env.exr", "after the return");
        EXPECT_EQ(withoutMarker(readUpToMarker(watch, folder, now)), Changes{changed("env.exr")});
        EXPECT_EQ(withoutMarker(watch.TakeSettledChanges(now + kQuiet)), Changes());
    }
}

TEST(FolderWatch, AFolderMissingAtTheStartIsTriedAgain) {
    TemporaryFolder parent("folder_watch");
    const std::string folder = parent.file("table");
    FOLDER_WATCH watch(folder);
    EXPECT_FALSE(watch.IsWatching());
    const Changes first = watch.TakeSettledChanges(kStart);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, FOLDER_CHANGE::kFolderProblem);
    EXPECT_FALSE(first[0].reason.empty());
    EXPECT_EQ(watch.TakeSettledChanges(kStart + kRetry), Changes()) << "still no folder";
    fs::create_directory(folder);
    EXPECT_EQ(watch.TakeSettledChanges(kStart + kRetry + kRetry / 2), Changes());
    EXPECT_EQ(watch.TakeSettledChanges(kStart + 2 * kRetry),
              Changes{only(FOLDER_CHANGE::kFolderBack)});
}

// At rest a wait for the watch's news blocks in the system: the process's processor time hardly
// moves.
TEST(FolderWatch, AtRestTheWatchSpendsNoProcessorTime) {
    TemporaryFolder folder("folder_watch");
    FOLDER_WATCH watch(folder.path);
    const auto processorTime = [] {
        FILETIME created, exited, kernel, user;
        ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
        const auto ticks = [](const FILETIME& time) {
            return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                   time.dwLowDateTime;
        };
        return std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);
    };
    const std::chrono::microseconds before = processorTime();
    EXPECT_FALSE(watch.WaitForActivity(milliseconds(400)));
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_EQ(watch.TakeSettledChanges(kStart + frame * kQuiet), Changes());
    }
    EXPECT_LT(processorTime() - before, std::chrono::microseconds(milliseconds(100)));
    writeInPlace(folder.file("env.exr"), "news");
    EXPECT_TRUE(watch.WaitForActivity(milliseconds(60000)));
}
