// Ours: uploading a decoded picture into a texture in bands of rows, each call until a deadline.
#include "engine/render/BandedUpload.h"

#include <algorithm>
#include <utility>

namespace cc {

namespace {
// About what the software driver copies in a millisecond: small enough to stop near the
// deadline, large enough that the per-call overhead stays negligible.
constexpr std::size_t BAND_BYTES = 2u * 1024u * 1024u;
}  // namespace

BANDED_UPLOAD::BANDED_UPLOAD(std::vector<unsigned char> pixels, CCTexture2DPixelFormat rowLayout,
                             unsigned int width, unsigned int height,
                             CCTexture2DPixelFormat textureFormat)
    : m_pixels(std::move(pixels)),
      m_rowLayout(rowLayout),
      m_textureFormat(textureFormat),
      m_width(width),
      m_height(height),
      m_rowBytes(static_cast<std::size_t>(width) * CCTexture2D::bitsPerPixelForFormat(rowLayout) /
                 8) {
    m_rowsPerBand = static_cast<unsigned int>(
        std::max<std::size_t>(1, m_rowBytes > 0 ? BAND_BYTES / m_rowBytes : 1));
    m_failed = width == 0 || height == 0 || m_rowBytes == 0 ||
               m_pixels.size() != m_rowBytes * static_cast<std::size_t>(height);
}

BANDED_UPLOAD::~BANDED_UPLOAD() {
    CC_SAFE_RELEASE(m_texture);
}

bool BANDED_UPLOAD::Step(Clock::time_point deadline, unsigned int maxBands) {
    if (m_failed) {
        return false;
    }
    if (m_complete) {
        return true;
    }
    if (m_texture == nullptr) {
        if (Clock::now() >= deadline) {
            return false;
        }
        m_texture = new CCTexture2D();
        if (!m_texture->initWithStorage(m_textureFormat, m_width, m_height)) {
            CC_SAFE_RELEASE_NULL(m_texture);
            m_failed = true;
            return false;
        }
    }
    for (unsigned int band = 0; band < maxBands && m_nextRow < m_height && Clock::now() < deadline;
         ++band) {
        const unsigned int rows = std::min(m_rowsPerBand, m_height - m_nextRow);
        if (!m_texture->uploadRows(m_nextRow, rows, m_pixels.data() + m_nextRow * m_rowBytes,
                                   m_rowLayout)) {
            m_failed = true;
            return false;
        }
        m_nextRow += rows;
    }
    if (m_nextRow == m_height) {
        // Every row is on the texture; the copy in memory is not needed any more.
        std::vector<unsigned char>().swap(m_pixels);
        m_complete = true;
        return true;
    }
    return false;
}

CCTexture2D* BANDED_UPLOAD::TakeTexture() {
    if (!Complete()) {
        return nullptr;
    }
    CCTexture2D* texture = m_texture;
    m_texture = nullptr;
    return texture;
}

}  // namespace cc
