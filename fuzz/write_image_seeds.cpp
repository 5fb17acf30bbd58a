// Writes the generated seeds of the image and banner harnesses into a folder: small pictures that
// cost far more to decode than their size (fixtures of the decode-budget tests, made by the same
// generators), so that mutations start next to the bounds.
//   write_image_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/testing/HandMadePictures.h"
#include "picture_bombs.h"

namespace {

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_image_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<char> repeated = engine_test::TiffWithRepeatedWidth(16000, 100, 4);
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } seeds[] = {
        {"jpeg_1000_scans_64.jpg", picture_bombs::progressiveJpegWithScans(64, 1000)},
        {"png_inflating_4MB_past_its_row.png", picture_bombs::pngInflatingPastItsRow(4u << 20)},
        {"png_40_ztxt_of_1MB.png", picture_bombs::pngWithTextChunks(40, 1000u * 1000u)},
        {"tiff_16x16_in_a_8192_tile.tif",
         picture_bombs::tiffWithOneTile(16, 16, 8192, folder + "/tile.tmp")},
        {"tiff_width_16000_then_100.tif",
         std::vector<unsigned char>(repeated.begin(), repeated.end())},
    };
    for (const auto& seed : seeds) {
        if (seed.bytes.empty() || !writeFile(folder + "/" + seed.name, seed.bytes)) {
            std::fprintf(stderr, "write_image_seeds: cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
