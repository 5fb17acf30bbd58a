// The table mixer's generated programs, its single pass and its additive passes.
#include "lighting/TableMixer.h"

#include <GL/glew.h>

#include "engine/nodes/CCSprite.h"
#include "engine/render/CCGLProgram.h"
#include "engine/render/CCTexture2D.h"
#include "lighting/MixerSprite.h"

using namespace cc;

namespace {

// The same position-texture-colour stage as the demo's mixer.
const char* const MIX_VERTEX = MIX_VERTEX_SHADER;

// The additive passes draw the quad over the whole half-float target, texel for texel: the
// position comes from the texture coordinate, not from the node's transform.
const char ACCUMULATE_VERTEX[] = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec2 v_texCoord;
void main()
{
    gl_Position = vec4(a_texCoord * 2.0 - 1.0, 0.0, 1.0);
    v_texCoord = a_texCoord;
}
)";

// Layer i of a pass is sampler layer<i+1> on unit i + 1, weighted by intensities[i].
std::string SumSource(int layers) {
    // Builds the fragment code that declares the samplers and a layerSum() function, to which a
    // main is appended later. For two layers the body adds layer1 times intensities[0] and layer2
    // times intensities[1].
    std::string source = "varying vec2 v_texCoord;\n";
    // GLSL has no zero-length arrays, so with no layers the uniform is left out and layerSum()
    // returns plain zero, which mixes to black.
    if (layers > 0) {
        source += "uniform float intensities[" + std::to_string(layers) + "];\n";
    }
    for (int i = 1; i <= layers; ++i) {
        source += "uniform sampler2D layer" + std::to_string(i) + ";\n";
    }
    source += "vec4 layerSum()\n{\n    vec4 sum = vec4(0.0);\n";
    for (int i = 1; i <= layers; ++i) {
        source += "    sum += texture2D(layer" + std::to_string(i) +
                  ", v_texCoord) * intensities[" + std::to_string(i - 1) + "];\n";
    }
    source += "    return sum;\n}\n";
    return source;
}

const char GAMMA_MAIN[] = R"(
uniform float gamma;
void main()
{
    vec4 color = pow(clamp(layerSum(), 0.0, 1.0), vec4(gamma, gamma, gamma, 1.0));
    color.a = 1.0;
    gl_FragColor = color;
}
)";

// Writes the raw weighted sum, because gamma may be applied just once, to the total. With an
// exponent of 0.5, two passes of 0.25 would otherwise add up to 0.5 + 0.5 = 1.0 instead of about
// 0.71.
const char ACCUMULATE_MAIN[] = R"(
void main()
{
    gl_FragColor = layerSum();
}
)";

// GLSL ES gives fragment shaders no default float precision, so this has to precede the first
// float declaration; desktop GL skips it because GL_ES is not defined there.
constexpr const char* FRAGMENT_PRELUDE = "#ifdef GL_ES\nprecision highp float;\n#endif\n";

GLint MaxFragmentUnits() {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    return units;
}

// Asked of the driver itself: GLEW's flags also turn true where its experimental loading found
// the entry points, whatever the driver offers.
bool HasFramebuffers() {
    // Starts at 0 because a failed query leaves the variable untouched; the extension test then
    // decides.
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);  // GL 3.0 and later; an error before
    // Empties the error queue, so that an error from the version query is not blamed on a later GL
    // call.
    while (glGetError() != GL_NO_ERROR) {
    }
    return major >= 3 || glewGetExtension("GL_ARB_framebuffer_object");
}

}  // namespace

