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
                                   std::int64_t height_, const HDR_SIZE_LIMITS& limits_)
    : path(path_), width(width_), height(height_), limits(limits_) {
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
    // table's start does.
    const bool opened = file.open(path);
    HDR_HEADER_INFO info;
    std::string reason;
    if (!CheckTableMapHeader(path, &info, &reason)) {
        problem = reason;
    } else if (!opened) {
        problem = "cannot be read";
    } else if (info.width != width || info.height != height) {
        problem = "is " + Size(info.width, info.height) + ", but the table's maps are " +
                  Size(width, height);
    }
    checked.store(true, std::memory_order_release);
}

TABLE_MAP_RELOAD::State TABLE_MAP_RELOAD::Advance(Clock::time_point deadline, bool wait) {
    if (state == State::Done || state == State::Failed) {
        return state;
    }
    if (!load) {
        if (!checked.load(std::memory_order_acquire)) {
            if (!wait) {
                return state;
            }
            worker.join();
        } else if (worker.joinable()) {
            worker.join();
        }
        if (!problem.empty()) {
            state = State::Failed;
            return state;
        }
        load = std::make_unique<LIGHT_MAP_LOAD>(file, limits);
    }
    const LIGHT_MAP_LOAD::State loaded = wait ? load->Finish() : load->Step(deadline);
    if (load->Width() != 0 && (load->Width() != width || load->Height() != height)) {
        // The file grew another size between the check and the decode.
        problem = "is " + Size(load->Width(), load->Height()) + ", but the table's maps are " +
                  Size(width, height);
        load.reset();
        state = State::Failed;
    } else if (loaded == LIGHT_MAP_LOAD::State::Done) {
        state = State::Done;
    } else if (loaded == LIGHT_MAP_LOAD::State::Failed) {
        problem = load->Problem();
        load.reset();
        state = State::Failed;
    } else {
        state = load->Width() != 0 ? State::Uploading : State::Decoding;
    }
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
