// Fuzz harness: the light-map loader's decode step over the bytes of an OpenEXR file, with the
// limits a 1920x1080 desktop gives (16 million pixels, 16384 per side), decoded whole and again
// in bands of a few rows, in the four-channel layout the loader reads it in. The band buffer starts
// as NaN, which no decoded value may be (NaN and infinities become finite), so a value the decode
// left unwritten shows, whatever the two paths' buffers happened to hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "HdrDecode.h"

namespace {

// Bands of 5 rows, which cross the edges of every chunk height the format has.
constexpr int BAND_ROWS = 5;

class BandCollector : public HDR_BAND_SINK {
public:
    HDR_BAND_LAYOUT Layout() const override { return HDR_BAND_RGBA; }
    int Begin(std::int64_t width, std::int64_t height, int suggestedRows) override {
        if (begun_ || suggestedRows < 1 || suggestedRows > height) {
            std::abort();
        }
        begun_ = true;
        width_ = width;
        height_ = height;
        half unwritten;
        unwritten.setBits(0x7E5A);  // a NaN
        rgba.assign(static_cast<std::size_t>(width * height * 4), unwritten);
        return BAND_ROWS;
    }
    half* TakeBand(std::int64_t firstRow, int rows) override {
        if (!begun_ || firstRow != nextRow_ || rows < 1 || rows > BAND_ROWS ||
            firstRow + rows > height_) {
            std::abort();
        }
        return rgba.data() + firstRow * width_ * 4;
    }
    void BandDone(std::int64_t firstRow, int rows) override {
        if (firstRow != nextRow_) {
            std::abort();
        }
        nextRow_ += rows;
    }
    bool Complete() const { return begun_ && nextRow_ == height_; }
    // The whole decode's light in every pixel, and 1 beside it.
    bool Matches(const half* rgb) const {
        const half one(1.0f);
        for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
            if (std::memcmp(&rgba[i * 4], rgb + i * 3, 3 * sizeof(half)) != 0 ||
                rgba[i * 4 + 3].bits() != one.bits()) {
                return false;
            }
        }
        return true;
    }

    std::vector<half> rgba;

private:
    bool begun_ = false;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    std::int64_t nextRow_ = 0;
};

// No NaN and no infinity: what the decode promises of every value it gives.
bool AllFinite(const half* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!values[i].isFinite()) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const HDR_SIZE_LIMITS limits{16000000, 16384};
    HDR_PIXEL_BUFFER pixels;
    const HDR_DECODE_RESULT result = DecodeHdrBytes(data, size, limits, &pixels);
    // The contract the uploader relies on: pixels exactly when decoded, and then within limits.
    if ((result == HDR_DECODED) != (pixels.rgb != nullptr)) {
        std::abort();
    }
    if (result == HDR_DECODED &&
        (pixels.width <= 0 || pixels.height <= 0 || pixels.width > limits.maxSide ||
         pixels.height > limits.maxSide ||
         static_cast<std::uint64_t>(pixels.width * pixels.height) > limits.maxPixels ||
         !AllFinite(pixels.rgb.get(),
                    static_cast<std::size_t>(pixels.width * pixels.height * 3)))) {
        std::abort();
    }
    // In bands: the same answer, the same size, and when decoded every band in order and the
    // same pixels.
    BandCollector bands;
    std::int64_t width = 0;
    std::int64_t height = 0;
    const HDR_DECODE_RESULT banded =
        DecodeHdrBytesInBands(data, size, limits, &bands, &width, &height);
    if (banded != result ||
        (result != HDR_UNREADABLE && (width != pixels.width || height != pixels.height))) {
        std::abort();
    }
    if (result == HDR_DECODED &&
        (!bands.Complete() || !AllFinite(bands.rgba.data(), bands.rgba.size()) ||
         !bands.Matches(pixels.rgb.get()))) {
        std::abort();
    }
    return 0;
}
