// Private to the engine: sole ownership of one GL object name (texture, shader or program).
#pragma once

namespace cc {

// Move-only. The name is deleted when its owner goes, is reset or is assigned another name, but
// only while a GL context is current: without one the object went with its context and the name
// is merely forgotten. A zero name owns nothing.
class GLObject {
public:
    enum Kind { kTexture, kShader, kProgram };

    explicit GLObject(Kind kind, unsigned int name = 0) : m_kind(kind), m_name(name) {}
    ~GLObject() { reset(); }
    GLObject(GLObject&& other) noexcept : m_kind(other.m_kind), m_name(other.m_name) {
        other.m_name = 0;
    }
    GLObject& operator=(GLObject&& other) noexcept;
    GLObject(const GLObject&) = delete;
    GLObject& operator=(const GLObject&) = delete;

    unsigned int get() const { return m_name; }
    explicit operator bool() const { return m_name != 0; }
    void reset();

private:
    Kind m_kind;
    unsigned int m_name;
};

}  // namespace cc
