// Anti-aliased shape filling and noise for the asset tool's pictures.
#include "raster.h"

namespace assettool {

Image::Image(int width, int height, Color fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

void Image::blend(int x, int y, const Color& c, float coverage) {
    Color& d = at(x, y);
    float a = clamp01(c.a * coverage);
    if (a <= 0.0f)
        return;
    float outA = a + d.a * (1.0f - a);
    if (outA <= 0.0f) {
        d = Color{0, 0, 0, 0};
        return;
    }
    float keep = d.a * (1.0f - a);
    d.r = (c.r * a + d.r * keep) / outA;
    d.g = (c.g * a + d.g * keep) / outA;
    d.b = (c.b * a + d.b * keep) / outA;
    d.a = outA;
}

void Image::add(int x, int y, const Color& c, float weight) {
    Color& d = at(x, y);
    d.r += c.r * weight;
    d.g += c.g * weight;
    d.b += c.b * weight;
}

float sdCircle(Vec2 p, Vec2 centre, float radius) {
    return length(p - centre) - radius;
}

float sdBox(Vec2 p, Vec2 centre, Vec2 halfSize, float cornerRadius) {
    float qx = std::fabs(p.x - centre.x) - halfSize.x + cornerRadius;
    float qy = std::fabs(p.y - centre.y) - halfSize.y + cornerRadius;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - cornerRadius;
}

float sdSegment(Vec2 p, Vec2 a, Vec2 b, float radius) {
    Vec2 pa = p - a, ba = b - a;
    float h = clamp01(dot(pa, ba) / std::max(dot(ba, ba), 1e-12f));
    return length(pa - ba * h) - radius;
}

float sdTaperedSegment(Vec2 p, Vec2 a, Vec2 b, float ra, float rb) {
    // Approximation good for gentle tapers: the radius follows the projection parameter.
    Vec2 pa = p - a, ba = b - a;
    float h = clamp01(dot(pa, ba) / std::max(dot(ba, ba), 1e-12f));
    return length(pa - ba * h) - (ra + (rb - ra) * h);
}

float sdPolygon(Vec2 p, const std::vector<Vec2>& v) {
    size_t n = v.size();
    float d = dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
        Vec2 e = v[j] - v[i];
        Vec2 w = p - v[i];
        Vec2 b = w - e * clamp01(dot(w, e) / std::max(dot(e, e), 1e-12f));
        d = std::min(d, dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3))
            s = -s;
    }
    return s * std::sqrt(d);
}

Box clipBox(const Image& img, float minX, float minY, float maxX, float maxY) {
    Box b;
    b.x0 = std::max(0, static_cast<int>(std::floor(minX)));
    b.y0 = std::max(0, static_cast<int>(std::floor(minY)));
    b.x1 = std::min(img.width(), static_cast<int>(std::ceil(maxX)) + 1);
    b.y1 = std::min(img.height(), static_cast<int>(std::ceil(maxY)) + 1);
    if (b.x1 < b.x0)
        b.x1 = b.x0;
    if (b.y1 < b.y0)
        b.y1 = b.y0;
    return b;
}

void fillCircle(Image& img, Vec2 c, float r, const Color& col) {
    rasterize(
        img, c.x - r, c.y - r, c.x + r, c.y + r, [&](Vec2 p) { return sdCircle(p, c, r); },
        [&](int x, int y, float cov, float) { img.blend(x, y, col, cov); });
}

void fillRing(Image& img, Vec2 c, float r, float t, const Color& col) {
    rasterize(
        img, c.x - r - t, c.y - r - t, c.x + r + t, c.y + r + t,
        [&](Vec2 p) { return std::fabs(sdCircle(p, c, r)) - t * 0.5f; },
        [&](int x, int y, float cov, float) { img.blend(x, y, col, cov); });
}

void fillBox(Image& img, Vec2 c, Vec2 h, float cr, const Color& col) {
    rasterize(
        img, c.x - h.x, c.y - h.y, c.x + h.x, c.y + h.y, [&](Vec2 p) { return sdBox(p, c, h, cr); },
        [&](int x, int y, float cov, float) { img.blend(x, y, col, cov); });
}

void fillSegment(Image& img, Vec2 a, Vec2 b, float r, const Color& col) {
    rasterize(
        img, std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r,
        std::max(a.y, b.y) + r, [&](Vec2 p) { return sdSegment(p, a, b, r); },
        [&](int x, int y, float cov, float) { img.blend(x, y, col, cov); });
}

void fillPolygon(Image& img, const std::vector<Vec2>& v, const Color& col) {
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (const Vec2& p : v) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    rasterize(
        img, x0, y0, x1, y1, [&](Vec2 p) { return sdPolygon(p, v); },
        [&](int x, int y, float cov, float) { img.blend(x, y, col, cov); });
}

static float latticeValue(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
                 seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xffffffu) / 16777215.0f;
}

float valueNoise(float x, float y, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float a = latticeValue(ix, iy, seed), b = latticeValue(ix + 1, iy, seed);
    float c = latticeValue(ix, iy + 1, seed), d = latticeValue(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

float fractalNoise(float x, float y, uint32_t seed, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += valueNoise(x, y, seed + i * 101u) * amp;
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

}  // namespace assettool
