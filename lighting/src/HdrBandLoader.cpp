// The banded light-map loader: one worker thread runs the decode step into a few band buffers taken
// in turn (OpenEXR's own thread pool inflates each band's chunks in parallel), while the calling
// thread, which owns the GL context, uploads each finished band with glTexSubImage2D into a
// texture allocated once. No buffer of the whole picture exists.
#include "HdrBandLoader.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <GL/glew.h>
#include <ImfThreading.h>

#include "engine/platform/SystemResources.h"

using namespace cc;

namespace {

// Bands are decoded in the four-channel layout the driver keeps half-float RGB textures in (with
// a padding channel), so that their upload copies rows where three channels would be converted
// pixel by pixel on this thread.
constexpr HDR_BAND_LAYOUT BAND_LAYOUT = HDR_BAND_RGBA;
constexpr std::int64_t BAND_PIXEL_BYTES = BAND_LAYOUT * static_cast<std::int64_t>(sizeof(half));
// The band buffers together take at most a quarter of the texture's own bytes. Two of them at
// least, for the overlap of decode and upload, with fewer rows than the decode suggests where two
// full bands would exceed that. Where bands are small (few decoding threads) there are more of
// them: while this thread allocates the texture (the driver zeroes all of it, page by page) the
// decode runs ahead only as far as its free buffers reach.
constexpr int MIN_BANDS = 2;
constexpr std::int64_t TEXTURE_BYTES_PER_BAND_BYTE = 4;
// More inflating threads than this gain nothing on four maps of at most a few megapixels.
constexpr int MAX_DECODE_THREADS = 8;

// The cores this process may run on (its affinity mask), not merely those the machine has.
int UsableCores() {
    return cc::usableProcessorCount();
}

// OpenEXR's process-wide pool, raised once to the number of usable cores (never lowered, should
// someone else have raised it further).
void RaiseDecodeThreadCount() {
    static const bool raised = [] {
        const int wanted = std::clamp(UsableCores(), 1, MAX_DECODE_THREADS);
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

// What the decoding worker and the uploading thread share. The decode fills the band buffers in
// turn; a buffer belongs to the decode until it is marked ready and to the uploader until it is
// handed back. Every field below the mutex is guarded by it (the band pixels by the ready flag).
class BandQueue : public HDR_BAND_SINK {
public:
    HDR_BAND_LAYOUT Layout() const override { return BAND_LAYOUT; }
    int Begin(std::int64_t width, std::int64_t height, int suggestedRows) override {
        const std::int64_t rowBytes = width * BAND_PIXEL_BYTES;
        const std::int64_t budget = rowBytes * height / TEXTURE_BYTES_PER_BAND_BYTE;
        std::int64_t rows = suggestedRows;
        if (rows * rowBytes * MIN_BANDS > budget) {
            // Whole rounds of one chunk per decoding thread (the suggestion spans two), so that
            // no band ends with some of the threads idle.
            const std::int64_t round = std::max(1, suggestedRows / 2);
            rows = budget / (rowBytes * MIN_BANDS);
            rows = rows >= round ? rows - rows % round : std::max<std::int64_t>(1, rows);
        }
        const std::int64_t bandBytes = rows * rowBytes;
        const std::int64_t bandsInPicture = (height + rows - 1) / rows;
        const int count = static_cast<int>(
            std::min(bandsInPicture, std::max<std::int64_t>(MIN_BANDS, budget / bandBytes)));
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
        this->width = width;
        this->height = height;
        bandRows = static_cast<int>(rows);
        begun = true;
        changed.notify_all();
        return bandRows;
    }
    half* TakeBand(std::int64_t, int) override {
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
    void Finish(HDR_DECODE_RESULT decodeResult, std::int64_t pictureWidth,
                std::int64_t pictureHeight) {
        std::lock_guard<std::mutex> lock(mutex);
        result = decodeResult;
        width = pictureWidth;
        height = pictureHeight;
        finished = true;
        changed.notify_all();
    }
    void Cancel() {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        changed.notify_all();
    }

    // Made by Begin, before begun is set; the count never changes afterwards.
    std::unique_ptr<Band[]> bands;
    int bandCount = 0;
    int decodedBands = 0;  // the decode's own count, touched by the worker only

    std::mutex mutex;
    std::condition_variable changed;
    bool begun = false;      // the header passed; width, height, bandRows and bands are set
    bool finished = false;   // the decode returned result
    bool cancelled = false;  // the uploader gave up
    HDR_DECODE_RESULT result = HDR_UNREADABLE;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bandRows = 0;
};

}  // namespace

HDR_BAND_LOAD LoadHdrTextureInBands(const std::string& path, const HDR_SIZE_LIMITS& limits,
                                    CCTexture2DPixelFormat format) {
    cc::RandomAccessFile file;
    if (!file.open(path)) {
        return HDR_BAND_LOAD();
    }
    return LoadHdrTextureInBands(file, limits, format);
}

HDR_BAND_LOAD LoadHdrTextureInBands(const cc::RandomAccessFile& file, const HDR_SIZE_LIMITS& limits,
                                    CCTexture2DPixelFormat format) {
    RaiseDecodeThreadCount();
    BandQueue queue;
    std::thread decoder([&queue, &file, &limits] {
        std::int64_t width = 0;
        std::int64_t height = 0;
        const HDR_DECODE_RESULT result =
            DecodeHdrOpenFileInBands(file, limits, &queue, &width, &height);
        queue.Finish(result, width, height);
    });
    // Stops the decode and waits for it; afterwards the queue is the calling thread's alone.
    auto stopDecoder = [&queue, &decoder] {
        queue.Cancel();
        decoder.join();
    };

    HDR_BAND_LOAD load;
    bool begun = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bandRows = 0;
    {
        std::unique_lock<std::mutex> lock(queue.mutex);
        queue.changed.wait(lock, [&] { return queue.begun || queue.finished; });
        begun = queue.begun;
        width = queue.width;
        height = queue.height;
        bandRows = queue.bandRows;
    }
    if (!begun) {
        stopDecoder();
        load.decode = queue.result;
        load.width = queue.width;
        load.height = queue.height;
        return load;
    }

    CCTexture2D* texture = new CCTexture2D();
    const CCSize size(static_cast<float>(width), static_cast<float>(height));
    if (!texture->initWithSize(format, static_cast<unsigned int>(width),
                               static_cast<unsigned int>(height), size)) {
        texture->release();
        stopDecoder();
        return load;
    }
    while (glGetError() != GL_NO_ERROR) {
        // Earlier errors are not ours to report.
    }
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool complete = true;
    for (std::int64_t first = 0, index = 0; first < height; first += bandRows, ++index) {
        Band& band = queue.bands[index % queue.bandCount];
        {
            std::unique_lock<std::mutex> lock(queue.mutex);
            queue.changed.wait(lock, [&] { return band.ready || queue.finished; });
            if (!band.ready) {
                complete = false;
                break;
            }
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(band.firstRow),
                        static_cast<GLsizei>(width), band.rows, GL_RGBA, GL_HALF_FLOAT_ARB,
                        band.pixels.get());
        std::lock_guard<std::mutex> lock(queue.mutex);
        band.ready = false;
        queue.changed.notify_all();
    }
    const bool uploaded = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, 0);
    stopDecoder();
    load.decode = queue.result;
    load.width = width;
    load.height = height;
    if (!complete || !uploaded || queue.result != HDR_DECODED) {
        texture->release();
        return load;
    }
    load.texture = texture;
    return load;
}
