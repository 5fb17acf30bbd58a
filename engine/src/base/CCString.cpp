// The reference-counted string object.
#include "engine/base/CCString.h"

#include <cstdarg>
#include <cstdlib>

#include "base/FormatText.h"

namespace cc {

CCString* CCString::create(const std::string& text) {
    CCString* s = new CCString(text);
    s->autorelease();
    return s;
}

CCString* CCString::createWithFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    return create(text);
}

int CCString::intValue() const {
    // Leading integer part as atoi reads it; 0 when there is none.
    return std::atoi(m_sString.c_str());
}

}  // namespace cc
