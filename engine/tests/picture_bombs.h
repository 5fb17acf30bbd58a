// Small pictures that cost far more to decode than their size suggests, made with libjpeg, libpng,
// zlib and libtiff: the fixtures of the decode-budget tests and, written out by
// fuzz/write_image_seeds.cpp, seeds of the image and banner fuzz harnesses. Header-only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

namespace picture_bombs {

using Bytes = std::vector<unsigned char>;

inline void putBigEndian32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    }
}

inline void appendPngChunk(Bytes& out, const char* type, const Bytes& data) {
    Bytes chunk(8 + data.size() + 4);
    putBigEndian32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    const uLong crc = crc32(0L, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
    putBigEndian32(chunk, 8 + data.size(), static_cast<std::uint32_t>(crc));
    out.insert(out.end(), chunk.begin(), chunk.end());
}

// zlib stream of `prefix` followed by `zeros` bytes of `fill` (zero unless given), deflated in
// pieces (they never exist in memory at once).
inline Bytes deflateWithZeros(const Bytes& prefix, std::size_t zeros, unsigned char fill = 0) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    Bytes out;
    Bytes buffer(1 << 16);
    const Bytes block(1 << 20, fill);
    auto feed = [&](const unsigned char* data, std::size_t size, int flush) {
        stream.next_in = const_cast<unsigned char*>(data);
        stream.avail_in = static_cast<uInt>(size);
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.insert(out.end(), buffer.data(),
                       buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(prefix.data(), prefix.size(), Z_NO_FLUSH);
    while (zeros > 0) {
        const std::size_t piece = zeros < block.size() ? zeros : block.size();
        feed(block.data(), piece, Z_NO_FLUSH);
        zeros -= piece;
    }
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

inline Bytes pngHeader(std::uint32_t width, std::uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header(13, 0);
    putBigEndian32(header, 0, width);
    putBigEndian32(header, 4, height);
    header[8] = 8;  // bit depth
    header[9] = 2;  // RGB
    appendPngChunk(out, "IHDR", header);
    return out;
}

// The one row of a 1x1 RGB picture: filter type none, then the pixel.
inline Bytes onePixelRow() {
    return Bytes{0, 200, 100, 50};
}

// Splits a zlib stream over IDAT chunks of at most `chunkBytes`.
inline void appendIdat(Bytes& out, const Bytes& stream, std::size_t chunkBytes) {
    for (std::size_t at = 0; at < stream.size(); at += chunkBytes) {
        const std::size_t end = at + chunkBytes < stream.size() ? at + chunkBytes : stream.size();
        appendPngChunk(out, "IDAT", Bytes(stream.begin() + at, stream.begin() + end));
    }
}

// A 1x1 RGB PNG whose zlib stream goes on for `extraBytes` zero bytes past its only row.
inline Bytes pngInflatingPastItsRow(std::size_t extraBytes) {
    Bytes out = pngHeader(1, 1);
    appendIdat(out, deflateWithZeros(onePixelRow(), extraBytes), 1 << 16);
    appendPngChunk(out, "IEND", Bytes());
    return out;
}

// zlib stream of `raw` at compression `level`, flushed with `flush` (Z_SYNC_FLUSH or
// Z_FULL_FLUSH) and never finished: a reader that goes on to the stream's end finds no end.
inline Bytes deflateUnfinished(const Bytes& raw, int level, int flush) {
    z_stream stream{};
    deflateInit(&stream, level);
    Bytes compressed(deflateBound(&stream, static_cast<uLong>(raw.size())) + 64);
    stream.next_in = const_cast<unsigned char*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = compressed.data();
    stream.avail_out = static_cast<uInt>(compressed.size());
    deflate(&stream, flush);
    compressed.resize(compressed.size() - stream.avail_out);
    deflateEnd(&stream);
    return compressed;
}

// A 1x1 RGB PNG whose zlib stream holds its row and `extraBytes` zero bytes more, then stops
// unfinished (flushed, never ended), before IEND: a reader that stops after the last row has all
// it needs; one that goes on to the stream's end finds no end.
inline Bytes pngWithUnfinishedStream(std::size_t extraBytes) {
    Bytes raw = onePixelRow();
    raw.insert(raw.end(), extraBytes, 0);
    const Bytes compressed = deflateUnfinished(raw, Z_BEST_COMPRESSION, Z_SYNC_FLUSH);
    Bytes out = pngHeader(1, 1);
    appendIdat(out, compressed, 1 << 16);
    appendPngChunk(out, "IEND", Bytes());
    return out;
}

// An RGB PNG of width x height, all black.
inline Bytes pngOfSize(std::uint32_t width, std::uint32_t height) {
    Bytes out = pngHeader(width, height);
    Bytes row(1 + static_cast<std::size_t>(width) * 3, 0);
    Bytes rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.insert(rows.end(), row.begin(), row.end());
    }
    appendIdat(out, deflateWithZeros(rows, 0), 1 << 16);
    appendPngChunk(out, "IEND", Bytes());
    return out;
}

// A 1x1 RGB PNG with `count` zTXt chunks before its picture, each inflating to `textBytes` of
// text ('a's: text ends at its first zero byte): one compressed text, repeated.
inline Bytes pngWithTextChunks(int count, std::size_t textBytes) {
    Bytes out = pngHeader(1, 1);
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};  // keyword, compression method 0
    const Bytes compressed = deflateWithZeros(Bytes(), textBytes, 'a');
    text.insert(text.end(), compressed.begin(), compressed.end());
    for (int i = 0; i < count; ++i) {
        appendPngChunk(out, "zTXt", text);
    }
    appendIdat(out, deflateWithZeros(onePixelRow(), 0), 1 << 16);
    appendPngChunk(out, "IEND", Bytes());
    return out;
}

// A JPEG made with libjpeg in memory: width x height, `components` samples a pixel in
// `colourSpace`. `configure(info)` changes libjpeg's defaults (quality, scan script) before the
// compression starts; `fillRow(y, row)` writes row y (width * components samples), top row first.
template <typename Configure, typename FillRow>
inline Bytes compressJpeg(int width, int height, int components, J_COLOR_SPACE colourSpace,
                          Configure configure, FillRow fillRow) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = colourSpace;
    jpeg_set_defaults(&info);
    configure(info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * components);
    while (info.next_scanline < info.image_height) {
        fillRow(static_cast<int>(info.next_scanline), row.data());
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    Bytes file(buffer, buffer + length);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return file;
}

// A grey progressive JPEG of side x side, one flat colour, with `scans` scans: the DC scan, then
// the same AC scan (all coefficients, which the flat picture codes as end-of-band runs) again and
// again. Each repeat is a few bytes and makes the decoder pass over every block once more.
inline Bytes progressiveJpegWithScans(int side, int scans) {
    const Bytes file = compressJpeg(
        side, side, 1, JCS_GRAYSCALE,
        [](jpeg_compress_struct& info) {
            static const jpeg_scan_info script[2] = {
                {1, {0, 0, 0, 0}, 0, 0, 0, 0},
                {1, {0, 0, 0, 0}, 1, 63, 0, 0},
            };
            info.scan_info = script;
            info.num_scans = 2;
        },
        [side](int, JSAMPLE* row) { std::fill(row, row + side, JSAMPLE(128)); });

    // The second start-of-scan segment runs to the end-of-image marker (FF D9) at the end; the
    // Huffman table it needs comes before it (libjpeg writes one per scan), so the repeat starts
    // at that table.
    std::size_t seen = 0;
    std::size_t acStart = 0;
    for (std::size_t i = 2; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA && ++seen == 2) {
            acStart = i;
            break;
        }
    }
    for (std::size_t i = acStart; i > 2; --i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC4) {
            acStart = i;
            break;
        }
    }
    const std::size_t end = file.size() - 2;
    const Bytes ac(file.begin() + acStart, file.begin() + end);
    Bytes out(file.begin(), file.begin() + end);
    for (int scan = 2; scan < scans; ++scan) {
        out.insert(out.end(), ac.begin(), ac.end());
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// A grey (black) Deflate TIFF of width x height in one tile of tileSide x tileSide, written
// through a file at `path` (removed again).
inline Bytes tiffWithOneTile(std::uint32_t width, std::uint32_t height, std::uint32_t tileSide,
                             const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "wl");
    if (!tiff) {
        return Bytes();
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
    // The tile is deflated here in pieces, so that making the file never holds the tile itself.
    const Bytes tile = deflateWithZeros(Bytes(), static_cast<std::size_t>(tileSide) * tileSide);
    TIFFWriteRawTile(tiff, 0, const_cast<unsigned char*>(tile.data()),
                     static_cast<tmsize_t>(tile.size()));
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(path.c_str());
    return out;
}

}  // namespace picture_bombs
