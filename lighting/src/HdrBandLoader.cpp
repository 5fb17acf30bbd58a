// The banded light-map reader: one worker thread reads band after band (OpenEXR's own thread pool
// inflates each band's chunks in parallel) into two band buffers taken in turn, while the calling
// thread, which owns the GL context, uploads each finished band with glTexSubImage2D. The texture
// is allocated once; no full-size decode buffer exists.
#include "HdrBandLoader.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <GL/glew.h>
#include <IexBaseExc.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>
#include <half.h>
#include <sched.h>
#include <sys/mman.h>

using namespace cc;

namespace {

// Three half floats per pixel: R, G, B.
constexpr std::int64_t HDR_PIXEL_BYTES = 3 * static_cast<std::int64_t>(sizeof(half));
// No light map comes near this; a header that asks for more is damaged or hostile.
constexpr std::int64_t MAX_HDR_BUFFER_BYTES = 512ll * 1024 * 1024;
// More inflating threads than this gain nothing on four maps of at most a few megapixels.
constexpr int MAX_DECODE_THREADS = 8;
// Chunks each pool thread gets per band: one to work on, one queued behind it.
constexpr int CHUNKS_PER_THREAD_PER_BAND = 2;
constexpr int MIN_BAND_ROWS = 32;

int LinesPerChunk(Imf::Compression compression) {
    switch (compression) {
        case Imf::NO_COMPRESSION:
        case Imf::RLE_COMPRESSION:
        case Imf::ZIPS_COMPRESSION:
            return 1;
        case Imf::ZIP_COMPRESSION:
        case Imf::PXR24_COMPRESSION:
            return 16;
        case Imf::DWAB_COMPRESSION:
            return 256;
        default:  // PIZ, B44, B44A, DWAA
            return 32;
    }
}

// The cores this process may run on (its affinity mask), not merely those the machine has.
int UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return CPU_COUNT(&cores);
    }
    return static_cast<int>(std::thread::hardware_concurrency());
}

// OpenEXR's process-wide pool, raised once to the number of usable cores (never lowered, should
// someone else have raised it further).
int DecodeThreadCount() {
    static const int count = [] {
        const int cores = UsableCores();
        const int wanted = std::clamp(cores, 1, MAX_DECODE_THREADS);
        if (Imf::globalThreadCount() < wanted) {
            Imf::setGlobalThreadCount(wanted);
        }
        return Imf::globalThreadCount();
    }();
    return count;
}

// A band buffer mapped from the system directly and unmapped after the load, so that the heap
// neither keeps its pages nor raises its threshold for mapping large blocks because of it.
class BandMemory {
public:
    BandMemory() = default;
    ~BandMemory() {
        if (data_ != nullptr) {
            munmap(data_, bytes_);
        }
    }
    BandMemory(const BandMemory&) = delete;
    BandMemory& operator=(const BandMemory&) = delete;
    bool Allocate(std::size_t bytes) {
        void* data =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) {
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
    int firstRow = 0;  // in texture rows, 0 = the data window's top row
    int rows = 0;
    bool ready = false;  // read and waiting for its upload
};

// What the reader and the uploader share; every field below the mutex is guarded by it.
struct BandQueue {
    std::mutex mutex;
    std::condition_variable changed;
    Band bands[2];
    bool failed = false;     // the reader gave up (OpenEXR or allocation error)
    bool cancelled = false;  // the uploader gave up
};

// Runs on the worker: reads every band in order into the band buffers taken in turn.
void ReadBands(Imf::InputFile& file, const Imath::Box2i& window, int width, int height,
               int bandRows, BandQueue& queue) {
    try {
        const std::size_t xStride = static_cast<std::size_t>(HDR_PIXEL_BYTES);
        const std::size_t yStride = static_cast<std::size_t>(HDR_PIXEL_BYTES * width);
        for (int first = 0, index = 0; first < height; first += bandRows, ++index) {
            Band& band = queue.bands[index % 2];
            {
                std::unique_lock<std::mutex> lock(queue.mutex);
                queue.changed.wait(lock, [&] { return !band.ready || queue.cancelled; });
                if (queue.cancelled) {
                    return;
                }
            }
            // The band buffer is the reader's until it is marked ready.
            const int rows = std::min(bandRows, height - first);
            const std::int64_t fileRow = static_cast<std::int64_t>(window.min.y) + first;
            // The slices' base is moved back so that pixel (min.x, fileRow) lands at the band
            // start. Integer arithmetic: the moved-back address is never dereferenced by us.
            const std::int64_t originOffset = (fileRow * width + window.min.x) * HDR_PIXEL_BYTES;
            const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(band.pixels.get()) -
                                        static_cast<std::uintptr_t>(originOffset);
            Imf::FrameBuffer frameBuffer;
            const char* const channels[3] = {"R", "G", "B"};
            for (int c = 0; c < 3; ++c) {
                char* channelBase = reinterpret_cast<char*>(base + c * sizeof(half));
                frameBuffer.insert(channels[c], Imf::Slice(Imf::HALF, channelBase, xStride, yStride,
                                                           1, 1, 0.0, false, false));
            }
            file.setFrameBuffer(frameBuffer);
            file.readPixels(static_cast<int>(fileRow), static_cast<int>(fileRow + rows - 1));
            std::lock_guard<std::mutex> lock(queue.mutex);
            band.firstRow = first;
            band.rows = rows;
            band.ready = true;
            queue.changed.notify_all();
        }
    } catch (const Iex::BaseExc&) {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.failed = true;
        queue.changed.notify_all();
    } catch (const std::exception&) {
        // OpenEXR's read path can also throw standard exceptions (allocation, I/O).
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.failed = true;
        queue.changed.notify_all();
    }
}

}  // namespace

