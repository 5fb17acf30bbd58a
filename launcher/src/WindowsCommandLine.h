// How a Windows command line is cut and written: the launcher hands the part of its own command
// line after its name to the program unchanged, and quotes what it puts before it. Plain string
// rules, compiled and tested on every system.
#pragma once

#include <string>

namespace launcher {

// What follows the program's name in `commandLine`, with the blanks after the name skipped. The
// name is read as the C runtime reads it: up to the next quote when it starts with one, else up
// to the first space or tab.
std::wstring CommandLineTail(const std::wstring& commandLine);

// `argument` written so that the C runtime (and CommandLineToArgvW) reads it back unchanged:
// as it is when it needs no quotes, else in quotes with the backslashes before a quote doubled.
std::wstring QuotedArgument(const std::wstring& argument);

}  // namespace launcher
