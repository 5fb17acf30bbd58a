// The light-map loader: one worker thread runs the decode step into a few band buffers taken in
// turn (tasks in OpenEXR's thread pool inflate each band's chunks in parallel), while the main
// thread, which owns the GL context, allocates the texture once and uploads each finished band
// into it with glTexSubImage2D. No buffer of the whole picture exists, except for a load made to
// run ahead of a context that does not exist yet (Ahead::WholePicture): its bands cover the
// picture, and go when the load completes.
#include "LightMapLoad.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include <GL/glew.h>
#include <ImfThreading.h>

#include "engine/platform/SystemResources.h"

using namespace cc;

namespace {

// Bands are decoded in the four-channel layout the driver keeps half-float RGB textures in (with
// a padding channel), so that their upload copies rows where three channels would be converted
// pixel by pixel on this thread.
constexpr HDR_BAND_LAYOUT BAND_LAYOUT = HDR_BAND_RGBA;
constexpr CCTexture2DPixelFormat BAND_ROW_LAYOUT = kCCTexture2DPixelFormat_RGBA16F;
constexpr std::int64_t BAND_PIXEL_BYTES = BAND_LAYOUT * static_cast<std::int64_t>(sizeof(half));
// A bounded load's band buffers together take at most a quarter of the texture's own bytes. Two of
// them at least, for the overlap of decode and upload, with fewer rows than the decode suggests
// where two full bands would exceed that. Where bands are small (few decoding threads) there are
// more of them: while the main thread allocates the texture (the driver zeroes all of it, page by
// page) the decode runs ahead only as far as its free buffers reach.
constexpr int MIN_BANDS = 2;
constexpr std::int64_t TEXTURE_BYTES_PER_BAND_BYTE = 4;
// More inflating threads than this gain nothing on four maps of at most a few megapixels.
constexpr int MAX_DECODE_THREADS = 8;

// OpenEXR's process-wide pool, raised once to the number of usable cores (never lowered, should
// someone else have raised it further).
void RaiseDecodeThreadCount() {
    static const bool raised = [] {
        const int wanted = std::clamp(cc::usableProcessorCount(), 1, MAX_DECODE_THREADS);
        if (Imf::globalThreadCount() < wanted) {
            Imf::setGlobalThreadCount(wanted);
        }
        return true;
    }();
    (void)raised;
}

// A band buffer mapped from the system directly and unmapped after the load, so that the heap
// neither keeps its pages nor raises its threshold for mapping large blocks because of it.
class BandMemory {
public:
    BandMemory() = default;
    ~BandMemory() {
        if (data_ != nullptr) {
            cc::freePages(data_, bytes_);
        }
    }
    BandMemory(const BandMemory&) = delete;
    BandMemory& operator=(const BandMemory&) = delete;
    bool Allocate(std::size_t bytes) {
        void* data = cc::allocatePages(bytes);
        if (data == nullptr) {
            return false;
        }
        data_ = static_cast<half*>(data);
        bytes_ = bytes;
        return true;
    }
    half* get() const { return data_; }

private:
    half* data_ = nullptr;
    std::size_t bytes_ = 0;
};

struct Band {
    BandMemory pixels;
    std::int64_t firstRow = 0;  // in texture rows, 0 = the data window's top row
    int rows = 0;
    bool ready = false;  // decoded and waiting for its upload
};

std::atomic<void (*)(std::int64_t)> g_bandHook{nullptr};

}  // namespace

