// Numeric helpers and the estimate-and-correct long division with 32-bit digits.
#include "foundation/maths/numeric.h"

#include <cmath>

#include "foundation/maths/fixed_point.h"
#include "foundation/maths/vectors.h"

// Provides stateless scalar helpers for interpolation, stepping, rounding, digit counting, byte
// swapping and float versions of the double-precision maths functions, along with division of a
// 128-bit value by a 64-bit one. The signed division strips the signs, passes the magnitudes to
// the unsigned one and restores the signs afterwards. The unsigned one shifts the divisor up by
// its count of leading zeros and then finds two 32-bit quotient digits in turn. A quotient that
// cannot be represented is reported through fixed bit patterns rather than an error code.
float Lerp(float a, float b, float t) {
    return (1.0f - t) * a + (t - FloatZero()) * b;
}

float ClampedLerp(float a, float b, float t) {
    // The comparisons are written negated so that a NaN, which fails every ordering test, becomes
    // 0 here instead of passing through.
    if (!(t > 0.0f)) {
        t = 0.0f;
    }
    if (!(t < 1.0f)) {
        t = 1.0f;
    }
    return Lerp(a, b, t);
}

// The step is expected to be non-negative, as the direction comes from the comparison. It never
// overshoots: from 3 towards 10 in steps of 4 the results are 7 and then 10.
float MoveToward(float current, float target, float step) {
    if (target < current) {
        return current < target + step ? target : current - step;
    }
    return target - step < current ? target : current + step;
}

float TriangleWave(float x) {
    // The fraction climbs to the peak at one half and falls again, so 0.25 and 0.75 both give
    // about 0.5.
    const float f = x - std::trunc(x);
    if (f < 0.5f) {
        return 2.0f * f;
    }
    // The float 1e-8 widened, keeping the peak just below 1.
    return static_cast<float>(2.0f * (1.0f - f) - static_cast<double>(0.00000001f));
}

int32_t RoundToInt(float x) {
    return TruncateToInt32(x + 0.5);
}

uint32_t RoundToUnsigned(float x) {
    return static_cast<uint32_t>(TruncateToInt64(x + 0.5));
}

void RoundInPlace(float& x) {
    // Floor, unlike truncation, takes negatives to the nearest integer as well: -2.7 becomes -3.
    // Halves go upward, so -2.5 becomes -2.
    x = static_cast<float>(std::floor(x + 0.5));
}

uint32_t CeilDivide(uint32_t a, uint32_t b) {
    if (b == 0) {
        return 0;
    }
    // Widening to 64 bits keeps a + b - 1 from wrapping when a is near the 32-bit limit. For 10
    // and 4 this is 13 / 4 = 3.
    return static_cast<uint32_t>((static_cast<uint64_t>(a) + b - 1) / b);
}

uint32_t RoundUpToMultiple(uint32_t a, uint32_t b) {
    if (b == 0) {
        return 0;
    }
    return static_cast<uint32_t>(((static_cast<uint64_t>(a) + b - 1) / b) * b);
}

bool IsMultipleOfPowerOfTwo(uint32_t a, uint32_t b) {
    // Holds only when b is a power of two, where b - 1 masks the bits below it: 24 & 7 is 0, so 24
    // is a multiple of 8.
    return (a & (b - 1)) == 0;
}

bool IsAlignedTo4(uint32_t a) {
    return (a & 3) == 0;
}

bool ToBool(uint32_t n) {
    return n != 0;
}

uint32_t CountDecimalDigits(uint32_t n) {
    uint32_t digits = 0;
    // The body runs once before the test, so zero counts as one digit.
    do {
        n /= 10;
        ++digits;
    } while (n != 0);
    return digits;
}

uint32_t CountDigitGroupSeparators(uint32_t n) {
    // Rounds the digit count up to groups of three and takes one off: 7 digits give 9 / 3 - 1 = 2
    // separators, and 3 digits give none.
    return (CountDecimalDigits(n) + 2) / 3 - 1;
}

