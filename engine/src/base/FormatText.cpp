// printf-style formatting into a std::string of the length the text needs.
#include "base/FormatText.h"

#include <cstdio>
#include <vector>

namespace cc {

std::string formatText(const char* format, va_list args) {
    std::string text;
    if (!format) {
        return text;
    }
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
        va_list write;
        va_copy(write, args);
        std::vsnprintf(buffer.data(), buffer.size(), format, write);
        va_end(write);
        text.assign(buffer.data(), static_cast<std::size_t>(needed));
    }
    return text;
}

}  // namespace cc
