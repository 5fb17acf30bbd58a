// A textured quad. Its content size is the texture's content size (or the texture rectangle's);
// the texture's first row shows at the top. Sprites with alpha blend premultiplied alpha.
#pragma once

#include "engine/base/ccTypes.h"
#include "engine/nodes/CCNode.h"

namespace cc {

class CCTexture2D;

class CCSprite : public CCNodeRGBA {
public:
    CCSprite();
    ~CCSprite() override;
    static CCSprite* create();  // empty, autoreleased
    // Null (and a log line naming the file) when the picture cannot be found or decoded.
    static CCSprite* create(const char* fileName);
    static CCSprite* createWithTexture(CCTexture2D* texture);  // null for a null texture

    bool init() override;
    virtual bool initWithTexture(CCTexture2D* texture);  // false for a null texture
    virtual bool initWithTexture(CCTexture2D* texture, const CCRect& rectInPoints);
    virtual bool initWithFile(const char* fileName);

    CCTexture2D* getTexture() const { return m_pobTexture; }
    virtual void setTexture(CCTexture2D* texture);  // retains
    // The part of the texture shown, in points; the content size follows it.
    void setTextureRect(const CCRect& rectInPoints);
    const CCRect& getTextureRect() const { return m_obRect; }
    void setBlendFunc(const ccBlendFunc& blend);
    const ccBlendFunc& getBlendFunc() const { return m_sBlendFunc; }
    const ccV3F_C4B_T2F_Quad& getQuad() const { return m_sQuad; }

    void setColor(const ccColor3B& color) override;
    void setOpacity(unsigned char opacity) override;

    // Uses the sprite's shader program (the engine's position-texture-colour one unless replaced),
    // sets the built-in matrices, applies the blend function, binds the texture on unit 0 and draws
    // the quad as a triangle strip.
    void draw() override;
    bool drawsWithinContentBox() const override { return true; }  // the quad is the content
    // An opaque texture at full opacity, drawn by the engine's own program with a blend that
    // keeps an opaque colour as it is.
    bool coversContentBoxOpaquely() const override;

protected:
    void updateQuad();

    CCTexture2D* m_pobTexture = nullptr;
    CCRect m_obRect;
    ccBlendFunc m_sBlendFunc{CC_BLEND_SRC, CC_BLEND_DST};
    ccV3F_C4B_T2F_Quad m_sQuad{};
};

}  // namespace cc
