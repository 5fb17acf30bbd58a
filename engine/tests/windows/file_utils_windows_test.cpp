// Where the engine's files are on Windows: the resource root is the assets folder beside the
// program (as GetModuleFileNameW names it), and the writable folder is velorin-lighting in
// %APPDATA%, or in the profile's roaming folder when the variable names no absolute folder.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../file_utils_fixture.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/Win32Shims.h"
#include "engine/testing/test_support.h"

// After the engine's headers, whose Win32-shaped names <windows.h> would otherwise define as
// macros first.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

using namespace cc;
namespace fs = std::filesystem;

namespace {

using engine_test::ScopedEnvironment;
using engine_test::TemporaryFolder;

// A path of the system in the engine's form: UTF-8 with '/' between folders.
std::string enginePath(const std::wstring& path) {
    std::u16string text;
    for (wchar_t c : path) {
        text += c == L'\\' ? u'/' : static_cast<char16_t>(c);
    }
    return Utf16ToUtf8(text);
}

using file_utils_test::FileUtilsTest;

}  // namespace

TEST_F(FileUtilsTest, TheDefaultRootIsTheAssetsFolderBesideTheProgram) {
    wchar_t module[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    const std::string program = enginePath(module);
    const std::string beside = program.substr(0, program.rfind('/')) + "/assets";
    // Installed or in a build tree, the assets sit beside the program on Windows.
    EXPECT_EQ(CCFileUtils::sharedFileUtils()->getResourceRoot(), beside);
}

TEST_F(FileUtilsTest, TheWritableFolderFollowsAppDataAndIsCreated) {
    TemporaryFolder folder("file_utils_test");
    const std::string f = folder.path;
    std::string backslashed = f + "/back";
    for (char& c : backslashed) {
        c = c == '/' ? '\\' : c;
    }
    wchar_t roaming[MAX_PATH];
    ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming),
              S_OK);
    const std::string profile = enginePath(roaming) + "/velorin-lighting/";
    struct Case {
        const char* name;
        std::optional<std::string> appData;
        std::string expected;
    };
    const Case cases[] = {
        {"APPDATA", f + "/roaming", f + "/roaming/velorin-lighting/"},
        {"APPDATA with backslashes", backslashed, f + "/back/velorin-lighting/"},
        {"APPDATA several levels deep, with a trailing slash", f + "/a/b/c/",
         f + "/a/b/c/velorin-lighting/"},
        {"no APPDATA: the profile's roaming folder", std::nullopt, profile},
        {"relative APPDATA is ignored", std::string("relative\\data"), profile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment appData("APPDATA", c.appData);
        const std::string path = CCFileUtils::sharedFileUtils()->getWritablePath();
        EXPECT_EQ(path, c.expected);
        EXPECT_TRUE(fs::is_directory(fs::u8path(path)));
    }
    EXPECT_FALSE(fs::exists("relative"));
}
