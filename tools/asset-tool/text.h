// Text rendering for the asset tool: finds a font and turns a line of text into a coverage mask.
#pragma once

#include <string>
#include <vector>

#include "raster.h"

namespace assettool {

// Path of a bold sans-serif font (fontconfig first, then fixed fallback paths).
// Throws std::runtime_error with a clear message when none is found.
std::string findFontFile();

// One rendered line: coverage in [0, 1], tightly cropped to the ink.
struct TextMask {
    int width = 0, height = 0;
    std::vector<float> coverage;
};

// Each Font owns its own FreeType library, so one per thread is safe.
class Font {
public:
    explicit Font(const std::string& path);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Renders `text` (ASCII) with the capital letters about capHeight pixels tall.
    TextMask render(const std::string& text, float capHeight) const;
    // Renders so that the ink fits inside maxWidth × capHeight, shrinking when needed.
    TextMask renderFitting(const std::string& text, float capHeight, float maxWidth) const;

private:
    struct Impl;
    Impl* m_impl;
};

// Composites the mask with its ink box centred at `centre`.
void drawTextCentred(Image& image, const TextMask& mask, Vec2 centre, const Color& colour);
// Same with a drop shadow of colour `shadow` offset by `offset` pixels.
void drawTextShadowed(Image& image, const TextMask& mask, Vec2 centre, const Color& colour,
                      const Color& shadow, Vec2 offset);

}  // namespace assettool
