// Fixed-point angles (2^28 units per turn) and numbers (20 fraction bits), with table sine,
// cosine and arctangent that use no floating point once the sine table is built.
//
// Angles are bearings: 0 points along +y, a quarter turn along +x. Arithmetic wraps in 32 bits
// (it is carried out in unsigned arithmetic, so wrapping is defined behaviour) and does not
// normalise unless an operation says so.
#pragma once

#include <cstdint>

// Truncates toward zero and keeps the low 32 bits of the integer result, as a 32-bit register
// would. NaN and magnitudes of 2^63 or more give the unset value 0x80000000 instead of undefined
// behaviour.
int32_t TruncateToInt32(double value);
// The same through a 64-bit integer; NaN and magnitudes of 2^63 or more give 0x8000000000000000.
int64_t TruncateToInt64(double value);

// Two's-complement wrapping arithmetic on 32-bit values.
inline int32_t WrapToInt32(uint32_t value) {
    return static_cast<int32_t>(value);
}
inline int32_t WrappingAdd(int32_t a, int32_t b) {
    return WrapToInt32(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrappingSubtract(int32_t a, int32_t b) {
    return WrapToInt32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrappingNegate(int32_t a) {
    return WrapToInt32(0u - static_cast<uint32_t>(a));
}
inline int32_t LowBits32(int64_t value) {
    return WrapToInt32(static_cast<uint32_t>(value));
}

class ANGLE {
public:
    int32_t raw;

    constexpr ANGLE() : raw(0) {}
    constexpr explicit ANGLE(int32_t rawValue) : raw(rawValue) {}

    // degrees / 360 * 2^28, truncated toward zero; not normalised.
    static ANGLE FromDegrees(float degrees);

    float ToDegrees() const;
    float ToRadians() const;
    // Single-precision sine, cosine and tangent of the angle taken as radians.
    float GetFloatSine() const;
    float GetFloatCosine() const;
    float GetFloatTangent() const;

    ANGLE& operator+=(ANGLE other) {
        raw = WrappingAdd(raw, other.raw);
        return *this;
    }
    ANGLE& operator-=(ANGLE other) {
        raw = WrappingSubtract(raw, other.raw);
        return *this;
    }
    friend ANGLE operator+(ANGLE a, ANGLE b) { return a += b; }
    friend ANGLE operator-(ANGLE a, ANGLE b) { return a -= b; }
    friend ANGLE operator-(ANGLE a) { return ANGLE(WrappingNegate(a.raw)); }
    friend bool operator==(ANGLE a, ANGLE b) { return a.raw == b.raw; }
    friend bool operator!=(ANGLE a, ANGLE b) { return a.raw != b.raw; }
    friend bool operator<(ANGLE a, ANGLE b) { return a.raw < b.raw; }
    friend bool operator>(ANGLE a, ANGLE b) { return a.raw > b.raw; }
    friend bool operator<=(ANGLE a, ANGLE b) { return a.raw <= b.raw; }
    friend bool operator>=(ANGLE a, ANGLE b) { return a.raw >= b.raw; }
};

constexpr int32_t FULL_TURN = 0x10000000;
constexpr int32_t HALF_TURN = 0x8000000;
constexpr int32_t QUARTER_TURN = 0x4000000;
constexpr int32_t EIGHTH_TURN = 0x2000000;
constexpr int32_t ANGLE_MASK = FULL_TURN - 1;
// 2^28 / 360, truncated.
constexpr int32_t ONE_DEGREE = 745654;
constexpr ANGLE ZERO_ANGLE = ANGLE(0);

inline ANGLE FromDegrees(float degrees) {
    return ANGLE::FromDegrees(degrees);
}

bool EqualNormalised(ANGLE a, ANGLE b);
ANGLE Normalise(ANGLE a);
ANGLE Abs(ANGLE a);
// Unsigned distance the short way round, in [0, half turn].
ANGLE ShortestDistance(ANGLE a, ANGLE b);
// Shortest signed a - b, in [-half turn, half turn]; exactly half a turn gives -half turn.
ANGLE SignedDifference(ANGLE a, ANGLE b);
// True when value lies within width/2 of centre on either side.
bool IsWithinArc(ANGLE centre, ANGLE value, ANGLE width);
bool IsWithinHalfTurnAhead(ANGLE a, ANGLE b);
// k = 0..7 gives k eighth turns; anything greater gives a half turn.
ANGLE FromCompassPoint(uint32_t k);
// For a in [0, full turn): an angle in [0, quarter turn] with the same sine magnitude.
ANGLE ReduceToFirstQuadrant(ANGLE a);

// Steps along the number line (never across 0) from current toward target.
ANGLE StepToward(ANGLE current, ANGLE target, ANGLE step);
// Turns the shortest way round; exactly half a turn away turns in the positive direction.
ANGLE TurnToward(ANGLE current, ANGLE target, ANGLE step);
// Targets within half a degree either side count as reached: current is returned unchanged.
ANGLE TurnTowardOutsideDeadZone(ANGLE current, ANGLE target, ANGLE step);
ANGLE TurnTowardMirrored(ANGLE current, ANGLE target, ANGLE step);

// A signed 12.20 fixed-point number. Division by zero gives the unset value 0x80000000.
class FIXED {
public:
    int32_t raw;

    constexpr FIXED() : raw(0) {}
    explicit FIXED(int32_t integer) : raw(WrapToInt32(static_cast<uint32_t>(integer) << 20)) {}
    explicit FIXED(float value);

    static constexpr FIXED FromRaw(int32_t rawValue) {
        FIXED result;
        result.raw = rawValue;
        return result;
    }
    int32_t GetRaw() const { return raw; }
    void SetRaw(int32_t rawValue) { raw = rawValue; }
    // Truncated toward zero.
    int32_t GetIntegerPart() const;

    FIXED& operator+=(FIXED other) {
        raw = WrappingAdd(raw, other.raw);
        return *this;
    }
    FIXED& operator-=(FIXED other) {
        raw = WrappingSubtract(raw, other.raw);
        return *this;
    }
    FIXED& operator*=(FIXED other);
    FIXED& operator/=(int32_t divisor);

    friend FIXED operator+(FIXED a, FIXED b) { return a += b; }
    friend FIXED operator-(FIXED a, FIXED b) { return a -= b; }
    friend FIXED operator-(FIXED a) { return FromRaw(WrappingNegate(a.raw)); }
    friend FIXED operator*(FIXED a, FIXED b) { return a *= b; }
    friend FIXED operator/(FIXED a, FIXED b);
    friend FIXED operator/(FIXED a, int32_t divisor) { return a /= divisor; }
    friend bool operator<(FIXED a, FIXED b) { return a.raw < b.raw; }
    friend bool operator>(FIXED a, FIXED b) { return a.raw > b.raw; }
    friend bool operator==(FIXED a, FIXED b) { return a.raw == b.raw; }
    friend bool operator>=(FIXED a, FIXED b) { return a.raw >= b.raw; }
};

constexpr int32_t FIXED_ONE_RAW = 0x100000;
constexpr int32_t UNSET_FIXED_RAW = INT32_MIN;
constexpr FIXED FIXED_ONE = FIXED::FromRaw(FIXED_ONE_RAW);
constexpr FIXED FIXED_ZERO = FIXED::FromRaw(0);
// The same values from constants initialised on first use.
const FIXED& GetFixedOne();
const FIXED& GetFixedZero();
// The value of a fixed-point number that has not been set: 0x80000000.
const FIXED& GetUnsetFixed();

// (a * b) / c with a 64-bit intermediate, truncating; c = 0 gives the unset value.
FIXED MulDiv(FIXED a, FIXED b, FIXED c);
// Ties return the second argument.
FIXED Min(FIXED a, FIXED b);
FIXED Max(FIXED a, FIXED b);
FIXED Clamp(FIXED value, FIXED low, FIXED high);
// Within 3 raw units.
bool NearlyEqual(FIXED a, FIXED b);
bool NearlyEqual(FIXED ax, FIXED ay, FIXED bx, FIXED by);
FIXED Lerp(FIXED a, FIXED b, FIXED t);
FIXED ClampedLerp(FIXED a, FIXED b, FIXED t);

FIXED Sin(ANGLE angle);
FIXED Cos(ANGLE angle);
void SinCos(ANGLE angle, FIXED& sine, FIXED& cosine);
// Bearing of the point (x, y) from +y toward +x, normalised; the zero vector gives 0.
ANGLE ArcTangent(FIXED x, FIXED y);

constexpr int32_t SINE_TABLE_SIZE = 1026;
constexpr int32_t ARCTANGENT_TABLE_SIZE = 129;
// Builds the sine table if needed. Requires 0 <= index < SINE_TABLE_SIZE.
FIXED GetSineTableEntry(int32_t index);
// Requires 0 <= index < ARCTANGENT_TABLE_SIZE.
ANGLE GetArcTangentTableEntry(int32_t index);