// What the decoding worker and the main thread share. The decode fills the band buffers in turn;
// a buffer belongs to the decode until it is marked ready and to the main thread until it is
// handed back. Every field below the mutex is guarded by it (the band pixels by the ready flag).
class LIGHT_MAP_LOAD::Queue : public HDR_BAND_SINK {
public:
    explicit Queue(const LIGHT_MAP_LOAD_OPTIONS& options)
        : ahead(options.ahead), decodeThreads(options.decodeThreads) {}
    HDR_BAND_LAYOUT Layout() const override { return BAND_LAYOUT; }
    int Threads() const override { return decodeThreads; }
    int Begin(std::int64_t pictureWidth, std::int64_t pictureHeight, int suggestedRows) override {
        const std::int64_t rowBytes = pictureWidth * BAND_PIXEL_BYTES;
        if (ahead == Ahead::WholePicture) {
            // Every band its own buffer: the decode never waits for an upload.
            const std::int64_t rows = std::max(1, suggestedRows);
            return MakeBands(pictureWidth, pictureHeight, rows, (pictureHeight + rows - 1) / rows);
        }
        const bool besideFrames = ahead == Ahead::BesideFrames;
        const std::int64_t budget =
            rowBytes * pictureHeight / (besideFrames ? 1 : TEXTURE_BYTES_PER_BAND_BYTE);
        std::int64_t rows = suggestedRows;
        if (besideFrames) {
            // Bands of half the picture or more, in whole rounds: each band's read waits for its
            // slowest chunk, so fewer bands keep the decoding threads busier, and the frames
            // still upload the first half while the second decodes.
            const std::int64_t round = std::max(1, suggestedRows / 2);
            const std::int64_t half = (pictureHeight + 1) / 2;
            rows = std::max<std::int64_t>(rows, (half + round - 1) / round * round);
        }
        if (rows * rowBytes * MIN_BANDS > budget) {
            // Whole rounds of one chunk per decoding thread (the suggestion spans two), so that
            // no band ends with some of the threads idle.
            const std::int64_t round = std::max(1, suggestedRows / 2);
            rows = budget / (rowBytes * MIN_BANDS);
            rows = rows >= round ? rows - rows % round : std::max<std::int64_t>(1, rows);
        }
        const std::int64_t bandBytes = rows * rowBytes;
        const std::int64_t bandsInPicture = (pictureHeight + rows - 1) / rows;
        return MakeBands(
            pictureWidth, pictureHeight, rows,
            std::min(bandsInPicture, std::max<std::int64_t>(MIN_BANDS, budget / bandBytes)));
    }
    // bandCountWanted buffers of rows rows each; the rows per band, or 0 to stop.
    int MakeBands(std::int64_t pictureWidth, std::int64_t pictureHeight, std::int64_t rows,
                  std::int64_t bandCountWanted) {
        const std::int64_t bandBytes = rows * pictureWidth * BAND_PIXEL_BYTES;
        const int count = static_cast<int>(bandCountWanted);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (cancelled) {
                return 0;
            }
        }
        bands.reset(new (std::nothrow) Band[static_cast<std::size_t>(count)]);
        if (!bands) {
            return 0;
        }
        for (int i = 0; i < count; ++i) {
            if (!bands[i].pixels.Allocate(static_cast<std::size_t>(bandBytes))) {
                return 0;
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        bandCount = count;
        width = pictureWidth;
        height = pictureHeight;
        bandRows = static_cast<int>(rows);
        begun = true;
        changed.notify_all();
        return bandRows;
    }
    half* TakeBand(std::int64_t firstRow, int) override {
        if (auto hook = g_bandHook.load()) {
            hook(firstRow);
        }
        Band& band = bands[decodedBands % bandCount];
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !band.ready || cancelled; });
        return cancelled ? nullptr : band.pixels.get();
    }
    void BandDone(std::int64_t firstRow, int rows) override {
        Band& band = bands[decodedBands % bandCount];
        ++decodedBands;
        std::lock_guard<std::mutex> lock(mutex);
        band.firstRow = firstRow;
        band.rows = rows;
        band.ready = true;
        changed.notify_all();
    }
    void End(HDR_DECODE_RESULT decodeResult, std::int64_t pictureWidth, std::int64_t pictureHeight,
             Unread why) {
        std::lock_guard<std::mutex> lock(mutex);
        result = decodeResult;
        width = pictureWidth;
        height = pictureHeight;
        unread = why;
        finished = true;
        changed.notify_all();
    }
    void Cancel() {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        changed.notify_all();
    }

    const Ahead ahead;
    const int decodeThreads;  // 0: OpenEXR's whole pool
    // Made by Begin, before begun is set; the count never changes afterwards.
    std::unique_ptr<Band[]> bands;
    int bandCount = 0;
    int decodedBands = 0;  // the decode's own count, touched by the worker only

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool begun = false;      // the header passed; width, height, bandRows and bands are set
    bool finished = false;   // the decode returned result
    bool cancelled = false;  // the load was dropped
    HDR_DECODE_RESULT result = HDR_UNREADABLE;
    Unread unread = Unread::None;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bandRows = 0;
};

namespace {

// Why a file whose header was not read could not be: unreadable, not an OpenEXR file (its first
// four bytes are not the format's magic number), or damaged.
LIGHT_MAP_LOAD_UNREAD WhyUnread(const RandomAccessFile& file) {
    if (!file.isOpen()) {
        return LIGHT_MAP_LOAD_UNREAD::Missing;
    }
    static const unsigned char MAGIC[4] = {0x76, 0x2f, 0x31, 0x01};
    unsigned char first[4] = {};
    if (file.readAt(first, sizeof first, 0) != static_cast<std::int64_t>(sizeof first) ||
        std::memcmp(first, MAGIC, sizeof MAGIC) != 0) {
        return LIGHT_MAP_LOAD_UNREAD::NotOpenExr;
    }
    return LIGHT_MAP_LOAD_UNREAD::Damaged;
}

}  // namespace

