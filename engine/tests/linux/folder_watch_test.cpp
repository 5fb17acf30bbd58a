// The folder watch on Linux, driven by real posix file calls in a temporary folder and a clock of
// the test's own: the kernel has queued a change's events by the time the call returns, so a poll
// right after sees them, and the quiet period passes when the test moves its clock on.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../folder_changes.h"
#include "engine/platform/FolderWatch.h"
#include "engine/testing/test_support.h"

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

// A descriptor open for writing, closed at the end of its scope.
class Writer {
public:
    Writer(const std::string& path, int flags) : m_fd(::open(path.c_str(), flags, 0644)) {
        EXPECT_GE(m_fd, 0) << path << ": " << std::strerror(errno);
    }
    ~Writer() { close(); }
    void write(const std::string& data) {
        EXPECT_EQ(::write(m_fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    }
    void close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

// Written in place: opened, truncated, written in `pieces` small writes, closed.
void writeInPlace(const std::string& path, const std::string& data, int pieces = 1) {
    Writer writer(path, O_WRONLY | O_CREAT | O_TRUNC);
    for (int i = 0; i < pieces; ++i) {
        writer.write(data);
    }
}

// As a renderer delivers a map: written whole beside it under a temporary name, renamed onto it.
void replaceByRename(const std::string& path, const std::string& data, int pieces = 1) {
    const std::string temporary = path + ".part";
    writeInPlace(temporary, data, pieces);
    ASSERT_EQ(::rename(temporary.c_str(), path.c_str()), 0) << std::strerror(errno);
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t threadCount() {
    std::size_t count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(tasks)) {
            count += entry->d_name[0] != '.';
        }
        ::closedir(tasks);
    }
    return count;
}

std::chrono::microseconds processorTime() {
    rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The moment each test starts its clock at; any point works, the watch only compares.
const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);

}  // namespace

// What settles from the changes made to a folder: one report per name, at the next poll when the
// name's last event says the file is whole (renamed onto it, closed by its writer), otherwise once
// the name has been quiet for the quiet period; nothing before and nothing again after.
TEST(FolderWatch, ChangesSettleIntoOneReportPerName) {
    using Act = std::function<void(const TemporaryFolder&)>;
    struct Case {
        const char* name;
        Act before;  // done before the watch starts
        Act act;
        Changes atOnce;      // at the first poll after the changes
        Changes afterQuiet;  // once the quiet period has passed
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
    TemporaryFolder elsewhere("folder_watch_elsewhere");
    const std::string outside = elsewhere.file("outside.exr");
    const std::string oddName = std::string("\xff\xfe odd\nname\x01.exr");
    const Case cases[] = {
        {"a map replaced by an atomic rename, written in many small writes",
         oneMap,
         [&](const TemporaryFolder& f) { replaceByRename(f.file(map), "new", 200); },
         {changed(map)},
         none},
        {"a map rewritten in place and closed",
         oneMap,
         [&](const TemporaryFolder& f) { writeInPlace(f.file(map), "new", 200); },
         {changed(map)},
         none},
        {"a new map written in place",
         nothing,
         [&](const TemporaryFolder& f) { writeInPlace(f.file(map), "new"); },
         {changed(map)},
         none},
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
             for (int i = 0; i < 50; ++i) {
                 writeInPlace(f.file(map), "again " + std::to_string(i));
                 replaceByRename(f.file(map), "renamed " + std::to_string(i));
             }
         },
         {changed(map)},
         none},
        {"a map deleted",
         oneMap,
         [&](const TemporaryFolder& f) { ASSERT_EQ(::unlink(f.file(map).c_str()), 0); },
         none,
         {removed(map)}},
        {"a map deleted and written again",
         oneMap,
         [&](const TemporaryFolder& f) {
             ASSERT_EQ(::unlink(f.file(map).c_str()), 0);
             writeInPlace(f.file(map), "back");
         },
         {changed(map)},
         none},
        {"a map renamed away",
         oneMap,
         [&](const TemporaryFolder& f) {
             ASSERT_EQ(::rename(f.file(map).c_str(), f.file("other.exr").c_str()), 0);
         },
         {changed("other.exr")},
         {removed(map)}},
        {"a map replaced by a rename and then deleted",
         oneMap,
         [&](const TemporaryFolder& f) {
             replaceByRename(f.file(map), "new");
             ASSERT_EQ(::unlink(f.file(map).c_str()), 0);
         },
         none,
         {removed(map)}},
        {"a file that came and went within the burst",
         nothing,
         [&](const TemporaryFolder& f) {
             writeInPlace(f.file("scratch"), "gone soon");
             ASSERT_EQ(::unlink(f.file("scratch").c_str()), 0);
         },
         none,
         {}},
        {"a map made unreadable",
         oneMap,
         [&](const TemporaryFolder& f) { ASSERT_EQ(::chmod(f.file(map).c_str(), 0), 0); },
         none,
         {changed(map)}},
        {"reading the maps",
         oneMap,
         [&](const TemporaryFolder& f) { EXPECT_EQ(readWhole(f.file(map)), "old"); },
         none,
         {}},
        {"a name of any bytes",
         nothing,
         [&](const TemporaryFolder& f) { writeInPlace(f.file(oddName), "map"); },
         {changed(oddName)},
         none},
        {"a link made in the folder",
         nothing,
         [&](const TemporaryFolder& f) {
             writeInPlace(outside, "outside");
             ASSERT_EQ(::symlink(outside.c_str(), f.file("link.exr").c_str()), 0);
         },
         none,
         {changed("link.exr")}},
        {"the file outside that a link of the folder leads to",
         [&](const TemporaryFolder& f) {
             writeInPlace(outside, "outside");
             ASSERT_EQ(::symlink(outside.c_str(), f.file("link.exr").c_str()), 0);
         },
         [&](const TemporaryFolder&) {
             writeInPlace(outside, "rewritten");
             replaceByRename(outside, "replaced");
         },
         none,
         {}},
        {"a file in a subfolder",
         [&](const TemporaryFolder& f) { ASSERT_EQ(::mkdir(f.file("sub").c_str(), 0755), 0); },
         [&](const TemporaryFolder& f) { writeInPlace(f.file("sub/" + map), "deeper"); },
         none,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder("folder_watch");
        c.before(folder);
        FOLDER_WATCH watch(folder.path);
        ASSERT_TRUE(watch.IsWatching());
        EXPECT_EQ(watch.TakeSettledChanges(kStart), Changes());
        const Clock::time_point changedAt = kStart + milliseconds(10);
        c.act(folder);
        EXPECT_EQ(watch.TakeSettledChanges(changedAt), c.atOnce) << "right after the changes";
        EXPECT_EQ(watch.TakeSettledChanges(changedAt + kQuiet - milliseconds(1)), Changes())
            << "within the quiet period";
        EXPECT_EQ(watch.TakeSettledChanges(changedAt + kQuiet), c.afterQuiet);
        EXPECT_EQ(watch.TakeSettledChanges(changedAt + 10 * kQuiet), Changes()) << "again";
        EXPECT_TRUE(watch.IsWatching());
        fs::remove_all(outside);
    }
}

// A file a writer holds open is not settled, however long it stays quiet: it is reported once,
// at the first poll after the writer closes it.
TEST(FolderWatch, AFileHeldOpenByItsWriterSettlesOnlyAfterTheClose) {
    struct Case {
        const char* name;
        bool existsBefore;
        int flags;
        bool writesBeforeTheWait;
    };
    const Case cases[] = {
        {"a map rewritten in place", true, O_WRONLY | O_TRUNC, true},
        {"a map appended to", true, O_WRONLY | O_APPEND, true},
        {"a new map being written", false, O_WRONLY | O_CREAT | O_EXCL, true},
        {"a new map created, nothing written yet", false, O_WRONLY | O_CREAT | O_EXCL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder("folder_watch");
        const std::string path = folder.file("env.exr");
        if (c.existsBefore) {
            writeInPlace(path, "old");
        }
        FOLDER_WATCH watch(folder.path);
        Writer writer(path, c.flags);
        if (c.writesBeforeTheWait) {
            writer.write("half of a map");
        }
        Clock::time_point now = kStart;
        for (int poll = 0; poll < 20; ++poll, now += kQuiet) {
            EXPECT_EQ(watch.TakeSettledChanges(now), Changes()) << "poll " << poll;
        }
        EXPECT_TRUE(watch.IsPending("env.exr"));
        writer.write(" and the rest");
        writer.close();
        EXPECT_EQ(watch.TakeSettledChanges(now), Changes{changed("env.exr")}) << "at the close";
        EXPECT_EQ(watch.TakeSettledChanges(now + kQuiet), Changes());
        EXPECT_EQ(watch.TakeSettledChanges(now + 10 * kQuiet), Changes());
    }
}

// Without a quiet period between them, each poll reports what became whole since the one before:
// a burst between two polls is one report per name, however many renames and closes it holds,
// and a name whose last event leaves it held or unfinished waits as before.
TEST(FolderWatch, WholeFilesAreReportedAtTheNextPollOncePerName) {
    using Act = std::function<void(const TemporaryFolder&, std::optional<Writer>*)>;
    struct Case {
        const char* name;
        Act act;
        Changes atOnce;
        Changes afterQuiet;
    };
    const std::string map = "env.exr";
    const Case cases[] = {
        {"one rename onto the map",
         [&](const TemporaryFolder& f, std::optional<Writer>*) {
             replaceByRename(f.file(map), "1");
         },
         {changed(map)},
         {}},
        {"ten renames onto the map and ten onto another",
         [&](const TemporaryFolder& f, std::optional<Writer>*) {
             for (int i = 0; i < 10; ++i) {
                 replaceByRename(f.file(map), "map " + std::to_string(i));
                 replaceByRename(f.file("gi.exr"), "gi " + std::to_string(i));
             }
         },
         {changed(map), changed("gi.exr")},  // in byte order
         {}},
        {"a rename, then its attributes changed",
         [&](const TemporaryFolder& f, std::optional<Writer>*) {
             replaceByRename(f.file(map), "new");
             ASSERT_EQ(::chmod(f.file(map).c_str(), 0600), 0);
         },
         {changed(map)},
         {}},
        {"a rename, then a writer that still holds it",
         [&](const TemporaryFolder& f, std::optional<Writer>* writer) {
             replaceByRename(f.file(map), "new");
             writer->emplace(f.file(map), O_WRONLY | O_APPEND);
             (*writer)->write(" more");
         },
         {},
         {}},
        {"a rename, then a deletion",
         [&](const TemporaryFolder& f, std::optional<Writer>*) {
             replaceByRename(f.file(map), "new");
             ASSERT_EQ(::unlink(f.file(map).c_str()), 0);
         },
         {},
         {removed(map)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder("folder_watch");
        writeInPlace(folder.file(map), "old");
        writeInPlace(folder.file("gi.exr"), "old");
        FOLDER_WATCH watch(folder.path);
        ASSERT_TRUE(watch.IsWatching());
        std::optional<Writer> writer;
        c.act(folder, &writer);
        const Clock::time_point at = kStart;
        EXPECT_EQ(watch.TakeSettledChanges(at), c.atOnce) << "the first poll";
        EXPECT_EQ(watch.TakeSettledChanges(at + kQuiet - milliseconds(1)), Changes());
        EXPECT_EQ(watch.TakeSettledChanges(at + kQuiet), c.afterQuiet);
        EXPECT_EQ(watch.TakeSettledChanges(at + 10 * kQuiet), Changes()) << "again";
        if (writer) {
            EXPECT_TRUE(watch.IsPending(map));
            writer.reset();  // closed
            EXPECT_EQ(watch.TakeSettledChanges(at + 11 * kQuiet), Changes{changed(map)});
        }
        // A further rename after the report is a report of its own, at the next poll.
        replaceByRename(folder.file(map), "later");
        EXPECT_EQ(watch.TakeSettledChanges(at + 12 * kQuiet), Changes{changed(map)});
        EXPECT_EQ(watch.TakeSettledChanges(at + 20 * kQuiet), Changes());
    }
}

// A loop that sleeps between its passes is woken for the watch's news from a thread of the
// watch's: once per poll, however much news comes before the poll; the poll then reports it.
TEST(FolderWatch, WakeOnNewsCallsOnceUntilThePollThatReadsTheNews) {
    folderWakes = 0;
    TemporaryFolder folder("folder_watch");
    writeInPlace(folder.file("env.exr"), "old");
    {
        FOLDER_WATCH watch(folder.path);
        const std::size_t threads = threadCount();
        watch.WakeOnNews(&countFolderWake, milliseconds(0));
        EXPECT_EQ(threadCount(), threads + 1);
        EXPECT_EQ(watch.TakeSettledChanges(kStart), Changes());
        replaceByRename(folder.file("env.exr"), "new");
        ASSERT_TRUE(folderWakesReach(1, std::chrono::seconds(10)));
        for (int i = 0; i < 3; ++i) {
            replaceByRename(folder.file("gi.exr"), "more news " + std::to_string(i));
        }
        EXPECT_EQ(folderWakes.load(), 1) << "called again before a poll";
        EXPECT_EQ(watch.TakeSettledChanges(kStart),
                  (Changes{changed("env.exr"), changed("gi.exr")}));
        replaceByRename(folder.file("env.exr"), "newer");
        ASSERT_TRUE(folderWakesReach(2, std::chrono::seconds(10)))
            << "the poll let the next news wake";
        EXPECT_EQ(watch.TakeSettledChanges(kStart), Changes{changed("env.exr")});
    }  // the thread ends with the watch, out of its wait
    EXPECT_EQ(folderWakes.load(), 2);
}

// The folder itself breaking is reported once, with its reason; the watch tries again once per
// interval and reports the folder's return, after which its changes are reported as before.
TEST(FolderWatch, ABrokenFolderIsReportedAndItsReturnNoticed) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> breakIt;
        std::function<void(const std::string& folder)> mend;
        std::string reason;
        bool toldAtOnce;  // by the system; otherwise by the watch's check of the path
    };
    const Case cases[] = {
        {"removed", [](const std::string& f) { fs::remove_all(f); },
         [](const std::string& f) { fs::create_directory(f); }, "the folder was removed", true},
        {"removed with its maps",
         [](const std::string& f) {
             writeInPlace(f + "/env.exr", "map");
             fs::remove_all(f);
         },
         [](const std::string& f) { fs::create_directory(f); }, "the folder was removed", true},
        {"renamed", [](const std::string& f) { fs::rename(f, f + ".old"); },
         [](const std::string& f) { fs::rename(f + ".old", f); }, "the folder was moved or renamed",
         true},
        {"its parent renamed",
         [](const std::string& f) {
             const std::string parent = fs::path(f).parent_path().string();
             fs::rename(parent, parent + "_moved");
         },
         [](const std::string& f) {
             const std::string parent = fs::path(f).parent_path().string();
             fs::rename(parent + "_moved", parent);
         },
         "the folder is no longer there: No such file or directory", false},
        {"replaced by another folder at its path",
         [](const std::string& f) {
             fs::rename(f, f + ".old");
             fs::create_directory(f);
         },
         [](const std::string&) {}, "the folder was moved or renamed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder parent("folder_watch");
        const std::string folder = parent.file("table");
        fs::create_directory(folder);
        FOLDER_WATCH watch(folder);
        Clock::time_point now = kStart;
        EXPECT_EQ(watch.TakeSettledChanges(now), Changes());
        // A link is whole when made but reported only after the quiet period: pending still.
        ASSERT_EQ(::symlink("env.exr", (folder + "/pending.exr").c_str()), 0);
        c.breakIt(folder);
        if (!c.toldAtOnce) {
            EXPECT_EQ(watch.TakeSettledChanges(now + kRetry - milliseconds(1)), Changes());
            now += kRetry;
        }
        EXPECT_EQ(watch.TakeSettledChanges(now),
                  Changes{only(FOLDER_CHANGE::kFolderProblem, c.reason)});
        EXPECT_FALSE(watch.IsWatching());
        EXPECT_EQ(watch.TakeSettledChanges(now + 2 * kQuiet), Changes())
            << "reported once, and what was pending is dropped";
        c.mend(folder);
        EXPECT_EQ(watch.TakeSettledChanges(now + kRetry - milliseconds(1)), Changes())
            << "not tried again before the interval";
        now += kRetry;
        EXPECT_EQ(watch.TakeSettledChanges(now), Changes{only(FOLDER_CHANGE::kFolderBack)});
        EXPECT_TRUE(watch.IsWatching());
        replaceByRename(folder + "/env.exr", "after the return");
        EXPECT_EQ(watch.TakeSettledChanges(now), Changes{changed("env.exr")});
        EXPECT_EQ(watch.TakeSettledChanges(now + kQuiet), Changes());
        EXPECT_EQ(watch.TakeSettledChanges(now + 10 * kRetry), Changes()) << "nothing more";
    }
}

// A folder that cannot be watched from the start is reported at the first poll with the system's
// reason, and watched from the first retry after it has become a folder.
TEST(FolderWatch, AFolderThatCannotBeWatchedAtTheStartIsTriedAgain) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"nothing there", [](const std::string&) {}, "No such file or directory"},
        {"a file", [](const std::string& path) { writeInPlace(path, "no folder"); },
         "Not a directory"},
        {"a link to nothing",
         [](const std::string& path) { ASSERT_EQ(::symlink("nowhere", path.c_str()), 0); },
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder parent("folder_watch");
        const std::string path = parent.file("table");
        c.make(path);
        FOLDER_WATCH watch(path);
        EXPECT_FALSE(watch.IsWatching());
        EXPECT_EQ(watch.TakeSettledChanges(kStart),
                  Changes{only(FOLDER_CHANGE::kFolderProblem, c.reason)});
        EXPECT_EQ(watch.TakeSettledChanges(kStart + kRetry), Changes()) << "still no folder";
        fs::remove(path);
        fs::create_directory(path);
        EXPECT_EQ(watch.TakeSettledChanges(kStart + kRetry + kRetry / 2), Changes());
        EXPECT_EQ(watch.TakeSettledChanges(kStart + 2 * kRetry),
                  Changes{only(FOLDER_CHANGE::kFolderBack)});
    }
}

// A folder its reader may no longer read is broken until it is readable again. Permission bits
// do not stop root, so as root this runs in a child process that has become an ordinary user.
TEST(FolderWatch, AFolderMadeUnreadableIsAProblemUntilItIsReadableAgain) {
    TemporaryFolder parent("folder_watch");
    const std::string folder = parent.file("table");
    fs::create_directory(folder);
    ::chmod(parent.path.c_str(), 0755);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    enum : int {
        kDropped = 1,
        kWatching = 2,
        kProblem = 4,
        kStillBroken = 8,
        kBack = 16,
    };
    const auto run = [&]() -> int {
        int result = 0;
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return result;
        }
        result |= kDropped;
        FOLDER_WATCH watch(folder);
        result |= watch.IsWatching() && watch.TakeSettledChanges(kStart).empty() ? kWatching : 0;
        ::chmod(folder.c_str(), 0);
        result |= watch.TakeSettledChanges(kStart) ==
                          Changes{only(FOLDER_CHANGE::kFolderProblem,
                                       "the folder can no longer be read: Permission denied")}
                      ? kProblem
                      : 0;
        result |= watch.TakeSettledChanges(kStart + kRetry).empty() ? kStillBroken : 0;
        ::chmod(folder.c_str(), 0755);
        result |= watch.TakeSettledChanges(kStart + 2 * kRetry) ==
                          Changes{only(FOLDER_CHANGE::kFolderBack)}
                      ? kBack
                      : 0;
        return result;
    };
    int result = 0;
    if (!root) {
        result = run();
    } else {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(run());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        result = WEXITSTATUS(status);
    }
    EXPECT_TRUE(result & kDropped) << "could not drop privileges";
    EXPECT_TRUE(result & kWatching);
    EXPECT_TRUE(result & kProblem);
    EXPECT_TRUE(result & kStillBroken);
    EXPECT_TRUE(result & kBack);
}

