// --table DIR run on the real program: broken tables refused before anything else happens (exit
// status 2, every problem on standard error, no window, no notice); good tables of 1 to 64 layers
// and the demo's four maps in a folder of their own drawn and fitted as the demo is; a table
// beyond the texture units refused on a driver without framebuffer objects.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/testing/ChildProcess.h"
#include "engine/testing/PrivateXServer.h"
#include "engine/testing/test_support.h"
#include "lighting/testing/TableFixtures.h"

namespace fs = std::filesystem;
using engine_test::ChildProcess;

namespace {

// Each test works in one scratch folder with two settings stores: "data" starts empty and "seen"
// has the notice marked as shown. The members are public because the case lambdas reach them
// through a TableE2ETest&, which protected access would not allow from the derived test class.
class TableE2ETest : public ::testing::Test {
public:
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart. Tests within one
        // process share the path, so it is emptied first.
        work = (fs::temp_directory_path() / ("velorin-table-e2e-" + std::to_string(::getpid())))
                   .string();
        fs::remove_all(work);
        fs::create_directories(work + "/data");
        fs::create_directories(work + "/table");
        // The runs that open a window have seen the first-run notice already.
        lighting_test::WriteSeenStore(work + "/seen");
        table = work + "/table";
    }
    void TearDown() override { fs::remove_all(work); }

    // Writes a manifest and one map per layer, map_0.exr to map_(layers - 1).exr, all of one size
    // as a table requires. Files already in the folder stay, so a test that writes a second table
    // empties the folder first.
    void WriteTable(int layers, int width = 12, int height = 10) {
        lighting_test::WriteText(table + "/table.json",
                                 lighting_test::ConstantTableManifest(layers, 2, 1));
        for (int i = 0; i < layers; ++i) {
            lighting_test::WriteTableMap(table + "/map_" + std::to_string(i) + ".exr", i, width,
                                         height);
        }
    }

    // The program run to its end on `display` ("" for none): its exit status, with its standard
    // error in *errors.
    int Run(const std::string& folder, const std::string& display, std::string* errors,
            const std::vector<std::string>& extra = {}) {
        // Without a display the run gets the empty store, so a notice used up too early would
        // leave a file there. With a display it gets the other store, since a message box would
        // hold the run up.
        std::vector<std::string> environment = {
            "XDG_DATA_HOME=" + work + (display.empty() ? "/data" : "/seen"),
            display.empty() ? "DISPLAY" : "DISPLAY=" + display};
        environment.insert(environment.end(), extra.begin(), extra.end());
        const std::string log = work + "/stderr.txt";
        ChildProcess program({VELORIN_PROGRAM_PATH, "--table", folder}, environment, log);
        // The log is read only after this bounded wait, so a program that has ended has written
        // all of its output.
        const int status = program.waitForExit(60);
        *errors = lighting_test::ReadText(log);
        return status;
    }

    std::string work;
    std::string table;
};

}  // namespace

