// Ours: a picture already decoded in memory uploaded into a texture band after band, each call
// until a deadline, so that a large picture never holds the main thread over a whole frame. The
// texture is handed out only once every row is up: nothing ever draws a half-uploaded texture.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "engine/render/CCTexture2D.h"

namespace cc {

class BANDED_UPLOAD {
public:
    using Clock = std::chrono::steady_clock;

    // pixels: width × height pixels laid out in rowLayout (RGBA8888: 4 bytes a pixel; RGBA16F:
    // four half floats), rows without gaps, first row on top; kept until every row is up. The
    // texture gets textureFormat. No GL here: the first Step allocates the texture.
    BANDED_UPLOAD(std::vector<unsigned char> pixels, CCTexture2DPixelFormat rowLayout,
                  unsigned int width, unsigned int height, CCTexture2DPixelFormat textureFormat);
    // Releases a texture nobody took.
    ~BANDED_UPLOAD();
    BANDED_UPLOAD(const BANDED_UPLOAD&) = delete;
    BANDED_UPLOAD& operator=(const BANDED_UPLOAD&) = delete;

    // Main thread, GL current. Allocates the texture, then uploads bands of rows, starting each
    // piece of work only while the deadline has not passed (a piece may end after it). True once
    // every row is up (at once, on later calls); false while rows remain or after a failure.
    // At most maxBands bands of rows go up in one call.
    bool Step(Clock::time_point deadline, unsigned int maxBands = ~0u);
    bool Complete() const { return m_complete; }
    // The pixels did not fit their size or layout, or GL refused the allocation or an upload.
    bool Failed() const { return m_failed; }
    // Complete only (null before, and after it was taken once): the texture with one reference
    // for the caller.
    CCTexture2D* TakeTexture();
    // Rows uploaded by one piece of work.
    unsigned int RowsPerBand() const { return m_rowsPerBand; }

private:
    std::vector<unsigned char> m_pixels;
    CCTexture2DPixelFormat m_rowLayout;
    CCTexture2DPixelFormat m_textureFormat;
    unsigned int m_width;
    unsigned int m_height;
    std::size_t m_rowBytes;
    unsigned int m_rowsPerBand;
    unsigned int m_nextRow = 0;
    bool m_failed = false;
    bool m_complete = false;
    CCTexture2D* m_texture = nullptr;  // one reference, until taken
};

}  // namespace cc
