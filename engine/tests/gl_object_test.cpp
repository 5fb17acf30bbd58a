// Ownership of GL object names: each kind is deleted exactly when its one owner lets go, and only
// forgotten while no context is current.
#include <utility>

#include "gl_test_support.h"
#include "render/GLDraw.h"
#include "render/GLObject.h"

using cc::GLObject;
using engine_gl_test::EngineGLFixture;

namespace {

// Runs the same ownership checks over textures, shaders and programs by way of a table of function
// pointers: one makes a live GL name, the other asks GL whether it still exists. Each test hands a
// fresh name to a GLObject, ends or moves that owner, and then asks GL itself, so the answer does
// not rest on what the wrapper reports. The checks need the window context that the fixture's base
// provides.
class GLObjectGLTest : public EngineGLFixture {
protected:
    struct Kind {
        const char* name;
        GLObject::Kind kind;
        GLuint (*make)();
        bool (*exists)(GLuint);
    };

    static GLuint makeTexture() {
        GLuint name = 0;
        glGenTextures(1, &name);
        // A generated name becomes a texture only once bound.
        glBindTexture(GL_TEXTURE_2D, name);
        // Unbinding keeps the texture from staying attached to the context while the tests delete
        // it.
        glBindTexture(GL_TEXTURE_2D, 0);
        return name;
    }
    static GLuint makeShader() { return glCreateShader(GL_VERTEX_SHADER); }
    static GLuint makeProgram() { return glCreateProgram(); }
    static bool textureExists(GLuint name) { return glIsTexture(name) == GL_TRUE; }
    static bool shaderExists(GLuint name) { return glIsShader(name) == GL_TRUE; }
    static bool programExists(GLuint name) { return glIsProgram(name) == GL_TRUE; }

    const Kind kinds[3] = {
        {"texture", GLObject::kTexture, makeTexture, textureExists},
        {"shader", GLObject::kShader, makeShader, shaderExists},
        {"program", GLObject::kProgram, makeProgram, programExists},
    };
};

TEST_F(GLObjectGLTest, TheOwnerDeletesItsNameWhenItGoesOrResets) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const GLuint first = k.make();
        ASSERT_TRUE(k.exists(first));
        {
            GLObject owner(k.kind, first);
            EXPECT_EQ(first, owner.get());
            EXPECT_TRUE(static_cast<bool>(owner));
        }
        EXPECT_FALSE(k.exists(first)) << "still there after its owner went";

        const GLuint second = k.make();
        GLObject owner(k.kind, second);
        owner.reset();
        EXPECT_FALSE(k.exists(second)) << "still there after reset";
        EXPECT_EQ(0u, owner.get());
        EXPECT_FALSE(static_cast<bool>(owner));
    }
    // glDeleteShader and glDeleteProgram raise GL_INVALID_VALUE for a name that no longer exists,
    // so a second delete would show up here; glDeleteTextures ignores such names silently.
    EXPECT_EQ(GL_NO_ERROR, static_cast<int>(glGetError()));
}

TEST_F(GLObjectGLTest, MovingHandsTheNameOverAndAssignmentDeletesThePrevious) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const GLuint moved = k.make();
        const GLuint replaced = k.make();
        // Starts with a live name so that the move assignment below has something to delete.
        GLObject target(k.kind, replaced);
        {
            GLObject source(k.kind, moved);
            GLObject middle(std::move(source));
            EXPECT_EQ(0u, source.get());
            EXPECT_EQ(moved, middle.get());
            target = std::move(middle);
            EXPECT_EQ(0u, middle.get());
        }
        EXPECT_FALSE(k.exists(replaced)) << "the name assigned over was kept";
        EXPECT_TRUE(k.exists(moved)) << "a moved-from owner deleted the name it gave away";
        EXPECT_EQ(moved, target.get());
        // Assigning an owner that holds no name deletes the held one, just as a reset would.
        target = GLObject(k.kind);
        EXPECT_FALSE(k.exists(moved));
    }
    EXPECT_EQ(GL_NO_ERROR, static_cast<int>(glGetError()));
}

TEST_F(GLObjectGLTest, WithoutACurrentContextTheNameIsOnlyForgotten) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const GLuint name = k.make();
        {
            GLObject owner(k.kind, name);
            // The flag has to be false at the moment the owner's destructor runs, so it is cleared
            // inside the block and set back right after it.
            cc::gl::setContextCurrent(false);
        }
        cc::gl::setContextCurrent(true);
        EXPECT_TRUE(k.exists(name)) << "deleted although the engine had no current context";
        // The name is still alive in GL, so a temporary owner takes it up again and deletes it,
        // now that the context counts as current.
        GLObject(k.kind, name).reset();
        EXPECT_FALSE(k.exists(name));
    }
    EXPECT_EQ(GL_NO_ERROR, static_cast<int>(glGetError()));
}

}  // namespace
