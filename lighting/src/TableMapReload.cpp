// A table's map checked on a worker, then decoded and uploaded by the light-map loader.
#include "TableMapReload.h"

#include "engine/render/CCTexture2D.h"
#include "lighting/TableRun.h"

using namespace cc;

namespace {

std::string Size(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

TABLE_MAP_RELOAD::TABLE_MAP_RELOAD(const std::string& path_, std::int64_t width_,
                                   std::int64_t height_, const HDR_SIZE_LIMITS& limits_,
                                   void (*workReady_)())
    : path(path_), width(width_), height(height_), limits(limits_), workReady(workReady_) {
    worker = std::thread([this] { Check(); });
}

TABLE_MAP_RELOAD::~TABLE_MAP_RELOAD() {
    if (worker.joinable()) {
        worker.join();
    }
    load.reset();  // before the file it reads
}

void TABLE_MAP_RELOAD::Check() {
    // The file is opened first and the pixels later read from it, so that a file renamed onto
    // the path meanwhile is not mixed with this one; the header check names what is wrong as the
    // table's start does. The decode starts once the file is open, beside the check.
    const bool isOpen = file.open(path);
    {
        std::lock_guard<std::mutex> lock(checkMutex);
        opened = true;
    }
    checkEnded.notify_all();
    if (isOpen && workReady != nullptr) {
        workReady();
    }
    HDR_HEADER_INFO info;
    std::string reason;
    std::string found;
    if (!CheckTableMapHeader(path, &info, &reason)) {
        found = reason;
    } else if (!isOpen) {
        found = "cannot be read";
    } else if (info.width != width || info.height != height) {
        found = "is " + Size(info.width, info.height) + ", but the table's maps are " +
                Size(width, height);
    }
    {
        std::lock_guard<std::mutex> lock(checkMutex);
        problem = found;
        checked = true;
    }
    checkEnded.notify_all();
    if (workReady != nullptr) {
        workReady();
    }
}

bool TABLE_MAP_RELOAD::WaitFor(const bool& flag, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(checkMutex);
    if (deadline == Clock::time_point::max()) {
        checkEnded.wait(lock, [&flag] { return flag; });
        return true;
    }
    return checkEnded.wait_until(lock, deadline, [&flag] { return flag; });
}

bool TABLE_MAP_RELOAD::HasWorkReady() {
    if (state == State::Done || state == State::Failed) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(checkMutex);
        if (!load ? opened : checked && !problem.empty()) {
            return true;
        }
    }
    return load && load->WaitForWork(std::chrono::milliseconds(0));
}

TABLE_MAP_RELOAD::State TABLE_MAP_RELOAD::Fail(const std::string& why) {
    load.reset();
    problem = why;
    state = State::Failed;
    return state;
}

TABLE_MAP_RELOAD::State TABLE_MAP_RELOAD::Advance(Clock::time_point deadline, bool wait) {
    if (state == State::Done || state == State::Failed) {
        return state;
    }
    const Clock::time_point waitUntil = wait ? Clock::time_point::max() : deadline;
    if (!load) {
        // Opening is a moment's work: worth waiting for within the frame's budget.
        if (!WaitFor(opened, waitUntil)) {
            return state;
        }
        if (!file.isOpen()) {
            WaitFor(checked, Clock::time_point::max());  // names why, from a few bytes
            return Fail(problem.empty() ? "cannot be read" : problem);
        }
        LIGHT_MAP_LOAD_OPTIONS options;
        options.ahead = LIGHT_MAP_LOAD::Ahead::BesideFrames;
        options.decodeEnded = workReady;
        load = std::make_unique<LIGHT_MAP_LOAD>(file, limits, cc::kCCTexture2DPixelFormat_RGB16F,
                                                options);
    }
    {
        std::lock_guard<std::mutex> lock(checkMutex);
        if (checked && !problem.empty()) {
            return Fail(problem);  // the decode is dropped: the check has the reason
        }
    }
    const LIGHT_MAP_LOAD::State loaded = wait ? load->Finish() : load->Step(deadline);
    if (load->Width() != 0 && (load->Width() != width || load->Height() != height)) {
        // Another size than the table's: the check's reason when it has one (it names the size
        // too), else the file grew another size between the check and the decode.
        WaitFor(checked, Clock::time_point::max());
        return Fail(!problem.empty() ? problem
                                     : "is " + Size(load->Width(), load->Height()) +
                                           ", but the table's maps are " + Size(width, height));
    }
    if (loaded == LIGHT_MAP_LOAD::State::Decoding) {
        state = load->Width() != 0 ? State::Uploading : State::Decoding;
        return state;
    }
    // The decode has ended: the check (a header's few bytes) has the last word, and the better
    // reason when both failed.
    if (!WaitFor(checked, waitUntil)) {
        state = State::Uploading;
        return state;
    }
    if (!problem.empty()) {
        return Fail(problem);
    }
    if (loaded == LIGHT_MAP_LOAD::State::Failed) {
        return Fail(load->Problem());
    }
    state = State::Done;
    return state;
}

TABLE_MAP_RELOAD::State TABLE_MAP_RELOAD::Step(Clock::time_point deadline) {
    Advance(deadline, false);
    // The loader's band buffers hold a part of the map: the decode waits for their upload. Within
    // the budget the next bands are awaited and uploaded as they come, so that the decode is not
    // held to a few bands a frame.
    while (load && (state == State::Decoding || state == State::Uploading)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 1 || !load->WaitForWork(left)) {
            break;
        }
        Advance(deadline, false);
    }
    return state;
}

TABLE_MAP_RELOAD::State TABLE_MAP_RELOAD::Finish() {
    return Advance(Clock::time_point::max(), true);
}

CCTexture2D* TABLE_MAP_RELOAD::TakeTexture() {
    return state == State::Done && load ? load->TakeTexture() : nullptr;
}
