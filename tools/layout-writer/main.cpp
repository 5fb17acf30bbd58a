// Writes the program's layout facts where scripts and the end-to-end drivers read them, so that
// a test computes a click point with the numbers the program itself uses:
//   layout-writer LAYOUT_JSON SERVER_ENV
// LAYOUT_JSON gets the news panel, close spot, link button and slider geometry, the asset folder
// heights and, per screen size the tests use, the click points of the info and logo buttons and
// of the news panel's close hot spot; SERVER_ENV gets NEWS_SERVER_PORT=N for the shell scripts.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NewsServerPort.h"
#include "lighting/SliderGeometry.h"
#include "news/LinkButtonGeometry.h"
#include "news/NewsPanelGeometry.h"
#include "shell/AssetHeights.h"

namespace {

struct Fact {
    const char* name;
    double value;
};
struct Section {
    const char* name;
    std::vector<Fact> facts;
};

const std::vector<Section>& layoutSections() {
    static const std::vector<Section> sections = {
        {"news_panel",
         {{"width", NEWS_BACKGROUND_WIDTH},
          {"height", NEWS_BACKGROUND_HEIGHT},
          {"height_fraction", NEWS_BACKGROUND_HEIGHT_FRACTION}}},
        {"news_close_spot",
         {{"x", NEWS_CLOSE_SPOT_X}, {"y", NEWS_CLOSE_SPOT_Y}, {"size", NEWS_CLOSE_SPOT_SIZE}}},
        {"link_buttons",
         {{"reference_width", LINK_BUTTON_REFERENCE_WIDTH},
          {"desktop_factor", LINK_BUTTON_DESKTOP_FACTOR},
          {"edge_overhang", LINK_BUTTON_EDGE_OVERHANG},
          {"picture_size", LINK_BUTTON_PICTURE_SIZE},
          {"logo_width", LOGO_BUTTON_PICTURE_WIDTH},
          {"logo_height", LOGO_BUTTON_PICTURE_HEIGHT}}},
        {"sliders",
         {{"track_width", SLIDER_TRACK_WIDTH},
          {"track_height", SLIDER_TRACK_HEIGHT},
          {"reference_width", SLIDER_REFERENCE_WIDTH},
          {"desktop_factor", DESKTOP_SLIDER_FACTOR},
          {"env_x", ENV_SLIDER_X},
          {"gi_x_beside", GI_SLIDER_X_BESIDE},
          {"env_drop", ENV_SLIDER_DROP},
          {"gi_drop_below", GI_SLIDER_DROP_BELOW}}},
    };
    return sections;
}

// %g gives each value as the headers write it: none has more than six significant digits.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The screen sizes of the tour, the end-to-end drivers and the benches.
struct ScreenSize {
    int width;
    int height;
};
const ScreenSize CLICK_SCREENS[] = {
    {1920, 1080}, {1280, 720}, {1280, 1024}, {800, 480}, {1080, 1920},
};

// Click points in view pixels (top-left origin), rounded to the nearest pixel. The info button
// sits at offset 0 in the top-left corner and the logo button at offset 0 in the top-right one
// (the scene's addLinkButtons); the news panel picture is scaled to its height fraction of a
// landscape screen's height (to a portrait one's width) around the centre, its close spot given
// from the picture's bottom-left corner.
std::vector<Fact> clickPoints(const ScreenSize& screen) {
    const float w = static_cast<float>(screen.width);
    const float h = static_cast<float>(screen.height);
    const float buttons = LinkButtonDesktopScale(w);
    const float info = LinkButtonCentreInset(LINK_BUTTON_PICTURE_SIZE * buttons, 0, buttons);
    const float logoX = w - LinkButtonCentreInset(LOGO_BUTTON_PICTURE_WIDTH * buttons, 0, buttons);
    const float logoY = LinkButtonCentreInset(LOGO_BUTTON_PICTURE_HEIGHT * buttons, 0, buttons);
    const float panel = screen.width >= screen.height
                            ? h * NEWS_BACKGROUND_HEIGHT_FRACTION / NEWS_BACKGROUND_HEIGHT
                            : w / NEWS_BACKGROUND_WIDTH;
    const float closeX = w / 2 + (NEWS_CLOSE_SPOT_X - NEWS_BACKGROUND_WIDTH / 2) * panel;
    const float closeY = h / 2 - (NEWS_CLOSE_SPOT_Y - NEWS_BACKGROUND_HEIGHT / 2) * panel;
    return {{"info_x", std::round(info)},         {"info_y", std::round(info)},
            {"logo_x", std::round(logoX)},        {"logo_y", std::round(logoY)},
            {"news_close_x", std::round(closeX)}, {"news_close_y", std::round(closeY)}};
}

std::string factsJson(const std::vector<Fact>& facts, const std::string& indent) {
    std::string json;
    for (size_t i = 0; i < facts.size(); ++i) {
        json += std::string(i == 0 ? "" : ",") + "\n" + indent + "\"" + facts[i].name +
                "\": " + number(facts[i].value);
    }
    return json;
}

std::string layoutJson() {
    std::string json = "{\n";
    for (const Section& section : layoutSections()) {
        json += std::string("  \"") + section.name + "\": {" + factsJson(section.facts, "    ") +
                "\n  },\n";
    }
    json += "  \"click_points\": {";
    for (size_t i = 0; i < sizeof CLICK_SCREENS / sizeof CLICK_SCREENS[0]; ++i) {
        const ScreenSize& screen = CLICK_SCREENS[i];
        json += std::string(i == 0 ? "" : ",") + "\n    \"" + std::to_string(screen.width) + "x" +
                std::to_string(screen.height) + "\": {" + factsJson(clickPoints(screen), "      ") +
                "\n    }";
    }
    json += "\n  },\n";
    json += "  \"asset_heights\": [";
    for (unsigned i = 0; i < ASSET_HEIGHT_COUNT; ++i) {
        json += (i == 0 ? "" : ", ") + std::to_string(ASSET_HEIGHTS[i]);
    }
    json += "]\n}\n";
    return json;
}

// Writes beside the target and renames, so a reader never sees half a file.
bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    const std::filesystem::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "layout-writer: cannot write %s\n", temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::fprintf(stderr, "layout-writer: cannot write %s: %s\n", path.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: layout-writer LAYOUT_JSON SERVER_ENV\n", stderr);
        return 2;
    }
    const std::string serverEnvironment =
        "NEWS_SERVER_PORT=" + std::to_string(NEWS_SERVER_PORT) + "\n";
    if (!writeFile(argv[1], layoutJson()) || !writeFile(argv[2], serverEnvironment)) {
        return 1;
    }
    return 0;
}
