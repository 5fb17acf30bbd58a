// Character classes and conversions on 16-bit text units, ASCII only.
#include "foundation/text/characters.h"

namespace {
// The distance between an ASCII upper-case letter and its lower-case twin.
constexpr char16_t CASE_DISTANCE = u'a' - u'A';
}  // namespace

bool IsLowerCase(char16_t c) {
    return c >= u'a' && c <= u'z';
}

bool IsUpperCase(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsAlphaNumeric(char16_t c) {
    return IsDigit(c) || IsLowerCase(c) || IsUpperCase(c);
}

bool IsWhiteSpace(char16_t c) {
    return c == u' ' || c == u'\n' || c == u'\r';
}

bool IsLineEnd(char16_t c) {
    return c == u'\0' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsSeparator(char16_t c) {
    return c == u'\0' || c == u'\n' || c == u'\r' || c == u' ' || c == u'\f';
}

bool IsVowel(char16_t c) {
    switch (ToUpperCase(c)) {
        case u'A':
        case u'E':
        case u'I':
        case u'O':
        case u'U':
            return true;
        default:
            return false;
    }
}

bool IsTerminator(char16_t c) {
    return c == u'\0';
}

bool IsTerminator(char c) {
    return c == '\0';
}

char16_t ToUpperCase(char16_t c) {
    return IsLowerCase(c) ? static_cast<char16_t>(c - CASE_DISTANCE) : c;
}

char16_t ToLowerCase(char16_t c) {
    return IsUpperCase(c) ? static_cast<char16_t>(c + CASE_DISTANCE) : c;
}

char16_t DigitToCharacter(uint32_t digit) {
    return static_cast<char16_t>(u'0' + digit);
}

int32_t CharacterToDigit(char16_t c) {
    return IsDigit(c) ? c - u'0' : -1;
}

int32_t TextToNumber(const char16_t* text) {
    if (text == nullptr) {
        return 0;
    }
    // Unsigned arithmetic wraps by definition; the result is the two's-complement reading.
    uint32_t value = 0;
    for (const char16_t* unit = text; IsDigit(*unit); ++unit) {
        value = value * 10u + static_cast<uint32_t>(CharacterToDigit(*unit));
    }
    return static_cast<int32_t>(value);
}

const char* EmptyText() {
    static const char empty[] = "";
    return empty;
}

const char16_t* EmptyWideText() {
    static const char16_t empty[] = u"";
    return empty;
}
