// The model-view and projection matrix stacks (column-major, as GL reads them).
#include "render/MatrixStack.h"

#include <cassert>

namespace cc {

Matrix4 Matrix4::identity() {
    Matrix4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

// Maps the given box to -1..1 on each axis: with left 0 and right 800, m[0] is 0.0025 and m[12] is
// -1, so x = 800 lands on 1. The two bounds of each pair must differ, since their difference is a
// divisor.
Matrix4 Matrix4::orthographic(float left, float right, float bottom, float top, float nearZ,
                              float farZ) {
    Matrix4 r = identity();
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = -2.0f / (farZ - nearZ);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(farZ + nearZ) / (farZ - nearZ);
    return r;
}

Matrix4 Matrix4::fromAffine(float a, float b, float c, float d, float tx, float ty) {
    Matrix4 r = identity();
    r.m[0] = a;
    r.m[1] = b;
    r.m[4] = c;
    r.m[5] = d;
    r.m[12] = tx;
    r.m[13] = ty;
    return r;
}

Matrix4 Matrix4::operator*(const Matrix4& other) const {
    Matrix4 r{};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Element (row, col) sits at col * 4 + row, so k walks along a row of this matrix
                // and down a column of other.
                sum += m[k * 4 + row] * other.m[col * 4 + k];
            }
            r.m[col * 4 + row] = sum;
        }
    }
    return r;
}

MatrixStack::MatrixStack() {
    m_stack.push_back(Matrix4::identity());
}

MatrixStack& MatrixStack::modelView() {
    static MatrixStack stack;
    return stack;
}

MatrixStack& MatrixStack::projection() {
    static MatrixStack stack;
    return stack;
}

void MatrixStack::push() {
    // The copy takes all later changes, so the matching pop() brings back the matrix as it was
    // here.
    m_stack.push_back(m_stack.back());
}

void MatrixStack::pop() {
    // The bottom matrix always stays, so top() is valid even after an unbalanced pop.
    assert(m_stack.size() > 1 && "matrix stack underflow");
    if (m_stack.size() > 1) {
        m_stack.pop_back();
    }
}

void MatrixStack::loadIdentity() {
    m_stack.back() = Matrix4::identity();
}

void MatrixStack::load(const Matrix4& matrix) {
    m_stack.back() = matrix;
}

void MatrixStack::multiply(const Matrix4& matrix) {
    // Multiplied on the right, the new matrix acts on a vertex before those already on the stack,
    // so a parent's transform has to go in before its child's.
    m_stack.back() = m_stack.back() * matrix;
}

}  // namespace cc