// More events than the kernel queues, or more names than the watch keeps, become one report that
// anything may have changed, once the storm has settled, and no report of single names.
TEST(FolderWatch, AStormBecomesOneReportThatAnythingMayHaveChanged) {
    int queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    struct Case {
        const char* name;
        std::function<void(const TemporaryFolder&)> storm;
    };
    const Case cases[] = {
        {"more events than the system queues",
         [&](const TemporaryFolder& f) {
             // A write and a close are two events that the kernel never merges.
             for (int i = 0; i < queued / 2 + 100; ++i) {
                 writeInPlace(f.file("env.exr"), "x");
             }
         }},
        {"more names than the watch keeps",
         [&](const TemporaryFolder& f) {
             for (std::size_t i = 0; i < FOLDER_WATCH::kMaxPendingNames + 10; ++i) {
                 writeInPlace(f.file("light_" + std::to_string(i)), "");
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder("folder_watch");
        FOLDER_WATCH watch(folder.path);
        c.storm(folder);
        Changes reported;
        Clock::time_point now = kStart;
        // Each poll reads a bounded part of the queue; the storm settles a quiet period after
        // the poll that read its end.
        for (int poll = 0; poll < 200 && reported.empty(); ++poll, now += kQuiet) {
            reported = watch.TakeSettledChanges(now);
        }
        EXPECT_EQ(reported, Changes{only(FOLDER_CHANGE::kEverything)});
        EXPECT_EQ(watch.TakeSettledChanges(now + 10 * kQuiet), Changes());
        // Single names are reported again after the storm.
        writeInPlace(folder.file("env.exr"), "after");
        EXPECT_EQ(watch.TakeSettledChanges(now + 10 * kQuiet), Changes{changed("env.exr")});
        EXPECT_EQ(watch.TakeSettledChanges(now + 11 * kQuiet), Changes());
    }
}

// At rest the watch costs nothing: it starts no thread, a wait for its news blocks in the system
// (the process's processor time hardly moves) and ends at once when there is news.
TEST(FolderWatch, AtRestTheWatchStartsNoThreadAndSpendsNoProcessorTime) {
    TemporaryFolder folder("folder_watch");
    const std::size_t threadsBefore = threadCount();
    FOLDER_WATCH watch(folder.path);
    EXPECT_EQ(threadCount(), threadsBefore);
    const std::chrono::microseconds before = processorTime();
    EXPECT_FALSE(watch.WaitForActivity(milliseconds(400)));
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_EQ(watch.TakeSettledChanges(kStart + frame * kQuiet), Changes());
    }
    // A spinning thread or a busy wait would spend the whole 400 ms.
    EXPECT_LT(processorTime() - before, std::chrono::microseconds(milliseconds(100)));
    writeInPlace(folder.file("env.exr"), "news");
    EXPECT_TRUE(watch.WaitForActivity(milliseconds(60000)));
}
