// One light map loaded from its full path: decoded on a worker thread from the moment the load is
// made (no GL, so before any window exists), its texture allocated and filled band by band on the
// main thread as the bands come, each call until a deadline. The start-up, the light layers and
// the table's live reload all load their maps through this.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "HdrDecode.h"
#include "engine/render/CCTexture2D.h"

// Why a decode that ended before its header was known failed.
enum class LIGHT_MAP_LOAD_UNREAD { None, Missing, NotOpenExr, Damaged };

// How far the decode may run ahead of the uploads:
// - Bounded: band buffers of at most a quarter of the texture's bytes (a load whose uploads keep
//   pace);
// - WholePicture: a buffer for every band of the picture (a load made before any GL context
//   exists, whose uploads start only once the window is made: its decode need not stand still
//   meanwhile);
// - BesideFrames: buffers for the whole picture too, in bands of half of it or more (a load
//   beside the frames, which upload a part of the map each: the decode never waits for them).
enum class LIGHT_MAP_LOAD_AHEAD { Bounded, WholePicture, BesideFrames };

struct LIGHT_MAP_LOAD_OPTIONS {
    LIGHT_MAP_LOAD_AHEAD ahead = LIGHT_MAP_LOAD_AHEAD::Bounded;
    // How many of OpenEXR's threads this decode takes at once, its own worker included (0: all).
    int decodeThreads = 0;
    // Called on the worker, under no lock of the load's, when the decode has ended (done or
    // failed): Step has the rest of the work. Must be safe from any thread; null for none.
    void (*decodeEnded)() = nullptr;
};

class LIGHT_MAP_LOAD {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { Decoding, Done, Failed };
    using Ahead = LIGHT_MAP_LOAD_AHEAD;

    // Starts the decode (DecodeHdrFileInBands, its checks and limits first) on a worker thread at
    // once. limits.maxSide bounds the decode; the driver's GL_MAX_TEXTURE_SIZE is checked too
    // when the texture is allocated. The texture gets textureFormat (the system uses RGB16F), its
    // bands are four half floats a pixel (alpha 1). Raises OpenEXR's global thread count once to
    // the usable cores (at most 8); options.decodeThreads bounds how many of them this decode
    // takes at once.
    // The worker opens the file once and reads header and pixels from that one descriptor.
    LIGHT_MAP_LOAD(std::string path, const HDR_SIZE_LIMITS& limits,
                   cc::CCTexture2DPixelFormat textureFormat = cc::kCCTexture2DPixelFormat_RGB16F,
                   LIGHT_MAP_LOAD_OPTIONS options = {});
    // A file already open, only read by the worker; it must stay open as long as the load lives.
    LIGHT_MAP_LOAD(const cc::RandomAccessFile& file, const HDR_SIZE_LIMITS& limits,
                   cc::CCTexture2DPixelFormat textureFormat = cc::kCCTexture2DPixelFormat_RGB16F,
                   LIGHT_MAP_LOAD_OPTIONS options = {});
    // Cancels the decode (it stops before its next band), waits for the worker, frees the band
    // buffers and releases a texture nobody took.
    ~LIGHT_MAP_LOAD();
    LIGHT_MAP_LOAD(const LIGHT_MAP_LOAD&) = delete;
    LIGHT_MAP_LOAD& operator=(const LIGHT_MAP_LOAD&) = delete;

    // Main thread, GL current. Does the GL work that is ready without waiting for the decode:
    // allocates the texture once the header is known, uploads the bands decoded so far, in
    // order; each piece of work starts only while the deadline has not passed.
    State Step(Clock::time_point deadline);
    // Step without a deadline, waiting for the decode until it is done or failed.
    State Finish();
    // Waits at most timeout for Step to have work: the header known before the texture is
    // made, the next band decoded, or the decode ended. True when there is some.
    bool WaitForWork(std::chrono::milliseconds timeout);
    State GetState() const { return state_; }
    // Done only (null otherwise, and once taken): the texture, one reference for the caller.
    cc::CCTexture2D* TakeTexture();

    // Failed only: the reason in one line for users, without the path ("not an OpenEXR file",
    // "is 9000x9000 pixels, beyond ...", "is damaged (...)"); empty otherwise.
    std::string Problem() const;
    HDR_DECODE_RESULT DecodeResult() const { return result_; }
    // The picture's size whenever its header was sound (0 before it is known).
    std::int64_t Width() const { return width_; }
    std::int64_t Height() const { return height_; }
    const std::string& Path() const { return path_; }  // empty for a file given open

    // For tests of the start-up order: whether the worker has read the header (or ended), from
    // any thread.
    bool HeaderRead() const;
    // For tests: called on every load's worker before it takes the buffer for the band starting
    // at firstRow (it may wait there); null for none.
    static void SetBandHookForTests(void (*hook)(std::int64_t firstRow));
    // Makes OpenEXR's process-wide pool (at the thread count every load raises it to). An object
    // of static storage that holds loads calls it before it is made itself: made after the pool,
    // it is destroyed before it, so a program that ends by exit() while such loads decode joins
    // them while their decodes can still hand the pool work.
    static void MakeDecodePool();

private:
    class Queue;
    // The decode on the worker: the file given, or else the one at path_, opened there.
    void Start(const cc::RandomAccessFile* file);
    void Fail(HDR_DECODE_RESULT result);
    void Complete();
    // Under the queue's lock: what WaitForWork waits for.
    bool WorkReadyLocked() const;

    std::string path_;
    HDR_SIZE_LIMITS limits_;
    cc::CCTexture2DPixelFormat textureFormat_;
    LIGHT_MAP_LOAD_OPTIONS options_;
    std::unique_ptr<Queue> queue_;
    std::thread worker_;
    // The main thread's own: what was taken from the queue so far.
    State state_ = State::Decoding;
    HDR_DECODE_RESULT result_ = HDR_UNREADABLE;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    std::int64_t uploadedRows_ = 0;
    std::int64_t uploadedBands_ = 0;
    // Why a decode that ended before the header was known failed, found by the worker.
    using Unread = LIGHT_MAP_LOAD_UNREAD;
    Unread unread_ = Unread::None;
    bool allocationFailed_ = false;
    bool uploadFailed_ = false;
    bool beyondDriver_ = false;
    int maxTextureSide_ = 0;
    cc::CCTexture2D* texture_ = nullptr;  // one reference, until taken
};