// Needs a current GL context and non-null textures. Takes a reference to each texture and starts
// every layer at full intensity. An empty list returns before the sprite and the program tables
// are made.
TABLE_MIXER::TABLE_MIXER(const std::vector<CCTexture2D*>& textures, float gamma_)
    : layerTextures(textures), layerIntensities(textures.size(), 1.0f), gamma(gamma_) {
    // Room for every layer up front, so that refilling the list in draw does not allocate.
    activeLayers.reserve(textures.size());
    for (CCTexture2D* texture : layerTextures) {
        texture->retain();
    }
    if (layerTextures.empty()) {
        return;
    }
    baseSprite = CCSprite::createWithTexture(layerTextures[0]);
    if (baseSprite == nullptr) {
        return;
    }
    // The sprite comes back autoreleased, so the mixer needs a reference of its own to keep it
    // beyond the current frame.
    baseSprite->retain();
    setContentSize(baseSprite->getContentSize());
    setAnchorPoint(baseSprite->getAnchorPoint());
    // The tables are indexed by layer count, 0 to perPass, hence one slot more than the limit: 15
    // layers a pass make 16 slots. LayersPerPass can be -1 when no units are reported, so it is
    // raised to 0 first.
    const int perPass = LayersPerPass() > 0 ? LayersPerPass() : 0;
    mixPrograms.assign(static_cast<std::size_t>(perPass) + 1, nullptr);
    accumulatePrograms.assign(static_cast<std::size_t>(perPass) + 1, nullptr);
}

// Needs the GL context current, since it deletes GL objects. Program slots that were never filled
// are null and are skipped by the safe release.
TABLE_MIXER::~TABLE_MIXER() {
    for (CCTexture2D* texture : layerTextures) {
        texture->release();
    }
    CC_SAFE_RELEASE(baseSprite);
    for (CCGLProgram* program : mixPrograms) {
        CC_SAFE_RELEASE(program);
    }
    for (CCGLProgram* program : accumulatePrograms) {
        CC_SAFE_RELEASE(program);
    }
    CC_SAFE_RELEASE(finishProgram);
    if (accumulationFramebuffer != 0) {
        glDeleteFramebuffers(1, &accumulationFramebuffer);
    }
    if (accumulationTexture != 0) {
        glDeleteTextures(1, &accumulationTexture);
    }
}

// One unit is subtracted because the layers start at unit 1, leaving unit 0 to the sprite's own
// texture. A driver with 16 units thus allows 15 layers, unless MAX_LAYERS_PER_PASS is lower.
int TABLE_MIXER::LayersPerPass() {
    const int units = static_cast<int>(MaxFragmentUnits()) - 1;
    return units < MAX_LAYERS_PER_PASS ? units : MAX_LAYERS_PER_PASS;
}

// Needs a current GL context. When it returns false, the reason is written to problem, which must
// not be null; otherwise problem is left alone.
bool TABLE_MIXER::DriverCanMix(std::size_t layers, std::string* problem) {
    const int perPass = LayersPerPass();
    // A table that fits one pass needs no render target, so the framebuffer tests below are
    // skipped.
    if (perPass >= 1 && layers <= static_cast<std::size_t>(perPass)) {
        return true;
    }
    const std::string limit = "the table has " + std::to_string(layers) +
                              " layers, more than the " +
                              std::to_string(perPass < 0 ? 0 : perPass) +
                              " one pass can mix on this driver (GL_MAX_TEXTURE_IMAGE_UNITS " +
                              std::to_string(MaxFragmentUnits()) + ")";
    if (!HasFramebuffers()) {
        *problem = limit +
                   ", and the driver lacks framebuffer objects (GL_ARB_framebuffer_object)"
                   " for the passes beyond";
        return false;
    }
    // A half-float render target, tried on a small one.
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F_ARB, 4, 4, 0, GL_RGBA, GL_HALF_FLOAT_ARB, nullptr);
    GLint previous = 0;
    // The current framebuffer is remembered and bound again after the trial, since the caller's
    // need not be 0.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    if (!complete) {
        *problem = limit +
                   ", and the driver cannot render into half-float (GL_RGBA16F) targets"
                   " for the passes beyond";
        return false;
    }
    return true;
}