// The first three cases fail on the folder itself and carry the "--table:" prefix; the last two
// get past that and fail on the contents, which gives the headed list of problems.
TEST_F(TableE2ETest, BrokenTablesAreRefusedBeforeAnythingElse) {
    struct Case {
        const char* name;
        // Called inside the loop, after the table folder has been emptied, so a case builds its
        // files just before its run.
        std::function<std::string(TableE2ETest&)> make;  // the folder to give
        // "WORK" likewise stands for the fixture's scratch folder.
        std::string errors;                              // "DIR" stands for the table's path
    };
    const std::vector<Case> cases = {
        {"missing folder", [](TableE2ETest& t) { return t.work + "/none"; },
         "velorin-lighting: --table: WORK/none: no such folder\n"},
        {"a FIFO",
         [](TableE2ETest& t) {
             // Opening a FIFO for reading normally waits for a writer, so a program that opened
             // the path as a file before looking at its type would hang here.
             EXPECT_EQ(::mkfifo((t.work + "/fifo").c_str(), 0600), 0);
             return t.work + "/fifo";
         },
         "velorin-lighting: --table: WORK/fifo: is a FIFO, not a folder\n"},
        {"a symbolic link loop",
         [](TableE2ETest& t) {
             // The link's target is the link itself, so resolving it can never end and the system
             // reports a loop.
             fs::create_symlink(t.work + "/loop", t.work + "/loop");
             return t.work + "/loop";
         },
         "velorin-lighting: --table: WORK/loop: cannot be reached (Too many levels of symbolic "
         "links)\n"},
        {"every map problem",
         [](TableE2ETest& t) {
             // Map 0 stays good and gives the size the others are held to; maps 1 to 5 are each
             // spoiled in a different way. All five must be reported in layer order, so the check
             // may not stop at the first.
             t.WriteTable(6);
             fs::remove(t.table + "/map_1.exr");
             lighting_test::WriteText(t.table + "/map_2.exr", "not a light map");
             // A readable OpenEXR file without a colour channel. The message lists the channels as
             // A, Y although they are given here as Y, A.
             lighting_test::WriteMap(t.table + "/map_3.exr", 12, 10, {"Y", "A"},
                                     [](int, int, int) { return 1.0f; });
             lighting_test::WriteTableMap(t.table + "/map_4.exr", 4, 12, 9);
             // One pixel past the limit of 16384. The size also differs from map 0's, yet only the
             // limit is reported, so the map counts as one problem.
             lighting_test::WriteTableMap(t.table + "/map_5.exr", 5, 16385, 1);
             return t.table;
         },
         "velorin-lighting: the table DIR cannot be shown (5 problems):\n"
         "DIR/map_1.exr: no such file\n"
         "DIR/map_2.exr: not an OpenEXR file\n"
         "DIR/map_3.exr: has none of the R, G and B channels (channels found: A, Y)\n"
         "DIR/map_4.exr: is 12x9, but the table's first map DIR/map_0.exr is 12x10\n"
         "DIR/map_5.exr: is 16385x1, beyond the limit of 16384 pixels a side\n"},
        {"manifest syntax",
         [](TableE2ETest& t) {
             lighting_test::WriteText(t.table + "/table.json", "{\n  \"layers\": [,]\n}\n");
             return t.table;
         },
         "velorin-lighting: the table DIR cannot be shown (1 problem):\n"
         "DIR/table.json: syntax error at line 2, column 14: syntax error while parsing value - "
         "unexpected ','; expected '[', '{', or a literal\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(table);
        fs::create_directories(table);
        const std::string folder = c.make(*this);
        std::string expected = c.errors;
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>{"DIR", table}, {"WORK", work}}) {
            // Replaces every occurrence, not just the first: the case with every map problem names
            // DIR seven times.
            for (std::size_t at; (at = expected.find(mark)) != std::string::npos;) {
                expected.replace(at, mark.size(), value);
            }
        }
        // No display: had the program gone as far as its window, it would end with status 1 and
        // say that it cannot open one.
        std::string errors;
        EXPECT_EQ(Run(folder, "", &errors), 2) << errors;
        // Equality, not a search, so the refusal must be the only thing on standard error.
        EXPECT_EQ(errors, expected);
        // The first-run notice was not used up.
        EXPECT_FALSE(fs::exists(work + "/data/velorin-lighting/UserDefault.xml"));
    }
}

// One server serves all four rounds, while each round gets an emptied folder and a new program.
TEST_F(TableE2ETest, GoodTablesOfOneToSixtyFourLayersAreShown) {
    engine_test::PrivateXServer server(640, 480);
    ASSERT_TRUE(server.started()) << server.error();
    for (int layers : {1, 4, 16, 64}) {
        SCOPED_TRACE(std::to_string(layers) + " layers");
        fs::remove_all(table);
        fs::create_directories(table);
        WriteTable(layers);
        const std::string log = work + "/run.txt";
        // Started directly because Run waits for the program's exit, and a program showing a good
        // table keeps running.
        ChildProcess program({VELORIN_PROGRAM_PATH, "--table", table},
                             {"XDG_DATA_HOME=" + work + "/seen", "DISPLAY=" + server.display()},
                             log);
        // The wording has no singular: a table of one layer is logged as "1 layers of 12x10".
        const std::string loaded = "Table \"test table\": " + std::to_string(layers) +
                                   " layers of 12x10 from " + table + "\n";
        // The log grows while the program starts, so it is read afresh at each try until both the
        // size and the scale have appeared. The exact lines are compared afterwards.
        EXPECT_TRUE(engine_test::waitFor("the table loaded and fitted", 60, [&] {
            return lighting_test::ReadText(log).find("12x10") != std::string::npos &&
                   lighting_test::ReadText(log).find("Scale ") != std::string::npos;
        })) << lighting_test::ReadText(log);
        // The log alone does not prove that anything is on the screen, so the server is asked for
        // a viewable window of the program's class.
        EXPECT_TRUE(engine_test::waitFor("the program's window", 30, [&] {
            return server
                .viewableWindow([](const engine_test::XWindow& w) {
                    return w.classHints.find("velorin-lighting") != std::string::npos;
                })
                .has_value();
        }));
        const std::string text = lighting_test::ReadText(log);
        EXPECT_NE(text.find(loaded), std::string::npos) << text;
        // The flasher (the last layer) named with its key and region; a 10-high playfield in a
        // 480-high window is drawn at scale 1.
        const std::string flasher =
            "Flasher \"layer " + std::to_string(layers - 1) + "\": key a, regions left\n";
        // With 4 layers the flasher is "layer 3"; with 1 there is none to look for.
        if (layers > 2) {  // one layer is a slider, and so is the second
            EXPECT_NE(text.find(flasher), std::string::npos) << text;
        }
        EXPECT_NE(text.find("No smooth scaling\n640x480 (10.000000): Scale 1.000000\n"),
                  std::string::npos)
            << text;
        // Loading and fitting are not enough: the program must still be up after it has logged
        // them.
        EXPECT_TRUE(program.running()) << text;
    }
}

