// What both asset-tool test files need: the generated asset folder, running the tool as a user
// would, and a scratch folder removed again at the end of a test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace asset_tool_test {

// The asset folder the build generated (empty when the test runs outside ctest).
inline std::filesystem::path assetDir() {
    const char* dir = std::getenv("VELORIN_ASSET_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

// Runs the tool with arguments that contain no shell metacharacters (temporary paths only),
// appending what it writes on stdout and stderr to `output`; returns its exit code, -1 when it
// could not be started or did not exit.
inline int runTool(const std::vector<std::string>& args, std::string& output) {
    std::string command = ASSET_TOOL_PATH;
    for (const std::string& argument : args) {
        command += " '" + argument + "'";
    }
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    char buffer[512];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, count);
    }
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder made from a mkdtemp pattern ("/tmp/name_XXXXXX"); `path` is empty when it could not
// be made. Removed with all it holds when the object goes.
struct ScratchDir {
    std::filesystem::path path;
    explicit ScratchDir(std::string pattern) {
        const char* made = mkdtemp(pattern.data());
        path = made ? made : "";
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path.empty()) {
            std::filesystem::remove_all(path, ignored);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

}  // namespace asset_tool_test