// An unknown layer is ignored, and an unchanged value does not mark the node damaged, so setting
// the same intensity repeatedly causes no redraw.
void TABLE_MIXER::SetIntensity(std::size_t layer, float value) {
    if (layer < layerIntensities.size() && layerIntensities[layer] != value) {
        layerIntensities[layer] = value;
        markDamaged();
    }
}

float TABLE_MIXER::GetIntensity(std::size_t layer) const {
    return layer < layerIntensities.size() ? layerIntensities[layer] : 0.0f;
}

// Swaps one map and keeps the layer's intensity. The mixer takes its own reference, so a caller
// holding one, as after TakeTexture, still has to release it. The map must have the size of the
// others.
void TABLE_MIXER::SetLayerTexture(std::size_t layer, CCTexture2D* texture) {
    if (layer >= layerTextures.size() || texture == nullptr || texture == layerTextures[layer]) {
        return;
    }
    texture->retain();
    // Filtering belongs to the texture, not the mixer, so a new map has to be given the current
    // mode.
    if (smoothScaling) {
        texture->setAntiAliasTexParameters();
    } else {
        texture->setAliasTexParameters();
    }
    layerTextures[layer]->release();
    layerTextures[layer] = texture;
    if (layer == 0 && baseSprite != nullptr) {
        baseSprite->setTexture(texture);  // the quad's size is the same; the old map goes
    }
    markDamaged();
}

// Replaces the whole set, which may have another number of layers, and resets every intensity to
// 1. An empty list is ignored because the sprite needs a first layer. The new maps must match the
// old size: neither the quad nor an existing accumulation target is resized here.
void TABLE_MIXER::SetLayers(const std::vector<CCTexture2D*>& textures) {
    if (textures.empty() || baseSprite == nullptr) {
        return;
    }
    for (CCTexture2D* texture : textures) {
        texture->retain();  // before the old ones go: a texture may be in both
        if (smoothScaling) {
            texture->setAntiAliasTexParameters();
        } else {
            texture->setAliasTexParameters();
        }
    }
    for (CCTexture2D* texture : layerTextures) {
        texture->release();
    }
    layerTextures = textures;
    layerIntensities.assign(textures.size(), 1.0f);
    // The old entries are indices into the previous set and could lie beyond the new one.
    activeLayers.clear();
    activeLayers.reserve(textures.size());
    // The quad keeps its size (every map has the first one's); the programs are made per count
    // of active layers and serve any table.
    baseSprite->setTexture(layerTextures[0]);
    markDamaged();
}

// The exponent is uploaded once, when a program is built, so a change discards the programs that
// use it. The accumulate programs have no gamma and are kept.
void TABLE_MIXER::SetGamma(float value) {
    if (value == gamma) {
        return;
    }
    gamma = value;
    // The programs that apply the gamma are made again with the new value on first use.
    for (CCGLProgram*& program : mixPrograms) {
        CC_SAFE_RELEASE(program);
        // The loop variable refers to the slot itself. Without the null, Program would hand out
        // the released program instead of building a new one.
        program = nullptr;
    }
    CC_SAFE_RELEASE(finishProgram);
    finishProgram = nullptr;
    markDamaged();
}

// Sets the filter on the present maps; the flag carries the choice to maps that arrive later
// through SetLayerTexture or SetLayers.
void TABLE_MIXER::EnableSmoothScaling() {
    smoothScaling = true;
    markDamaged();
    for (CCTexture2D* texture : layerTextures) {
        texture->setAntiAliasTexParameters();
    }
}

void TABLE_MIXER::DisableSmoothScaling() {
    smoothScaling = false;
    markDamaged();
    for (CCTexture2D* texture : layerTextures) {
        texture->setAliasTexParameters();
    }
}

