// The random generator and its helpers, numeric utilities, the 128-bit division and the cached
// frame time.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "foundation/maths/frame_time.h"
#include "foundation/maths/numeric.h"
#include "foundation/maths/random.h"
#include "foundation/text/calendar_time.h"

namespace {

// The draws that follow seeding with seed.
std::vector<int32_t> DrawsAfterSeed(uint32_t seed, int count) {
    // Reseeds the one shared generator and leaves it count draws further on. Callers that want to
    // replay the same draws through another function must call Seed again afterwards.
    Seed(seed);
    std::vector<int32_t> draws;
    for (int i = 0; i < count; ++i) {
        draws.push_back(NextRandom());
    }
    return draws;
}

TEST(RandomTest, GeneratorFollowsThePortableSequence) {
    // The well-known first outputs of this generator after seeding with 1.
    const std::vector<int32_t> expected = {16838, 5758, 10113, 17515, 31051};
    EXPECT_EQ(DrawsAfterSeed(1, 5), expected);
    const std::vector<int32_t> again = DrawsAfterSeed(1, 5);
    EXPECT_EQ(again, expected) << "reseeding restarts the sequence";
    EXPECT_NE(DrawsAfterSeed(2, 5), expected);
    // A fixed seed makes the result repeatable. With 32768 possible values, 200000 draws give
    // about six of each, enough for both 0 and RANDOM_MAXIMUM to turn up.
    Seed(12345);
    int32_t lowest = RANDOM_MAXIMUM;
    int32_t highest = 0;
    for (int i = 0; i < 200000; ++i) {
        const int32_t r = NextRandom();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RANDOM_MAXIMUM);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, RANDOM_MAXIMUM);
}

TEST(RandomTest, SeedsFromTheCalendarTime) {
    const CALENDAR_TIME before = GetCalendarTime();
    SeedFromTime();
    // The draw has to be taken before DrawsAfterSeed reseeds the generator below.
    const int32_t drawn = NextRandom();
    const CALENDAR_TIME after = GetCalendarTime();
    const int32_t fromBefore = DrawsAfterSeed(static_cast<uint32_t>(before), 1)[0];
    const int32_t fromAfter = DrawsAfterSeed(static_cast<uint32_t>(after), 1)[0];
    // The clock may move on to the next second between the two readings, so the seed can match
    // either of them.
    EXPECT_TRUE(drawn == fromBefore || drawn == fromAfter);
}

TEST(CalendarTimeTest, ReadsAndComparesTimes) {
    // The first argument is the later time, so swapping the two changes the sign.
    EXPECT_EQ(SecondsBetween(10, 4), 6.0);
    EXPECT_EQ(SecondsBetween(4, 10), -6.0);
    EXPECT_EQ(SecondsBetween(INT64_C(0x100000000), 0), 4294967296.0) << "past 32 bits";
    const CALENDAR_TIME before = GetCalendarTime();
    CALENDAR_TIME stored = 0;
    const CALENDAR_TIME now = StoreCalendarTime(&stored);
    EXPECT_EQ(stored, now);
    EXPECT_GE(now, before);
    EXPECT_GT(now, INT64_C(1600000000)) << "seconds since 1970";
    // A null destination is allowed: the time is then only returned.
    EXPECT_GE(StoreCalendarTime(nullptr), now);
    const double elapsed = SecondsSince(&stored);
    EXPECT_GE(elapsed, 0.0);
    // The limit is loose on purpose, so that a slow machine does not fail the test.
    EXPECT_LT(elapsed, 3600.0);
    // A null start time gives 0 and not the time since 1970.
    EXPECT_EQ(SecondsSince(nullptr), 0.0);
}

TEST(RandomTest, Random01CoversBothEnds) {
    const std::vector<int32_t> draws = DrawsAfterSeed(77, 3);
    Seed(77);
    for (int32_t r : draws) {
        // The draw is divided by 32767 as a double and only then narrowed to float. A draw of 0
        // gives exactly 0 and a draw of 32767 exactly 1, so both ends can occur.
        EXPECT_EQ(Random01(), static_cast<float>(r / 32767.0));
    }
    Seed(5);
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int i = 0; i < 200000; ++i) {
        const float value = Random01();
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, 1.0f);
}

