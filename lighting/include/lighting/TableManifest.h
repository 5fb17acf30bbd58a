// A table of the user's own: the rules of its light layers, read from the manifest table.json in
// the table's folder, or the demo's rules for a folder holding the demo's four map names. The
// files of a table are outside input: every problem is reported as one line naming the file and
// the reason, and reading never stops at the first one.
#pragma once

#include <string>
#include <vector>

struct TABLE_LAYER_RULE {
    enum class Kind { Slider, Constant, Flasher };

    std::string name;
    std::string file;  // relative to the table's folder
    Kind kind = Kind::Constant;
    float gain = 1.0f;
    // Slider: its start value in [0, 1]; its level is the value, squared when `squared`.
    float start = 0.5f;
    bool squared = true;
    // Constant: its level in [0, 1].
    float level = 1.0f;
    // Flasher: the thirds of the window whose presses fire it, the key that fires it (a lower-case
    // letter or a digit; 0 for none) and its ramps per 1/60 s.
    bool regionLeft = false, regionMiddle = false, regionRight = false;
    char key = 0;
    float rise = 0.5f;
    float fall = 0.25f;
};

struct TABLE_MANIFEST {
    std::string name;
    float gamma = 0.45f;
    std::vector<TABLE_LAYER_RULE> layers;
};

// The manifest's name in a table folder.
constexpr char TABLE_MANIFEST_FILE[] = "table.json";
// Bounds that keep a hostile manifest small: its size on disk, the depth of its nesting and the
// number of layers.
constexpr std::size_t TABLE_MANIFEST_MAX_BYTES = 1024 * 1024;
constexpr int TABLE_MANIFEST_MAX_DEPTH = 6;
constexpr std::size_t TABLE_MAX_LAYERS = 256;

// Reads the manifest text; `path` names it in the problems. True when there is no problem; each
// problem is appended as "path: reason" (one line, no newline).
bool ParseTableManifest(const std::string& text, const std::string& path, TABLE_MANIFEST* manifest,
                        std::vector<std::string>* problems);

// Reads the table of `folder`: its table.json, or, without one, the demo's rules when the folder
// holds the demo's four maps. Checks only the rules, not the maps themselves.
bool ReadTableManifest(const std::string& folder, TABLE_MANIFEST* manifest,
                       std::vector<std::string>* problems);

// The demo's four layers with the demo's rules, for the folder's env.exr, gi.exr, flasher_1.exr
// and flasher_2.exr.
TABLE_MANIFEST DemoTableManifest();
