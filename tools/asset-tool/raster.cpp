// Anti-aliased shape filling and noise for the asset tool's pictures.
#include "raster.h"

namespace assettool {

// Draws shapes and noise into a float image. Each fill function hands rasterize a bounding box, a
// signed distance function that is negative inside the shape, and a callback that blends the
// colour into a pixel by its coverage. Later fills therefore lie over earlier ones, and the order
// of calls matters. The noise functions stand apart: they touch no image and depend only on their
// arguments, so the same seed gives the same pattern.
Image::Image(int width, int height, Color fill)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height, fill) {}

// Source-over compositing with colours not premultiplied by alpha. Coverage scales the colour's
// own alpha, so a half covered edge pixel acts like a half transparent one.
void Image::blend(int x, int y, const Color& colour, float coverage) {
    Color& destination = at(x, y);
    float alpha = clamp01(colour.a * coverage);
    if (alpha <= 0.0f) {
        return;
    }
    float outAlpha = alpha + destination.a * (1.0f - alpha);
    if (outAlpha <= 0.0f) {
        destination = Color{0, 0, 0, 0};
        return;
    }
    float keep = destination.a * (1.0f - alpha);
    // Dividing by the resulting alpha undoes the weighting. With alpha 0.5 over a destination
    // alpha of 0.5, outAlpha is 0.75 and keep 0.25, so the new colour counts for two thirds.
    Color mixed = (colour * alpha + destination * keep) / outAlpha;
    mixed.a = outAlpha;
    destination = mixed;
}

// Sums without clamping, so light can build up beyond 1.
void Image::add(int x, int y, const Color& colour, float weight) {
    at(x, y) += colour * weight;
}

float sdCircle(Vec2 point, Vec2 centre, float radius) {
    return length(point - centre) - radius;
}

// halfSize includes the rounded corners: the box is shrunk by cornerRadius, measured, then grown
// back. With half width 10 and corner radius 2, a point 13 right of the centre gives 5 - 2 = 3.
float sdBox(Vec2 point, Vec2 centre, Vec2 halfSize, float cornerRadius) {
    float insideX = std::fabs(point.x - centre.x) - halfSize.x + cornerRadius;
    float insideY = std::fabs(point.y - centre.y) - halfSize.y + cornerRadius;
    float outsideX = std::max(insideX, 0.0f), outsideY = std::max(insideY, 0.0f);
    return std::sqrt(outsideX * outsideX + outsideY * outsideY) +
           std::min(std::max(insideX, insideY), 0.0f) - cornerRadius;
}

float sdSegment(Vec2 point, Vec2 start, Vec2 end, float radius) {
    Vec2 fromStart = point - start, along = end - start;
    // Clamping to the ends gives round caps. The tiny floor avoids 0 / 0 when start equals end,
    // which then yields a circle.
    float fraction = clamp01(dot(fromStart, along) / std::max(dot(along, along), 1e-12f));
    return length(fromStart - along * fraction) - radius;
}

float sdTaperedSegment(Vec2 point, Vec2 start, Vec2 end, float startRadius, float endRadius) {
    // Approximation good for gentle tapers: the radius follows the projection parameter.
    Vec2 fromStart = point - start, along = end - start;
    float fraction = clamp01(dot(fromStart, along) / std::max(dot(along, along), 1e-12f));
    return length(fromStart - along * fraction) -
           (startRadius + (endRadius - startRadius) * fraction);
}

// Needs at least one vertex. Either winding direction works, and the last vertex is joined to the
// first. Distances stay squared until the single root at the end.
float sdPolygon(Vec2 point, const std::vector<Vec2>& vertices) {
    size_t count = vertices.size();
    float nearestSquared = dot(point - vertices[0], point - vertices[0]);
    float sign = 1.0f;
    // j trails i by one, so the first pass handles the closing edge.
    for (size_t i = 0, j = count - 1; i < count; j = i, ++i) {
        Vec2 edge = vertices[j] - vertices[i];
        Vec2 fromVertex = point - vertices[i];
        Vec2 offEdge =
            fromVertex - edge * clamp01(dot(fromVertex, edge) / std::max(dot(edge, edge), 1e-12f));
        nearestSquared = std::min(nearestSquared, dot(offEdge, offEdge));
        // Even-odd rule: the sign flips at every edge crossing the point's row on one side.
        bool aboveStart = point.y >= vertices[i].y;
        bool belowEnd = point.y < vertices[j].y;
        bool leftOfEdge = edge.x * fromVertex.y > edge.y * fromVertex.x;
        // The row test includes one end of an edge and excludes the other, so a vertex exactly on
        // the point's row isn't counted twice.
        if ((aboveStart && belowEnd && leftOfEdge) || (!aboveStart && !belowEnd && !leftOfEdge)) {
            sign = -sign;
        }
    }
    return sign * std::sqrt(nearestSquared);
}

