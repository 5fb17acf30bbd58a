// The table folder checks that need the posix file calls: a FIFO, a symbolic link loop and a
// folder without read permission.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lighting/TableRun.h"
#include "lighting/testing/TableFixtures.h"

namespace fs = std::filesystem;
using lighting_test::TableFolder;
using lighting_test::WriteText;

TEST(TableRunTest, RefusesFoldersThatCannotBeRead) {
    struct Case {
        const char* name;
        // Puts the bad entry into the fresh folder before returning its path, so it must run
        // before the check.
        std::function<std::string(const TableFolder&)> make;  // the path to give
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"missing", [](const TableFolder& f) { return f / "none"; }, "no such folder"},
        {"a file",
         [](const TableFolder& f) {
             WriteText(f / "file", "x");
             return f / "file";
         },
         "is a file, not a folder"},
        {"a FIFO",
         [](const TableFolder& f) {
             // EXPECT rather than ASSERT, since ASSERT returns void and this lambda returns a
             // string. A plain read-only open of a FIFO waits for a writer, so a check that opened
             // the path before looking at its type would hang here.
             EXPECT_EQ(::mkfifo((f / "fifo").c_str(), 0600), 0);
             return f / "fifo";
         },
         "is a FIFO, not a folder"},
        {"a symbolic link loop",
         [](const TableFolder& f) {
             // A link may be made before its target exists. With a -> b and b -> a, resolving
             // either fails with ELOOP, whose system text the expected reason quotes.
             fs::create_symlink(f / "b", f / "a");
             fs::create_symlink(f / "a", f / "b");
             return f / "a";
         },
         "cannot be reached (Too many levels of symbolic links)"},
        {"through a file",
         [](const TableFolder& f) {
             WriteText(f / "file", "x");
             // A path below a regular file fails with ENOTDIR, not ENOENT, yet must be reported
             // like a missing folder.
             return f / "file/table";
         },
         "no such folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One folder per case, as two cases create an entry named "file".
        TableFolder folder;
        const std::string given = c.make(folder);
        std::string problem;
        EXPECT_FALSE(CheckTableFolder(given, &problem));
        EXPECT_EQ(problem, given + ": " + c.reason);
    }
    // A trailing slash must not make a good folder fail.
    TableFolder good;
    std::string problem;
    EXPECT_TRUE(CheckTableFolder(good.path + "/", &problem)) << problem;
}

TEST(TableRunTest, RefusesAnUnreadableFolder) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    TableFolder folder;
    // Looking up the folder needs search permission on its parents only, so it is still found and
    // the failure comes from reading it.
    fs::permissions(folder.path, fs::perms::none);
    std::string problem;
    EXPECT_FALSE(CheckTableFolder(folder.path, &problem));
    EXPECT_EQ(problem, folder.path + ": cannot be read (Permission denied)");
}