TEST(RandomTest, BelowAndExclusions) {
    const std::vector<int32_t> draws = DrawsAfterSeed(9, 2);
    // Replays the two draws listed above, so each result can be computed from its raw draw.
    Seed(9);
    EXPECT_EQ(RandomBelow(0), static_cast<uint32_t>(draws[0])) << "0 gives the raw draw";
    EXPECT_EQ(RandomBelow(7), static_cast<uint32_t>(draws[1]) % 7);

    struct Case {
        const char* name;
        uint32_t n;
        uint32_t except;
        uint32_t expected;
    };
    // Ranges of one or two values have a forced answer. With a single value the result is 0 even
    // when 0 is excluded, so the exclusion is not kept there.
    const Case fixed[] = {
        {"one value, excluded", 1, 0, 0},
        {"one value, other excluded", 1, 4, 0},
        {"two values, zero excluded", 2, 0, 1},
        {"two values, one excluded", 2, 1, 0},
    };
    const int32_t firstAfterThree = DrawsAfterSeed(3, 1)[0];
    for (const Case& c : fixed) {
        SCOPED_TRACE(c.name);
        Seed(3);
        EXPECT_EQ(RandomBelowExcept(c.n, c.except), c.expected);
        // If the call had drawn a number, the generator would now give the second value after seed
        // 3 and not the first.
        EXPECT_EQ(NextRandom(), firstAfterThree) << "answered without drawing";
    }

    // An exclusion outside the range needs exactly one draw.
    const std::vector<int32_t> two = DrawsAfterSeed(21, 2);
    Seed(21);
    EXPECT_EQ(RandomBelowExcept(5, 9), static_cast<uint32_t>(two[0]) % 5);
    // The next value is the second of the sequence, so the call above used one draw and did not
    // retry.
    EXPECT_EQ(NextRandom(), two[1]);

    Seed(4);
    std::set<uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t v = RandomBelowExcept(4, 2);
        ASSERT_LT(v, 4u);
        ASSERT_NE(v, 2u);
        seen.insert(v);
        // A range of 0 stands for the whole raw range, and the exclusion still applies to it.
        const uint32_t raw = RandomBelowExcept(0, 100);
        ASSERT_NE(raw, 100u);
        ASSERT_LE(raw, 32767u);
    }
    // Checks that each allowed value turns up, not just that 2 stays away.
    EXPECT_EQ(seen, (std::set<uint32_t>{0, 1, 3}));
}

TEST(RandomTest, ExcludingTwoValues) {
    Seed(8);
    std::set<uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t v = RandomBelowExceptTwo(5, 1, 3);
        ASSERT_LT(v, 5u);
        ASSERT_NE(v, 1u);
        ASSERT_NE(v, 3u);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<uint32_t>{0, 2, 4}));
    // Two values with one of them excluded by each argument: only 2 remains of three.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(RandomBelowExceptTwo(3, 0, 1), 2u);
    }
    // Ranges that leave no admissible value answer instead of looping for ever.
    EXPECT_EQ(RandomBelowExceptTwo(1, 0, 0), 0u);
    // When both values of a pair are excluded, the first exclusion comes back: 1 here and 0 in the
    // next line. A caller must leave at least one value open if it relies on the exclusions.
    EXPECT_EQ(RandomBelowExceptTwo(2, 1, 0), 1u);
    EXPECT_EQ(RandomBelowExceptTwo(2, 0, 1), 0u);
    // With the second exclusion outside the pair, the first still works.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(RandomBelowExceptTwo(2, 0, 7), 1u);
    }
}

