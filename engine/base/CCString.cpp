// The reference-counted string object.
#include "engine/base/CCString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace cc {

// Builds strings whose one reference already belongs to the autorelease pool, so a caller that
// keeps one must retain it. Formatted text is measured, written to a buffer and then passed
// through the same create function.
CCString* CCString::create(const std::string& text) {
    CCString* s = new CCString(text);
    s->autorelease();
    return s;
}

CCString* CCString::createWithFormat(const char* format, ...) {
    std::string text;
    if (format) {
        va_list args;
        va_start(args, format);
        // vsnprintf uses up the list it reads, so measuring works on a copy and leaves `args` for
        // the writing pass.
        va_list copy;
        va_copy(copy, args);
        const int needed = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        // A null format, an empty result or a formatting error (negative count) still yields a
        // string object, with empty text.
        if (needed > 0) {
            std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
            std::vsnprintf(buffer.data(), buffer.size(), format, args);
            text.assign(buffer.data(), static_cast<std::size_t>(needed));
        }
        va_end(args);
    }
    return create(text);
}

int CCString::intValue() const {
    // Leading integer part as atoi reads it; 0 when there is none.
    return std::atoi(m_sString.c_str());
}

}  // namespace cc
