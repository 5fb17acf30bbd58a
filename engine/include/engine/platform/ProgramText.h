// The command line as the program receives it and the text it answers with before any window
// exists (usage, version, a refused option).
#pragma once

#include <string>
#include <vector>

namespace cc {

// The arguments after the program's name, in UTF-8 (on Windows read from the wide command line,
// so that any folder name arrives intact).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes `text` for the user: on standard error when `isError`, else on standard output. On
// Windows, a program started from a console writes to that console, and one started otherwise
// shows the text in a message box with `title`.
void ShowProgramText(const std::string& text, bool isError, const char16_t* title);

}  // namespace cc
