// File formats of the asset tool: PNG through libpng, OpenEXR through the OpenEXR library.
#include "image_io.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <png.h>

namespace assettool {

namespace {

// Turns pictures and float maps into PNG and OpenEXR files and reads both back. PNG output runs in
// two stages: samples are packed into tight 8-bit rows and encoded into memory, then the finished
// bytes go to disk in one write, so an encoding failure leaves no file behind. OpenEXR data passes
// through interleaved RGB buffers that the library addresses by strides. Failures from either
// library end up as std::runtime_error, with libpng's errors first jumping back to a setjmp point
// in the calling function.
struct FileCloser {
    void operator()(FILE* file) const {
        if (file) {
            std::fclose(file);
        }
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Rounds to the nearest step instead of truncating: 0.5 gives 127.5 and so 128, while 1.7 is
// clamped first and gives 255.
uint8_t toByte(float value) {
    return static_cast<uint8_t>(std::lround(clamp01(value) * 255.0f));
}

// libpng reports errors through longjmp; the message is kept here for the exception.
struct PngError {
    char message[256] = "unknown libpng error";
};
// libpng requires that an error handler does not return, so this one saves the text, cut to 255
// characters if longer, and jumps. The exception is thrown only after the jump, which keeps it
// from unwinding through libpng's C frames.
void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    png_longjmp(png, 1);
}
// A null handler would make libpng print warnings to stderr; this one drops them.
void onPngWarning(png_structp, png_const_charp) {}

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// The vector needs no flushing, but a null callback would select libpng's default, which treats
// the io pointer as a FILE.
void flushNothing(png_structp) {}

// Expects height rows of width * channels bytes without padding, where channels is 3 or 4. The
// error struct is handed to libpng by address, so it must live as long as the write struct.
std::vector<uint8_t> encodePngRows(int width, int height, int channels,
                                   const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    PngError error;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failed allocations: if only the info struct is missing, the write struct still
    // has to be freed.
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng out of memory");
    }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) {
        // The cast drops const only because libpng's row type is non-const; writing reads the
        // rows. Widening y to size_t first keeps the offset of a large picture from overflowing
        // int.
        rows[y] = const_cast<png_bytep>(bytes.data() + static_cast<size_t>(y) * width * channels);
    }
    // Errors raised by the libpng calls below return here with a nonzero value, so the structs are
    // freed before the throw.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error(std::string("PNG encoding failed: ") + error.message);
    }
    png_set_write_fn(png, &out, appendToVector, flushNothing);
    png_set_compression_level(png, 6);
    // libpng rejects a zero width or height here, so an empty image ends as an encoding error.
    png_set_IHDR(png, info, width, height, 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> imageBytes(const Image& image, bool withAlpha) {
    int channels = withAlpha ? 4 : 3;
    std::vector<uint8_t> bytes(static_cast<size_t>(image.width()) * image.height() * channels);
    size_t next = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Color& colour = image.at(x, y);
            bytes[next++] = toByte(colour.r);
            bytes[next++] = toByte(colour.g);
            bytes[next++] = toByte(colour.b);
            if (withAlpha) {
                bytes[next++] = toByte(colour.a);
            }
        }
    }
    return bytes;
}

}  // namespace

// withAlpha decides both the channel count and the packing; the two must agree, or the row offsets
// would no longer match the bytes.
std::vector<uint8_t> encodePng(const Image& image, bool withAlpha) {
    return encodePngRows(image.width(), image.height(), withAlpha ? 4 : 3,
                         imageBytes(image, withAlpha));
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    // Buffered data may reach the disk only on closing, so a full disk can first show up here.
    // Ownership is released because FileCloser ignores the result of fclose and would otherwise
    // close the file a second time.
    FILE* raw = file.release();
    if (std::fclose(raw) != 0) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
}

void writePng(const std::string& path, const Image& image, bool withAlpha) {
    try {
        writeBytes(path, encodePng(image, withAlpha));
    } catch (const std::runtime_error& error) {
        // Tests for a prefix: errors from writeBytes already carry the path and pass through
        // unchanged, while encoder errors get it added below.
        if (std::string(error.what()).rfind("cannot write", 0) == 0) {
            throw;
        }
        throw std::runtime_error("cannot write " + path + ": " + error.what());
    }
}

// Needs exactly width * height * 3 values. Only the encoding sits inside the try, since writeBytes
// names the path itself.
void writePngRgb(const std::string& path, const FloatRgb& image) {
    std::vector<uint8_t> bytes(image.values.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = toByte(image.values[i]);
    }
    std::vector<uint8_t> encoded;
    try {
        encoded = encodePngRows(image.width, image.height, 3, bytes);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("cannot write " + path + ": " + error.what());
    }
    writeBytes(path, encoded);
}

