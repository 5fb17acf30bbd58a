// GL textures: upload in the engine's pixel formats, and image conversion to them.
#include "engine/render/CCTexture2D.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <GL/glew.h>

#include "engine/base/CCLog.h"
#include "engine/render/CCImage.h"
#include "render/GLDraw.h"
#include "render/GLObject.h"

namespace cc {

namespace {
// Shared by all textures and read in initWithImage at the moment a picture with alpha is
// converted, so a change affects later conversions and leaves existing textures as they are.
CCTexture2DPixelFormat g_defaultAlphaPixelFormat = kCCTexture2DPixelFormat_Default;

// The three values glTexImage2D needs to store and read one pixel format. uploadRows uses only
// format and type, because the storage already exists by then.
struct GLFormat {
    GLint internalFormat;
    GLenum format;
    GLenum type;
};

// Doubles as the test of whether a format can be uploaded at all: false means no entry, as for the
// PVRTC formats, and leaves *out unwritten, so callers must not read it then.
bool glFormatFor(CCTexture2DPixelFormat pixelFormat, GLFormat* out) {
    switch (pixelFormat) {
        case kCCTexture2DPixelFormat_RGBA8888:
            *out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
            return true;
        case kCCTexture2DPixelFormat_RGB888:
            *out = {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE};
            return true;
        case kCCTexture2DPixelFormat_RGB565:
            *out = {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
            return true;
        case kCCTexture2DPixelFormat_A8:
            *out = {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE};
            return true;
        case kCCTexture2DPixelFormat_I8:
            *out = {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE};
            return true;
        case kCCTexture2DPixelFormat_AI88:
            *out = {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
            return true;
        case kCCTexture2DPixelFormat_RGBA4444:
            *out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
            return true;
        case kCCTexture2DPixelFormat_RGB5A1:
            *out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
            return true;
        // Half-float formats: an addition the system requires of its engine (its light maps).
        case kCCTexture2DPixelFormat_RGB16F:
            *out = {GL_RGB16F_ARB, GL_RGB, GL_HALF_FLOAT_ARB};
            return true;
        case kCCTexture2DPixelFormat_RGBA16F:
            *out = {GL_RGBA16F_ARB, GL_RGBA, GL_HALF_FLOAT_ARB};
            return true;
        default:
            return false;
    }
}

// v & (v - 1) clears the lowest set bit, which leaves zero only when there was just one: 64 & 63
// is 0, but 96 & 95 is 64. Zero has no set bit and needs its own test.
bool isPowerOfTwo(unsigned int v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Converts premultiplied RGBA8 pixels to the given format (one of the byte/short formats).
std::vector<unsigned char> convertRGBA8(const unsigned char* rgba, std::size_t pixels,
                                        CCTexture2DPixelFormat format) {
    // Filled pixel after pixel with no padding between rows, which is the packing that initTexture
    // sets the unpack alignment for.
    std::vector<unsigned char> out;
    auto put16 = [&out](std::uint16_t v) {
        // GL reads packed shorts in the machine's byte order.
        const std::size_t at = out.size();
        out.resize(at + 2);
        std::memcpy(&out[at], &v, 2);
    };
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned char r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2],
                            a = rgba[i * 4 + 3];
        switch (format) {
            case kCCTexture2DPixelFormat_RGB888:
                out.push_back(r);
                out.push_back(g);
                out.push_back(b);
                break;
            case kCCTexture2DPixelFormat_RGB565:
                // The low bits of each channel are cut off, not rounded: r 255, g 128, b 0 gives
                // 31 << 11 | 32 << 5 | 0, which is 0xFC00.
                put16(static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)));
                break;
            case kCCTexture2DPixelFormat_RGBA4444:
                // Four bits a channel with red on top: 255, 128, 0, 255 becomes 0xF80F.
                put16(static_cast<std::uint16_t>(((r >> 4) << 12) | ((g >> 4) << 8) |
                                                 ((b >> 4) << 4) | (a >> 4)));
                break;
            case kCCTexture2DPixelFormat_RGB5A1:
                // Alpha keeps only its top bit, so 127 becomes 0 and 128 becomes 1. The pixel 255,
                // 128, 0, 255 gives 0xFC01.
                put16(static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) |
                                                 ((b >> 3) << 1) | (a >> 7)));
                break;
            case kCCTexture2DPixelFormat_A8:
                out.push_back(a);
                break;
            case kCCTexture2DPixelFormat_I8:
                // The weights add up to 1000, so white stays 255 and pure red becomes 76. The
                // colours are already premultiplied, so the grey is too.
                out.push_back(static_cast<unsigned char>((r * 299 + g * 587 + b * 114) / 1000));
                break;
            case kCCTexture2DPixelFormat_AI88:
                // Grey first, then alpha: the byte order GL_LUMINANCE_ALPHA is read in.
                out.push_back(static_cast<unsigned char>((r * 299 + g * 587 + b * 114) / 1000));
                out.push_back(a);
                break;
            default:
                out.push_back(r);
                out.push_back(g);
                out.push_back(b);
                out.push_back(a);
                break;
        }
    }
    return out;
}
}  // namespace

