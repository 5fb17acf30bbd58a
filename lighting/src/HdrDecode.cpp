// Decoding OpenEXR light maps into half floats: the header is validated by OpenEXR's core library
// against the file's size, the size is checked against the caller's limits, and only then does
// the general reader (Imf::InputFile) run, band after band into the caller's sink (the whole
// picture is one band).
#include "HdrDecode.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <IexBaseExc.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>
#include <openexr.h>

#include "engine/platform/SystemResources.h"

namespace {

// A whole picture's three half floats per pixel (R, G, B); what such a buffer would take bounds
// every decode alike, whatever the layout of its bands.
constexpr std::int64_t HDR_PIXEL_BYTES = 3 * static_cast<std::int64_t>(sizeof(half));
// No light map comes near this whatever the limits; a header that asks for more is hostile.
constexpr std::int64_t MAX_HDR_BUFFER_BYTES = 512ll * 1024 * 1024;
// The general reader allocates one block of scan lines (or one tile) of every channel the file
// declares, whatever it is asked to read. A light map 16384 wide with four float channels in
// blocks of 32 lines needs 8 MiB; a header asking for far more is hostile.
constexpr std::uint64_t MAX_HDR_CHUNK_BYTES = 64ull * 1024 * 1024;
// Chunks each OpenEXR thread gets per band: one to work on, one queued behind it.
constexpr int CHUNKS_PER_THREAD_PER_BAND = 2;
constexpr int MIN_BAND_ROWS = 32;
// Beyond one OpenEXR thread per this many pixels, another thread only adds its buffers (resident
// memory, which for a small map is a sizeable part of its texture) and saves next to no time: a
// small light map is read by few threads.
constexpr std::int64_t MIN_PIXELS_PER_DECODE_THREAD = 128 * 1024;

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
    HEADER_COMPLAINTS complaints;           // first member: the error callback reaches it
    const MEMORY_SOURCE* memory = nullptr;  // or else
    cc::RandomAccessFile file;
};

