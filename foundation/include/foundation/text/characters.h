// Character classes and conversions on 16-bit text units (UTF-16 code units). Only ASCII values
// belong to a class or are converted: every unit above 127 is in no class and stays as it is.
#pragma once

#include <cstdint>

bool IsLowerCase(char16_t c);
bool IsUpperCase(char16_t c);
bool IsDigit(char16_t c);
bool IsAlphaNumeric(char16_t c);
// Space, line feed and carriage return. Tab and form feed are not white space here.
bool IsWhiteSpace(char16_t c);
// NUL, line feed, carriage return and form feed.
bool IsLineEnd(char16_t c);
// NUL, line feed, carriage return, space and form feed.
bool IsSeparator(char16_t c);
// A, E, I, O and U in either case; Y is not a vowel.
bool IsVowel(char16_t c);
bool IsTerminator(char16_t c);
bool IsTerminator(char c);

char16_t ToUpperCase(char16_t c);
char16_t ToLowerCase(char16_t c);
// '0' + digit. The digit is not range-checked.
char16_t DigitToCharacter(uint32_t digit);
// 0 to 9 for '0' to '9', else -1.
int32_t CharacterToDigit(char16_t c);

// The value of a NUL-terminated text of decimal digits. Reading stops at the first unit that is
// not a digit, so "12ab" gives 12; an empty text or a null pointer gives 0. The value wraps
// modulo 2^32 on overflow.
int32_t TextToNumber(const char16_t* text);

// The narrow NUL character; Terminator<int>() and the like give the terminator as another type.
constexpr char Terminator() {
    return '\0';
}
template <typename VALUE>
constexpr VALUE Terminator() {
    return VALUE(0);
}

// Empty texts in constant storage, for callers that need a valid text in place of a null one.
const char* EmptyText();
const char16_t* EmptyWideText();
