// Decodes PNG, JPEG and TIFF into 8-bit RGBA or RGB pixels, first row = top of the picture, alpha
// not premultiplied. Truncated or malformed data fails (with a log line), never crashes; pictures
// beyond kMaxImageDimension, kMaxImageBytes or the picture limit (MaxPicturePixels,
// engine/platform/PictureLimit.h) are refused from the size the decoding library parsed, before
// any pixel buffer is allocated. The work is bounded too: no more than a few hundred JPEG scans,
// nothing inflated past a PNG's last row, no PNG ancillary chunk kept, no TIFF tile beyond its
// picture's size; a decode over such a bound fails like any other. Decoding touches no shared
// engine state, so it may run on any thread, and a decode can be cancelled from another thread.
#pragma once

#include <atomic>
#include <vector>

#include "engine/base/CCObject.h"

namespace cc {

class CCImage : public CCObject {
public:
    enum EImageFormat {
        kFmtJpg = 0,
        kFmtPng,
        kFmtTiff,
        kFmtWebp,
        kFmtRawData,
        kFmtUnKnown,
    };
    static constexpr int kMaxImageDimension = 16384;
    static constexpr unsigned long kMaxImageBytes = 256ul * 1024ul * 1024ul;

    CCImage();
    ~CCImage() override;

    // The path is used as given (callers resolve names through CCFileUtils first). The format is a
    // hint; the data's first bytes decide.
    bool initWithImageFile(const char* path, EImageFormat format = kFmtPng);
    // kFmtUnKnown detects: PNG (8-byte signature, data longer than 8 bytes), TIFF ("II"/"MM") and
    // JPEG (FF D8), the last two with data longer than 2 bytes. kFmtRawData takes RGBA8 pixels of
    // the given width and height.
    bool initWithImageData(const void* data, int dataLength, EImageFormat format = kFmtUnKnown,
                           int width = 0, int height = 0, int bitsPerComponent = 8);

    // A bound on the longest side of the pictures this object decodes from now on, tighter than
    // kMaxImageDimension (a downloaded banner has its own); 0 or more than kMaxImageDimension:
    // the general bound only. Checked on the decoder's own reading of the size.
    void setMaxPictureSide(int maxSide);
    // Ours: pictures without alpha decoded from now on get a fourth byte of 255 after each pixel
    // (hasAlpha stays false): the layout the GL driver copies into a texture as it is, where
    // three bytes a pixel are converted pixel by pixel on the uploading thread. Off by default.
    void setPadOpaquePixels(bool pad) { m_padOpaque = pad; }
    // Makes this object's decodes from now on give up soon after *cancel becomes true (it is
    // checked between rows, scans and reads of the compressed data), failing like an undecodable
    // picture with the line "... decode cancelled". The flag may be set from any thread and must
    // outlive every decode it is given to; null: decodes run to their end.
    void setCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }

    const unsigned char* getData() const { return m_data.empty() ? nullptr : m_data.data(); }
    int getDataLen() const { return static_cast<int>(m_data.size()); }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    bool hasAlpha() const { return m_hasAlpha; }
    // 4 with alpha or padding (setPadOpaquePixels), else 3.
    int getBytesPerPixel() const { return m_hasAlpha || m_padded ? 4 : 3; }
    // Ours: the colour of a picture with alpha multiplied by its alpha, in place, rounded as a
    // texture made from the straight pixels has it, so that the upload on another thread is a
    // copy (a worker does it for the prefetched pictures). Nothing for a picture without alpha;
    // once only.
    void premultiplyAlpha();
    // Whether premultiplyAlpha changed the pixels (false for decoded pictures until then).
    bool isPremultipliedAlpha() const { return m_premultiplied; }
    int getBitsPerComponent() const { return 8; }

private:
    void clear();
    void takePixels(std::vector<unsigned char>& pixels, int width, int height, bool hasAlpha,
                    bool padded);

    std::vector<unsigned char> m_data;
    int m_width = 0;
    int m_height = 0;
    bool m_hasAlpha = false;
    int m_maxSide = 0;
    bool m_padOpaque = false;
    bool m_padded = false;         // the pixels without alpha have a fourth byte of 255
    bool m_premultiplied = false;  // premultiplyAlpha has run over the pixels
    const std::atomic<bool>* m_cancel = nullptr;  // not owned; see setCancelFlag
};

}  // namespace cc
