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
};

// Refuses pictures that would need more memory than a hostile file deserves, before the buffer
// for them exists.
bool checkDimensions(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                     DecodedImage* out, bool forScreen = true) {
    if (width == 0 || height == 0) {
        out->error = "image has no pixels";
        return false;
    }
    if (width > static_cast<std::uint64_t>(CCImage::kMaxImageDimension) ||
        height > static_cast<std::uint64_t>(CCImage::kMaxImageDimension)) {
        out->error = "image size " + std::to_string(width) + "x" + std::to_string(height) +
                     " exceeds the limit of " + std::to_string(CCImage::kMaxImageDimension);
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

struct PngSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
    DecodedImage* out;
};

void pngRead(png_structp png, png_bytep target, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) {
        png_error(png, "data ends early (truncated)");
    }
    std::memcpy(target, source->data + source->offset, length);
    source->offset += length;
}

void pngError(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    // Only the first message: it names the cause; later ones follow from it.
    if (source->out->error.empty()) {
        source->out->error = std::string("PNG: ") + (message ? message : "error");
    }
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {
    // Warnings concern ancillary data that libpng skips; the picture itself is intact.
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) |
           (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
}

bool decodePng(const unsigned char* data, std::size_t size, DecodedImage* out) {
    // The size check on the raw header gives a clear reason; libpng's own limits (set below)
    // would only say "Invalid IHDR data".
    static const unsigned char kHeaderChunk[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (size >= 26 && std::memcmp(data + 8, kHeaderChunk, sizeof kHeaderChunk) == 0) {
        const unsigned colorType = data[25];
        const unsigned channels = (colorType & PNG_COLOR_MASK_ALPHA) ? 4 : 3;
        if (!checkDimensions(bigEndian32(data + 16), bigEndian32(data + 20), channels, out)) {
            return false;
        }
    }
    PngSource source{data, size, 0, out};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngError, pngWarning);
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
    // Assigned after setjmp, so volatile: without it the cleanup after a longjmp out of
    // png_read_image may see the value from setjmp time and lose the array.
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_free(png, rows);
        png_destroy_read_struct(&png, &info, nullptr);
        if (out->error.empty()) {
            out->error = "PNG: decoding failed";
        }
        return false;
    }
    png_set_read_fn(png, &source, pngRead);
    // libpng itself rejects an IHDR beyond these before anything of the picture is allocated.
    png_set_user_limits(png, CCImage::kMaxImageDimension, CCImage::kMaxImageDimension);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);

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
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4) {
        png_error(png, "unsupported channel layout");
    }
    if (!checkDimensions(width, height, channels, out)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != static_cast<std::size_t>(width) * channels) {
        png_error(png, "unexpected row layout");
    }
    out->pixels.resize(rowBytes * height);
    rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * height));
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = out->pixels.data() + y * rowBytes;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_free(png, rows);
    rows = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);

    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->hasAlpha = channels == 4;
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

bool decodeJpeg(const unsigned char* data, std::size_t size, DecodedImage* out) {
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorExit;
    errors.base.emit_message = jpegEmitMessage;
    errors.out = out;
    // The row pointer is the only state that changes after setjmp; volatile keeps it reliable.
    unsigned char* volatile row = nullptr;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        delete[] row;
        return false;
    }
    jpeg_create_decompress(&info);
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

tmsize_t tiffRead(thandle_t handle, void* target, tmsize_t length) {
    auto* source = static_cast<TiffSource*>(handle);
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
    // The RGBA raster is 4 bytes per pixel whatever the output keeps.
    if (!checkDimensions(width, height, 4, out)) {
        TIFFClose(tiff);
        return false;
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
    switch (detectFormat(bytes, size)) {
        case CCImage::kFmtPng:
            return decodePng(bytes, size, out);
        case CCImage::kFmtJpg:
            return decodeJpeg(bytes, size, out);
        case CCImage::kFmtTiff:
            return decodeTiff(bytes, size, out);
        default:
            out->error = "unknown image format (" + std::to_string(size) + " bytes)";
            return false;
    }
}

}  // namespace

CCImage::CCImage() = default;

CCImage::~CCImage() = default;

void CCImage::takePixels(std::vector<unsigned char>& pixels, int width, int height, bool hasAlpha) {
    m_data.swap(pixels);
    m_width = width;
    m_height = height;
    m_hasAlpha = hasAlpha;
}

void CCImage::clear() {
    m_data.clear();
    m_data.shrink_to_fit();
    m_width = 0;
    m_height = 0;
    m_hasAlpha = false;
}

bool CCImage::initWithImageData(const void* data, int dataLength, EImageFormat format, int width,
                                int height, int bitsPerComponent) {
    clear();
    DecodedImage decoded;
    decoded.maxPixels = MaxPicturePixels();
    if (!decode(data, dataLength, format, width, height, bitsPerComponent, &decoded)) {
        CCLog("CCImage: %s", decoded.error.c_str());
        return false;
    }
    takePixels(decoded.pixels, decoded.width, decoded.height, decoded.hasAlpha);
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
    if (!decode(bytes.data(), static_cast<int>(bytes.size()),
                format == kFmtRawData ? kFmtUnKnown : format, 0, 0, 8, &decoded)) {
        CCLog("CCImage: \"%s\": %s", path, decoded.error.c_str());
        return false;
    }
    takePixels(decoded.pixels, decoded.width, decoded.height, decoded.hasAlpha);
    return true;
}

}  // namespace cc
