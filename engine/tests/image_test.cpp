// Image decoding: pictures encoded here with libpng, libjpeg and libtiff are decoded and compared
// pixel by pixel; damaged, truncated, foreign and oversized data must fail with one log line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "engine/base/CCLog.h"
#include "engine/platform/PictureLimit.h"
#include "engine/render/CCImage.h"
#include "engine/render/CCTextureCache.h"
#include "engine/testing/PictureLimit.h"
#include "engine/testing/test_support.h"
#include "picture_bombs.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace cc;

namespace {

using picture_bombs::appendPngChunk;
using picture_bombs::Bytes;
using picture_bombs::putBigEndian32;

using engine_test::LogCapture;

// The reference picture: 3 wide, 2 tall, RGBA, row 0 = top. Every pixel differs, so a flipped,
// shifted or mis-strided decode shows.
const unsigned char kPicture[2][3][4] = {
    {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}},
    {{10, 20, 30, 255}, {40, 50, 60, 200}, {70, 80, 90, 7}},
};
// Both sizes must match the dimensions of kPicture. The encoders index the array with them, and
// the tests compare the decoded width and height with them.
const int kWidth = 3;
const int kHeight = 2;

// Gives row 0 the values 5, 65, 125 and row 1 the values 105, 165, 225. All six differ and fit in
// a byte, so a swapped or shifted pixel shows in gray pictures too. Widening the picture needs a
// check against 255: x = 5 in row 0 still fits with 305 already past it.
unsigned char grayOf(int x, int y) {
    return static_cast<unsigned char>(x * 60 + y * 100 + 5);
}

// ------------------------------------------------------------------------------------------
// Encoders

struct PngOptions {
    int colorType = PNG_COLOR_TYPE_RGB;
    // Bits per sample, not per pixel. The row filler in encodePng has branches for 16 and 1 and
    // writes whole bytes for anything else, so depths 2 and 4 would need packing code of their
    // own.
    int bitDepth = 8;
    bool interlaced = false;
    // Read only for palette pictures; the other colour types carry their alpha in the samples or
    // have none.
    bool paletteTransparency = false;
};

// The write callback of libpng. The io pointer is the output vector that encodePng registered, and
// each call appends, so the chunks lie in the vector in the order libpng emits them.
void pngWriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered, so there is nothing to flush. The function still has to exist: given a null
// flush callback, libpng falls back to its own, which treats the io pointer as a FILE.
void pngFlush(png_structp) {}

