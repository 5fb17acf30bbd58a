// Functions over NUL-terminated texts of 16-bit units (measure, search, count, compare, copy)
// and the prefix test on narrow texts. A null text pointer stands for the empty text throughout.
#pragma once

#include <cstdint>

#include "foundation/memory/packed_array.h"  // INVALID_INDEX

// The longest wide text the counting functions accept.
constexpr uint32_t MAX_TEXT_LENGTH = 8192;
// A maxLength for CopyText that sets no limit.
constexpr uint32_t UNLIMITED_TEXT_LENGTH = 0xFFFFFFFF;

// The number of units before the NUL when that is at most MAX_TEXT_LENGTH; MAX_TEXT_LENGTH + 1
// when none of the first MAX_TEXT_LENGTH + 1 units is NUL. Never reads past that many units.
uint32_t TextLength(const char16_t* text);
// The index, counted from the beginning of text, of the first unit equal to c at or after start,
// or INVALID_INDEX. A NUL is never found, and a start beyond the end of the text finds nothing.
int32_t FindCharacter(char16_t c, const char16_t* text, uint32_t start);
// The number of units equal to c; 0 for a text longer than MAX_TEXT_LENGTH (tested first).
uint32_t CountCharacter(const char16_t* text, char16_t c);
uint32_t CountSpaces(const char16_t* text);
// True when both texts hold the same units up to and including their NUL. A null pointer, or an
// address that is not a multiple of 2, stands for the empty text.
bool TextsEqual(const char16_t* a, const char16_t* b);
// True when index equals limit or the unit at index is NUL. The unit is read only when index is
// not the limit, so text needs to hold limit units at most.
bool IsEndOrPosition(const char16_t* text, uint32_t index, uint32_t limit);
// Copies at most maxLength units of source and a NUL into destination, which must hold
// maxLength + 1 units (or the whole text and its NUL when maxLength is UNLIMITED_TEXT_LENGTH).
// toUpper upper-cases 'a' to 'z'. A null source leaves the empty text. The destination is always
// NUL-terminated.
void CopyText(const char16_t* source, char16_t* destination, uint32_t maxLength, bool toUpper);

// True when text begins with prefix; an empty prefix is a prefix of every text.
bool StartsWith(const char* text, const char* prefix);
