// A reference-counted string object with printf-style creation.
#pragma once

#include <string>

#include "engine/base/CCObject.h"

namespace cc {

// Puts a std::string under reference counting. An object made with `new` leaves one reference with
// its creator, whereas the static create functions return one that the pool will release.
class CCString : public CCObject {
public:
    CCString() {}
    explicit CCString(const std::string& text) : m_sString(text) {}
    static CCString* create(const std::string& text);  // autoreleased
    static CCString* createWithFormat(const char* format, ...)
        __attribute__((format(printf, 1, 2)));
    // The pointer lasts only until m_sString changes or the object is deleted.
    const char* getCString() const { return m_sString.c_str(); }
    // Counts bytes, so a UTF-8 character outside ASCII adds more than one.
    unsigned int length() const { return static_cast<unsigned int>(m_sString.size()); }
    int intValue() const;
    // A null argument compares unequal, even to an empty string.
    bool isEqual(const CCString* other) const { return other && m_sString == other->m_sString; }

    std::string m_sString;
};

}  // namespace cc