TEST(RandomTest, Ranges) {
    Seed(10);
    std::set<uint32_t> fiveToEight;
    std::set<uint32_t> twoToEight;
    for (int i = 0; i < 2000; ++i) {
        // Both bounds are inclusive, so equal bounds leave just one answer.
        ASSERT_EQ(RandomInRange(3, 3), 3u);
        const uint32_t v = RandomInRange(100, 110);
        ASSERT_GE(v, 100u);
        ASSERT_LE(v, 110u);
        // The upper bound is the largest 16-bit value, where a bound plus one held in 16 bits
        // would wrap to 0.
        const uint32_t w = RandomInRange16(65530, 65535);
        ASSERT_GE(w, 65530u);
        ASSERT_LE(w, 65535u);
        const uint32_t e = RandomInRangeExcept(10, 12, 11);
        ASSERT_TRUE(e == 10 || e == 12) << e;
        fiveToEight.insert(RandomFiveToEight());
        twoToEight.insert(RandomTwoToEight());
    }
    EXPECT_EQ(fiveToEight, (std::set<uint32_t>{5, 6, 7, 8}));
    EXPECT_EQ(twoToEight, (std::set<uint32_t>{2, 3, 4, 5, 6, 7, 8}));

    const std::vector<int32_t> draws = DrawsAfterSeed(11, 2);
    Seed(11);
    // The span is high - low + 1, and 0xFFFFFFFF + 1 wraps to 0. RandomBelow treats 0 as a request
    // for the raw draw, so the result never exceeds 32767 despite the wide range.
    EXPECT_EQ(RandomInRange(0, 0xFFFFFFFF), static_cast<uint32_t>(draws[0]));
    // Reversed bounds one apart also give a span of 6 - 7 + 1 = 0, so the raw draw is added to 7.
    EXPECT_EQ(RandomInRange(7, 6), 7u + static_cast<uint32_t>(draws[1])) << "span wraps to 0";
}

TEST(RandomTest, ChancesAnglesBlendsAndSpreads) {
    const int32_t firstAfterTwelve = DrawsAfterSeed(12, 1)[0];
    Seed(12);
    EXPECT_FALSE(Chance(0.0f));
    // The generator must still be at its first value. Code that replays a sequence depends on
    // which calls consume a draw.
    EXPECT_EQ(NextRandom(), firstAfterTwelve) << "Chance(0) does not draw";
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(Chance(1.0f));
        ASSERT_FALSE(Chance(-0.5f));
        hits += Chance(0.25f) ? 1 : 0;
    }
    // A quarter of 10000 is 2500 with a standard deviation of about 43, so the tolerance of 250 is
    // wide.
    EXPECT_NEAR(hits, 2500, 250);

    for (int i = 0; i < 2000; ++i) {
        const ANGLE a = RandomAngle();
        ASSERT_GE(a.raw, 0);
        // A full turn itself is a possible result, so the range is closed at both ends.
        ASSERT_LE(a.raw, FULL_TURN);
        // The argument is the full width of the interval, so 10 gives values from -5 to 5.
        const float s = RandomSymmetric(10.0f);
        ASSERT_GE(s, -5.0f);
        ASSERT_LE(s, 5.0f);
        // The ends may be given in descending order.
        const float blend = RandomBlend(4.0f, 2.0f);
        ASSERT_GE(blend, 2.0f);
        ASSERT_LE(blend, 4.0f);
        // Each component is the largest distance from zero on its axis and its sign does not
        // matter: -2 allows -2 to 2, and 0 stays 0.
        const VECTOR_3D spread = RandomSpread(VECTOR_3D(1.0f, -2.0f, 0.0f));
        ASSERT_LE(std::fabs(spread.x), 1.0f);
        ASSERT_LE(std::fabs(spread.y), 2.0f);
        ASSERT_EQ(spread.z, 0.0f);
    }
    const std::vector<int32_t> draws = DrawsAfterSeed(13, 3);
    Seed(13);
    const VECTOR_3D spread = RandomSpread(VECTOR_3D(1.0f, 1.0f, 1.0f));
    // Doubling the 0 to 1 value and subtracting 1 maps a draw of 0 to -1 and a draw of 32767 to 1.
    // The x component uses the first draw and z the third, so changing the order of evaluation
    // would change the results for a given seed.
    EXPECT_EQ(spread.x, 2.0f * static_cast<float>(draws[0] / 32767.0) - 1.0f) << "x drawn first";
    EXPECT_EQ(spread.z, 2.0f * static_cast<float>(draws[2] / 32767.0) - 1.0f);
}

