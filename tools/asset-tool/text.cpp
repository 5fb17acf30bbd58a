// Font discovery through fontconfig and glyph rendering through FreeType.
#include "text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>
#include <cmath>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace assettool {

// Finds a bold sans-serif font file, renders text with it into coverage masks and blends those
// masks into images. The path from findFontFile can be given to a Font, whose render lays the
// glyphs out along a pen position and joins them into one mask cropped to the ink; drawTextCentred
// then places that mask by its centre. Rendering changes the size and glyph slot of the Font's
// single FreeType face, so two renders on the same Font must not overlap in time, although render
// is const.
static bool readable(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return file.good();
}

std::string findFontFile() {
    // fontconfig keeps global state; one lookup per process is enough.
    static std::once_flag once;
    // Keeps the outcome for the whole process. A failed search leaves it empty, so later calls
    // throw again without searching anew.
    static std::string found;
    std::call_once(once, [] {
        if (FcInit()) {
            FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"));
            // Both substitutions have to run before FcFontMatch, which expects a pattern completed
            // with the configuration's rules and the defaults.
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result;
            FcPattern* match = FcFontMatch(nullptr, pattern, &result);
            if (match) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                    // The string belongs to the match pattern, so it is copied before
                    // FcPatternDestroy frees it.
                    std::string path = reinterpret_cast<const char*>(file);
                    std::string lower;
                    for (char character : path) {
                        lower += static_cast<char>(std::tolower(character));
                    }
                    // Only outline fonts of the sans family keep the pictures as designed.
                    if (readable(path) && (lower.find(".ttf") != std::string::npos ||
                                           lower.find(".otf") != std::string::npos)) {
                        found = path;
                    }
                }
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        // Reached when fontconfig fails to start, finds nothing or offers an unsuitable file. The
        // first readable path wins, so the order of the list is the order of preference.
        if (found.empty()) {
            const char* fallbacks[] = {
                "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
                "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
                "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
            };
            for (const char* fallback : fallbacks) {
                if (readable(fallback)) {
                    found = fallback;
                    break;
                }
            }
        }
    });
    if (found.empty()) {
        throw std::runtime_error(
            "no usable font found: install fonts-dejavu-core (DejaVu Sans Bold) or another "
            "TrueType sans-serif font known to fontconfig");
    }
    return found;
}

struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

Font::Font(const std::string& path) : m_impl(new Impl) {
    if (FT_Init_FreeType(&m_impl->library)) {
        // A destructor does not run for an object whose constructor throws, so each failure path
        // frees by hand what has been set up so far.
        delete m_impl;
        throw std::runtime_error("FreeType could not be initialised");
    }
    if (FT_New_Face(m_impl->library, path.c_str(), 0, &m_impl->face)) {
        FT_Done_FreeType(m_impl->library);
        delete m_impl;
        throw std::runtime_error("cannot load font " + path);
    }
}

Font::~Font() {
    // The face belongs to the library and has to go first.
    FT_Done_Face(m_impl->face);
    FT_Done_FreeType(m_impl->library);
    delete m_impl;
}

