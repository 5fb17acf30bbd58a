// Picture files written byte by byte, without any image library, for the tests of every layer
// that hand pictures to the engine's decoder: files that a library would refuse to write.
#pragma once

#include <cstdint>
#include <vector>

namespace engine_test {

// A little-endian grey TIFF whose directory holds ImageWidth twice: first `firstWidth`, then
// `secondWidth` (a reader that keeps the last value sees the second; libtiff decodes the first).
// One PackBits strip of `height` rows of firstWidth bytes, all `grey`, so the file is a few
// kilobytes whatever the size.
inline std::vector<char> TiffWithRepeatedWidth(std::uint32_t firstWidth, std::uint32_t secondWidth,
                                               std::uint32_t height, unsigned char grey = 90) {
    std::vector<unsigned char> strip;
    for (std::uint32_t row = 0; row < height; ++row) {
        // PackBits: a run of n (2..128) bytes is 257 - n, then the byte; runs never cross rows.
        for (std::uint32_t left = firstWidth; left > 0;) {
            const std::uint32_t run = left >= 128 ? 128 : left;
            if (run == 1) {
                strip.push_back(0);  // a literal of one byte
            } else {
                strip.push_back(static_cast<unsigned char>(257 - run));
            }
            strip.push_back(grey);
            left -= run;
        }
    }
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const std::uint16_t SHORT = 3;
    const std::uint16_t LONG = 4;
    const std::uint32_t entryCount = 11;
    const std::uint32_t directory = 8;
    const std::uint32_t stripOffset = directory + 2 + entryCount * 12 + 4;
    const Entry entries[entryCount] = {
        {256, LONG, 1, firstWidth},
        {256, LONG, 1, secondWidth},
        {257, LONG, 1, height},
        {258, SHORT, 1, 8},      // bits per sample
        {259, SHORT, 1, 32773},  // PackBits
        {262, SHORT, 1, 1},      // black is zero
        {273, LONG, 1, stripOffset},
        {277, SHORT, 1, 1},      // samples per pixel
        {278, LONG, 1, height},  // rows per strip
        {279, LONG, 1, static_cast<std::uint32_t>(strip.size())},
        {284, SHORT, 1, 1},  // contiguous planes
    };
    std::vector<char> out = {'I', 'I', 42, 0, static_cast<char>(directory), 0, 0, 0};
    auto put = [&out](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    put(entryCount, 2);
    for (const Entry& entry : entries) {
        put(entry.tag, 2);
        put(entry.type, 2);
        put(entry.count, 4);
        put(entry.value, 4);  // a SHORT sits in the first two bytes, little-endian
    }
    put(0, 4);  // no next directory
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

}  // namespace engine_test
