// Colour and blend types. GL enums are plain unsigned here so that no GL header reaches the
// system's own code through the engine's public headers.
#pragma once

namespace cc {

typedef unsigned char GLubyteValue;

struct ccColor3B {
    unsigned char r, g, b;
};
struct ccColor4B {
    unsigned char r, g, b, a;
};
struct ccColor4F {
    float r, g, b, a;
};

inline ccColor3B ccc3(unsigned char r, unsigned char g, unsigned char b) {
    return ccColor3B{r, g, b};
}
inline ccColor4B ccc4(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    return ccColor4B{r, g, b, a};
}

// Source and destination factors of glBlendFunc.
struct ccBlendFunc {
    unsigned int src;
    unsigned int dst;
};

// GL values the engine's public interface speaks in.
enum : unsigned int {
    CC_GL_ZERO = 0,
    CC_GL_ONE = 1,
    CC_GL_SRC_ALPHA = 0x0302,
    CC_GL_ONE_MINUS_SRC_ALPHA = 0x0303,
};
#define CC_BLEND_SRC cc::CC_GL_ONE
#define CC_BLEND_DST cc::CC_GL_ONE_MINUS_SRC_ALPHA

// Whether a blend leaves a source colour of alpha 1 as it is, whatever lies beneath.
inline bool ccBlendKeepsOpaqueSource(const ccBlendFunc& blend) {
    return (blend.src == CC_GL_ONE || blend.src == CC_GL_SRC_ALPHA) &&
           (blend.dst == CC_GL_ZERO || blend.dst == CC_GL_ONE_MINUS_SRC_ALPHA);
}

// One vertex of a textured quad (a sprite's), laid out as the engine's position-texture-colour
// program reads it.
struct ccV3F_C4B_T2F {
    float vertices[3];
    unsigned char colors[4];
    float texCoords[2];
};
// Corners in triangle-strip order: bottom-left, bottom-right, top-left, top-right.
struct ccV3F_C4B_T2F_Quad {
    ccV3F_C4B_T2F bl, br, tl, tr;
};

}  // namespace cc
