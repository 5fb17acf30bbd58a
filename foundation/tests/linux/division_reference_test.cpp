// The 128-bit division against the compiler's own 128-bit integers, on targets that have them
// (64-bit ones).
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "foundation/maths/numeric.h"

namespace {

struct UnsignedReference {
    bool overflow;
    uint64_t quotient;
    uint64_t remainder;
};

UnsignedReference DivideWithCompiler(uint64_t high, uint64_t low, uint64_t divisor) {
    // The quotient fits in 64 bits only if high is less than divisor: with high equal to divisor
    // it is already at least 2^64. Such cases, and division by zero, are reported as all ones in
    // both results, and the early return keeps the division below from seeing a zero divisor.
    if (divisor == 0 || high >= divisor) {
        return {true, ~0ull, ~0ull};
    }
    const unsigned __int128 dividend = (static_cast<unsigned __int128>(high) << 64) | low;
    return {false, static_cast<uint64_t>(dividend / divisor),
            static_cast<uint64_t>(dividend % divisor)};
}

struct SignedReference {
    int64_t quotient;
    int64_t remainder;
};

SignedReference DivideSignedWithCompiler(int64_t high, uint64_t low, int64_t divisor) {
    const SignedReference overflow = {INT64_MIN, INT64_MIN};
    // The halves are joined as unsigned values, which avoids shifting a negative number. A high of
    // -1 with all bits of low set gives -1.
    const __int128 dividend = static_cast<__int128>(
        (static_cast<unsigned __int128>(static_cast<uint64_t>(high)) << 64) | low);
    // This is -2^127. Dividing it by -1 has no 128-bit result, and the reference counts it as
    // overflow for every divisor.
    const __int128 smallest = static_cast<__int128>(static_cast<unsigned __int128>(1) << 127);
    if (divisor == 0 || dividend == smallest) {
        return overflow;
    }
    const __int128 quotient = dividend / divisor;
    // INT64_MIN itself is within range, so a quotient that is exactly INT64_MIN comes back with
    // its true remainder.
    if (quotient < INT64_MIN || quotient > INT64_MAX) {
        return overflow;
    }
    // C++ division rounds towards zero and the remainder takes the sign of the dividend: -7 / 2
    // gives -3 and -1.
    return {static_cast<int64_t>(quotient), static_cast<int64_t>(dividend % divisor)};
}

TEST(DivisionTest, AgreesWithTheCompilersDivision) {
    // The fixed seed repeats the same operands in every run.
    std::mt19937_64 generator(1234567);
    const uint64_t specialDivisors[] = {
        1, 2, 0xFFFFFFFFull, 0x100000000ull, 0x100000001ull, ~0ull, 0x8000000000000000ull};
    for (int i = 0; i < 5000; ++i) {
        // The random shift by 0 to 63 bits spreads the divisors over all lengths; without it
        // nearly all would be very large.
        uint64_t divisor = generator() >> (generator() % 64);
        if (i % 10 == 0) {
            // Every tenth round takes the next special divisor: round 0 uses 1, round 10 uses 2,
            // and round 70 starts over.
            divisor = specialDivisors[(i / 10) % 7];
        }
        // A high below the divisor makes the quotient fit. The zero check avoids a modulo by zero.
        uint64_t high = divisor == 0 ? 0 : generator() % divisor;
        if (i % 97 == 0) {
            // Now and then high is pushed 0 to 2 above the divisor, which normally forces the
            // overflow answer.
            high = divisor + (generator() % 3);
        }
        const uint64_t low = generator();
        uint64_t remainder = 0;
        const uint64_t quotient = DivideUnsigned128(high, low, divisor, &remainder);
        const UnsignedReference expected = DivideWithCompiler(high, low, divisor);
        ASSERT_EQ(quotient, expected.quotient) << high << ":" << low << " / " << divisor;
        ASSERT_EQ(remainder, expected.remainder) << high << ":" << low << " / " << divisor;

        // Signed: small highs (quotients that fit) as well as arbitrary ones.
        const int64_t signedDivisor =
            static_cast<int64_t>(generator() >> (generator() % 64)) * ((generator() & 1) ? -1 : 1);
        int64_t signedHigh = static_cast<int64_t>(generator() >> (generator() % 64));
        if (i % 2 == 0) {
            // Values from -2 to 1 keep the dividend small on either side of zero.
            signedHigh = static_cast<int64_t>(generator() % 4) - 2;
        }
        int64_t signedRemainder = 0;
        const int64_t signedQuotient =
            DivideSigned128(signedHigh, low, signedDivisor, &signedRemainder);
        const SignedReference expectedSigned =
            DivideSignedWithCompiler(signedHigh, low, signedDivisor);
        ASSERT_EQ(signedQuotient, expectedSigned.quotient)
            << signedHigh << ":" << low << " / " << signedDivisor;
        ASSERT_EQ(signedRemainder, expectedSigned.remainder)
            << signedHigh << ":" << low << " / " << signedDivisor;
    }
}

}  // namespace
