// Private to engine/base: printf-style formatting into a std::string, shared by the log and the
// string object.
#pragma once

#include <cstdarg>
#include <string>

namespace cc {

// The text `format` makes with `args`, of any length; empty for a null format or when formatting
// fails. `args` is only read through a copy, so the caller still owns (and ends) it.
std::string formatText(const char* format, va_list args);

}  // namespace cc
