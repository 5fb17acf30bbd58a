// Image decoding for the engine: PNG (libpng), JPEG (libjpeg) and TIFF (libtiff) from memory into
// 8-bit RGB or RGBA rows, top row first. Every decoder reports its failure as text to
// initWithImageData/initWithImageFile, which log exactly one line per failed call.
#include "engine/render/CCImage.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
// jpeglib.h must come first: jerror.h refers to its types.
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/PictureLimit.h"

namespace cc {

namespace {

// What a decoder hands back. Lives in the caller's frame, so the setjmp-based decoders never
// keep C++ objects with destructors in the frame that longjmp returns to.
struct DecodedImage {
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::string error;
    unsigned long long maxPixels = 0;  // the picture limit, set before decoding
    // A tighter bound on the longest side for this decode; 0: kMaxImageDimension only.
    int maxSide = 0;
    bool padOpaque = false;  // asked for: a picture without alpha gets a fourth byte of 255
    bool padded = false;     // done: pixels is 4 bytes a pixel although hasAlpha is false
    // Set by another thread to stop the decode; null: never cancelled.
    const std::atomic<bool>* cancel = nullptr;

    // Whether the decode is to stop now; the first time, also records why.
    bool cancelled(const char* format) {
        if (cancel == nullptr || !cancel->load(std::memory_order_relaxed)) {
            return false;
        }
        if (error.empty()) {
            error = std::string(format) + ": decode cancelled";
        }
        return true;
    }
};

// How much compressed data a decoder is given between two checks of its cancel flag, where the
// library itself offers no finer point to check it.
constexpr std::size_t kCancelCheckBytes = 64 * 1024;

// Work bounds of the decoders, far above what real pictures need. A progressive JPEG has about
// ten scans (one per coefficient band and component is under 200 for three components); each scan
// passes over the whole picture's coefficients, so a file of thousands of tiny scans costs
// minutes of decoding while staying small on the wire.
constexpr int kMaxJpegScans = 300;
// PNG ancillary chunks are not kept (text, profiles, private chunks): only IHDR, PLTE, tRNS, IDAT
// and IEND are read. These bound what libpng may still hold for chunks in total.
constexpr png_uint_32 kMaxPngCachedChunks = 32;
constexpr png_alloc_size_t kMaxPngChunkBytes = 1024 * 1024;
// A TIFF tile may be larger than the picture (writers round up, or use one default size such as
// 256 x 256 for everything), but never by more than that: libtiff decodes whole tiles, so a tiny
// picture with one huge tile would cost the tile's memory and work.
constexpr std::uint64_t kTiffTileGrain = 16;
constexpr std::uint64_t kTiffTileAllowance = 256;

// Refuses pictures that would need more memory than a hostile file deserves, before the buffer
// for them exists.
bool checkDimensions(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                     DecodedImage* out, bool forScreen = true) {
    if (width == 0 || height == 0) {
        out->error = "image has no pixels";
        return false;
    }
    const std::uint64_t maxSide = out->maxSide > 0 && out->maxSide < CCImage::kMaxImageDimension
                                      ? static_cast<std::uint64_t>(out->maxSide)
                                      : static_cast<std::uint64_t>(CCImage::kMaxImageDimension);
    if (width > maxSide || height > maxSide) {
        out->error = "image size " + std::to_string(width) + "x" + std::to_string(height) +
                     " exceeds the limit of " + std::to_string(maxSide);
        return false;
    }
    if (width * height * channels > CCImage::kMaxImageBytes) {
        out->error = "image of " + std::to_string(width) + "x" + std::to_string(height) +
                     " exceeds the limit of " + std::to_string(CCImage::kMaxImageBytes) + " bytes";
        return false;
    }
    if (forScreen && width * height > out->maxPixels) {
        out->error = "image of " + std::to_string(width) + "x" + std::to_string(height) +
                     " pixels is larger than this desktop can show (at most " +
                     std::to_string(out->maxPixels) + " pixels)";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// PNG

// libpng's progressive reader is used because it never inflates past the picture: once the last
// row has arrived, the rest of the compressed stream is skipped unread (only the chunks' checksums
// are computed), where the sequential reader would inflate it all to its end while finishing the
// last row.
struct PngDecode {
    DecodedImage* out;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::size_t rowBytes = 0;
    bool ended = false;  // IEND reached
};

void pngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngDecode*>(png_get_error_ptr(png));
    // Only the first message: it names the cause; later ones follow from it.
    if (state->out->error.empty()) {
        state->out->error = std::string("PNG: ") + (message ? message : "error");
    }
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {
    // Warnings concern ancillary data that libpng skips, or compressed data past the last row;
    // the picture itself is intact.
}

// After IHDR and everything up to the first IDAT: the size check, the transformations and the
// pixel buffer.
void pngInfo(png_structp png, png_infop info) {
    auto* state = static_cast<PngDecode*>(png_get_progressive_ptr(png));
    DecodedImage* out = state->out;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &state->width, &state->height, &bitDepth, &colorType, &interlace,
                 nullptr, nullptr);
    // Before any transformation or buffer: the size libpng itself parsed from IHDR.
    if (!checkDimensions(state->width, state->height, (colorType & PNG_COLOR_MASK_ALPHA) ? 4 : 3,
                         out)) {
        png_error(png, "size");  // the message set by the check is kept
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_scale_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    const bool alpha =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (out->padOpaque && !alpha) {
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4) {
        png_error(png, "unsupported channel layout");
    }
    // The picture's own channels: padding does not make a picture too large.
    if (!checkDimensions(state->width, state->height, alpha ? 4 : 3, out)) {
        png_error(png, "size");
    }
    state->rowBytes = png_get_rowbytes(png, info);
    if (state->rowBytes != static_cast<std::size_t>(state->width) * channels) {
        png_error(png, "unexpected row layout");
    }
    // Zeros: interlaced passes are combined into the rows as they arrive.
    out->pixels.assign(state->rowBytes * state->height, 0);
    out->hasAlpha = alpha && channels == 4;
    out->padded = !alpha && channels == 4;
}

void pngRow(png_structp png, png_bytep newRow, png_uint_32 rowNumber, int) {
    auto* state = static_cast<PngDecode*>(png_get_progressive_ptr(png));
    if (state->out->cancelled("PNG")) {
        png_error(png, "cancelled");  // the message set by the check is kept
    }
    if (newRow == nullptr || rowNumber >= state->height) {
        return;  // a row without data in this interlace pass
    }
    png_progressive_combine_row(png, state->out->pixels.data() + rowNumber * state->rowBytes,
                                newRow);
}

void pngEnd(png_structp png, png_infop) {
    static_cast<PngDecode*>(png_get_progressive_ptr(png))->ended = true;
}

bool decodePng(const unsigned char* data, std::size_t size, DecodedImage* out) {
    PngDecode state{out};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    if (!png) {
        out->error = "PNG: out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        out->error = "PNG: out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        out->pixels.clear();
        if (out->error.empty()) {
            out->error = "PNG: decoding failed";
        }
        return false;
    }
    // The size libpng parses is checked against the engine's limits, which name the cause;
    // libpng's own user limits would only say "Invalid IHDR data", so they are opened wide.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Every ancillary chunk is skipped unread (text, profiles, private chunks: the picture needs
    // none of them); libpng still reads IHDR, PLTE, tRNS, IDAT and IEND. The caps bound what it
    // could hold for chunks all the same.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_cache_max(png, kMaxPngCachedChunks);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_progressive_read_fn(png, &state, pngInfo, pngRow, pngEnd);
    // In pieces, so that a cancel is seen between them as well as between rows (skipped chunks
    // and the data before the first row have no callback of their own).
    for (std::size_t at = 0; at < size;) {
        if (out->cancelled("PNG")) {
            png_destroy_read_struct(&png, &info, nullptr);
            out->pixels.clear();
            return false;
        }
        const std::size_t piece = size - at < kCancelCheckBytes ? size - at : kCancelCheckBytes;
        png_process_data(png, info, const_cast<png_bytep>(data + at), piece);
        at += piece;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!state.ended) {
        out->pixels.clear();
        out->error = "PNG: data ends early (truncated)";
        return false;
    }
    out->width = static_cast<int>(state.width);
    out->height = static_cast<int>(state.height);
    return true;
}

// ---------------------------------------------------------------------------------------------
// JPEG

struct JpegErrorManager {
    jpeg_error_mgr base;  // first member: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    DecodedImage* out;
};

void jpegErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    if (manager->out->error.empty()) {
        manager->out->error = std::string("JPEG: ") + message;
    }
    std::longjmp(manager->jump, 1);
}

// Warnings that mean the picture is incomplete (the data ended or was damaged inside the
// compressed stream) fail the decode; libjpeg would otherwise return a half-grey picture.
void jpegEmitMessage(j_common_ptr info, int level) {
    if (level >= 0) {
        return;  // trace messages
    }
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
            jpegErrorExit(info);
            break;
        default:
            break;
    }
}

// Called by libjpeg while it reads the compressed data, at least once per row of blocks of every
// scan, and for every call that reads rows out: stops a picture with more scans than any real file
// has before it costs more, and a cancelled decode.
void jpegProgress(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* manager = reinterpret_cast<JpegErrorManager*>(common->err);
    if (manager->out->cancelled("JPEG")) {
        std::longjmp(manager->jump, 1);
    }
    if (info->input_scan_number > kMaxJpegScans) {
        if (manager->out->error.empty()) {
            manager->out->error =
                "JPEG: more than " + std::to_string(kMaxJpegScans) + " scans (the limit of work)";
        }
        std::longjmp(manager->jump, 1);
    }
}

bool decodeJpeg(const unsigned char* data, std::size_t size, DecodedImage* out) {
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorExit;
    errors.base.emit_message = jpegEmitMessage;
    errors.out = out;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegProgress;
    // The row pointer is the only state that changes after setjmp; volatile keeps it reliable.
    unsigned char* volatile row = nullptr;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        delete[] row;
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (!checkDimensions(info.image_width, info.image_height, 3, out)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    const std::size_t width = info.output_width;
    const std::size_t height = info.output_height;
    const std::size_t inChannels = static_cast<std::size_t>(info.output_components);
    if ((cmyk && inChannels != 4) || (!cmyk && inChannels != 3)) {
        out->error = "JPEG: unexpected number of colour components";
        std::longjmp(errors.jump, 1);
    }
    out->pixels.resize(width * height * 3);
    row = new unsigned char[width * inChannels];
    while (info.output_scanline < height) {
        const std::size_t y = info.output_scanline;
        JSAMPROW rowPointer = row;
        if (jpeg_read_scanlines(&info, &rowPointer, 1) != 1) {
            ERREXIT(&info, JERR_INPUT_EMPTY);
        }
        unsigned char* target = out->pixels.data() + y * width * 3;
        for (std::size_t x = 0; x < width; ++x) {
            if (cmyk) {
                // Adobe writes CMYK inverted; the channels then multiply directly.
                const unsigned char* p = row + x * 4;
                const bool inverted = info.saw_Adobe_marker;
                const unsigned c = inverted ? p[0] : 255 - p[0];
                const unsigned m = inverted ? p[1] : 255 - p[1];
                const unsigned yel = inverted ? p[2] : 255 - p[2];
                const unsigned k = inverted ? p[3] : 255 - p[3];
                target[x * 3 + 0] = static_cast<unsigned char>((c * k + 127) / 255);
                target[x * 3 + 1] = static_cast<unsigned char>((m * k + 127) / 255);
                target[x * 3 + 2] = static_cast<unsigned char>((yel * k + 127) / 255);
            } else {
                std::memcpy(target + x * 3, row + x * 3, 3);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete[] row;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->hasAlpha = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TIFF

struct TiffSource {
    const unsigned char* data;
    toff_t size;
    toff_t offset;
    DecodedImage* out;
};

// libtiff reads every strip and tile through here: a cancelled decode reads nothing more, which
// libtiff reports as a read error (the cancel's own text is kept).
tmsize_t tiffRead(thandle_t handle, void* target, tmsize_t length) {
    auto* source = static_cast<TiffSource*>(handle);
    if (source->out->cancelled("TIFF")) {
        return 0;
    }
    if (length <= 0 || source->offset >= source->size) {
        return 0;
    }
    const toff_t available = source->size - source->offset;
    const toff_t count =
        static_cast<toff_t>(length) < available ? static_cast<toff_t>(length) : available;
    std::memcpy(target, source->data + source->offset, count);
    source->offset += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = source->offset;
    } else if (whence == SEEK_END) {
        base = source->size;
    } else if (whence != SEEK_SET) {
        return static_cast<toff_t>(-1);
    }
    // libtiff passes negative relative offsets as huge unsigned values; wrap-around arithmetic
    // gives the intended position, which must stay inside the buffer.
    const toff_t position = base + offset;
    if (position > source->size) {
        return static_cast<toff_t>(-1);
    }
    source->offset = position;
    return position;
}

int tiffClose(thandle_t) {
    return 0;
}

toff_t tiffSize(thandle_t handle) {
    return static_cast<TiffSource*>(handle)->size;
}

int tiffMap(thandle_t, void**, toff_t*) {
    return 0;
}

void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    auto* out = static_cast<DecodedImage*>(userData);
    if (out->error.empty()) {
        char message[512];
        std::vsnprintf(message, sizeof message, format, args);
        out->error =
            std::string("TIFF: ") + (module ? module : "") + (module ? ": " : "") + message;
    }
    return 1;  // handled: libtiff prints nothing itself
}

int tiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

bool decodeTiff(const unsigned char* data, std::size_t size, DecodedImage* out) {
    TiffSource source{data, static_cast<toff_t>(size), 0, out};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        out->error = "TIFF: out of memory";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, out);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, out);
    // Bounds what libtiff allocates for strips and tiles on its own.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(CCImage::kMaxImageBytes));
    // "m": no memory mapping (the buffer is ours); "r": read only.
    TIFF* tiff = TIFFClientOpenExt("memory", "rm", &source, tiffRead, tiffWrite, tiffSeek,
                                   tiffClose, tiffSize, tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        if (out->error.empty()) {
            out->error = "TIFF: not a readable TIFF file";
        }
        return false;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t extraSampleCount = 0;
    std::uint16_t* extraSamples = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)) {
        TIFFClose(tiff);
        out->error = "TIFF: no image size";
        return false;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraSampleCount, &extraSamples);
    const bool hasAlpha = extraSampleCount > 0;
    // The size libtiff parsed (the directory's first ImageWidth and ImageLength, whatever else
    // the file repeats), 4 bytes per pixel: the RGBA raster, whatever the output keeps.
    if (!checkDimensions(width, height, 4, out)) {
        TIFFClose(tiff);
        return false;
    }
    // libtiff decodes a whole tile into a buffer of its own: a tile is bounded by the picture.
    // Strips need no such check: libtiff sizes one by min(RowsPerStrip, ImageLength) rows.
    if (TIFFIsTiled(tiff)) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileLength = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
        auto allowedSide = [](std::uint64_t side) {
            const std::uint64_t rounded =
                (side + kTiffTileGrain - 1) / kTiffTileGrain * kTiffTileGrain;
            return rounded > kTiffTileAllowance ? rounded : kTiffTileAllowance;
        };
        if (tileWidth > allowedSide(width) || tileLength > allowedSide(height)) {
            TIFFClose(tiff);
            out->error = "TIFF: tile of " + std::to_string(tileWidth) + "x" +
                         std::to_string(tileLength) + " is larger than its picture of " +
                         std::to_string(width) + "x" + std::to_string(height) + " allows";
            return false;
        }
    }
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1)) {
        TIFFClose(tiff);
        if (out->error.empty()) {
            out->error = "TIFF: decoding failed";
        }
        return false;
    }
    TIFFClose(tiff);

    const std::size_t channels = hasAlpha ? 4 : 3;
    out->pixels.resize(raster.size() * channels);
    unsigned char* target = out->pixels.data();
    for (std::uint32_t packed : raster) {
        unsigned r = TIFFGetR(packed);
        unsigned g = TIFFGetG(packed);
        unsigned b = TIFFGetB(packed);
        const unsigned a = TIFFGetA(packed);
        // libtiff's raster carries premultiplied colour whether the file stores associated or
        // unassociated alpha; the image contract is straight alpha.
        if (hasAlpha && a > 0 && a < 255) {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
            r = r > 255 ? 255 : r;
            g = g > 255 ? 255 : g;
            b = b > 255 ? 255 : b;
        }
        *target++ = static_cast<unsigned char>(r);
        *target++ = static_cast<unsigned char>(g);
        *target++ = static_cast<unsigned char>(b);
        if (hasAlpha) {
            *target++ = static_cast<unsigned char>(a);
        }
    }
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->hasAlpha = hasAlpha;
    return true;
}

