// The decode step of the light-map loader: an OpenEXR file (or its bytes) into half floats, whole
// or band after band, with every check a hostile file needs, and no OpenGL. LoadHdrTexture uploads
// what this produces; the fuzz harness calls it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <half.h>

#include "engine/platform/SystemResources.h"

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

// How a band's pixels lie, rows without gaps: three half floats R, G, B per pixel, or four with a
// fourth of 1.0 whatever the file holds (the layout of a four-channel half-float texture, into
// which an upload copies rows instead of converting each pixel).
enum HDR_BAND_LAYOUT {
    HDR_BAND_RGB = 3,
    HDR_BAND_RGBA = 4,
};

// Where a banded decode puts the picture; called on the thread that runs the decode, in this
// order: Layout and Begin once, then TakeBand and BandDone for each band from the top down.
class HDR_BAND_SINK {
public:
    virtual ~HDR_BAND_SINK() = default;
    virtual HDR_BAND_LAYOUT Layout() const = 0;
    // How many threads may decode the picture at once, the decoding one included: 0 for as many
    // as OpenEXR's global pool has (several pictures decoding together may want fewer each).
    virtual int Threads() const { return 0; }
    // The header passed every check and the picture fits the limits. Returns the rows per band
    // wanted (suggestedRows spans enough compressed chunks to keep OpenEXR's threads busy), or 0
    // to stop.
    virtual int Begin(std::int64_t width, std::int64_t height, int suggestedRows) = 0;
    // Room for rows [firstRow, firstRow + rows): width × rows pixels in the sink's layout; null to
    // stop. May wait until a buffer is free.
    virtual half* TakeBand(std::int64_t firstRow, int rows) = 0;
    // Every pixel of the band taken last is decoded.
    virtual void BandDone(std::int64_t firstRow, int rows) = 0;
};

// What every decode gives, whole or in bands: the light as the file holds it, except that NaN
// becomes 0 and an infinity ±65504 (the largest half float), so that no value can poison the mix;
// finite values, negative ones included, are kept. A file that leaves any value unwritten (a
// chunk declaring fewer bytes than its lines hold, say) is unreadable.

// Reads a file already open, for the header check and the pixels alike: a file replaced at its
// path meanwhile is not seen, so the answer is that of the file that was opened. The header is
// checked against the file's size (as it was opened) by OpenEXR's core library before the general
// reader allocates anything, so a tiny file never costs more than a few times its own size.
// Throws nothing; on any result other than HDR_DECODED out->rgb is null.
HDR_DECODE_RESULT DecodeHdrOpenFile(const cc::RandomAccessFile& file, const HDR_SIZE_LIMITS& limits,
                                    HDR_PIXEL_BUFFER* out);

// The same for the file at path, opened once.
HDR_DECODE_RESULT DecodeHdrFile(const char* path, const HDR_SIZE_LIMITS& limits,
                                HDR_PIXEL_BUFFER* out);

// The same for a file's bytes in memory (not copied; they must outlive the call).
HDR_DECODE_RESULT DecodeHdrBytes(const void* data, std::size_t size, const HDR_SIZE_LIMITS& limits,
                                 HDR_PIXEL_BUFFER* out);

// The same checks, then the picture band after band into the sink, so that no buffer of the
// whole picture need exist. width and height (either may be null) get the picture's size
// whenever the header is sound, HDR_TOO_LARGE included. A sink that stops gives HDR_UNREADABLE;
// so does a file that breaks in any band, possibly after some bands were done. The sink's band
// buffers are written over before each read, whatever they held.
HDR_DECODE_RESULT DecodeHdrOpenFileInBands(const cc::RandomAccessFile& file,
                                           const HDR_SIZE_LIMITS& limits, HDR_BAND_SINK* sink,
                                           std::int64_t* width, std::int64_t* height);
HDR_DECODE_RESULT DecodeHdrFileInBands(const char* path, const HDR_SIZE_LIMITS& limits,
                                       HDR_BAND_SINK* sink, std::int64_t* width,
                                       std::int64_t* height);
HDR_DECODE_RESULT DecodeHdrBytesInBands(const void* data, std::size_t size,
                                        const HDR_SIZE_LIMITS& limits, HDR_BAND_SINK* sink,
                                        std::int64_t* width, std::int64_t* height);

// Rows per band for a file whose compression stores linesPerChunk rows per chunk, read with
// threadCount OpenEXR threads: two chunks per thread, at least 32 rows.
int HdrBandRows(int linesPerChunk, int threadCount);

// What a light map's header says, for checking a table before anything is decoded: the picture's
// size and the names of its channels (of the first part).
struct HDR_HEADER_INFO {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::string> channels;
};
// The decode step's header check alone, on the file at path: HDR_DECODED when the header is sound
// and within the limits, HDR_TOO_LARGE (size in info) when it is sound but exceeds them,
// HDR_UNREADABLE otherwise. No pixel is read and nothing the size of the picture is allocated.
HDR_DECODE_RESULT ReadHdrHeader(const char* path, const HDR_SIZE_LIMITS& limits,
                                HDR_HEADER_INFO* info);
