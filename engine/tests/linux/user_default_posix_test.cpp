// The user-defaults store and what only posix systems have: a store that is a symbolic link, a
// folder or file that permission bits close to the reader (tried as an ordinary user when the
// tests run as root), a write cut short by the file-size limit, and processes flushing at once.
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../user_default_fixture.h"

using namespace user_default_test;

TEST_F(UserDefaultTest, AFlushIntoAReadOnlyFolderFailsAndLeavesTheOldFile) {
    // Permission bits do not stop root, so as root the flush runs in a child process that has
    // become an ordinary user; its exit status carries flush's result (and its log lines stay in
    // the child).
    const auto flushWithoutPrivileges = []() -> bool {
        if (::geteuid() != 0) {
            return CCUserDefault::sharedUserDefault()->flush();
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            ::_exit(!dropped ? 2 : CCUserDefault::sharedUserDefault()->flush() ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 2) << "could not drop privileges";
        return WEXITSTATUS(status) == 1;
    };
    expectBlockedFlushesKeepTheFile(
        {
            {"read-only folder",
             [&] {
                 ::chmod(m_dataHome.path.c_str(), 0755);  // reachable for the unprivileged child
                 ::chmod(m_folder.c_str(), 0555);
             },
             [&] { ::chmod(m_folder.c_str(), 0700); }, flushWithoutPrivileges},
        },
        ::geteuid() != 0);
}

// A store that is a symbolic link keeps being one: the flush replaces the link's target,
// atomically, with the temporary file in the target's folder.
TEST_F(UserDefaultTest, ASymlinkedStoreUpdatesItsTarget) {
    struct Case {
        const char* name;
        bool targetExists;
        bool relative;
    };
    const Case cases[] = {
        {"absolute link to an existing store", true, false},
        {"relative link to an existing store", true, true},
        {"link to a store not written yet", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_folder);
        const std::string elsewhere = m_dataHome.path + "/elsewhere";
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::create_directories(m_folder);
        const std::string target = elsewhere + "/defaults.xml";
        if (c.targetExists) {
            writeFile(target,
                      "<?xml version=\"1.0\"?><userDefaultRoot><kept>yes</kept></userDefaultRoot>");
        }
        fs::create_symlink(c.relative ? "../elsewhere/defaults.xml" : target, m_file);
        CCUserDefault::purgeSharedUserDefault();
        CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
        EXPECT_EQ(defaults->getStringForKey("kept", "<unset>"), c.targetExists ? "yes" : "<unset>");
        defaults->setBoolForKey("seen_info", true);
        ASSERT_TRUE(defaults->flush());
        EXPECT_TRUE(fs::is_symlink(m_file));
        EXPECT_NE(readFile(target).find("<seen_info>true</seen_info>"), std::string::npos);
        EXPECT_EQ(strayFiles(elsewhere), std::vector<std::string>{"defaults.xml"});
        EXPECT_EQ(strayFiles(), std::vector<std::string>());
        CCUserDefault::purgeSharedUserDefault();
        EXPECT_TRUE(CCUserDefault::sharedUserDefault()->getBoolForKey("seen_info", false));
    }
}

// A store its reader may not read is not corrupt: it stays where it is, byte for byte, no flush
// replaces it, the log gives the real reason and the flag reads as unset. Root reads any file,
// so the store is opened by a child process that has become an ordinary user.
TEST_F(UserDefaultTest, AnUnreadableStoreIsLeftInPlaceAndNeverReplaced) {
    const std::string content =
        "<?xml version=\"1.0\"?><userDefaultRoot><seen_info>true</seen_info></userDefaultRoot>";
    seedFile(content);
    ::chmod(m_dataHome.path.c_str(), 0755);
    ::chmod(m_folder.c_str(), 0777);  // the child could replace the file if it chose to
    ::chmod(m_file.c_str(), 0000);

    enum : int {
        kDropped = 1,
        kFlagUnset = 2,
        kFlushRefused = 4,
        kReasonLogged = 8,
        kFlushLogged = 16,
    };
    const pid_t child = ::fork();
    if (child == 0) {
        int result = 0;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            result |= kDropped;
            LogCapture log;
            CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
            result |= defaults->getBoolForKey("seen_info", false) ? 0 : kFlagUnset;
            for (const std::string& line : log.lines) {
                result |= line.find("Permission denied") != std::string::npos &&
                                  line.find(m_file) != std::string::npos
                              ? kReasonLogged
                              : 0;
            }
            const std::size_t before = log.lines.size();
            // As on a first run: the flag is set and flushed.
            defaults->setBoolForKey("seen_info", true);
            result |= defaults->flush() ? 0 : kFlushRefused;
            result |= log.lines.size() > before ? kFlushLogged : 0;
        }
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int result = WEXITSTATUS(status);
    ASSERT_TRUE(result & kDropped) << "could not drop privileges";
    EXPECT_TRUE(result & kFlagUnset);
    EXPECT_TRUE(result & kFlushRefused);
    EXPECT_TRUE(result & kReasonLogged);
    EXPECT_TRUE(result & kFlushLogged);

    struct stat info;
    ASSERT_EQ(::lstat(m_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0u);
    EXPECT_EQ(readFile(m_file), content);
    EXPECT_FALSE(fs::exists(m_file + ".corrupt"));
    EXPECT_EQ(strayFiles(), std::vector<std::string>());
}

// A flush whose write fails midway (the file-size limit cuts it short after a few bytes) fails,
// leaves the old store as it was and removes its own partial file.
TEST_F(UserDefaultTest, AFlushThatCannotWriteFailsAndLeavesTheOldFile) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedHandler)(int) = SIG_DFL;
    expectBlockedFlushesKeepTheFile(
        {
            {"the write stops after 16 bytes",
             [&] {
                 // Past the limit write() fails with EFBIG once SIGXFSZ is ignored.
                 savedHandler = std::signal(SIGXFSZ, SIG_IGN);
                 rlimit small = saved;
                 small.rlim_cur = 16;
                 ::setrlimit(RLIMIT_FSIZE, &small);
             },
             [&] {
                 ::setrlimit(RLIMIT_FSIZE, &saved);
                 std::signal(SIGXFSZ, savedHandler);
             },
             [] { return CCUserDefault::sharedUserDefault()->flush(); }},
        },
        true);
}