TEST(NumericTest, InterpolationAndApproach) {
    struct Case {
        const char* name;
        float actual;
        float expected;
    };
    // Lerp runs on past its ends, while ClampedLerp stops there and takes NaN as the lower end.
    // MoveToward never passes its target: 9 + 3 stops at 10. The triangle row at 0.625 is 2 * (1 -
    // 0.625) = 0.75 less a tiny amount; floats near 0.75 are about 0.00000006 apart, so narrowing
    // brings it back to 0.75.
    const Case cases[] = {
        {"lerp quarter", Lerp(0.0f, 8.0f, 0.25f), 2.0f},
        {"lerp extrapolates", Lerp(0.0f, 8.0f, 2.0f), 16.0f},
        {"clamped below", ClampedLerp(3.0f, 9.0f, -1.0f), 3.0f},
        {"clamped above", ClampedLerp(3.0f, 9.0f, 7.0f), 9.0f},
        {"clamped NaN", ClampedLerp(3.0f, 9.0f, NAN), 3.0f},
        {"clamped middle", ClampedLerp(3.0f, 9.0f, 0.5f), 6.0f},
        {"move up", MoveToward(0.0f, 10.0f, 3.0f), 3.0f},
        {"move up to target", MoveToward(9.0f, 10.0f, 3.0f), 10.0f},
        {"move down", MoveToward(10.0f, 0.0f, 3.0f), 7.0f},
        {"move down to target", MoveToward(1.0f, 0.0f, 3.0f), 0.0f},
        {"move at target", MoveToward(4.0f, 4.0f, 3.0f), 4.0f},
        {"triangle quarter", TriangleWave(0.25f), 0.5f},
        {"triangle three quarters", TriangleWave(0.75f), 0.5f},
        {"triangle start", TriangleWave(0.0f), 0.0f},
        {"triangle next unit", TriangleWave(1.25f), 0.5f},
        {"triangle just past the peak", TriangleWave(0.625f),
         static_cast<float>(0.75 - static_cast<double>(0.00000001f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    // At the peak only the upper limit is checked, not an exact value.
    EXPECT_LE(TriangleWave(0.5f), 1.0f);
}

TEST(NumericTest, Rounding) {
    struct Case {
        const char* name;
        float x;
        int32_t toInt;
        uint32_t toUnsigned;
        float inPlace;
    };
    // The integer versions add a half and cut toward zero, while RoundInPlace takes the floor:
    // -1.7 + 0.5 = -1.2 gives -1 in one and -2 in the other. For 0.49999997 the sum must be formed
    // in double, since in float it would round to 1. The value 2^32 keeps its low 32 bits, which
    // are 0.
    const Case cases[] = {
        {"half up", 2.5f, 3, 3, 3.0f},
        {"negative half", -2.5f, -2, 0xFFFFFFFE, -2.0f},
        {"negative", -1.7f, -1, 0xFFFFFFFF, -2.0f},
        {"minus a half", -0.5f, 0, 0, 0.0f},
        {"just below a half stays down", 0.49999997f, 0, 0, 0.0f},
        {"large keeps low bits", 4294967296.0f, 0, 0, 4294967296.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoundToInt(c.x), c.toInt);
        EXPECT_EQ(RoundToUnsigned(c.x), c.toUnsigned);
        // RoundInPlace overwrites its argument, so it works on a copy of the constant row.
        float value = c.x;
        RoundInPlace(value);
        EXPECT_EQ(value, c.inPlace);
    }
    // C++ leaves a plain cast of NaN to an integer undefined, so this pins down the answer callers
    // get.
    EXPECT_EQ(RoundToInt(NAN), INT32_MIN);
}

TEST(NumericTest, IntegerUtilities) {
    struct Case {
        const char* name;
        uint32_t actual;
        uint32_t expected;
    };
    // Near the top, the usual (a + b - 1) / b would wrap: 0xFFFFFFFF + 3 becomes 2 and the
    // quotient 0, where 0x40000000 is right. Zero divisors and multiples give 0 and do not trap. A
    // million has seven digits and so (7 - 1) / 3 = 2 separators, and padding stops at 0 when the
    // number is already wider than asked.
    const Case cases[] = {
        {"ceil divide", CeilDivide(10, 4), 3},
        {"ceil divide exact", CeilDivide(12, 4), 3},
        {"ceil divide near the top", CeilDivide(0xFFFFFFFF, 4), 0x40000000},
        {"ceil divide by zero", CeilDivide(5, 0), 0},
        {"round up", RoundUpToMultiple(33, 32), 64},
        {"round up exact", RoundUpToMultiple(32, 32), 32},
        {"round up zero", RoundUpToMultiple(0, 32), 0},
        {"round up near the top", RoundUpToMultiple(0xFFFFFFC1, 32), 0xFFFFFFE0},
        {"round up to zero multiple", RoundUpToMultiple(5, 0), 0},
        {"digits of 0", CountDecimalDigits(0), 1},
        {"digits of 9", CountDecimalDigits(9), 1},
        {"digits of 10", CountDecimalDigits(10), 2},
        {"digits of 1000", CountDecimalDigits(1000), 4},
        {"digits of the largest", CountDecimalDigits(0xFFFFFFFF), 10},
        {"separators of 0", CountDigitGroupSeparators(0), 0},
        {"separators of 999", CountDigitGroupSeparators(999), 0},
        {"separators of 1000", CountDigitGroupSeparators(1000), 1},
        {"separators of a million", CountDigitGroupSeparators(1000000), 2},
        {"padding", CountPaddingDigits(7, 3), 2},
        {"no padding", CountPaddingDigits(1234, 3), 0},
        {"clz of 0", CountLeadingZeros64(0), 64},
        {"clz of 1", CountLeadingZeros64(1), 63},
        {"clz of 2^63", CountLeadingZeros64(0x8000000000000000ull), 0},
        {"clz of all ones", CountLeadingZeros64(~0ull), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    EXPECT_TRUE(IsMultipleOfPowerOfTwo(64, 32));
    // 48 is a multiple of 16 but not of 32: 48 & 31 leaves 16.
    EXPECT_FALSE(IsMultipleOfPowerOfTwo(48, 32));
    EXPECT_TRUE(IsAlignedTo4(12));
    EXPECT_FALSE(IsAlignedTo4(14));
    EXPECT_TRUE(ToBool(5));
    EXPECT_FALSE(ToBool(0));

    std::mt19937_64 generator(20240601);
    for (int i = 0; i < 4000; ++i) {
        // Shifting by 0 to 63 bits spreads the values over all lengths; unshifted 64-bit values
        // would nearly all have only a few leading zeros.
        const uint64_t v = generator() >> (i % 64);
        // The builtin used for comparison is undefined for 0, which the table above covers on its
        // own.
        if (v == 0) {
            continue;
        }
        ASSERT_EQ(CountLeadingZeros64(v), static_cast<uint32_t>(__builtin_clzll(v))) << v;
    }
}

TEST(NumericTest, FileNamesBytesAndCalls) {
    const char path[] = "dir\\sub/name.ext";
    // Both kinds of slash separate folders, and the last one counts: it is at index 7, so the name
    // starts at 8. The result points into the given string.
    EXPECT_EQ(FileNameOf(path), path + 8);
    EXPECT_EQ(*FileNameOf(path), 'n');
    const char bare[] = "name.ext";
    EXPECT_EQ(FileNameOf(bare), bare);
    const char empty[] = "";
    EXPECT_EQ(FileNameOf(empty), empty);
    const char folder[] = "dir/";
    // A path that ends in a separator gives its terminating null, an empty name and not a null
    // pointer.
    EXPECT_EQ(*FileNameOf(folder), '\0');
    EXPECT_EQ(FileNameOf(static_cast<const char*>(nullptr)), nullptr);

    uint8_t six[] = {1, 2, 3, 4, 5, 6};
    ReverseByteOrder32(six, sizeof six);
    // Only whole groups of four are reversed, and the two bytes left over stay in place. The
    // 16-bit version below leaves its odd fifth byte alone in the same way.
    EXPECT_EQ(std::vector<uint8_t>(six, six + 6), (std::vector<uint8_t>{4, 3, 2, 1, 5, 6}));
    uint8_t five[] = {1, 2, 3, 4, 5};
    ReverseByteOrder16(five, sizeof five);
    EXPECT_EQ(std::vector<uint8_t>(five, five + 5), (std::vector<uint8_t>{2, 1, 4, 3, 5}));
    uint8_t a = 1;
    uint8_t b = 2;
    SwapBytes(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    // Swapping a byte with itself must keep it; a swap built on exclusive-or would turn it into 0.
    SwapBytes(a, a);
    EXPECT_EQ(a, 2);

    EXPECT_EQ(CallFunction([] { return 42; }), 42);
    // Static, so that the lambda can use it without a capture; only a lambda without captures
    // converts to a plain function pointer. It keeps its value if the test is repeated in one
    // process, hence the reset.
    static int calls = 0;
    calls = 0;
    CallIfSet([] { ++calls; });
    CallIfSet(nullptr);
    EXPECT_EQ(calls, 1);

    EXPECT_EQ(FloatSquareRoot(2.0f), 1.41421354f);
    EXPECT_EQ(FloatPower(2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(FloatFloor(-1.5f), -2.0f);
    EXPECT_EQ(FloatCeiling(-1.5f), -1.0f);
    EXPECT_EQ(FloatSine(0.0f), 0.0f);
    EXPECT_EQ(FloatCosine(0.0f), 1.0f);
    EXPECT_EQ(FloatTangent(0.0f), 0.0f);
    // The arguments are y and then x, so (1, 0) points straight up, at half of pi.
    EXPECT_EQ(FloatArcTangent2(1.0f, 0.0f), 1.57079637f);
}

TEST(DivisionTest, WorkedValuesAndOverflow) {
    uint64_t remainder = 0;
    // The dividend is high * 2^64 + low, passed as the first two arguments.
    EXPECT_EQ(DivideUnsigned128(0, 10, 3, &remainder), 3u);
    EXPECT_EQ(remainder, 1u);
    // The quotient 2^64 does not fit in 64 bits. This happens whenever high is not below the
    // divisor, and both results are then set to all ones.
    EXPECT_EQ(DivideUnsigned128(1, 0, 1, &remainder), ~0ull);
    EXPECT_EQ(remainder, ~0ull);
    EXPECT_EQ(DivideUnsigned128(0, 5, 0, &remainder), ~0ull) << "a zero divisor overflows";
    EXPECT_EQ(remainder, ~0ull);
    EXPECT_EQ(DivideUnsigned128(5, 5, 5, nullptr), ~0ull);
    // High is just below the divisor, so the quotient still fits: four fifths of 2^64.
    EXPECT_EQ(DivideUnsigned128(4, 0, 5, nullptr), 0xCCCCCCCCCCCCCCCCull) << "null remainder";

    int64_t signedRemainder = 0;
    // High -1 with this low word is -7. The quotient is cut toward zero, and the remainder takes
    // the sign of the dividend: -7 = 2 * -3 - 1.
    EXPECT_EQ(DivideSigned128(-1, 0xFFFFFFFFFFFFFFF9ull, 2, &signedRemainder), -3);
    EXPECT_EQ(signedRemainder, -1);
    EXPECT_EQ(DivideSigned128(0, 7, -2, &signedRemainder), -3);
    EXPECT_EQ(signedRemainder, 1);
    EXPECT_EQ(DivideSigned128(-1, 0xFFFFFFFFFFFFFFF9ull, -2, &signedRemainder), 3);
    EXPECT_EQ(signedRemainder, -1);
    struct Case {
        const char* name;
        int64_t high;
        uint64_t low;
        int64_t divisor;
    };
    // The signed quotient has to fit in 64 bits, so 2^63 is already too large by one, whether it
    // comes from 2^63 / 1 or from -2^63 / -1.
    const Case overflows[] = {
        {"zero divisor", 0, 1, 0},
        {"high equals divisor", 3, 0, 3},
        {"positive quotient of 2^63", 0, 0x8000000000000000ull, 1},
        {"smallest over minus one", -1, 0x8000000000000000ull, -1},
        {"smallest 128-bit value", INT64_MIN, 0, INT64_MIN},
    };
    for (const Case& c : overflows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DivideSigned128(c.high, c.low, c.divisor, &signedRemainder), INT64_MIN);
        EXPECT_EQ(signedRemainder, INT64_MIN);
    }
    // INT64_MIN is also a valid quotient, so the quotient alone doesn't reveal an overflow. The
    // remainder does: it is 0 here but INT64_MIN after an overflow, a value no real remainder can
    // have.
    EXPECT_EQ(DivideSigned128(-1, 0x8000000000000000ull, 1, &signedRemainder), INT64_MIN)
        << "-2^63 fits";
    EXPECT_EQ(signedRemainder, 0);
}

unsigned FiftyFramesPerSecond() {
    return 50;
}
unsigned ThirtyFramesPerSecond() {
    return 30;
}
unsigned NoFramesPerSecond() {
    return 0;
}

// The frame time is cached for the life of the process; each case starts with nothing cached
// and no source, and leaves it so.
class FrameTimeTest : public testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    static void Forget() {
        // Removing the source does not drop a value that is already cached, so both calls are
        // needed.
        SetFrameRateSource(nullptr);
        ResetFrameTimeForTests();
    }
};

TEST_F(FrameTimeTest, DefaultsToSixtyFramesPerSecond) {
    SetFrameRateSource(nullptr);
    EXPECT_EQ(1.0f / 60.0f, GetFrameTime());
    EXPECT_EQ(0.016666668f, GetFrameTime());
}

TEST_F(FrameTimeTest, AsksTheSourceOnceAndKeepsTheValue) {
    SetFrameRateSource(FiftyFramesPerSecond);
    EXPECT_EQ(0.02f, GetFrameTime()) << "first use";
    SetFrameRateSource(ThirtyFramesPerSecond);
    // The source is asked only when nothing is cached. The 1/50 from the first use therefore
    // stays, and a source has to be set before the first read to have an effect.
    EXPECT_EQ(0.02f, GetFrameTime()) << "a later source is not seen";
    const float asFloat = FRAME_TIME;
    EXPECT_EQ(0.02f, asFloat) << "FRAME_TIME reads the cached value";
}

TEST_F(FrameTimeTest, ZeroFramesPerSecondCountsAsTheDefault) {
    // Taken literally, a rate of 0 would mean dividing by zero, so the default of 60 is used.
    SetFrameRateSource(NoFramesPerSecond);
    EXPECT_EQ(1.0f / 60.0f, GetFrameTime());
}

TEST_F(FrameTimeTest, ResetAsksTheSourceAgain) {
    SetFrameRateSource(FiftyFramesPerSecond);
    EXPECT_EQ(0.02f, GetFrameTime());
    // Drops only the cached value; the next read asks whichever source is set by then, here the
    // one for 30 frames.
    ResetFrameTimeForTests();
    SetFrameRateSource(ThirtyFramesPerSecond);
    EXPECT_EQ(1.0f / 30.0f, GetFrameTime());
}

TEST_F(FrameTimeTest, SourceCanBeReplacedAndRestored) {
    SetFrameRateSource(FiftyFramesPerSecond);
    EXPECT_EQ(GetFrameRateSource(), &FiftyFramesPerSecond);
    SetFrameRateSource(nullptr);
    EXPECT_EQ(GetFrameRateSource(), nullptr);
}

}  // namespace
