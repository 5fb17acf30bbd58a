// Small numeric tools: float interpolation and approach, rounding, integer and digit-count
// helpers, byte-order reversal, float wrappers over the double-precision C functions and a
// 128-by-64-bit division.
#pragma once

#include <cstddef>
#include <cstdint>

float Lerp(float a, float b, float t);
// t is first limited to [0, 1]; a NaN t counts as 0.
float ClampedLerp(float a, float b, float t);
// Moves by step toward target, never past it.
float MoveToward(float current, float target, float step);
// Rises from 0 to 1 over the first half of each unit and falls back over the second half,
// staying just below 1 at its peak.
float TriangleWave(float x);

// trunc(x + 0.5): halves round up, so -2.5 gives -2.
int32_t RoundToInt(float x);
uint32_t RoundToUnsigned(float x);
void RoundInPlace(float& x);

// Ceiling of a / b. The intermediate is 64-bit, so large a cannot wrap; b = 0 gives 0.
uint32_t CeilDivide(uint32_t a, uint32_t b);
// The smallest multiple of b at or above a (low 32 bits); b = 0 gives 0.
uint32_t RoundUpToMultiple(uint32_t a, uint32_t b);
// b must be a power of two.
bool IsMultipleOfPowerOfTwo(uint32_t a, uint32_t b);
bool IsAlignedTo4(uint32_t a);
bool ToBool(uint32_t n);

// 0 has one digit.
uint32_t CountDecimalDigits(uint32_t n);
// The number of thousands separators n is written with.
uint32_t CountDigitGroupSeparators(uint32_t n);
// Zeros needed to pad n to width digits.
uint32_t CountPaddingDigits(uint32_t n, uint32_t width);
// 64 for 0.
uint32_t CountLeadingZeros64(uint64_t v);

// The part after the last '\' or '/', or the whole path when there is none; null gives null.
const char* FileNameOf(const char* path);
char* FileNameOf(char* path);

void SwapBytes(uint8_t& a, uint8_t& b);
// Swap the bytes of each complete pair (group of four); a trailing partial group is left alone.
void ReverseByteOrder16(void* buffer, size_t length);
void ReverseByteOrder32(void* buffer, size_t length);

template <typename FUNCTION>
auto CallFunction(FUNCTION function) -> decltype(function()) {
    return function();
}
inline void CallIfSet(void (*function)()) {
    if (function != nullptr) {
        function();
    }
}

// The double-precision C function of the widened argument, rounded to float.
float FloatSine(float x);
float FloatCosine(float x);
float FloatTangent(float x);
float FloatSquareRoot(float x);
float FloatPower(float base, float exponent);
float FloatFloor(float x);
float FloatCeiling(float x);
float FloatArcTangent2(float y, float x);

// The quotient of the 128-bit value high:low by divisor. When it does not fit 64 bits (high >=
// divisor, which includes a zero divisor) quotient and remainder are both all ones. remainder may
// be null.
uint64_t DivideUnsigned128(uint64_t high, uint64_t low, uint64_t divisor, uint64_t* remainder);
// Signed form: high and divisor are signed, low is the unsigned lower half. The quotient
// truncates toward zero and the remainder takes the dividend's sign. When the quotient does not
// fit (or the divisor is zero) both are 0x8000000000000000.
int64_t DivideSigned128(int64_t high, uint64_t low, int64_t divisor, int64_t* remainder);