// Builds a program on first use and caches it by kind and layer count. For Mix and Accumulate,
// layers must lie within 0 to the per-pass limit, as it indexes the table; Finish ignores it. The
// mixer keeps the reference, so callers must not release the result.
CCGLProgram* TABLE_MIXER::Program(PassKind kind, int layers) {
    CCGLProgram** slot = kind == PassKind::Finish ? &finishProgram
                         : kind == PassKind::Mix
                             ? &mixPrograms[static_cast<std::size_t>(layers)]
                             : &accumulatePrograms[static_cast<std::size_t>(layers)];
    if (*slot != nullptr) {
        return *slot;
    }
    std::string fragment = FRAGMENT_PRELUDE;
    if (kind == PassKind::Finish) {
        // The accumulated sum, on unit 1, through the same clamp and gamma.
        fragment +=
            "varying vec2 v_texCoord;\nuniform sampler2D layer1;\n"
            "vec4 layerSum()\n{\n    return texture2D(layer1, v_texCoord);\n}\n";
    } else {
        fragment += SumSource(layers);
    }
    fragment += kind == PassKind::Accumulate ? ACCUMULATE_MAIN : GAMMA_MAIN;
    CCGLProgram* program = new CCGLProgram();
    program->initWithVertexShaderByteArray(
        kind == PassKind::Accumulate ? ACCUMULATE_VERTEX : MIX_VERTEX, fragment.c_str());
    // Attribute locations take effect at link time, so they have to be bound before it.
    program->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
    program->addAttribute(kCCAttributeNameColor, kCCVertexAttrib_Color);
    program->addAttribute(kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords);
    program->link();
    program->updateUniforms();
    // Uniform calls act on the program in use, so it is made current before the samplers and gamma
    // are set.
    program->use();
    const int samplers = kind == PassKind::Finish ? 1 : layers;
    // Sampler values stay with the program, so pointing layer i at unit i once is enough; later
    // only the textures bound to those units change.
    for (int i = 1; i <= samplers; ++i) {
        const std::string name = "layer" + std::to_string(i);
        program->setUniformLocationWith1i(glGetUniformLocation(program->getProgram(), name.c_str()),
                                          i);
    }
    if (kind != PassKind::Accumulate) {
        glUniform1f(glGetUniformLocation(program->getProgram(), "gamma"), gamma);
    }
    *slot = program;
    return program;
}

// Packs the chosen layers together: for layers 0, 3 and 7 the weights go to intensities[0] to [2]
// and the maps to units 1 to 3. count must not exceed MAX_LAYERS_PER_PASS, the size of the weights
// array.
void TABLE_MIXER::BindLayers(const std::uint32_t* layers, int count, CCGLProgram* program) {
    program->use();
    if (count > 0) {
        float weights[MAX_LAYERS_PER_PASS];
        for (int i = 0; i < count; ++i) {
            weights[i] = layerIntensities[layers[i]];
        }
        glUniform1fv(glGetUniformLocation(program->getProgram(), "intensities"), count, weights);
    }
    for (int i = 0; i < count; ++i) {
        glActiveTexture(GL_TEXTURE1 + i);
        glBindTexture(GL_TEXTURE_2D, layerTextures[layers[i]]->getName());
    }
    // Unit 0 is made active again, so that later binds, such as the sprite's own texture, do not
    // replace a layer.
    glActiveTexture(GL_TEXTURE0);
}

