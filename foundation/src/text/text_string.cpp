// STRING: number formatting and case-insensitive comparison on the standard narrow string.
#include "foundation/text/text_string.h"

#include <sstream>

namespace {

unsigned char FoldAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

std::string FormatReal(float value, int precision) {
    if (value == INVALID_REAL) {
        return NO_VALUE_TEXT;
    }
    std::ostringstream stream;
    stream.precision(precision);
    stream << value;
    return stream.str();
}

int CompareIgnoringCase(const char* a, const char* b) {
    a = a != nullptr ? a : "";
    b = b != nullptr ? b : "";
    for (size_t i = 0;; ++i) {
        const int difference = FoldAsciiLetter(static_cast<unsigned char>(a[i])) -
                               FoldAsciiLetter(static_cast<unsigned char>(b[i]));
        if (difference != 0 || a[i] == '\0') {
            return difference;
        }
    }
}

STRING::STRING(const char* text) : std::string(text != nullptr ? text : "") {}

STRING::STRING(uint32_t value) {
    if (value == INVALID_NUMBER) {
        assign(NO_VALUE_TEXT);
        return;
    }
    std::ostringstream stream;
    stream << value;
    assign(stream.str());
}

STRING STRING::GetSubString(size_t position, size_t length) const {
    // Built from the substring itself rather than its C text, so units after an embedded NUL
    // are kept.
    return STRING(substr(position, length));
}

bool STRING::EqualsIgnoreCase(const STRING& other) const {
    if (size() != other.size()) {
        return false;
    }
    for (size_t i = 0; i < size(); ++i) {
        if (FoldAsciiLetter(static_cast<unsigned char>((*this)[i])) !=
            FoldAsciiLetter(static_cast<unsigned char>(other[i]))) {
            return false;
        }
    }
    return true;
}

bool STRING::StartsWith(const STRING& prefix) const {
    return prefix.size() <= size() && compare(0, prefix.size(), prefix) == 0;
}

void STRING::AppendNumber(uint32_t value, uint32_t width) {
    const STRING digits(value);
    if (digits.size() < width) {
        append(width - digits.size(), '0');
    }
    append(digits);
}
