// The fixture of the user-defaults tests: each case starts with no loaded store and a data folder
// of its own ($XDG_DATA_HOME on Linux, %APPDATA% on Windows).
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCUserDefault.h"
#include "engine/testing/test_support.h"

namespace user_default_test {

using namespace cc;
namespace fs = std::filesystem;
using engine_test::LogCapture;
using engine_test::readFile;
using engine_test::ScopedEnvironment;
using engine_test::TemporaryFolder;
using engine_test::writeFile;

// Every case starts with no loaded store and its own data folder.
class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dataHomeVariable.emplace(engine_test::USER_DATA_VARIABLE, m_dataHome.path);
        CCUserDefault::purgeSharedUserDefault();
        CCFileUtils::purgeFileUtils();
        m_folder = m_dataHome.path + "/velorin-lighting/";
        m_file = m_folder + "UserDefault.xml";
    }
    void TearDown() override {
        CCUserDefault::purgeSharedUserDefault();
        CCFileUtils::purgeFileUtils();
        m_dataHomeVariable.reset();
    }
    // The names in `folder` (the store's own by default) other than the store and its kept-aside
    // copies: temporary files a flush left behind.
    std::vector<std::string> strayFiles(const std::string& folder = std::string()) const {
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(folder.empty() ? m_folder : folder)) {
            const std::string name = entry.path().filename().string();
            if (name != "UserDefault.xml" && name.rfind("UserDefault.xml.corrupt", 0) != 0) {
                stray.push_back(name);
            }
        }
        return stray;
    }
    // The store's kept-aside copies.
    std::vector<std::string> keptAsideFiles() const {
        std::vector<std::string> kept;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("UserDefault.xml.corrupt", 0) == 0) {
                kept.push_back(name);
            }
        }
        return kept;
    }
    // Puts a file in place before the store is first loaded.
    void seedFile(const std::string& content) {
        fs::create_directories(m_folder);
        writeFile(m_file, content);
    }
    // Starts a case of a table over again: the store's folder holds only a file of `content`, and
    // no store is loaded, so the next use loads that file.
    void startFromFile(const std::string& content) {
        fs::remove_all(m_folder);
        seedFile(content);
        CCUserDefault::purgeSharedUserDefault();
    }

    // A way to make the store unwritable, and to undo it; `flush` flushes under it.
    struct BlockedFlush {
        const char* name;
        std::function<void()> block;
        std::function<void()> unblock;
        std::function<bool()> flush;
    };
    // For each case: a flush under the block fails (with at least one log line when
    // `expectLogLine`) and leaves the file on disk as it was; once unblocked, the value set in
    // between reaches the disk. Each case ends where it started (the flag unset and written).
    void expectBlockedFlushesKeepTheFile(std::initializer_list<BlockedFlush> cases,
                                         bool expectLogLine) {
        CCUserDefault::sharedUserDefault()->setBoolForKey("seen_info", false);
        ASSERT_TRUE(CCUserDefault::sharedUserDefault()->flush());
        const std::string before = readFile(m_file);
        ASSERT_FALSE(before.empty());
        for (const BlockedFlush& c : cases) {
            SCOPED_TRACE(c.name);
            c.block();
            CCUserDefault::sharedUserDefault()->setBoolForKey("seen_info", true);
            {
                LogCapture log;
                EXPECT_FALSE(c.flush());
                if (expectLogLine) {
                    EXPECT_GE(log.lines.size(), 1u);
                }
            }
            EXPECT_EQ(readFile(m_file), before);
            EXPECT_EQ(strayFiles(), std::vector<std::string>()) << "left behind by the flush";
            c.unblock();
            EXPECT_TRUE(CCUserDefault::sharedUserDefault()->flush());
            CCUserDefault::purgeSharedUserDefault();
            EXPECT_TRUE(CCUserDefault::sharedUserDefault()->getBoolForKey("seen_info", false));
            CCUserDefault::sharedUserDefault()->setBoolForKey("seen_info", false);
            ASSERT_TRUE(CCUserDefault::sharedUserDefault()->flush());
        }
    }

    TemporaryFolder m_dataHome{"user_default_test"};
    std::optional<ScopedEnvironment> m_dataHomeVariable;
    std::string m_folder;
    std::string m_file;
};

}  // namespace user_default_test
