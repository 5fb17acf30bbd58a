// Where the engine's files are on Linux: the default resource root beside the executable (as
// /proc/self/exe names it) or in the installed data folder, and the writable folder of the XDG
// rules.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../file_utils_fixture.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/testing/test_support.h"

using namespace cc;
namespace fs = std::filesystem;

using namespace file_utils_test;

// These tests check the paths CCFileUtils reports against folders on the real disk. The first
// reads the resource root without and then with an assets folder beside the running binary,
// calling purgeFileUtils between the two reads. The second sets the environment per case and does
// not purge, so getWritablePath has to follow the variables as they stand at each call.
TEST_F(FileUtilsTest, TheDefaultRootIsTheAssetsFolderBesideTheExecutableElseTheDataFolder) {
    const fs::path executable = fs::read_symlink("/proc/self/exe");
    const fs::path beside = executable.parent_path() / "assets";
    const bool existed = fs::exists(beside);
    if (!existed) {
        // A binary at /opt/x/bin/tests gives /opt/x/share/velorin-lighting.
        const std::string expected =
            (executable.parent_path().parent_path() / "share" / "velorin-lighting").string();
        EXPECT_EQ(CCFileUtils::sharedFileUtils()->getResourceRoot(), expected);
        CCFileUtils::purgeFileUtils();
        fs::create_directory(beside);
    }
    EXPECT_EQ(CCFileUtils::sharedFileUtils()->getResourceRoot(), beside.string());
    // A failed EXPECT does not end the test, so this removal is still reached; a folder that was
    // there before stays.
    if (!existed) {
        fs::remove(beside);
    }
}

TEST_F(FileUtilsTest, TheWritableFolderFollowsXdgThenHomeAndIsCreated) {
    TemporaryFolder folder(FOLDER_PREFIX);
    const std::string f = folder.path;
    struct Case {
        const char* name;
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string expected;
    };
    // Each case has its own home, so a folder created by an earlier case cannot satisfy the
    // is_directory check of a later one.
    const Case cases[] = {
        {"XDG_DATA_HOME", f + "/xdg", f + "/home1", f + "/xdg/velorin-lighting/"},
        {"XDG_DATA_HOME several levels deep", f + "/a/b/c/", f + "/home2",
         f + "/a/b/c/velorin-lighting/"},
        {"no XDG_DATA_HOME", std::nullopt, f + "/home3",
         f + "/home3/.local/share/velorin-lighting/"},
        {"empty XDG_DATA_HOME", std::string(), f + "/home4",
         f + "/home4/.local/share/velorin-lighting/"},
        {"relative XDG_DATA_HOME is ignored", std::string("relative/data"), f + "/home5",
         f + "/home5/.local/share/velorin-lighting/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnvironment home("HOME", c.home);
        const std::string path = CCFileUtils::sharedFileUtils()->getWritablePath();
        EXPECT_EQ(path, c.expected);
        EXPECT_TRUE(fs::is_directory(path));
    }
    // A relative path would resolve against the working directory, so a folder wrongly created
    // from it would show up here.
    EXPECT_FALSE(fs::exists("relative"));
}