struct CCTexture2D::GLObjects {
    GLObject texture{GLObject::kTexture};
};

// The holder exists from construction on, but it gets a generated texture name only when
// initTexture succeeds.
CCTexture2D::CCTexture2D() : m_gl(std::make_unique<GLObjects>()) {}

// Defaulted here, where GLObjects is a complete type, because destroying m_gl has to delete one.
CCTexture2D::~CCTexture2D() = default;

unsigned int CCTexture2D::getName() const {
    return m_gl->texture.get();
}

bool CCTexture2D::initWithData(const void* data, CCTexture2DPixelFormat pixelFormat,
                               unsigned int pixelsWide, unsigned int pixelsHigh,
                               const CCSize& contentSize) {
    // A null pointer would not fail in glTexImage2D: it would allocate storage and leave the
    // texels undefined. Callers who want that use initWithSize or initWithStorage.
    if (!data) {
        CCLog("CCTexture2D: no pixels to upload (%ux%u)", pixelsWide, pixelsHigh);
        return false;
    }
    return initTexture(data, pixelFormat, pixelsWide, pixelsHigh, contentSize);
}

bool CCTexture2D::initWithSize(CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                               unsigned int pixelsHigh, const CCSize& contentSize) {
    return initTexture(nullptr, pixelFormat, pixelsWide, pixelsHigh, contentSize);
}

// As initWithSize, with the content size equal to the pixel size. The texels are undefined until
// something writes them, for example uploadRows.
bool CCTexture2D::initWithStorage(CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                                  unsigned int pixelsHigh) {
    return initTexture(nullptr, pixelFormat, pixelsWide, pixelsHigh,
                       CCSize(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh)));
}

// Overwrites whole rows of an existing texture. The caller supplies rows * m_uPixelsWide pixels
// without gaps, laid out as rowLayout, which describes the data passed in and not the texture's
// own storage.
bool CCTexture2D::uploadRows(unsigned int firstRow, unsigned int rows, const void* pixels,
                             CCTexture2DPixelFormat rowLayout) {
    GLFormat layout;
    // The range is tested by subtraction because firstRow + rows could wrap around. With a height
    // of 100, firstRow 90 allows 10 rows and refuses 11. The test of firstRow comes first, so the
    // subtraction cannot go below zero.
    if (pixels == nullptr || !m_gl->texture || !glFormatFor(rowLayout, &layout) ||
        firstRow > m_uPixelsHigh || rows > m_uPixelsHigh - firstRow || !gl::hasCurrentContext()) {
        return false;
    }
    if (rows == 0) {
        return true;
    }
    // GL keeps an error until it is read, so without this loop the check after the upload could
    // fail for some earlier call.
    while (glGetError() != GL_NO_ERROR) {
        // Earlier errors are not ours to report.
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_gl->texture.get());
    // Needed for rows that are not a multiple of 4 bytes: three RGB888 pixels take 9 bytes, and
    // with alignment 4 GL would look for the next row at byte 12. The setting is context state, so
    // each upload sets its own.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(firstRow),
                    static_cast<GLsizei>(m_uPixelsWide), static_cast<GLsizei>(rows), layout.format,
                    layout.type, pixels);
    const GLenum error = glGetError();
    // Leaves texture unit 0 active with nothing bound; the earlier binding is not restored, so
    // code that relied on one must bind again.
    glBindTexture(GL_TEXTURE_2D, 0);
    return error == GL_NO_ERROR;
}

