// Unit-scaled vector operations and 16-bit headings.
#include "foundation/maths/unit_vectors.h"

#include <cmath>

#include "foundation/maths/numeric.h"

namespace {
// Pi rounded to float and widened again, so that the conversions to and from radians use the same
// constant.
constexpr double FLOAT_PI = 3.1415927410125732;

// Truncation to a 64-bit integer, and the wrapping 64-bit arithmetic of the scaled product.
int64_t ScaledProductBits(float a, float b) {
    // Both factors lose their fraction first, and multiplying as unsigned makes overflow wrap
    // instead of being undefined.
    const uint64_t product =
        static_cast<uint64_t>(TruncateToInt64(a)) * static_cast<uint64_t>(TruncateToInt64(b));
    // Adding 2048, half of 4096, before the shift rounds to nearest. For 2048 and 6144, that is
    // 0.5 times 1.5, the result is 3072, or 0.75.
    return static_cast<int64_t>(product + 2048) >> 12;
}

float UnitQuotient(float c, float divisor) {
    return UnitRound((c / 4096) / divisor);
}
}  // namespace

// Converts a plain number to the scale where 4096 is 1.0. The half is added but nothing is
// truncated here, so 1 gives 4096.5, and the fraction is dropped later, when ScaledProduct or
// UnitDot truncates its inputs. Zero takes the second branch and gives -0.5.
float UnitRound(float q) {
    if (q > 0) {
        return static_cast<float>(q * 4096 + 0.5);
    }
    return static_cast<float>(q * 4096 - 0.5);
}

float ScaledProduct(float a, float b) {
    return static_cast<float>(ScaledProductBits(a, b));
}

VECTOR_3D ToUnitScaled(const VECTOR_3D& v) {
    return VECTOR_3D(v.x * 4096.0f, v.y * 4096.0f, v.z * 4096.0f);
}

void ScaleBy64(VECTOR_3D& v) {
    v.x *= 64.0f;
    v.y *= 64.0f;
    v.z *= 64.0f;
}

float UnitDivide(float a, float b) {
    return UnitRound((a / 4096) / (b / 4096));
}

// The divisor is itself unit-scaled, so 8192 halves each component.
void DivideComponents(VECTOR_3D& v, float divisor) {
    const float scaledDivisor = divisor / 4096;
    v.x = UnitQuotient(v.x, scaledDivisor);
    v.y = UnitQuotient(v.y, scaledDivisor);
    v.z = UnitQuotient(v.z, scaledDivisor);
}

void ScaleByUnit(VECTOR_3D& v, float factor) {
    v.x = ScaledProduct(v.x, factor);
    v.y = ScaledProduct(v.y, factor);
    v.z = ScaledProduct(v.z, factor);
}

VECTOR_3D GetScaledCopy(const VECTOR_3D& v, float factor) {
    VECTOR_3D copy = v;
    ScaleByUnit(copy, factor);
    return copy;
}

// Components are brought down to plain numbers before squaring: (12288, 16384, 0) becomes (3, 4,
// 0) and yields 20480.5. A zero vector yields -0.5, not 0.
float GetUnitLength(const VECTOR_3D& v) {
    const float x = v.x / 4096;
    const float y = v.y / 4096;
    const float z = v.z / 4096;
    return UnitRound(FloatSquareRoot(x * x + y * y + z * z));
}

float GetUnitDistance(const VECTOR_3D& a, const VECTOR_3D& b) {
    return GetUnitLength(b - a);
}

float UnitDot(const VECTOR_3D& a, const VECTOR_3D& b) {
    uint64_t sum =
        static_cast<uint64_t>(TruncateToInt64(a.z)) * static_cast<uint64_t>(TruncateToInt64(b.z));
    sum +=
        static_cast<uint64_t>(TruncateToInt64(a.y)) * static_cast<uint64_t>(TruncateToInt64(b.y));
    sum +=
        static_cast<uint64_t>(TruncateToInt64(a.x)) * static_cast<uint64_t>(TruncateToInt64(b.x));
    // The three full products are summed before the single rounding, so the result can differ
    // slightly from adding three ScaledProduct values.
    return static_cast<float>(static_cast<int64_t>(sum + 2048) >> 12);
}

bool IsOutOfRange(const VECTOR_3D& v) {
    return v.x > RANGE_LIMIT || v.x < -RANGE_LIMIT || v.y > RANGE_LIMIT || v.y < -RANGE_LIMIT ||
           v.z > RANGE_LIMIT || v.z < -RANGE_LIMIT;
}

bool IsSmall(const VECTOR_3D& v) {
    return Abs(v.x) <= SMALL_LIMIT && Abs(v.y) <= SMALL_LIMIT && Abs(v.z) <= SMALL_LIMIT;
}

void NormaliseToUnit(const VECTOR_3D& source, VECTOR_3D& destination) {
    const float length = GetUnitLength(source) / 4096;
    // Each destination component reads only its own source component, so aliasing is safe.
    destination.x = UnitQuotient(source.x, length);
    destination.y = UnitQuotient(source.y, length);
    destination.z = UnitQuotient(source.z, length);
}

void ScaleDownToRange(VECTOR_3D& v) {
    const float ax = Abs(v.x);
    const float ay = Abs(v.y);
    const float az = Abs(v.z);
    float largest = ay > ax ? ay : ax;
    if (az > largest) {
        largest = az;
    }
    // One factor is shared by all components, which keeps the direction. A largest component of
    // 4096000 (1000.0) gives a factor of about 10 and comes out near 409600 (100.0).
    const float factor = UnitRound((largest / 4096) / 100);
    DivideComponents(v, factor);
}

