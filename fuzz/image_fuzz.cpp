// Fuzz harness: the engine's image decoder with format detection (PNG, JPEG, TIFF) over
// arbitrary bytes, as the banner download and the asset loader hand them over.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/base/CCLog.h"
#include "engine/platform/PictureLimit.h"
#include "engine/render/CCImage.h"

// Where the sum of the decoded bytes goes, so that the reads are not optimised away.
volatile unsigned touchedBytesSum = 0;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        return 0;
    }
    int lines = 0;
    cc::SetLogListener([&lines](const std::string&) { ++lines; });
    cc::CCImage image;
    const bool decoded = image.initWithImageData(data, static_cast<int>(size));
    cc::SetLogListener({});
    // A failure says why in exactly one line; a success is a whole picture within the limits.
    if (!decoded && (lines != 1 || image.getData() != nullptr)) {
        std::abort();
    }
    if (decoded) {
        const std::uint64_t pixels = static_cast<std::uint64_t>(image.getWidth()) *
                                     static_cast<std::uint64_t>(image.getHeight());
        const std::uint64_t channels = image.hasAlpha() ? 4 : 3;
        if (lines != 0 || pixels == 0 || pixels > cc::MaxPicturePixels() ||
            static_cast<std::uint64_t>(image.getDataLen()) != pixels * channels) {
            std::abort();
        }
        // Touch every byte, so a short buffer shows under AddressSanitizer.
        unsigned sum = 0;
        for (int i = 0; i < image.getDataLen(); ++i) {
            sum += image.getData()[i];
        }
        touchedBytesSum = sum;
    }
    return 0;
}