// Processes flushing the same store at once each put a whole file in place, and a reader loading
// meanwhile always finds one: never an empty, partial or corrupt store, never without the flag
// every writer holds, and nothing kept aside or left behind. Each writer is a child process
// flushing many times, with a value large enough that a write takes a while.
TEST_F(UserDefaultTest, ConcurrentFlushesAlwaysLeaveAWholeStore) {
    const int WRITERS = 2;
    const int FLUSHES = 400;
    CCUserDefault::sharedUserDefault()->setBoolForKey("seen_info", true);
    ASSERT_TRUE(CCUserDefault::sharedUserDefault()->flush());
    CCUserDefault::purgeSharedUserDefault();

    pid_t writers[WRITERS];
    for (int w = 0; w < WRITERS; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            int failures = 0;
            CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
            failures += defaults->getBoolForKey("seen_info", false) ? 0 : 1;
            const std::string key = "writer" + std::to_string(w);
            for (int i = 0; i < FLUSHES; ++i) {
                defaults->setStringForKey(key.c_str(), std::to_string(i) + std::string(16000, 'v'));
                failures += defaults->flush() ? 0 : 1;
            }
            ::_exit(failures > 100 ? 100 : failures);
        }
    }

    int loads = 0;
    int running = WRITERS;
    int status[WRITERS] = {};
    std::vector<std::string> problems;
    while (running > 0) {
        CCUserDefault::purgeSharedUserDefault();
        LogCapture log;
        CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
        ++loads;
        if (!defaults->getBoolForKey("seen_info", false) || !log.lines.empty()) {
            problems.push_back("load " + std::to_string(loads) + ": " +
                               (log.lines.empty() ? "no seen_info" : log.lines.front()));
        }
        for (int w = 0; w < WRITERS; ++w) {
            if (writers[w] > 0 && ::waitpid(writers[w], &status[w], WNOHANG) == writers[w]) {
                writers[w] = 0;
                --running;
            }
        }
    }
    for (int w = 0; w < WRITERS; ++w) {
        SCOPED_TRACE("writer " + std::to_string(w));
        ASSERT_TRUE(WIFEXITED(status[w]));
        EXPECT_EQ(WEXITSTATUS(status[w]), 0) << "failed flushes (or a store without seen_info)";
    }
    EXPECT_EQ(problems.size(), 0u)
        << problems.size() << " of " << loads
        << " loads, the first: " << (problems.empty() ? "" : problems.front());
    EXPECT_EQ(keptAsideFiles(), std::vector<std::string>());
    EXPECT_EQ(strayFiles(), std::vector<std::string>());
    CCUserDefault::purgeSharedUserDefault();
    EXPECT_TRUE(CCUserDefault::sharedUserDefault()->getBoolForKey("seen_info", false));
}