TextMask Font::render(const std::string& text, float capHeight) const {
    FT_Face face = m_impl->face;
    // Cap height of DejaVu Sans is about 0.73 em.
    unsigned pixelSize = static_cast<unsigned>(std::max(4.0f, std::round(capHeight / 0.73f)));
    FT_Set_Pixel_Sizes(face, 0, pixelSize);

    struct Placed {
        std::vector<unsigned char> bits;
        int width, height, left, top;
        long penX;
    };
    std::vector<Placed> glyphs;
    // The pen counts in 1/64 pixel, as FreeType's advances and kerning do, so fractions add up
    // along the line and are dropped only when a glyph is placed: a pen of 100 is pixel 1.
    long pen = 0;
    FT_UInt previous = 0;
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (char character : text) {
        FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(character));
        // Index 0 is the missing glyph, and previous is 0 before the first character, so neither
        // case asks for kerning.
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector kerning;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kerning);
            pen += kerning.x;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING)) {
            continue;
        }
        FT_GlyphSlot slot = face->glyph;
        Placed glyph;
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.height = static_cast<int>(slot->bitmap.rows);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.penX = pen;
        // The bitmap is copied because the next FT_Load_Glyph reuses the slot. Rows are read by
        // pitch, which can exceed the width, and stored without padding.
        glyph.bits.resize(static_cast<size_t>(glyph.width) * glyph.height);
        for (int y = 0; y < glyph.height; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                glyph.bits[static_cast<size_t>(y) * glyph.width + x] =
                    slot->bitmap.buffer[y * slot->bitmap.pitch + x];
            }
        }
        if (glyph.width > 0 && glyph.height > 0) {
            int glyphX = static_cast<int>(pen >> 6) + glyph.left;
            minX = std::min(minX, glyphX);
            maxX = std::max(maxX, glyphX + glyph.width);
            // FreeType measures top upwards from the baseline while mask rows run downwards, hence
            // the minus sign: a top of 10 and a height of 12 cover rows -10 to 2.
            minY = std::min(minY, -glyph.top);
            maxY = std::max(maxY, -glyph.top + glyph.height);
        }
        pen += slot->advance.x;
        previous = index;
        glyphs.push_back(std::move(glyph));
    }
    TextMask mask;
    // No glyph left any ink, as with empty text or only spaces, so the untouched mask is returned
    // before the extents are used.
    if (minX == INT_MAX) {
        return mask;
    }
    mask.width = maxX - minX;
    mask.height = maxY - minY;
    mask.coverage.assign(static_cast<size_t>(mask.width) * mask.height, 0.0f);
    for (const Placed& glyph : glyphs) {
        int originX = static_cast<int>(glyph.penX >> 6) + glyph.left - minX;
        int originY = -glyph.top - minY;
        for (int y = 0; y < glyph.height; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                float& ink =
                    mask.coverage[static_cast<size_t>(originY + y) * mask.width + originX + x];
                // Neighbouring glyphs may overlap, so their ink is added and capped at full
                // coverage: 200 and 100 out of 255 give 1, not 1.18.
                ink = std::min(1.0f,
                               ink + glyph.bits[static_cast<size_t>(y) * glyph.width + x] / 255.0f);
            }
        }
    }
    return mask;
}

TextMask Font::renderFitting(const std::string& text, float capHeight, float maxWidth) const {
    TextMask mask = render(text, capHeight);
    if (mask.width > maxWidth && mask.width > 0) {
        // Scales the height by the excess width: a mask 200 wide at height 40 with a limit of 150
        // is rendered again at 30. Rendering afresh keeps edges sharper than shrinking the mask
        // would.
        mask = render(text, capHeight * maxWidth / mask.width);
    }
    return mask;
}

void drawTextCentred(Image& image, const TextMask& mask, Vec2 centre, const Color& colour) {
    int originX = static_cast<int>(std::lround(centre.x - mask.width * 0.5f));
    int originY = static_cast<int>(std::lround(centre.y - mask.height * 0.5f));
    for (int y = 0; y < mask.height; ++y) {
        int imageY = originY + y;
        // Clips row by row, and column by column below, so text may hang over any edge of the
        // image.
        if (imageY < 0 || imageY >= image.height()) {
            continue;
        }
        for (int x = 0; x < mask.width; ++x) {
            int imageX = originX + x;
            if (imageX < 0 || imageX >= image.width()) {
                continue;
            }
            float coverage = mask.coverage[static_cast<size_t>(y) * mask.width + x];
            if (coverage > 0) {
                image.blend(imageX, imageY, colour, coverage);
            }
        }
    }
}

void drawTextShadowed(Image& image, const TextMask& mask, Vec2 centre, const Color& colour,
                      const Color& shadow, Vec2 offset) {
    // The shadow goes first so that the text covers it where the two overlap.
    drawTextCentred(image, mask, centre + offset, shadow);
    drawTextCentred(image, mask, centre, colour);
}

}  // namespace assettool
