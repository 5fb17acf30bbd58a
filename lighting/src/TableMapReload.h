// One map of a running table loaded again after its file changed: the file opened and its header
// checked as the table's start checks it (on a worker), while the light-map loader decodes that
// same open file on its worker and fills a texture of its own band by band within a deadline per
// frame, so that the frame loop keeps its pace and nothing draws the texture until every row is
// up. The table swaps the finished texture into its mixer at a frame boundary.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "HdrDecode.h"
#include "LightMapLoad.h"
#include "engine/platform/SystemResources.h"

namespace cc {
class CCTexture2D;
}

class TABLE_MAP_RELOAD {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { Decoding, Uploading, Done, Failed };

    // Starts checking the map at `path` (a full path) at once. The map must be width x height
    // (the table's size) and within `limits`. No GL here. `workReady`, when given, is called from
    // a worker (any thread) when the check has ended and when the decode has ended: Step has
    // work then. The decode has band buffers for the whole map, so that it never waits for the
    // frames' uploads.
    TABLE_MAP_RELOAD(const std::string& path, std::int64_t width, std::int64_t height,
                     const HDR_SIZE_LIMITS& limits, void (*workReady)() = nullptr);
    // Waits for the header check (a read of a few bytes), cancels the decode and releases a
    // texture not taken. GL current when a texture may have been made.
    ~TABLE_MAP_RELOAD();
    TABLE_MAP_RELOAD(const TABLE_MAP_RELOAD&) = delete;
    TABLE_MAP_RELOAD& operator=(const TABLE_MAP_RELOAD&) = delete;

    // Main thread, GL current: the GL work that is ready (the texture made, decoded bands
    // uploaded) until `deadline`, waiting for the check and the next decoded band while time is
    // left (never past the deadline).
    State Step(Clock::time_point deadline);
    // Step without a deadline, waiting for the check and the decode.
    State Finish();
    // Whether Step has work it could do at once (the check or the decode ended, a band decoded).
    bool HasWorkReady();
    // Done only: the texture with every row up, one reference for the caller; null otherwise
    // and once taken.
    cc::CCTexture2D* TakeTexture();
    // Failed only: why, in one line without the path ("not an OpenEXR file", "is 8x8, but the
    // table's maps are 12x10", ...).
    const std::string& Problem() const { return problem; }
    const std::string& GetPath() const { return path; }

private:
    void Check();
    // Waits until `flag` (opened or checked) is set or `deadline` has passed; true when set.
    bool WaitFor(const bool& flag, Clock::time_point deadline);
    State Advance(Clock::time_point deadline, bool wait);
    State Fail(const std::string& why);

    const std::string path;
    const std::int64_t width;
    const std::int64_t height;
    const HDR_SIZE_LIMITS limits;
    void (*const workReady)();
    // Opened by the worker before `opened` is set, read by the main thread after; the file
    // outlives the load that reads it. `problem` is the check's (under checkMutex until
    // `checked`), then the main thread's.
    cc::RandomAccessFile file;
    std::string problem;
    std::mutex checkMutex;
    std::condition_variable checkEnded;
    bool opened = false;   // under checkMutex
    bool checked = false;  // under checkMutex
    std::thread worker;

    std::unique_ptr<LIGHT_MAP_LOAD> load;
    State state = State::Decoding;
};
