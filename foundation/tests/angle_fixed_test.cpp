// Fixed-point angles and numbers: wrapping, steering, products and quotients at the 32-bit
// limits, the sine table and the octant-reduced arctangent.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/maths/fixed_point.h"

namespace {

// Wraps a stored integer as a FIXED without scaling it, so 0x180000 means 1.5 because 1048576 raw
// units make one. The tables below use it to reach single-unit and 32-bit edge values exactly,
// which the float and integer constructors would scale first.
FIXED Raw(int32_t raw) {
    return FIXED::FromRaw(raw);
}

// An angle counts 2^28 units to the full turn, so one degree is 268435456 / 360 = 745654.04, cut
// to 745654. Conversion does not normalise: 720 degrees stays 0x20000000, which is two turns.
TEST(AngleTest, ConvertsDegrees) {
    struct Case {
        const char* name;
        float degrees;
        int32_t expected;
    };
    const Case cases[] = {
        {"zero", 0.0f, 0},
        {"one degree", 1.0f, 745654},
        {"ninety", 90.0f, 0x4000000},
        {"minus ninety", -90.0f, -0x4000000},
        {"two turns are not normalised", 720.0f, 0x20000000},
        {"truncates toward zero", -1.0f, -745654},
    };
    for (const Case& c : cases) {
        // The trace adds the row's name to a failure, since every row fails on the same source
        // line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromDegrees(c.degrees).raw, c.expected);
    }
    EXPECT_EQ(ONE_DEGREE, 745654);
    EXPECT_EQ(ZERO_ANGLE.raw, 0);
    EXPECT_FLOAT_EQ(ANGLE(0x8000000).ToDegrees(), 180.0f);
    // Radians, sine and cosine are compared for exact float equality here; the tangent further
    // down only has to be near one.
    EXPECT_EQ(ANGLE(0x8000000).ToRadians(), 3.14159274f);
    EXPECT_EQ(ANGLE(QUARTER_TURN).GetFloatSine(), 1.0f);
    EXPECT_EQ(ANGLE(0).GetFloatCosine(), 1.0f);
    EXPECT_NEAR(ANGLE(EIGHTH_TURN).GetFloatTangent(), 1.0f, 1e-6f);
}

TEST(AngleTest, OutOfRangeDegreesDoNotInvokeUndefinedConversion) {
    // Beyond 32 bits the low bits are kept; NaN has no value and gives the unset pattern.
    EXPECT_EQ(FromDegrees(NAN).raw, INT32_MIN);
    // 1e30 degrees is about 7e35 units, beyond 64 bits as well. Keeping the low 32 bits would give
    // 0 for such a float, so the expected value shows that it is handled like NaN instead.
    EXPECT_EQ(FromDegrees(1e30f).raw, INT32_MIN);
    // 16 turns and one quarter: 2^32 + 2^26 units, whose low 32 bits are a quarter turn.
    EXPECT_EQ(FromDegrees(5850.0f).raw, 0x4000000);
}

// Arithmetic on angles wraps in 32 bits and leaves the result unnormalised; Normalise brings it
// into 0 to FULL_TURN - 1. The wrap loses no direction, because 2^32 units are exactly 16 turns.
TEST(AngleTest, WrapsAndNormalises) {
    EXPECT_EQ(Normalise(ANGLE(-1)).raw, 0x0FFFFFFF);
    EXPECT_EQ(Normalise(ANGLE(FULL_TURN)).raw, 0);
    EXPECT_EQ(Normalise(ANGLE(FULL_TURN + 5)).raw, 5);
    ANGLE a(INT32_MAX);
    a += ANGLE(1);
    EXPECT_EQ(a.raw, INT32_MIN);
    a -= ANGLE(1);
    EXPECT_EQ(a.raw, INT32_MAX);
    // The smallest value has no positive counterpart in 32 bits, so its negation has to wrap back
    // to itself.
    EXPECT_EQ((-ANGLE(INT32_MIN)).raw, INT32_MIN);
    EXPECT_EQ(Abs(ANGLE(-7)).raw, 7);
    EXPECT_EQ(Abs(ANGLE(7)).raw, 7);
    EXPECT_TRUE(EqualNormalised(ANGLE(-1), ANGLE(0x0FFFFFFF)));
    EXPECT_FALSE(EqualNormalised(ANGLE(1), ANGLE(2)));
}

// SignedDifference is the first angle minus the second, brought into -HALF_TURN up to but not
// including HALF_TURN. For 10 and FULL_TURN - 10 the plain difference is 20 - FULL_TURN, which
// becomes 20. Exactly half a turn therefore comes out negative in both argument orders, while
// ShortestDistance gives its positive size.
TEST(AngleTest, MeasuresDistances) {
    struct Case {
        const char* name;
        int32_t a;
        int32_t b;
        int32_t shortest;
        int32_t signedDifference;
    };
    const Case cases[] = {
        {"across zero", 10, FULL_TURN - 10, 20, 20},
        {"ten below", 10, 20, 10, -10},
        {"ten above", 20, 10, 10, 10},
        {"half turn", 0, HALF_TURN, HALF_TURN, -HALF_TURN},
        {"half turn reversed", HALF_TURN, 0, HALF_TURN, -HALF_TURN},
        {"unnormalised inputs", -10, 10, 20, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortestDistance(ANGLE(c.a), ANGLE(c.b)).raw, c.shortest);
        EXPECT_EQ(SignedDifference(ANGLE(c.a), ANGLE(c.b)).raw, c.signedDifference);
    }
}

// The width covers the whole arc, half of it on each side of the centre, with both edges included.
// Width 20 accepts a distance of 10 and rejects 11. Width 21 halves to 10 as well, so 11 is still
// outside, and width -2 halves to -1, which even a distance of 0 exceeds.
TEST(AngleTest, IsWithinArc) {
    struct Case {
        const char* name;
        int32_t centre;
        int32_t value;
        int32_t width;
        bool expected;
    };
    const Case cases[] = {
        {"at the edge ahead", 0, 10, 20, true},
        {"past the edge ahead", 0, 11, 20, false},
        {"at the edge behind", 0, FULL_TURN - 10, 20, true},
        {"past the edge behind", 0, FULL_TURN - 11, 20, false},
        {"across zero from behind", FULL_TURN - 5, 5, 20, true},
        {"odd width truncates", 0, 11, 21, false},
        {"zero width holds the centre", 123, 123, 0, true},
        {"negative width holds nothing", 0, 0, -2, false},
        {"unnormalised centre", FULL_TURN + 100, 105, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsWithinArc(ANGLE(c.centre), ANGLE(c.value), ANGLE(c.width)), c.expected);
    }
    EXPECT_TRUE(IsWithinHalfTurnAhead(ANGLE(0), ANGLE(HALF_TURN)));
    // Exactly half a turn still counts as ahead, one unit more does not. The check below starts at
    // the last unit and passes zero: from FULL_TURN - 1 to 5 is 6 units ahead.
    EXPECT_FALSE(IsWithinHalfTurnAhead(ANGLE(0), ANGLE(HALF_TURN + 1)));
    EXPECT_TRUE(IsWithinHalfTurnAhead(ANGLE(FULL_TURN - 1), ANGLE(5)));
}

TEST(AngleTest, CompassPointsAndQuadrants) {
    // Points 0 to 7 are an eighth of a turn apart, 0x2000000 units each. The last two entries are
    // for the out-of-range points 8 and 9, which give half a turn and do not wrap round to points
    // 0 and 1.
    const int32_t compass[] = {0,         0x2000000, 0x4000000, 0x6000000, 0x8000000,
                               0xA000000, 0xC000000, 0xE000000, 0x8000000, 0x8000000};
    for (uint32_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(FromCompassPoint(k).raw, compass[k]);
    }
    // The largest unsigned value would be -1 if the point were read as signed; it must take the
    // same half-turn result as 8 and 9.
    EXPECT_EQ(FromCompassPoint(0xFFFFFFFF).raw, HALF_TURN);

    struct Case {
        const char* name;
        int32_t a;
        int32_t expected;
    };
    // The angle is folded to its distance from the nearer of zero and half a turn, so the result
    // runs up to a quarter and back down. 0x4000001 becomes 0x8000000 - 0x4000001 = 0x3FFFFFF, and
    // 0x8000001 becomes 1. Exactly a quarter and three quarters both keep the full 0x4000000.
    const Case cases[] = {
        {"zero", 0, 0},
        {"quarter", 0x4000000, 0x4000000},
        {"just past quarter", 0x4000001, 0x3FFFFFF},
        {"half", 0x8000000, 0},
        {"just past half", 0x8000001, 1},
        {"three quarters", 0xC000000, 0x4000000},
        {"just past three quarters", 0xC000001, 0x3FFFFFF},
        {"last unit", 0x0FFFFFFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReduceToFirstQuadrant(ANGLE(c.a)).raw, c.expected);
    }
}

// TurnToward takes the shorter way round, across zero if needed, and lands on the target when the
// step would reach or pass it. StepToward instead compares the values as plain numbers: from
// FULL_TURN - 1 to 1 it counts down to FULL_TURN - 6, although the target is only two units ahead
// the other way.
TEST(AngleTest, Steers) {
    struct Case {
        const char* name;
        // The steering functions share one signature, current angle, target and step, so a single
        // table can drive them through this pointer.
        ANGLE (*operation)(ANGLE, ANGLE, ANGLE);
        int32_t current;
        int32_t target;
        int32_t step;
        int32_t expected;
    };
    // The dead zone reaches 372827 units, half a degree, to either side: at that distance the
    // angle stays put even for a large step, and at 372828 it moves. The mirrored form with
    // current -10 and target 100 steers as if toward -100, giving -15 in normalised form.
    // INT32_MIN as a step has no positive 32-bit magnitude, yet must act as a very large step and
    // snap.
    const Case cases[] = {
        {"turn backward across zero", TurnToward, 0, 0x0FFFFF00, 0x10, 0x0FFFFFF0},
        {"turn snaps to the target", TurnToward, 0, 0x20, 0x40, 0x20},
        {"turn half a turn goes positive", TurnToward, 0, 0x8000000, 1, 1},
        {"turn uses the step's magnitude", TurnToward, 0, 0x100, -0x10, 0x10},
        {"turn with the smallest step snaps", TurnToward, 0, 0x100, INT32_MIN, 0x100},
        {"turn at target keeps raw value", TurnToward, -5, -5, 1, -5},
        {"step up", StepToward, 10, 20, 5, 15},
        {"step up stops at target", StepToward, 10, 12, 5, 12},
        {"step down", StepToward, 20, 10, 5, 15},
        {"step down stops at target", StepToward, 20, 18, 5, 18},
        {"step never crosses zero", StepToward, FULL_TURN - 1, 1, 5, FULL_TURN - 6},
        {"step at target", StepToward, 5, 5 + FULL_TURN, 1, 5},
        {"dead zone edge", TurnTowardOutsideDeadZone, 0, 372827, 1, 0},
        {"dead zone edge large step", TurnTowardOutsideDeadZone, 0, 372827, 0x1000000, 0},
        {"dead zone edge behind", TurnTowardOutsideDeadZone, 0, FULL_TURN - 372827, 1, 0},
        {"just outside dead zone", TurnTowardOutsideDeadZone, 0, 372828, 1, 1},
        {"mirrored with positive current", TurnTowardMirrored, 10, 100, 5, 15},
        {"mirrored with negative current", TurnTowardMirrored, -10, 100, 5, (-15) & ANGLE_MASK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.operation(ANGLE(c.current), ANGLE(c.target), ANGLE(c.step)).raw, c.expected);
    }
}

TEST(FixedTest, ConstructsAndTakesIntegerParts) {
    EXPECT_EQ(FIXED(1.5f).raw, 0x180000);
    EXPECT_EQ(FIXED(-1.5f).raw, -0x180000);
    EXPECT_EQ(FIXED(3).raw, 3 * FIXED_ONE_RAW);
    EXPECT_EQ(FIXED(-1).raw, -FIXED_ONE_RAW);
    EXPECT_EQ(FIXED(2048).raw, INT32_MIN) << "the shift wraps in 32 bits";
    // Converting NaN to an integer is undefined in C++, so the constructor must give a fixed
    // result; it is the same pattern GetUnsetFixed returns.
    EXPECT_EQ(FIXED(NAN).raw, INT32_MIN);
    EXPECT_EQ(GetFixedOne().raw, FIXED_ONE_RAW);
    EXPECT_EQ(GetFixedZero().raw, 0);
    EXPECT_EQ(GetUnsetFixed().raw, INT32_MIN);
    FIXED f;
    f.SetRaw(42);
    EXPECT_EQ(f.GetRaw(), 42);

    struct Case {
        const char* name;
        int32_t raw;
        int32_t expected;
    };
    // The integer part is cut toward zero. A plain arithmetic right shift would round down
    // instead, turning -1.5 into -2 and the smallest negative step into -1, and these rows would
    // catch it.
    const Case cases[] = {
        {"minus one and a half", -0x180000, -1}, {"minus a half", -0x80000, 0},
        {"smallest negative step", -1, 0},       {"minus two", -0x200000, -2},
        {"just below minus two", -0x200001, -2}, {"smallest value", INT32_MIN, -2048},
        {"largest value", INT32_MAX, 2047},      {"one and a half", 0x180000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Raw(c.raw).GetIntegerPart(), c.expected);
    }
}

// A product is formed in full, shifted down by 20 bits and then cut to 32. The largest value
// squared is 2^62 - 2^32 + 1, which shifts to 2^42 - 4096, and the low 32 bits of that are -4096.
// The shift rounds down, so -1 times 1 raw unit stays -1.
TEST(FixedTest, ProductsAndQuotientsAtTheLimits) {
    struct Case {
        const char* name;
        char operation;
        int32_t a;
        int32_t b;
        int32_t expected;
    };
    // A quotient scales the dividend up by 20 bits before dividing and truncates toward zero,
    // unlike a product. Division by zero gives INT32_MIN instead of trapping, and dividing
    // INT32_MIN by minus one must wrap, since a plain 32-bit division there is undefined.
    const Case cases[] = {
        {"one times one", '*', FIXED_ONE_RAW, FIXED_ONE_RAW, FIXED_ONE_RAW},
        {"largest squared keeps low bits", '*', INT32_MAX, INT32_MAX, -4096},
        {"smallest squared keeps low bits", '*', INT32_MIN, INT32_MIN, 0},
        {"smallest times largest", '*', INT32_MIN, INT32_MAX, 2048},
        {"smallest times one", '*', INT32_MIN, FIXED_ONE_RAW, INT32_MIN},
        {"product rounds toward minus infinity", '*', -1, 1, -1},
        {"one over four", '/', FIXED_ONE_RAW, 4 * FIXED_ONE_RAW, 0x40000},
        {"quotient truncates toward zero", '/', -1, 3 * FIXED_ONE_RAW, 0},
        {"largest over one unit keeps low bits", '/', INT32_MAX, 1, -FIXED_ONE_RAW},
        {"smallest over minus one wraps", '/', INT32_MIN, -FIXED_ONE_RAW, INT32_MIN},
        {"over zero gives the unset value", '/', FIXED_ONE_RAW, 0, INT32_MIN},
        {"integer quotient", 'i', 7 * FIXED_ONE_RAW, 2, 0x380000},
        {"integer quotient truncates", 'i', -3, 2, -1},
        {"smallest over integer minus one wraps", 'i', INT32_MIN, -1, INT32_MIN},
        {"over integer zero gives the unset value", 'i', 5, 0, INT32_MIN},
        {"sum wraps", '+', INT32_MAX, 1, INT32_MIN},
        {"difference wraps", '-', INT32_MIN, 1, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FIXED result;
        switch (c.operation) {
            case '*':
                result = Raw(c.a) * Raw(c.b);
                break;
            case '/':
                result = Raw(c.a) / Raw(c.b);
                break;
            // Here b is a plain integer and not a raw FIXED, so 7.0 over 2 gives 3.5, which is
            // 0x380000.
            case 'i':
                result = Raw(c.a) / c.b;
                break;
            case '+':
                result = Raw(c.a) + Raw(c.b);
                break;
            default:
                result = Raw(c.a) - Raw(c.b);
                break;
        }
        EXPECT_EQ(result.raw, c.expected);
    }
    EXPECT_EQ((-Raw(INT32_MIN)).raw, INT32_MIN);
    FIXED product = FIXED(3);
    product *= FIXED(2.5f);
    EXPECT_EQ(product.raw, FIXED(7.5f).raw);
    FIXED quotient = FIXED(9);
    quotient /= 3;
    EXPECT_EQ(quotient.raw, FIXED(3).raw);
}

TEST(FixedTest, MulDivMinMaxAndComparisons) {
    // The intermediate product needs about 62 bits; narrowing it before the division would lose
    // the result.
    EXPECT_EQ(MulDiv(Raw(INT32_MAX), Raw(INT32_MAX), Raw(INT32_MAX)).raw, INT32_MAX);
    // -21 / 2 is cut toward zero to -10, so MulDiv rounds like the quotient and not like the
    // product.
    EXPECT_EQ(MulDiv(Raw(-7), Raw(3), Raw(2)).raw, -10);
    EXPECT_EQ(MulDiv(Raw(1), Raw(1), Raw(0)).raw, INT32_MIN);
    EXPECT_EQ(Min(FIXED(1), FIXED(2)).raw, FIXED(1).raw);
    EXPECT_EQ(Max(FIXED(1), FIXED(2)).raw, FIXED(2).raw);
    EXPECT_EQ(Clamp(FIXED(5), FIXED(0), FIXED(3)).raw, FIXED(3).raw);
    EXPECT_EQ(Clamp(FIXED(-5), FIXED(0), FIXED(3)).raw, 0);
    EXPECT_TRUE(NearlyEqual(Raw(0), Raw(3)));
    EXPECT_FALSE(NearlyEqual(Raw(0), Raw(4)));
    // The true difference is 2^32 - 1, which would wrap to -1 in 32 bits and pass as near.
    EXPECT_FALSE(NearlyEqual(Raw(INT32_MIN), Raw(INT32_MAX))) << "the difference must not wrap";
    // The first argument is compared with the third and the second with the fourth: 0 with -3 and
    // 1 with 4, both exactly at the tolerance of 3. In the next line only the second pair is too
    // far apart, and that is enough to fail.
    EXPECT_TRUE(NearlyEqual(Raw(0), Raw(1), Raw(-3), Raw(4)));
    EXPECT_FALSE(NearlyEqual(Raw(0), Raw(0), Raw(0), Raw(4)));
    EXPECT_TRUE(FIXED(1) < FIXED(2));
    EXPECT_TRUE(FIXED(2) > FIXED(1));
    EXPECT_TRUE(FIXED(2) >= FIXED(2));
    EXPECT_TRUE(FIXED(2) == FIXED(2));
}

TEST(FixedTest, Interpolates) {
    // The span is 4, so a factor of one quarter gives 2 + 1 = 3 and a factor of 2 gives 2 + 8 =
    // 10. The clamped form holds the factor between 0 and 1 and so returns an end point exactly.
    const FIXED a = FIXED(2);
    const FIXED b = FIXED(6);
    EXPECT_EQ(ClampedLerp(a, b, Raw(-5)).raw, a.raw);
    EXPECT_EQ(ClampedLerp(a, b, Raw(2 * FIXED_ONE_RAW)).raw, b.raw);
    EXPECT_EQ(ClampedLerp(a, b, Raw(FIXED_ONE_RAW / 2)).raw, FIXED(4).raw);
    EXPECT_EQ(Lerp(a, b, Raw(2 * FIXED_ONE_RAW)).raw, FIXED(10).raw) << "unclamped extrapolates";
    EXPECT_EQ(Lerp(a, b, Raw(FIXED_ONE_RAW / 4)).raw, FIXED(3).raw);
    EXPECT_EQ(Lerp(a, b, Raw(-FIXED_ONE_RAW)).raw, FIXED(-2).raw) << "unclamped extrapolates";
}

// The quarter turn is split into 1024 steps and entries are truncated, not rounded: entry 1023 is
// about 1048574.8 and is stored as 1048574. Entry 1025 repeats the peak rather than falling again.
TEST(TrigonometryTest, SineTableEntries) {
    struct Case {
        int32_t index;
        int32_t expected;
    };
    const Case cases[] = {{0, 0},
                          {1, 1608},
                          {2, 3216},
                          {512, 741455},
                          {1023, 1048574},
                          {1024, FIXED_ONE_RAW},
                          {1025, FIXED_ONE_RAW}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GetSineTableEntry(c.index).raw, c.expected);
    }
    // Starts at 1 because each entry is compared with the one before it. Equal neighbours are
    // allowed, which the repeated peak at the end needs.
    for (int32_t i = 1; i < SINE_TABLE_SIZE; ++i) {
        ASSERT_GE(GetSineTableEntry(i).raw, GetSineTableEntry(i - 1).raw) << i;
    }
}

TEST(TrigonometryTest, SineAndCosineAtKeyAngles) {
    struct Case {
        const char* name;
        int32_t angle;
        int32_t sine;
        int32_t cosine;
    };
    const Case cases[] = {
        {"zero", 0, 0, FIXED_ONE_RAW},
        {"quarter", QUARTER_TURN, FIXED_ONE_RAW, 0},
        {"half", HALF_TURN, 0, -FIXED_ONE_RAW},
        {"three quarters", 0xC000000, -FIXED_ONE_RAW, 0},
        {"full turn", FULL_TURN, 0, FIXED_ONE_RAW},
        {"minus a quarter", -QUARTER_TURN, -FIXED_ONE_RAW, 0},
        {"forty-five degrees", FromDegrees(45.0f).raw, 741455, 741455},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sin(ANGLE(c.angle)).raw, c.sine);
        EXPECT_EQ(Cos(ANGLE(c.angle)).raw, c.cosine);
        FIXED sine;
        FIXED cosine;
        // SinCos must agree with the separate functions at these angles, so it is held to the same
        // expected values.
        SinCos(ANGLE(c.angle), sine, cosine);
        EXPECT_EQ(sine.raw, c.sine);
        EXPECT_EQ(cosine.raw, c.cosine);
    }
    // Cosine is the sine a quarter turn further on. INT32_MAX + QUARTER_TURN wraps to INT32_MIN +
    // QUARTER_TURN - 1, which is the same direction.
    EXPECT_EQ(Cos(ANGLE(INT32_MAX)).raw, Sin(ANGLE(INT32_MIN + QUARTER_TURN - 1)).raw)
        << "adding the quarter turn wraps";
}