// Encodes kPicture in the colour type and depth asked for and returns the file's bytes. The order
// follows libpng's writing sequence: callbacks, header, palette, png_write_info, transformations,
// rows, end. On an error the result is empty, which the table tests catch with
// ASSERT_FALSE(c.data.empty()).
Bytes encodePng(const PngOptions& options) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With null error handlers, libpng reports an error by jumping back here, where setjmp then
    // returns nonzero. The block frees both structs and returns an empty vector, so half a file
    // never reaches a test.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return Bytes();
    }
    png_set_write_fn(png, &out, pngWriteToVector, pngFlush);
    png_set_IHDR(png, info, kWidth, kHeight, options.bitDepth, options.colorType,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (options.colorType == PNG_COLOR_TYPE_PALETTE) {
        // Palette entry i = picture pixel i (row-major).
        png_color palette[6];
        // Holds the alphas of the same six entries, kept apart because PNG stores them in a tRNS
        // chunk and not in the palette itself.
        png_byte alphas[6];
        for (int i = 0; i < 6; ++i) {
            // Entry 4, for example, is kPicture[1][1], the pixel in row 1 and column 1. The row
            // filler below writes the index y * 3 + x, which is again 4 for that pixel.
            const unsigned char* p = kPicture[i / 3][i % 3];
            palette[i] = png_color{p[0], p[1], p[2]};
            alphas[i] = p[3];
        }
        png_set_PLTE(png, info, palette, 6);
        // Without this chunk the same palette describes an opaque picture, which is why the plain
        // palette case expects RGB and the tRNS case RGBA.
        if (options.paletteTransparency) {
            png_set_tRNS(png, info, alphas, 6, nullptr);
        }
    }
    png_write_info(png, info);
    // The swap is asked for after png_write_info because libpng acts on it only when it already
    // knows the depth is 16, and it learns that while writing the header.
    if (options.bitDepth == 16) {
        png_set_swap(png);  // the rows below are filled in host (little-endian) order
    }
    // 24 bytes is the widest row any option needs: 3 pixels of 4 samples of 2 bytes. Narrower
    // formats use the front of the row and libpng ignores the rest. The zero fill matters for
    // depth 1, where bits are only ever set.
    std::vector<Bytes> rows(kHeight, Bytes(kWidth * 8, 0));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = kPicture[y][x];
            // The pixel's samples as 8-bit values, in the channel order of the PNG colour type.
            // The loop after the switch turns them into the depth asked for.
            std::vector<unsigned> samples;
            switch (options.colorType) {
                case PNG_COLOR_TYPE_RGB:
                    samples = {p[0], p[1], p[2]};
                    break;
                case PNG_COLOR_TYPE_RGB_ALPHA:
                    samples = {p[0], p[1], p[2], p[3]};
                    break;
                case PNG_COLOR_TYPE_GRAY:
                    samples = {grayOf(x, y)};
                    break;
                case PNG_COLOR_TYPE_GRAY_ALPHA:
                    samples = {grayOf(x, y), p[3]};
                    break;
                case PNG_COLOR_TYPE_PALETTE:
                    // The index of the pixel in the palette built above, from 0 to 5 in row-major
                    // order.
                    samples = {static_cast<unsigned>(y * 3 + x)};
                    break;
            }
            for (std::size_t s = 0; s < samples.size(); ++s) {
                // Counts samples from the start of the row. The alpha of pixel 2 in RGBA is sample
                // 2 * 4 + 3 = 11, so it lands in byte 11 at depth 8 and in bytes 22 and 23 at
                // depth 16.
                const std::size_t index = x * samples.size() + s;
                if (options.bitDepth == 16) {
                    // 200 becomes 51400, which is 0xC8C8. Keeping the high byte and scaling by
                    // 255/65535 both give 200 back, so the 16-bit cases can expect the 8-bit
                    // values with no tolerance.
                    const unsigned wide = samples[s] * 257;  // 8-bit v as 16-bit v*257
                    rows[y][index * 2] = static_cast<unsigned char>(wide & 0xFF);
                    rows[y][index * 2 + 1] = static_cast<unsigned char>(wide >> 8);
                } else if (options.bitDepth == 1) {
                    if (samples[s] >= 128) {
                        // PNG packs the leftmost pixel into the highest bit. Row 1 has the grays
                        // 105, 165, 225, which become the bits 0, 1, 1 and so the byte 0x60. This
                        // works for one sample per pixel and for up to 8 pixels, as everything
                        // goes into byte 0.
                        rows[y][0] |= static_cast<unsigned char>(0x80 >> x);
                    }
                } else {
                    rows[y][index] = static_cast<unsigned char>(samples[s]);
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows) {
        pointers.push_back(row.data());
    }
    // png_write_image runs over the rows once per pass by itself, so Adam7 pictures need no code
    // of their own here. It takes an array of row pointers, and the rows must stay alive until it
    // returns.
    png_write_image(png, pointers.data());
    // Writes the closing IEND chunk, which is 12 bytes long. The case "png without its end" cuts
    // off exactly these.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A picture of 16 × 16: top half one colour, bottom half another (JPEG is lossy, so the halves
// are large and far apart).
Bytes encodeJpeg(bool gray) {
    // 16 puts the edge between the halves at row 8, on the border of JPEG's 8x8 blocks, and leaves
    // rows well away from it to sample.
    const int size = 16;
    return picture_bombs::compressJpeg(
        size, size, gray ? 1 : 3, gray ? JCS_GRAYSCALE : JCS_RGB,
        [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 95, TRUE); },
        [gray](int y, JSAMPLE* row) {
            const bool top = y < size / 2;
            for (int x = 0; x < size; ++x) {
                if (gray) {
                    // The test DecodesJpegTopRowFirstAndGrayAsRgb expects these grays and the
                    // colours below, so the two places must change together.
                    row[x] = top ? 200 : 40;
                } else {
                    row[x * 3 + 0] = top ? 230 : 20;
                    row[x * 3 + 1] = top ? 20 : 30;
                    row[x * 3 + 2] = top ? 30 : 220;
                }
            }
        });
}

// Binary mode keeps Windows from translating line ends. A file that cannot be opened gives an
// empty vector, not an error, so callers have to check for emptiness.
Bytes readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A new file name ending in `suffix` in a folder of this test program's own.
std::string temporaryFile(const char* suffix) {
    // One folder serves all calls, made on the first. The counter makes each name new, file1.tif
    // and then file2.png for example. It has no lock, so the helper is for the test's main thread.
    static const engine_test::TemporaryFolder folder("image_test");
    static int files = 0;
    return folder.file("file" + std::to_string(++files) + suffix);
}

// Rgba is written with straight alpha, and Gray takes its values from grayOf instead of from the
// colours of kPicture.
enum class TiffKind { Rgb, Rgba, Gray };

// Encodes kPicture as an LZW-compressed TIFF by way of a temporary file, which is read back and
// removed. One row per strip makes two strips of the picture; tiffClaiming passes kHeight to get a
// single one. The result is empty if the file could not be created.
Bytes encodeTiff(TiffKind kind, bool bigEndian, int rowsPerStrip = 1) {
    const std::string path = temporaryFile(".tif");
    // In libtiff's mode string the second letter is the byte order: "wb" writes a big-endian file
    // (MM) and "wl" a little-endian one (II). The b does not mean binary here.
    TIFF* tiff = TIFFOpen(path.c_str(), bigEndian ? "wb" : "wl");
    EXPECT_NE(tiff, nullptr);
    // A gtest ASSERT cannot be used in a function that returns a value, so the EXPECT above
    // records the failure and this check leaves the function.
    if (!tiff) {
        return Bytes();
    }
    const int samples = kind == TiffKind::Rgba ? 4 : kind == TiffKind::Rgb ? 3 : 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 kind == TiffKind::Gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (kind == TiffKind::Rgba) {
        // Declares the fourth sample to be straight alpha, which is how kPicture holds it.
        // Associated alpha would tell readers that the colours are premultiplied already.
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    for (int y = 0; y < kHeight; ++y) {
        // Collects one row, tightly packed: 3, 9 or 12 bytes for gray, RGB and RGBA.
        // TIFFWriteScanline reads as many bytes as the tags set above imply, so the samples pushed
        // here must agree with SAMPLESPERPIXEL.
        Bytes row;
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = kPicture[y][x];
            if (kind == TiffKind::Gray) {
                row.push_back(grayOf(x, y));
            } else {
                row.insert(row.end(), p, p + 3);
                if (kind == TiffKind::Rgba) {
                    row.push_back(p[3]);
                }
            }
        }
        // Rows go in from the top down, since a compressed strip can only be written in sequence.
        // The last argument is the sample plane, which has no meaning for interleaved samples.
        TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    // Closing flushes the last strip and writes the directory, so the file is complete only after
    // this line and must not be read before it.
    TIFFClose(tiff);
    Bytes out = readWholeFile(path);
    std::remove(path.c_str());
    return out;
}

// ------------------------------------------------------------------------------------------
// Expected pixels

enum class Expect { Rgb, Rgba, Gray, GrayAlpha, GrayOneBit };

// Builds what a decode of kPicture must give: rows from the top, no padding between them, 3 bytes
// per pixel without alpha (18 in all) and 4 with it (24 in all). Gray is repeated into red, green
// and blue, because decoded pictures have no gray format of their own.
Bytes expectedPixels(Expect kind) {
    Bytes out;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = kPicture[y][x];
            switch (kind) {
                case Expect::Rgb:
                    out.insert(out.end(), p, p + 3);
                    break;
                case Expect::Rgba:
                    out.insert(out.end(), p, p + 4);
                    break;
                case Expect::Gray:
                    out.insert(out.end(), 3, grayOf(x, y));
                    break;
                case Expect::GrayAlpha:
                    out.insert(out.end(), 3, grayOf(x, y));
                    out.push_back(p[3]);
                    break;
                case Expect::GrayOneBit:
                    // Uses the threshold of encodePng's 1-bit branch; the two must agree. Row 0
                    // comes out all black and row 1 as 0, 255, 255.
                    out.insert(out.end(), 3, grayOf(x, y) >= 128 ? 255 : 0);
                    break;
            }
        }
    }
    return out;
}

// ------------------------------------------------------------------------------------------
// Damage

Bytes truncated(Bytes bytes, std::size_t keep) {
    // The smaller of the two sizes is taken because resize would otherwise lengthen the data with
    // zeros.
    bytes.resize(keep < bytes.size() ? keep : bytes.size());
    return bytes;
}

// Rewrites the IHDR size (with a valid CRC), so only the size check can refuse the file.
Bytes pngClaiming(std::uint32_t width, std::uint32_t height) {
    PngOptions options;
    // RGBA makes the claimed size weigh 4 bytes per pixel, which the cases at the byte limit count
    // on: 8192x8192 is then exactly 268435456 bytes.
    options.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    Bytes bytes = encodePng(options);
    // Signature (8), length (4), "IHDR" (4), then width and height; the CRC covers type + data.
    putBigEndian32(bytes, 16, width);
    putBigEndian32(bytes, 20, height);
    // The checksum starts at the chunk type, at offset 12, and covers 4 bytes of type and 13 of
    // header data, 17 together. It is stored right behind them, at 12 + 17 = 29.
    const uLong crc = crc32(0L, bytes.data() + 12, 17);
    putBigEndian32(bytes, 29, static_cast<std::uint32_t>(crc));
    return bytes;
}

