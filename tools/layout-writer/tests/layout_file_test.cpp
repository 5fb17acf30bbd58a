// The layout file and the server environment as the scripts read them: every fact through
// scripts/layout-value equals the header the program compiles, and the helper refuses a missing
// key or file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "NewsServerPort.h"
#include "lighting/SliderGeometry.h"
#include "news/LinkButtonGeometry.h"
#include "news/NewsPanelGeometry.h"
#include "shell/AssetHeights.h"

namespace {

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// Runs the helper with arguments free of shell metacharacters (paths of the build, key names).
CommandResult runLayoutValue(const std::string& file, const std::vector<std::string>& keys) {
    std::string command = std::string(LAYOUT_VALUE_SCRIPT) + " '" + file + "'";
    for (const std::string& key : keys) {
        command += " '" + key + "'";
    }
    command += " 2>&1";
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[512];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, count);
    }
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct FactCase {
    const char* key;
    double expected;
};

const FactCase FACTS[] = {
    {"news_panel.width", NEWS_BACKGROUND_WIDTH},
    {"news_panel.height", NEWS_BACKGROUND_HEIGHT},
    {"news_panel.height_fraction", NEWS_BACKGROUND_HEIGHT_FRACTION},
    {"news_close_spot.x", NEWS_CLOSE_SPOT_X},
    {"news_close_spot.y", NEWS_CLOSE_SPOT_Y},
    {"news_close_spot.size", NEWS_CLOSE_SPOT_SIZE},
    {"link_buttons.reference_width", LINK_BUTTON_REFERENCE_WIDTH},
    {"link_buttons.desktop_factor", LINK_BUTTON_DESKTOP_FACTOR},
    {"link_buttons.edge_overhang", LINK_BUTTON_EDGE_OVERHANG},
    {"link_buttons.picture_size", LINK_BUTTON_PICTURE_SIZE},
    {"link_buttons.logo_width", LOGO_BUTTON_PICTURE_WIDTH},
    {"link_buttons.logo_height", LOGO_BUTTON_PICTURE_HEIGHT},
    {"sliders.track_width", SLIDER_TRACK_WIDTH},
    {"sliders.track_height", SLIDER_TRACK_HEIGHT},
    {"sliders.reference_width", SLIDER_REFERENCE_WIDTH},
    {"sliders.desktop_factor", DESKTOP_SLIDER_FACTOR},
    {"sliders.env_x", ENV_SLIDER_X},
    {"sliders.gi_x_beside", GI_SLIDER_X_BESIDE},
    {"sliders.env_drop", ENV_SLIDER_DROP},
    {"sliders.gi_drop_below", GI_SLIDER_DROP_BELOW},
};

}  // namespace

TEST(LayoutFileTest, EveryFactReadsAsTheHeaderHasIt) {
    std::vector<std::string> keys;
    for (const FactCase& fact : FACTS) {
        keys.push_back(fact.key);
    }
    const CommandResult result = runLayoutValue(LAYOUT_FILE, keys);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::istringstream values(result.output);
    for (const FactCase& fact : FACTS) {
        double value = 0;
        ASSERT_TRUE(values >> value) << fact.key << " missing in: " << result.output;
        // The file holds six significant digits; the headers' values need no more.
        EXPECT_NEAR(value, fact.expected, 1e-5 * fact.expected) << fact.key;
    }
    std::string rest;
    EXPECT_FALSE(values >> rest) << "more values than keys: " << result.output;
}

TEST(LayoutFileTest, AssetHeightsAreTheProgramsTable) {
    std::string expected = "[";
    for (unsigned i = 0; i < ASSET_HEIGHT_COUNT; ++i) {
        expected += (i == 0 ? "" : ", ") + std::to_string(ASSET_HEIGHTS[i]);
    }
    expected += "]\n";
    const CommandResult result = runLayoutValue(LAYOUT_FILE, {"asset_heights"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, expected);
}

TEST(LayoutFileTest, TheServerEnvironmentNamesThePort) {
    std::ifstream file(SERVER_ENV_FILE);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "NEWS_SERVER_PORT=" + std::to_string(NEWS_SERVER_PORT) + "\n");
}

TEST(LayoutFileTest, TheHelperRefusesWhatIsNotThere) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> keys;
        const char* message;
    };
    const Case cases[] = {
        {"unknown section", LAYOUT_FILE, {"news_panel.width", "no_such.key"}, "has no no_such.key"},
        {"unknown fact", LAYOUT_FILE, {"sliders.length"}, "has no sliders.length"},
        {"path below a number", LAYOUT_FILE, {"sliders.env_x.more"}, "has no sliders.env_x.more"},
        {"missing file", std::string(LAYOUT_FILE) + ".missing", {"sliders.env_x"}, "cannot read"},
    };
    for (const Case& run : cases) {
        const CommandResult result = runLayoutValue(run.file, run.keys);
        EXPECT_EQ(result.exitCode, 2) << run.name << ": " << result.output;
        EXPECT_NE(result.output.find(run.message), std::string::npos)
            << run.name << ": " << result.output;
    }
}

// The click points, worked out by hand from the program's placement rules: a button's centre lies
// (half its picture size - the edge overhang) x desktop factor x width / reference width in from
// its corner; the news panel picture is scaled to 0.75 of a landscape screen's height (a portrait
// one's width) around the centre, its close spot (1284, 1267) from the picture's bottom-left
// corner. Rounded to the nearest pixel.
TEST(LayoutFileTest, ClickPointsAreWhereTheProgramPutsThem) {
    struct Case {
        const char* screen;
        int infoXY, logoX, logoY, closeX, closeY;
    };
    const Case cases[] = {
        // buttons x 0.8333: info 46 x s = 38.3, logo 1920 - 140 x s, 95 x s; panel x 0.5956
        {"1920x1080", 38, 1803, 79, 1308, 190},
        // buttons x 0.5556; panel x 0.3971: 640 + 584 x 0.3971, 360 - 587 x 0.3971
        {"1280x720", 26, 1202, 53, 872, 127},
        // portrait: buttons x 0.46875; panel x 1080 / 1400
        {"1080x1920", 22, 1014, 45, 991, 507},
    };
    for (const Case& c : cases) {
        const std::string section = std::string("click_points.") + c.screen + ".";
        const CommandResult result = runLayoutValue(
            LAYOUT_FILE, {section + "info_x", section + "info_y", section + "logo_x",
                          section + "logo_y", section + "news_close_x", section + "news_close_y"});
        ASSERT_EQ(result.exitCode, 0) << c.screen << ": " << result.output;
        const std::string expected = std::to_string(c.infoXY) + " " + std::to_string(c.infoXY) +
                                     " " + std::to_string(c.logoX) + " " + std::to_string(c.logoY) +
                                     " " + std::to_string(c.closeX) + " " +
                                     std::to_string(c.closeY) + "\n";
        EXPECT_EQ(result.output, expected) << c.screen;
    }
}
