// GLSL programs with the engine's built-in matrix uniforms, and the cache of the engine's own.
#include "engine/render/CCGLProgram.h"

#include <string>
#include <vector>

#include <GL/glew.h>

#include "engine/base/CCLog.h"
#include "engine/platform/EngineTeardown.h"
#include "render/GLDraw.h"
#include "render/GLObject.h"
#include "render/MatrixStack.h"

namespace cc {

namespace {
// Desktop GLSL has no precision qualifiers; the built-in matrices are set by drawing.
const char* const kProgramPrefix =
    "#define lowp\n"
    "#define mediump\n"
    "#define highp\n"
    "uniform mat4 CC_PMatrix;\n"
    "uniform mat4 CC_MVMatrix;\n"
    "uniform mat4 CC_MVPMatrix;\n";

// Compiler logs span several lines; the engine log takes one line per call.
std::string oneLine(std::string text) {
    // Trailing line breaks go first, so that the result does not end in "; ". For example
    // "a\r\nb\n" becomes "a\r\nb" here, and the loop below turns that into "a; b".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "; ";
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

// The info log of a shader or a program on one line: `getParameter` and `getLog` are GL's pair
// for that kind of object (glGetShaderiv and glGetShaderInfoLog, or the program's).
template <typename GetParameter, typename GetLog>
std::string infoLog(GLuint object, GetParameter getParameter, GetLog getLog) {
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in the length and reports 0 when there is no log. At least
    // one zero byte is allocated either way, so text.data() can be read as a C string even if the
    // call below writes nothing.
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    getLog(object, static_cast<GLsizei>(text.size()), nullptr, text.data());
    return oneLine(std::string(text.data()));
}

std::string shaderLog(GLuint shader) {
    return infoLog(shader, glGetShaderiv, glGetShaderInfoLog);
}

std::string programLog(GLuint program) {
    return infoLog(program, glGetProgramiv, glGetProgramInfoLog);
}
}  // namespace

// The constructor allocates this, so the methods use m_gl without a null check. Whether there is
// something to work on is told by the handles: an empty one means not created yet, failed or
// already dropped.
struct CCGLProgram::GLObjects {
    GLObject vertexShader{GLObject::kShader};
    GLObject fragmentShader{GLObject::kShader};
    GLObject program{GLObject::kProgram};
};

CCGLProgram::CCGLProgram() : m_gl(std::make_unique<GLObjects>()) {}

CCGLProgram::~CCGLProgram() {
    reset();
}

unsigned int CCGLProgram::getProgram() const {
    return m_gl->program.get();
}

// First step of a build: then come addAttribute(), link() and updateUniforms(), in that order. The
// checks run before reset(), so a call refused for want of a context or a source leaves an earlier
// program in place and changes only m_log.
bool CCGLProgram::initWithVertexShaderByteArray(const char* vertexSource,
                                                const char* fragmentSource) {
    if (!gl::hasCurrentContext()) {
        m_log = "no current GL context";
        CCLog("CCGLProgram: cannot build a program without a GL context");
        return false;
    }
    if (!vertexSource || !fragmentSource) {
        m_log = "missing shader source";
        CCLog("CCGLProgram: missing shader source");
        return false;
    }
    reset();
    m_gl->program = GLObject(GLObject::kProgram, glCreateProgram());
    // The vertex shader is compiled first, and if it fails the fragment source is not tried, so
    // m_log holds the log of the first failure. The failed shader's handle stays empty, which
    // makes a later link() refuse.
    if (!compileShader(true, vertexSource) || !compileShader(false, fragmentSource)) {
        return false;
    }
    glAttachShader(m_gl->program.get(), m_gl->vertexShader.get());
    glAttachShader(m_gl->program.get(), m_gl->fragmentShader.get());
    return true;
}

bool CCGLProgram::compileShader(bool vertex, const char* source) {
    GLObject& shader = vertex ? m_gl->vertexShader : m_gl->fragmentShader;
    shader =
        GLObject(GLObject::kShader, glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER));
    // GL joins the two strings into one source. The prefix has to come first, so that its defines
    // and matrix uniforms are in effect for the shader's own text. A source therefore cannot carry
    // a #version line, which GLSL accepts only at the very start.
    const GLchar* sources[] = {kProgramPrefix, source};
    glShaderSource(shader.get(), 2, sources, nullptr);
    glCompileShader(shader.get());
    GLint status = GL_FALSE;
    glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        // The log belongs to the shader object, so it is read before the reset below drops that
        // object.
        m_log = shaderLog(shader.get());
        CCLog("CCGLProgram: %s shader failed to compile: %s", vertex ? "vertex" : "fragment",
              m_log.c_str());
        shader.reset();
        return false;
    }
    return true;
}

