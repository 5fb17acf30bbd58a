// A table's map decoded on a worker and uploaded in row bands into a texture of its own.
#include "TableMapReload.h"

#include <algorithm>

#include <GL/glew.h>

#include "engine/platform/SystemResources.h"
#include "engine/render/CCTexture2D.h"
#include "lighting/TableRun.h"

using namespace cc;

namespace {

// Rows per glTexSubImage2D: small enough that one band of a 2560-wide map costs well under a
// frame interval on a software driver, large enough that the calls themselves cost nothing.
constexpr std::int64_t UPLOAD_BAND_ROWS = 32;

std::string Size(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

TABLE_MAP_RELOAD::TABLE_MAP_RELOAD(const std::string& path_, std::int64_t width_,
                                   std::int64_t height_, const HDR_SIZE_LIMITS& limits_)
    : path(path_), width(width_), height(height_), limits(limits_) {
    worker = std::thread([this] { Decode(); });
}

TABLE_MAP_RELOAD::~TABLE_MAP_RELOAD() {
    if (worker.joinable()) {
        worker.join();
    }
    if (texture != nullptr) {
        texture->release();
    }
}

void TABLE_MAP_RELOAD::Decode() {
    // The file is opened first and the pixels read from it, so that a file renamed onto the
    // path meanwhile is not mixed with this one; the header check names what is wrong.
    RandomAccessFile file;
    const bool opened = file.open(path);
    HDR_HEADER_INFO info;
    std::string reason;
    if (!CheckTableMapHeader(path, &info, &reason)) {
        problem = reason;
    } else if (!opened) {
        problem = "cannot be read";
    } else {
        switch (DecodeHdrOpenFile(file, limits, &pixels)) {
            case HDR_DECODED:
                if (pixels.width != width || pixels.height != height) {
                    problem = "is " + Size(pixels.width, pixels.height) +
                              ", but the table's maps are " + Size(width, height);
                    pixels = HDR_PIXEL_BUFFER();
                }
                break;
            case HDR_TOO_LARGE:
                problem =
                    TableMapTooLarge(pixels.width, pixels.height, limits.maxPixels, limits.maxSide);
                break;
            case HDR_UNREADABLE:
                problem = "is damaged (its pixels cannot be read)";
                break;
        }
    }
    decoded.store(true, std::memory_order_release);
}

TABLE_MAP_RELOAD::State TABLE_MAP_RELOAD::Step(Clock::time_point deadline) {
    if (state == State::Decoding && decoded.load(std::memory_order_acquire)) {
        worker.join();
        if (!problem.empty()) {
            state = State::Failed;
            return state;
        }
        texture = new CCTexture2D();
        const CCSize size(static_cast<float>(width), static_cast<float>(height));
        if (!texture->initWithSize(kCCTexture2DPixelFormat_RGB16F, static_cast<unsigned int>(width),
                                   static_cast<unsigned int>(height), size)) {
            texture->release();
            texture = nullptr;
            pixels = HDR_PIXEL_BUFFER();
            problem = "could not be uploaded to the graphics card";
            state = State::Failed;
            return state;
        }
        state = State::Uploading;
    }
    if (state == State::Uploading) {
        Upload(deadline, true);
    }
    return state;
}

TABLE_MAP_RELOAD::State TABLE_MAP_RELOAD::Finish() {
    while (state == State::Decoding && !decoded.load(std::memory_order_acquire)) {
        std::this_thread::yield();
    }
    Step(Clock::time_point::min());
    if (state == State::Uploading) {
        Upload(Clock::time_point::min(), false);
    }
    return state;
}

void TABLE_MAP_RELOAD::Upload(Clock::time_point deadline, bool bounded) {
    while (glGetError() != GL_NO_ERROR) {
        // Earlier errors are not ours to report.
    }
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    do {
        const std::int64_t rows = std::min(UPLOAD_BAND_ROWS, height - uploadedRows);
        // The texture's first row is the picture's top row, as the decode gives them.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(uploadedRows),
                        static_cast<GLsizei>(width), static_cast<GLsizei>(rows), GL_RGB,
                        GL_HALF_FLOAT_ARB, pixels.rgb.get() + uploadedRows * width * 3);
        uploadedRows += rows;
    } while (uploadedRows < height && (!bounded || Clock::now() < deadline));
    const bool uploaded = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!uploaded) {
        texture->release();
        texture = nullptr;
        pixels = HDR_PIXEL_BUFFER();
        problem = "could not be uploaded to the graphics card";
        state = State::Failed;
    } else if (uploadedRows >= height) {
        pixels = HDR_PIXEL_BUFFER();
        state = State::Done;
    }
}

CCTexture2D* TABLE_MAP_RELOAD::TakeTexture() {
    if (state != State::Done) {
        return nullptr;
    }
    CCTexture2D* taken = texture;
    texture = nullptr;
    return taken;
}
