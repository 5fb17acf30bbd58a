// Fixed-point angle and number operations and the sine and arctangent tables.
#include "foundation/maths/fixed_point.h"

#include <cmath>

namespace {

constexpr double TWO_POW_MINUS_28 = 1.0 / 268435456.0;
// The single-precision pi, widened.
constexpr double FLOAT_PI = 3.1415927410125732;
// The largest numerator for which the rounded ratio numerator * 128 + half cannot overflow.
constexpr int64_t ARCTANGENT_OVERFLOW_LIMIT = 0x1000000;

// Zero-filled static storage, filled on the first sine or cosine.
FIXED sineTable[SINE_TABLE_SIZE];
bool sineTableBuilt = false;

void BuildSineTable() {
    for (int32_t i = 0; i < 1024; ++i) {
        const float degrees = static_cast<float>(i * (1.0 / 1024.0) * 90.0);
        const float radians = static_cast<float>(degrees * FLOAT_PI / 180.0);
        const float sine = static_cast<float>(std::sin(static_cast<double>(radians)));
        sineTable[i] = FIXED::FromRaw(TruncateToInt32(sine * 1048576.0));
    }
    sineTable[1024] = FIXED::FromRaw(FIXED_ONE_RAW);
    sineTable[1025] = FIXED::FromRaw(FIXED_ONE_RAW);
    sineTableBuilt = true;
}

const FIXED* SineTable() {
    if (!sineTableBuilt) {
        BuildSineTable();
    }
    return sineTable;
}

// atan(i / 128) in angle units, as the library has always carried them.
constexpr int32_t ARCTANGENT_TABLE[ARCTANGENT_TABLE_SIZE] = {
    0,        333765,   667489,   1001133,  1334654,  1668012,  2001167,  2334079,  2666708,
    2999013,  3330955,  3662494,  3993592,  4324210,  4654308,  4983850,  5312797,  5641111,
    5968758,  6295699,  6621899,  6947322,  7271935,  7595701,  7918588,  8240563,  8561593,
    8881646,  9200690,  9518695,  9835632,  10151470, 10466181, 10779738, 11092112, 11403278,
    11713209, 12021880, 12329268, 12635349, 12940099, 13243495, 13545519, 13846147, 14145361,
    14443141, 14739469, 15034327, 15327698, 15619566, 15909914, 16198731, 16485999, 16771707,
    17055840, 17338389, 17619340, 17898685, 18176412, 18452513, 18726977, 18999799, 19270971,
    19540486, 19808337, 20074519, 20339028, 20601859, 20863007, 21122472, 21380248, 21636332,
    21890728, 22143428, 22394437, 22643750, 22891372, 23137301, 23381536, 23624083, 23864942,
    24104117, 24341607, 24577419, 24811555, 25044018, 25274813, 25503945, 25731419, 25957239,
    26181413, 26403945, 26624839, 26844104, 27061746, 27277771, 27492188, 27705002, 27916222,
    28125853, 28333908, 28540390, 28745310, 28948674, 29150493, 29350776, 29549529, 29746761,
    29942484, 30136704, 30329434, 30520679, 30710451, 30898760, 31085613, 31271025, 31455000,
    31637550, 31818686, 31998417, 32176754, 32353704, 32529281, 32703491, 32876348, 33047861,
    33218037, 33386892, 33554432,
};

// Position along the sine table, in [0, 1024.0], of a first-quadrant angle.
int32_t TablePosition(int32_t firstQuadrant) {
    const int64_t q = (static_cast<int64_t>(FIXED_ONE_RAW) * (firstQuadrant - ZERO_ANGLE.raw)) /
                      (QUARTER_TURN - ZERO_ANGLE.raw);
    int32_t p = LowBits32(q * 1024);
    if (p >= 0x40000000) {
        p = 0x40000000;
    }
    return p;
}

FIXED InterpolatedSine(int32_t position) {
    const FIXED* table = SineTable();
    const int32_t index = position >> 20;
    const int32_t fraction = position - (index << 20);
    return ClampedLerp(table[index], table[index + 1], FIXED::FromRaw(fraction));
}

}  // namespace