uint32_t CountPaddingDigits(uint32_t n, uint32_t width) {
    const uint32_t digits = CountDecimalDigits(n);
    return digits < width ? width - digits : 0;
}

uint32_t CountLeadingZeros64(uint64_t v) {
    if (v == 0) {
        return 64;
    }
    // Halving search: whenever the top s bits are empty they are counted and shifted out. Starting
    // from 1 lets the return line settle the last bit by subtracting it. For v = 1 every step
    // fires, n reaches 63 and the top bit is clear, so the answer is 63.
    uint32_t n = 1;
    for (uint32_t s = 32; s >= 2; s /= 2) {
        if ((v >> (64 - s)) == 0) {
            n += s;
            v <<= s;
        }
    }
    return n - static_cast<uint32_t>(v >> 63);
}

// The result points into the given string and shares its lifetime. A path that ends in a separator
// yields the empty string at its terminator.
const char* FileNameOf(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/') {
            name = c + 1;
        }
    }
    return name;
}

char* FileNameOf(char* path) {
    return const_cast<char*>(FileNameOf(static_cast<const char*>(path)));
}

void SwapBytes(uint8_t& a, uint8_t& b) {
    if (&a == &b) {
        return;
    }
    const uint8_t kept = a;
    a = b;
    b = kept;
}

void ReverseByteOrder16(void* buffer, size_t length) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    // Comparing i + 2 with the length leaves an odd last byte untouched and avoids the wrap that
    // length - 2 would have for short buffers.
    for (size_t i = 0; i + 2 <= length; i += 2) {
        SwapBytes(bytes[i], bytes[i + 1]);
    }
}

void ReverseByteOrder32(void* buffer, size_t length) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i + 4 <= length; i += 4) {
        SwapBytes(bytes[i], bytes[i + 3]);
        SwapBytes(bytes[i + 1], bytes[i + 2]);
    }
}

