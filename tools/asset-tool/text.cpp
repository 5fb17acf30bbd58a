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

static bool readable(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return f.good();
}

std::string findFontFile() {
    // fontconfig keeps global state; one lookup per process is enough.
    static std::once_flag once;
    static std::string found;
    std::call_once(once, [] {
        if (FcInit()) {
            FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"));
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result;
            FcPattern* match = FcFontMatch(nullptr, pattern, &result);
            if (match) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                    std::string path = reinterpret_cast<const char*>(file);
                    std::string lower;
                    for (char ch : path)
                        lower += static_cast<char>(std::tolower(ch));
                    // Only outline fonts of the sans family keep the pictures as designed.
                    if (readable(path) && (lower.find(".ttf") != std::string::npos ||
                                           lower.find(".otf") != std::string::npos))
                        found = path;
                }
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        if (found.empty()) {
            const char* fallbacks[] = {
                "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
                "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
                "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
            };
            for (const char* f : fallbacks) {
                if (readable(f)) {
                    found = f;
                    break;
                }
            }
        }
    });
    if (found.empty())
        throw std::runtime_error(
            "no usable font found: install fonts-dejavu-core (DejaVu Sans Bold) or another "
            "TrueType sans-serif font known to fontconfig");
    return found;
}

struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

Font::Font(const std::string& path) : impl_(new Impl) {
    if (FT_Init_FreeType(&impl_->library)) {
        delete impl_;
        throw std::runtime_error("FreeType could not be initialised");
    }
    if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face)) {
        FT_Done_FreeType(impl_->library);
        delete impl_;
        throw std::runtime_error("cannot load font " + path);
    }
}

Font::~Font() {
    FT_Done_Face(impl_->face);
    FT_Done_FreeType(impl_->library);
    delete impl_;
}

TextMask Font::render(const std::string& text, float capHeight) const {
    FT_Face face = impl_->face;
    // Cap height of DejaVu Sans is about 0.73 em.
    unsigned pixelSize = static_cast<unsigned>(std::max(4.0f, std::round(capHeight / 0.73f)));
    FT_Set_Pixel_Sizes(face, 0, pixelSize);

    struct Placed {
        std::vector<unsigned char> bits;
        int w, h, left, top;
        long penX;
    };
    std::vector<Placed> glyphs;
    long pen = 0;
    FT_UInt previous = 0;
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (char ch : text) {
        FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(ch));
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
            pen += k.x;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING))
            continue;
        FT_GlyphSlot g = face->glyph;
        Placed p;
        p.w = static_cast<int>(g->bitmap.width);
        p.h = static_cast<int>(g->bitmap.rows);
        p.left = g->bitmap_left;
        p.top = g->bitmap_top;
        p.penX = pen;
        p.bits.resize(static_cast<size_t>(p.w) * p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                p.bits[static_cast<size_t>(y) * p.w + x] =
                    g->bitmap.buffer[y * g->bitmap.pitch + x];
        if (p.w > 0 && p.h > 0) {
            int gx = static_cast<int>(pen >> 6) + p.left;
            minX = std::min(minX, gx);
            maxX = std::max(maxX, gx + p.w);
            minY = std::min(minY, -p.top);
            maxY = std::max(maxY, -p.top + p.h);
        }
        pen += g->advance.x;
        previous = index;
        glyphs.push_back(std::move(p));
    }
    TextMask mask;
    if (minX == INT_MAX)
        return mask;
    mask.width = maxX - minX;
    mask.height = maxY - minY;
    mask.coverage.assign(static_cast<size_t>(mask.width) * mask.height, 0.0f);
    for (const Placed& p : glyphs) {
        int ox = static_cast<int>(p.penX >> 6) + p.left - minX;
        int oy = -p.top - minY;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                float& dst = mask.coverage[static_cast<size_t>(oy + y) * mask.width + ox + x];
                dst = std::min(1.0f, dst + p.bits[static_cast<size_t>(y) * p.w + x] / 255.0f);
            }
    }
    return mask;
}

TextMask Font::renderFitting(const std::string& text, float capHeight, float maxWidth) const {
    TextMask m = render(text, capHeight);
    if (m.width > maxWidth && m.width > 0)
        m = render(text, capHeight * maxWidth / m.width);
    return m;
}

void drawTextCentred(Image& img, const TextMask& mask, Vec2 centre, const Color& c) {
    int ox = static_cast<int>(std::lround(centre.x - mask.width * 0.5f));
    int oy = static_cast<int>(std::lround(centre.y - mask.height * 0.5f));
    for (int y = 0; y < mask.height; ++y) {
        int iy = oy + y;
        if (iy < 0 || iy >= img.height())
            continue;
        for (int x = 0; x < mask.width; ++x) {
            int ix = ox + x;
            if (ix < 0 || ix >= img.width())
                continue;
            float cov = mask.coverage[static_cast<size_t>(y) * mask.width + x];
            if (cov > 0)
                img.blend(ix, iy, c, cov);
        }
    }
}

void drawTextShadowed(Image& img, const TextMask& mask, Vec2 centre, const Color& c,
                      const Color& shadow, Vec2 offset) {
    drawTextCentred(img, mask, centre + offset, shadow);
    drawTextCentred(img, mask, centre, c);
}

}  // namespace assettool
