// Unit-scaled vectors: VECTOR_3D components that count 1/4096 parts of a world unit (4096.0 is
// 1.0). Products are formed in 64-bit integers and rounded back by adding 2048 and shifting right
// by 12; quotients and square roots come back to the scale through UnitRound. Directions are
// 16-bit angles of 65536 steps per turn: a heading is measured in the x-z plane from +x toward
// +z, a pitch is the elevation above that plane toward +y.
#pragma once

#include <cstdint>

#include "foundation/maths/vectors.h"

typedef uint16_t SHORT_ANGLE;

constexpr int32_t UNIT_SCALE = 4096;
constexpr int32_t SHORT_ANGLE_TURN = 65536;
constexpr SHORT_ANGLE SHORT_HALF_TURN = 0x8000;
// 100 units: the largest component magnitude the normalising operations accept unscaled.
constexpr float RANGE_LIMIT = 409600.0f;
// The component magnitude bound of IsSmall.
constexpr float SMALL_LIMIT = 64.0f;

// q * 4096 moved half a step away from zero (0 counts as negative: it gives -0.5). The result
// stays a float, so a later conversion to an integer rounds half away from zero.
float UnitRound(float q);
// Both truncated to 64-bit integers, multiplied, then (+ 2048) >> 12.
float ScaledProduct(float a, float b);

VECTOR_3D ToUnitScaled(const VECTOR_3D& v);
void ScaleBy64(VECTOR_3D& v);
float UnitDivide(float a, float b);
void DivideComponents(VECTOR_3D& v, float divisor);
void ScaleByUnit(VECTOR_3D& v, float factor);
VECTOR_3D GetScaledCopy(const VECTOR_3D& v, float factor);

// The zero vector has length -0.5.
float GetUnitLength(const VECTOR_3D& v);
float GetUnitDistance(const VECTOR_3D& a, const VECTOR_3D& b);
float UnitDot(const VECTOR_3D& a, const VECTOR_3D& b);
bool IsOutOfRange(const VECTOR_3D& v);
bool IsSmall(const VECTOR_3D& v);

// source and destination may be the same vector.
void NormaliseToUnit(const VECTOR_3D& source, VECTOR_3D& destination);
// Rescales so that the largest component ends near RANGE_LIMIT.
void ScaleDownToRange(VECTOR_3D& v);
// Rescales an out-of-range vector first; a zero vector is left unchanged.
void NormaliseSafely(VECTOR_3D& v);
VECTOR_3D GetScaledDirection(const VECTOR_3D& v, float factor);
// A negative length gives the same vector as its magnitude.
void SetUnitLength(VECTOR_3D& v, float length);
// Moves each component toward the target's along the direction, never past it.
void MoveTowardByUnit(VECTOR_3D& v, const VECTOR_3D& target, float speed);

float ShortSin(SHORT_ANGLE a);
float ShortCos(SHORT_ANGLE a);
SHORT_ANGLE HeadingOf(float p, float q);
SHORT_ANGLE GetHeading(const VECTOR_3D& v);
SHORT_ANGLE GetPitch(const VECTOR_3D& v);
bool IsWithinHalfTurnAhead(SHORT_ANGLE a, SHORT_ANGLE b);
// The shortest way round; exactly half a turn away turns in the positive direction.
SHORT_ANGLE TurnToward(SHORT_ANGLE current, SHORT_ANGLE target, SHORT_ANGLE step);
// Turns v about the y axis by delta, keeping y.
void RotateHeading(VECTOR_3D& v, SHORT_ANGLE delta);
// Turns v's heading and pitch toward the target's by at most step each, keeping its length.
void TurnTowardDirection(VECTOR_3D& v, const VECTOR_3D& target, SHORT_ANGLE step);