void TABLE_MIXER::UnbindUnits(int count) {
    for (int i = 0; i < count; ++i) {
        glActiveTexture(GL_TEXTURE1 + i);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Makes the half-float target the first time a frame has more lit layers than one pass can take;
// tables that never do so spend no memory on it.
bool TABLE_MIXER::PrepareAccumulation() {
    if (accumulationFramebuffer != 0) {
        return true;
    }
    if (!HasFramebuffers()) {
        return false;
    }
    // The target takes the first map's size in pixels, so that the accumulate passes write one
    // texel for each map texel.
    const GLsizei width = static_cast<GLsizei>(layerTextures[0]->getPixelsWide());
    const GLsizei height = static_cast<GLsizei>(layerTextures[0]->getPixelsHigh());
    glGenTextures(1, &accumulationTexture);
    glBindTexture(GL_TEXTURE_2D, accumulationTexture);
    // The default minifying filter expects mipmaps, which this texture does not have; without this
    // setting it would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F_ARB, width, height, 0, GL_RGBA, GL_HALF_FLOAT_ARB,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &accumulationFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, accumulationFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, accumulationTexture,
                           0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return complete;
}

void TABLE_MIXER::draw() {
    if (baseSprite == nullptr) {
        return;
    }
    // Layers at zero add nothing, so they are dropped and cost no unit or texture read. A table of
    // 40 layers with 10 lit still fits a single pass of 15.
    activeLayers.clear();
    for (std::uint32_t i = 0; i < layerIntensities.size(); ++i) {
        if (layerIntensities[i] != 0.0f) {
            activeLayers.push_back(i);
        }
    }
    const int active = static_cast<int>(activeLayers.size());
    // Recovers the limit from the table made in the constructor, which has one slot more than the
    // limit, without asking the driver in each frame.
    const int perPass = static_cast<int>(mixPrograms.size()) - 1;
    // The mix writes alpha 1.0 everywhere, so blending could change nothing but the cost.
    const ccBlendFunc replace{GL_ONE, GL_ZERO};
    if (active <= perPass) {
        CCGLProgram* program = Program(PassKind::Mix, active);
        BindLayers(activeLayers.data(), active, program);
        baseSprite->setShaderProgram(program);
        baseSprite->setBlendFunc(replace);
        baseSprite->draw();
        UnbindUnits(active);
        lastPassCount = 1;
        return;
    }
    if (perPass < 1 || !PrepareAccumulation()) {
        return;  // refused before the node was made (DriverCanMix)
    }
    // The additive passes: the first replaces the target, the others add to it. Nothing of the
    // window's state (viewport, scissor of a partial redraw, blending) may reach them.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, accumulationFramebuffer);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, static_cast<GLsizei>(layerTextures[0]->getPixelsWide()),
               static_cast<GLsizei>(layerTextures[0]->getPixelsHigh()));
    int passes = 0;
    // With 35 lit layers and 15 a pass, the passes take 15, 15 and 5 layers.
    for (int first = 0; first < active; first += perPass) {
        const int count = active - first < perPass ? active - first : perPass;
        CCGLProgram* program = Program(PassKind::Accumulate, count);
        BindLayers(activeLayers.data() + first, count, program);
        baseSprite->setShaderProgram(program);
        // Replacing in the first pass overwrites the sum left by the previous frame, so no clear
        // is needed; the following passes add one to one.
        baseSprite->setBlendFunc(first == 0 ? replace : ccBlendFunc{GL_ONE, GL_ONE});
        baseSprite->draw();
        UnbindUnits(count);
        ++passes;
    }
    // The caller's framebuffer, viewport and scissor test return before the finish pass, which
    // draws to the caller's target and must respect a partial redraw. The scissor box was never
    // changed, so enabling the test is enough.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor) {
        glEnable(GL_SCISSOR_TEST);
    }
    CCGLProgram* finish = Program(PassKind::Finish, 1);
    finish->use();
    // The finish program reads the accumulated sum as layer1, which is tied to unit 1.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, accumulationTexture);
    glActiveTexture(GL_TEXTURE0);
    baseSprite->setShaderProgram(finish);
    baseSprite->setBlendFunc(replace);
    baseSprite->draw();
    // Also takes the accumulation texture off its unit, so that it is not left bound for sampling
    // when it is next rendered into.
    UnbindUnits(1);
    // Counts the finish pass as well: 35 lit layers at 15 a pass give 3 + 1 = 4.
    lastPassCount = passes + 1;
}
