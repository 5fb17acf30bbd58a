// Points, sizes, rectangles and 2D affine transforms in design points.
#pragma once

namespace cc {

// Plain float value types, copied freely and owning nothing, with rectangles built from a point
// and a size. The edge getters derive each side from origin and size, and the hit and overlap
// tests are built on those getters. Comparisons are exact, with no tolerance, so values reached by
// different arithmetic may differ.
class CCPoint {
public:
    float x;
    float y;
    CCPoint() : x(0), y(0) {}
    CCPoint(float xx, float yy) : x(xx), y(yy) {}
    CCPoint operator+(const CCPoint& o) const { return CCPoint(x + o.x, y + o.y); }
    CCPoint operator-(const CCPoint& o) const { return CCPoint(x - o.x, y - o.y); }
    CCPoint operator*(float s) const { return CCPoint(x * s, y * s); }
    bool equals(const CCPoint& o) const { return x == o.x && y == o.y; }
};

class CCSize {
public:
    float width;
    float height;
    CCSize() : width(0), height(0) {}
    CCSize(float w, float h) : width(w), height(h) {}
    bool equals(const CCSize& o) const { return width == o.width && height == o.height; }
};

class CCRect {
public:
    CCPoint origin;
    CCSize size;
    CCRect() {}
    CCRect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    float getMaxY() const { return origin.y + size.height; }
    // Edges included, as the menus and the modal layer test presses.
    bool containsPoint(const CCPoint& p) const {
        // A rectangle of zero size still contains its origin; one with a negative width or height
        // contains no point, as its maximum lies below its minimum.
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    bool intersectsRect(const CCRect& r) const {
        // Rectangles that only touch count as intersecting: x ranges 0 to 10 and 10 to 20 overlap,
        // because 10 < 10 is false.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    bool equals(const CCRect& r) const { return origin.equals(r.origin) && size.equals(r.size); }
};

inline CCPoint ccp(float x, float y) {
    return CCPoint(x, y);
}
// The casts let callers pass integers or doubles, and the cc:: prefix lets the macros work outside
// the namespace.
#define CCPointMake(x, y) cc::CCPoint((float)(x), (float)(y))
#define CCSizeMake(w, h) cc::CCSize((float)(w), (float)(h))
#define CCRectMake(x, y, w, h) cc::CCRect((float)(x), (float)(y), (float)(w), (float)(h))
extern const CCPoint CCPointZero;
extern const CCSize CCSizeZero;
extern const CCRect CCRectZero;

// x' = a x + c y + tx, y' = b x + d y + ty
struct CCAffineTransform {
    // With a = 2, d = 3, tx = 10 and the rest 0, the point (1, 1) maps to (12, 3).
    float a, b, c, d;
    float tx, ty;
};

CCAffineTransform CCAffineTransformMake(float a, float b, float c, float d, float tx, float ty);
extern const CCAffineTransform CCAffineTransformIdentity;
CCPoint CCPointApplyAffineTransform(const CCPoint& point, const CCAffineTransform& t);
// A rotated rectangle therefore comes back larger than the original, and transforming it back does
// not restore it.
CCRect CCRectApplyAffineTransform(const CCRect& rect, const CCAffineTransform& t);  // enclosing box
// Concatenation: the result applies t1 first, then t2.
CCAffineTransform CCAffineTransformConcat(const CCAffineTransform& t1, const CCAffineTransform& t2);
// An inverse exists only when a * d - b * c is not zero; a scale of 0 on either axis has none.
CCAffineTransform CCAffineTransformInvert(const CCAffineTransform& t);

}  // namespace cc
