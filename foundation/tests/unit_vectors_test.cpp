// Unit-scaled vectors (4096 per unit) and 16-bit headings.
#include "foundation/maths/unit_vectors.h"

#include <gtest/gtest.h>

namespace {

// The tolerance is absolute and applies to each component by itself, not to the distance between
// the vectors.
void ExpectNear(const VECTOR_3D& actual, const VECTOR_3D& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// UnitRound multiplies by 4096 and moves the result away from zero by a half, without cutting the
// fraction; zero goes to the negative side and gives -0.5. UnitDivide does the same to the
// quotient: 8192 / 4096 * 4096 + 0.5 is 8192.5. ScaledProduct works on whole numbers: 4096.9 and
// 1.9 become 4096 and 1, giving 1. It adds 2048 before dividing by 4096 and rounding down, so
// -2048 gives 0 and -2049 gives -1.
TEST(UnitScaleTest, RoundingAndProducts) {
    struct Case {
        const char* name;
        float actual;
        float expected;
    };
    const Case cases[] = {
        {"round zero", UnitRound(0.0f), -0.5f},
        {"round one", UnitRound(1.0f), 4096.5f},
        {"round minus one", UnitRound(-1.0f), -4096.5f},
        {"round a half", UnitRound(0.5f), 2048.5f},
        {"product", ScaledProduct(4096.0f, 2048.0f), 2048.0f},
        {"product truncates its inputs", ScaledProduct(4096.9f, 1.9f), 1.0f},
        {"product rounds half up", ScaledProduct(-1.0f, 2048.0f), 0.0f},
        {"product floors below a half", ScaledProduct(-1.0f, 2049.0f), -1.0f},
        {"divide", UnitDivide(8192.0f, 4096.0f), 8192.5f},
        {"divide negative", UnitDivide(-8192.0f, 4096.0f), -8192.5f},
        {"length of one unit", GetUnitLength(VECTOR_3D(4096.0f, 0.0f, 0.0f)), 4096.5f},
        {"length of zero", GetUnitLength(VECTOR_3D(0.0f, 0.0f, 0.0f)), -0.5f},
        {"length of three four", GetUnitLength(VECTOR_3D(0.0f, 3.0f * 4096, 4.0f * 4096)),
         5.0f * 4096 + 0.5f},
        {"distance", GetUnitDistance(VECTOR_3D(4096.0f, 0.0f, 0.0f), VECTOR_3D(0.0f, 0.0f, 0.0f)),
         4096.5f},
        {"dot", UnitDot(VECTOR_3D(4096.0f, 0.0f, 0.0f), VECTOR_3D(4096.0f, 0.0f, 0.0f)), 4096.0f},
        {"dot of all three",
         UnitDot(VECTOR_3D(4096.0f, 8192.0f, -4096.0f), VECTOR_3D(4096.0f, 4096.0f, 4096.0f)),
         8192.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact equality is intended, since the expected values are exactly representable as
        // float. A change in the rounding must show here.
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(UnitScaleTest, ScalesVectors) {
    VECTOR_3D v(4096.0f, 8192.0f, -4096.0f);
    // The copy comes first because ScaleByUnit then changes v in place. A factor of 2048 is half a
    // unit, so both halve the vector.
    EXPECT_EQ(GetScaledCopy(v, 2048.0f), VECTOR_3D(2048.0f, 4096.0f, -2048.0f));
    ScaleByUnit(v, 2048.0f);
    EXPECT_EQ(v, VECTOR_3D(2048.0f, 4096.0f, -2048.0f));
    EXPECT_EQ(ToUnitScaled(VECTOR_3D(1.0f, -0.5f, 2.0f)), VECTOR_3D(4096.0f, -2048.0f, 8192.0f));
    VECTOR_3D small(1.0f, 2.0f, -3.0f);
    ScaleBy64(small);
    EXPECT_EQ(small, VECTOR_3D(64.0f, 128.0f, -192.0f));
    VECTOR_3D divided(8192.0f, 0.0f, -4096.0f);
    DivideComponents(divided, 8192.0f);
    // DivideComponents leaves the half of UnitDivide in each component: 8192 / 8192 gives 4096.5,
    // the zero becomes -0.5 and -4096 / 8192 gives -2048.5.
    EXPECT_EQ(divided, VECTOR_3D(4096.5f, -0.5f, -2048.5f));
}

// Both bounds belong to the accepted range: 409600, which is 100 units, is not out of range, and
// 64 is still small. One component past the limit is enough to be out of range, while small
// requires all three to be within 64. The row with -64.5 shows that the fraction counts.
TEST(UnitScaleTest, RangeTests) {
    struct Case {
        const char* name;
        VECTOR_3D v;
        bool outOfRange;
        bool small;
    };
    const Case cases[] = {
        {"at the limit", VECTOR_3D(409600.0f, 0.0f, 0.0f), false, false},
        {"past the limit", VECTOR_3D(409601.0f, 0.0f, 0.0f), true, false},
        {"past the negative limit", VECTOR_3D(0.0f, -409601.0f, 0.0f), true, false},
        {"past the limit in z", VECTOR_3D(0.0f, 0.0f, 500000.0f), true, false},
        {"small at its bound", VECTOR_3D(64.0f, -64.0f, 0.0f), false, true},
        {"just too large to be small", VECTOR_3D(0.0f, 0.0f, -64.5f), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsOutOfRange(c.v), c.outOfRange);
        EXPECT_EQ(IsSmall(c.v), c.small);
    }
}

TEST(UnitScaleTest, Normalises) {
    VECTOR_3D big(819200.0f, 0.0f, 0.0f);
    VECTOR_3D rescaled = big;
    ScaleDownToRange(rescaled);
    // The result is a little below 409600 because the divisor carries a half too: 819200 / 8192.5
    // * 4096 + 0.5 is about 409575.5.
    EXPECT_FLOAT_EQ(rescaled.x, 409575.5f);
    EXPECT_EQ(rescaled.y, -0.5f);
    EXPECT_EQ(rescaled.z, -0.5f);
    NormaliseSafely(big);
    // The halves left by the rescaling show up again after the division by the length: -0.5 /
    // 409576 * 4096 - 0.5 is about -0.505.
    ExpectNear(big, VECTOR_3D(4096.495f, -0.505f, -0.505f), 0.001f);

    VECTOR_3D zero(0.0f, 0.0f, 0.0f);
    NormaliseSafely(zero);
    // A zero vector stays exactly zero. It has no direction to divide out, and it does not pick up
    // the -0.5 that zero components get elsewhere.
    EXPECT_EQ(zero, VECTOR_3D(0.0f, 0.0f, 0.0f));

    VECTOR_3D source(0.0f, 3.0f * 4096, 4.0f * 4096);
    VECTOR_3D destination(1.0f, 1.0f, 1.0f);
    NormaliseToUnit(source, destination);
    ExpectNear(destination, VECTOR_3D(-0.5f, 0.6f * 4096, 0.8f * 4096), 1.0f);
    // Source and destination are the same object here, so the length has to be taken before any
    // component is overwritten.
    NormaliseToUnit(source, source);
    EXPECT_EQ(source, destination) << "in place gives the same as into another vector";

    // The largest of the three components picks the scale, whichever axis it is on.
    VECTOR_3D alongZ(0.0f, 100.0f, -1638400.0f);
    NormaliseSafely(alongZ);
    EXPECT_NEAR(alongZ.z, -4096.5f, 1.0f);
    EXPECT_NEAR(alongZ.y, 0.0f, 1.0f);
}

TEST(UnitScaleTest, SetsLengthAndMoves) {
    const VECTOR_3D v(1000.0f, -2000.0f, 300.0f);
    VECTOR_3D positive = v;
    SetUnitLength(positive, 8192.0f);
    VECTOR_3D negative = v;
    SetUnitLength(negative, -8192.0f);
    // The sign of the requested length is ignored: -8192 gives the same vector as 8192 and does
    // not reverse it.
    EXPECT_EQ(positive, negative);
    EXPECT_NEAR(GetUnitLength(positive), 8192.0f, 4.0f);

    const VECTOR_3D direction = GetScaledDirection(VECTOR_3D(0.0f, 40960.0f, 0.0f), 2048.0f);
    // The components are exactly 0 and 2048, without the halves that normalising leaves behind.
    EXPECT_EQ(direction, VECTOR_3D(0.0f, 2048.0f, 0.0f));

    VECTOR_3D walker(0.0f, 0.0f, 0.0f);
    const VECTOR_3D target(40960.0f, 0.0f, -20480.0f);
    // The way is about 45795 long, so steps of 4096 need at least 12 rounds. The cap of 30 leaves
    // room for rounding and ends the loop if the target is not reached.
    for (int step = 0; step < 30 && walker != target; ++step) {
        const VECTOR_3D before = walker;
        MoveTowardByUnit(walker, target, 4096.0f);
        // x rises to 40960 while z falls to -20480, so the two checks point in opposite
        // directions.
        ASSERT_LE(walker.x, target.x) << "never passes the target";
        ASSERT_GE(walker.z, target.z) << "never passes the target";
        ASSERT_NE(walker, before) << "makes progress";
    }
    EXPECT_EQ(walker, target);
}

// A full turn is 65536 steps, so 0x4000 is a quarter. The results carry the half of UnitRound,
// whose side depends on the sign. Near a zero crossing a tiny remainder therefore decides between
// -0.5 and 0.5, which is why the sine is 0.5 at the half turn and -0.5 at zero.
TEST(ShortAngleTest, SinesAtQuarterTurns) {
    struct Case {
        const char* name;
        SHORT_ANGLE angle;
        float sine;
        float cosine;
    };
    const Case cases[] = {
        {"zero", 0, -0.5f, 4096.5f},
        {"quarter", 0x4000, 4096.5f, -0.5f},
        {"half", 0x8000, 0.5f, -4096.5f},
        {"three quarters", 0xC000, -4096.5f, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Single-precision pi leaves sines of a few 1e-8 at the zero crossings.
        EXPECT_NEAR(ShortSin(c.angle), c.sine, 0.001f);
        EXPECT_NEAR(ShortCos(c.angle), c.cosine, 0.001f);
    }
    EXPECT_EQ(ShortSin(0x4000), 4096.5f);
    EXPECT_EQ(ShortSin(0), -0.5f);
    EXPECT_EQ(ShortCos(0), 4096.5f);
}

// Headings lie in the x-z plane and run from +x toward +z. A vector along y has no heading and
// gives 0. The pitches 0x4001 and 0x1FFF are each one step off the exact quarter and eighth turn,
// so a more accurate formula would change these results.
TEST(ShortAngleTest, HeadingsAndPitches) {
    struct Case {
        const char* name;
        VECTOR_3D v;
        SHORT_ANGLE heading;
        SHORT_ANGLE pitch;
    };
    const Case cases[] = {
        {"+x", VECTOR_3D(4096.0f, 0.0f, 0.0f), 0, 0},
        {"+z", VECTOR_3D(0.0f, 0.0f, 4096.0f), 0x4000, 0},
        {"-x", VECTOR_3D(-4096.0f, 0.0f, 0.0f), 0x8000, 0},
        {"-z", VECTOR_3D(0.0f, 0.0f, -4096.0f), 0xC000, 0},
        {"straight up", VECTOR_3D(0.0f, 4096.0f, 0.0f), 0, 0x4001},
        {"diagonal up", VECTOR_3D(4096.0f, 4096.0f, 0.0f), 0, 0x1FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetHeading(c.v), c.heading);
        EXPECT_EQ(GetPitch(c.v), c.pitch);
    }
}

// Turning takes the shorter way round, modulo 65536. From 0x0010 to 0xFFF0 it is 0x20 steps
// backward: a step of 8 gives 0x0008, and a step of 0x40 would overshoot and so lands on the
// target. At exactly half a turn both ways are equal and the positive one is taken.
TEST(ShortAngleTest, Turns) {
    struct Case {
        const char* name;
        SHORT_ANGLE current;
        SHORT_ANGLE target;
        SHORT_ANGLE step;
        SHORT_ANGLE expected;
    };
    const Case cases[] = {
        {"backward across zero", 0x0010, 0xFFF0, 8, 0x0008},
        {"snaps to target", 0x0010, 0xFFF0, 0x40, 0xFFF0},
        {"half turn goes positive", 0, 0x8000, 1, 1},
        {"forward across the top", 0xFFF0, 0x0010, 8, 0xFFF8},
        {"at target", 0x1234, 0x1234, 8, 0x1234},
        {"step equal to distance", 0, 0x10, 0x10, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TurnToward(c.current, c.target, c.step), c.expected);
    }
    EXPECT_TRUE(IsWithinHalfTurnAhead(0, 0x8000));
    EXPECT_FALSE(IsWithinHalfTurnAhead(0, 0x8001));
    // The distance ahead wraps: 0x0010 - 0xFFF0 is 0x20 in 16 bits, well within 0x8000.
    EXPECT_TRUE(IsWithinHalfTurnAhead(0xFFF0, 0x0010));
}

TEST(ShortAngleTest, RotatesVectors) {
    VECTOR_3D v(4096.0f, 1234.0f, 0.0f);
    VECTOR_3D level(4096.0f, 0.0f, 0.0f);
    RotateHeading(level, 0x4000);
    EXPECT_EQ(level, VECTOR_3D(0.0f, 0.0f, 4096.0f));
    RotateHeading(v, 0x8000);
    EXPECT_EQ(v.y, 1234.0f) << "y is kept";
    EXPECT_LT(v.x, 0.0f);
    EXPECT_NEAR(v.z, 0.0f, 2.0f);

    VECTOR_3D turning(4096.0f, 0.0f, 0.0f);
    TurnTowardDirection(turning, VECTOR_3D(0.0f, 0.0f, 8192.0f), 0x1000);
    // 0x1000 is a sixteenth of a turn, 22.5 degrees: 4096 times its cosine and sine is about
    // 3784.2 and 1567.5, and the result holds whole numbers. The target's length of 8192 plays no
    // part; only its direction does.
    EXPECT_EQ(turning, VECTOR_3D(3784.0f, 0.0f, 1567.0f));
    // Three more steps make 4 * 0x1000 = 0x4000, the whole quarter turn to +z.
    for (int i = 0; i < 3; ++i) {
        TurnTowardDirection(turning, VECTOR_3D(0.0f, 0.0f, 8192.0f), 0x1000);
    }
    // Each step re-measures the heading from rounded components, so it may settle a few of
    // the 65536 steps short.
    EXPECT_NEAR(GetHeading(turning), 0x4000, 8);
    EXPECT_NEAR(GetUnitLength(turning), 4096.0f, 4.0f) << "keeps its length";
}

}  // namespace
