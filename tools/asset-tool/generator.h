// Generates the asset folders: light maps and pictures per folder height, shared pictures and
// pages.
#pragma once

#include <string>
#include <vector>

namespace assettool {

// The folder heights the program chooses from, tallest first.
const std::vector<int>& assetFolderHeights();

struct GeneratorOptions {
    std::string outDir;
    std::vector<int> onlyHeights;  // empty: every folder
    std::string previewDir;        // empty: no previews
    int threads = 0;               // 0: one per core, at most one per folder
};

// Parses the command line. Returns false with a message in `error` for a bad argument.
// `helpRequested` is set for --help.
bool parseCommandLine(const std::vector<std::string>& args, GeneratorOptions& options,
                      std::string& error, bool& helpRequested);
std::string usageText();

// Writes everything; throws std::runtime_error with a message naming the failing file or folder.
void generateAssets(const GeneratorOptions& options);

}  // namespace assettool
