// A sprite showing one line of text rendered with FreeType. The font family is looked up through
// fontconfig; a family that is not installed falls back to fontconfig's best match.
#pragma once

#include <string>

#include "engine/nodes/CCSprite.h"

namespace cc {

class CCLabelTTF : public CCSprite {
public:
    CCLabelTTF();
    ~CCLabelTTF() override;
    // Autoreleased; null only when no font at all can be found.
    static CCLabelTTF* create(const char* text, const char* fontName, float fontSize);
    bool initWithString(const char* text, const char* fontName, float fontSize);
    void setString(const char* text);
    const char* getString() const { return m_string.c_str(); }
    const char* getFontName() const { return m_fontName.c_str(); }
    float getFontSize() const { return m_fontSize; }

private:
    bool updateTexture();
    std::string m_string;
    std::string m_fontName;
    float m_fontSize = 0;
};

}  // namespace cc
