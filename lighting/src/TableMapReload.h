// One map of a running table loaded again after its file changed: decoded on a worker thread
// from one open file, then uploaded into a texture of its own a band of rows at a time within a
// deadline per frame, so that the frame loop keeps its pace and nothing draws the texture until
// every row is up. The table swaps the finished texture into its mixer at a frame boundary.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "HdrDecode.h"

namespace cc {
class CCTexture2D;
}

class TABLE_MAP_RELOAD {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { Decoding, Uploading, Done, Failed };

    // Starts decoding the map at `path` (a full path) at once. The decoded map must be
    // width x height (the table's size) and within `limits`. No GL here.
    TABLE_MAP_RELOAD(const std::string& path, std::int64_t width, std::int64_t height,
                     const HDR_SIZE_LIMITS& limits);
    // Waits for the decode to end (there is no way to stop OpenEXR half-way through a picture)
    // and releases a texture not taken. GL current when a texture was made.
    ~TABLE_MAP_RELOAD();
    TABLE_MAP_RELOAD(const TABLE_MAP_RELOAD&) = delete;
    TABLE_MAP_RELOAD& operator=(const TABLE_MAP_RELOAD&) = delete;

    // Main thread, GL current: once the decode is done, makes the texture and uploads bands of
    // rows until every row is up or `deadline` has passed (at least one band per call, so that
    // a load always advances). Never waits for the decode.
    State Step(Clock::time_point deadline);
    // Step without a deadline, waiting for the decode.
    State Finish();
    // Done only: the texture with every row up, one reference for the caller.
    cc::CCTexture2D* TakeTexture();
    // Failed only: why, in one line without the path ("not an OpenEXR file", "is 8x8, but the
    // table's maps are 12x10", ...).
    const std::string& Problem() const { return problem; }
    const std::string& GetPath() const { return path; }

private:
    void Decode();
    void Upload(Clock::time_point deadline, bool bounded);

    const std::string path;
    const std::int64_t width;
    const std::int64_t height;
    const HDR_SIZE_LIMITS limits;
    // Written by the worker before `decoded` is set, read by the main thread after.
    HDR_PIXEL_BUFFER pixels;
    std::string problem;
    std::atomic<bool> decoded{false};
    std::thread worker;

    State state = State::Decoding;
    cc::CCTexture2D* texture = nullptr;  // our reference until taken
    std::int64_t uploadedRows = 0;
};
