// Geometry constants and the 2D affine transform functions.
#include "engine/base/CCGeometry.h"

#include <algorithm>

namespace cc {

const CCPoint CCPointZero(0, 0);
const CCSize CCSizeZero(0, 0);
const CCRect CCRectZero(0, 0, 0, 0);
const CCAffineTransform CCAffineTransformIdentity = {1, 0, 0, 1, 0, 0};

CCAffineTransform CCAffineTransformMake(float a, float b, float c, float d, float tx, float ty) {
    return CCAffineTransform{a, b, c, d, tx, ty};
}

CCPoint CCPointApplyAffineTransform(const CCPoint& p, const CCAffineTransform& t) {
    return CCPoint(t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty);
}

CCRect CCRectApplyAffineTransform(const CCRect& rect, const CCAffineTransform& t) {
    const CCPoint corners[4] = {
        CCPointApplyAffineTransform(CCPoint(rect.getMinX(), rect.getMinY()), t),
        CCPointApplyAffineTransform(CCPoint(rect.getMaxX(), rect.getMinY()), t),
        CCPointApplyAffineTransform(CCPoint(rect.getMinX(), rect.getMaxY()), t),
        CCPointApplyAffineTransform(CCPoint(rect.getMaxX(), rect.getMaxY()), t),
    };
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const CCPoint& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return CCRect(minX, minY, maxX - minX, maxY - minY);
}

CCAffineTransform CCAffineTransformConcat(const CCAffineTransform& t1,
                                          const CCAffineTransform& t2) {
    // t2 * t1 in matrix terms: a point goes through t1 first.
    return CCAffineTransform{
        t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
        t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
        t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty,
    };
}

CCAffineTransform CCAffineTransformInvert(const CCAffineTransform& t) {
    const float det = t.a * t.d - t.b * t.c;
    if (det == 0.0f) {
        // A degenerate transform (scale 0) has no inverse; identity keeps callers finite.
        return CCAffineTransformIdentity;
    }
    const float inv = 1.0f / det;
    return CCAffineTransform{
        inv * t.d,
        -inv * t.b,
        -inv * t.c,
        inv * t.a,
        inv * (t.c * t.ty - t.d * t.tx),
        inv * (t.b * t.tx - t.a * t.ty),
    };
}

}  // namespace cc
