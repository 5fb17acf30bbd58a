// One line of text through FreeType, in a font file the platform room finds.
#include "render/TextRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/base/CCLog.h"
#include "platform/OperatingSystem.h"

namespace cc {

namespace {

// UTF-8 to code points; a malformed byte becomes U+FFFD.
std::vector<std::uint32_t> decodeUtf8(const std::string& text) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow: 110xxxxx one, 1110xxxx two,
        // 11110xxx three. Anything else, such as a continuation byte with no lead, gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Also catches a sequence cut off by the end of the text, so the loop below never reads
        // past it.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte. For E2 82 AC, extra is 2 and the mask
        // 0x0F: cp goes from 0x2 to 0x82 to 0x20AC, the euro sign.
        std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // After a broken sequence only the lead byte is skipped, so a valid character right behind
        // it is still decoded.
        i += ok ? static_cast<std::size_t>(extra) + 1 : 1;
    }
    return out;
}

}  // namespace

bool RasterizeText(const std::string& utf8Text, const std::string& family, float pixelSize,
                   RasterizedText* out) {
    *out = RasterizedText();
    const std::string fontFile = os::systemFontFile(family);
    if (fontFile.empty()) {
        CCLog("CCLabelTTF: no font found for \"%s\"", family.c_str());
        return false;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        CCLog("CCLabelTTF: FreeType could not start");
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontFile.c_str(), 0, &face) != 0) {
        CCLog("CCLabelTTF: cannot open font file %s", fontFile.c_str());
        FT_Done_FreeType(library);
        return false;
    }
    const FT_UInt size = static_cast<FT_UInt>(std::max(1.0f, std::round(pixelSize)));
    FT_Set_Pixel_Sizes(face, 0, size);
    // FreeType gives these metrics in 1/64 pixel, and the descender is negative below the
    // baseline. An ascender of 960 and a descender of -256 become 15 and 4, a height of 19.
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
    out->height = std::max(1, ascender + descender);
    out->fontFile = fontFile;

    // First pass measures the pen advance, the second draws into the bitmap.
    const std::vector<std::uint32_t> codes = decodeUtf8(utf8Text);
    for (int pass = 0; pass < 2; ++pass) {
        int pen = 0;
        for (std::uint32_t code : codes) {
            if (FT_Load_Char(face, code, pass == 0 ? FT_LOAD_DEFAULT : FT_LOAD_RENDER) != 0) {
                // A character that fails to load is left out and takes no room on the line.
                continue;
            }
            const FT_GlyphSlot glyph = face->glyph;
            if (pass == 1) {
                const FT_Bitmap& bitmap = glyph->bitmap;
                const int x0 = pen + glyph->bitmap_left;
                // bitmap_top counts up from the baseline, which lies `ascender` rows below the
                // top: with ascender 15 and bitmap_top 10 the glyph starts at row 5.
                const int y0 = ascender - glyph->bitmap_top;
                for (unsigned int row = 0; row < bitmap.rows; ++row) {
                    const int y = y0 + static_cast<int>(row);
                    if (y < 0 || y >= out->height) {
                        continue;
                    }
                    for (unsigned int col = 0; col < bitmap.width; ++col) {
                        const int x = x0 + static_cast<int>(col);
                        // A glyph may reach left of its pen position or beyond the summed
                        // advances; what falls outside the bitmap is cut off.
                        if (x < 0 || x >= out->width) {
                            continue;
                        }
                        const unsigned char value = bitmap.buffer[row * bitmap.pitch + col];
                        unsigned char& dst =
                            out->coverage[static_cast<std::size_t>(y) * out->width + x];
                        // Neighbouring glyph boxes can overlap, and keeping the larger value stops
                        // the empty part of one from erasing the other.
                        dst = std::max(dst, value);
                    }
                }
            }
            pen += static_cast<int>(glyph->advance.x >> 6);
        }
        if (pass == 0) {
            // The second pass needs the buffer at its final size. Empty text gives width 0 and no
            // coverage, yet still counts as success.
            out->width = pen;
            out->coverage.assign(static_cast<std::size_t>(out->width) * out->height, 0);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

}  // namespace cc