// x1 and y1 are exclusive: a maxX of 7.2 gives 9, making column 8 the last one.
Box clipBox(const Image& image, float minX, float minY, float maxX, float maxY) {
    Box box;
    box.x0 = std::max(0, static_cast<int>(std::floor(minX)));
    box.y0 = std::max(0, static_cast<int>(std::floor(minY)));
    box.x1 = std::min(image.width(), static_cast<int>(std::ceil(maxX)) + 1);
    box.y1 = std::min(image.height(), static_cast<int>(std::ceil(maxY)) + 1);
    // A shape wholly outside the image would give a negative extent; this makes it an empty box
    // instead.
    if (box.x1 < box.x0) {
        box.x1 = box.x0;
    }
    if (box.y1 < box.y0) {
        box.y1 = box.y0;
    }
    return box;
}

void fillCircle(Image& image, Vec2 centre, float radius, const Color& colour) {
    rasterize(
        image, centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius,
        [&](Vec2 point) { return sdCircle(point, centre, radius); },
        [&](int x, int y, float coverage, float) { image.blend(x, y, colour, coverage); });
}

void fillRing(Image& image, Vec2 centre, float radius, float thickness, const Color& colour) {
    rasterize(
        image, centre.x - radius - thickness, centre.y - radius - thickness,
        centre.x + radius + thickness, centre.y + radius + thickness,
        [&](Vec2 point) { return std::fabs(sdCircle(point, centre, radius)) - thickness * 0.5f; },
        [&](int x, int y, float coverage, float) { image.blend(x, y, colour, coverage); });
}

void fillBox(Image& image, Vec2 centre, Vec2 halfSize, float cornerRadius, const Color& colour) {
    rasterize(
        image, centre.x - halfSize.x, centre.y - halfSize.y, centre.x + halfSize.x,
        centre.y + halfSize.y,
        [&](Vec2 point) { return sdBox(point, centre, halfSize, cornerRadius); },
        [&](int x, int y, float coverage, float) { image.blend(x, y, colour, coverage); });
}

void fillSegment(Image& image, Vec2 start, Vec2 end, float radius, const Color& colour) {
    rasterize(
        image, std::min(start.x, end.x) - radius, std::min(start.y, end.y) - radius,
        std::max(start.x, end.x) + radius, std::max(start.y, end.y) + radius,
        [&](Vec2 point) { return sdSegment(point, start, end, radius); },
        [&](int x, int y, float coverage, float) { image.blend(x, y, colour, coverage); });
}

// Needs at least one vertex, as the bounds start from the first.
void fillPolygon(Image& image, const std::vector<Vec2>& vertices, const Color& colour) {
    float minX = vertices[0].x, maxX = vertices[0].x, minY = vertices[0].y, maxY = vertices[0].y;
    for (const Vec2& vertex : vertices) {
        minX = std::min(minX, vertex.x), maxX = std::max(maxX, vertex.x);
        minY = std::min(minY, vertex.y), maxY = std::max(maxY, vertex.y);
    }
    rasterize(
        image, minX, minY, maxX, maxY, [&](Vec2 point) { return sdPolygon(point, vertices); },
        [&](int x, int y, float coverage, float) { image.blend(x, y, colour, coverage); });
}

// Hashes a lattice point to a repeatable value from 0 to 1 inclusive. Unsigned arithmetic lets
// negative coordinates and overflow wrap harmlessly, and the 24 bits kept fit a float exactly.
static float latticeValue(int x, int y, uint32_t seed) {
    uint32_t hash = static_cast<uint32_t>(x) * 0x8da6b343u ^
                    static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    hash ^= hash >> 13;
    hash *= 0x5bd1e995u;
    hash ^= hash >> 15;
    return (hash & 0xffffffu) / 16777215.0f;
}

float valueNoise(float x, float y, uint32_t seed) {
    // Floor, not a plain cast, keeps cells continuous below zero: -0.25 falls in cell -1 at 0.75.
    float cellX = std::floor(x), cellY = std::floor(y);
    int latticeX = static_cast<int>(cellX), latticeY = static_cast<int>(cellY);
    float blendX = x - cellX, blendY = y - cellY;
    // Smoothstep flattens the slope at cell borders, which hides creases; 0.25 becomes 0.156.
    blendX = blendX * blendX * (3 - 2 * blendX);
    blendY = blendY * blendY * (3 - 2 * blendY);
    float topLeft = latticeValue(latticeX, latticeY, seed);
    float topRight = latticeValue(latticeX + 1, latticeY, seed);
    float bottomLeft = latticeValue(latticeX, latticeY + 1, seed);
    float bottomRight = latticeValue(latticeX + 1, latticeY + 1, seed);
    return (topLeft + (topRight - topLeft) * blendX) * (1 - blendY) +
           (bottomLeft + (bottomRight - bottomLeft) * blendX) * blendY;
}

// Needs at least one octave, since the sum is divided by the total amplitude. Three octaves weigh
// 0.5 + 0.25 + 0.125 = 0.875, and the division brings the result back to 0 to 1.
float fractalNoise(float x, float y, uint32_t seed, int octaves) {
    float sum = 0, amplitude = 0.5f, totalAmplitude = 0;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += valueNoise(x, y, seed + octave * 101u) * amplitude;
        totalAmplitude += amplitude;
        // A factor of exactly 2 would put each octave's lattice points on those of the next.
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / totalAmplitude;
}

}  // namespace assettool