int HdrBandRows(int linesPerChunk, int threadCount) {
    return std::max(MIN_BAND_ROWS, std::max(1, linesPerChunk) * std::max(1, threadCount) *
                                       CHUNKS_PER_THREAD_PER_BAND);
}

CCTexture2D* LoadHdrTextureInBands(const std::string& path, CCTexture2DPixelFormat format) {
    const int threads = DecodeThreadCount();
    std::unique_ptr<Imf::InputFile> file;
    Imath::Box2i window;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bandRows = 0;
    BandQueue queue;
    try {
        file.reset(new Imf::InputFile(path.c_str(), threads));
        window = file->header().dataWindow();
        width = static_cast<std::int64_t>(window.max.x) - window.min.x + 1;
        height = static_cast<std::int64_t>(window.max.y) - window.min.y + 1;
        if (width <= 0 || height <= 0) {
            return nullptr;
        }
        GLint maxTextureSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
        if (width > maxTextureSize || height > maxTextureSize ||
            width * height * HDR_PIXEL_BYTES > MAX_HDR_BUFFER_BYTES) {
            return nullptr;
        }
        bandRows = static_cast<int>(std::min<std::int64_t>(
            height, HdrBandRows(LinesPerChunk(file->header().compression()), threads)));
        for (Band& band : queue.bands) {
            if (!band.pixels.Allocate(
                    static_cast<std::size_t>(width * bandRows * HDR_PIXEL_BYTES))) {
                return nullptr;
            }
        }
    } catch (const Iex::BaseExc&) {
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }

    CCTexture2D* texture = new CCTexture2D();
    const CCSize size(static_cast<float>(width), static_cast<float>(height));
    if (!texture->initWithSize(format, static_cast<unsigned int>(width),
                               static_cast<unsigned int>(height), size)) {
        texture->release();
        return nullptr;
    }

    std::thread reader(ReadBands, std::ref(*file), window, static_cast<int>(width),
                       static_cast<int>(height), bandRows, std::ref(queue));
    while (glGetError() != GL_NO_ERROR) {
        // Earlier errors are not ours to report.
    }
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool complete = true;
    for (std::int64_t first = 0, index = 0; first < height; first += bandRows, ++index) {
        Band& band = queue.bands[index % 2];
        {
            std::unique_lock<std::mutex> lock(queue.mutex);
            queue.changed.wait(lock, [&] { return band.ready || queue.failed; });
            if (!band.ready) {
                complete = false;
                break;
            }
        }
        // Marked ready: the band is the uploader's until it is handed back.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, band.firstRow, static_cast<GLsizei>(width), band.rows,
                        GL_RGB, GL_HALF_FLOAT_ARB, band.pixels.get());
        std::lock_guard<std::mutex> lock(queue.mutex);
        band.ready = false;
        queue.changed.notify_all();
    }
    const bool uploaded = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, 0);
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.cancelled = true;
        queue.changed.notify_all();
    }
    reader.join();
    if (!complete || !uploaded) {
        texture->release();
        return nullptr;
    }
    return texture;
}
