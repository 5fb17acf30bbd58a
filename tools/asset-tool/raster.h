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

inline Color rgb(float r, float g, float b, float a = 1.0f) {
    return Color{r, g, b, a};
}
inline Color lerp(const Color& p, const Color& q, float t) {
    return Color{p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
                 p.a + (q.a - p.a) * t};
}
inline Color scaled(const Color& c, float k) {
    return Color{c.r * k, c.g * k, c.b * k, c.a};
}

struct Vec2 {
    float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, float k) {
    return {a.x * k, a.y * k};
}
inline float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
inline float length(Vec2 a) {
    return std::sqrt(dot(a, a));
}

inline float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
inline float smoothstep(float e0, float e1, float v) {
    float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Straight (not premultiplied) RGBA, rows top to bottom.
class Image {
public:
    Image() = default;
    Image(int width, int height, Color fill = Color{0, 0, 0, 0});

    int width() const { return width_; }
    int height() const { return height_; }
    Color& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    const Color& at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // Source-over compositing of colour c with extra coverage in [0, 1].
    void blend(int x, int y, const Color& c, float coverage);
    // Adds c × weight to the colour channels; alpha is left alone (light accumulation).
    void add(int x, int y, const Color& c, float weight);

private:
    int width_ = 0, height_ = 0;
    std::vector<Color> pixels_;
};

// Signed distances in pixels, negative inside.
float sdCircle(Vec2 p, Vec2 centre, float radius);
float sdBox(Vec2 p, Vec2 centre, Vec2 halfSize, float cornerRadius);
float sdSegment(Vec2 p, Vec2 a, Vec2 b, float radius);
// Segment whose radius runs linearly from ra at a to rb at b (a tapered capsule).
float sdTaperedSegment(Vec2 p, Vec2 a, Vec2 b, float ra, float rb);
float sdPolygon(Vec2 p, const std::vector<Vec2>& vertices);

// Coverage of a pixel from its centre's signed distance (one-pixel anti-aliasing ramp).
inline float coverageFromDistance(float d) {
    return clamp01(0.5f - d);
}

struct Box {
    int x0, y0, x1, y1;  // inclusive-exclusive pixel bounds
};
Box clipBox(const Image& img, float minX, float minY, float maxX, float maxY);

// Visits every pixel of the box whose centre is at most one pixel outside the shape and calls
// paint(x, y, coverage). The shape is a function Vec2 -> signed distance in pixels.
template <class Shape, class Paint>
void rasterize(const Image& img, float minX, float minY, float maxX, float maxY, Shape shape,
               Paint paint) {
    Box b = clipBox(img, minX - 2, minY - 2, maxX + 2, maxY + 2);
    for (int y = b.y0; y < b.y1; ++y) {
        for (int x = b.x0; x < b.x1; ++x) {
            float d = shape(Vec2{x + 0.5f, y + 0.5f});
            float c = coverageFromDistance(d);
            if (c > 0.0f)
                paint(x, y, c, d);
        }
    }
}

// Convenience fills with one colour.
void fillCircle(Image& img, Vec2 centre, float radius, const Color& c);
void fillRing(Image& img, Vec2 centre, float radius, float thickness, const Color& c);
void fillBox(Image& img, Vec2 centre, Vec2 halfSize, float cornerRadius, const Color& c);
void fillSegment(Image& img, Vec2 a, Vec2 b, float radius, const Color& c);
void fillPolygon(Image& img, const std::vector<Vec2>& vertices, const Color& c);

// Smooth, resolution-independent value noise in [0, 1] from a fixed lattice hash.
float valueNoise(float x, float y, uint32_t seed);
float fractalNoise(float x, float y, uint32_t seed, int octaves);

}  // namespace assettool
