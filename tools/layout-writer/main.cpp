// Writes the program's layout facts where scripts and the end-to-end drivers read them, so that
// a test computes a click point with the numbers the program itself uses:
//   layout-writer LAYOUT_JSON SERVER_ENV
// LAYOUT_JSON gets the news panel, close spot, link button and slider geometry and the asset
// folder heights; SERVER_ENV gets NEWS_SERVER_PORT=N for the shell scripts.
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

std::string layoutJson() {
    std::string json = "{\n";
    for (const Section& section : layoutSections()) {
        json += std::string("  \"") + section.name + "\": {";
        for (size_t i = 0; i < section.facts.size(); ++i) {
            json += std::string(i == 0 ? "" : ",") + "\n    \"" + section.facts[i].name +
                    "\": " + number(section.facts[i].value);
        }
        json += "\n  },\n";
    }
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
