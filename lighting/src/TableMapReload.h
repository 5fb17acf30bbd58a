// One map of a running table loaded again after its file changed: the file opened and its header
// checked as the table's start checks it (on a worker), then the light-map loader decodes that
// same open file on its worker and fills a texture of its own band by band within a deadline per
// frame, so that the frame loop keeps its pace and nothing draws the texture until every row is
// up. The table swaps the finished texture into its mixer at a frame boundary.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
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
    // (the table's size) and within `limits`. No GL here.
    TABLE_MAP_RELOAD(const std::string& path, std::int64_t width, std::int64_t height,
                     const HDR_SIZE_LIMITS& limits);
    // Waits for the header check (a read of a few bytes), cancels the decode and releases a
    // texture not taken. GL current when a texture may have been made.
    ~TABLE_MAP_RELOAD();
    TABLE_MAP_RELOAD(const TABLE_MAP_RELOAD&) = delete;
    TABLE_MAP_RELOAD& operator=(const TABLE_MAP_RELOAD&) = delete;

    // Main thread, GL current: the GL work that is ready (the texture made, decoded bands
    // uploaded) until `deadline`, waiting for the next decoded band while time is left (never
    // past the deadline).
    State Step(Clock::time_point deadline);
    // Step without a deadline, waiting for the check and the decode.
    State Finish();
    // Done only: the texture with every row up, one reference for the caller; null otherwise
    // and once taken.
    cc::CCTexture2D* TakeTexture();
    // Failed only: why, in one line without the path ("not an OpenEXR file", "is 8x8, but the
    // table's maps are 12x10", ...).
    const std::string& Problem() const { return problem; }
    const std::string& GetPath() const { return path; }

private:
    void Check();
    State Advance(Clock::time_point deadline, bool wait);

    const std::string path;
    const std::int64_t width;
    const std::int64_t height;
    const HDR_SIZE_LIMITS limits;
    // Opened and checked by the worker before `checked` is set; read by the main thread after.
    // The file outlives the load that reads it.
    cc::RandomAccessFile file;
    std::string problem;
    std::atomic<bool> checked{false};
    std::thread worker;

    std::unique_ptr<LIGHT_MAP_LOAD> load;
    State state = State::Decoding;
};
