// The GL side of node drawing.
#include "render/GLDraw.h"

#include <cstddef>

#include <GL/glew.h>

#include "engine/nodes/CCSprite.h"
#include "engine/render/CCGLProgram.h"

namespace cc {
namespace gl {

namespace {
bool g_contextCurrent = false;
}  // namespace

bool hasCurrentContext() {
    return g_contextCurrent;
}
void setContextCurrent(bool current) {
    g_contextCurrent = current;
}

void clearFrame(float r, float g, float b, float a) {
    if (!g_contextCurrent) {
        return;
    }
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void setViewport(int x, int y, int width, int height) {
    if (!g_contextCurrent) {
        return;
    }
    glViewport(x, y, width, height);
}

void beginScissor(int x, int y, int width, int height) {
    if (!g_contextCurrent) {
        return;
    }
    glScissor(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
}

void endScissor() {
    if (!g_contextCurrent) {
        return;
    }
    glDisable(GL_SCISSOR_TEST);
}

void blendFunc(unsigned int src, unsigned int dst) {
    if (!g_contextCurrent) {
        return;
    }
    if (src == GL_ONE && dst == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(src, dst);
    }
}

void bindTexture2D(unsigned int name) {
    if (!g_contextCurrent) {
        return;
    }
    // Always bound for real: nodes of the system bind units directly, so a cached binding
    // would go stale.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
}

void drawQuad(const ccV3F_C4B_T2F_Quad& quad) {
    if (!g_contextCurrent) {
        return;
    }
    const GLsizei stride = sizeof(ccV3F_C4B_T2F);
    const char* base = reinterpret_cast<const char*>(&quad.bl);
    glEnableVertexAttribArray(kCCVertexAttrib_Position);
    glEnableVertexAttribArray(kCCVertexAttrib_Color);
    glEnableVertexAttribArray(kCCVertexAttrib_TexCoords);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(kCCVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV3F_C4B_T2F, vertices));
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(ccV3F_C4B_T2F, colors));
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV3F_C4B_T2F, texCoords));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void drawColorRect(float width, float height, const ccColor4B& colour) {
    if (!g_contextCurrent) {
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
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(kCCVertexAttrib_Position);
    glEnableVertexAttribArray(kCCVertexAttrib_Color);
    glDisableVertexAttribArray(kCCVertexAttrib_TexCoords);
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colours);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace gl
}  // namespace cc
