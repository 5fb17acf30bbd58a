// STRING: the standard narrow string with number formatting, case-insensitive comparison and
// prefix tests added. It adds no data and no virtual functions.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/text/number_text.h"

// Compares two NUL-terminated narrow texts as the Windows C runtime's _stricmp does: ASCII
// letters are folded to lower case, every other byte (including those above 127) compares as its
// unsigned value. Negative, zero or positive like strcmp. A null pointer stands for "".
int CompareIgnoringCase(const char* a, const char* b);

class STRING : public std::string {
public:
    STRING() = default;
    // A null pointer gives the empty text.
    STRING(const char* text);
    STRING(const std::string& text) : std::string(text) {}
    explicit STRING(char c) : std::string(1, c) {}
    // Decimal digits without separators; NO_VALUE_TEXT for INVALID_NUMBER.
    explicit STRING(uint32_t value);
    // See FormatReal.
    STRING(float value, int precision) : std::string(FormatReal(value, precision)) {}

    // The length units from position (fewer at the end). Throws std::out_of_range when position
    // is beyond the end, as the standard substring does.
    STRING GetSubString(size_t position, size_t length) const;
    // Same length and equal byte for byte once ASCII letters are folded. Arguments given as
    // pointers convert through STRING, so a null pointer is the empty text.
    bool EqualsIgnoreCase(const STRING& other) const;
    bool StartsWith(const STRING& prefix) const;
    // Appends value, padded on the left with '0' up to width characters. NO_VALUE_TEXT is padded
    // like any other text.
    void AppendNumber(uint32_t value, uint32_t width);
};