// GL applies a binding at the next link, so this has an effect only between
// initWithVertexShaderByteArray() and link().
void CCGLProgram::addAttribute(const char* name, unsigned int index) {
    if (!m_gl->program || !name || !gl::hasCurrentContext()) {
        return;
    }
    glBindAttribLocation(m_gl->program.get(), index, name);
}

// Works once per initWithVertexShaderByteArray(): the shader handles are emptied whether or not
// linking succeeds, so a second call stops at the first check.
bool CCGLProgram::link() {
    const GLuint program = m_gl->program.get();
    if (!program || !m_gl->vertexShader || !m_gl->fragmentShader || !gl::hasCurrentContext()) {
        CCLog("CCGLProgram: link without compiled shaders");
        return false;
    }
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    // The shaders are no longer needed once linked (or once linking failed).
    glDetachShader(program, m_gl->vertexShader.get());
    glDetachShader(program, m_gl->fragmentShader.get());
    m_gl->vertexShader.reset();
    m_gl->fragmentShader.reset();
    if (status != GL_TRUE) {
        m_log = programLog(program);
        CCLog("CCGLProgram: failed to link: %s", m_log.c_str());
        return false;
    }
    return true;
}

// To be called after a successful link(), which is when GL assigns locations. A uniform the
// shaders do not use gets -1, and the setters skip it: the built-in shaders below use only
// CC_MVPMatrix of the three matrices.
void CCGLProgram::updateUniforms() {
    const GLuint program = m_gl->program.get();
    if (!program || !gl::hasCurrentContext()) {
        return;
    }
    m_uniformP = glGetUniformLocation(program, "CC_PMatrix");
    m_uniformMV = glGetUniformLocation(program, "CC_MVMatrix");
    m_uniformMVP = glGetUniformLocation(program, "CC_MVPMatrix");
    m_uniformSampler = glGetUniformLocation(program, "u_texture");
    if (m_uniformSampler >= 0) {
        // glUniform1i writes to the program in use, so this one is made current first, and it
        // stays current afterwards. The sampler then reads from texture unit 0.
        use();
        glUniform1i(m_uniformSampler, 0);
    }
}

void CCGLProgram::use() {
    if (!gl::hasCurrentContext()) {
        return;
    }
    gl::useProgram(m_gl->program.get());
}

void CCGLProgram::reset() {
    m_gl->vertexShader.reset();
    m_gl->fragmentShader.reset();
    m_gl->program.reset();
    // Locations hold for one linked program only; -1 keeps the setters from writing through old
    // ones until updateUniforms() runs again.
    m_uniformP = m_uniformMV = m_uniformMVP = m_uniformSampler = -1;
    m_log.clear();
}

// Writes to whichever program is current, so use() has to come first. A negative location, as
// getUniformLocationForName() returns for an unknown name, is ignored.
void CCGLProgram::setUniformLocationWith1i(int location, int i1) {
    if (location < 0 || !gl::hasCurrentContext()) {
        return;
    }
    glUniform1i(location, i1);
}

void CCGLProgram::setUniformLocationWith4f(int location, float f1, float f2, float f3, float f4) {
    if (location < 0 || !gl::hasCurrentContext()) {
        return;
    }
    glUniform4f(location, f1, f2, f3, f4);
}

// Needs this program to be in use. The matrices are read from the stacks at the time of the call,
// so it has to be repeated after either stack changes.
void CCGLProgram::setUniformsForBuiltins() {
    if (!m_gl->program || !gl::hasCurrentContext()) {
        return;
    }
    const Matrix4& p = MatrixStack::projection().top();
    const Matrix4& mv = MatrixStack::modelView().top();
    // The order matters: the shaders compute matrix * position, so the model-view matrix applies
    // first and the projection second.
    const Matrix4 mvp = p * mv;
    if (m_uniformP >= 0) {
        glUniformMatrix4fv(m_uniformP, 1, GL_FALSE, p.m);
    }
    if (m_uniformMV >= 0) {
        glUniformMatrix4fv(m_uniformMV, 1, GL_FALSE, mv.m);
    }
    if (m_uniformMVP >= 0) {
        glUniformMatrix4fv(m_uniformMVP, 1, GL_FALSE, mvp.m);
    }
}

