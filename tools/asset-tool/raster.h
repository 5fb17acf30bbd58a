// Float RGBA raster with anti-aliased shape filling, used for every picture the asset tool draws.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace assettool {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

inline Color rgb(float red, float green, float blue, float alpha = 1.0f) {
    return Color{red, green, blue, alpha};
}
// Blends every channel, alpha included.
inline Color lerp(const Color& from, const Color& to, float amount) {
    return Color{from.r + (to.r - from.r) * amount, from.g + (to.g - from.g) * amount,
                 from.b + (to.b - from.b) * amount, from.a + (to.a - from.a) * amount};
}

// Arithmetic on the colour channels. The result keeps the left operand's alpha: sums of light,
// tints and brightness changes say nothing about coverage.
inline Color operator+(Color left, const Color& right) {
    left.r += right.r;
    left.g += right.g;
    left.b += right.b;
    return left;
}
inline Color& operator+=(Color& left, const Color& right) {
    left = left + right;
    return left;
}
inline Color operator*(Color colour, float factor) {
    colour.r *= factor;
    colour.g *= factor;
    colour.b *= factor;
    return colour;
}
// Channel by channel, as a surface's albedo takes the light falling on it.
inline Color operator*(Color left, const Color& right) {
    left.r *= right.r;
    left.g *= right.g;
    left.b *= right.b;
    return left;
}
inline Color operator/(Color colour, float divisor) {
    colour.r /= divisor;
    colour.g /= divisor;
    colour.b /= divisor;
    return colour;
}

struct Vec2 {
    float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 left, Vec2 right) {
    return {left.x + right.x, left.y + right.y};
}
inline Vec2 operator-(Vec2 left, Vec2 right) {
    return {left.x - right.x, left.y - right.y};
}
inline Vec2 operator*(Vec2 vector, float factor) {
    return {vector.x * factor, vector.y * factor};
}
inline float dot(Vec2 left, Vec2 right) {
    return left.x * right.x + left.y * right.y;
}
inline float length(Vec2 vector) {
    return std::sqrt(dot(vector, vector));
}

inline float clamp01(float value) {
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
inline float smoothstep(float edge0, float edge1, float value) {
    float ramp = clamp01((value - edge0) / (edge1 - edge0));
    return ramp * ramp * (3.0f - 2.0f * ramp);
}

// Straight (not premultiplied) RGBA, rows top to bottom.
class Image {
public:
    Image() = default;
    Image(int width, int height, Color fill = Color{0, 0, 0, 0});

    int width() const { return m_width; }
    int height() const { return m_height; }
    Color& at(int x, int y) { return m_pixels[static_cast<size_t>(y) * m_width + x]; }
    const Color& at(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_width + x]; }

    // Source-over compositing of `colour` with extra coverage in [0, 1].
    void blend(int x, int y, const Color& colour, float coverage);
    // Adds colour × weight to the colour channels; alpha is left alone (light accumulation).
    void add(int x, int y, const Color& colour, float weight);

private:
    int m_width = 0, m_height = 0;
    std::vector<Color> m_pixels;
};

// Signed distances in pixels, negative inside.
float sdCircle(Vec2 point, Vec2 centre, float radius);
float sdBox(Vec2 point, Vec2 centre, Vec2 halfSize, float cornerRadius);
float sdSegment(Vec2 point, Vec2 start, Vec2 end, float radius);
// Segment whose radius runs linearly from startRadius to endRadius (a tapered capsule).
float sdTaperedSegment(Vec2 point, Vec2 start, Vec2 end, float startRadius, float endRadius);
float sdPolygon(Vec2 point, const std::vector<Vec2>& vertices);

// Coverage of a pixel from its centre's signed distance (one-pixel anti-aliasing ramp).
inline float coverageFromDistance(float distance) {
    return clamp01(0.5f - distance);
}

struct Box {
    int x0, y0, x1, y1;  // inclusive-exclusive pixel bounds
};
Box clipBox(const Image& image, float minX, float minY, float maxX, float maxY);

// Visits every pixel of the box whose centre is at most one pixel outside the shape and calls
// paint(x, y, coverage, distance). The shape is a function Vec2 -> signed distance in pixels.
template <class Shape, class Paint>
void rasterize(const Image& image, float minX, float minY, float maxX, float maxY, Shape shape,
               Paint paint) {
    Box box = clipBox(image, minX - 2, minY - 2, maxX + 2, maxY + 2);
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            float distance = shape(Vec2{x + 0.5f, y + 0.5f});
            float coverage = coverageFromDistance(distance);
            if (coverage > 0.0f) {
                paint(x, y, coverage, distance);
            }
        }
    }
}

// Convenience fills with one colour.
void fillCircle(Image& image, Vec2 centre, float radius, const Color& colour);
void fillRing(Image& image, Vec2 centre, float radius, float thickness, const Color& colour);
void fillBox(Image& image, Vec2 centre, Vec2 halfSize, float cornerRadius, const Color& colour);
void fillSegment(Image& image, Vec2 start, Vec2 end, float radius, const Color& colour);
void fillPolygon(Image& image, const std::vector<Vec2>& vertices, const Color& colour);

// Smooth, resolution-independent value noise in [0, 1] from a fixed lattice hash.
float valueNoise(float x, float y, uint32_t seed);
float fractalNoise(float x, float y, uint32_t seed, int octaves);

}  // namespace assettool