int32_t TruncateToInt32(double value) {
    const int64_t wide = TruncateToInt64(value);
    return wide == INT64_MIN ? UNSET_FIXED_RAW : LowBits32(wide);
}

int64_t TruncateToInt64(double value) {
    // 2^63 is exactly representable; anything at or beyond it (or NaN) has no 64-bit value.
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

ANGLE ANGLE::FromDegrees(float degrees) {
    return ANGLE(TruncateToInt32(degrees / 360.0 * 268435456.0));
}

float ANGLE::ToDegrees() const {
    return static_cast<float>(raw * 360.0 * TWO_POW_MINUS_28);
}

float ANGLE::ToRadians() const {
    return static_cast<float>(ToDegrees() * 0.017453293005625408);
}

namespace {
float RadiansOf(int32_t raw) {
    return static_cast<float>(raw * 360.0 * TWO_POW_MINUS_28 * FLOAT_PI / 180.0);
}
}  // namespace

float ANGLE::GetFloatSine() const {
    return static_cast<float>(std::sin(static_cast<double>(RadiansOf(raw))));
}

float ANGLE::GetFloatCosine() const {
    return static_cast<float>(std::cos(static_cast<double>(RadiansOf(raw))));
}

float ANGLE::GetFloatTangent() const {
    return static_cast<float>(std::tan(static_cast<double>(ToRadians())));
}

bool EqualNormalised(ANGLE a, ANGLE b) {
    return (a.raw & ANGLE_MASK) == (b.raw & ANGLE_MASK);
}

ANGLE Normalise(ANGLE a) {
    return ANGLE(a.raw & ANGLE_MASK);
}

ANGLE Abs(ANGLE a) {
    return a < ZERO_ANGLE ? -a : a;
}

ANGLE ShortestDistance(ANGLE a, ANGLE b) {
    int32_t d = (a.raw & ANGLE_MASK) - (b.raw & ANGLE_MASK);
    if (d < 0) {
        d = -d;
    }
    return ANGLE(d > HALF_TURN ? FULL_TURN - d : d);
}

ANGLE SignedDifference(ANGLE a, ANGLE b) {
    const int32_t d = ShortestDistance(a, b).raw;
    if ((WrappingSubtract(b.raw, a.raw) & ANGLE_MASK) > HALF_TURN) {
        return ANGLE(d);
    }
    return ANGLE(-d);
}

bool IsWithinArc(ANGLE centre, ANGLE value, ANGLE width) {
    const int32_t d = WrappingSubtract(value.raw, centre.raw) & ANGLE_MASK;
    const int32_t w = width.raw / 2;
    return d <= w || FULL_TURN - d <= w;
}

bool IsWithinHalfTurnAhead(ANGLE a, ANGLE b) {
    return (WrappingSubtract(b.raw, a.raw) & ANGLE_MASK) <= HALF_TURN;
}

ANGLE FromCompassPoint(uint32_t k) {
    if (k == 0) {
        return FromDegrees(0.0f);
    }
    if (k > 7) {
        return ANGLE(HALF_TURN);
    }
    return ANGLE(static_cast<int32_t>(k) * EIGHTH_TURN);
}

ANGLE ReduceToFirstQuadrant(ANGLE a) {
    if (a.raw > 0xC000000) {
        return ANGLE(FULL_TURN - a.raw);
    }
    if (a.raw > HALF_TURN) {
        return ANGLE(a.raw - HALF_TURN);
    }
    if (a.raw > QUARTER_TURN) {
        return ANGLE(HALF_TURN - a.raw);
    }
    return a;
}

ANGLE StepToward(ANGLE current, ANGLE target, ANGLE step) {
    // 64-bit so that a large step cannot overflow before the limit is applied.
    const int64_t from = current.raw & ANGLE_MASK;
    const int64_t to = target.raw & ANGLE_MASK;
    if (from > to) {
        const int64_t next = from - step.raw;
        return ANGLE(LowBits32(next < to ? to : next));
    }
    if (from < to) {
        const int64_t next = from + step.raw;
        return ANGLE(LowBits32(next > to ? to : next));
    }
    return ANGLE(static_cast<int32_t>(from));
}

ANGLE TurnToward(ANGLE current, ANGLE target, ANGLE step) {
    if (current == target) {
        return current;
    }
    // The magnitude as unsigned, so that the smallest angle has one too.
    const uint32_t magnitude =
        step.raw < 0 ? 0u - static_cast<uint32_t>(step.raw) : static_cast<uint32_t>(step.raw);
    const uint32_t d = static_cast<uint32_t>(WrappingSubtract(target.raw, current.raw)) &
                       static_cast<uint32_t>(ANGLE_MASK);
    const uint32_t currentBits = static_cast<uint32_t>(current.raw);
    if (d <= static_cast<uint32_t>(HALF_TURN)) {
        if (magnitude > d) {
            return target;
        }
        return ANGLE(WrapToInt32((currentBits + magnitude) & ANGLE_MASK));
    }
    if (magnitude > static_cast<uint32_t>(FULL_TURN) - d) {
        return target;
    }
    return ANGLE(WrapToInt32((currentBits - magnitude) & ANGLE_MASK));
}

ANGLE TurnTowardOutsideDeadZone(ANGLE current, ANGLE target, ANGLE step) {
    const int32_t d = WrappingSubtract(target.raw, current.raw) & ANGLE_MASK;
    const int32_t deadZone = ONE_DEGREE / 2;
    if (d > deadZone && FULL_TURN - d > deadZone) {
        return TurnToward(current, target, step);
    }
    return current;
}

ANGLE TurnTowardMirrored(ANGLE current, ANGLE target, ANGLE step) {
    return TurnToward(current, current < ZERO_ANGLE ? -target : target, step);
}

FIXED::FIXED(float value) : raw(TruncateToInt32(value * 1048576.0)) {}

int32_t FIXED::GetIntegerPart() const {
    return (raw + (raw < 0 ? 0xFFFFF : 0)) >> 20;
}

FIXED& FIXED::operator*=(FIXED other) {
    raw = LowBits32((static_cast<int64_t>(raw) * other.raw) >> 20);
    return *this;
}

FIXED& FIXED::operator/=(int32_t divisor) {
    if (divisor == 0) {
        raw = UNSET_FIXED_RAW;
        return *this;
    }
    // 64-bit so that the smallest value divided by -1 wraps instead of trapping.
    raw = LowBits32(static_cast<int64_t>(raw) / divisor);
    return *this;
}

FIXED operator/(FIXED a, FIXED b) {
    if (b.raw == 0) {
        return GetUnsetFixed();
    }
    return FIXED::FromRaw(LowBits32(static_cast<int64_t>(FIXED_ONE_RAW) * a.raw / b.raw));
}

const FIXED& GetFixedOne() {
    static const FIXED one = FIXED::FromRaw(FIXED_ONE_RAW);
    return one;
}

const FIXED& GetFixedZero() {
    static const FIXED zero = FIXED::FromRaw(0);
    return zero;
}

const FIXED& GetUnsetFixed() {
    static const FIXED unset = FIXED::FromRaw(UNSET_FIXED_RAW);
    return unset;
}

FIXED MulDiv(FIXED a, FIXED b, FIXED c) {
    if (c.raw == 0) {
        return GetUnsetFixed();
    }
    return FIXED::FromRaw(LowBits32(static_cast<int64_t>(a.raw) * b.raw / c.raw));
}

FIXED Min(FIXED a, FIXED b) {
    return a < b ? a : b;
}

FIXED Max(FIXED a, FIXED b) {
    return a > b ? a : b;
}

FIXED Clamp(FIXED value, FIXED low, FIXED high) {
    return Min(Max(value, low), high);
}

bool NearlyEqual(FIXED a, FIXED b) {
    const int64_t d = static_cast<int64_t>(a.raw) - b.raw;
    return (d < 0 ? -d : d) <= 3;
}

bool NearlyEqual(FIXED ax, FIXED ay, FIXED bx, FIXED by) {
    return NearlyEqual(ax, bx) && NearlyEqual(ay, by);
}

FIXED Lerp(FIXED a, FIXED b, FIXED t) {
    const int64_t towardB = (static_cast<int64_t>(t.raw) * b.raw) >> 20;
    const int64_t towardA = ((static_cast<int64_t>(FIXED_ONE_RAW) - t.raw) * a.raw) >> 20;
    return FIXED::FromRaw(LowBits32(towardB + towardA));
}

FIXED ClampedLerp(FIXED a, FIXED b, FIXED t) {
    if (t.raw <= 0) {
        t = GetFixedZero();
    } else if (t.raw >= FIXED_ONE_RAW) {
        t = GetFixedOne();
    }
    return Lerp(a, b, t);
}

FIXED Sin(ANGLE angle) {
    const int32_t a = angle.raw & ANGLE_MASK;
    const int32_t r = ReduceToFirstQuadrant(ANGLE(a)).raw;
    const FIXED s = InterpolatedSine(TablePosition(r));
    return a > HALF_TURN ? -s : s;
}

FIXED Cos(ANGLE angle) {
    return Sin(ANGLE(WrappingAdd(angle.raw, QUARTER_TURN)));
}

void SinCos(ANGLE angle, FIXED& sine, FIXED& cosine) {
    const int32_t a = angle.raw & ANGLE_MASK;
    const int32_t p = TablePosition(ReduceToFirstQuadrant(ANGLE(a)).raw);
    const FIXED s = InterpolatedSine(p);
    const FIXED c = InterpolatedSine(0x40000000 - p);
    sine = a > HALF_TURN ? -s : s;
    cosine = (a >= 0x4000001 && a <= 0xBFFFFFF) ? -c : c;
}

ANGLE ArcTangent(FIXED xValue, FIXED yValue) {
    // Widened so that negating the smallest value cannot overflow.
    const int64_t x = xValue.raw;
    const int64_t y = yValue.raw;
    int32_t base;
    bool add;
    int64_t numerator;
    int64_t denominator;
    if (x >= 0 && y >= 0) {
        if (x < y) {
            base = 0, add = true, numerator = x, denominator = y;
        } else {
            base = 0x4000000, add = false, numerator = y, denominator = x;
        }
    } else if (x >= 0) {
        if (x > -y) {
            base = 0x4000000, add = true, numerator = -y, denominator = x;
        } else {
            base = 0x8000000, add = false, numerator = x, denominator = -y;
        }
    } else if (y < 0) {
        if (-x < -y) {
            base = 0x8000000, add = true, numerator = -x, denominator = -y;
        } else {
            base = 0xC000000, add = false, numerator = -y, denominator = -x;
        }
    } else {
        if (-x > y) {
            base = 0xC000000, add = true, numerator = y, denominator = -x;
        } else {
            base = 0x10000000, add = false, numerator = -x, denominator = y;
        }
    }
    if (denominator == 0) {
        return FromDegrees(0.0f);
    }
    const int64_t half = denominator / 2;
    int64_t index;
    if (numerator < ARCTANGENT_OVERFLOW_LIMIT - half) {
        index = (numerator * 128 + half) / denominator;
    } else {
        index = numerator / (denominator >> 7);
    }
    if (index > ARCTANGENT_TABLE_SIZE - 1) {
        index = ARCTANGENT_TABLE_SIZE - 1;
    }
    const int32_t entry = ARCTANGENT_TABLE[index];
    return ANGLE((add ? base + entry : base - entry) & ANGLE_MASK);
}

FIXED GetSineTableEntry(int32_t index) {
    return SineTable()[index];
}

ANGLE GetArcTangentTableEntry(int32_t index) {
    return ANGLE(ARCTANGENT_TABLE[index]);
}
