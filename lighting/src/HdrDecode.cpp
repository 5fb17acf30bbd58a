// Decoding OpenEXR light maps into half floats: the header is validated by OpenEXR's core library
// against the file's size (and walked as the general reader would read it), the size is checked
// against the caller's limits, and only then are the pixels read, by the core library alone over
// the same open file, band after band into the caller's sink (the whole picture is one band), each
// chunk inflated once and each band made finite.
#include "HdrDecode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <IlmThreadPool.h>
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

// The bytes one decode reads, header check and pixels alike: a file opened once (its size as it
// was when opened), or a buffer in memory. Reading the one open file throughout means that a file
// replaced at its path meanwhile is never seen, neither half-way nor between the two readers.
class HDR_SOURCE {
public:
    explicit HDR_SOURCE(const cc::RandomAccessFile* file) : file_(file), size_(file->size()) {}
    HDR_SOURCE(const unsigned char* data, std::size_t size)
        : data_(data), size_(static_cast<std::int64_t>(size)) {}
    std::int64_t Size() const { return size_; }
    // Up to count bytes at offset: the number read (0 at the end), or -1.
    std::int64_t ReadAt(void* buffer, std::uint64_t count, std::uint64_t offset) const {
        const std::uint64_t size = static_cast<std::uint64_t>(size_);
        if (offset >= size) {
            return 0;
        }
        count = std::min(count, size - offset);
        if (file_ == nullptr) {
            std::memcpy(buffer, data_ + offset, static_cast<std::size_t>(count));
            return static_cast<std::int64_t>(count);
        }
        return file_->readAt(buffer, count, offset);
    }
    // Exactly count bytes at offset, or false.
    bool ReadAll(void* buffer, std::uint64_t count, std::uint64_t offset) const {
        auto* target = static_cast<unsigned char*>(buffer);
        while (count > 0) {
            const std::int64_t read = ReadAt(target, count, offset);
            if (read <= 0) {
                return false;
            }
            target += read;
            offset += static_cast<std::uint64_t>(read);
            count -= static_cast<std::uint64_t>(read);
        }
        return true;
    }

private:
    const cc::RandomAccessFile* file_ = nullptr;
    const unsigned char* data_ = nullptr;
    std::int64_t size_;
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

// Parses every header with the core library, which measures each attribute's declared size
// against what is left of the file (without allocating it) before the general reader would
// allocate that size. Outside its strict mode the core only reports such an attribute and skips
// it; here it refuses the file. On success the first part's data window is in window.
struct CHECK_CONTEXT {
    HEADER_COMPLAINTS complaints;  // first member: the error callback reaches it
    const HDR_SOURCE* source = nullptr;
};

int64_t ReadForCheck(exr_const_context_t, void* userData, void* buffer, uint64_t size,
                     uint64_t offset, exr_stream_error_func_ptr_t) {
    return static_cast<const CHECK_CONTEXT*>(userData)->source->ReadAt(buffer, size, offset);
}

int64_t SizeForCheck(exr_const_context_t, void* userData) {
    return static_cast<const CHECK_CONTEXT*>(userData)->source->Size();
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
    explicit HEADER_READER(const HDR_SOURCE* source)
        : source_(source), size_(static_cast<uint64_t>(source->Size())) {}
    bool Bytes(void* target, uint64_t count) {
        if (count > size_ - position_ || !source_->ReadAll(target, count, position_)) {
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
    const HDR_SOURCE* source_;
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
bool WalkHeaders(const HDR_SOURCE& source, exr_attr_box2i_t* window) {
    HEADER_READER reader(&source);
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

// Starts a read of the core library over `source`, its complaints recorded in `check` (which
// must outlive the context). False when the core library refuses the header.
bool StartCoreRead(const HDR_SOURCE& source, CHECK_CONTEXT* check, exr_context_t* context) {
    check->source = &source;
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = RecordCoreError;
    init.user_data = check;
    init.read_fn = ReadForCheck;
    init.size_fn = SizeForCheck;
    return exr_start_read(context, "light map", &init) == EXR_ERR_SUCCESS;
}

bool CheckHeader(const HDR_SOURCE& source, exr_attr_box2i_t* window) {
    CHECK_CONTEXT check{};
    exr_context_t context = nullptr;
    bool sound = StartCoreRead(source, &check, &context);
    int parts = 0;
    sound = sound && !check.complaints.attributeSizeMismatch &&
            exr_get_count(context, &parts) == EXR_ERR_SUCCESS && parts > 0 &&
            exr_get_data_window(context, 0, window) == EXR_ERR_SUCCESS;
    for (int part = 0; sound && part < parts; ++part) {
        sound = ChunkFits(context, part);
    }
    exr_finish(&context);
    exr_attr_box2i_t walked{};
    sound = sound && WalkHeaders(source, &walked) && walked.min.x == window->min.x &&
            walked.min.y == window->min.y && walked.max.x == window->max.x &&
            walked.max.y == window->max.y;
    return sound;
}

// The decode's chunk buffers come from the system directly and go back to it: taken on helper
// threads, from the heap they would stay in those threads' arenas after the load. Each block
// starts with its size, which the system wants back when it is freed.
constexpr std::size_t CHECK_BUFFER_HEADER = 64;

void* AllocateCheckBuffer(exr_transcoding_pipeline_buffer_id_t, size_t bytes) {
    void* block = cc::allocatePages(bytes + CHECK_BUFFER_HEADER);
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &bytes, sizeof bytes);
    return static_cast<unsigned char*>(block) + CHECK_BUFFER_HEADER;
}

void FreeCheckBuffer(exr_transcoding_pipeline_buffer_id_t, void* data) {
    if (data == nullptr) {
        return;
    }
    unsigned char* block = static_cast<unsigned char*>(data) - CHECK_BUFFER_HEADER;
    size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    cc::freePages(block, bytes + CHECK_BUFFER_HEADER);
}

// Page memory for a slot's chunk that straddles a band boundary, kept for the decode.
class SCRATCH {
public:
    SCRATCH() = default;
    ~SCRATCH() { Release(); }
    SCRATCH(const SCRATCH&) = delete;
    SCRATCH& operator=(const SCRATCH&) = delete;
    unsigned char* Get(std::size_t bytes) {
        if (bytes > bytes_) {
            Release();
            data_ = static_cast<unsigned char*>(cc::allocatePages(bytes));
            bytes_ = data_ != nullptr ? bytes : 0;
        }
        return data_;
    }

private:
    void Release() {
        if (data_ != nullptr) {
            cc::freePages(data_, bytes_);
        }
        data_ = nullptr;
        bytes_ = 0;
    }
    unsigned char* data_ = nullptr;
    std::size_t bytes_ = 0;
};

// One decoding thread's core pipeline, reused chunk after chunk (its buffers are kept), and its
// scratch rows.
struct DECODE_SLOT {
    exr_decode_pipeline_t decoder = EXR_DECODE_PIPELINE_INITIALIZER;
    bool made = false;
    SCRATCH scratch;
};

constexpr std::uint16_t HALF_SIGN_BIT = 0x8000;
constexpr std::uint16_t HALF_EXPONENT_BITS = 0x7C00;
constexpr std::uint16_t HALF_MANTISSA_BITS = 0x03FF;
constexpr std::uint16_t HALF_MAX_BITS = 0x7BFF;  // 65504
constexpr std::uint16_t HALF_ONE_BITS = 0x3C00;

// NaN becomes 0 and an infinity the largest finite half of its sign, so that a layer weighted by
// 0 adds 0 whatever its map holds (0 × NaN and 0 × Inf are NaN, which the mix's clamp turns
// black). Every finite value stays as it is. A 32-bit float beyond the half range has already
// become an infinity in the library's conversion, and so becomes ±65504 too.
inline std::uint16_t FiniteBits(std::uint16_t bits) {
    if ((bits & HALF_EXPONENT_BITS) != HALF_EXPONENT_BITS) {
        return bits;
    }
    return (bits & HALF_MANTISSA_BITS) != 0
               ? 0
               : static_cast<std::uint16_t>((bits & HALF_SIGN_BIT) | HALF_MAX_BITS);
}

// The band's values as their bits: half holds nothing but its 16 bits.
static_assert(sizeof(half) == sizeof(std::uint16_t), "half is its 16 bits");
std::uint16_t* BitsOf(half* values) {
    return reinterpret_cast<std::uint16_t*>(values);
}

// The pixels of the first part, decoded by the core library alone: each chunk is read, inflated
// once and unpacked straight into the band (R, G and B converted to half floats by the library),
// on the decoding thread and on tasks in OpenEXR's global pool. The library's own size checks
// refuse a chunk that declares no bytes, one stored with fewer bytes than its lines hold and one
// that inflates to fewer; a chunk is accepted only when the run over it succeeded, and the chunks
// cover the data window, so every value of a band is written before it is handed on.
class CORE_PIXELS {
public:
    CORE_PIXELS(const HDR_SOURCE& source, const exr_attr_box2i_t& window, int threads)
        : window_(window),
          width_(static_cast<std::int64_t>(window.max.x) - window.min.x + 1),
          height_(static_cast<std::int64_t>(window.max.y) - window.min.y + 1),
          slots_(static_cast<std::size_t>(std::max(1, threads))) {
        sound_ = StartCoreRead(source, &check_, &context_) && Describe();
    }
    ~CORE_PIXELS() {
        for (DECODE_SLOT& slot : slots_) {
            if (slot.made) {
                exr_decoding_destroy(context_, &slot.decoder);
            }
        }
        exr_finish(&context_);
    }
    CORE_PIXELS(const CORE_PIXELS&) = delete;
    CORE_PIXELS& operator=(const CORE_PIXELS&) = delete;

    // False for a part the general reader would refuse too (deep data, R, G or B subsampled).
    bool Sound() const { return sound_; }
    // Scan lines per chunk, or the tile height.
    int ChunkRows() const { return chunkRows_; }

    // Rows [first, first + rows) of the data window into band (layout values a pixel, rows
    // without gaps), every value finite, the fourth (if any) 1.0. False when any chunk fails.
    bool ReadBand(std::int64_t first, int rows, half* band, int layout) {
        band_ = band;
        bandFirst_ = first;
        bandRows_ = rows;
        layout_ = layout;
        jobs_.clear();
        const std::int64_t last = first + rows - 1;
        for (std::int64_t row = first / chunkRows_; row <= last / chunkRows_; ++row) {
            for (std::int64_t column = 0; column < columns_; ++column) {
                jobs_.push_back({column, row});
            }
        }
        next_ = 0;
        failed_ = false;
        const int tasks = static_cast<int>(std::min(jobs_.size(), slots_.size()));
        {
            IlmThread::TaskGroup group;
            for (int slot = 1; slot < tasks; ++slot) {
                IlmThread::ThreadPool::addGlobalTask(new SLOT_TASK(&group, this, slot));
            }
            RunSlot(0);
        }  // the group waits for its tasks here
        if (failed_.load()) {
            return false;
        }
        MakeFinite(BitsOf(band), static_cast<std::size_t>(width_ * rows));
        return true;
    }

private:
    struct JOB {
        std::int64_t column;  // a tile's column (0 for scan lines)
        std::int64_t row;     // a tile's row, or a scan-line block's index
    };

    class SLOT_TASK : public IlmThread::Task {
    public:
        SLOT_TASK(IlmThread::TaskGroup* group, CORE_PIXELS* pixels, int slot)
            : IlmThread::Task(group), pixels_(pixels), slot_(slot) {}
        void execute() override { pixels_->RunSlot(slot_); }

    private:
        CORE_PIXELS* pixels_;
        int slot_;
    };

    bool Describe() {
        exr_storage_t storage;
        const exr_attr_chlist_t* channels = nullptr;
        if (exr_get_storage(context_, 0, &storage) != EXR_ERR_SUCCESS ||
            exr_get_compression(context_, 0, &compression_) != EXR_ERR_SUCCESS ||
            exr_get_channels(context_, 0, &channels) != EXR_ERR_SUCCESS || channels == nullptr) {
            return false;
        }
        for (int c = 0; c < channels->num_channels; ++c) {
            const exr_attr_chlist_entry_t& entry = channels->entries[c];
            const int target = Target(entry.name.str);
            if (target >= 0) {
                // The general reader refuses a frame buffer whose sampling differs from the
                // file's channel.
                if (entry.x_sampling != 1 || entry.y_sampling != 1) {
                    return false;
                }
                present_[target] = true;
            }
        }
        if (storage == EXR_STORAGE_SCANLINE) {
            int32_t lines = 0;
            if (exr_get_scanlines_per_chunk(context_, 0, &lines) != EXR_ERR_SUCCESS || lines <= 0) {
                return false;
            }
            chunkRows_ = lines;
            chunkColumns_ = width_;
            columns_ = 1;
            return true;
        }
        if (storage == EXR_STORAGE_TILED) {
            tiled_ = true;
            uint32_t tileWidth = 0;
            uint32_t tileHeight = 0;
            exr_tile_level_mode_t levels;
            exr_tile_round_mode_t rounding;
            if (exr_get_tile_descriptor(context_, 0, &tileWidth, &tileHeight, &levels, &rounding) !=
                    EXR_ERR_SUCCESS ||
                tileWidth == 0 || tileHeight == 0 || tileWidth > INT32_MAX ||
                tileHeight > INT32_MAX) {
                return false;
            }
            chunkRows_ = static_cast<int>(tileHeight);
            chunkColumns_ = tileWidth;
            columns_ = (width_ + tileWidth - 1) / tileWidth;
            return true;
        }
        return false;  // deep data: the general reader refuses it as well
    }

    // Which of R, G, B a channel fills (its exact name), or -1.
    static int Target(const char* name) {
        if (name == nullptr || name[0] == '\0' || name[1] != '\0') {
            return -1;
        }
        return name[0] == 'R' ? 0 : name[0] == 'G' ? 1 : name[0] == 'B' ? 2 : -1;
    }

    void RunSlot(int index) {
        DECODE_SLOT& slot = slots_[static_cast<std::size_t>(index)];
        for (std::size_t i = next_++; i < jobs_.size() && !failed_.load(); i = next_++) {
            if (!RunJob(slot, jobs_[i])) {
                failed_ = true;
            }
        }
    }

    bool RunJob(DECODE_SLOT& slot, const JOB& job) {
        // The chunk's place in the data window, from the part's description alone.
        const std::int64_t x = job.column * chunkColumns_;
        const std::int64_t y = job.row * chunkRows_;
        const std::int64_t width = std::min<std::int64_t>(chunkColumns_, width_ - x);
        const std::int64_t height = std::min<std::int64_t>(chunkRows_, height_ - y);
        exr_chunk_info_t chunk;
        const exr_result_t read =
            tiled_ ? exr_read_tile_chunk_info(context_, 0, static_cast<int>(job.column),
                                              static_cast<int>(job.row), 0, 0, &chunk)
                   : exr_read_scanline_chunk_info(context_, 0, static_cast<int>(window_.min.y + y),
                                                  &chunk);
        if (read != EXR_ERR_SUCCESS || chunk.width != width || chunk.height != height ||
            !HoldsItsLines(chunk)) {
            return false;
        }
        if (slot.made) {
            if (exr_decoding_update(context_, 0, &chunk, &slot.decoder) != EXR_ERR_SUCCESS) {
                return false;
            }
        } else {
            if (exr_decoding_initialize(context_, 0, &chunk, &slot.decoder) != EXR_ERR_SUCCESS) {
                return false;
            }
            slot.made = true;
            slot.decoder.alloc_fn = AllocateCheckBuffer;
            slot.decoder.free_fn = FreeCheckBuffer;
        }
        // Straight into the band when the chunk lies within it; else into the slot's scratch
        // rows, of which those in the band are copied.
        const std::int64_t pixelBytes = layout_ * static_cast<std::int64_t>(sizeof(half));
        const bool within = y >= bandFirst_ && y + height <= bandFirst_ + bandRows_;
        unsigned char* target = nullptr;
        std::int64_t lineBytes = 0;
        if (within) {
            lineBytes = width_ * pixelBytes;
            target = reinterpret_cast<unsigned char*>(band_) + (y - bandFirst_) * lineBytes +
                     x * pixelBytes;
        } else {
            lineBytes = width * pixelBytes;
            target = slot.scratch.Get(static_cast<std::size_t>(lineBytes * height));
            if (target == nullptr) {
                return false;
            }
        }
        bool anyTarget = false;
        for (int c = 0; c < slot.decoder.channel_count; ++c) {
            exr_coding_channel_info_t& channel = slot.decoder.channels[c];
            const int component = Target(channel.channel_name);
            if (component < 0) {
                channel.decode_to_ptr = nullptr;
                continue;
            }
            anyTarget = true;
            channel.decode_to_ptr = target + component * sizeof(half);
            channel.user_pixel_stride = static_cast<int32_t>(pixelBytes);
            channel.user_line_stride = static_cast<int32_t>(lineBytes);
            channel.user_data_type = EXR_PIXEL_HALF;
            channel.user_bytes_per_element = sizeof(half);
        }
        if (anyTarget && chunk.unpacked_size == 0) {
            return false;  // lines to write and nothing to write them from
        }
        if (exr_decoding_choose_default_routines(context_, 0, &slot.decoder) != EXR_ERR_SUCCESS) {
            return false;
        }
        if (!anyTarget) {
            // Nothing of this file is wanted, but its chunks must still be whole.
            slot.decoder.unpack_and_convert_fn = nullptr;
        }
        if (exr_decoding_run(context_, 0, &slot.decoder) != EXR_ERR_SUCCESS) {
            return false;
        }
        if (!within) {
            const std::int64_t from = std::max(y, bandFirst_);
            const std::int64_t to = std::min(y + height, bandFirst_ + bandRows_);
            const std::int64_t bandLineBytes = width_ * pixelBytes;
            for (std::int64_t row = from; row < to; ++row) {
                const unsigned char* source = target + (row - y) * lineBytes;
                unsigned char* destination = reinterpret_cast<unsigned char*>(band_) +
                                             (row - bandFirst_) * bandLineBytes + x * pixelBytes;
                // Only the components the file has: the others are written by MakeFinite.
                for (std::int64_t p = 0; p < width; ++p) {
                    for (int component = 0; component < 3; ++component) {
                        if (present_[component]) {
                            std::memcpy(destination + p * pixelBytes + component * sizeof(half),
                                        source + p * pixelBytes + component * sizeof(half),
                                        sizeof(half));
                        }
                    }
                }
            }
        }
        return true;
    }

    // Whether a chunk holds the data its lines need before it is decoded: one that declares no
    // bytes, or an uncompressed one with fewer bytes than its lines, is refused here; a
    // compressed one that inflates to fewer is refused by the run.
    bool HoldsItsLines(const exr_chunk_info_t& chunk) const {
        if (chunk.unpacked_size == 0) {
            return true;
        }
        if (chunk.packed_size == 0) {
            return false;
        }
        if (chunk.packed_size >= chunk.unpacked_size) {
            return true;  // stored as it is: long enough
        }
        return compression_ != EXR_COMPRESSION_NONE;
    }

    // NaN to 0, infinities to ±65504, a component the file lacks to 0, the fourth value to 1.
    void MakeFinite(std::uint16_t* values, std::size_t pixels) const {
        const bool all = present_[0] && present_[1] && present_[2];
        if (layout_ == HDR_BAND_RGBA && all) {
            for (std::size_t p = 0; p < pixels; ++p, values += 4) {
                values[0] = FiniteBits(values[0]);
                values[1] = FiniteBits(values[1]);
                values[2] = FiniteBits(values[2]);
                values[3] = HALF_ONE_BITS;
            }
            return;
        }
        for (std::size_t p = 0; p < pixels; ++p, values += layout_) {
            for (int c = 0; c < 3; ++c) {
                values[c] = present_[c] ? FiniteBits(values[c]) : 0;
            }
            if (layout_ == HDR_BAND_RGBA) {
                values[3] = HALF_ONE_BITS;
            }
        }
    }

    CHECK_CONTEXT check_{};
    exr_context_t context_ = nullptr;
    exr_attr_box2i_t window_;
    std::int64_t width_;
    std::int64_t height_;
    bool sound_ = false;
    bool tiled_ = false;
    exr_compression_t compression_ = EXR_COMPRESSION_NONE;
    bool present_[3] = {false, false, false};
    int chunkRows_ = 1;
    std::int64_t chunkColumns_ = 1;
    std::int64_t columns_ = 1;
    std::vector<DECODE_SLOT> slots_;
    // The band being read, fixed before its tasks start.
    half* band_ = nullptr;
    std::int64_t bandFirst_ = 0;
    int bandRows_ = 0;
    int layout_ = HDR_BAND_RGB;
    std::vector<JOB> jobs_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
};

// The checked header's data window and picture size; false for a header the checks refuse and
// for sides that do not fit the library's own int arithmetic (a broken header, not a large
// picture).
bool CheckedSize(const HDR_SOURCE& source, exr_attr_box2i_t* window, std::int64_t* width,
                 std::int64_t* height) {
    if (!CheckHeader(source, window)) {
        return false;
    }
    *width = static_cast<std::int64_t>(window->max.x) - window->min.x + 1;
    *height = static_cast<std::int64_t>(window->max.y) - window->min.y + 1;
    return *width > 0 && *height > 0 && *width <= INT32_MAX && *height <= INT32_MAX;
}

// Whether a picture of that size may be decoded under the caller's limits and the decode's own.
bool WithinLimits(std::int64_t width, std::int64_t height, const HDR_SIZE_LIMITS& limits) {
    return width <= limits.maxSide && height <= limits.maxSide &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <=
               limits.maxPixels &&
           width * height * HDR_PIXEL_BYTES <= MAX_HDR_BUFFER_BYTES;
}

HDR_DECODE_RESULT Decode(const HDR_SOURCE& source, const HDR_SIZE_LIMITS& limits,
                         HDR_BAND_SINK* sink, std::int64_t* outWidth, std::int64_t* outHeight) {
    exr_attr_box2i_t checked;
    std::int64_t width = 0, height = 0;
    if (!CheckedSize(source, &checked, &width, &height)) {
        return HDR_UNREADABLE;
    }
    *outWidth = width;
    *outHeight = height;
    if (!WithinLimits(width, height, limits)) {
        return HDR_TOO_LARGE;
    }
    // The library's pool as the caller set it (0: none, the reading thread inflates alone), no
    // more of it than the sink wants nor than the picture's size is worth.
    int threads = std::max(1, Imf::globalThreadCount());
    if (sink->Threads() > 0) {
        threads = std::min(threads, sink->Threads());
    }
    threads = static_cast<int>(
        std::clamp<std::int64_t>(width * height / MIN_PIXELS_PER_DECODE_THREAD, 1, threads));
    CORE_PIXELS pixels(source, checked, threads);
    if (!pixels.Sound()) {
        return HDR_UNREADABLE;
    }
    const int suggestedRows =
        static_cast<int>(std::min<std::int64_t>(height, HdrBandRows(pixels.ChunkRows(), threads)));
    const HDR_BAND_LAYOUT layout = sink->Layout();
    const int bandRows = sink->Begin(width, height, suggestedRows);
    if (bandRows <= 0) {
        return HDR_UNREADABLE;
    }
    try {
        for (std::int64_t first = 0; first < height; first += bandRows) {
            const int rows = static_cast<int>(std::min<std::int64_t>(bandRows, height - first));
            half* band = sink->TakeBand(first, rows);
            if (band == nullptr || !pixels.ReadBand(first, rows, band, layout)) {
                return HDR_UNREADABLE;
            }
            sink->BandDone(first, rows);
        }
    } catch (const std::exception&) {
        // The band's chunk list and its tasks are allocated: without memory, no light map.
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

HDR_DECODE_RESULT DecodeWhole(const HDR_SOURCE& source, const HDR_SIZE_LIMITS& limits,
                              HDR_PIXEL_BUFFER* out) {
    WHOLE_PICTURE_SINK sink;
    const HDR_DECODE_RESULT result = Decode(source, limits, &sink, &out->width, &out->height);
    if (result == HDR_DECODED) {
        out->rgb = std::move(sink.pixels);
    }
    return result;
}

// Width and height of a banded decode: 0 until the header says otherwise, and written only when
// asked for.
struct SIZE_OUT {
    SIZE_OUT(const SIZE_OUT&) = delete;
    SIZE_OUT& operator=(const SIZE_OUT&) = delete;
    SIZE_OUT(std::int64_t* width, std::int64_t* height)
        : width(width != nullptr ? width : &ignoredWidth),
          height(height != nullptr ? height : &ignoredHeight) {
        *this->width = 0;
        *this->height = 0;
    }
    std::int64_t ignoredWidth = 0;
    std::int64_t ignoredHeight = 0;
    std::int64_t* width;
    std::int64_t* height;
};

}  // namespace

int HdrBandRows(int linesPerChunk, int threadCount) {
    return std::max(MIN_BAND_ROWS, std::max(1, linesPerChunk) * std::max(1, threadCount) *
                                       CHUNKS_PER_THREAD_PER_BAND);
}

HDR_DECODE_RESULT DecodeHdrOpenFile(const cc::RandomAccessFile& file, const HDR_SIZE_LIMITS& limits,
                                    HDR_PIXEL_BUFFER* out) {
    *out = HDR_PIXEL_BUFFER();
    if (!file.isOpen()) {
        return HDR_UNREADABLE;
    }
    return DecodeWhole(HDR_SOURCE(&file), limits, out);
}

HDR_DECODE_RESULT DecodeHdrFile(const char* path, const HDR_SIZE_LIMITS& limits,
                                HDR_PIXEL_BUFFER* out) {
    *out = HDR_PIXEL_BUFFER();
    cc::RandomAccessFile file;
    if (path == nullptr || !file.open(path)) {
        return HDR_UNREADABLE;
    }
    return DecodeHdrOpenFile(file, limits, out);
}

HDR_DECODE_RESULT DecodeHdrBytes(const void* data, std::size_t size, const HDR_SIZE_LIMITS& limits,
                                 HDR_PIXEL_BUFFER* out) {
    *out = HDR_PIXEL_BUFFER();
    if (data == nullptr && size > 0) {
        return HDR_UNREADABLE;
    }
    return DecodeWhole(HDR_SOURCE(static_cast<const unsigned char*>(data), size), limits, out);
}

HDR_DECODE_RESULT DecodeHdrOpenFileInBands(const cc::RandomAccessFile& file,
                                           const HDR_SIZE_LIMITS& limits, HDR_BAND_SINK* sink,
                                           std::int64_t* width, std::int64_t* height) {
    SIZE_OUT size(width, height);
    if (!file.isOpen() || sink == nullptr) {
        return HDR_UNREADABLE;
    }
    return Decode(HDR_SOURCE(&file), limits, sink, size.width, size.height);
}

HDR_DECODE_RESULT DecodeHdrFileInBands(const char* path, const HDR_SIZE_LIMITS& limits,
                                       HDR_BAND_SINK* sink, std::int64_t* width,
                                       std::int64_t* height) {
    SIZE_OUT size(width, height);
    cc::RandomAccessFile file;
    if (path == nullptr || sink == nullptr || !file.open(path)) {
        return HDR_UNREADABLE;
    }
    return Decode(HDR_SOURCE(&file), limits, sink, size.width, size.height);
}

HDR_DECODE_RESULT DecodeHdrBytesInBands(const void* data, std::size_t size,
                                        const HDR_SIZE_LIMITS& limits, HDR_BAND_SINK* sink,
                                        std::int64_t* width, std::int64_t* height) {
    SIZE_OUT sizeOut(width, height);
    if ((data == nullptr && size > 0) || sink == nullptr) {
        return HDR_UNREADABLE;
    }
    return Decode(HDR_SOURCE(static_cast<const unsigned char*>(data), size), limits, sink,
                  sizeOut.width, sizeOut.height);
}

HDR_DECODE_RESULT ReadHdrHeader(const char* path, const HDR_SIZE_LIMITS& limits,
                                HDR_HEADER_INFO* info) {
    *info = HDR_HEADER_INFO();
    // One open file for the check and the channel names, as for the pixels.
    cc::RandomAccessFile file;
    if (path == nullptr || !file.open(path)) {
        return HDR_UNREADABLE;
    }
    const HDR_SOURCE source(&file);
    exr_attr_box2i_t window;
    std::int64_t width = 0, height = 0;
    if (!CheckedSize(source, &window, &width, &height)) {
        return HDR_UNREADABLE;
    }
    // The channel names, from a second parse by the core library of the header just checked.
    CHECK_CONTEXT check{};
    exr_context_t context = nullptr;
    const exr_attr_chlist_t* channels = nullptr;
    bool sound = StartCoreRead(source, &check, &context) &&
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
    return WithinLimits(width, height, limits) ? HDR_DECODED : HDR_TOO_LARGE;
}
