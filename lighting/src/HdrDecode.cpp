// Decoding OpenEXR light maps into half-float buffers: the header is validated by OpenEXR's core
// library against the file's size, the size is checked against the caller's limits, and only
// then does the general reader (Imf::InputFile) run.
#include "HdrDecode.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <new>

#include <IexBaseExc.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>
#include <fcntl.h>
#include <openexr.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Three half floats per pixel: R, G, B.
constexpr std::int64_t HDR_PIXEL_BYTES = 3 * static_cast<std::int64_t>(sizeof(half));
// No light map comes near this whatever the limits; a header that asks for more is hostile.
constexpr std::int64_t MAX_HDR_BUFFER_BYTES = 512ll * 1024 * 1024;

struct MEMORY_SOURCE {
    const unsigned char* data;
    std::size_t size;
};

// What the core library's header parse reported, through its error callback.
struct HEADER_COMPLAINTS {
    bool attributeSizeMismatch = false;
};

// The core library would print its complaints to stderr; here they are only recorded, and a
// failed load stays silent (the caller decides what to say).
void RecordCoreError(exr_const_context_t context, exr_result_t code, const char*) {
    if (code == EXR_ERR_ATTR_SIZE_MISMATCH) {
        void* userData = nullptr;
        if (exr_get_user_data(context, &userData) == EXR_ERR_SUCCESS && userData != nullptr) {
            static_cast<HEADER_COMPLAINTS*>(userData)->attributeSizeMismatch = true;
        }
    }
}

// The general reader over a buffer in memory; a read past the end throws like a short file.
class MEMORY_STREAM : public Imf::IStream {
public:
    MEMORY_STREAM(const unsigned char* data, std::size_t size)
        : Imf::IStream("memory"), data_(data), size_(size) {}
    bool read(char c[], int n) override {
        if (n < 0 || position_ > size_ || static_cast<std::size_t>(n) > size_ - position_) {
            throw Iex::InputExc("Unexpected end of file.");
        }
        std::memcpy(c, data_ + position_, static_cast<std::size_t>(n));
        position_ += static_cast<std::size_t>(n);
        return position_ < size_;
    }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t position) override { position_ = position; }

private:
    const unsigned char* data_;
    std::size_t size_;
    uint64_t position_ = 0;
};

// Parses every header with the core library, which measures each attribute's declared size
// against what is left of the file (without allocating it) before the general reader would
// allocate that size. Outside its strict mode the core only reports such an attribute and skips
// it; here it refuses the file. On success the first part's data window is in window.
struct CHECK_CONTEXT {
    HEADER_COMPLAINTS complaints;  // first member: the error callback reaches it
    const MEMORY_SOURCE* memory;   // or else
    int fd;
    int64_t fileSize;
};

int64_t ReadForCheck(exr_const_context_t, void* userData, void* buffer, uint64_t size,
                     uint64_t offset, exr_stream_error_func_ptr_t) {
    const auto* check = static_cast<const CHECK_CONTEXT*>(userData);
    if (check->memory == nullptr) {
        if (offset > static_cast<uint64_t>(INT64_MAX)) {
            return -1;
        }
        ssize_t count;
        do {
            count = ::pread(check->fd, buffer, size, static_cast<off_t>(offset));
        } while (count < 0 && errno == EINTR);
        return count;
    }
    if (offset >= check->memory->size) {
        return 0;
    }
    const uint64_t available = check->memory->size - offset;
    const uint64_t count = size < available ? size : available;
    std::memcpy(buffer, check->memory->data + offset, count);
    return static_cast<int64_t>(count);
}

int64_t SizeForCheck(exr_const_context_t, void* userData) {
    const auto* check = static_cast<const CHECK_CONTEXT*>(userData);
    return check->memory != nullptr ? static_cast<int64_t>(check->memory->size) : check->fileSize;
}