LIGHT_MAP_LOAD::LIGHT_MAP_LOAD(std::string path, const HDR_SIZE_LIMITS& limits,
                               CCTexture2DPixelFormat textureFormat, LIGHT_MAP_LOAD_OPTIONS options)
    : path_(std::move(path)),
      limits_(limits),
      textureFormat_(textureFormat),
      options_(options),
      queue_(std::make_unique<Queue>(options)) {
    Start(nullptr);
}

LIGHT_MAP_LOAD::LIGHT_MAP_LOAD(const RandomAccessFile& file, const HDR_SIZE_LIMITS& limits,
                               CCTexture2DPixelFormat textureFormat, LIGHT_MAP_LOAD_OPTIONS options)
    : limits_(limits),
      textureFormat_(textureFormat),
      options_(options),
      queue_(std::make_unique<Queue>(options)) {
    Start(&file);
}

void LIGHT_MAP_LOAD::Start(const RandomAccessFile* givenFile) {
    RaiseDecodeThreadCount();
    Queue* queue = queue_.get();
    const std::string* path = &path_;
    const HDR_SIZE_LIMITS* limits = &limits_;
    void (*const decodeEnded)() = options_.decodeEnded;
    worker_ = std::thread([queue, path, limits, givenFile, decodeEnded] {
        RandomAccessFile ownFile;
        const RandomAccessFile* file = givenFile;
        if (file == nullptr) {
            ownFile.open(*path);
            file = &ownFile;
        }
        std::int64_t width = 0;
        std::int64_t height = 0;
        const HDR_DECODE_RESULT result =
            DecodeHdrOpenFileInBands(*file, *limits, queue, &width, &height);
        const Unread why = result == HDR_UNREADABLE && width == 0 ? WhyUnread(*file) : Unread::None;
        queue->End(result, width, height, why);
        if (decodeEnded != nullptr) {
            decodeEnded();
        }
    });
}

LIGHT_MAP_LOAD::~LIGHT_MAP_LOAD() {
    queue_->Cancel();
    if (worker_.joinable()) {
        worker_.join();
    }
    CC_SAFE_RELEASE(texture_);
}

void LIGHT_MAP_LOAD::SetBandHookForTests(void (*hook)(std::int64_t firstRow)) {
    g_bandHook.store(hook);
}

void LIGHT_MAP_LOAD::MakeDecodePool() {
    RaiseDecodeThreadCount();
}

bool LIGHT_MAP_LOAD::HeaderRead() const {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    return queue_->begun || queue_->finished;
}

void LIGHT_MAP_LOAD::Fail(HDR_DECODE_RESULT result) {
    queue_->Cancel();
    if (worker_.joinable()) {
        worker_.join();
    }
    result_ = result == HDR_DECODED ? HDR_UNREADABLE : result;
    unread_ = queue_->unread;
    if (width_ == 0) {
        width_ = queue_->width;
        height_ = queue_->height;
    }
    CC_SAFE_RELEASE_NULL(texture_);
    queue_->bands.reset();
    state_ = State::Failed;
}

void LIGHT_MAP_LOAD::Complete() {
    if (worker_.joinable()) {
        worker_.join();
    }
    queue_->bands.reset();
    result_ = HDR_DECODED;
    state_ = State::Done;
}

