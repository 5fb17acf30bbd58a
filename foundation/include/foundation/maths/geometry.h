// Affine 3x4 and 4x4 matrices, quaternions, lines through two points and rays with a unit
// direction, with the intersections the library offers on them. Matrices are row-major and act on
// column vectors; columns 0 to 2 of a 3x4 matrix are the linear part, column 3 the translation.
#pragma once

#include "foundation/maths/vectors.h"

class MATRIX_3X4 {
public:
    float m[12];

    MATRIX_3X4() = default;
    MATRIX_3X4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
               float m8, float m9, float m10, float m11);

    static MATRIX_3X4 Identity();
    static MATRIX_3X4 Scale(float s);
    static MATRIX_3X4 Translation(const VECTOR_3D& v);
    // axis must be of unit length.
    static MATRIX_3X4 Rotation(const VECTOR_3D& axis, ANGLE angle);

    float& At(int row, int column) { return m[4 * row + column]; }
    float At(int row, int column) const { return m[4 * row + column]; }
    VECTOR_3D GetTranslation() const;
    void SetTranslation(const VECTOR_3D& v);
};

class MATRIX_4X4 {
public:
    float m[16];

    static MATRIX_4X4 Identity();
};

class QUATERNION {
public:
    float x;
    float y;
    float z;
    float w;
};

MATRIX_3X4 GetRotationPart(const MATRIX_3X4& matrix);
MATRIX_3X4 FromQuaternion(const QUATERNION& q);
// a * b as affine transforms: b applies first.
MATRIX_3X4 Multiply(const MATRIX_3X4& a, const MATRIX_3X4& b);
// Normalised copies of a, b and c become columns 0, 1 and 2.
MATRIX_3X4 FromAxes(const VECTOR_3D& a, const VECTOR_3D& b, const VECTOR_3D& c);
MATRIX_3X4 LookAlong(const VECTOR_3D& from, const VECTOR_3D& to, const VECTOR_3D& up);
bool NearlyEqual(const MATRIX_3X4& a, const MATRIX_3X4& b);
// The matrix applied to the point v (column vector, translation included).
VECTOR_3D Transform(const MATRIX_3X4& matrix, const VECTOR_3D& v);

class LINE_3D {
public:
    VECTOR_3D start;
    VECTOR_3D end;

    LINE_3D() = default;
    LINE_3D(const VECTOR_3D& startPoint, const VECTOR_3D& endPoint)
        : start(startPoint), end(endPoint) {}

    VECTOR_3D GetDirection() const;
    // Signed distance of p's projection along the direction, from start.
    float Project(const VECTOR_3D& p) const;
    VECTOR_3D ClosestPointOnLine(const VECTOR_3D& p) const;
    VECTOR_3D ClosestPointOnSegment(const VECTOR_3D& p) const;

    friend bool operator==(const LINE_3D& a, const LINE_3D& b) {
        return a.start == b.start && a.end == b.end;
    }
    friend bool operator!=(const LINE_3D& a, const LINE_3D& b) { return !(a == b); }
};

class RAY_3D {
public:
    VECTOR_3D origin;
    // Of unit length, or zero when the ray was given a zero direction.
    VECTOR_3D direction;

    // An invalid origin; the direction is the normalised invalid vector (1/sqrt(3) each).
    RAY_3D();
    RAY_3D(const VECTOR_3D& originPoint, const VECTOR_3D& directionVector);

    // The nearest point at or ahead of the origin where the ray meets the sphere (the exit point
    // from inside it); the invalid vector when it misses.
    VECTOR_3D IntersectSphere(const VECTOR_3D& centre, float radius) const;
};

// Where the ray meets the plane coordinate = value: the origin when it lies in the plane, the
// invalid vector when the ray runs parallel to the plane.
VECTOR_3D IntersectPlaneX(const RAY_3D& ray, float value);
VECTOR_3D IntersectPlaneY(const RAY_3D& ray, float value);
VECTOR_3D IntersectPlaneZ(const RAY_3D& ray, float value);

// v turned by angle about a unit axis through the origin, or through point.
VECTOR_3D RotateAboutAxis(const VECTOR_3D& v, const VECTOR_3D& axis, ANGLE angle);
VECTOR_3D RotateAboutAxisThrough(const VECTOR_3D& v, const VECTOR_3D& point, const VECTOR_3D& axis,
                                 ANGLE angle);