// The folder gets no table.json, so the program has to make the layers and flashers out of the
// four map files alone.
TEST_F(TableE2ETest, TheDemosFourMapsInAFolderAreFittedAsTheDemo) {
    for (const char* name : {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"}) {
        fs::copy_file(std::string(VELORIN_ASSET_DIR) + "/1080/" + name, table + "/" + name);
    }
    engine_test::PrivateXServer server(1920, 1080);
    ASSERT_TRUE(server.started()) << server.error();
    const std::string log = work + "/run.txt";
    ChildProcess program({VELORIN_PROGRAM_PATH, "--table", table},
                         {"XDG_DATA_HOME=" + work + "/seen", "DISPLAY=" + server.display()}, log);
    EXPECT_TRUE(engine_test::waitFor("the table fitted", 60, [&] {
        return lighting_test::ReadText(log).find("Scale ") != std::string::npos;
    })) << lighting_test::ReadText(log);
    // Read once, after the scale line has appeared, so the checks below rely on the flasher lines
    // being logged by then.
    const std::string text = lighting_test::ReadText(log);
    // The demo's fitting lines for a 1920x1080 desktop, and its flashers by thirds.
    EXPECT_NE(text.find("No smooth scaling\n1920x1080 (1080.000000): Scale 1.000000\n"),
              std::string::npos)
        << text;
    // Searched as one text, so the two lines must follow each other in this order. The middle
    // region belongs to both flashers.
    EXPECT_NE(text.find("Flasher \"flasher 1\": key none, regions left, middle\n"
                        "Flasher \"flasher 2\": key none, regions middle, right\n"),
              std::string::npos)
        << text;
}

// The limits of the driver are known only once there is an OpenGL context, so this refusal needs a
// display and comes after the window, unlike those of the broken tables. The status is still 2.
TEST_F(TableE2ETest, ATableBeyondTheTextureUnitsNeedsFramebufferObjects) {
    // 70 layers exceed the 31 of a single pass; maps of 4x4 keep the many files small.
    WriteTable(70, 4, 4);
    engine_test::PrivateXServer server(640, 480);
    ASSERT_TRUE(server.started()) << server.error();
    std::string errors;
    EXPECT_EQ(
        Run(table, server.display(), &errors,
            {"MESA_GL_VERSION_OVERRIDE=2.1",
             "MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object"}),
        2)
        << errors;
    // The figures 32 and 31 come from the driver the test runs on: one unit fewer than it offers
    // is left for layers. A search is used, so other lines may stand around the message.
    EXPECT_NE(errors.find(table + ": the table has 70 layers, more than the 31 one pass can mix "
                                  "on this driver (GL_MAX_TEXTURE_IMAGE_UNITS 32), and the driver "
                                  "lacks framebuffer objects (GL_ARB_framebuffer_object) for the "
                                  "passes beyond\n"),
              std::string::npos)
        << errors;
    // Within one pass the same driver shows a table.
    fs::remove_all(table);
    fs::create_directories(table);
    // 20 layers fit in the 31 of one pass, so no framebuffer object is needed.
    WriteTable(20, 4, 4);
    const std::string log = work + "/run.txt";
    ChildProcess program(
        {VELORIN_PROGRAM_PATH, "--table", table},
        {"XDG_DATA_HOME=" + work + "/seen", "DISPLAY=" + server.display(),
         "MESA_GL_VERSION_OVERRIDE=2.1", "MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object"},
        log);
    // The scale line shows that the table was accepted and fitted, not refused.
    EXPECT_TRUE(engine_test::waitFor("the table fitted", 60, [&] {
        return lighting_test::ReadText(log).find("Scale ") != std::string::npos;
    })) << lighting_test::ReadText(log);
}
