// File lookup order, whole-file reads and the per-user writable folder.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/CCFileUtils.h"
#include "engine/testing/test_support.h"
#include "file_utils_fixture.h"

using namespace cc;
namespace fs = std::filesystem;

using namespace file_utils_test;

// Builds small trees of real files in temporary folders and checks how the shared CCFileUtils
// resolves names against them and reads them back. The lookup tests set a resource root, add
// search paths and compare the returned full paths; files of the same name lie in several folders,
// so the path alone shows which folder won. The read test checks the success flag, the size and
// the content against a byte cap. The tests work on one shared object, so each lookup test sets
// its own root before it asks for a name.
TEST_F(FileUtilsTest, LooksInTheRootFirstThenInTheSearchPathsInOrder) {
    TemporaryFolder root(FOLDER_PREFIX);
    TemporaryFolder elsewhere(FOLDER_PREFIX);
    const std::string r = root.path;
    writeFile(r + "/a.png", "root a");
    writeFile(r + "/first/a.png", "first a");
    writeFile(r + "/first/b.png", "first b");
    writeFile(r + "/second/b.png", "second b");
    writeFile(r + "/second/c.png", "second c");
    writeFile(r + "/sub/d.png", "sub d");
    writeFile(r + "/notadded/n.png", "not added");
    writeFile(elsewhere.path + "/e.png", "absolute folder e");

    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    files->setResourceRoot(r);
    files->addSearchPath("first");
    files->addSearchPath("missing");  // tolerated: nothing is found there
    files->addSearchPath("second/");
    files->addSearchPath(elsewhere.path.c_str());
    files->addSearchPath("first");  // a second addition changes nothing
    // Relative entries come back joined to the root and without a trailing slash, so "second/"
    // reads as r + "/second", while the absolute folder stays as given. Five additions leave four
    // entries, and the repeated "first" keeps its early place.
    const std::vector<std::string> expectedPaths = {r + "/first", r + "/missing", r + "/second",
                                                    elsewhere.path};
    EXPECT_EQ(files->getSearchPaths(), expectedPaths);

    struct Case {
        const char* name;
        std::string fileName;
        std::string expected;
    };
    // A failed lookup returns the name it was given, which is why fileName and expected are the
    // same in the rows for n.png, nowhere.png and the folder "second".
    const Case cases[] = {
        {"root before any search path", "a.png", r + "/a.png"},
        {"first search path before the second", "b.png", r + "/first/b.png"},
        {"found after a missing folder", "c.png", r + "/second/c.png"},
        {"absolute search path", "e.png", elsewhere.path + "/e.png"},
        {"relative path below the root", "sub/d.png", r + "/sub/d.png"},
        {"file only in a folder never added", "n.png", "n.png"},
        {"unfound name unchanged", "nowhere.png", "nowhere.png"},
        {"a folder is not a file", "second", "second"},
        {"existing absolute path unchanged", r + "/first/a.png", r + "/first/a.png"},
        {"missing absolute path unchanged", r + "/none.png", r + "/none.png"},
        {"empty name", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files->fullPathForFilename(c.fileName.c_str()), c.expected);
    }
    EXPECT_EQ(files->fullPathForFilename(nullptr), "");
}

TEST_F(FileUtilsTest, RelativeSearchPathsFollowANewRoot) {
    TemporaryFolder oldRoot(FOLDER_PREFIX);
    TemporaryFolder newRoot(FOLDER_PREFIX);
    writeFile(oldRoot.path + "/1080/x.png", "old");
    writeFile(newRoot.path + "/1080/x.png", "new");
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    files->setResourceRoot(oldRoot.path);
    files->addSearchPath("1080");
    EXPECT_EQ(files->fullPathForFilename("x.png"), oldRoot.path + "/1080/x.png");
    // The search path was added under the old root but has to resolve below the new one, so an
    // entry must not be fixed to an absolute path when it is added.
    files->setResourceRoot(newRoot.path + "/");
    EXPECT_EQ(files->getResourceRoot(), newRoot.path);
    EXPECT_EQ(files->fullPathForFilename("x.png"), newRoot.path + "/1080/x.png");
}

TEST_F(FileUtilsTest, ReadsWholeFilesWithinTheCap) {
    TemporaryFolder folder(FOLDER_PREFIX);
    const std::string content(70000, 'x');  // more than one read chunk
    writeFile(folder.path + "/big.bin", content);
    writeFile(folder.path + "/empty.bin", "");
    struct Case {
        const char* name;
        std::string path;
        std::size_t cap;
        bool succeeds;
        std::size_t size;
    };
    // The cap is inclusive: 70000 bytes pass with a cap of 70000, and with 69999 the read fails as
    // a whole instead of delivering a shortened file.
    const Case cases[] = {
        {"whole file", folder.path + "/big.bin", 1u << 20, true, content.size()},
        {"exactly at the cap", folder.path + "/big.bin", content.size(), true, content.size()},
        {"one byte over the cap", folder.path + "/big.bin", content.size() - 1, false, 0},
        {"empty file", folder.path + "/empty.bin", 10, true, 0},
        {"missing file", folder.path + "/missing.bin", 1u << 20, false, 0},
        {"a folder", folder.path, 1u << 20, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> out(3, 7);  // stale content must not survive
        EXPECT_EQ(CCFileUtils::sharedFileUtils()->readFile(c.path, out, c.cap), c.succeeds);
        // A failed read must empty the vector too; if it kept the three stale bytes, the size here
        // would be 3.
        EXPECT_EQ(out.size(), c.size);
        if (c.succeeds && c.size > 0) {
            EXPECT_EQ(std::string(out.begin(), out.end()), content);
        }
    }
}