// The common end of all the init methods. The new texture is built in a local and the members take
// it over only after GL reports no error, so a failed call keeps the previous texture, format and
// sizes.
bool CCTexture2D::initTexture(const void* data, CCTexture2DPixelFormat pixelFormat,
                              unsigned int pixelsWide, unsigned int pixelsHigh,
                              const CCSize& contentSize) {
    // Cleared on each call, so initWithImage can set it only after this has returned.
    m_bOpaque = false;
    GLFormat glFormat;
    if (!glFormatFor(pixelFormat, &glFormat)) {
        CCLog("CCTexture2D: pixel format %d cannot be uploaded", static_cast<int>(pixelFormat));
        return false;
    }
    if (!gl::hasCurrentContext()) {
        CCLog("CCTexture2D: no GL context to upload a texture into");
        return false;
    }
    if (pixelsWide == 0 || pixelsHigh == 0) {
        CCLog("CCTexture2D: no pixels to upload (%ux%u)", pixelsWide, pixelsHigh);
        return false;
    }
    while (glGetError() != GL_NO_ERROR) {
        // Earlier errors are not ours to report.
    }
    // Rows are packed without gaps: alignment 4 only where every row is a whole number of words
    // (power-of-two sizes whose rows are multiples of 4 bytes), 1 otherwise.
    const unsigned int rowBytes = pixelsWide * bitsPerPixelForFormat(pixelFormat) / 8;
    // For RGB888, a 64x64 texture has rows of 192 bytes and gets alignment 4, while a 2x2 one has
    // rows of 6 bytes and gets 1.
    const bool wordRows = isPowerOfTwo(pixelsWide) && isPowerOfTwo(pixelsHigh) && rowBytes % 4 == 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, wordRows ? 4 : 1);

    GLuint name = 0;
    glGenTextures(1, &name);
    GLObject texture(GLObject::kTexture, name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    // The GL default for minifying reads mipmaps, and only level 0 is uploaded here; without this
    // filter the texture would be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Keeps linear filtering at the border from blending in texels of the opposite edge, as the
    // default repeat mode would.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, glFormat.internalFormat, static_cast<GLsizei>(pixelsWide),
                 static_cast<GLsizei>(pixelsHigh), 0, glFormat.format, glFormat.type, data);
    const GLenum error = glGetError();
    glBindTexture(GL_TEXTURE_2D, 0);
    // Reached, for example, when the size is above the driver's limit or memory runs out.
    if (error != GL_NO_ERROR) {
        CCLog("CCTexture2D: upload of a %ux%u %s texture failed (GL error 0x%04x)", pixelsWide,
              pixelsHigh, stringForFormat(pixelFormat), error);
        return false;
    }
    m_gl->texture = std::move(texture);
    m_ePixelFormat = pixelFormat;
    m_uPixelsWide = pixelsWide;
    m_uPixelsHigh = pixelsHigh;
    m_tContentSize = contentSize;
    // The data is taken as not premultiplied; initWithImage sets the flag after its own upload.
    m_bHasPremultipliedAlpha = false;
    return true;
}

// Answers for the format, not for the picture: an opaque picture padded to RGBA8888 gives true
// here although its m_bOpaque is set. Formats not listed count as having alpha.
bool CCTexture2D::formatHasAlpha(CCTexture2DPixelFormat format) {
    switch (format) {
        case kCCTexture2DPixelFormat_RGB888:
        case kCCTexture2DPixelFormat_RGB565:
        case kCCTexture2DPixelFormat_I8:
        case kCCTexture2DPixelFormat_RGB16F:
            return false;
        default:
            return true;
    }
}

// Pictures without alpha go up unchanged. Those with alpha are premultiplied if needed, converted
// to the default alpha format and then uploaded.
bool CCTexture2D::initWithImage(CCImage* image) {
    if (!image || !image->getData() || image->getWidth() <= 0 || image->getHeight() <= 0) {
        CCLog("CCTexture2D: no image to make a texture from");
        return false;
    }
    const unsigned int width = static_cast<unsigned int>(image->getWidth());
    const unsigned int height = static_cast<unsigned int>(image->getHeight());
    // Widened before multiplying, so the product is formed in std::size_t and not in unsigned int.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    const CCSize size(static_cast<float>(width), static_cast<float>(height));
    if (!image->hasAlpha()) {
        // Padded pixels (CCImage::setPadOpaquePixels) go up as they are, into four-channel
        // storage, alpha 255; straight alpha as for RGB888, so they blend the same. A picture
        // without alpha is opaque whatever layout its texels have.
        const CCTexture2DPixelFormat opaqueFormat = image->getBytesPerPixel() == 4
                                                        ? kCCTexture2DPixelFormat_RGBA8888
                                                        : kCCTexture2DPixelFormat_RGB888;
        const bool ok = initWithData(image->getData(), opaqueFormat, width, height, size);
        m_bOpaque = ok;
        return ok;
    }
    // Premultiplied here, unless a worker did it already (the same rounding).
    std::vector<unsigned char> premultipliedHere;
    const unsigned char* premultiplied = image->getData();
    if (!image->isPremultipliedAlpha()) {
        const unsigned char* source = image->getData();
        premultipliedHere.resize(pixels * 4);
        for (std::size_t i = 0; i < pixels; ++i) {
            const unsigned int a = source[i * 4 + 3];
            for (int c = 0; c < 3; ++c) {
                // Adding 127 rounds to the nearest value: 201 at alpha 128 is 100.89 and becomes
                // 101, where plain division would give 100.
                premultipliedHere[i * 4 + c] =
                    static_cast<unsigned char>((source[i * 4 + c] * a + 127) / 255);
            }
            premultipliedHere[i * 4 + 3] = static_cast<unsigned char>(a);
        }
        premultiplied = premultipliedHere.data();
    }
    CCTexture2DPixelFormat format = g_defaultAlphaPixelFormat;
    GLFormat unused;
    // The float formats are named because glFormatFor accepts them, yet convertRGBA8 would give
    // them four bytes a pixel where the upload reads six or eight.
    if (format == kCCTexture2DPixelFormat_RGB16F || format == kCCTexture2DPixelFormat_RGBA16F ||
        !glFormatFor(format, &unused)) {
        // Decoded pictures are 8-bit: the float and compressed formats are not conversion targets.
        format = kCCTexture2DPixelFormat_RGBA8888;
    }
    bool ok;
    if (format == kCCTexture2DPixelFormat_RGBA8888) {
        ok = initWithData(premultiplied, format, width, height, size);
    } else {
        // Must outlive the upload, which reads straight from its buffer.
        const std::vector<unsigned char> converted = convertRGBA8(premultiplied, pixels, format);
        ok = initWithData(converted.data(), format, width, height, size);
    }
    // Has to follow initWithData, since initTexture clears the flag.
    if (ok) {
        m_bHasPremultipliedAlpha = true;
    }
    return ok;
}

