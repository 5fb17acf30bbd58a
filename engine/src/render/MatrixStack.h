// The model-view and projection matrix stacks that drawing reads (column-major 4x4, as GL takes
// them). Plain C++: no GL calls.
#pragma once

#include <vector>

namespace cc {

struct Matrix4 {
    float m[16];
    static Matrix4 identity();
    static Matrix4 orthographic(float left, float right, float bottom, float top, float nearZ,
                                float farZ);
    static Matrix4 fromAffine(float a, float b, float c, float d, float tx, float ty);
    Matrix4 operator*(const Matrix4& other) const;  // this applied after other
};

class MatrixStack {
public:
    static MatrixStack& modelView();
    static MatrixStack& projection();

    void push();
    void pop();
    void loadIdentity();
    void load(const Matrix4& matrix);
    void multiply(const Matrix4& matrix);  // top = top * matrix
    const Matrix4& top() const { return m_stack.back(); }
    std::size_t depth() const { return m_stack.size(); }

private:
    MatrixStack();
    std::vector<Matrix4> m_stack;
};

}  // namespace cc
