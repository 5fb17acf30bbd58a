// Float comparisons and the two- and three-dimensional vector operations.
#include "foundation/maths/vectors.h"

#include <cmath>

namespace {
float FloatSquareRootOf(float value) {
    return static_cast<float>(std::sqrt(static_cast<double>(value)));
}
}  // namespace

float Abs(float x) {
    return FloatZero() > x ? -x : x;
}

int32_t Abs(int32_t n) {
    return n < 0 ? WrappingNegate(n) : n;
}

float Min(float a, float b) {
    return a < b ? a : b;
}

float Max(float a, float b) {
    return b < a ? a : b;
}

bool IsBetween(float x, float a, float b) {
    const float low = Min(a, b);
    const float high = Max(a, b);
    return low <= x && x <= high;
}

bool NearlyEqual(float a, float b, float tolerance) {
    const float d = Abs(a - b);
    return Min(FloatZero(), tolerance) <= d && d <= Max(FloatZero(), tolerance);
}

bool NearlyEqual(float a, float b) {
    return NearlyEqual(a, b, COMPARISON_TOLERANCE);
}

bool NearlyEqual(float ax, float ay, float bx, float by) {
    return NearlyEqual(ax, bx) && NearlyEqual(ay, by);
}

bool IsUnset(float x) {
    return x == INVALID_COORDINATE;
}

float FloatZero() {
    return 0.0f;
}

bool VECTOR_2D::IsInvalid() const {
    return x == INVALID_VECTOR_2D.x && y == INVALID_VECTOR_2D.y;
}

float VECTOR_2D::GetLength() const {
    return FloatSquareRootOf(x * x + y * y);
}

void VECTOR_2D::Normalise() {
    const float length = GetLength();
    // Dividing a zero vector would only turn it into NaNs.
    if (length == 0.0f) {
        return;
    }
    x /= length;
    y /= length;
}

VECTOR_2D GetZeroVector2D() {
    return ZERO_VECTOR_2D;
}

bool NearlyEqual(const VECTOR_2D& a, const VECTOR_2D& b) {
    return NearlyEqual(a.x, a.y, b.x, b.y);
}

VECTOR_2D HalfDifference(const VECTOR_2D& a, const VECTOR_2D& b) {
    const VECTOR_2D d = a - b;
    return VECTOR_2D(d.x * 0.5f, d.y * 0.5f);
}

VECTOR_2D SwapComponents(const VECTOR_2D& v) {
    return VECTOR_2D(v.y, v.x);
}

float Distance(const VECTOR_2D& a, const VECTOR_2D& b) {
    const float dy = b.y - a.y;
    const float dx = b.x - a.x;
    return FloatSquareRootOf(dy * dy + dx * dx);
}

uint32_t DistanceSquared(const VECTOR_2D& a, const VECTOR_2D& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float squareX = dx * dx;
    const float squareY = dy * dy;
    const float sum = squareX + squareY;
    return static_cast<uint32_t>(TruncateToInt64(sum));
}

float ApproximateLength(const VECTOR_2D& v) {
    const float ax = Abs(v.x);
    const float ay = Abs(v.y);
    if (ax < ay) {
        return static_cast<float>(ay + ax * 0.5);
    }
    return static_cast<float>(ax + ay * 0.5);
}

float ApproximateDistance(const VECTOR_2D& a, const VECTOR_2D& b) {
    return ApproximateLength(b - a);
}

bool IsApproximatelyWithin(const VECTOR_2D& a, const VECTOR_2D& b, float range) {
    return ApproximateDistance(a, b) < range;
}

bool IsApproximatelyWithinOne(const VECTOR_2D& a, const VECTOR_2D& b) {
    return IsApproximatelyWithin(a, b, 1.0f);
}

VECTOR_2D FromBearing(float length, ANGLE angle) {
    return VECTOR_2D(angle.GetFloatSine() * length, length * angle.GetFloatCosine());
}

