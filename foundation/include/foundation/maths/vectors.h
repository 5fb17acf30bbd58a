// Two- and three-float vectors and the float comparisons they use. An unset coordinate holds
// INVALID_COORDINATE, and default-constructed vectors are invalid rather than zero. Square roots
// and trigonometry use the double-precision C functions rounded to float.
#pragma once

#include <cstdint>

#include "foundation/maths/fixed_point.h"

constexpr float INVALID_COORDINATE = 2147483648.0f;
// The tolerance of the approximate comparisons (the float 1e-6).
constexpr float COMPARISON_TOLERANCE = 0.000001f;

// -x when 0 > x, else x.
float Abs(float x);
// Wraps for the smallest value.
int32_t Abs(int32_t n);
// Ties and unordered comparisons (NaN) return b.
float Min(float a, float b);
float Max(float a, float b);
// The bounds may come in either order.
bool IsBetween(float x, float a, float b);
// A negative tolerance demands exact equality.
bool NearlyEqual(float a, float b, float tolerance);
bool NearlyEqual(float a, float b);
bool NearlyEqual(float ax, float ay, float bx, float by);
bool IsUnset(float x);
float FloatZero();

class VECTOR_2D {
public:
    float x;
    float y;

    constexpr VECTOR_2D() : x(INVALID_COORDINATE), y(INVALID_COORDINATE) {}
    constexpr VECTOR_2D(float xValue, float yValue) : x(xValue), y(yValue) {}

    bool IsInvalid() const;
    float GetLength() const;
    // Divides by the length; a zero vector is left unchanged.
    void Normalise();

    VECTOR_2D& operator+=(const VECTOR_2D& other) {
        x += other.x;
        y += other.y;
        return *this;
    }
    VECTOR_2D& operator-=(const VECTOR_2D& other) {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    friend VECTOR_2D operator+(VECTOR_2D a, const VECTOR_2D& b) { return a += b; }
    friend VECTOR_2D operator-(VECTOR_2D a, const VECTOR_2D& b) { return a -= b; }
    friend VECTOR_2D operator-(const VECTOR_2D& a) { return VECTOR_2D(-a.x, -a.y); }
    friend bool operator==(const VECTOR_2D& a, const VECTOR_2D& b) {
        return a.x == b.x && a.y == b.y;
    }
    friend bool operator!=(const VECTOR_2D& a, const VECTOR_2D& b) { return !(a == b); }
};

constexpr VECTOR_2D INVALID_VECTOR_2D = VECTOR_2D(INVALID_COORDINATE, INVALID_COORDINATE);
constexpr VECTOR_2D ZERO_VECTOR_2D = VECTOR_2D(0.0f, 0.0f);
VECTOR_2D GetZeroVector2D();

bool NearlyEqual(const VECTOR_2D& a, const VECTOR_2D& b);
VECTOR_2D HalfDifference(const VECTOR_2D& a, const VECTOR_2D& b);
VECTOR_2D SwapComponents(const VECTOR_2D& v);
float Distance(const VECTOR_2D& a, const VECTOR_2D& b);
// The squared distance truncated toward zero.
uint32_t DistanceSquared(const VECTOR_2D& a, const VECTOR_2D& b);
// An octagonal estimate of the length, never below it.
float ApproximateLength(const VECTOR_2D& v);
float ApproximateDistance(const VECTOR_2D& a, const VECTOR_2D& b);
bool IsApproximatelyWithin(const VECTOR_2D& a, const VECTOR_2D& b, float range);
bool IsApproximatelyWithinOne(const VECTOR_2D& a, const VECTOR_2D& b);
VECTOR_2D FromBearing(float length, ANGLE angle);
// Bearing from +y toward +x, normalised.
ANGLE BearingOf(const VECTOR_2D& v);
ANGLE BearingFromTo(const VECTOR_2D& from, const VECTOR_2D& to);
VECTOR_2D FromBearingOf(const VECTOR_2D& direction, float length);
// A positive angle turns the vector the way bearings grow, from +y toward +x.
VECTOR_2D Rotate(const VECTOR_2D& v, float sine, float cosine);
VECTOR_2D RotateByAngle(const VECTOR_2D& v, ANGLE angle);
// For arrays ended by INVALID_VECTOR_2D.
uint32_t CountUntilInvalid(const VECTOR_2D* array);
// The element before the terminator; the array must hold at least one element before it.
const VECTOR_2D* GetLastBeforeInvalid(const VECTOR_2D* array);

class VECTOR_3D {
public:
    float x;
    float y;
    float z;

    constexpr VECTOR_3D() : x(INVALID_COORDINATE), y(INVALID_COORDINATE), z(INVALID_COORDINATE) {}
    constexpr VECTOR_3D(float xValue, float yValue, float zValue)
        : x(xValue), y(yValue), z(zValue) {}

    bool IsInvalid() const;
    float GetLength() const;
    // Leaves vectors whose length is nearly zero unchanged.
    void Normalise();
    VECTOR_3D GetNormalised() const;

    VECTOR_3D& operator+=(const VECTOR_3D& other) {
        x += other.x;
        y += other.y;
        z += other.z;
        return *this;
    }
    VECTOR_3D& operator-=(const VECTOR_3D& other) {
        x -= other.x;
        y -= other.y;
        z -= other.z;
        return *this;
    }
    VECTOR_3D& operator*=(float scalar) {
        x *= scalar;
        y *= scalar;
        z *= scalar;
        return *this;
    }
    VECTOR_3D& operator/=(int32_t divisor) {
        const float d = static_cast<float>(divisor);
        x /= d;
        y /= d;
        z /= d;
        return *this;
    }
    friend VECTOR_3D operator+(VECTOR_3D a, const VECTOR_3D& b) { return a += b; }
    friend VECTOR_3D operator-(VECTOR_3D a, const VECTOR_3D& b) { return a -= b; }
    friend VECTOR_3D operator-(const VECTOR_3D& a) { return VECTOR_3D(-a.x, -a.y, -a.z); }
    friend VECTOR_3D operator*(VECTOR_3D a, float scalar) { return a *= scalar; }
    friend VECTOR_3D operator*(float scalar, VECTOR_3D a) { return a *= scalar; }
    friend VECTOR_3D operator/(VECTOR_3D a, int32_t divisor) { return a /= divisor; }
    friend bool operator==(const VECTOR_3D& a, const VECTOR_3D& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    friend bool operator!=(const VECTOR_3D& a, const VECTOR_3D& b) { return !(a == b); }
};

// All three components INVALID_COORDINATE; a constant initialised on first use.
const VECTOR_3D& GetInvalidVector3D();

bool NearlyEqual(const VECTOR_3D& a, const VECTOR_3D& b);
float Dot(const VECTOR_3D& a, const VECTOR_3D& b);
VECTOR_3D Cross(const VECTOR_3D& a, const VECTOR_3D& b);
// n is expected to be of unit length.
VECTOR_3D Reflect(const VECTOR_3D& v, const VECTOR_3D& n);
float Distance(const VECTOR_3D& a, const VECTOR_3D& b);
VECTOR_3D RotateAboutX(const VECTOR_3D& v, float sine, float cosine);
VECTOR_3D RotateAboutZ(const VECTOR_3D& v, ANGLE angle);
// For arrays ended by the invalid 3D vector.
uint32_t CountUntilInvalid(const VECTOR_3D* array);