LIGHT_MAP_LOAD::State LIGHT_MAP_LOAD::Step(Clock::time_point deadline) {
    if (state_ != State::Decoding) {
        return state_;
    }
    Queue& queue = *queue_;
    if (texture_ == nullptr) {
        bool begun = false;
        bool finished = false;
        HDR_DECODE_RESULT result = HDR_UNREADABLE;
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            begun = queue.begun;
            finished = queue.finished;
            result = queue.result;
            width_ = queue.width;
            height_ = queue.height;
        }
        if (!begun) {
            if (finished) {
                Fail(result);
            }
            return state_;
        }
        if (Clock::now() >= deadline) {
            return state_;
        }
        GLint maxSide = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
        maxTextureSide_ = maxSide;
        if (maxSide > 0 && (width_ > maxSide || height_ > maxSide)) {
            beyondDriver_ = true;
            Fail(HDR_TOO_LARGE);
            return state_;
        }
        CCTexture2D* texture = new CCTexture2D();
        if (!texture->initWithStorage(textureFormat_, static_cast<unsigned int>(width_),
                                      static_cast<unsigned int>(height_))) {
            texture->release();
            allocationFailed_ = true;
            Fail(HDR_UNREADABLE);
            return state_;
        }
        texture_ = texture;
    }
    while (uploadedRows_ < height_) {
        if (Clock::now() >= deadline) {
            return state_;
        }
        Band& band = queue.bands[uploadedBands_ % queue.bandCount];
        bool ready = false;
        bool finished = false;
        HDR_DECODE_RESULT result = HDR_UNREADABLE;
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            ready = band.ready;
            finished = queue.finished;
            result = queue.result;
        }
        if (!ready) {
            if (finished) {
                Fail(result);
            }
            return state_;
        }
        if (!texture_->uploadRows(static_cast<unsigned int>(band.firstRow),
                                  static_cast<unsigned int>(band.rows), band.pixels.get(),
                                  BAND_ROW_LAYOUT)) {
            uploadFailed_ = true;
            Fail(HDR_UNREADABLE);
            return state_;
        }
        uploadedRows_ = band.firstRow + band.rows;
        ++uploadedBands_;
        std::lock_guard<std::mutex> lock(queue.mutex);
        band.ready = false;
        queue.changed.notify_all();
    }
    // Every row is up; the decode ends right after its last band (or fails in its last checks).
    HDR_DECODE_RESULT result = HDR_UNREADABLE;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        if (!queue.finished) {
            return state_;
        }
        result = queue.result;
    }
    if (result == HDR_DECODED) {
        Complete();
    } else {
        Fail(result);
    }
    return state_;
}

bool LIGHT_MAP_LOAD::WorkReadyLocked() const {
    const Queue& queue = *queue_;
    if (queue.finished) {
        return true;
    }
    if (texture_ == nullptr) {
        return queue.begun;
    }
    return uploadedRows_ < height_ && queue.bands[uploadedBands_ % queue.bandCount].ready;
}

bool LIGHT_MAP_LOAD::WaitForWork(std::chrono::milliseconds timeout) {
    if (state_ != State::Decoding) {
        return true;
    }
    std::unique_lock<std::mutex> lock(queue_->mutex);
    return queue_->changed.wait_for(lock, timeout, [&] { return WorkReadyLocked(); });
}

LIGHT_MAP_LOAD::State LIGHT_MAP_LOAD::Finish() {
    for (;;) {
        if (Step(Clock::time_point::max()) != State::Decoding) {
            return state_;
        }
        // Nothing more was ready: wait until the decode gives the next piece of work.
        std::unique_lock<std::mutex> lock(queue_->mutex);
        queue_->changed.wait(lock, [&] { return WorkReadyLocked(); });
    }
}

CCTexture2D* LIGHT_MAP_LOAD::TakeTexture() {
    if (state_ != State::Done) {
        return nullptr;
    }
    CCTexture2D* texture = texture_;
    texture_ = nullptr;
    return texture;
}

std::string LIGHT_MAP_LOAD::Problem() const {
    if (state_ != State::Failed) {
        return std::string();
    }
    char text[200];
    if (result_ == HDR_TOO_LARGE) {
        if (beyondDriver_) {
            std::snprintf(text, sizeof text,
                          "is %" PRId64 "x%" PRId64
                          " pixels, beyond the graphics driver's largest texture side (%d)",
                          width_, height_, maxTextureSide_);
        } else {
            std::snprintf(text, sizeof text,
                          "is %" PRId64 "x%" PRId64
                          " pixels, beyond the limit of %llu pixels and %" PRId64 " per side",
                          width_, height_, static_cast<unsigned long long>(limits_.maxPixels),
                          limits_.maxSide);
        }
        return text;
    }
    if (allocationFailed_ || uploadFailed_) {
        std::snprintf(text, sizeof text,
                      "is %" PRId64 "x%" PRId64
                      " pixels, but the graphics driver refused its texture",
                      width_, height_);
        return text;
    }
    if (width_ > 0) {
        std::snprintf(text, sizeof text,
                      "is damaged (%" PRId64 "x%" PRId64 ", its pixels cannot all be read)", width_,
                      height_);
        return text;
    }
    switch (unread_) {
        case Unread::Missing:
            return "cannot be opened (missing or unreadable)";
        case Unread::NotOpenExr:
            return "is not an OpenEXR file";
        case Unread::Damaged:
        case Unread::None:
            break;
    }
    return "is damaged (its header cannot be read)";
}
