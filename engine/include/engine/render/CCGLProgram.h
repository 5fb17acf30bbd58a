// A GLSL program. In front of each source it puts empty lowp/mediump/highp defines (desktop GL)
// and the built-in matrix uniforms CC_PMatrix, CC_MVMatrix, CC_MVPMatrix. Compile and link errors
// go to CCLog.
#pragma once

#include <memory>
#include <string>

#include "engine/base/CCObject.h"

namespace cc {

enum {
    kCCVertexAttrib_Position = 0,
    kCCVertexAttrib_Color = 1,
    kCCVertexAttrib_TexCoords = 2,
};

// Names of the engine's standard attributes and samplers.
#define kCCAttributeNamePosition "a_position"
#define kCCAttributeNameColor "a_color"
#define kCCAttributeNameTexCoord "a_texCoord"

class CCGLProgram : public CCObject {
public:
    CCGLProgram();
    ~CCGLProgram() override;

    bool initWithVertexShaderByteArray(const char* vertexSource, const char* fragmentSource);
    void addAttribute(const char* name, unsigned int index);  // before link
    bool link();
    void updateUniforms();  // finds the built-in matrix uniforms (and u_texture, set to unit 0)
    void use();
    // Deletes the GL objects so the program can be built anew.
    void reset();

    void setUniformLocationWith1i(int location, int i1);
    void setUniformLocationWith4f(int location, float f1, float f2, float f3, float f4);
    // CC_PMatrix, CC_MVMatrix, CC_MVPMatrix from the engine's matrix stack.
    void setUniformsForBuiltins();
    int getUniformLocationForName(const char* name) const;

    unsigned int getProgram() const;
    const std::string& getLog() const { return m_log; }

private:
    // The program and its shaders until linked, owned; their owner type is private to the engine.
    struct GLObjects;
    bool compileShader(bool vertex, const char* source);

    std::unique_ptr<GLObjects> m_gl;
    int m_uniformP = -1;
    int m_uniformMV = -1;
    int m_uniformMVP = -1;
    int m_uniformSampler = -1;
    std::string m_log;
};

// The engine's own programs, made once per GL context.
class CCShaderCache {
public:
    static CCShaderCache* sharedShaderCache();
    static void purgeSharedShaderCache();  // when the context goes
    CCGLProgram* positionTextureColor();   // sprites
    CCGLProgram* positionColor();          // colour layers

private:
    CCGLProgram* m_positionTextureColor = nullptr;
    CCGLProgram* m_positionColor = nullptr;
};

}  // namespace cc