void NormaliseSafely(VECTOR_3D& v) {
    // Large vectors are shrunk first so that the length is measured on moderate values.
    if (IsOutOfRange(v)) {
        ScaleDownToRange(v);
    }
    // A zero vector measures -0.5 and fails this test, so it is left as it is instead of being
    // divided by its length.
    if (GetUnitLength(v) > 0) {
        NormaliseToUnit(v, v);
    }
}

VECTOR_3D GetScaledDirection(const VECTOR_3D& v, float factor) {
    VECTOR_3D direction = v;
    NormaliseSafely(direction);
    ScaleByUnit(direction, factor);
    return direction;
}

void SetUnitLength(VECTOR_3D& v, float length) {
    NormaliseSafely(v);
    // The flip cancels the sign that the scaling below brings in, so a negative length leaves the
    // vector pointing along its original direction.
    if (length < 0) {
        v = -v;
    }
    ScaleByUnit(v, length);
}

void MoveTowardByUnit(VECTOR_3D& v, const VECTOR_3D& target, float speed) {
    const VECTOR_3D step = GetScaledDirection(target - v, speed);
    // MoveToward picks the sign from the target itself, so it needs only the size of each step. It
    // also stops each component at the target, so the last step cannot overshoot.
    v.x = MoveToward(v.x, target.x, Abs(step.x));
    v.y = MoveToward(v.y, target.y, Abs(step.y));
    v.z = MoveToward(v.z, target.z, Abs(step.z));
}

namespace {
float ShortAngleRadians(SHORT_ANGLE a) {
    // Going through int16_t makes the upper half of the range negative: 0xC000 becomes -16384,
    // which is minus a quarter turn.
    return static_cast<float>(static_cast<int16_t>(a) * 2 * FLOAT_PI / 65536);
}
}  // namespace

float ShortSin(SHORT_ANGLE a) {
    return UnitRound(FloatSine(ShortAngleRadians(a)));
}

float ShortCos(SHORT_ANGLE a) {
    return UnitRound(FloatCosine(ShortAngleRadians(a)));
}

SHORT_ANGLE HeadingOf(float p, float q) {
    // Dividing both arguments by the same 4096 leaves the angle unchanged. For p = 4096 and q = 0
    // the angle is a quarter turn, or 16384.
    const float radians = FloatArcTangent2(p / 4096, q / 4096);
    return static_cast<SHORT_ANGLE>(TruncateToInt32(radians * 65536 / (2 * FLOAT_PI)));
}

SHORT_ANGLE GetHeading(const VECTOR_3D& v) {
    return HeadingOf(v.z, v.x);
}

SHORT_ANGLE GetPitch(const VECTOR_3D& v) {
    // Pitch is measured against the length in the xz plane, so it does not depend on the heading.
    return HeadingOf(v.y, GetUnitLength(VECTOR_3D(v.x, 0.0f, v.z)));
}

bool IsWithinHalfTurnAhead(SHORT_ANGLE a, SHORT_ANGLE b) {
    return static_cast<SHORT_ANGLE>(b - a) <= SHORT_HALF_TURN;
}

SHORT_ANGLE TurnToward(SHORT_ANGLE current, SHORT_ANGLE target, SHORT_ANGLE step) {
    if (current == target) {
        return current;
    }
    // The cast wraps the difference into one turn, giving the distance going forward. From 65000
    // to 500 it is 1036, so a step of 100 gives 65100 and a step of 2000 lands on 500. Beyond half
    // a turn the backward way is shorter and the step is subtracted.
    const uint32_t d = static_cast<SHORT_ANGLE>(target - current);
    if (d <= SHORT_HALF_TURN) {
        return step > d ? target : static_cast<SHORT_ANGLE>(current + step);
    }
    return step > SHORT_ANGLE_TURN - d ? target : static_cast<SHORT_ANGLE>(current - step);
}

void RotateHeading(VECTOR_3D& v, SHORT_ANGLE delta) {
    // Length, pitch and heading are all read before x and z are overwritten. y is not written,
    // since turning the heading leaves the height alone.
    const float length = GetUnitLength(v);
    const SHORT_ANGLE pitch = GetPitch(v);
    const SHORT_ANGLE heading = static_cast<SHORT_ANGLE>(GetHeading(v) + delta);
    const float horizontal = ScaledProduct(ShortCos(pitch), length);
    v.x = ScaledProduct(ShortCos(heading), horizontal);
    v.z = ScaledProduct(ShortSin(heading), horizontal);
}

void TurnTowardDirection(VECTOR_3D& v, const VECTOR_3D& target, SHORT_ANGLE step) {
    const float length = GetUnitLength(v);
    // Heading and pitch are each limited by the full step on their own, so one may arrive before
    // the other.
    const SHORT_ANGLE heading = TurnToward(GetHeading(v), GetHeading(target), step);
    const SHORT_ANGLE pitch = TurnToward(GetPitch(v), GetPitch(target), step);
    const float horizontal = ScaledProduct(ShortCos(pitch), length);
    v.x = ScaledProduct(ShortCos(heading), horizontal);
    v.y = ScaledProduct(ShortSin(pitch), length);
    v.z = ScaledProduct(ShortSin(heading), horizontal);
}
