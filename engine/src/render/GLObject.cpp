// Deletion of owned GL object names.
#include "render/GLObject.h"

#include <GL/glew.h>

#include "render/GLDraw.h"

namespace cc {

GLObject& GLObject::operator=(GLObject&& other) noexcept {
    if (this != &other) {
        // Must run before m_kind is overwritten, because reset() picks the delete call by the kind
        // of the old name.
        reset();
        m_kind = other.m_kind;
        m_name = other.m_name;
        other.m_name = 0;
    }
    return *this;
}

void GLObject::reset() {
    if (m_name && gl::hasCurrentContext()) {
        GLuint name = m_name;
        switch (m_kind) {
            case kTexture:
                glDeleteTextures(1, &name);
                break;
            case kShader:
                glDeleteShader(name);
                break;
            case kProgram:
                glDeleteProgram(name);
                break;
        }
    }
    // Zeroed even when no delete was issued, so a repeated reset() or the destructor finds nothing
    // to do.
    m_name = 0;
}

}  // namespace cc