Png8 readPng(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    }
    unsigned char signature[8];
    // A file shorter than eight bytes gets the same message as one with a wrong signature.
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8)) {
        throw std::runtime_error(path + " is not a PNG file");
    }
    PngError error;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::runtime_error("cannot read " + path + ": libpng out of memory");
    }
    Png8 out;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("cannot read " + path + ": " + error.message);
    }
    png_init_io(png, file.get());
    // The signature check has already consumed these eight bytes, so libpng must not expect them
    // again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    int colorType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    // The conversions from here on bring each colour type to 8-bit RGB or RGBA. They have to be
    // requested before png_read_update_info, which applies them to the info struct.
    if (depth == 16) {
        png_set_strip_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    // Transparency stored in a tRNS chunk becomes a real alpha channel, so a palette picture with
    // one is returned with 4 channels, without one with 3.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (depth < 8) {
        png_set_packing(png);
    }
    png_read_update_info(png, info);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    // Asked after the update, so this is the converted count that sizes the buffer and rows, not
    // the one stored in the file.
    out.channels = png_get_channels(png, info);
    out.bytes.resize(static_cast<size_t>(width) * height * out.channels);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = out.bytes.data() + static_cast<size_t>(y) * width * out.channels;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// For example, 0.1 becomes 0.0999755859375. Running it again, or converting to half in writeExr
// afterwards, changes nothing more.
void quantizeToHalf(FloatRgb& image) {
    for (float& value : image.values) {
        value = static_cast<float>(half(value));
    }
}

void writeExr(const std::string& path, const FloatRgb& image) {
    try {
        std::vector<half> buffer(image.values.size());
        for (size_t i = 0; i < buffer.size(); ++i) {
            buffer[i] = half(image.values[i]);
        }
        Imf::Header header(image.width, image.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        const char* names[3] = {"R", "G", "B"};
        for (const char* name : names) {
            header.channels().insert(name, Imf::Channel(Imf::HALF));
        }
        Imf::FrameBuffer frameBuffer;
        // Strides are in bytes, 6 per pixel. With width 4, G of pixel (1, 2) lies at 2 + 6 + 48 =
        // 56 bytes, which is half number 28 of the buffer.
        size_t xStride = 3 * sizeof(half), yStride = xStride * image.width;
        for (int channel = 0; channel < 3; ++channel) {
            frameBuffer.insert(
                names[channel],
                Imf::Slice(Imf::HALF, reinterpret_cast<char*>(buffer.data() + channel), xStride,
                           yStride));
        }
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(frameBuffer);
        file.writePixels(image.height);
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot write " + path + ": " + error.what());
    }
}

ExrContents readExr(const std::string& path) {
    ExrContents out;
    try {
        Imf::InputFile file(path.c_str());
        const Imf::Header& header = file.header();
        Imath::Box2i dataWindow = header.dataWindow();
        out.minX = dataWindow.min.x;
        out.minY = dataWindow.min.y;
        // The data window includes its maximum, hence the + 1: rows 0 to 1079 make 1080.
        out.width = dataWindow.max.x - dataWindow.min.x + 1;
        out.height = dataWindow.max.y - dataWindow.min.y + 1;
        // True for ZIP in blocks of scan lines only; the single-line ZIPS variant counts as false.
        out.zipCompressed = header.compression() == Imf::ZIP_COMPRESSION;
        for (auto channel = header.channels().begin(); channel != header.channels().end();
             ++channel) {
            out.channels.push_back({channel.name(), channel.channel().type == Imf::HALF});
        }
        out.pixels.width = out.width;
        out.pixels.height = out.height;
        out.pixels.values.assign(static_cast<size_t>(out.width) * out.height * 3, 0.0f);
        Imf::FrameBuffer frameBuffer;
        size_t xStride = 3 * sizeof(float), yStride = xStride * out.width;
        // OpenEXR finds a pixel at base + y * yStride + x * xStride using absolute coordinates, so
        // the base is moved back by the window's origin. For a window 10 wide starting at (2, 1)
        // that is 12 pixels or 144 bytes, which puts its first pixel at the start of the values.
        char* base =
            reinterpret_cast<char*>(out.pixels.values.data()) -
            (static_cast<ptrdiff_t>(dataWindow.min.y) * out.width + dataWindow.min.x) * xStride;
        const char* names[3] = {"R", "G", "B"};
        for (int channel = 0; channel < 3; ++channel) {
            frameBuffer.insert(
                names[channel],
                Imf::Slice(Imf::FLOAT, base + channel * sizeof(float), xStride, yStride));
        }
        file.setFrameBuffer(frameBuffer);
        file.readPixels(dataWindow.min.y, dataWindow.max.y);
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot read " + path + ": " + error.what());
    }
    return out;
}

// The bytes go out as they are, with no newline translation, because writeBytes opens in binary
// mode.
void writeTextFile(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace assettool
