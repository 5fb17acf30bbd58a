// Generates the asset folders: light maps and pictures per folder height, shared pictures and
// pages.
#pragma once

#include <string>
#include <vector>

namespace assettool {

// The folder heights the program chooses from, tallest first.
const std::vector<int>& assetFolderHeights();

struct GeneratorOptions {
    std::string outDir;            // empty: no asset folders
    std::vector<int> onlyHeights;  // empty: every folder
    std::string previewDir;        // empty: no previews
    int threads = 0;               // 0: one per core, at most one per job
    std::string sampleTableDir;    // empty: no sample table
    // A derived table of tableLayers layers into tableOutDir (0: none), maps tableHeight high.
    int tableLayers = 0;
    std::string tableOutDir;
    int tableHeight = 1080;  // the sample table's height
};

// Parses the command line. Returns false with a message in `error` for a bad argument.
// `helpRequested` is set for --help.
bool parseCommandLine(const std::vector<std::string>& args, GeneratorOptions& options,
                      std::string& error, bool& helpRequested);
std::string usageText();

// Writes everything; throws std::runtime_error with a message naming the failing file or folder.
void generateAssets(const GeneratorOptions& options);

}  // namespace assettool
