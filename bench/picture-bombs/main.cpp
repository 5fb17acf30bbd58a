// The engine's decoder on pictures that are small on the wire and costly to decode, each beside a
// reference measured in the same run: the same picture without the bomb, and, for the PNG whose
// compressed data goes on past its row, zlib inflating that stream to its end (what a reader that
// finishes the stream pays). Medians of several runs, in milliseconds. Prints; never fails.
//   bench-picture-bombs [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/render/CCImage.h"
#include "picture_bombs.h"

using picture_bombs::Bytes;

namespace {

double medianMilliseconds(int runs, const std::function<void()>& work) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        samples.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

bool decodes(const Bytes& data) {
    cc::CCImage image;
    return image.initWithImageData(data.data(), static_cast<int>(data.size()));
}

// Inflates a PNG's IDAT stream to its end, as the whole picture's zlib stream.
void inflateAll(const Bytes& png) {
    z_stream stream{};
    inflateInit(&stream);
    Bytes out(1 << 16);
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::size_t length = (static_cast<std::size_t>(png[at]) << 24) | (png[at + 1] << 16) |
                                   (png[at + 2] << 8) | png[at + 3];
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT") {
            stream.next_in = const_cast<unsigned char*>(png.data() + at + 8);
            stream.avail_in = static_cast<uInt>(length);
            while (stream.avail_in > 0) {
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
                if (inflate(&stream, Z_NO_FLUSH) != Z_OK) {
                    break;
                }
            }
        }
        at += 12 + length;
    }
    inflateEnd(&stream);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    cc::SetLogListener([](const std::string&) {});
    const std::string tilePath = "bench-picture-bombs.tif";
    struct Row {
        const char* name;
        Bytes bomb;
        const char* referenceName;
        Bytes reference;
    };
    const Bytes inflating = picture_bombs::pngInflatingPastItsRow(std::size_t(1) << 30);
    Row rows[] = {
        {"jpeg 2048x2048, 20000 scans", picture_bombs::progressiveJpegWithScans(2048, 20000),
         "the same, 2 scans", picture_bombs::progressiveJpegWithScans(2048, 2)},
        {"png 1x1, 1 GiB inflating past its row", inflating, "png 1x1",
         picture_bombs::pngInflatingPastItsRow(0)},
        {"png 1x1, 300 zTXt of 7.9 MB", picture_bombs::pngWithTextChunks(300, 7900u * 1000u),
         "png 1x1", picture_bombs::pngInflatingPastItsRow(0)},
        {"tiff 16x16 in one 8192x8192 tile", picture_bombs::tiffWithOneTile(16, 16, 8192, tilePath),
         "tiff 16x16 in one 16x16 tile", picture_bombs::tiffWithOneTile(16, 16, 16, tilePath)},
    };
    std::printf("%-40s %9s %8s %10s   %-28s %10s\n", "picture", "bytes", "decoded", "ms",
                "reference", "ms");
    for (const Row& row : rows) {
        bool decoded = false;
        const double bomb = medianMilliseconds(runs, [&] { decoded = decodes(row.bomb); });
        const double reference = medianMilliseconds(runs, [&] { decodes(row.reference); });
        std::printf("%-40s %9zu %8s %10.2f   %-28s %10.2f\n", row.name, row.bomb.size(),
                    decoded ? "yes" : "refused", bomb, row.referenceName, reference);
    }
    const double inflated = medianMilliseconds(runs, [&] { inflateAll(inflating); });
    std::printf("%-40s %9zu %8s %10.2f   (zlib alone, the whole stream)\n",
                "inflate the 1 GiB stream to its end", inflating.size(), "-", inflated);
    return 0;
}
