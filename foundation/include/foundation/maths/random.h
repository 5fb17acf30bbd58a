// Random numbers from one process-wide generator with the range 0 to 32767: ranges, exclusions,
// chances, random angles, blends and spreads. The generator is shared state without locking.
#pragma once

#include <cstdint>

#include "foundation/maths/fixed_point.h"
#include "foundation/maths/vectors.h"

// The largest value the generator returns.
constexpr int32_t RANDOM_MAXIMUM = 32767;

// One draw in 0..RANDOM_MAXIMUM: a linear congruential generator with the multiplier 1103515245
// and increment 12345, returning bits 16 to 30 of its state. Seeded with 1 at start-up.
int32_t NextRandom();

void Seed(uint32_t seed);
// Seeds with the low 32 bits of the current calendar time in seconds.
void SeedFromTime();

// 0.0 to 1.0, both ends reachable.
float Random01();
// n = 0 gives the raw draw.
uint32_t RandomBelow(uint32_t n);
// A value below n other than except (n = 1 always gives 0).
uint32_t RandomBelowExcept(uint32_t n, uint32_t except);
// A value below n other than first and second. When the range offers no such value (n = 1, or
// n = 2 with second inside it) the one value avoiding second is returned instead of looping.
uint32_t RandomBelowExceptTwo(uint32_t n, uint32_t first, uint32_t second);
// Inclusive; the whole 32-bit range gives lo plus the raw draw.
uint32_t RandomInRange(uint32_t lo, uint32_t hi);
uint32_t RandomInRange16(uint16_t lo, uint16_t hi);
uint32_t RandomInRangeExcept(uint32_t lo, uint32_t hi, uint32_t except);
// RandomInRange(5, 8) and RandomInRange(2, 8).
uint32_t RandomFiveToEight();
uint32_t RandomTwoToEight();
// 0 to a full turn inclusive, not normalised.
ANGLE RandomAngle();
// p = 0.0 is false without drawing; p = 1.0 is always true.
bool Chance(float p);
// Uniform in [-x/2, x/2].
float RandomSymmetric(float x);
float RandomBlend(float a, float b);
// Each component c becomes uniform between -c and c (drawn x, y, z in that order).
VECTOR_3D RandomSpread(const VECTOR_3D& v);
