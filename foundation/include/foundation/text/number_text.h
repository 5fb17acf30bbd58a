// Markers for a missing number and the text both string classes show for one.
#pragma once

#include <cstdint>
#include <string>

// The largest unsigned 32-bit value stands for "no number".
constexpr uint32_t INVALID_NUMBER = 0xFFFFFFFF;
// 2^32 as a float stands for "no real value". Only an exact match counts: a NaN is formatted.
constexpr float INVALID_REAL = 4294967296.0f;
constexpr const char* NO_VALUE_TEXT = "---";

// The value in the general notation with precision significant digits, as a default-formatted
// standard stream writes it (printf's %g); NO_VALUE_TEXT for INVALID_REAL.
std::string FormatReal(float value, int precision);
