// Private to the engine: renders one line of text with FreeType into an 8-bit coverage bitmap,
// the font found through fontconfig (a family that is not installed falls back to the best match).
#pragma once

#include <string>
#include <vector>

namespace cc {

struct RasterizedText {
    int width = 0;                        // pixels; 0 for empty text
    int height = 0;                       // the font's line height in pixels
    std::vector<unsigned char> coverage;  // width x height, first row = top
    std::string fontFile;
};

// False only when no font at all can be found or opened.
bool RasterizeText(const std::string& utf8Text, const std::string& family, float pixelSize,
                   RasterizedText* out);

}  // namespace cc