// Overwrites the size in the frame header of a sound 16x16 JPEG and leaves the rest alone. JPEG
// has no checksum, so nothing needs recomputing. The format stores sizes in 16 bits, hence the
// parameter type and a largest claim of 65535.
Bytes jpegClaiming(std::uint16_t width, std::uint16_t height) {
    Bytes bytes = encodeJpeg(false);
    // Starts behind the two bytes of the start marker. The bound i + 9 < size keeps the last byte
    // written, i + 8, inside the data.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        // 0xC0 marks a baseline frame and 0xC2 a progressive one. The first match is taken, since
        // the frame header comes before the compressed data.
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            // marker, length (2), precision (1), height (2), width (2)
            bytes[i + 5] = static_cast<unsigned char>(height >> 8);
            // Sizes are big-endian, with the height before the width. A width of 16384 is 0x4000
            // and goes in as 0x40, 0x00.
            bytes[i + 6] = static_cast<unsigned char>(height);
            bytes[i + 7] = static_cast<unsigned char>(width >> 8);
            bytes[i + 8] = static_cast<unsigned char>(width);
            return bytes;
        }
    }
    ADD_FAILURE() << "no frame header in the JPEG fixture";
    return bytes;
}

// Little-endian TIFF of one strip: rewrites the ImageWidth, ImageLength and RowsPerStrip entries
// of the first directory as LONG values, so the directory stays consistent apart from the size.
Bytes tiffClaiming(std::uint32_t width, std::uint32_t height) {
    // kHeight rows per strip gives one strip, so the directory has one strip offset and one byte
    // count. As RowsPerStrip is rewritten to the claimed height below, the claimed picture still
    // consists of one strip and these counts still fit. The file is little-endian, as the helpers
    // below assume.
    Bytes bytes = encodeTiff(TiffKind::Rgb, false, kHeight);
    auto get16 = [&](std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
    auto put16 = [&](std::size_t at, unsigned value) {
        bytes[at] = static_cast<unsigned char>(value);
        bytes[at + 1] = static_cast<unsigned char>(value >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
    };
    // Bytes 4 to 7 of the header hold the offset of the first directory. The top byte is widened
    // before its shift, because shifting an int by 24 could run into the sign bit.
    const std::size_t directory =
        bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<std::size_t>(bytes[7]) << 24);
    // A directory starts with a 16-bit count of entries, followed by the entries themselves.
    const unsigned entries = get16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        // Each entry is 12 bytes: tag (2), type (2), count (4), value (4). Entry 2, for example,
        // begins 2 + 24 = 26 bytes into the directory.
        const std::size_t entry = directory + 2 + i * 12;
        const unsigned tag = get16(entry);
        if (tag == TIFFTAG_IMAGEWIDTH || tag == TIFFTAG_IMAGELENGTH ||
            tag == TIFFTAG_ROWSPERSTRIP) {
            // The type is set along with the value because a small size may have been stored as a
            // 16-bit SHORT, which cannot hold a claim such as 100000. A single LONG fills the
            // entry's value field, so no data elsewhere in the file has to move.
            put16(entry + 2, TIFF_LONG);
            put32(entry + 4, 1);
            // Both ImageLength and RowsPerStrip get the height, which keeps the picture at one
            // strip.
            put32(entry + 8, tag == TIFFTAG_IMAGEWIDTH ? width : height);
        }
    }
    return bytes;
}

// An RGB PNG of width x height whose IDAT holds only the first rowsPresent rows, the zlib stream
// flushed but not finished, then IEND: libpng fails inside png_read_image.
Bytes pngWithRowsMissing(std::uint32_t width, std::uint32_t height, std::uint32_t rowsPresent) {
    Bytes out = picture_bombs::pngHeader(width, height);
    Bytes raw;
    // Each row is a filter byte and 3 bytes per pixel. For 16x24 with 4 rows present, that is 4 *
    // 49 = 196 bytes where the header promises 24 * 49 = 1176.
    for (std::uint32_t y = 0; y < rowsPresent; ++y) {
        raw.push_back(0);  // filter type none
        for (std::uint32_t x = 0; x < width * 3; ++x) {
            // The values do not matter, as the decode must fail; they only have to be valid pixels
            // so that the rows present decode without trouble.
            raw.push_back(static_cast<unsigned char>(x + y));
        }
    }
    // The full flush pushes everything compressed so far out to a byte boundary, so the rows
    // present can be inflated completely and the failure falls on the first missing row, with the
    // decoder already in the middle of its work.
    appendPngChunk(out, "IDAT",
                   picture_bombs::deflateUnfinished(raw, Z_DEFAULT_COMPRESSION, Z_FULL_FLUSH));
    // With an intact IEND the file is whole as a sequence of chunks. The failure is therefore
    // about too little pixel data and not about input that ends early, which has its own log line.
    appendPngChunk(out, "IEND", Bytes());
    return out;
}

// The case tables' pictures: a PNG of that colour type and depth, interlaced or with a palette
// transparency chunk when asked.
Bytes png(int colorType, int bitDepth, bool interlaced = false, bool trns = false) {
    PngOptions options;
    options.colorType = colorType;
    options.bitDepth = bitDepth;
    options.interlaced = interlaced;
    options.paletteTransparency = trns;
    return encodePng(options);
}

// The mask is not zero, so every byte in the range really changes. The length stays the same, and
// a range reaching past the end is clipped.
Bytes withFlippedBytes(Bytes bytes, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) {
        bytes[i] ^= 0x5A;
    }
    return bytes;
}

Bytes text(const char* value) {
    // strlen stops at the first zero byte. The GIF text in the table of bad data has one after
    // "GIF89a" and 0x03, so that case is 7 bytes long, as its expected log line says.
    return Bytes(value, value + std::strlen(value));
}

}  // namespace

// ------------------------------------------------------------------------------------------