// ---------------------------------------------------------------------------------------------

CCImage::EImageFormat detectFormat(const unsigned char* data, std::size_t size) {
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size > 8 && std::memcmp(data, kPngSignature, 8) == 0) {
        return CCImage::kFmtPng;
    }
    if (size > 2) {
        if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')) {
            return CCImage::kFmtTiff;
        }
        if (data[0] == 0xFF && data[1] == 0xD8) {
            return CCImage::kFmtJpg;
        }
    }
    return CCImage::kFmtUnKnown;
}

// Three bytes a pixel to four, the fourth 255, on the decoding thread.
void padPixels(DecodedImage* out) {
    const std::size_t pixels = static_cast<std::size_t>(out->width) * out->height;
    if (out->pixels.size() != pixels * 3) {
        return;
    }
    std::vector<unsigned char> padded(pixels * 4);
    const unsigned char* from = out->pixels.data();
    unsigned char* to = padded.data();
    for (std::size_t i = 0; i < pixels; ++i, from += 3, to += 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = 255;
    }
    out->pixels.swap(padded);
    out->padded = true;
}

bool decode(const void* data, int dataLength, CCImage::EImageFormat format, int width, int height,
            int bitsPerComponent, DecodedImage* out) {
    if (!data || dataLength <= 0) {
        out->error = "no image data";
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto size = static_cast<std::size_t>(dataLength);
    if (format == CCImage::kFmtRawData) {
        if (bitsPerComponent != 8) {
            out->error = "raw data with " + std::to_string(bitsPerComponent) +
                         " bits per component (only 8 is supported)";
            return false;
        }
        if (width <= 0 || height <= 0) {
            out->error = "raw data without a size";
            return false;
        }
        if (!checkDimensions(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                             4, out, false)) {
            return false;
        }
        const std::size_t needed = static_cast<std::size_t>(width) * height * 4;
        if (size < needed) {
            out->error = "raw data of " + std::to_string(size) + " bytes is shorter than " +
                         std::to_string(width) + "x" + std::to_string(height) + " RGBA pixels";
            return false;
        }
        out->pixels.assign(bytes, bytes + needed);
        out->width = width;
        out->height = height;
        out->hasAlpha = true;
        return true;
    }
    bool decoded = false;
    switch (detectFormat(bytes, size)) {
        case CCImage::kFmtPng:
            return decodePng(bytes, size, out);  // pads while it decodes
        case CCImage::kFmtJpg:
            decoded = decodeJpeg(bytes, size, out);
            break;
        case CCImage::kFmtTiff:
            decoded = decodeTiff(bytes, size, out);
            break;
        default:
            out->error = "unknown image format (" + std::to_string(size) + " bytes)";
            return false;
    }
    if (decoded && out->padOpaque && !out->hasAlpha) {
        padPixels(out);
    }
    return decoded;
}

}  // namespace

