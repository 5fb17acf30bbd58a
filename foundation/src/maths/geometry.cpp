// Matrix, line and ray operations.
#include "foundation/maths/geometry.h"

#include <cmath>

// Builds and applies affine transforms held as three rows of four floats, and answers
// closest-point and intersection queries on lines and rays. The first three columns hold rotation
// and scale, the fourth holds the translation, and points are treated as column vectors, so in a
// product the right-hand matrix acts first. Line queries all measure distance along the normalised
// direction from the start point. Rays normalise their direction when built from a point and a
// vector, and the sphere test depends on that unit length. A miss is reported as the invalid
// vector rather than a flag, so callers must test the returned point.
MATRIX_3X4::MATRIX_3X4(float m0, float m1, float m2, float m3, float m4, float m5, float m6,
                       float m7, float m8, float m9, float m10, float m11)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11} {}

MATRIX_3X4 MATRIX_3X4::Identity() {
    return MATRIX_3X4(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}

MATRIX_3X4 MATRIX_3X4::Scale(float s) {
    MATRIX_3X4 result = Identity();
    result.m[0] = s;
    result.m[5] = s;
    result.m[10] = s;
    return result;
}

MATRIX_3X4 MATRIX_3X4::Translation(const VECTOR_3D& v) {
    MATRIX_3X4 result = Identity();
    result.SetTranslation(v);
    return result;
}

// The axis must already have unit length, because the formula uses it as given. The angle is
// negated first, so a quarter turn about z takes (1, 0, 0) to (0, -1, 0).
MATRIX_3X4 MATRIX_3X4::Rotation(const VECTOR_3D& axis, ANGLE angle) {
    const float phi = -angle.ToRadians();
    const float c = static_cast<float>(std::cos(static_cast<double>(phi)));
    const float s = static_cast<float>(std::sin(static_cast<double>(phi)));
    const float t = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    return MATRIX_3X4(c + t * x * x, t * x * y - s * z, t * x * z + s * y, 0.0f,  //
                      t * x * y + s * z, c + t * y * y, t * y * z - s * x, 0.0f,  //
                      t * x * z - s * y, t * y * z + s * x, c + t * z * z, 0.0f);
}

VECTOR_3D MATRIX_3X4::GetTranslation() const {
    return VECTOR_3D(m[3], m[7], m[11]);
}

void MATRIX_3X4::SetTranslation(const VECTOR_3D& v) {
    m[3] = v.x;
    m[7] = v.y;
    m[11] = v.z;
}

MATRIX_4X4 MATRIX_4X4::Identity() {
    MATRIX_4X4 result;
    for (int i = 0; i < 16; ++i) {
        // Multiples of five (0, 5, 10 and 15) are the diagonal of a four-by-four array.
        result.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    return result;
}

MATRIX_3X4 GetRotationPart(const MATRIX_3X4& matrix) {
    MATRIX_3X4 result = matrix;
    result.SetTranslation(VECTOR_3D(0.0f, 0.0f, 0.0f));
    return result;
}

// Expects a unit quaternion, since nothing here divides by its length; an all-zero one yields the
// identity. The angle is not negated as it is in Rotation, so a quarter turn about z takes (1, 0,
// 0) to (0, 1, 0).
MATRIX_3X4 FromQuaternion(const QUATERNION& q) {
    const float x = q.x;
    const float y = q.y;
    const float z = q.z;
    const float w = q.w;
    return MATRIX_3X4(
        1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - z * w), 2.0f * (x * z + y * w), 0.0f,  //
        2.0f * (x * y + z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - x * w), 0.0f,  //
        2.0f * (x * z - y * w), 2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y), 0.0f);
}

MATRIX_3X4 Multiply(const MATRIX_3X4& a, const MATRIX_3X4& b) {
    MATRIX_3X4 result;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) {
                sum += a.At(row, k) * b.At(k, column);
            }
            result.At(row, column) = sum;
        }
        // The translation of b passes through the upper part of a before a's own is added.
        // Scale(2) times Translation(1, 0, 0) therefore moves by 2 along x, while the reverse
        // order moves by 1.
        float moved = 0.0f;
        for (int k = 0; k < 3; ++k) {
            moved += a.At(row, k) * b.At(k, 3);
        }
        result.At(row, 3) = a.At(row, 3) + moved;
    }
    return result;
}

// The normalised vectors become the columns, so transforming (1, 0, 0) gives the direction of a.
// They are not made perpendicular to each other.
MATRIX_3X4 FromAxes(const VECTOR_3D& a, const VECTOR_3D& b, const VECTOR_3D& c) {
    const VECTOR_3D na = a.GetNormalised();
    const VECTOR_3D nb = b.GetNormalised();
    const VECTOR_3D nc = c.GetNormalised();
    return MATRIX_3X4(na.x, nb.x, nc.x, 0.0f, na.y, nb.y, nc.y, 0.0f, na.z, nb.z, nc.z, 0.0f);
}

// Only the difference of the two points matters, and the result carries no translation. The up
// vector goes in as the second axis unchanged in direction, so the caller must pass one
// perpendicular to the view direction to get a pure rotation.
MATRIX_3X4 LookAlong(const VECTOR_3D& from, const VECTOR_3D& to, const VECTOR_3D& up) {
    const VECTOR_3D forward = to - from;
    const VECTOR_3D side = Cross(forward, up);
    return FromAxes(forward, up, side);
}

