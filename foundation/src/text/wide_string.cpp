// WIDE_STRING: number formatting, case conversion and replacement on 16-bit text.
#include "foundation/text/wide_string.h"

#include <cassert>
#include <vector>

#include "foundation/maths/numeric.h"
#include "foundation/text/characters.h"

namespace {

constexpr char16_t DIGIT_GROUP_SEPARATOR = u',';
constexpr uint32_t DIGITS_PER_GROUP = 3;

std::u16string Widen(const std::string& narrow) {
    std::u16string wide;
    wide.reserve(narrow.size());
    for (char c : narrow) {
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

// Writes value's digits, grouped unless withoutSeparators, into a buffer sized for them.
std::u16string FormatDigits(uint32_t value, bool withoutSeparators) {
    const uint32_t digits = CountDecimalDigits(value);
    const uint32_t separators = withoutSeparators ? 0 : CountDigitGroupSeparators(value);
    std::u16string text(digits + separators, u'0');
    size_t position = text.size();
    for (uint32_t written = 0; written < digits; ++written) {
        if (!withoutSeparators && written != 0 && written % DIGITS_PER_GROUP == 0) {
            text[--position] = DIGIT_GROUP_SEPARATOR;
        }
        text[--position] = DigitToCharacter(value % 10);
        value /= 10;
    }
    assert(position == 0);
    return text;
}

// One round of replacement over text, skipping matches that touch units marked as inserted by
// an earlier round. inserted runs parallel to text and is kept up to date.
void ReplaceRound(std::u16string& text, std::vector<bool>& inserted, const std::u16string& search,
                  const std::u16string& replacement) {
    if (search.empty()) {
        return;
    }
    size_t position = 0;
    while ((position = text.find(search, position)) != std::u16string::npos) {
        bool touchesInserted = false;
        for (size_t i = position; i < position + search.size(); ++i) {
            touchesInserted = touchesInserted || inserted[i];
        }
        if (touchesInserted) {
            ++position;
            continue;
        }
        text.replace(position, search.size(), replacement);
        inserted.erase(inserted.begin() + position, inserted.begin() + position + search.size());
        inserted.insert(inserted.begin() + position, replacement.size(), true);
        position += replacement.size();
    }
}

WIDE_STRING LowerCased(const std::u16string& text) {
    WIDE_STRING copy(text);
    copy.MakeLowerCase();
    return copy;
}

WIDE_STRING UpperCased(const std::u16string& text) {
    WIDE_STRING copy(text);
    copy.MakeUpperCase();
    return copy;
}

}  // namespace

WIDE_STRING::WIDE_STRING(const char16_t* text) {
    if (text != nullptr) {
        assign(text);
    }
}

WIDE_STRING::WIDE_STRING(const uint16_t* units) {
    if (units == nullptr) {
        return;
    }
    for (; *units != 0; ++units) {
        push_back(static_cast<char16_t>(*units));
    }
}

WIDE_STRING::WIDE_STRING(const std::string& narrow) : std::u16string(Widen(narrow)) {}

WIDE_STRING::WIDE_STRING(uint32_t value, bool withoutSeparators) {
    if (value == INVALID_NUMBER) {
        assign(Widen(NO_VALUE_TEXT));
        return;
    }
    assign(FormatDigits(value, withoutSeparators));
}

WIDE_STRING::WIDE_STRING(float value, int precision)
    : std::u16string(Widen(FormatReal(value, precision))) {}

WIDE_STRING WIDE_STRING::GetSubString(size_t position, size_t length) const {
    // Built from the substring itself rather than its C text, so units after an embedded NUL
    // are kept.
    return WIDE_STRING(substr(position, length));
}

char16_t WIDE_STRING::GetCharacter(size_t index) const {
    assert(index < size());
    return (*this)[index];
}

char16_t WIDE_STRING::SetCharacter(size_t index, char16_t c) {
    assert(index < size());
    (*this)[index] = c;
    return c;
}

bool WIDE_STRING::ContainsUpperCase() const {
    for (char16_t unit : *this) {
        if (IsUpperCase(unit)) {
            return true;
        }
    }
    return false;
}

int WIDE_STRING::CopyToArray(char16_t** out) const {
    if (out == nullptr) {
        return -1;
    }
    char16_t* copy = new char16_t[size() + 1];
    traits_type::copy(copy, data(), size());
    copy[size()] = u'\0';
    *out = copy;
    return 0;
}

void WIDE_STRING::MakeUpperCase() {
    for (char16_t& unit : *this) {
        unit = ToUpperCase(unit);
    }
}

void WIDE_STRING::MakeLowerCase() {
    for (char16_t& unit : *this) {
        unit = ToLowerCase(unit);
    }
}

void WIDE_STRING::AppendRepeated(char16_t c, size_t count) {
    append(count, c);
}

void WIDE_STRING::ReleaseMemory() {
    std::u16string().swap(*this);
}

void WIDE_STRING::Compact() {
    // A copy is allocated for its content alone; shrink_to_fit is only a request.
    std::u16string(*this).swap(*this);
}

void WIDE_STRING::AppendNumber(uint32_t value, uint32_t width, bool withoutSeparators) {
    if (value == INVALID_NUMBER) {
        append(Widen(NO_VALUE_TEXT));
        return;
    }
    AppendRepeated(u'0', CountPaddingDigits(value, width));
    append(FormatDigits(value, withoutSeparators));
}

void WIDE_STRING::ReplaceCharacter(char16_t c, const WIDE_STRING& replacement) {
    std::u16string result;
    result.reserve(size());
    for (char16_t unit : *this) {
        if (unit == c) {
            result.append(replacement);
        } else {
            result.push_back(unit);
        }
    }
    swap(result);
}

WIDE_STRING WIDE_STRING::ReplaceAll(const WIDE_STRING& search,
                                    const WIDE_STRING& replacement) const {
    std::u16string result(*this);
    std::vector<bool> inserted(result.size(), false);
    ReplaceRound(result, inserted, search, replacement);
    return WIDE_STRING(result);
}

WIDE_STRING WIDE_STRING::ReplaceAllCases(const WIDE_STRING& search,
                                         const WIDE_STRING& replacement) const {
    std::u16string result(*this);
    std::vector<bool> inserted(result.size(), false);
    ReplaceRound(result, inserted, search, replacement);
    ReplaceRound(result, inserted, LowerCased(search), LowerCased(replacement));
    ReplaceRound(result, inserted, UpperCased(search), UpperCased(replacement));
    return WIDE_STRING(result);
}
