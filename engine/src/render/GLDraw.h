// Private to the engine: the few GL operations node drawing needs, so that nodes/ never includes
// a GL header. Every function does nothing while no GL context is current.
#pragma once

#include "engine/base/ccTypes.h"

namespace cc {

namespace gl {

// The view's context (platform/GLContext.h); setting it forgets the state cached below.
bool hasCurrentContext();
void setContextCurrent(bool current);

// Draws set only the state that differs from what the previous draw left (program, blending,
// vertex arrays). Whatever changes that state outside these functions must call forgetState
// before the next draw; the director does so at the start of every frame it draws.
void forgetState();
void useProgram(unsigned int program);
void programDeleted(unsigned int program);

void clearFrame(float r, float g, float b, float a);
void setViewport(int x, int y, int width, int height);
// Clips everything drawn (clears included) to a rectangle of window pixels until endScissor.
void beginScissor(int x, int y, int width, int height);
void endScissor();
// GL_ONE/GL_ZERO turns blending off.
void blendFunc(unsigned int src, unsigned int dst);
// Binds on unit 0 and leaves unit 0 active.
void bindTexture2D(unsigned int name);
// Attributes 0 position, 1 colour, 2 texture coordinates; a four-vertex triangle strip.
void drawQuad(const ccV3F_C4B_T2F_Quad& quad);
// A (0, 0)-(width, height) rectangle in one colour (attributes 0 and 1).
void drawColorRect(float width, float height, const ccColor4B& colour);

}  // namespace gl
}  // namespace cc
