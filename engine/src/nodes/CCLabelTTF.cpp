// Text labels: a sprite whose texture is the rendered line of text, white with alpha.
#include "engine/nodes/CCLabelTTF.h"

#include <algorithm>
#include <vector>

#include "engine/render/CCTexture2D.h"
#include "render/TextRasterizer.h"

namespace cc {

CCLabelTTF::CCLabelTTF() {}
CCLabelTTF::~CCLabelTTF() {}

CCLabelTTF* CCLabelTTF::create(const char* text, const char* fontName, float fontSize) {
    CCLabelTTF* label = new CCLabelTTF();
    return AutoreleasedIfInitialised(label, label->initWithString(text, fontName, fontSize));
}

bool CCLabelTTF::initWithString(const char* text, const char* fontName, float fontSize) {
    if (!CCSprite::init()) {
        return false;
    }
    m_string = text ? text : "";
    m_fontName = fontName ? fontName : "";
    m_fontSize = fontSize;
    return updateTexture();
}

void CCLabelTTF::setString(const char* text) {
    const std::string value = text ? text : "";
    if (value == m_string && getTexture()) {
        return;
    }
    if (value != m_string) {
        m_string = value;
        markDamaged();
    }
    updateTexture();
}

bool CCLabelTTF::updateTexture() {
    RasterizedText raster;
    if (!RasterizeText(m_string, m_fontName, m_fontSize, &raster)) {
        return false;
    }
    // White text, straight alpha = glyph coverage. Empty text still gets a 1-pixel texture so
    // the label draws (nothing) like any other.
    const int texWidth = std::max(1, raster.width);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(texWidth) * raster.height * 4, 0);
    for (int y = 0; y < raster.height; ++y) {
        for (int x = 0; x < raster.width; ++x) {
            unsigned char* p = &rgba[(static_cast<std::size_t>(y) * texWidth + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = raster.coverage[static_cast<std::size_t>(y) * raster.width + x];
        }
    }
    const CCSize size(static_cast<float>(raster.width), static_cast<float>(raster.height));
    CCTexture2D* texture = new CCTexture2D();
    if (texture->initWithData(rgba.data(), kCCTexture2DPixelFormat_RGBA8888,
                              static_cast<unsigned int>(texWidth),
                              static_cast<unsigned int>(raster.height), size)) {
        setTexture(texture);
    } else {
        // No GL context: the label keeps its size and draws nothing.
        setTexture(nullptr);
    }
    texture->release();
    setTextureRect(CCRect(0, 0, size.width, size.height));
    return true;
}

}  // namespace cc
