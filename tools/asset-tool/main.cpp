// Command-line entry of the asset tool.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "generator.h"

// Turns the command line into options, runs the generator and reports the outcome as the exit
// code: 2 with the usage text on stderr for arguments that don't parse, 1 for an exception during
// generation, 0 for success or a help request.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    assettool::GeneratorOptions options;
    std::string error;
    bool helpRequested = false;
    if (!assettool::parseCommandLine(args, options, error, helpRequested)) {
        std::fprintf(stderr, "asset-tool: %s\n%s", error.c_str(), assettool::usageText().c_str());
        return 2;
    }
    if (helpRequested) {
        std::fputs(assettool::usageText().c_str(), stdout);
        return 0;
    }
    try {
        assettool::generateAssets(options);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "asset-tool: %s\n", failure.what());
        return 1;
    }
    return 0;
}