TEST(TrigonometryTest, SineFollowsTheTrueSineEverywhere) {
    // The table holds single-precision sines and interpolates linearly between 1024 steps per
    // quarter, so the error stays within a few millionths of one.
    const double unitsToRadians = 2.0 * 3.14159265358979323846 / FULL_TURN;
    // Covers a turn below zero and a turn beyond the first. One table step is 0x10000 units, so a
    // stride of 0x12345 moves the sample to a different place between two entries each time
    // instead of testing the entries alone.
    for (int32_t a = -FULL_TURN; a <= 2 * FULL_TURN; a += 0x12345) {
        SCOPED_TRACE(a);
        const double sine = Sin(ANGLE(a)).raw / 1048576.0;
        const double cosine = Cos(ANGLE(a)).raw / 1048576.0;
        ASSERT_NEAR(sine, std::sin(a * unitsToRadians), 4e-6);
        ASSERT_NEAR(cosine, std::cos(a * unitsToRadians), 4e-6);
        FIXED s;
        FIXED c;
        SinCos(ANGLE(a), s, c);
        // The sine from SinCos must match Sin to the last unit, but its cosine only has to lie
        // within the tolerance of Cos, so the two ways to a cosine may differ by a few units.
        ASSERT_EQ(s.raw, Sin(ANGLE(a)).raw);
        ASSERT_NEAR(c.raw / 1048576.0, cosine, 4e-6);
    }
}

