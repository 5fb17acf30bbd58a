// The user-defaults store on Windows: it lives in %APPDATA%\velorin-lighting, a flush replaces it
// in one step while another program reads the old file, and a store that another program holds
// shut (no sharing) is not taken for corrupt: it stays in place and is never replaced.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../user_default_fixture.h"

// After the engine's headers, whose Win32-shaped names <windows.h> would otherwise define as
// macros first.
#include <windows.h>

using namespace user_default_test;

namespace {

std::wstring wide(const std::string& path) {
    std::wstring text;
    for (char c : path) {
        text += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return text;
}

// An open handle of the test's own on a file, closed when it goes.
class HeldFile {
public:
    HeldFile(const std::string& path, DWORD share)
        : m_handle(::CreateFileW(wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldFile() {
        if (valid()) {
            ::CloseHandle(m_handle);
        }
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // What is left to read through this handle.
    std::string rest() const {
        std::string content;
        char buffer[4096];
        DWORD count = 0;
        while (::ReadFile(m_handle, buffer, sizeof buffer, &count, nullptr) && count > 0) {
            content.append(buffer, count);
        }
        return content;
    }

private:
    HANDLE m_handle;
};

const char* const SEEN_STORE =
    "<?xml version=\"1.0\"?><userDefaultRoot><seen_info>true</seen_info></userDefaultRoot>";

}  // namespace

TEST_F(UserDefaultTest, TheStoreLivesInTheVelorinFolderOfAppData) {
    struct Case {
        const char* name;
        std::string appData;  // as the variable holds it
    };
    const Case cases[] = {
        {"forward slashes", m_dataHome.path},
        {"backslashes, as Windows writes it", std::string()},
    };
    std::string backslashed = m_dataHome.path;
    for (char& c : backslashed) {
        c = c == '/' ? '\\' : c;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment appData("APPDATA", c.appData.empty() ? backslashed : c.appData);
        CCUserDefault::purgeSharedUserDefault();
        CCFileUtils::purgeFileUtils();
        EXPECT_EQ(CCUserDefault::getXMLFilePath(),
                  m_dataHome.path + "/velorin-lighting/UserDefault.xml");
        CCUserDefault::sharedUserDefault()->setBoolForKey("seen_info", true);
        ASSERT_TRUE(CCUserDefault::sharedUserDefault()->flush());
        EXPECT_NE(readFile(m_file).find("<seen_info>true</seen_info>"), std::string::npos);
        fs::remove_all(m_folder);
    }
}

TEST_F(UserDefaultTest, AFlushReplacesTheStoreWhileAnotherProgramReadsTheOldOne) {
    seedFile(SEEN_STORE);
    CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
    ASSERT_TRUE(defaults->getBoolForKey("seen_info", false));
    {
        // A reader as Windows programs open files for reading, letting others write and replace.
        const HeldFile reader(m_file, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        ASSERT_TRUE(reader.valid());
        defaults->setStringForKey("text", "new");
        ASSERT_TRUE(defaults->flush());
        // The reader keeps the old file whole; the name now gives the new one.
        EXPECT_EQ(reader.rest(), SEEN_STORE);
        EXPECT_NE(readFile(m_file).find("<text>new</text>"), std::string::npos) << readFile(m_file);
    }
    // The old file, which the replacement may leave under a name of the system's own while the
    // reader holds it, goes with the reader; the flush leaves nothing of its own.
    EXPECT_EQ(strayFiles(), std::vector<std::string>());
    CCUserDefault::purgeSharedUserDefault();
    EXPECT_EQ(CCUserDefault::sharedUserDefault()->getStringForKey("text", "<unset>"), "new");
}

TEST_F(UserDefaultTest, AStoreAnotherProgramHoldsShutIsLeftInPlaceAndNeverReplaced) {
    seedFile(SEEN_STORE);
    {
        // No sharing at all: nobody else may read, write, rename or replace it meanwhile.
        const HeldFile holder(m_file, 0);
        ASSERT_TRUE(holder.valid());
        LogCapture log;
        CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
        EXPECT_FALSE(defaults->getBoolForKey("seen_info", false));
        EXPECT_TRUE(log.contains(m_file)) << log.listing();
        const std::size_t before = log.lines.size();
        defaults->setBoolForKey("seen_info", true);
        EXPECT_FALSE(defaults->flush());
        EXPECT_GT(log.lines.size(), before) << log.listing();
    }
    EXPECT_EQ(readFile(m_file), SEEN_STORE);
    EXPECT_FALSE(fs::exists(m_file + ".corrupt"));
    EXPECT_EQ(strayFiles(), std::vector<std::string>());
    // Once the other program lets go, the store reads as it always did.
    CCUserDefault::purgeSharedUserDefault();
    EXPECT_TRUE(CCUserDefault::sharedUserDefault()->getBoolForKey("seen_info", false));
}
