// The process-wide generator and the random helpers built on it.
#include "foundation/maths/random.h"

#include "foundation/text/calendar_time.h"

namespace {
// Every helper here draws from this one state, so an extra draw anywhere shifts all later results.
// Without a seed, each run repeats the same sequence.
uint32_t randomState = 1;

uint32_t Draw() {
    return static_cast<uint32_t>(NextRandom());
}
}  // namespace

int32_t NextRandom() {
    // Unsigned arithmetic wraps by definition. From state 1 the new state is 1103527590, and the
    // result is 16838; results span 0 to 32767.
    randomState = randomState * 1103515245u + 12345u;
    return static_cast<int32_t>((randomState / 65536u) % 32768u);
}

void Seed(uint32_t seed) {
    randomState = seed;
}

void SeedFromTime() {
    Seed(static_cast<uint32_t>(GetCalendarTime()));
}

float Random01() {
    return static_cast<float>(Draw() / 32767.0);
}

uint32_t RandomBelow(uint32_t n) {
    // Drawn before the zero test so that n == 0 still advances the generator.
    const uint32_t r = Draw();
    return n == 0 ? r : r % n;
}

uint32_t RandomBelowExcept(uint32_t n, uint32_t except) {
    // The single candidate is returned even when excluded, as the loop below would never end.
    if (n == 1) {
        return 0;
    }
    if (n == 2 && except < 2) {
        return except == 0 ? 1 : 0;
    }
    uint32_t r;
    do {
        r = RandomBelow(n);
    } while (r == except);
    return r;
}

uint32_t RandomBelowExceptTwo(uint32_t n, uint32_t first, uint32_t second) {
    // These ranges give one fixed answer; drawing again could never change it.
    const bool fixedAnswer = n == 1 || (n == 2 && second < 2);
    uint32_t v;
    do {
        v = RandomBelowExcept(n, second);
    } while (v == first && !fixedAnswer);
    return v;
}

uint32_t RandomInRange(uint32_t lo, uint32_t hi) {
    const uint32_t span = hi - lo + 1;
    const uint32_t r = Draw();
    // The span wraps to zero when the range covers all 32-bit values, and a modulo by zero must be
    // avoided.
    return span == 0 ? lo + r : lo + r % span;
}

uint32_t RandomInRange16(uint16_t lo, uint16_t hi) {
    return RandomInRange(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi));
}

uint32_t RandomInRangeExcept(uint32_t lo, uint32_t hi, uint32_t except) {
    // An exclusion below lo wraps to a value beyond the span and so excludes nothing.
    return lo + RandomBelowExcept(hi - lo + 1, except - lo);
}

uint32_t RandomFiveToEight() {
    return RandomInRange(5, 8);
}

uint32_t RandomTwoToEight() {
    return RandomInRange(2, 8);
}

ANGLE RandomAngle() {
    const float degrees = static_cast<float>(Random01() * 360.0);
    return ANGLE(TruncateToInt32(degrees / 360.0 * 268435456.0));
}

bool Chance(float p) {
    // Random01 can return exactly 0, which would pass the comparison below.
    if (p == 0.0f) {
        return false;
    }
    return p >= Random01();
}

float RandomSymmetric(float x) {
    return static_cast<float>(Random01() * x - x * 0.5);
}

float RandomBlend(float a, float b) {
    float t = static_cast<float>((Draw() % 0x7FFF) / 32766.0);
    if (t < 0.0f) {
        t = 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
    }
    return (1.0f - t) * a + t * b;
}

VECTOR_3D RandomSpread(const VECTOR_3D& v) {
    // Separate statements fix the draw order, which constructor arguments would leave unspecified.
    const float sx = Random01();
    const float sy = Random01();
    const float sz = Random01();
    return VECTOR_3D((2.0f * sx - 1.0f) * v.x, (2.0f * sy - 1.0f) * v.y, (2.0f * sz - 1.0f) * v.z);
}
