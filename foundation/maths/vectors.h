// Two- and three-float vectors. An unset coordinate holds INVALID_COORDINATE.
#pragma once

constexpr float INVALID_COORDINATE = 2147483648.0f;

class VECTOR_2D {
public:
    float x;
    float y;

    VECTOR_2D() : x(INVALID_COORDINATE), y(INVALID_COORDINATE) {}
    VECTOR_2D(float xValue, float yValue) : x(xValue), y(yValue) {}
};