TEST(TrigonometryTest, ArcTangentInEveryOctant) {
    const int32_t atanHalf = GetArcTangentTableEntry(64).raw;
    // Entry 64 of 128 stands for the ratio one half. The expected values below are built from it,
    // so a wrong entry stops the test here instead of failing many rows.
    ASSERT_EQ(atanHalf, 19808337);
    const int32_t one = FIXED_ONE_RAW;
    struct Case {
        const char* name;
        int32_t x;
        int32_t y;
        int32_t expected;
    };
    // The bearing starts at +y and grows toward +x. The smaller magnitude is divided by the
    // larger, and the octant decides whether the looked-up angle is added to or taken from a
    // multiple of a quarter turn: (1, 2) gives atanHalf, and (2, 1) gives a quarter less atanHalf.
    // The zero vector gives 0. 100 * one times 128 no longer fits in 32 bits, so the large rows
    // need another way to the index.
    const Case cases[] = {
        {"zero vector", 0, 0, 0},
        {"+y", 0, one, 0},
        {"+x", one, 0, 0x4000000},
        {"diagonal", one, one, 0x2000000},
        {"-x", -one, 0, 0xC000000},
        {"-y", 0, -one, 0x8000000},
        {"octant 1", one, 2 * one, atanHalf},
        {"octant 2", 2 * one, one, 0x4000000 - atanHalf},
        {"octant 3", 2 * one, -one, 0x4000000 + atanHalf},
        {"octant 4", one, -2 * one, 0x8000000 - atanHalf},
        {"octant 5", -one, -2 * one, 0x8000000 + atanHalf},
        {"octant 6", -2 * one, -one, 0xC000000 - atanHalf},
        {"octant 7", -2 * one, one, 0xC000000 + atanHalf},
        {"octant 8", -one, 2 * one, FULL_TURN - atanHalf},
        {"large values take the safe index", 100 * one, 200 * one, atanHalf},
        {"large negative values", -200 * one, -100 * one, 0xC000000 - atanHalf},
        {"smallest x", INT32_MIN, 0, 0xC000000},
        {"smallest y", 0, INT32_MIN, 0x8000000},
        {"smallest both", INT32_MIN, INT32_MIN, 0xA000000},
        {"largest both", INT32_MAX, INT32_MAX, 0x2000000},
        {"tiny offsets", 1, 2, atanHalf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArcTangent(Raw(c.x), Raw(c.y)).raw, c.expected);
    }
}

TEST(TrigonometryTest, ArcTangentInvertsSineAndCosine) {
    for (int32_t a = 0; a < FULL_TURN; a += 0x76543) {
        SCOPED_TRACE(a);
        FIXED s;
        FIXED c;
        SinCos(ANGLE(a), s, c);
        // x is the sine of a bearing and y its cosine; the table steps are 1/128 of an eighth.
        const int32_t back = ArcTangent(s, c).raw;
        // The bound is 262152 units, about 0.35 of a degree. The distance is taken round the
        // circle, so a result just below a full turn still counts as close to a bearing of zero.
        ASSERT_LE(ShortestDistance(ANGLE(back), ANGLE(a)).raw, 0x2000000 / 128 + 8);
    }
}

}  // namespace
