// Writes the quit bench's slow banner: a 4000 x 4000 progressive JPEG of 299 scans, just under the
// decoder's scan limit, which takes about a second to decode on a fast machine.
//   bench-quit-fixture FILE
#include <cstdio>

#include "picture_bombs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-quit-fixture FILE\n");
        return 2;
    }
    const picture_bombs::Bytes jpeg = picture_bombs::progressiveJpegWithScans(4000, 299);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(jpeg.data(), 1, jpeg.size(), file) != jpeg.size() ||
        std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