CCImage::CCImage() = default;

CCImage::~CCImage() = default;

void CCImage::takePixels(std::vector<unsigned char>& pixels, int width, int height, bool hasAlpha,
                         bool padded) {
    m_data.swap(pixels);
    m_width = width;
    m_height = height;
    m_hasAlpha = hasAlpha;
    m_padded = padded;
    m_premultiplied = false;
}

void CCImage::premultiplyAlpha() {
    if (!m_hasAlpha || m_premultiplied) {
        return;
    }
    m_premultiplied = true;
    const std::size_t pixels = m_data.size() / 4;
    unsigned char* texel = m_data.data();
    for (std::size_t i = 0; i < pixels; ++i, texel += 4) {
        const unsigned int a = texel[3];
        for (int c = 0; c < 3; ++c) {
            texel[c] = static_cast<unsigned char>((texel[c] * a + 127) / 255);
        }
    }
}

void CCImage::setMaxPictureSide(int maxSide) {
    m_maxSide = maxSide > 0 ? maxSide : 0;
}

void CCImage::clear() {
    m_data.clear();
    m_data.shrink_to_fit();
    m_width = 0;
    m_height = 0;
    m_hasAlpha = false;
    m_padded = false;
    m_premultiplied = false;
}

bool CCImage::initWithImageData(const void* data, int dataLength, EImageFormat format, int width,
                                int height, int bitsPerComponent) {
    clear();
    DecodedImage decoded;
    decoded.maxPixels = MaxPicturePixels();
    decoded.maxSide = m_maxSide;
    decoded.padOpaque = m_padOpaque;
    decoded.cancel = m_cancel;
    if (!decode(data, dataLength, format, width, height, bitsPerComponent, &decoded)) {
        CCLog("CCImage: %s", decoded.error.c_str());
        return false;
    }
    takePixels(decoded.pixels, decoded.width, decoded.height, decoded.hasAlpha, decoded.padded);
    return true;
}

bool CCImage::initWithImageFile(const char* path, EImageFormat format) {
    clear();
    if (!path || !*path) {
        CCLog("CCImage: no image file name given");
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!CCFileUtils::sharedFileUtils()->readFile(path, bytes, kMaxImageBytes)) {
        CCLog("CCImage: cannot read image file \"%s\"", path);
        return false;
    }
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        CCLog("CCImage: image file \"%s\" is too large", path);
        return false;
    }
    DecodedImage decoded;
    decoded.maxPixels = MaxPicturePixels();
    decoded.maxSide = m_maxSide;
    decoded.padOpaque = m_padOpaque;
    decoded.cancel = m_cancel;
    if (!decode(bytes.data(), static_cast<int>(bytes.size()),
                format == kFmtRawData ? kFmtUnKnown : format, 0, 0, 8, &decoded)) {
        CCLog("CCImage: \"%s\": %s", path, decoded.error.c_str());
        return false;
    }
    takePixels(decoded.pixels, decoded.width, decoded.height, decoded.hasAlpha, decoded.padded);
    return true;
}

}  // namespace cc