ANGLE BearingOf(const VECTOR_2D& v) {
    const float radians =
        static_cast<float>(std::atan2(static_cast<double>(v.x), static_cast<double>(v.y)));
    const float degrees = static_cast<float>(radians * 57.29577791868205);
    return ANGLE(TruncateToInt32(degrees / 360.0 * 268435456.0) & ANGLE_MASK);
}

ANGLE BearingFromTo(const VECTOR_2D& from, const VECTOR_2D& to) {
    return BearingOf(to - from);
}

VECTOR_2D FromBearingOf(const VECTOR_2D& direction, float length) {
    return FromBearing(length, BearingOf(direction));
}

VECTOR_2D Rotate(const VECTOR_2D& v, float sine, float cosine) {
    return VECTOR_2D(v.x * cosine + sine * v.y, cosine * v.y - sine * v.x);
}

VECTOR_2D RotateByAngle(const VECTOR_2D& v, ANGLE angle) {
    return Rotate(v, angle.GetFloatSine(), angle.GetFloatCosine());
}

uint32_t CountUntilInvalid(const VECTOR_2D* array) {
    uint32_t count = 0;
    while (array[count] != INVALID_VECTOR_2D) {
        ++count;
    }
    return count;
}

const VECTOR_2D* GetLastBeforeInvalid(const VECTOR_2D* array) {
    return array + CountUntilInvalid(array) - 1;
}

const VECTOR_3D& GetInvalidVector3D() {
    static const VECTOR_3D invalid(INVALID_COORDINATE, INVALID_COORDINATE, INVALID_COORDINATE);
    return invalid;
}

bool VECTOR_3D::IsInvalid() const {
    const VECTOR_3D& invalid = GetInvalidVector3D();
    return x == invalid.x && y == invalid.y && z == invalid.z;
}

float VECTOR_3D::GetLength() const {
    return FloatSquareRootOf(x * x + y * y + z * z);
}

void VECTOR_3D::Normalise() {
    const float length = FloatSquareRootOf(x * x + y * y + z * z);
    if (NearlyEqual(length, FloatZero(), COMPARISON_TOLERANCE)) {
        return;
    }
    x /= length;
    y /= length;
    z /= length;
}

VECTOR_3D VECTOR_3D::GetNormalised() const {
    VECTOR_3D copy = *this;
    copy.Normalise();
    return copy;
}

bool NearlyEqual(const VECTOR_3D& a, const VECTOR_3D& b) {
    return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y) && NearlyEqual(a.z, b.z);
}

float Dot(const VECTOR_3D& a, const VECTOR_3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

VECTOR_3D Cross(const VECTOR_3D& a, const VECTOR_3D& b) {
    return VECTOR_3D(a.y * b.z - a.z * b.y, a.z * b.x - b.z * a.x, b.y * a.x - a.y * b.x);
}

VECTOR_3D Reflect(const VECTOR_3D& v, const VECTOR_3D& n) {
    const float k = 2.0f * (n.y * v.y + v.x * n.x + n.z * v.z);
    return v - n * k;
}

float Distance(const VECTOR_3D& a, const VECTOR_3D& b) {
    return (b - a).GetLength();
}

VECTOR_3D RotateAboutX(const VECTOR_3D& v, float sine, float cosine) {
    return VECTOR_3D(v.x, v.y * cosine + sine * v.z, cosine * v.z - sine * v.y);
}

VECTOR_3D RotateAboutZ(const VECTOR_3D& v, ANGLE angle) {
    const VECTOR_2D turned = RotateByAngle(VECTOR_2D(v.x, v.y), angle);
    return VECTOR_3D(turned.x, turned.y, v.z);
}

uint32_t CountUntilInvalid(const VECTOR_3D* array) {
    uint32_t count = 0;
    while (array[count] != GetInvalidVector3D()) {
        ++count;
    }
    return count;
}
