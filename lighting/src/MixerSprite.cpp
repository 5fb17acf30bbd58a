// The light-mixing node: its shader sources, its texture slots and its per-frame draw.
#include "lighting/MixerSprite.h"

#include <GL/glew.h>

#include "engine/nodes/CCSprite.h"
#include "engine/render/CCGLProgram.h"
#include "engine/render/CCTexture2D.h"

using namespace cc;

const char MIX_VERTEX_SHADER[] = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = CC_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// The colour attribute is received but unused: the light maps alone make the picture, and the
// output is always opaque. An intensity of 0 removes a layer only because its texels are finite
// (0 × NaN and 0 × Inf are NaN, which the clamp turns black): the light-map decode gives NaN as 0
// and infinities as ±65504.
const char MIX_FRAGMENT_SHADER[] = R"(
#ifdef GL_ES
precision mediump float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

uniform vec4 intensities;
uniform sampler2D u_texture;
uniform sampler2D u_texture1;
uniform sampler2D u_texture2;
uniform sampler2D u_texture3;

const vec4 gamma = vec4(0.45, 0.45, 0.45, 1.0);

void main()
{
    vec4 sum = texture2D(u_texture, v_texCoord) * intensities.x
             + texture2D(u_texture1, v_texCoord) * intensities.y
             + texture2D(u_texture2, v_texCoord) * intensities.z
             + texture2D(u_texture3, v_texCoord) * intensities.w;
    vec4 color = pow(clamp(sum, 0.0, 1.0), gamma);
    color.a = 1.0;
    gl_FragColor = color;
}
)";

const char* const MIX_SAMPLER_NAMES[4] = {"u_texture", "u_texture1", "u_texture2", "u_texture3"};

MIXER_SPRITE::MIXER_SPRITE(CCTexture2D* firstTexture) {
    layerCount = 0;
    AddTexture(firstTexture);
    baseSprite = CCSprite::createWithTexture(firstTexture);
    if (baseSprite == nullptr) {
        return;  // no texture: an empty node that draws nothing
    }
    baseSprite->retain();
    setContentSize(baseSprite->getContentSize());
    setAnchorPoint(baseSprite->getAnchorPoint());
    mixProgram = new CCGLProgram();
    BuildMixProgram();
    baseSprite->setShaderProgram(mixProgram);
    // The mix writes alpha 1.0 everywhere, so blending could change nothing but the cost.
    baseSprite->setBlendFunc(ccBlendFunc{GL_ONE, GL_ZERO});
}

MIXER_SPRITE::~MIXER_SPRITE() {
    for (std::uint32_t i = 0; i < layerCount; ++i) {
        layerTextures[i]->release();
    }
    if (baseSprite != nullptr) {
        baseSprite->release();
    }
    if (mixProgram != nullptr) {
        mixProgram->release();
    }
}

void MIXER_SPRITE::AddTexture(CCTexture2D* texture) {
    if (texture == nullptr || layerCount >= MAX_LAYERS) {
        return;
    }
    layerTextures[layerCount] = texture;
    ++layerCount;
    texture->retain();
    markDamaged();
    SetIntensity(texture, 1.0f);
}

void MIXER_SPRITE::SetIntensity(CCTexture2D* texture, float value) {
    for (std::uint32_t i = 0; i < layerCount; ++i) {
        // The lighting step hands every intensity over each frame; only a new value is damage.
        if (layerTextures[i] == texture && layerIntensities[i] != value) {
            layerIntensities[i] = value;
            markDamaged();
        }
    }
}

void MIXER_SPRITE::EnableSmoothScaling() {
    markDamaged();
    if (baseSprite != nullptr && baseSprite->getTexture() != nullptr) {
        baseSprite->getTexture()->setAntiAliasTexParameters();
    }
    for (std::uint32_t i = 0; i < layerCount; ++i) {
        layerTextures[i]->setAntiAliasTexParameters();
    }
}

void MIXER_SPRITE::DisableSmoothScaling() {
    markDamaged();
    if (baseSprite != nullptr && baseSprite->getTexture() != nullptr) {
        baseSprite->getTexture()->setAliasTexParameters();
    }
    for (std::uint32_t i = 0; i < layerCount; ++i) {
        layerTextures[i]->setAliasTexParameters();
    }
}

void MIXER_SPRITE::BuildMixProgram() {
    mixProgram->reset();
    const bool compiled =
        mixProgram->initWithVertexShaderByteArray(MIX_VERTEX_SHADER, MIX_FRAGMENT_SHADER);
    mixProgram->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
    mixProgram->addAttribute(kCCAttributeNameColor, kCCVertexAttrib_Color);
    mixProgram->addAttribute(kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords);
    const bool linked = mixProgram->link();
    mixReady = compiled && linked;
    mixProgram->updateUniforms();
    mixProgram->use();
    for (int unit = 1; unit < static_cast<int>(MAX_LAYERS); ++unit) {
        const GLint location =
            glGetUniformLocation(mixProgram->getProgram(), MIX_SAMPLER_NAMES[unit]);
        mixProgram->setUniformLocationWith1i(location, unit);
    }
    intensitiesLocation = glGetUniformLocation(mixProgram->getProgram(), "intensities");
}

void MIXER_SPRITE::draw() {
    if (baseSprite == nullptr) {
        return;
    }
    mixProgram->use();
    mixProgram->setUniformLocationWith4f(intensitiesLocation, layerIntensities[0],
                                         layerIntensities[1], layerIntensities[2],
                                         layerIntensities[3]);
    // Direct GL calls: the engine's sprite drawing binds unit 0 only. Every unit used here is
    // emptied again after the quad, so no light map stays bound for whatever draws next.
    for (std::uint32_t i = 0; i < layerCount; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, layerTextures[i]->getName());
    }
    glActiveTexture(GL_TEXTURE0);

    baseSprite->draw();

    for (std::uint32_t i = 0; i < layerCount; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}