int64_t ReadForCheck(exr_const_context_t, void* userData, void* buffer, uint64_t size,
                     uint64_t offset, exr_stream_error_func_ptr_t) {
    const auto* check = static_cast<const CHECK_CONTEXT*>(userData);
    if (check->memory == nullptr) {
        return check->file.readAt(buffer, size, offset);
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
    return check->memory != nullptr ? static_cast<int64_t>(check->memory->size)
                                    : check->file.size();
}

// What the general reader allocates for one chunk of a part: every declared channel at full
// resolution (subsampling only lowers it), times the lines of a scan-line block or the tile's
// area. False when the part's description cannot be read or the chunk is too large.
bool ChunkFits(exr_const_context_t context, int part) {
    const exr_attr_chlist_t* channels = nullptr;
    exr_attr_box2i_t window;
    exr_storage_t storage;
    if (exr_get_channels(context, part, &channels) != EXR_ERR_SUCCESS || channels == nullptr ||
        exr_get_data_window(context, part, &window) != EXR_ERR_SUCCESS ||
        exr_get_storage(context, part, &storage) != EXR_ERR_SUCCESS) {
        return false;
    }
    std::uint64_t bytesPerPixel = 0;
    for (int c = 0; c < channels->num_channels; ++c) {
        bytesPerPixel += channels->entries[c].pixel_type == EXR_PIXEL_HALF ? 2 : 4;
    }
    const std::int64_t width = static_cast<std::int64_t>(window.max.x) - window.min.x + 1;
    const std::int64_t height = static_cast<std::int64_t>(window.max.y) - window.min.y + 1;
    if (width <= 0 || height <= 0) {
        return false;
    }
    std::uint64_t area = 0;
    if (storage == EXR_STORAGE_TILED || storage == EXR_STORAGE_DEEP_TILED) {
        uint32_t tileWidth = 0;
        uint32_t tileHeight = 0;
        exr_tile_level_mode_t levels;
        exr_tile_round_mode_t rounding;
        if (exr_get_tile_descriptor(context, part, &tileWidth, &tileHeight, &levels, &rounding) !=
            EXR_ERR_SUCCESS) {
            return false;
        }
        area = static_cast<std::uint64_t>(tileWidth) * tileHeight;
    } else {
        int32_t lines = 0;
        if (exr_get_scanlines_per_chunk(context, part, &lines) != EXR_ERR_SUCCESS || lines <= 0) {
            return false;
        }
        area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(lines);
    }
    // Each factor is below 2^32 and bytesPerPixel below 2^31 (channels fit in the file), so
    // comparing by division cannot overflow.
    return area == 0 || bytesPerPixel <= MAX_HDR_CHUNK_BYTES / area;
}

// A sequential reader over the checked bytes; every read past the end fails.
class HEADER_READER {
public:
    explicit HEADER_READER(const CHECK_CONTEXT* check)
        : check_(check),
          size_(static_cast<uint64_t>(SizeForCheck(nullptr, const_cast<CHECK_CONTEXT*>(check)))) {}
    bool Bytes(void* target, uint64_t count) {
        if (count > size_ - position_ ||
            ReadForCheck(nullptr, const_cast<CHECK_CONTEXT*>(check_), target, count, position_,
                         nullptr) != static_cast<int64_t>(count)) {
            return false;
        }
        position_ += count;
        return true;
    }
    bool Int32(int32_t* value) {
        unsigned char bytes[4];
        if (!Bytes(bytes, 4)) {
            return false;
        }
        *value = static_cast<int32_t>(
            static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
        return true;
    }
    // A NUL-terminated name of at most maxLength characters.
    bool Name(std::string* name, std::size_t maxLength) {
        name->clear();
        for (;;) {
            char c;
            if (!Bytes(&c, 1)) {
                return false;
            }
            if (c == '\0') {
                return true;
            }
            if (name->size() == maxLength) {
                return false;
            }
            *name += c;
        }
    }
    uint64_t Remaining() const { return size_ - position_; }
    uint64_t Position() const { return position_; }
    void Seek(uint64_t position) { position_ = position; }

private:
    const CHECK_CONTEXT* check_;
    uint64_t size_;
    uint64_t position_ = 0;
};

// Scan lines per compressed block, as the general reader sizes its buffers; 0 for a method it
// does not know.
int LinesPerBlock(int compression) {
    static const int kLines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return compression >= 0 && compression < 10 ? kLines[compression] : 0;
}

// The short walk of every header's attribute table, read the way the general reader reads it
// (the core library's parse can differ from it on a damaged file): each attribute's declared
// size must fit in the bytes that remain, and the data window, channel list, compression and
// tile size it will act on must give a chunk within MAX_HDR_CHUNK_BYTES. On success the first
// header's data window is in window.
bool WalkHeaders(const CHECK_CONTEXT& check, exr_attr_box2i_t* window) {
    HEADER_READER reader(&check);
    int32_t magic = 0;
    int32_t version = 0;
    if (!reader.Int32(&magic) || magic != 20000630 || !reader.Int32(&version)) {
        return false;
    }
    const bool multiPart = (version & 0x1000) != 0;
    const bool tiledSinglePart = (version & 0x200) != 0;
    const std::size_t maxName = (version & 0x400) != 0 ? 255 : 31;
    for (int header = 0;; ++header) {
        bool haveWindow = false;
        exr_attr_box2i_t partWindow{};
        uint64_t bytesPerPixel = 0;
        int compression = 3;  // the general reader's default, ZIP
        uint64_t tileArea = 0;
        bool tiled = tiledSinglePart;
        int attributes = 0;
        for (;; ++attributes) {
            std::string name;
            std::string type;
            int32_t size = 0;
            if (!reader.Name(&name, maxName)) {
                return false;
            }
            if (name.empty()) {
                break;
            }
            if (!reader.Name(&type, maxName) || !reader.Int32(&size) || size < 0 ||
                static_cast<uint64_t>(size) > reader.Remaining()) {
                return false;
            }
            const uint64_t end = reader.Position() + static_cast<uint64_t>(size);
            if (name == "dataWindow") {
                int32_t corners[4];
                if (type != "box2i" || size != 16) {
                    return false;
                }
                for (int32_t& corner : corners) {
                    reader.Int32(&corner);
                }
                partWindow.min.x = corners[0];
                partWindow.min.y = corners[1];
                partWindow.max.x = corners[2];
                partWindow.max.y = corners[3];
                haveWindow = true;
            } else if (name == "channels") {
                if (type != "chlist") {
                    return false;
                }
                bytesPerPixel = 0;
                std::string channel;
                while (reader.Position() < end && reader.Name(&channel, maxName) &&
                       !channel.empty()) {
                    int32_t fields[4];  // pixel type, linear + reserved, x and y sampling
                    for (int32_t& field : fields) {
                        if (!reader.Int32(&field)) {
                            return false;
                        }
                    }
                    bytesPerPixel += fields[0] == 1 ? 2 : 4;
                }
            } else if (name == "compression") {
                unsigned char value = 0;
                if (type != "compression" || size != 1 || !reader.Bytes(&value, 1)) {
                    return false;
                }
                compression = value;
            } else if (name == "tiles") {
                uint32_t sides[2];
                if (type != "tiledesc" || size != 9 || !reader.Bytes(sides, sizeof sides)) {
                    return false;
                }
                tileArea = static_cast<uint64_t>(sides[0]) * sides[1];  // little-endian host
                tiled = true;
            } else if (name == "type") {
                std::string value(static_cast<std::size_t>(size), '\0');
                if (!reader.Bytes(value.data(), value.size())) {
                    return false;
                }
                tiled = tiled || value.find("tile") != std::string::npos;
            }
            if (end > reader.Position() + reader.Remaining() || reader.Position() > end) {
                return false;
            }
            reader.Seek(end);
        }
        if (attributes == 0) {
            // An empty header ends the list of a multi-part file; anywhere else it is damage.
            return multiPart && header > 0;
        }
        if (!haveWindow) {
            return false;
        }
        const int64_t width = static_cast<int64_t>(partWindow.max.x) - partWindow.min.x + 1;
        const int64_t height = static_cast<int64_t>(partWindow.max.y) - partWindow.min.y + 1;
        const int lines = LinesPerBlock(compression);
        if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || lines == 0) {
            return false;
        }
        const uint64_t area = tiled ? tileArea : static_cast<uint64_t>(width) * lines;
        if (area != 0 && bytesPerPixel > MAX_HDR_CHUNK_BYTES / area) {
            return false;
        }
        if (header == 0) {
            *window = partWindow;
        }
        if (!multiPart) {
            return true;
        }
    }
}

bool CheckHeader(const char* path, const MEMORY_SOURCE* memory, exr_attr_box2i_t* window) {
    CHECK_CONTEXT check{};
    check.memory = memory;
    if (memory == nullptr && !check.file.open(path)) {
        return false;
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
    for (int part = 0; sound && part < parts; ++part) {
        sound = ChunkFits(context, part);
    }
    exr_finish(&context);
    exr_attr_box2i_t walked{};
    sound = sound && WalkHeaders(check, &walked) && walked.min.x == window->min.x &&
            walked.min.y == window->min.y && walked.max.x == window->max.x &&
            walked.max.y == window->max.y;
    return sound;
}

// The compressed chunk height the general reader reads, by Imf::Compression value; the core
// check has refused every other value.
int ChunkLines(int compression) {
    const int lines = LinesPerBlock(compression);
    return lines > 0 ? lines : 1;
}

HDR_DECODE_RESULT Decode(const char* path, const MEMORY_SOURCE* memory,
                         const HDR_SIZE_LIMITS& limits, HDR_BAND_SINK* sink, std::int64_t* outWidth,
                         std::int64_t* outHeight) {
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
    *outWidth = width;
    *outHeight = height;
    if (width > limits.maxSide || height > limits.maxSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > limits.maxPixels ||
        width * height * HDR_PIXEL_BYTES > MAX_HDR_BUFFER_BYTES) {
        return HDR_TOO_LARGE;
    }

    // The library's pool as the caller set it (0: none, the reading thread inflates), but no
    // more of it than the picture's size is worth.
    int threads = Imf::globalThreadCount();
    if (threads > 1) {
        threads = static_cast<int>(
            std::clamp<std::int64_t>(width * height / MIN_PIXELS_PER_DECODE_THREAD, 1, threads));
    }
    try {
        MEMORY_STREAM stream(memory ? memory->data : nullptr, memory ? memory->size : 0);
        std::unique_ptr<Imf::InputFile> file(memory ? new Imf::InputFile(stream, threads)
                                                    : new Imf::InputFile(path, threads));
        const Imath::Box2i window = file->header().dataWindow();
        // The general reader sees the same header the core library checked.
        if (window.min.x != checked.min.x || window.min.y != checked.min.y ||
            window.max.x != checked.max.x || window.max.y != checked.max.y) {
            return HDR_UNREADABLE;
        }
        const int suggestedRows = static_cast<int>(std::min<std::int64_t>(
            height, HdrBandRows(ChunkLines(file->header().compression()), threads)));
        const HDR_BAND_LAYOUT layout = sink->Layout();
        const int bandRows = sink->Begin(width, height, suggestedRows);
        if (bandRows <= 0) {
            return HDR_UNREADABLE;
        }
        const std::int64_t pixelBytes = static_cast<std::int64_t>(layout * sizeof(half));
        const std::size_t xStride = static_cast<std::size_t>(pixelBytes);
        const std::size_t yStride = static_cast<std::size_t>(pixelBytes * width);
        // The fourth value comes from OpenEXR's fill for a channel the file lacks, under a name
        // the file does not use (it may have an alpha of its own, which is not wanted).
        std::string fillName = "A";
        while (file->header().channels().findChannel(fillName) != nullptr) {
            fillName += '_';
        }
        for (std::int64_t first = 0; first < height; first += bandRows) {
            const int rows = static_cast<int>(std::min<std::int64_t>(bandRows, height - first));
            half* band = sink->TakeBand(first, rows);
            if (band == nullptr) {
                return HDR_UNREADABLE;
            }
            // The slices' base is moved back so that pixel (min.x, min.y + first) lands at the
            // band's start. Integer arithmetic: the moved-back address lies outside the band and
            // is never dereferenced by us.
            const std::int64_t fileRow = static_cast<std::int64_t>(window.min.y) + first;
            const std::int64_t originOffset = (fileRow * width + window.min.x) * pixelBytes;
            const std::uintptr_t base =
                reinterpret_cast<std::uintptr_t>(band) - static_cast<std::uintptr_t>(originOffset);
            Imf::FrameBuffer frameBuffer;
            const char* const channels[3] = {"R", "G", "B"};
            for (int c = 0; c < 3; ++c) {
                char* channelBase = reinterpret_cast<char*>(base + c * sizeof(half));
                frameBuffer.insert(channels[c], Imf::Slice(Imf::HALF, channelBase, xStride, yStride,
                                                           1, 1, 0.0, false, false));
            }
            if (layout == HDR_BAND_RGBA) {
                char* alphaBase = reinterpret_cast<char*>(base + 3 * sizeof(half));
                frameBuffer.insert(fillName, Imf::Slice(Imf::HALF, alphaBase, xStride, yStride, 1,
                                                        1, 1.0, false, false));
            }
            file->setFrameBuffer(frameBuffer);
            file->readPixels(static_cast<int>(fileRow), static_cast<int>(fileRow + rows - 1));
            sink->BandDone(first, rows);
        }
    } catch (const Iex::BaseExc&) {
        return HDR_UNREADABLE;
    } catch (const std::exception&) {
        // OpenEXR's read path can also throw standard exceptions (allocation, I/O).
        return HDR_UNREADABLE;
    }
    return HDR_DECODED;
}

// The whole picture in one buffer, read as one band.
class WHOLE_PICTURE_SINK : public HDR_BAND_SINK {
public:
    HDR_BAND_LAYOUT Layout() const override { return HDR_BAND_RGB; }
    int Begin(std::int64_t width, std::int64_t height, int) override {
        width_ = width;
        pixels.reset(new (std::nothrow) half[static_cast<std::size_t>(width * height * 3)]);
        return pixels ? static_cast<int>(height) : 0;
    }
    half* TakeBand(std::int64_t firstRow, int) override {
        return pixels.get() + static_cast<std::size_t>(firstRow * width_ * 3);
    }
    void BandDone(std::int64_t, int) override {}

    std::unique_ptr<half[]> pixels;

private:
    std::int64_t width_ = 0;
};

HDR_DECODE_RESULT DecodeWhole(const char* path, const MEMORY_SOURCE* memory,
                              const HDR_SIZE_LIMITS& limits, HDR_PIXEL_BUFFER* out) {
    *out = HDR_PIXEL_BUFFER();
    WHOLE_PICTURE_SINK sink;
    const HDR_DECODE_RESULT result = Decode(path, memory, limits, &sink, &out->width, &out->height);
    if (result == HDR_DECODED) {
        out->rgb = std::move(sink.pixels);
    }
    return result;
}

}  // namespace

int HdrBandRows(int linesPerChunk, int threadCount) {
    return std::max(MIN_BAND_ROWS, std::max(1, linesPerChunk) * std::max(1, threadCount) *
                                       CHUNKS_PER_THREAD_PER_BAND);
}

HDR_DECODE_RESULT DecodeHdrFile(const char* path, const HDR_SIZE_LIMITS& limits,
                                HDR_PIXEL_BUFFER* out) {
    if (path == nullptr) {
        *out = HDR_PIXEL_BUFFER();
        return HDR_UNREADABLE;
    }
    return DecodeWhole(path, nullptr, limits, out);
}

HDR_DECODE_RESULT DecodeHdrBytes(const void* data, std::size_t size, const HDR_SIZE_LIMITS& limits,
                                 HDR_PIXEL_BUFFER* out) {
    if (data == nullptr && size > 0) {
        *out = HDR_PIXEL_BUFFER();
        return HDR_UNREADABLE;
    }
    const MEMORY_SOURCE memory{static_cast<const unsigned char*>(data), size};
    return DecodeWhole("memory", &memory, limits, out);
}

HDR_DECODE_RESULT DecodeHdrFileInBands(const char* path, const HDR_SIZE_LIMITS& limits,
                                       HDR_BAND_SINK* sink, std::int64_t* width,
                                       std::int64_t* height) {
    std::int64_t ignoredWidth = 0, ignoredHeight = 0;
    width = width != nullptr ? width : &ignoredWidth;
    height = height != nullptr ? height : &ignoredHeight;
    *width = 0;
    *height = 0;
    if (path == nullptr || sink == nullptr) {
        return HDR_UNREADABLE;
    }
    return Decode(path, nullptr, limits, sink, width, height);
}

HDR_DECODE_RESULT DecodeHdrBytesInBands(const void* data, std::size_t size,
                                        const HDR_SIZE_LIMITS& limits, HDR_BAND_SINK* sink,
                                        std::int64_t* width, std::int64_t* height) {
    std::int64_t ignoredWidth = 0, ignoredHeight = 0;
    width = width != nullptr ? width : &ignoredWidth;
    height = height != nullptr ? height : &ignoredHeight;
    *width = 0;
    *height = 0;
    if ((data == nullptr && size > 0) || sink == nullptr) {
        return HDR_UNREADABLE;
    }
    const MEMORY_SOURCE memory{static_cast<const unsigned char*>(data), size};
    return Decode("memory", &memory, limits, sink, width, height);
}

HDR_DECODE_RESULT ReadHdrHeader(const char* path, const HDR_SIZE_LIMITS& limits,
                                HDR_HEADER_INFO* info) {
    *info = HDR_HEADER_INFO();
    exr_attr_box2i_t window;
    if (path == nullptr || !CheckHeader(path, nullptr, &window)) {
        return HDR_UNREADABLE;
    }
    const std::int64_t width = static_cast<std::int64_t>(window.max.x) - window.min.x + 1;
    const std::int64_t height = static_cast<std::int64_t>(window.max.y) - window.min.y + 1;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
        return HDR_UNREADABLE;
    }
    // The channel names, from a second parse by the core library of the header just checked.
    CHECK_CONTEXT check{};
    if (!check.file.open(path)) {
        return HDR_UNREADABLE;
    }
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = RecordCoreError;
    init.user_data = &check;
    init.read_fn = ReadForCheck;
    init.size_fn = SizeForCheck;
    exr_context_t context = nullptr;
    const exr_attr_chlist_t* channels = nullptr;
    bool sound = exr_start_read(&context, path, &init) == EXR_ERR_SUCCESS &&
                 exr_get_channels(context, 0, &channels) == EXR_ERR_SUCCESS && channels != nullptr;
    for (int c = 0; sound && c < channels->num_channels; ++c) {
        const exr_attr_string_t& name = channels->entries[c].name;
        info->channels.emplace_back(name.str, static_cast<std::size_t>(name.length));
    }
    exr_finish(&context);
    if (!sound) {
        info->channels.clear();
        return HDR_UNREADABLE;
    }
    info->width = width;
    info->height = height;
    if (width > limits.maxSide || height > limits.maxSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > limits.maxPixels ||
        width * height * HDR_PIXEL_BYTES > MAX_HDR_BUFFER_BYTES) {
        return HDR_TOO_LARGE;
    }
    return HDR_DECODED;
}
