// WIDE_STRING: the standard string of 16-bit UTF-16 code units with number formatting (digit
// groups separated by commas), case conversion of ASCII letters, replacement and control over the
// memory it holds. It adds no data and no virtual functions.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/text/number_text.h"

class WIDE_STRING : public std::u16string {
public:
    WIDE_STRING() = default;
    WIDE_STRING(const std::u16string& text) : std::u16string(text) {}
    // Copies the text up to its NUL; a null pointer gives the empty text.
    WIDE_STRING(const char16_t* text);
    // Unit after unit up to the NUL; a null pointer gives the empty text.
    explicit WIDE_STRING(const uint16_t* units);
    explicit WIDE_STRING(char16_t unit) : std::u16string(1, unit) {}
    // Widens each byte to the unit of the same unsigned value: ASCII keeps its values and bytes
    // above 127 become U+0080 to U+00FF (the text is read as Latin-1).
    explicit WIDE_STRING(const std::string& narrow);
    // Decimal digits, grouped by commas in threes unless withoutSeparators is set; "---" for
    // INVALID_NUMBER.
    WIDE_STRING(uint32_t value, bool withoutSeparators);
    // As STRING(value, precision), widened.
    WIDE_STRING(float value, int precision);

    // The length units from position (fewer at the end). Throws std::out_of_range when position
    // is beyond the end, as the standard substring does.
    WIDE_STRING GetSubString(size_t position, size_t length) const;
    // index must be below the length (checked in debug builds only).
    char16_t GetCharacter(size_t index) const;
    char16_t SetCharacter(size_t index, char16_t c);
    bool ContainsUpperCase() const;
    // Stores a new NUL-terminated copy, allocated with new[], in *out; the caller frees it with
    // delete[]. Returns 0, or -1 without allocating when out is null.
    int CopyToArray(char16_t** out) const;
    void MakeUpperCase();
    void MakeLowerCase();
    void AppendRepeated(char16_t c, size_t count);
    // Empties the text and gives its heap buffer back.
    void ReleaseMemory();
    // Replaces the buffer by one sized for the current content.
    void Compact();
    // Appends value, padded on the left with '0' up to width digits (separators do not count).
    // INVALID_NUMBER appends "---" without padding.
    void AppendNumber(uint32_t value, uint32_t width, bool withoutSeparators);
    // Text arguments given as pointers convert through WIDE_STRING, so a null pointer is the
    // empty text.

    // Replaces every unit c by the text replacement.
    void ReplaceCharacter(char16_t c, const WIDE_STRING& replacement);
    // A copy with every occurrence of search, scanning left to right, replaced by replacement.
    // Inserted replacements are never searched again. An empty search changes nothing.
    WIDE_STRING ReplaceAll(const WIDE_STRING& search, const WIDE_STRING& replacement) const;
    // Three rounds of ReplaceAll: search as given, then its lower-case form by the lower-case
    // replacement, then its upper-case form by the upper-case replacement. Text inserted by one
    // round is never searched by a later one. Other mixed-case spellings are left alone.
    WIDE_STRING ReplaceAllCases(const WIDE_STRING& search, const WIDE_STRING& replacement) const;
};
