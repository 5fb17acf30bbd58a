// The GL side of node drawing.
#include "render/GLDraw.h"

#include <cstddef>

#include <GL/glew.h>

#include "engine/base/ccTypes.h"
#include "engine/render/CCGLProgram.h"
#include "platform/GLContext.h"

namespace cc {
namespace gl {

namespace {

// What the last draws left set, so that a run of sprites sets only what differs from one to the
// next. Every field starts unknown (and is then set for real), also after forgetState.
constexpr unsigned int kUnknown = ~0u;
struct DrawState {
    unsigned int program = kUnknown;
    int blending = -1;  // -1 unknown, 0 off, 1 on
    unsigned int blendSource = kUnknown;
    unsigned int blendDestination = kUnknown;
    // The vertex arrays: -1 unknown, 0 those of a colour rectangle (position, colour), 1 those
    // of a textured quad (position, colour, texture coordinates).
    int arrays = -1;
};
DrawState g_state;
// The context the state above was cached for.
unsigned int g_stateGeneration = 0;
}  // namespace

bool hasCurrentContext() {
    // A context made current (or gone) since: nothing cached holds for it.
    if (g_stateGeneration != glcontext::generation()) {
        g_stateGeneration = glcontext::generation();
        forgetState();
    }
    return glcontext::isCurrent();
}
void setContextCurrent(bool current) {
    glcontext::setCurrent(current);
}

void forgetState() {
    g_state = DrawState();
}

void useProgram(unsigned int program) {
    if (!hasCurrentContext() || g_state.program == program) {
        return;
    }
    glUseProgram(program);
    g_state.program = program;
}

void programDeleted(unsigned int program) {
    // A new program may get the freed name; it must then be made current for real.
    if (g_state.program == program) {
        g_state.program = kUnknown;
    }
}

void clearFrame(float r, float g, float b, float a) {
    if (!hasCurrentContext()) {
        return;
    }
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void setViewport(int x, int y, int width, int height) {
    if (!hasCurrentContext()) {
        return;
    }
    glViewport(x, y, width, height);
}

void beginScissor(int x, int y, int width, int height) {
    if (!hasCurrentContext()) {
        return;
    }
    glScissor(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
}

void endScissor() {
    if (!hasCurrentContext()) {
        return;
    }
    glDisable(GL_SCISSOR_TEST);
}

void blendFunc(unsigned int src, unsigned int dst) {
    if (!hasCurrentContext()) {
        return;
    }
    if (src == GL_ONE && dst == GL_ZERO) {
        if (g_state.blending != 0) {
            glDisable(GL_BLEND);
            g_state.blending = 0;
        }
        return;
    }
    if (g_state.blending != 1) {
        glEnable(GL_BLEND);
        g_state.blending = 1;
    }
    if (g_state.blendSource != src || g_state.blendDestination != dst) {
        glBlendFunc(src, dst);
        g_state.blendSource = src;
        g_state.blendDestination = dst;
    }
}

void bindTexture2D(unsigned int name) {
    if (!hasCurrentContext()) {
        return;
    }
    // Always bound for real: nodes of the system bind units directly, so a cached binding
    // would go stale.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
}

void drawQuad(const ccV3F_C4B_T2F_Quad& quad) {
    if (!hasCurrentContext()) {
        return;
    }
    const GLsizei stride = sizeof(ccV3F_C4B_T2F);
    const char* base = reinterpret_cast<const char*>(&quad.bl);
    if (g_state.arrays != 1) {
        glEnableVertexAttribArray(kCCVertexAttrib_Position);
        glEnableVertexAttribArray(kCCVertexAttrib_Color);
        glEnableVertexAttribArray(kCCVertexAttrib_TexCoords);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_state.arrays = 1;
    }
    glVertexAttribPointer(kCCVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV3F_C4B_T2F, vertices));
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(ccV3F_C4B_T2F, colors));
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV3F_C4B_T2F, texCoords));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void drawColorRect(float width, float height, const ccColor4B& colour) {
    if (!hasCurrentContext()) {
        return;
    }
    const GLfloat vertices[] = {0, 0, width, 0, 0, height, width, height};
    GLubyte colours[16];
    for (int i = 0; i < 4; ++i) {
        colours[i * 4 + 0] = colour.r;
        colours[i * 4 + 1] = colour.g;
        colours[i * 4 + 2] = colour.b;
        colours[i * 4 + 3] = colour.a;
    }
    if (g_state.arrays != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(kCCVertexAttrib_Position);
        glEnableVertexAttribArray(kCCVertexAttrib_Color);
        glDisableVertexAttribArray(kCCVertexAttrib_TexCoords);
        g_state.arrays = 0;
    }
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colours);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace gl
}  // namespace cc
