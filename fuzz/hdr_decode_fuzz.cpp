// Fuzz harness: the light-map loader's decode step over the bytes of an OpenEXR file, with the
// limits a 1920x1080 desktop gives (16 million pixels, 16384 per side).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "HdrDecode.h"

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
         static_cast<std::uint64_t>(pixels.width * pixels.height) > limits.maxPixels)) {
        std::abort();
    }
    return 0;
}
