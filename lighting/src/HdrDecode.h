// The decode step of the light-map loader: an OpenEXR file (or its bytes) into a buffer of half
// floats, with every check a hostile file needs, and no OpenGL. LoadHdrTexture uploads what this
// produces; the fuzz harness calls it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <half.h>

// How large a light map may be, fixed by the caller from what it can show.
struct HDR_SIZE_LIMITS {
    std::uint64_t maxPixels;  // width × height
    std::int64_t maxSide;     // either side, e.g. GL_MAX_TEXTURE_SIZE
};

// The decoded picture: width × height pixels of three half floats R, G, B, rows without gaps,
// the data window's first row (min.y) first.
struct HDR_PIXEL_BUFFER {
    std::unique_ptr<half[]> rgb;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

enum HDR_DECODE_RESULT {
    HDR_DECODED,
    // Missing, damaged, truncated or hostile: nothing to say beyond "no light map".
    HDR_UNREADABLE,
    // A sound header whose picture exceeds the limits; width and height hold its size. Refused
    // before any pixel buffer exists.
    HDR_TOO_LARGE,
};

// Reads the file at path. The header is checked against the file's size by OpenEXR's core
// library before the general reader allocates anything, so a tiny file never costs more than a
// few times its own size. Throws nothing; on any result other than HDR_DECODED out->rgb is null.
HDR_DECODE_RESULT DecodeHdrFile(const char* path, const HDR_SIZE_LIMITS& limits,
                                HDR_PIXEL_BUFFER* out);

// The same for a file's bytes in memory (not copied; they must outlive the call).
HDR_DECODE_RESULT DecodeHdrBytes(const void* data, std::size_t size, const HDR_SIZE_LIMITS& limits,
                                 HDR_PIXEL_BUFFER* out);
