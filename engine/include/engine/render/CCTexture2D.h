// A GL texture with its pixel format and content size. Formats 0-9 are the engine's standard ones;
// 10 and 11 are the half-float formats the lighting needs (an addition the system requires of its
// engine). Uploads use unpack alignment 4 when both sizes are powers of two, else 1; linear
// filtering, clamp-to-edge, no mipmaps.
#pragma once

#include <memory>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"

namespace cc {

class CCImage;

enum CCTexture2DPixelFormat {
    kCCTexture2DPixelFormat_RGBA8888 = 0,
    kCCTexture2DPixelFormat_RGB888 = 1,
    kCCTexture2DPixelFormat_RGB565 = 2,
    kCCTexture2DPixelFormat_A8 = 3,
    kCCTexture2DPixelFormat_I8 = 4,
    kCCTexture2DPixelFormat_AI88 = 5,
    kCCTexture2DPixelFormat_RGBA4444 = 6,
    kCCTexture2DPixelFormat_RGB5A1 = 7,
    kCCTexture2DPixelFormat_PVRTC4 = 8,
    kCCTexture2DPixelFormat_PVRTC2 = 9,
    // Added for the light maps: three / four 16-bit float channels, uploaded as GL_HALF_FLOAT.
    kCCTexture2DPixelFormat_RGB16F = 10,
    kCCTexture2DPixelFormat_RGBA16F = 11,
    kCCTexture2DPixelFormat_Default = kCCTexture2DPixelFormat_RGBA8888,
};

class CCTexture2D : public CCObject {
public:
    CCTexture2D();
    ~CCTexture2D() override;  // deletes the GL texture

    // Needs a current GL context. Rows in data follow each other without gaps, first row first
    // (it shows at the top of a sprite). False for formats it cannot upload or a GL error.
    bool initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                      unsigned int pixelsHigh, const CCSize& contentSize);
    // The same texture without pixels: storage whose content is undefined until the caller fills
    // it with glTexSubImage2D (rows first row first), so that a large picture can be uploaded in
    // parts without a full copy in memory.
    bool initWithSize(CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                      unsigned int pixelsHigh, const CCSize& contentSize);
    // Ours (banded uploads): storage allocated once for the format and size, without pixels,
    // content size = pixel size; uploadRows fills it. Formats as initWithData (RGB16F, RGBA16F
    // and RGBA8888 among them).
    bool initWithStorage(CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                         unsigned int pixelsHigh);
    // Ours: rows [firstRow, firstRow + rows) of the texture from pixels laid out in
    // rowLayout (its GL format and type; e.g. RGBA16F rows into an RGB16F texture), rows without
    // gaps, the first row on top. Needs a current GL context and initialised storage. False for
    // rows outside the texture, a layout that cannot be uploaded, or a GL error.
    bool uploadRows(unsigned int firstRow, unsigned int rows, const void* pixels,
                    CCTexture2DPixelFormat rowLayout);
    // Images with alpha are premultiplied and converted to the default alpha pixel format; images
    // without alpha become RGB888.
    bool initWithImage(CCImage* image);

    unsigned int getName() const;
    CCTexture2DPixelFormat getPixelFormat() const { return m_ePixelFormat; }
    unsigned int getPixelsWide() const { return m_uPixelsWide; }
    unsigned int getPixelsHigh() const { return m_uPixelsHigh; }
    const CCSize& getContentSize() const { return m_tContentSize; }
    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    // Every texel's alpha is 1: a format without alpha, or a picture that had none.
    bool isOpaque() const { return m_bOpaque || !formatHasAlpha(m_ePixelFormat); }
    // Ours: what rows uploaded into storage (initWithStorage) hold, as initWithImage records it
    // for a picture: premultiplied alpha, or a picture without alpha.
    void setPictureTraits(bool premultipliedAlpha, bool opaque) {
        m_bHasPremultipliedAlpha = premultipliedAlpha;
        m_bOpaque = opaque;
    }
    static bool formatHasAlpha(CCTexture2DPixelFormat format);

    void setAntiAliasTexParameters();  // linear min/mag
    void setAliasTexParameters();      // nearest min/mag

    const char* stringForFormat() const;
    static const char* stringForFormat(CCTexture2DPixelFormat format);
    unsigned int bitsPerPixelForFormat() const;
    static unsigned int bitsPerPixelForFormat(CCTexture2DPixelFormat format);

    static void setDefaultAlphaPixelFormat(CCTexture2DPixelFormat format);
    static CCTexture2DPixelFormat defaultAlphaPixelFormat();

private:
    bool initTexture(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                     unsigned int pixelsHigh, const CCSize& contentSize);
    // The GL texture, owned; its owner type is private to the engine.
    struct GLObjects;
    std::unique_ptr<GLObjects> m_gl;
    CCTexture2DPixelFormat m_ePixelFormat = kCCTexture2DPixelFormat_Default;
    unsigned int m_uPixelsWide = 0;
    unsigned int m_uPixelsHigh = 0;
    CCSize m_tContentSize;
    bool m_bHasPremultipliedAlpha = false;
    bool m_bOpaque = false;  // made from a picture without alpha
};

}  // namespace cc