TEST(ImageTest, DecodesLosslessFormatsPixelForPixel) {
    // Each case is decoded without a format hint and compared byte by byte with the expected
    // buffer. The data is encoded while the table is built, so an encoder failure is recorded
    // before the first case runs.
    struct Case {
        const char* name;
        Bytes data;
        bool hasAlpha;
        Bytes expected;
        // Zero demands exact equality. Only the TIFF with alpha needs room, for the rounding
        // described at its entry.
        int tolerance;  // per channel
    };
    const Case cases[] = {
        {"png rgb 8", png(PNG_COLOR_TYPE_RGB, 8), false, expectedPixels(Expect::Rgb), 0},
        {"png rgba 8", png(PNG_COLOR_TYPE_RGB_ALPHA, 8), true, expectedPixels(Expect::Rgba), 0},
        {"png rgb 16", png(PNG_COLOR_TYPE_RGB, 16), false, expectedPixels(Expect::Rgb), 0},
        {"png rgba 16", png(PNG_COLOR_TYPE_RGB_ALPHA, 16), true, expectedPixels(Expect::Rgba), 0},
        {"png gray 8", png(PNG_COLOR_TYPE_GRAY, 8), false, expectedPixels(Expect::Gray), 0},
        {"png gray 16", png(PNG_COLOR_TYPE_GRAY, 16), false, expectedPixels(Expect::Gray), 0},
        {"png gray 1", png(PNG_COLOR_TYPE_GRAY, 1), false, expectedPixels(Expect::GrayOneBit), 0},
        {"png gray+alpha 8", png(PNG_COLOR_TYPE_GRAY_ALPHA, 8), true,
         expectedPixels(Expect::GrayAlpha), 0},
        {"png gray+alpha 16", png(PNG_COLOR_TYPE_GRAY_ALPHA, 16), true,
         expectedPixels(Expect::GrayAlpha), 0},
        {"png palette", png(PNG_COLOR_TYPE_PALETTE, 8), false, expectedPixels(Expect::Rgb), 0},
        {"png palette + tRNS", png(PNG_COLOR_TYPE_PALETTE, 8, false, true), true,
         expectedPixels(Expect::Rgba), 0},
        {"png rgb interlaced", png(PNG_COLOR_TYPE_RGB, 8, true), false, expectedPixels(Expect::Rgb),
         0},
        {"tiff rgb II", encodeTiff(TiffKind::Rgb, false), false, expectedPixels(Expect::Rgb), 0},
        {"tiff rgb MM", encodeTiff(TiffKind::Rgb, true), false, expectedPixels(Expect::Rgb), 0},
        {"tiff gray MM", encodeTiff(TiffKind::Gray, true), false, expectedPixels(Expect::Gray), 0},
        // libtiff hands out premultiplied colour; undoing it loses up to about 255/(2a) per
        // channel: within 2 for alphas of 128 and more, while for the fainter pixels the expected
        // value is the exact premultiply-and-back result. Fully transparent pixels keep no colour.
        {"tiff rgba II (straight alpha)", encodeTiff(TiffKind::Rgba, false), true,
         [] {
             Bytes expected = expectedPixels(Expect::Rgba);
             for (std::size_t i = 0; i < expected.size(); i += 4) {
                 // Pixel (70, 80, 90) with alpha 7 shows why: each channel premultiplies to 2, and
                 // 2 turns back into (510 + 3) / 7 = 73, so the expected colour is 73, 73, 73.
                 // That is far outside a tolerance of 2 from the original 90.
                 if (expected[i + 3] < 128) {
                     const unsigned a = expected[i + 3];
                     for (int c = 0; c < 3; ++c) {
                         // premultiply, then undo it, as the decoder must
                         const unsigned premultiplied = (expected[i + c] * a + 127) / 255;
                         // Adding a / 2 rounds to the nearest value. Alpha 0 is taken out first,
                         // as it would divide by zero, and gives black.
                         expected[i + c] =
                             static_cast<unsigned char>(a ? (premultiplied * 255 + a / 2) / a : 0);
                     }
                 }
             }
             return expected;
         }(),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An encoder that failed returns no bytes. Stopping here keeps that from looking like a
        // fault of the decoder.
        ASSERT_FALSE(c.data.empty());
        CCImage image;
        ASSERT_TRUE(image.initWithImageData(c.data.data(), static_cast<int>(c.data.size())));
        EXPECT_EQ(image.getWidth(), kWidth);
        EXPECT_EQ(image.getHeight(), kHeight);
        EXPECT_EQ(image.hasAlpha(), c.hasAlpha);
        // Must be an ASSERT: the loop below reads as many bytes as expected holds, and a shorter
        // picture would be read past its end.
        ASSERT_EQ(image.getDataLen(), static_cast<int>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const int channels = c.hasAlpha ? 4 : 3;
            // Only for the message. Byte 13 of an RGBA picture belongs to pixel 13 / 4 = 3,
            // reported as (0, 1), channel 1.
            const int pixel = static_cast<int>(i) / channels;
            EXPECT_NEAR(image.getData()[i], c.expected[i], c.tolerance)
                << "pixel (" << pixel % kWidth << ", " << pixel / kWidth << ") channel "
                << i % channels;
        }
    }
}

// Padding asked for: a picture without alpha gets a fourth byte of 255 after each pixel, its
// colours those of the plain decode; a picture with alpha decodes as without padding.
TEST(ImageTest, PaddedOpaquePicturesGainAFourthByteOf255) {
    // Decodes each picture twice, plain and padded, and takes the plain decode as the reference.
    // This suits JPEG as well, whose exact pixels are not known beforehand.
    struct Case {
        const char* name;
        Bytes data;
        bool hasAlpha;
    };
    const Case cases[] = {
        {"png rgb 8", png(PNG_COLOR_TYPE_RGB, 8), false},
        {"png rgb 16", png(PNG_COLOR_TYPE_RGB, 16), false},
        {"png gray 8", png(PNG_COLOR_TYPE_GRAY, 8), false},
        {"png gray 1", png(PNG_COLOR_TYPE_GRAY, 1), false},
        {"png palette", png(PNG_COLOR_TYPE_PALETTE, 8), false},
        {"png rgb interlaced", png(PNG_COLOR_TYPE_RGB, 8, true), false},
        {"tiff rgb", encodeTiff(TiffKind::Rgb, false), false},
        {"jpeg rgb", encodeJpeg(false), false},
        {"jpeg gray", encodeJpeg(true), false},
        {"png rgba 8", png(PNG_COLOR_TYPE_RGB_ALPHA, 8), true},
        {"png palette + tRNS", png(PNG_COLOR_TYPE_PALETTE, 8, false, true), true},
        {"png gray+alpha 8", png(PNG_COLOR_TYPE_GRAY_ALPHA, 8), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        CCImage plain;
        ASSERT_TRUE(plain.initWithImageData(c.data.data(), static_cast<int>(c.data.size())));
        CCImage padded;
        // Has to be set before the decode, since it decides the layout of the pixels that the
        // decode produces.
        padded.setPadOpaquePixels(true);
        ASSERT_TRUE(padded.initWithImageData(c.data.data(), static_cast<int>(c.data.size())));
        EXPECT_EQ(c.hasAlpha, padded.hasAlpha());
        EXPECT_EQ(c.hasAlpha ? 4 : 3, plain.getBytesPerPixel());
        // Both kinds end up with 4 bytes per pixel, so hasAlpha() is what still tells a padded
        // opaque picture from one with real alpha.
        EXPECT_EQ(4, padded.getBytesPerPixel());
        ASSERT_EQ(plain.getWidth(), padded.getWidth());
        ASSERT_EQ(plain.getHeight(), padded.getHeight());
        const std::size_t pixels = static_cast<std::size_t>(plain.getWidth()) * plain.getHeight();
        ASSERT_EQ(static_cast<int>(pixels * 4), padded.getDataLen());
        if (c.hasAlpha) {
            EXPECT_EQ(0, std::memcmp(plain.getData(), padded.getData(), pixels * 4));
            // The loop below steps through the plain picture 3 bytes at a time, which is wrong for
            // a picture with alpha.
            continue;
        }
        int wrong = 0;
        for (std::size_t i = 0; i < pixels && wrong < 5; ++i) {
            for (int ch = 0; ch < 4; ++ch) {
                // The two buffers have different strides. Channel 1 of pixel 2 is byte 7 of the
                // plain picture and byte 9 of the padded one; channel 3 has no counterpart and
                // must be 255.
                const int want = ch < 3 ? plain.getData()[i * 3 + ch] : 255;
                // The count is compared before it is raised, so at most five failures are printed
                // for a picture that is wrong throughout.
                if (padded.getData()[i * 4 + ch] != want && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << i << " channel " << ch;
                }
            }
        }
    }
}

// Samples one pixel in each half. Were the rows delivered bottom first, the two colours would
// change places, and they differ by far more than the tolerance.
TEST(ImageTest, DecodesJpegTopRowFirstAndGrayAsRgb) {
    struct Case {
        const char* name;
        bool gray;
        unsigned char top[3];
        unsigned char bottom[3];
    };
    const Case cases[] = {
        {"jpeg rgb", false, {230, 20, 30}, {20, 30, 220}},
        {"jpeg gray", true, {200, 200, 200}, {40, 40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = encodeJpeg(c.gray);
        CCImage image;
        ASSERT_TRUE(image.initWithImageData(data.data(), static_cast<int>(data.size()),
                                            CCImage::kFmtUnKnown));
        ASSERT_EQ(image.getWidth(), 16);
        ASSERT_EQ(image.getHeight(), 16);
        EXPECT_FALSE(image.hasAlpha());
        ASSERT_EQ(image.getDataLen(), 16 * 16 * 3);
        // Away from the edge between the halves, where JPEG blurs.
        const unsigned char* top = image.getData() + (2 * 16 + 8) * 3;
        // Row 13, column 8: byte (208 + 8) * 3 = 648 of 768. It lies as far below the edge as row
        // 2 lies above it.
        const unsigned char* bottom = image.getData() + (13 * 16 + 8) * 3;
        for (int channel = 0; channel < 3; ++channel) {
            // JPEG does not keep exact values even at quality 95, mostly through colour conversion
            // and quantisation; 12 allows for that and is still small beside the distance between
            // the halves.
            EXPECT_NEAR(top[channel], c.top[channel], 12) << "top, channel " << channel;
            EXPECT_NEAR(bottom[channel], c.bottom[channel], 12) << "bottom, channel " << channel;
        }
    }
}

TEST(ImageTest, TheDataDecidesWhateverFormatIsHinted) {
    // The variable hides the helper function png() for the rest of this test, so tables here
    // cannot call it.
    const Bytes png = encodePng(PngOptions());
    const Bytes jpeg = encodeJpeg(false);
    struct Case {
        const char* name;
        // A reference, so the cases share the two buffers above, which must outlive the table.
        const Bytes& data;
        CCImage::EImageFormat hint;
        // Tells the two fixtures apart: the PNG is 3 wide and the JPEG 16, so the width proves
        // which data was decoded.
        int width;
    };
    const Case cases[] = {
        {"png hinted as jpeg", png, CCImage::kFmtJpg, kWidth},
        {"jpeg hinted as png", jpeg, CCImage::kFmtPng, 16},
        {"png hinted as tiff", png, CCImage::kFmtTiff, kWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCImage image;
        ASSERT_TRUE(
            image.initWithImageData(c.data.data(), static_cast<int>(c.data.size()), c.hint));
        EXPECT_EQ(image.getWidth(), c.width);
    }
}

// Raw data has no header, so the size and the bits per component come from the arguments. 3x2
// pixels of 4 bytes need the 24 bytes passed here.
TEST(ImageTest, RawDataIsTakenAsRgbaOfTheGivenSize) {
    const Bytes pixels = expectedPixels(Expect::Rgba);
    CCImage image;
    ASSERT_TRUE(image.initWithImageData(pixels.data(), static_cast<int>(pixels.size()),
                                        CCImage::kFmtRawData, kWidth, kHeight, 8));
    EXPECT_EQ(image.getWidth(), kWidth);
    EXPECT_EQ(image.getHeight(), kHeight);
    EXPECT_TRUE(image.hasAlpha());
    ASSERT_EQ(image.getDataLen(), static_cast<int>(pixels.size()));
    // Compares every byte, including the blue of the fully transparent pixel, which must survive
    // because raw pixels are taken as they are.
    EXPECT_EQ(0, std::memcmp(image.getData(), pixels.data(), pixels.size()));
}

// Premultiplied in place with the texture's own rounding ((c * a + 127) / 255), once however often
// asked; a picture without alpha keeps its pixels and stays straight.
TEST(ImageTest, PremultiplyingScalesColourByAlphaOnce) {
    // Each case is one pixel. In "half", 128 becomes (128 * 128 + 127) / 255 = 64 and 1 becomes
    // (128 + 127) / 255 = 1, the smallest product that still rounds up to 1. In "faint", 100
    // becomes (300 + 127) / 255 = 1.
    struct Case {
        const char* name;
        unsigned char straight[4];
        unsigned char premultiplied[4];
    };
    const Case cases[] = {
        {"opaque", {10, 128, 255, 255}, {10, 128, 255, 255}},
        {"transparent", {10, 128, 255, 0}, {0, 0, 0, 0}},
        {"half", {255, 128, 1, 128}, {128, 64, 1, 128}},
        {"faint", {255, 200, 100, 3}, {3, 2, 1, 3}},
        {"nearly opaque", {255, 100, 2, 254}, {254, 100, 2, 254}},
    };
    // All cases are laid side by side into one picture of 5x1, so pixel i of the result belongs to
    // cases[i].
    Bytes pixels;
    for (const Case& c : cases) {
        pixels.insert(pixels.end(), std::begin(c.straight), std::end(c.straight));
    }
    const int width = static_cast<int>(std::size(cases));
    CCImage image;
    ASSERT_TRUE(image.initWithImageData(pixels.data(), static_cast<int>(pixels.size()),
                                        CCImage::kFmtRawData, width, 1, 8));
    EXPECT_FALSE(image.isPremultipliedAlpha());
    image.premultiplyAlpha();
    // If it scaled again, the red of "half" would drop from 128 to (128 * 128 + 127) / 255 = 64.
    image.premultiplyAlpha();  // the second changes nothing
    EXPECT_TRUE(image.isPremultipliedAlpha());
    for (int i = 0; i < width; ++i) {
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(cases[i].premultiplied[ch], image.getData()[i * 4 + ch])
                << cases[i].name << ", channel " << ch;
        }
    }
    // A new decode is straight again.
    ASSERT_TRUE(image.initWithImageData(pixels.data(), static_cast<int>(pixels.size()),
                                        CCImage::kFmtRawData, width, 1, 8));
    // The same object is used again on purpose: a flag left over from the first picture would make
    // a later premultiplyAlpha() skip straight pixels.
    EXPECT_FALSE(image.isPremultipliedAlpha());
    EXPECT_EQ(0, std::memcmp(image.getData(), pixels.data(), pixels.size()));

    const Bytes opaque = png(PNG_COLOR_TYPE_RGB, 8);
    CCImage plain;
    ASSERT_TRUE(plain.initWithImageData(opaque.data(), static_cast<int>(opaque.size())));
    // A copy, because premultiplyAlpha() works in place and would change the pixels being
    // compared.
    const Bytes before(plain.getData(), plain.getData() + plain.getDataLen());
    plain.premultiplyAlpha();
    // The flag stays false since there was no alpha to scale by, even though the call was made.
    EXPECT_FALSE(plain.isPremultipliedAlpha());
    EXPECT_TRUE(before == Bytes(plain.getData(), plain.getData() + plain.getDataLen()));
}

// Every case must fail, leave the image empty and log exactly the expected line. Many of those
// lines are the codec libraries' own messages, so a library that words them differently needs the
// table adjusted.
TEST(ImageTest, RefusesBadDataWithOneLogLine) {
    const Bytes png = encodePng(PngOptions());
    const Bytes jpeg = encodeJpeg(false);
    const Bytes tiff = encodeTiff(TiffKind::Rgb, false);
    const Bytes tiffBig = encodeTiff(TiffKind::Rgb, true);
    const Bytes pixels = expectedPixels(Expect::Rgba);
    const Bytes pngSignature(png.begin(), png.begin() + 8);
    Bytes garbage(1000);
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        // A fixed formula in place of random numbers, so the bytes are the same on every run.
        garbage[i] = static_cast<unsigned char>((i * 7919 + 13) >> 3);
    }
    // Makes sure the data does not begin like any of the picture formats, whatever the formula
    // yields for the first byte.
    garbage[0] = 'Q';

    struct Case {
        const char* name;
        Bytes data;
        CCImage::EImageFormat format;
        int width;
        int height;
        std::string reason;  // the whole line logged, after "CCImage: "
    };
    // The reason given for a sound picture too large for the desktop the test runs on.
    auto tooLargeToShow = [](const char* size) {
        // Put together at run time, since the limit depends on the desktop and cannot be written
        // into the table.
        return std::string("image of ") + size +
               " pixels is larger than this desktop can show (at most " +
               std::to_string(MaxPicturePixels()) + " pixels)";
    };
    // The sizes probe the limits one at a time. 16385 is one past the side limit. 16384x16384
    // passes that but needs 1 GB as RGBA, over the byte limit. 8192x8192 as RGBA is exactly
    // 268435456 bytes and 16384x5461 as RGB is 268419072, so both get past the byte limit and fail
    // on the pixel limit. The damage offsets follow the PNG layout: IHDR's checksum is at 29, that
    // chunk ends at 33, and the next chunk's data starts at 41.
    const Case cases[] = {
        {"empty body", Bytes(), CCImage::kFmtUnKnown, 0, 0, "no image data"},
        {"one byte", Bytes{0x89}, CCImage::kFmtUnKnown, 0, 0, "unknown image format (1 bytes)"},
        {"two bytes II", text("II"), CCImage::kFmtUnKnown, 0, 0, "unknown image format (2 bytes)"},
        {"two bytes FF D8", Bytes{0xFF, 0xD8}, CCImage::kFmtUnKnown, 0, 0,
         "unknown image format (2 bytes)"},
        {"png signature only", pngSignature, CCImage::kFmtUnKnown, 0, 0,
         "unknown image format (8 bytes)"},
        {"wrong magic", text("GIF89a\x03\x00\x02\x00 not an image at all"), CCImage::kFmtPng, 0, 0,
         "unknown image format (7 bytes)"},
        {"garbage", garbage, CCImage::kFmtUnKnown, 0, 0, "unknown image format (1000 bytes)"},
        {"png truncated after IHDR", truncated(png, 33), CCImage::kFmtUnKnown, 0, 0,
         "PNG: data ends early (truncated)"},
        {"png truncated in the middle", truncated(png, png.size() / 2), CCImage::kFmtUnKnown, 0, 0,
         "PNG: data ends early (truncated)"},
        {"png without its end", truncated(png, png.size() - 12), CCImage::kFmtUnKnown, 0, 0,
         "PNG: data ends early (truncated)"},
        {"png damaged pixel data", withFlippedBytes(png, 41, 8), CCImage::kFmtUnKnown, 0, 0,
         "PNG: IDAT: CRC error"},
        {"png damaged header checksum", withFlippedBytes(png, 29, 4), CCImage::kFmtUnKnown, 0, 0,
         "PNG: IHDR: CRC error"},
        {"jpeg truncated in the middle", truncated(jpeg, jpeg.size() / 2), CCImage::kFmtUnKnown, 0,
         0, "JPEG: Premature end of JPEG file"},
        {"jpeg truncated in its header", truncated(jpeg, 40), CCImage::kFmtUnKnown, 0, 0,
         "JPEG: Premature end of JPEG file"},
        {"jpeg start marker and noise", Bytes{0xFF, 0xD8, 0x00, 0x12, 0x34}, CCImage::kFmtUnKnown,
         0, 0, "JPEG: Premature end of JPEG file"},
        {"tiff II truncated", truncated(tiff, tiff.size() / 2), CCImage::kFmtUnKnown, 0, 0,
         "TIFF: TIFFFetchDirectory: memory: Can not read TIFF directory"},
        {"tiff MM truncated", truncated(tiffBig, 20), CCImage::kFmtUnKnown, 0, 0,
         "TIFF: TIFFFetchDirectory: memory: Seek error accessing TIFF directory"},
        {"tiff header only", Bytes{'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0}, CCImage::kFmtUnKnown, 0, 0,
         "TIFF: TIFFFetchDirectory: memory: Seek error accessing TIFF directory"},
        {"MM and noise", text("MM garbage that is no tiff"), CCImage::kFmtUnKnown, 0, 0,
         "TIFF: memory: Not a TIFF file, bad version number 8295 (0x2067)"},
        {"png claiming 100000x100000", pngClaiming(100000, 100000), CCImage::kFmtUnKnown, 0, 0,
         "image size 100000x100000 exceeds the limit of 16384"},
        {"png claiming 16385x1", pngClaiming(16385, 1), CCImage::kFmtUnKnown, 0, 0,
         "image size 16385x1 exceeds the limit of 16384"},
        {"png claiming 16384x16384 rgba", pngClaiming(16384, 16384), CCImage::kFmtUnKnown, 0, 0,
         "image of 16384x16384 exceeds the limit of 268435456 bytes"},
        {"png claiming 8192x8192, under the byte cap", pngClaiming(8192, 8192),
         CCImage::kFmtUnKnown, 0, 0, tooLargeToShow("8192x8192")},
        {"jpeg claiming 16384x5461", jpegClaiming(16384, 5461), CCImage::kFmtUnKnown, 0, 0,
         tooLargeToShow("16384x5461")},
        {"tiff claiming 8192x8192", tiffClaiming(8192, 8192), CCImage::kFmtUnKnown, 0, 0,
         tooLargeToShow("8192x8192")},
        {"png whose IDAT holds 4 of its 24 rows", pngWithRowsMissing(16, 24, 4),
         CCImage::kFmtUnKnown, 0, 0, "PNG: Not enough compressed data"},
        {"jpeg claiming 60000x60000", jpegClaiming(60000, 60000), CCImage::kFmtUnKnown, 0, 0,
         "image size 60000x60000 exceeds the limit of 16384"},
        // Where sizes are 32 bits wide, libtiff's own check of the strip size refuses this
        // directory while it opens the file, before the size reaches the engine's limit.
        {"tiff claiming 100000x100000", tiffClaiming(100000, 100000), CCImage::kFmtUnKnown, 0, 0,
         sizeof(std::size_t) < 8 ? "TIFF: TIFFStripSize: Integer overflow"
                                 : "image size 100000x100000 exceeds the limit of 16384"},
        {"raw data too short", truncated(pixels, pixels.size() - 1), CCImage::kFmtRawData, kWidth,
         kHeight, "raw data of 23 bytes is shorter than 3x2 RGBA pixels"},
        {"raw data without size", pixels, CCImage::kFmtRawData, 0, kHeight,
         "raw data without a size"},
        {"raw data claiming 100000x1", pixels, CCImage::kFmtRawData, 100000, 1,
         "image size 100000x1 exceeds the limit of 16384"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCImage image;
        // Copy to a buffer of exactly the case's size, so that AddressSanitizer sees any read
        // past its end.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.data.size() + 1]);
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!c.data.empty()) {
            std::memcpy(exact.get(), c.data.data(), c.data.size());
        }
        // Starts after the fixtures are built, so only lines logged by this decode are counted.
        LogCapture log;
        EXPECT_FALSE(image.initWithImageData(exact.get(), static_cast<int>(c.data.size()), c.format,
                                             c.width, c.height, 8));
        EXPECT_EQ(image.getData(), nullptr);
        EXPECT_EQ(image.getWidth(), 0);
        EXPECT_EQ(image.getHeight(), 0);
        // An ASSERT, because the next line reads the first entry and there may be none.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], "CCImage: " + c.reason);
    }
}

// The rows of a picture that libpng abandons halfway are freed too; a leak here would be one
// array of row pointers per damaged PNG (asset or banner).
// Without a sanitizer the heap in use tells: 4000 rows lose 32000 bytes per decode.
TEST(ImageTest, APngThatEndsInsideItsRowsLeaksNothing) {
    struct Case {
        const char* name;
        std::uint32_t width, height, rowsPresent;
        // The number of decodes that add up before the heap is measured again.
        int rounds;
    };
    // With 8-byte pointers a leak in the second case would come to 40 * 32000 = 1280000 bytes, far
    // above the 64 KB allowed below. In the first it would be 3 * 192 = 576 bytes, which is for
    // the sanitizer's leak check to find.
    const Case cases[] = {
        {"4 of 24 rows", 16, 24, 4, 3},
        {"4 of 4000 rows, repeated", 4, 4000, 4, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes damaged = pngWithRowsMissing(c.width, c.height, c.rowsPresent);
        // Measured after the damaged picture is built, so the picture's own memory is in both
        // readings.
        const std::size_t before = engine_test::heapBytesInUse();
        for (int round = 0; round < c.rounds; ++round) {
            // Image and log live for one round and are gone before the next, so nothing they hold
            // rightfully adds up.
            CCImage image;
            LogCapture log;
            EXPECT_FALSE(image.initWithImageData(damaged.data(), static_cast<int>(damaged.size())));
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_NE(log.lines[0].find("PNG: "), std::string::npos) << log.lines[0];
        }
        const std::size_t after = engine_test::heapBytesInUse();
        // The allowance is added to the first reading instead of subtracting the two: the values
        // are unsigned, and a heap that shrank would wrap round to a huge difference. The 64 KB
        // leave room for what the libraries and the allocator keep.
        EXPECT_LT(after, before + 64 * 1024) << "bytes still in use after the decodes";
    }
#if defined(__SANITIZE_ADDRESS__)
    // Looks for leaks at once instead of at program exit and returns nonzero if it finds some,
    // letting the program go on, so the leak is reported against this test.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the row pointers leaked";
#endif
}

// Pictures are bounded by what a screen can show, with a floor that keeps every asset of the
// largest folder (the 4552x2560 splash, the 1400x1360 panel) loadable on any desktop.
TEST(ImageTest, ThePictureLimitFitsTheAssetsAndRefusesBombs) {
    EXPECT_GE(MaxPicturePixels(), 4552ull * 2560ull);
    EXPECT_GE(MaxPicturePixels(), 1400ull * 1360ull);
    EXPECT_GE(MaxPicturePixels(), kMinPictureLimitPixels);
    // 8192x8192 is 67108864 pixels. The "too large to show" cases of RefusesBadDataWithOneLogLine
    // rest on this: with a higher limit those pictures would no longer be refused for their pixel
    // count.
    EXPECT_LT(MaxPicturePixels(), 8192ull * 8192ull);
}

// The recorded picture limit decides, for pictures from memory and from files alike, and on a
// worker thread (where the texture cache and the banner download decode) as on this one.
TEST(ImageTest, ThePictureLimitDecidesOnEveryThread) {
    const Bytes png = encodePng(PngOptions());
    const engine_test::TemporaryFolder folder("image_limit_test");
    const std::string path = folder.path + "/picture.png";
    {
        // The inner scope closes the stream, so the file is complete on disk before a decode opens
        // it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()),
                  static_cast<std::streamsize>(png.size()));
    }
    // 3 * 2 = 6 pixels. The cases set the limit to 6, which must still pass, and to 5, which must
    // not.
    const unsigned long long pixels = static_cast<unsigned long long>(kWidth) * kHeight;
    struct Case {
        const char* name;
        unsigned long long limit;  // 0: the recorded limit, no override
        bool decoded;
    };
    const Case cases[] = {
        {"exactly the picture's pixels", pixels, true},
        {"one pixel fewer", pixels - 1, false},
        {"the recorded limit", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Optional, so that the case without an override creates none. It lives inside the loop
        // body, which ends each override before the next case begins.
        std::optional<engine_test::ScopedPictureLimit> limit;
        if (c.limit != 0) {
            limit.emplace(c.limit);
        }
        LogCapture log;
        CCImage fromMemory;
        EXPECT_EQ(c.decoded,
                  fromMemory.initWithImageData(png.data(), static_cast<int>(png.size())));
        CCImage fromFile;
        EXPECT_EQ(c.decoded, fromFile.initWithImageFile(path.c_str(), CCImage::kFmtPng));
        // Starts as the opposite of what is expected, so a worker that never stored a result fails
        // the check.
        bool decodedOnWorker = !c.decoded;
        std::thread worker([&] {
            CCImage onWorker;
            decodedOnWorker = onWorker.initWithImageFile(path.c_str(), CCImage::kFmtPng);
        });
        // The worker writes to a local variable through a reference, so it must have ended before
        // the value is read below.
        worker.join();
        EXPECT_EQ(c.decoded, decodedOnWorker);
        // One line each from the decode from memory, the decode from the file and the worker's
        // decode. The log capture therefore has to pick up lines from other threads as well.
        EXPECT_EQ(c.decoded ? 0u : 3u, log.lines.size());
        for (const std::string& line : log.lines) {
            // Searches within the line because decodes from a file put the file's name before the
            // reason.
            EXPECT_NE(line.find("larger than this desktop can show (at most " +
                                std::to_string(c.limit) + " pixels)"),
                      std::string::npos)
                << line;
        }
    }
    EXPECT_GE(MaxPicturePixels(), kMinPictureLimitPixels) << "the override ended with its scope";
}

// Each case has one wrong argument and is otherwise plausible, so the line logged must name that
// argument. The null pointer comes with a positive length and the negative length with a valid
// pointer.
TEST(ImageTest, MisuseFailsCleanly) {
    const Bytes png = encodePng(PngOptions());
    struct Case {
        const char* name;
        const void* data;
        int length;
        CCImage::EImageFormat format;
        int bitsPerComponent;
        const char* logLine;  // the whole line logged
    };
    const Case cases[] = {
        {"null data", nullptr, 100, CCImage::kFmtUnKnown, 8, "CCImage: no image data"},
        {"negative length", png.data(), -5, CCImage::kFmtUnKnown, 8, "CCImage: no image data"},
        {"raw with 16 bits per component", png.data(), static_cast<int>(png.size()),
         CCImage::kFmtRawData, 16,
         "CCImage: raw data with 16 bits per component (only 8 is supported)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        CCImage image;
        // The size 1x1 is there for the raw case, which would otherwise be refused for having no
        // size before its bit depth mattered.
        EXPECT_FALSE(image.initWithImageData(c.data, c.length, c.format, 1, 1, c.bitsPerComponent));
        // Comparing the whole vector checks the text and also that nothing else was logged.
        EXPECT_EQ(log.lines, std::vector<std::string>{c.logLine});
    }
}

TEST(ImageTest, AFailedDecodeLeavesNoOldPicture) {
    const Bytes png = encodePng(PngOptions());
    CCImage image;
    ASSERT_TRUE(image.initWithImageData(png.data(), static_cast<int>(png.size())));
    ASSERT_NE(image.getData(), nullptr);
    LogCapture log;
    // 20 bytes end in the middle of the header chunk, behind the width. The image object is the
    // one that already holds a picture, and that picture must be gone afterwards.
    EXPECT_FALSE(image.initWithImageData(png.data(), 20));
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_EQ(image.getDataLen(), 0);
    EXPECT_EQ(image.getWidth(), 0);
    // The first decode was of an opaque picture, so this holds before the failure as well as after
    // it.
    EXPECT_FALSE(image.hasAlpha());
}

TEST(ImageTest, LoadsFilesAndNamesAMissingOne) {
    PngOptions options;
    options.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const Bytes png = encodePng(options);
    const std::string path = temporaryFile(".png");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()),
                  static_cast<std::streamsize>(png.size()));
    }
    // Gets a file that is there but holds only 30 bytes: the header data ends at 29, so the cut
    // falls inside the header's checksum.
    const std::string brokenPath = temporaryFile(".png");
    {
        std::ofstream out(brokenPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), 30);
    }
    // Derived from a name that is in use and never created, so it cannot exist by chance.
    const std::string missingPath = path + ".missing";

    struct Case {
        const char* name;
        std::string path;
        bool succeeds;
        std::string logLine;  // on failure, the whole line logged
    };
    const Case cases[] = {
        {"existing png", path, true, ""},
        {"truncated png file", brokenPath, false,
         "CCImage: \"" + brokenPath + "\": PNG: data ends early (truncated)"},
        {"missing file", missingPath, false,
         "CCImage: cannot read image file \"" + missingPath + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        CCImage image;
        // No format is passed, so this goes through the default argument, unlike the file decodes
        // of the picture limit test.
        EXPECT_EQ(image.initWithImageFile(c.path.c_str()), c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(image.getWidth(), kWidth);
            EXPECT_TRUE(image.hasAlpha());
            // The red of the top left pixel, enough to show that real pixels arrived; the full
            // comparison is made from memory in the first test.
            EXPECT_EQ(image.getData()[0], 255);
            EXPECT_TRUE(log.lines.empty());
        } else {
            ASSERT_EQ(log.lines.size(), 1u);
            // A decode error in a file names the file before the decoder's reason, so a damaged
            // asset can be found from the log alone.
            EXPECT_EQ(log.lines[0], c.logLine);
        }
    }
    std::remove(path.c_str());
    std::remove(brokenPath.c_str());
}

// Prefetches that nobody takes are waited for and released with the cache (the sanitizer build
// sees a leak or a decode outliving the cache); a prefetch of a cached or empty name is nothing.
TEST(ImageTest, PrefetchesNobodyTakesEndWithTheCache) {
    const engine_test::TemporaryFolder folder("image_prefetch_test");
    const std::string path = folder.path + "/picture.png";
    PngOptions options;
    options.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const Bytes png = encodePng(options);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()),
                  static_cast<std::streamsize>(png.size()));
    }
    // Declared before the rounds so that it outlives every cache and would also catch a line
    // logged while one is being purged.
    LogCapture log;
    for (int round = 0; round < 3; ++round) {
        // Asked for anew in each round, because the round before ended by purging the shared
        // cache.
        CCTextureCache* cache = CCTextureCache::sharedTextureCache();
        // Nobody calls addImage for this name, so the decoded picture is still waiting when the
        // cache goes away.
        cache->prefetchImage(path.c_str());
        cache->prefetchImage((folder.path + "/missing.png").c_str());
        cache->prefetchImage("");
        cache->prefetchImage(nullptr);
        // In the middle round the textures are removed while prefetches are pending and the cache
        // is purged afterwards; in the other two the purge meets the prefetches directly.
        if (round == 1) {
            cache->removeAllTextures();
        }
        CCTextureCache::purgeSharedTextureCache();
    }
    // Neither the decodes nor the missing file said anything: their lines belong to an addImage.
    EXPECT_TRUE(log.lines.empty()) << log.listing();
}
