// Float comparisons, 2D and 3D vectors, matrices, lines and rays.
#include "foundation/maths/vectors.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/maths/geometry.h"

namespace {

// Copying the bytes with memcpy exposes the exact bit pattern without the undefined behaviour of
// reading a float through a uint32_t pointer.
uint32_t BitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Compares each axis on its own, so a failure shows which component is off. The tolerance is
// absolute, not scaled to the size of the values, and suits results that went through a square
// root or a sine and cosine.
void ExpectNear(const VECTOR_3D& actual, const VECTOR_3D& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(FloatComparisonTest, Constants) {
    // The exponent field of 0x4F000000 is 158, so with the bias of 127 and a zero mantissa the
    // value is 2 to the power 31, which is the literal tested two lines below.
    EXPECT_EQ(BitsOf(INVALID_COORDINATE), 0x4F000000u);
    // This is the bit pattern of 1e-6f, which is why a difference of about 5e-7 passes as equal in
    // the next test and one of 1e-5 does not.
    EXPECT_EQ(BitsOf(COMPARISON_TOLERANCE), 0x358637BDu);
    EXPECT_TRUE(IsUnset(2147483648.0f));
    // Floats just below 2^31 are 128 apart, so 2147483520 is the nearest smaller neighbour of the
    // marker. It must still count as a real coordinate.
    EXPECT_FALSE(IsUnset(2147483520.0f));
    EXPECT_EQ(FloatZero(), 0.0f);
}

TEST(FloatComparisonTest, Compares) {
    struct Case {
        const char* name;
        bool actual;
        bool expected;
    };
    // The calls run while the table is being built, and the loop merely compares the stored
    // results. The bounds may come in either order and are inclusive. Equal values match even with
    // a negative tolerance, while NaN matches nothing, itself included. In the four-argument form
    // the first value is paired with the third and the second with the fourth.
    const Case cases[] = {
        {"between, bounds reversed", IsBetween(5.0f, 10.0f, 0.0f), true},
        {"between, on the upper bound", IsBetween(10.0f, 0.0f, 10.0f), true},
        {"between, on the lower bound", IsBetween(0.0f, 0.0f, 10.0f), true},
        {"between, outside", IsBetween(10.5f, 0.0f, 10.0f), false},
        {"between, NaN", IsBetween(NAN, 0.0f, 10.0f), false},
        {"nearly equal within tolerance", NearlyEqual(1.0f, 1.0000005f), true},
        {"nearly equal outside tolerance", NearlyEqual(1.0f, 1.00001f), false},
        {"negative tolerance, equal", NearlyEqual(1.0f, 1.0f, -1.0f), true},
        {"negative tolerance, different", NearlyEqual(1.0f, 1.0000005f, -1.0f), false},
        {"explicit tolerance", NearlyEqual(1.0f, 1.4f, 0.5f), true},
        {"NaN is never near", NearlyEqual(NAN, NAN), false},
        {"two components", NearlyEqual(1.0f, 2.0f, 1.0000005f, 2.0f), true},
        {"two components, second off", NearlyEqual(1.0f, 2.0f, 1.0f, 2.1f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    EXPECT_EQ(Abs(-2.5f), 2.5f);
    EXPECT_EQ(Abs(2.5f), 2.5f);
    EXPECT_EQ(Abs(int32_t{-3}), 3);
    // The positive counterpart, 2147483648, does not fit in int32_t, so callers must be ready for
    // a negative result from this one input.
    EXPECT_EQ(Abs(INT32_MIN), INT32_MIN) << "wraps without undefined behaviour";
    EXPECT_EQ(Min(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(Max(1.0f, 2.0f), 2.0f);
    // Ties and NaN return the second argument.
    EXPECT_TRUE(std::signbit(Min(0.0f, -0.0f)));
    EXPECT_TRUE(std::signbit(Max(0.0f, -0.0f)));
    EXPECT_EQ(Min(NAN, 1.0f), 1.0f);
    EXPECT_EQ(Max(NAN, 1.0f), 1.0f);
}

TEST(Vector2DTest, InvalidAndZero) {
    // Default construction marks the vector as unset rather than zero, so code that needs the
    // origin has to ask for it explicitly.
    const VECTOR_2D unset;
    EXPECT_TRUE(unset.IsInvalid());
    EXPECT_EQ(unset.x, INVALID_COORDINATE);
    EXPECT_EQ(unset.y, INVALID_COORDINATE);
    EXPECT_FALSE(ZERO_VECTOR_2D.IsInvalid());
    EXPECT_TRUE(INVALID_VECTOR_2D.IsInvalid());
    EXPECT_FALSE(VECTOR_2D(INVALID_COORDINATE, 0.0f).IsInvalid())
        << "both components must be unset";
    EXPECT_EQ(GetZeroVector2D(), VECTOR_2D(0.0f, 0.0f));
    EXPECT_NE(GetZeroVector2D(), INVALID_VECTOR_2D);
}

TEST(Vector2DTest, Arithmetic) {
    VECTOR_2D a(1.0f, 2.0f);
    const VECTOR_2D b(3.0f, 5.0f);
    EXPECT_EQ(a + b, VECTOR_2D(4.0f, 7.0f));
    EXPECT_EQ(b - a, VECTOR_2D(2.0f, 3.0f));
    EXPECT_EQ(-a, VECTOR_2D(-1.0f, -2.0f));
    // The compound operators change a in place. Adding and then subtracting b brings it back to
    // (1, 2), which the checks below rely on; these small whole numbers are exact in float, so no
    // tolerance is needed.
    a += b;
    EXPECT_EQ(a, VECTOR_2D(4.0f, 7.0f));
    a -= b;
    EXPECT_EQ(a, VECTOR_2D(1.0f, 2.0f));
    // The second argument is subtracted from the first, so the order matters: (3 - 1) / 2 = 1 and
    // (5 - 2) / 2 = 1.5.
    EXPECT_EQ(HalfDifference(b, a), VECTOR_2D(1.0f, 1.5f));
    EXPECT_EQ(SwapComponents(a), VECTOR_2D(2.0f, 1.0f));
    EXPECT_TRUE(NearlyEqual(VECTOR_2D(1.0f, 1.0f), VECTOR_2D(1.0000005f, 1.0f)));
    EXPECT_FALSE(NearlyEqual(VECTOR_2D(1.0f, 1.0f), VECTOR_2D(1.0f, 1.00001f)));
}

TEST(Vector2DTest, LengthsAndDistances) {
    EXPECT_EQ(VECTOR_2D(3.0f, 4.0f).GetLength(), 5.0f);
    EXPECT_EQ(Distance(VECTOR_2D(1.0f, 1.0f), VECTOR_2D(4.0f, 5.0f)), 5.0f);
    // The squared distance comes back as an unsigned integer with the fraction dropped, so 1.5 *
    // 1.5 = 2.25 becomes 2.
    EXPECT_EQ(DistanceSquared(VECTOR_2D(0.0f, 0.0f), VECTOR_2D(1.5f, 0.0f)), 2u);
    EXPECT_EQ(DistanceSquared(VECTOR_2D(0.0f, 0.0f), VECTOR_2D(3.0f, -4.0f)), 25u);
    // The square 4900000000 lies halfway between two floats that are 512 apart and rounds to
    // 4899999744. Subtracting 2^32 leaves 605032448, not the 605032704 that exact integer
    // arithmetic would give.
    EXPECT_EQ(DistanceSquared(VECTOR_2D(0.0f, 0.0f), VECTOR_2D(70000.0f, 0.0f)), 605032448u)
        << "4.9e9 keeps its low 32 bits";

    struct Case {
        const char* name;
        VECTOR_2D v;
        float expected;
    };
    // The expected values equal the larger absolute component plus half the smaller one: for (3,
    // 4) that is 4 + 1.5 = 5.5, and for (2, 2) it is 2 + 1 = 3. Signs and component order make no
    // difference.
    const Case cases[] = {
        {"three four", VECTOR_2D(3.0f, 4.0f), 5.5f},
        {"minus four three", VECTOR_2D(-4.0f, 3.0f), 5.5f},
        {"zero", VECTOR_2D(0.0f, 0.0f), 0.0f},
        {"axis", VECTOR_2D(0.0f, -2.0f), 2.0f},
        {"diagonal", VECTOR_2D(2.0f, 2.0f), 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApproximateLength(c.v), c.expected);
        // The estimate may exceed the true length but must not fall below it. For (3, 4) it is 5.5
        // against a true 5, and on an axis the two agree.
        EXPECT_GE(ApproximateLength(c.v), c.v.GetLength());
    }
    EXPECT_EQ(ApproximateDistance(VECTOR_2D(1.0f, 1.0f), VECTOR_2D(4.0f, 5.0f)), 5.5f);
    // The range test uses the estimate of 5.5 and a strict comparison, so a range of 5.6 passes
    // and 5.5 fails, although the true distance is 5. Points near the limit can therefore be
    // rejected while really being in range.
    EXPECT_TRUE(IsApproximatelyWithin(VECTOR_2D(0.0f, 0.0f), VECTOR_2D(3.0f, 4.0f), 5.6f));
    EXPECT_FALSE(IsApproximatelyWithin(VECTOR_2D(0.0f, 0.0f), VECTOR_2D(3.0f, 4.0f), 5.5f));
    EXPECT_TRUE(IsApproximatelyWithinOne(VECTOR_2D(0.0f, 0.0f), VECTOR_2D(0.5f, 0.4f)));
    // A distance of exactly one is already outside, in line with the strict comparison above. The
    // accepted point is estimated at 0.5 + 0.2 = 0.7.
    EXPECT_FALSE(IsApproximatelyWithinOne(VECTOR_2D(0.0f, 0.0f), VECTOR_2D(1.0f, 0.0f)));
}

TEST(Vector2DTest, Normalises) {
    VECTOR_2D v(3.0f, 4.0f);
    v.Normalise();
    // EXPECT_FLOAT_EQ allows a few units in the last place, because neither 0.6 nor 0.8 has an
    // exact float value.
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    VECTOR_2D zero(0.0f, 0.0f);
    zero.Normalise();
    EXPECT_EQ(zero, VECTOR_2D(0.0f, 0.0f)) << "a zero vector stays zero instead of turning to NaN";
}

TEST(Vector2DTest, Bearings) {
    struct Case {
        const char* name;
        VECTOR_2D v;
        int32_t expected;
    };
    // Bearings start at +y and grow clockwise towards +x, with 0x4000000 per quarter and so
    // 0x10000000 for a full turn. Results are not negative: -x gives three quarters, not minus
    // one. The negative zero row matters because std::atan2 returns -pi for it, which must end up
    // as the same half turn as +0. The zero vector has no direction and yields 0.
    const Case cases[] = {
        {"+y", VECTOR_2D(0.0f, 1.0f), 0},
        {"+x", VECTOR_2D(1.0f, 0.0f), 0x4000000},
        {"-y", VECTOR_2D(0.0f, -1.0f), 0x8000000},
        {"-x", VECTOR_2D(-1.0f, 0.0f), 0xC000000},
        {"diagonal", VECTOR_2D(5.0f, 5.0f), 0x2000000},
        {"-y with negative zero x", VECTOR_2D(-0.0f, -1.0f), 0x8000000},
        {"zero vector", VECTOR_2D(0.0f, 0.0f), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BearingOf(c.v).raw, c.expected);
    }
    EXPECT_EQ(BearingFromTo(VECTOR_2D(1.0f, 1.0f), VECTOR_2D(3.0f, 1.0f)).raw, 0x4000000);

    // The length comes first and the bearing second. A quarter turn points along +x, and the
    // tolerance absorbs a cosine that need not be exactly zero in float.
    const VECTOR_2D east = FromBearing(2.0f, ANGLE(0x4000000));
    EXPECT_NEAR(east.x, 2.0f, 1e-6f);
    EXPECT_NEAR(east.y, 0.0f, 1e-6f);
    // The first vector supplies just the direction. Its own length of 7 is replaced by the
    // requested 3.
    const VECTOR_2D south = FromBearingOf(VECTOR_2D(0.0f, -7.0f), 3.0f);
    EXPECT_NEAR(south.x, 0.0f, 1e-6f);
    EXPECT_NEAR(south.y, -3.0f, 1e-6f);

    // A positive angle turns +y towards +x, which is clockwise and the same sense in which
    // bearings grow.
    const VECTOR_2D turned = RotateByAngle(VECTOR_2D(0.0f, 1.0f), ANGLE(QUARTER_TURN));
    EXPECT_NEAR(turned.x, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 0.0f, 1e-6f);
    EXPECT_EQ(Rotate(VECTOR_2D(2.0f, 3.0f), 0.0f, 1.0f), VECTOR_2D(2.0f, 3.0f));
    // The sine is passed before the cosine. With sine 1 and cosine 0, (x, y) becomes (y, -x), so
    // (2, 3) turns into (3, -2); swapping the two arguments would leave the vector unchanged.
    EXPECT_EQ(Rotate(VECTOR_2D(2.0f, 3.0f), 1.0f, 0.0f), VECTOR_2D(3.0f, -2.0f));
}

TEST(Vector2DTest, TerminatedArrays) {
    // The helpers are given no explicit length, so the array has to end in a vector with both
    // components unset. The third element has one unset component and is counted like any other.
    const VECTOR_2D points[] = {VECTOR_2D(1.0f, 1.0f), VECTOR_2D(2.0f, 2.0f),
                                VECTOR_2D(INVALID_COORDINATE, 0.0f), VECTOR_2D(4.0f, 4.0f),
                                INVALID_VECTOR_2D};
    EXPECT_EQ(CountUntilInvalid(points), 4u) << "a half-unset element does not end the array";
    // The result is a pointer into the caller's array, so it is valid no longer than that array.
    EXPECT_EQ(GetLastBeforeInvalid(points), &points[3]);
    const VECTOR_2D empty[] = {INVALID_VECTOR_2D};
    // An array that begins with the terminator holds no elements, and so has no last element to
    // point at.
    EXPECT_EQ(CountUntilInvalid(empty), 0u);
}

TEST(Vector3DTest, InvalidAndArithmetic) {
    EXPECT_TRUE(VECTOR_3D().IsInvalid());
    EXPECT_TRUE(GetInvalidVector3D().IsInvalid());
    EXPECT_FALSE(VECTOR_3D(0.0f, 0.0f, 0.0f).IsInvalid());
    // All three components must be unset before a 3D vector counts as invalid; two are not enough.
    EXPECT_FALSE(VECTOR_3D(INVALID_COORDINATE, INVALID_COORDINATE, 0.0f).IsInvalid());
    VECTOR_3D a(1.0f, 2.0f, 3.0f);
    const VECTOR_3D b(4.0f, 6.0f, 8.0f);
    EXPECT_EQ(a + b, VECTOR_3D(5.0f, 8.0f, 11.0f));
    EXPECT_EQ(b - a, VECTOR_3D(3.0f, 4.0f, 5.0f));
    EXPECT_EQ(a * 2.0f, VECTOR_3D(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(2.0f * a, VECTOR_3D(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(b / 2, VECTOR_3D(2.0f, 3.0f, 4.0f));
    a *= 3.0f;
    EXPECT_EQ(a, VECTOR_3D(3.0f, 6.0f, 9.0f));
    a /= 3;
    EXPECT_EQ(a, VECTOR_3D(1.0f, 2.0f, 3.0f));
    a += b;
    a -= b;
    EXPECT_EQ(a, VECTOR_3D(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(a != b);
    EXPECT_EQ(VECTOR_3D(1.0f, 2.0f, 2.0f).GetLength(), 3.0f);
    EXPECT_EQ(Distance(VECTOR_3D(1.0f, 1.0f, 1.0f), VECTOR_3D(2.0f, 3.0f, 3.0f)), 3.0f);

    // The 3D overload follows the same convention: the unset vector ends the list and is not
    // counted.
    const VECTOR_3D list[] = {a, b, GetInvalidVector3D()};
    EXPECT_EQ(CountUntilInvalid(list), 2u);
}

TEST(Vector3DTest, Normalises) {
    struct Case {
        const char* name;
        VECTOR_3D v;
        VECTOR_3D expected;
    };
    // Tiny vectors are returned unchanged instead of being scaled up or cleared. The second row
    // has a length of about 5.1e-7 and keeps its value, while a length of 2e-6 is already enough
    // to be scaled to 1.
    const Case cases[] = {
        {"zero stays zero", VECTOR_3D(0.0f, 0.0f, 0.0f), VECTOR_3D(0.0f, 0.0f, 0.0f)},
        {"near zero stays", VECTOR_3D(1e-7f, 0.0f, -5e-7f), VECTOR_3D(1e-7f, 0.0f, -5e-7f)},
        {"three four", VECTOR_3D(0.0f, 3.0f, 4.0f), VECTOR_3D(0.0f, 0.6f, 0.8f)},
        {"just above the tolerance", VECTOR_3D(0.0f, 2e-6f, 0.0f), VECTOR_3D(0.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Normalise works in place, so it runs on a copy. The untouched c.v is then given to
        // GetNormalised, whose result has to equal the in-place one exactly, without a tolerance.
        VECTOR_3D v = c.v;
        v.Normalise();
        EXPECT_FLOAT_EQ(v.x, c.expected.x);
        EXPECT_FLOAT_EQ(v.y, c.expected.y);
        EXPECT_FLOAT_EQ(v.z, c.expected.z);
        EXPECT_EQ(c.v.GetNormalised(), v);
    }
}

TEST(Vector3DTest, CrossReflectRotate) {
    // The three checks walk the cycle x, y, z of a right-handed cross product. Swapping the
    // operands would flip the sign of each result.
    EXPECT_EQ(Cross(VECTOR_3D(1.0f, 0.0f, 0.0f), VECTOR_3D(0.0f, 1.0f, 0.0f)),
              VECTOR_3D(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Cross(VECTOR_3D(0.0f, 1.0f, 0.0f), VECTOR_3D(0.0f, 0.0f, 1.0f)),
              VECTOR_3D(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Cross(VECTOR_3D(0.0f, 0.0f, 1.0f), VECTOR_3D(1.0f, 0.0f, 0.0f)),
              VECTOR_3D(0.0f, 1.0f, 0.0f));
    // The second argument is a unit normal. The dot product is -1, so subtracting twice that times
    // the normal gives (1, -1 + 2, 0) = (1, 1, 0).
    EXPECT_EQ(Reflect(VECTOR_3D(1.0f, -1.0f, 0.0f), VECTOR_3D(0.0f, 1.0f, 0.0f)),
              VECTOR_3D(1.0f, 1.0f, 0.0f));
    // Again sine comes before cosine. The x component stays, and (y, z) becomes (z, -y), so (2, 3)
    // turns into (3, -2).
    EXPECT_EQ(RotateAboutX(VECTOR_3D(1.0f, 2.0f, 3.0f), 1.0f, 0.0f), VECTOR_3D(1.0f, 3.0f, -2.0f));
    ExpectNear(RotateAboutZ(VECTOR_3D(0.0f, 1.0f, 5.0f), ANGLE(QUARTER_TURN)),
               VECTOR_3D(1.0f, 0.0f, 5.0f));
}

TEST(MatrixTest, BuildsAndMultiplies) {
    // Twelve different entries make a swapped row or column visible. Storage is row by row, with
    // the translation at the end of each row, at indices 3, 7 and 11.
    const MATRIX_3X4 m(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f);
    EXPECT_TRUE(NearlyEqual(Multiply(MATRIX_3X4::Identity(), m), m));
    EXPECT_TRUE(NearlyEqual(Multiply(m, MATRIX_3X4::Identity()), m));
    EXPECT_EQ(m.GetTranslation(), VECTOR_3D(4.0f, 8.0f, 12.0f));
    const MATRIX_3X4 rotationPart = GetRotationPart(m);
    EXPECT_EQ(rotationPart.GetTranslation(), VECTOR_3D(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(rotationPart.m[5], 6.0f);
    EXPECT_FALSE(NearlyEqual(rotationPart, m));

    // The right-hand operand is applied to the point first. Here (1, 1, 1) is doubled to (2, 2, 2)
    // and then moved by (1, 2, 3) to (3, 4, 5).
    const MATRIX_3X4 scaleThenMove =
        Multiply(MATRIX_3X4::Translation(VECTOR_3D(1.0f, 2.0f, 3.0f)), MATRIX_3X4::Scale(2.0f));
    EXPECT_EQ(Transform(scaleThenMove, VECTOR_3D(1.0f, 1.0f, 1.0f)), VECTOR_3D(3.0f, 4.0f, 5.0f));
    // With the operands exchanged the move comes first and is scaled as well: (2, 3, 4) doubled is
    // (4, 6, 8).
    const MATRIX_3X4 moveThenScale =
        Multiply(MATRIX_3X4::Scale(2.0f), MATRIX_3X4::Translation(VECTOR_3D(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(Transform(moveThenScale, VECTOR_3D(1.0f, 1.0f, 1.0f)), VECTOR_3D(4.0f, 6.0f, 8.0f));

    MATRIX_3X4 moved = MATRIX_3X4::Identity();
    moved.SetTranslation(VECTOR_3D(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(moved.m[3], 7.0f);
    EXPECT_EQ(moved.m[0], 1.0f);

    const MATRIX_4X4 identity4 = MATRIX_4X4::Identity();
    for (int i = 0; i < 16; ++i) {
        // Row i / 4 equals column i % 4 at indices 0, 5, 10 and 15, which is the diagonal.
        EXPECT_EQ(identity4.m[i], (i / 4 == i % 4) ? 1.0f : 0.0f) << i;
    }
}

TEST(MatrixTest, Rotations) {
    // Positive angles turn +x towards -y here, the same clockwise sense as RotateAboutZ and the 2D
    // helpers.
    const MATRIX_3X4 quarterAboutZ =
        MATRIX_3X4::Rotation(VECTOR_3D(0.0f, 0.0f, 1.0f), ANGLE(QUARTER_TURN));
    ExpectNear(Transform(quarterAboutZ, VECTOR_3D(1.0f, 0.0f, 0.0f)), VECTOR_3D(0.0f, -1.0f, 0.0f));
    EXPECT_TRUE(NearlyEqual(MATRIX_3X4::Rotation(VECTOR_3D(0.0f, 1.0f, 0.0f), ANGLE(0)),
                            MATRIX_3X4::Identity()));
    ExpectNear(RotateAboutAxis(VECTOR_3D(1.0f, 0.0f, 0.0f), VECTOR_3D(0.0f, 0.0f, 1.0f),
                               ANGLE(QUARTER_TURN)),
               VECTOR_3D(0.0f, -1.0f, 0.0f));
    // The arguments are the point, the pivot, the axis and the angle. Relative to the pivot the
    // point is (1, 0, 0); half a turn makes that (-1, 0, 0), and adding the pivot back gives (0,
    // 1, 0).
    ExpectNear(RotateAboutAxisThrough(VECTOR_3D(2.0f, 1.0f, 0.0f), VECTOR_3D(1.0f, 1.0f, 0.0f),
                                      VECTOR_3D(0.0f, 0.0f, 1.0f), ANGLE(HALF_TURN)),
               VECTOR_3D(0.0f, 1.0f, 0.0f));

    // The scalar part is the last member, so {0, 0, 0, 1} means no rotation.
    EXPECT_TRUE(
        NearlyEqual(FromQuaternion(QUATERNION{0.0f, 0.0f, 0.0f, 1.0f}), MATRIX_3X4::Identity()));
    const float half = std::sqrt(0.5f);
    // Sine and cosine of 45 degrees are both sqrt(0.5), so this quaternion is a 90 degree turn
    // about z. It takes +x to +y, the opposite sense to Rotation with a positive quarter turn, so
    // the two cannot be exchanged without changing a sign.
    const MATRIX_3X4 fromQuaternion = FromQuaternion(QUATERNION{0.0f, 0.0f, half, half});
    ExpectNear(Transform(fromQuaternion, VECTOR_3D(1.0f, 0.0f, 0.0f)), VECTOR_3D(0.0f, 1.0f, 0.0f));

    // Each axis is scaled to unit length and becomes a column: (0, 0, 3) ends up as the second
    // column (0, 0, 1). The translation stays zero.
    const MATRIX_3X4 axes = FromAxes(VECTOR_3D(2.0f, 0.0f, 0.0f), VECTOR_3D(0.0f, 0.0f, 3.0f),
                                     VECTOR_3D(0.0f, -4.0f, 0.0f));
    EXPECT_TRUE(NearlyEqual(
        axes, MATRIX_3X4(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f)));
    // The direction from the first point to the second, (0, 0, 5) scaled to (0, 0, 1), becomes the
    // first column, the up vector the second, and their cross product (-1, 0, 0) the third. The
    // starting point does not appear in the matrix.
    const MATRIX_3X4 look = LookAlong(VECTOR_3D(1.0f, 1.0f, 1.0f), VECTOR_3D(1.0f, 1.0f, 6.0f),
                                      VECTOR_3D(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(NearlyEqual(
        look, MATRIX_3X4(0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f)));
}

TEST(LineTest, ProjectsAndClamps) {
    const LINE_3D line(VECTOR_3D(0.0f, 0.0f, 0.0f), VECTOR_3D(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(line.GetDirection(), VECTOR_3D(1.0f, 0.0f, 0.0f));
    // Project measures along the unit direction from the start of the line, so the result is a
    // distance and not a fraction of the line's length, which would be 0.4.
    EXPECT_EQ(line.Project(VECTOR_3D(4.0f, 7.0f, 1.0f)), 4.0f);
    // This treats the line as endless, so a point at x = 15 keeps its 15. The segment version
    // tested below stops at the end points.
    EXPECT_EQ(line.ClosestPointOnLine(VECTOR_3D(15.0f, 3.0f, 0.0f)), VECTOR_3D(15.0f, 0.0f, 0.0f));
    struct Case {
        const char* name;
        VECTOR_3D point;
        VECTOR_3D expected;
    };
    const Case cases[] = {
        {"beyond the end", VECTOR_3D(15.0f, 3.0f, 0.0f), VECTOR_3D(10.0f, 0.0f, 0.0f)},
        {"behind the start", VECTOR_3D(-5.0f, 2.0f, 0.0f), VECTOR_3D(0.0f, 0.0f, 0.0f)},
        {"alongside", VECTOR_3D(4.0f, 7.0f, -2.0f), VECTOR_3D(4.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line.ClosestPointOnSegment(c.point), c.expected);
    }
    EXPECT_TRUE(line == LINE_3D(VECTOR_3D(0.0f, 0.0f, 0.0f), VECTOR_3D(10.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(line != LINE_3D(VECTOR_3D(0.0f, 0.0f, 0.0f), VECTOR_3D(10.0f, 0.0f, 1.0f)));
}

TEST(RayTest, ConstructsWithUnitDirection) {
    // A default ray has an unset origin but still a unit direction, the diagonal (1, 1, 1) divided
    // by sqrt(3).
    const RAY_3D unset;
    EXPECT_TRUE(unset.origin.IsInvalid());
    const float third = 1.0f / std::sqrt(3.0f);
    ExpectNear(unset.direction, VECTOR_3D(third, third, third), 1e-6f);
    const RAY_3D ray(VECTOR_3D(1.0f, 2.0f, 3.0f), VECTOR_3D(0.0f, 0.0f, -5.0f));
    EXPECT_EQ(ray.direction, VECTOR_3D(0.0f, 0.0f, -1.0f));
    // A zero direction stays zero, so this is the one case here in which a constructed ray has no
    // unit direction.
    const RAY_3D still(VECTOR_3D(1.0f, 2.0f, 3.0f), VECTOR_3D(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(still.direction, VECTOR_3D(0.0f, 0.0f, 0.0f));
}

TEST(RayTest, IntersectsPlanes) {
    const RAY_3D down(VECTOR_3D(1.0f, 2.0f, 3.0f), VECTOR_3D(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(IntersectPlaneZ(down, 0.0f), VECTOR_3D(1.0f, 2.0f, 0.0f));
    // Planes are met along the whole line, not just ahead of the origin: (5 - 3) / -1 gives a
    // distance of -2, which is accepted. Callers that want forward hits must check for themselves.
    EXPECT_EQ(IntersectPlaneZ(down, 5.0f), VECTOR_3D(1.0f, 2.0f, 5.0f)) << "behind the origin";
    EXPECT_EQ(IntersectPlaneZ(down, 3.0f), down.origin) << "origin in the plane";
    const RAY_3D level(VECTOR_3D(1.0f, 2.0f, 3.0f), VECTOR_3D(1.0f, 1.0f, 0.0f));
    // An invalid vector stands for no intersection. A parallel ray that lies within the plane
    // returns its origin instead, as the next check shows.
    EXPECT_TRUE(IntersectPlaneZ(level, 0.0f).IsInvalid()) << "parallel and not in the plane";
    EXPECT_EQ(IntersectPlaneZ(level, 3.0f), level.origin) << "parallel and in the plane";
    const RAY_3D sideways(VECTOR_3D(0.0f, 0.0f, 0.0f), VECTOR_3D(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(IntersectPlaneX(sideways, 4.0f), VECTOR_3D(4.0f, 0.0f, 0.0f));
    EXPECT_TRUE(IntersectPlaneY(sideways, 4.0f).IsInvalid());
    const RAY_3D up(VECTOR_3D(0.0f, -1.0f, 0.0f), VECTOR_3D(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(IntersectPlaneY(up, 4.0f), VECTOR_3D(0.0f, 4.0f, 0.0f));
    EXPECT_TRUE(IntersectPlaneX(up, 4.0f).IsInvalid());
}

TEST(RayTest, IntersectsSpheres) {
    const VECTOR_3D centre(0.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        VECTOR_3D origin;
        VECTOR_3D direction;
        float radius;
        bool hits;
        VECTOR_3D expected;
    };
    // Unlike the plane functions, the sphere test rejects hits behind the origin. From outside it
    // returns the nearer point, from inside the exit point, and touching at a distance equal to
    // the radius counts as a hit. The last row has a direction of length 3, so the distance of 6
    // comes out right only if the constructor scaled it.
    const Case cases[] = {
        {"toward the sphere", VECTOR_3D(0.0f, 0.0f, -10.0f), VECTOR_3D(0.0f, 0.0f, 1.0f), 1.0f,
         true, VECTOR_3D(0.0f, 0.0f, -1.0f)},
        {"away from the sphere", VECTOR_3D(0.0f, 0.0f, -10.0f), VECTOR_3D(0.0f, 0.0f, -1.0f), 1.0f,
         false, VECTOR_3D()},
        {"from the centre", VECTOR_3D(0.0f, 0.0f, 0.0f), VECTOR_3D(1.0f, 0.0f, 0.0f), 1.0f, true,
         VECTOR_3D(1.0f, 0.0f, 0.0f)},
        {"past the side", VECTOR_3D(2.0f, 0.0f, -10.0f), VECTOR_3D(0.0f, 0.0f, 1.0f), 1.0f, false,
         VECTOR_3D()},
        {"grazing", VECTOR_3D(1.0f, 0.0f, -10.0f), VECTOR_3D(0.0f, 0.0f, 1.0f), 1.0f, true,
         VECTOR_3D(1.0f, 0.0f, 0.0f)},
        {"larger sphere", VECTOR_3D(0.0f, -10.0f, 0.0f), VECTOR_3D(0.0f, 3.0f, 0.0f), 4.0f, true,
         VECTOR_3D(0.0f, -4.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VECTOR_3D hit = RAY_3D(c.origin, c.direction).IntersectSphere(centre, c.radius);
        EXPECT_EQ(hit.IsInvalid(), !c.hits);
        // For a miss, expected is just a default vector, so the position is compared on a hit
        // alone.
        if (c.hits) {
            ExpectNear(hit, c.expected);
        }
    }
    // The table keeps the centre at the origin, where forgetting to subtract it would go
    // unnoticed. Here the distance is 10 - 2 = 8, which puts the hit at z = -2.
    const RAY_3D offCentre(VECTOR_3D(5.0f, 5.0f, -10.0f), VECTOR_3D(0.0f, 0.0f, 1.0f));
    ExpectNear(offCentre.IntersectSphere(VECTOR_3D(5.0f, 5.0f, 0.0f), 2.0f),
               VECTOR_3D(5.0f, 5.0f, -2.0f));
}

}  // namespace
