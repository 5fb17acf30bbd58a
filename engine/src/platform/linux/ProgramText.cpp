// The command line and the text answered before any window, on Linux: argv as it is, standard
// output and error.
#include "engine/platform/ProgramText.h"

#include <cstdio>

namespace cc {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i] ? argv[i] : "");
    }
    return arguments;
}

void ShowProgramText(const std::string& text, bool isError, const char16_t*) {
    std::FILE* stream = isError ? stderr : stdout;
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace cc