// Filters belong to the GL texture, so this does nothing before a successful init.
void CCTexture2D::setAntiAliasTexParameters() {
    if (!m_gl->texture || !gl::hasCurrentContext()) {
        return;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_gl->texture.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// Takes the nearest texel without blending. Each successful init makes a new GL texture with
// linear filters, so call this again afterwards.
void CCTexture2D::setAliasTexParameters() {
    if (!m_gl->texture || !gl::hasCurrentContext()) {
        return;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_gl->texture.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

const char* CCTexture2D::stringForFormat() const {
    return stringForFormat(m_ePixelFormat);
}

const char* CCTexture2D::stringForFormat(CCTexture2DPixelFormat format) {
    switch (format) {
        case kCCTexture2DPixelFormat_RGBA8888:
            return "RGBA8888";
        case kCCTexture2DPixelFormat_RGB888:
            return "RGB888";
        case kCCTexture2DPixelFormat_RGB565:
            return "RGB565";
        case kCCTexture2DPixelFormat_A8:
            return "A8";
        case kCCTexture2DPixelFormat_I8:
            return "I8";
        case kCCTexture2DPixelFormat_AI88:
            return "AI88";
        case kCCTexture2DPixelFormat_RGBA4444:
            return "RGBA4444";
        case kCCTexture2DPixelFormat_RGB5A1:
            return "RGB5A1";
        case kCCTexture2DPixelFormat_PVRTC4:
            return "PVRTC4";
        case kCCTexture2DPixelFormat_PVRTC2:
            return "PVRTC2";
        // Half-float formats: an addition the system requires of its engine.
        case kCCTexture2DPixelFormat_RGB16F:
            return "RGB16f";
        case kCCTexture2DPixelFormat_RGBA16F:
            return "RGBA16f";
    }
    return "unknown";
}

unsigned int CCTexture2D::bitsPerPixelForFormat() const {
    return bitsPerPixelForFormat(m_ePixelFormat);
}

// Counted in bits because the PVRTC formats use less than a byte a pixel. initTexture derives its
// row length from this, so a value here must match the type in glFormatFor: RGB16F is three
// channels of 16 bits, 48.
unsigned int CCTexture2D::bitsPerPixelForFormat(CCTexture2DPixelFormat format) {
    switch (format) {
        case kCCTexture2DPixelFormat_RGBA8888:
            return 32;
        case kCCTexture2DPixelFormat_RGB888:
            return 24;
        case kCCTexture2DPixelFormat_RGB565:
        case kCCTexture2DPixelFormat_AI88:
        case kCCTexture2DPixelFormat_RGBA4444:
        case kCCTexture2DPixelFormat_RGB5A1:
            return 16;
        case kCCTexture2DPixelFormat_A8:
        case kCCTexture2DPixelFormat_I8:
            return 8;
        case kCCTexture2DPixelFormat_PVRTC4:
            return 4;
        case kCCTexture2DPixelFormat_PVRTC2:
            return 2;
        case kCCTexture2DPixelFormat_RGB16F:
            return 48;
        case kCCTexture2DPixelFormat_RGBA16F:
            return 64;
    }
    return 0;
}

// Any value is accepted; initWithImage falls back to RGBA8888 for one it cannot convert to.
void CCTexture2D::setDefaultAlphaPixelFormat(CCTexture2DPixelFormat format) {
    g_defaultAlphaPixelFormat = format;
}

CCTexture2DPixelFormat CCTexture2D::defaultAlphaPixelFormat() {
    return g_defaultAlphaPixelFormat;
}

}  // namespace cc