float FloatSine(float x) {
    return static_cast<float>(std::sin(static_cast<double>(x)));
}
float FloatCosine(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}
float FloatTangent(float x) {
    return static_cast<float>(std::tan(static_cast<double>(x)));
}
float FloatSquareRoot(float x) {
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}
float FloatPower(float base, float exponent) {
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}
float FloatFloor(float x) {
    return static_cast<float>(std::floor(static_cast<double>(x)));
}
float FloatCeiling(float x) {
    return static_cast<float>(std::ceil(static_cast<double>(x)));
}
float FloatArcTangent2(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

uint64_t DivideUnsigned128(uint64_t high, uint64_t low, uint64_t divisor, uint64_t* remainder) {
    constexpr uint64_t DIGIT_BASE = 0x100000000ull;
    constexpr uint64_t DIGIT_MASK = 0xFFFFFFFFull;
    // The quotient would not fit in 64 bits. A zero divisor also lands here, since every high is
    // at least 0, so no division by zero is reached.
    if (high >= divisor) {
        if (remainder != nullptr) {
            *remainder = ~0ull;
        }
        return ~0ull;
    }
    // Normalise so that the divisor's top bit is set; high < divisor keeps the dividend's top
    // bits from leaving.
    const uint32_t shift = CountLeadingZeros64(divisor);
    uint64_t top = high;
    uint64_t bottom = low;
    // With a zero shift, low >> 64 would be undefined behaviour, so the shifting is skipped.
    if (shift != 0) {
        divisor <<= shift;
        top = (high << shift) | (low >> (64 - shift));
        bottom = low << shift;
    }
    const uint64_t divisorHigh = divisor >> 32;
    const uint64_t divisorLow = divisor & DIGIT_MASK;
    const uint64_t digit1 = bottom >> 32;
    const uint64_t digit0 = bottom & DIGIT_MASK;

    // First quotient digit: estimate from the top 64 bits, then correct (at most twice).
    uint64_t quotient1 = top / divisorHigh;
    uint64_t estimate = top - quotient1 * divisorHigh;
    // The estimate ignores the divisor's low half and can only be too large. Once the running
    // remainder reaches 2^32 the digit must be right, and shifting that remainder left would lose
    // bits, so the loop stops.
    while (quotient1 >= DIGIT_BASE || quotient1 * divisorLow > ((estimate << 32) | digit1)) {
        --quotient1;
        estimate += divisorHigh;
        if (estimate >= DIGIT_BASE) {
            break;
        }
    }
    // The shift and the product may both wrap, but the true difference is below the divisor, so
    // the 64-bit result is exact.
    const uint64_t partial = ((top << 32) | digit1) - quotient1 * divisor;

    uint64_t quotient0 = partial / divisorHigh;
    estimate = partial - quotient0 * divisorHigh;
    while (quotient0 >= DIGIT_BASE || quotient0 * divisorLow > ((estimate << 32) | digit0)) {
        --quotient0;
        estimate += divisorHigh;
        if (estimate >= DIGIT_BASE) {
            break;
        }
    }
    if (remainder != nullptr) {
        *remainder = (((partial << 32) | digit0) - quotient0 * divisor) >> shift;
    }
    return (quotient1 << 32) | quotient0;
}

// Truncates towards zero, and the remainder takes the dividend's sign: -7 divided by 2 gives -3
// with remainder -1.
int64_t DivideSigned128(int64_t high, uint64_t low, int64_t divisor, int64_t* remainder) {
    constexpr uint64_t OVERFLOW_MARKER = 0x8000000000000000ull;
    const bool negativeDividend = high < 0;
    const bool negativeDivisor = divisor < 0;
    uint64_t magnitudeHigh = static_cast<uint64_t>(high);
    uint64_t magnitudeLow = low;
    if (negativeDividend) {
        // Two's-complement negation of the whole 128-bit value.
        magnitudeLow = 0ull - low;
        // The carry from negating the low half reaches the high half only when low is zero.
        magnitudeHigh = ~magnitudeHigh + (low == 0 ? 1 : 0);
    }
    const uint64_t magnitudeDivisor =
        negativeDivisor ? 0ull - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);

    // This also catches a zero divisor. Past this test the unsigned quotient fits in 64 bits,
    // though it may still be too large for a signed result.
    bool overflow = magnitudeHigh >= magnitudeDivisor;
    uint64_t magnitudeRemainder = 0;
    uint64_t magnitudeQuotient = 0;
    if (!overflow) {
        magnitudeQuotient =
            DivideUnsigned128(magnitudeHigh, magnitudeLow, magnitudeDivisor, &magnitudeRemainder);
        const bool negativeQuotient = negativeDividend != negativeDivisor;
        // A negative quotient may reach 2^63; a positive one must stay below it.
        overflow = negativeQuotient ? magnitudeQuotient > OVERFLOW_MARKER
                                    : magnitudeQuotient >= OVERFLOW_MARKER;
        if (!overflow) {
            const uint64_t quotientBits =
                negativeQuotient ? 0ull - magnitudeQuotient : magnitudeQuotient;
            const uint64_t remainderBits =
                negativeDividend ? 0ull - magnitudeRemainder : magnitudeRemainder;
            if (remainder != nullptr) {
                *remainder = static_cast<int64_t>(remainderBits);
            }
            return static_cast<int64_t>(quotientBits);
        }
    }
    // A quotient of exactly -2^63 has the same bits as the marker, but a real remainder is smaller
    // in magnitude than the divisor and cannot equal it, so the remainder tells the two apart.
    if (remainder != nullptr) {
        *remainder = static_cast<int64_t>(OVERFLOW_MARKER);
    }
    return static_cast<int64_t>(OVERFLOW_MARKER);
}
