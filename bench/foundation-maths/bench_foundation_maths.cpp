// Speed of the fixed-point trigonometry and the 128-bit division, each beside the standard or
// compiler routine doing the same work on the same inputs.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/maths/fixed_point.h"
#include "foundation/maths/numeric.h"

namespace {

// Three pairs of timed loops, the two loops of a pair walking the same precomputed table of
// inputs. Each table is a function-local static, filled on first use from its own fixed seed, so
// both sides of a pair get identical numbers. The loops fetch their table before timing starts,
// step through it with a counter taken modulo INPUT_COUNT, and hand each result to DoNotOptimize
// so that the work is not removed as unused.
constexpr size_t INPUT_COUNT = 4096;

const std::vector<int32_t>& Angles() {
    static const std::vector<int32_t> angles = [] {
        std::mt19937 generator(1);
        std::vector<int32_t> values(INPUT_COUNT);
        for (int32_t& v : values) {
            v = static_cast<int32_t>(generator() & ANGLE_MASK);
        }
        return values;
    }();
    return angles;
}

const std::vector<int32_t>& Coordinates() {
    static const std::vector<int32_t> coordinates = [] {
        std::mt19937 generator(2);
        std::uniform_int_distribution<int32_t> range(-100 * FIXED_ONE_RAW, 100 * FIXED_ONE_RAW);
        // Two raw values for each input: pair n lies at 2n and 2n + 1.
        std::vector<int32_t> values(2 * INPUT_COUNT);
        for (int32_t& v : values) {
            v = range(generator);
        }
        return values;
    }();
    return coordinates;
}

struct DIVISION_INPUT {
    uint64_t high;
    uint64_t low;
    uint64_t divisor;
};

const std::vector<DIVISION_INPUT>& Divisions() {
    static const std::vector<DIVISION_INPUT> divisions = [] {
        std::mt19937_64 generator(3);
        std::vector<DIVISION_INPUT> values(INPUT_COUNT);
        for (DIVISION_INPUT& v : values) {
            // The shift of 0 to 47 bits varies the divisor's magnitude, and setting the lowest bit
            // keeps it from being zero.
            v.divisor = (generator() >> (generator() % 48)) | 1;
            // A high half below the divisor keeps the quotient within 64 bits: with divisor 7 the
            // high half is at most 6, so the dividend stays below 7 x 2^64.
            v.high = generator() % v.divisor;
            v.low = generator();
        }
        return values;
    }();
    return divisions;
}

void TableSine(benchmark::State& state) {
    const std::vector<int32_t>& angles = Angles();
    // Touches the table once before timing, so that any work its first use needs stays outside the
    // loop.
    GetSineTableEntry(0);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Sin(ANGLE(angles[i++ % INPUT_COUNT])));
    }
}
BENCHMARK(TableSine);

void StandardSine(benchmark::State& state) {
    const std::vector<int32_t>& angles = Angles();
    // A quarter turn, FULL_TURN / 4 units, becomes pi / 2.
    const double unitsToRadians = 2.0 * 3.14159265358979323846 / FULL_TURN;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::sin(angles[i++ % INPUT_COUNT] * unitsToRadians));
    }
}
BENCHMARK(StandardSine);

void TableArcTangent(benchmark::State& state) {
    const std::vector<int32_t>& coordinates = Coordinates();
    size_t i = 0;
    for (auto _ : state) {
        // On the 4098th pass i is 4097, which wraps to 1, so k is 2 and the pair is elements 2 and
        // 3.
        const size_t k = 2 * (i++ % INPUT_COUNT);
        benchmark::DoNotOptimize(
            ArcTangent(FIXED::FromRaw(coordinates[k]), FIXED::FromRaw(coordinates[k + 1])));
    }
}
BENCHMARK(TableArcTangent);

void StandardArcTangent(benchmark::State& state) {
    const std::vector<int32_t>& coordinates = Coordinates();
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = 2 * (i++ % INPUT_COUNT);
        // The raw values need no scaling down: a common positive factor leaves the angle
        // unchanged.
        benchmark::DoNotOptimize(std::atan2(static_cast<double>(coordinates[k]),
                                            static_cast<double>(coordinates[k + 1])));
    }
}
BENCHMARK(StandardArcTangent);

void LongDivision128(benchmark::State& state) {
    const std::vector<DIVISION_INPUT>& divisions = Divisions();
    size_t i = 0;
    for (auto _ : state) {
        const DIVISION_INPUT& d = divisions[i++ % INPUT_COUNT];
        uint64_t remainder;
        benchmark::DoNotOptimize(DivideUnsigned128(d.high, d.low, d.divisor, &remainder));
        benchmark::DoNotOptimize(remainder);
    }
}
BENCHMARK(LongDivision128);

void CompilerDivision128(benchmark::State& state) {
    const std::vector<DIVISION_INPUT>& divisions = Divisions();
    size_t i = 0;
    for (auto _ : state) {
        const DIVISION_INPUT& d = divisions[i++ % INPUT_COUNT];
        const unsigned __int128 dividend = (static_cast<unsigned __int128>(d.high) << 64) | d.low;
        // The cast loses nothing, since Divisions() keeps high below the divisor.
        benchmark::DoNotOptimize(static_cast<uint64_t>(dividend / d.divisor));
        benchmark::DoNotOptimize(static_cast<uint64_t>(dividend % d.divisor));
    }
}
BENCHMARK(CompilerDivision128);

}  // namespace

BENCHMARK_MAIN();
