// The first bytes of a PNG that announces a size and holds no pixels, for tests of the banner's
// checks made from the header alone. Portable: no test framework needed.
#pragma once

#include <vector>

namespace news_test {

// A PNG signature and IHDR chunk announcing the given size; no pixel data follows.
inline std::vector<char> PngHeader(unsigned width, unsigned height) {
    std::vector<unsigned char> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                        0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (unsigned value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        }
    }
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return std::vector<char>(bytes.begin(), bytes.end());
}

}  // namespace news_test