bool CheckHeader(const char* path, const MEMORY_SOURCE* memory, exr_attr_box2i_t* window) {
    CHECK_CONTEXT check{HEADER_COMPLAINTS(), memory, -1, 0};
    if (memory == nullptr) {
        check.fd = ::open(path, O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (check.fd < 0 || ::fstat(check.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (check.fd >= 0) {
                ::close(check.fd);
            }
            return false;
        }
        check.fileSize = static_cast<int64_t>(info.st_size);
    }
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = RecordCoreError;
    init.user_data = &check;
    init.read_fn = ReadForCheck;
    init.size_fn = SizeForCheck;
    exr_context_t context = nullptr;
    bool sound = exr_start_read(&context, path, &init) == EXR_ERR_SUCCESS;
    int parts = 0;
    sound = sound && !check.complaints.attributeSizeMismatch &&
            exr_get_count(context, &parts) == EXR_ERR_SUCCESS && parts > 0 &&
            exr_get_data_window(context, 0, window) == EXR_ERR_SUCCESS;
    exr_finish(&context);
    if (check.fd >= 0) {
        ::close(check.fd);
    }
    return sound;
}

HDR_DECODE_RESULT Decode(const char* path, const MEMORY_SOURCE* memory,
                         const HDR_SIZE_LIMITS& limits, HDR_PIXEL_BUFFER* out) {
    out->rgb.reset();
    out->width = 0;
    out->height = 0;
    exr_attr_box2i_t checked;
    if (!CheckHeader(path, memory, &checked)) {
        return HDR_UNREADABLE;
    }
    const std::int64_t width = static_cast<std::int64_t>(checked.max.x) - checked.min.x + 1;
    const std::int64_t height = static_cast<std::int64_t>(checked.max.y) - checked.min.y + 1;
    // Sides that do not fit the library's own int arithmetic mean a broken header, not a large
    // picture.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
        return HDR_UNREADABLE;
    }
    out->width = width;
    out->height = height;
    if (width > limits.maxSide || height > limits.maxSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > limits.maxPixels ||
        width * height * HDR_PIXEL_BYTES > MAX_HDR_BUFFER_BYTES) {
        return HDR_TOO_LARGE;
    }

    std::unique_ptr<half[]> pixels;
    try {
        MEMORY_STREAM stream(memory ? memory->data : nullptr, memory ? memory->size : 0);
        std::unique_ptr<Imf::InputFile> file(
            memory ? new Imf::InputFile(stream, Imf::globalThreadCount())
                   : new Imf::InputFile(path, Imf::globalThreadCount()));
        const Imath::Box2i window = file->header().dataWindow();
        // The general reader sees the same header the core library checked.
        if (window.min.x != checked.min.x || window.min.y != checked.min.y ||
            window.max.x != checked.max.x || window.max.y != checked.max.y) {
            return HDR_UNREADABLE;
        }
        pixels.reset(new (std::nothrow) half[static_cast<std::size_t>(width * height * 3)]);
        if (!pixels) {
            return HDR_UNREADABLE;
        }

        // The slices' base is moved back so that pixel (min.x, min.y) lands at the buffer start.
        // Integer arithmetic: the moved-back address lies outside the buffer and is never
        // dereferenced by us.
        const std::int64_t originOffset =
            (static_cast<std::int64_t>(window.min.y) * width + window.min.x) * HDR_PIXEL_BYTES;
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(pixels.get()) -
                                    static_cast<std::uintptr_t>(originOffset);
        const std::size_t xStride = static_cast<std::size_t>(HDR_PIXEL_BYTES);
        const std::size_t yStride = static_cast<std::size_t>(HDR_PIXEL_BYTES * width);
        Imf::FrameBuffer frameBuffer;
        const char* const channels[3] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c) {
            char* channelBase = reinterpret_cast<char*>(base + c * sizeof(half));
            frameBuffer.insert(channels[c], Imf::Slice(Imf::HALF, channelBase, xStride, yStride, 1,
                                                       1, 0.0, false, false));
        }
        file->setFrameBuffer(frameBuffer);
        file->readPixels(window.min.y, window.max.y);
    } catch (const Iex::BaseExc&) {
        return HDR_UNREADABLE;
    } catch (const std::exception&) {
        // OpenEXR's read path can also throw standard exceptions (allocation, I/O).
        return HDR_UNREADABLE;
    }
    out->rgb = std::move(pixels);
    return HDR_DECODED;
}

}  // namespace

HDR_DECODE_RESULT DecodeHdrFile(const char* path, const HDR_SIZE_LIMITS& limits,
                                HDR_PIXEL_BUFFER* out) {
    if (path == nullptr) {
        *out = HDR_PIXEL_BUFFER();
        return HDR_UNREADABLE;
    }
    return Decode(path, nullptr, limits, out);
}

HDR_DECODE_RESULT DecodeHdrBytes(const void* data, std::size_t size, const HDR_SIZE_LIMITS& limits,
                                 HDR_PIXEL_BUFFER* out) {
    if (data == nullptr && size > 0) {
        *out = HDR_PIXEL_BUFFER();
        return HDR_UNREADABLE;
    }
    const MEMORY_SOURCE memory{static_cast<const unsigned char*>(data), size};
    return Decode("memory", &memory, limits, out);
}
