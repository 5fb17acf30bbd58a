// Sprites: a textured quad drawn with the position-texture-colour program.
#include "engine/nodes/CCSprite.h"

#include "engine/base/CCLog.h"
#include "engine/nodes/CCDirector.h"
#include "engine/render/CCGLProgram.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "render/GLDraw.h"

namespace cc {

// Draws a textured rectangle from a quad of four vertices, which is rebuilt whenever the texture,
// the rectangle, the colour or the opacity is set. The create functions lead into an init method
// that first prepares an empty sprite and then puts in the texture and rectangle. Those setters
// store their value before calling updateQuad(), so draw() only has to set the GL state and submit
// m_sQuad. The sprite holds one reference to its texture, taken in setTexture() and dropped in the
// destructor.
CCSprite::CCSprite() {}

CCSprite::~CCSprite() {
    CC_SAFE_RELEASE_NULL(m_pobTexture);
}

CCSprite* CCSprite::create() {
    CCSprite* sprite = new CCSprite();
    return AutoreleasedIfInitialised(sprite, sprite->init());
}

CCSprite* CCSprite::create(const char* fileName) {
    CCSprite* sprite = new CCSprite();
    return AutoreleasedIfInitialised(sprite, sprite->initWithFile(fileName));
}

CCSprite* CCSprite::createWithTexture(CCTexture2D* texture) {
    CCSprite* sprite = new CCSprite();
    return AutoreleasedIfInitialised(sprite, sprite->initWithTexture(texture));
}

bool CCSprite::init() {
    if (!CCNodeRGBA::init()) {
        return false;
    }
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    // Null without a GL context; draw() then draws nothing.
    setShaderProgram(CCShaderCache::sharedShaderCache()->positionTextureColor());
    setTexture(nullptr);
    setTextureRect(CCRectZero);
    return true;
}

bool CCSprite::initWithTexture(CCTexture2D* texture) {
    if (!texture) {
        return false;
    }
    // The rectangle is in points and covers the whole picture; updateQuad() scales it to pixels.
    const CCSize size = texture->getContentSize();
    return initWithTexture(texture, CCRect(0, 0, size.width, size.height));
}

bool CCSprite::initWithTexture(CCTexture2D* texture, const CCRect& rectInPoints) {
    // init() has to run before the texture is set, because it resets the texture to null and the
    // rectangle to zero.
    if (!texture || !init()) {
        return false;
    }
    setTexture(texture);
    setTextureRect(rectInPoints);
    return true;
}

bool CCSprite::initWithFile(const char* fileName) {
    if (!fileName || !*fileName) {
        CCLog("CCSprite: no picture file name given");
        return false;
    }
    // The texture cache logs why a picture could not be had; the sprite names the file again
    // so that the line says which sprite went missing.
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(fileName);
    if (!texture) {
        CCLog("CCSprite: cannot create a sprite from \"%s\"", fileName);
        return false;
    }
    return initWithTexture(texture);
}

// The blend function is chosen anew on every call, even for the same texture, so a caller's own
// blend function must be set afterwards.
void CCSprite::setTexture(CCTexture2D* texture) {
    if (texture != m_pobTexture) {
        CC_SAFE_RETAIN(texture);
        CC_SAFE_RELEASE(m_pobTexture);
        m_pobTexture = texture;
        markDamaged();
    }
    // Premultiplied textures blend with ONE; straight alpha with SRC_ALPHA.
    if (!texture || texture->hasPremultipliedAlpha()) {
        setBlendFunc(ccBlendFunc{CC_BLEND_SRC, CC_BLEND_DST});
    } else {
        setBlendFunc(ccBlendFunc{CC_GL_SRC_ALPHA, CC_GL_ONE_MINUS_SRC_ALPHA});
    }
    updateQuad();
}

void CCSprite::setTextureRect(const CCRect& rectInPoints) {
    changeMarkingDamage(!rectInPoints.equals(m_obRect), [&] { m_obRect = rectInPoints; });
    setContentSize(rectInPoints.size);
    updateQuad();
}

void CCSprite::setBlendFunc(const ccBlendFunc& blend) {
    if (blend.src != m_sBlendFunc.src || blend.dst != m_sBlendFunc.dst) {
        m_sBlendFunc = blend;
        markDamaged();
    }
}

void CCSprite::setColor(const ccColor3B& color) {
    CCNodeRGBA::setColor(color);
    updateQuad();
}

// For a premultiplied texture the opacity also scales red, green and blue, so the whole vertex
// colour is rebuilt.
void CCSprite::setOpacity(unsigned char opacity) {
    CCNodeRGBA::setOpacity(opacity);
    updateQuad();
}

void CCSprite::updateQuad() {
    const float w = m_obRect.size.width;
    const float h = m_obRect.size.height;
    auto setVertex = [](ccV3F_C4B_T2F& v, float x, float y) {
        v.vertices[0] = x;
        v.vertices[1] = y;
        v.vertices[2] = 0;
    };
    setVertex(m_sQuad.bl, 0, 0);
    setVertex(m_sQuad.br, w, 0);
    setVertex(m_sQuad.tl, 0, h);
    setVertex(m_sQuad.tr, w, h);

    // Texture coordinates: the texture's first row (t = 0) is the top of the picture, and the
    // rectangle's origin is its top-left corner.
    float left = 0, right = 1, top = 0, bottom = 1;
    // Without a texture that has pixels the coordinates stay at 0 to 1, which also keeps zero out
    // of the divisions.
    if (m_pobTexture && m_pobTexture->getPixelsWide() > 0 && m_pobTexture->getPixelsHigh() > 0) {
        const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
        const float pw = static_cast<float>(m_pobTexture->getPixelsWide());
        const float ph = static_cast<float>(m_pobTexture->getPixelsHigh());
        // With a scale of 2 and a 200 by 400 pixel texture, a rectangle at (10, 20) of size 30 by
        // 40 gives left 0.1, right 0.4, top 0.1 and bottom 0.3.
        left = m_obRect.origin.x * scale / pw;
        right = (m_obRect.origin.x + w) * scale / pw;
        top = m_obRect.origin.y * scale / ph;
        bottom = (m_obRect.origin.y + h) * scale / ph;
    }
    auto setTex = [](ccV3F_C4B_T2F& v, float s, float t) {
        v.texCoords[0] = s;
        v.texCoords[1] = t;
    };
    setTex(m_sQuad.bl, left, bottom);
    setTex(m_sQuad.br, right, bottom);
    setTex(m_sQuad.tl, left, top);
    setTex(m_sQuad.tr, right, top);

    unsigned char colour[4] = {m_tColor.r, m_tColor.g, m_tColor.b, m_cOpacity};
    if (m_pobTexture && m_pobTexture->hasPremultipliedAlpha()) {
        for (int c = 0; c < 3; ++c) {
            // The product is computed as int and the division rounds down: 200 at opacity 128
            // becomes 25600 / 255 = 100.
            colour[c] = static_cast<unsigned char>(colour[c] * m_cOpacity / 255);
        }
    }
    for (ccV3F_C4B_T2F* v : {&m_sQuad.bl, &m_sQuad.br, &m_sQuad.tl, &m_sQuad.tr}) {
        for (int c = 0; c < 4; ++c) {
            v->colors[c] = colour[c];
        }
    }
}

bool CCSprite::coversContentBoxOpaquely() const {
    // True only if every condition for an opaque result holds. The program is compared with the
    // shared one because another shader could write any alpha; the null tests come first since
    // isOpaque() is called on the texture.
    return m_pShaderProgram != nullptr && m_pobTexture != nullptr && m_pobTexture->isOpaque() &&
           m_cOpacity == 255 && ccBlendKeepsOpaqueSource(m_sBlendFunc) &&
           m_pShaderProgram == CCShaderCache::sharedShaderCache()->positionTextureColor();
}

void CCSprite::draw() {
    if (!m_pShaderProgram || !gl::hasCurrentContext()) {
        return;
    }
    m_pShaderProgram->use();
    m_pShaderProgram->setUniformsForBuiltins();
    gl::blendFunc(m_sBlendFunc.src, m_sBlendFunc.dst);
    // Binding name 0 keeps a sprite without a texture from showing whichever texture was bound
    // before.
    gl::bindTexture2D(m_pobTexture ? m_pobTexture->getName() : 0);
    gl::drawQuad(m_sQuad);
}

}  // namespace cc