bool NearlyEqual(const MATRIX_3X4& a, const MATRIX_3X4& b) {
    for (int i = 0; i < 12; ++i) {
        if (!NearlyEqual(a.m[i], b.m[i])) {
            return false;
        }
    }
    return true;
}

VECTOR_3D Transform(const MATRIX_3X4& matrix, const VECTOR_3D& v) {
    const float* m = matrix.m;
    return VECTOR_3D(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3],
                     m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7],
                     m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11]);
}

VECTOR_3D RotateAboutAxis(const VECTOR_3D& v, const VECTOR_3D& axis, ANGLE angle) {
    return Transform(MATRIX_3X4::Rotation(axis, angle), v);
}

VECTOR_3D RotateAboutAxisThrough(const VECTOR_3D& v, const VECTOR_3D& point, const VECTOR_3D& axis,
                                 ANGLE angle) {
    // Rotation works about the origin, so the pivot is moved there first and added back
    // afterwards; the pivot itself maps to itself.
    return RotateAboutAxis(v - point, axis, angle) + point;
}

VECTOR_3D LINE_3D::GetDirection() const {
    return (end - start).GetNormalised();
}

// Returns a signed distance from start, not a fraction of the segment. For a line from the origin
// to (10, 0, 0), the point (3, 4, 0) gives 3; points behind start give negative values.
float LINE_3D::Project(const VECTOR_3D& p) const {
    const VECTOR_3D offset = p - start;
    const VECTOR_3D direction = GetDirection();
    return offset.x * direction.x + offset.y * direction.y + offset.z * direction.z;
}

VECTOR_3D LINE_3D::ClosestPointOnLine(const VECTOR_3D& p) const {
    return start + GetDirection() * Project(p);
}

VECTOR_3D LINE_3D::ClosestPointOnSegment(const VECTOR_3D& p) const {
    float t = Project(p);
    if (t < 0.0f) {
        t = 0.0f;
    }
    // Project measures in distance units, so the upper limit is the segment length and not 1.
    const float length = (start - end).GetLength();
    if (length < t) {
        t = length;
    }
    return start + GetDirection() * t;
}

RAY_3D::RAY_3D() : origin(GetInvalidVector3D()), direction(GetInvalidVector3D().GetNormalised()) {}

RAY_3D::RAY_3D(const VECTOR_3D& originPoint, const VECTOR_3D& directionVector)
    : origin(originPoint), direction(directionVector) {
    direction.Normalise();
}

// Solves t * t + twoB * t + c = 0, whose leading coefficient is 1 because the direction has unit
// length. From (0, 0, -5) along +z towards a unit sphere at the origin, twoB is -10, c is 24 and
// the discriminant is 4, giving roots 6 and 4; the nearer, 4, is used.
VECTOR_3D RAY_3D::IntersectSphere(const VECTOR_3D& centre, float radius) const {
    const VECTOR_3D m = origin - centre;
    const float b = Dot(direction, m);
    const float twoB = 2.0f * b;
    const float c = Dot(m, m) - radius * radius;
    const float discriminant = twoB * twoB - 4.0f * c;
    if (discriminant < 0.0f) {
        return GetInvalidVector3D();
    }
    float t;
    if (NearlyEqual(discriminant, FloatZero(), COMPARISON_TOLERANCE)) {
        t = -twoB * 0.5f;
    } else {
        const float s = static_cast<float>(std::sqrt(static_cast<double>(discriminant)));
        const float t1 = (s - twoB) * 0.5f;
        const float t2 = (-twoB - s) * 0.5f;
        // t1 is the larger root, so when it is negative both hits lie behind the origin and the
        // check below rejects t2. When only t2 is negative the origin is inside the sphere and the
        // exit point is returned.
        if (t1 < 0.0f) {
            t = t2;
        } else if (t2 < 0.0f) {
            t = t1;
        } else {
            t = Min(t1, t2);
        }
    }
    if (t < 0.0f) {
        return GetInvalidVector3D();
    }
    return origin + direction * t;
}

namespace {
// The plane intersection along one axis, picked by a member pointer.
VECTOR_3D IntersectPlane(const RAY_3D& ray, float value, float VECTOR_3D::*axis) {
    // This test must come before the parallel test, so that a ray lying in the plane returns its
    // origin instead of a miss.
    if (NearlyEqual(ray.origin.*axis, value, COMPARISON_TOLERANCE)) {
        return ray.origin;
    }
    if (NearlyEqual(ray.direction.*axis, FloatZero(), COMPARISON_TOLERANCE)) {
        return GetInvalidVector3D();
    }
    // t is the negated ray parameter, which is why it is subtracted below. With origin 2, value 5
    // and direction 1, t is -3 and the result is 5. Its sign is not tested, so a plane behind the
    // origin also yields a point.
    const float t = (ray.origin.*axis - value) / ray.direction.*axis;
    return ray.origin - ray.direction * t;
}
}  // namespace

VECTOR_3D IntersectPlaneX(const RAY_3D& ray, float value) {
    return IntersectPlane(ray, value, &VECTOR_3D::x);
}

VECTOR_3D IntersectPlaneY(const RAY_3D& ray, float value) {
    return IntersectPlane(ray, value, &VECTOR_3D::y);
}

VECTOR_3D IntersectPlaneZ(const RAY_3D& ray, float value) {
    return IntersectPlane(ray, value, &VECTOR_3D::z);
}