int CCGLProgram::getUniformLocationForName(const char* name) const {
    if (!m_gl->program || !name || !gl::hasCurrentContext()) {
        return -1;
    }
    return glGetUniformLocation(m_gl->program.get(), name);
}

namespace {
// CC_MVPMatrix is not declared here because compileShader() puts the declaration in front. The
// varyings must match those of the fragment shader below in name and type, or linking fails.
const char* const kPositionTextureColorVertex =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "attribute vec4 a_color;\n"
    "varying lowp vec4 v_fragmentColor;\n"
    "varying mediump vec2 v_texCoord;\n"
    "void main() {\n"
    "    gl_Position = CC_MVPMatrix * a_position;\n"
    "    v_fragmentColor = a_color;\n"
    "    v_texCoord = a_texCoord;\n"
    "}\n";
// The vertex colour scales the texel channel by channel: 0.5 on a texel value of 0.8 gives 0.4,
// and white leaves the texture as it is.
const char* const kPositionTextureColorFragment =
    "varying lowp vec4 v_fragmentColor;\n"
    "varying mediump vec2 v_texCoord;\n"
    "uniform sampler2D u_texture;\n"
    "void main() {\n"
    "    gl_FragColor = v_fragmentColor * texture2D(u_texture, v_texCoord);\n"
    "}\n";
const char* const kPositionColorVertex =
    "attribute vec4 a_position;\n"
    "attribute vec4 a_color;\n"
    "varying lowp vec4 v_fragmentColor;\n"
    "void main() {\n"
    "    gl_Position = CC_MVPMatrix * a_position;\n"
    "    v_fragmentColor = a_color;\n"
    "}\n";
// There is no u_texture here, so updateUniforms() finds no sampler and does not switch the current
// program.
const char* const kPositionColorFragment =
    "varying lowp vec4 v_fragmentColor;\n"
    "void main() {\n"
    "    gl_FragColor = v_fragmentColor;\n"
    "}\n";

CCShaderCache* g_shaderCache = nullptr;

// Returns a linked program whose reference passes to the caller, or null after releasing the
// failed one. The attributes are bound before link() because a binding made later would not count.
CCGLProgram* buildProgram(const char* vertex, const char* fragment, bool textured) {
    CCGLProgram* program = new CCGLProgram();
    bool ok = program->initWithVertexShaderByteArray(vertex, fragment);
    if (ok) {
        program->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
        program->addAttribute(kCCAttributeNameColor, kCCVertexAttrib_Color);
        if (textured) {
            program->addAttribute(kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords);
        }
        ok = program->link();
    }
    if (!ok) {
        program->release();
        return nullptr;
    }
    program->updateUniforms();
    return program;
}
}  // namespace

// Teardown is registered together with each creation, so a cache made again after a purge is
// purged as well.
CCShaderCache* CCShaderCache::sharedShaderCache() {
    if (!g_shaderCache) {
        g_shaderCache = new CCShaderCache();
        RegisterTeardown(TeardownStage::kShaderPrograms, &CCShaderCache::purgeSharedShaderCache);
    }
    return g_shaderCache;
}

// Drops the cache's own references to its programs. Cache pointers obtained earlier are invalid
// afterwards, while the next sharedShaderCache() call starts a new, empty cache.
void CCShaderCache::purgeSharedShaderCache() {
    if (!g_shaderCache) {
        return;
    }
    CC_SAFE_RELEASE_NULL(g_shaderCache->m_positionTextureColor);
    CC_SAFE_RELEASE_NULL(g_shaderCache->m_positionColor);
    delete g_shaderCache;
    g_shaderCache = nullptr;
}

// Built on first use. Without a context, or after a failed build, the member stays null, so the
// caller must expect null and a later call tries again. The cache keeps the reference: a caller
// must not release the program unless it retained it.
CCGLProgram* CCShaderCache::positionTextureColor() {
    if (!m_positionTextureColor && gl::hasCurrentContext()) {
        m_positionTextureColor =
            buildProgram(kPositionTextureColorVertex, kPositionTextureColorFragment, true);
    }
    return m_positionTextureColor;
}

CCGLProgram* CCShaderCache::positionColor() {
    if (!m_positionColor && gl::hasCurrentContext()) {
        m_positionColor = buildProgram(kPositionColorVertex, kPositionColorFragment, false);
    }
    return m_positionColor;
}

}  // namespace cc
