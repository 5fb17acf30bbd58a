// Loading the OpenEXR light maps into half-float textures, and the light layers' ramps.
#include "lighting/LightLayer.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include <GL/glew.h>
#include <IexBaseExc.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>
#include <half.h>

#include "PngTwinLoader.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCFileUtils.h"

using namespace cc;

namespace {

// Three half floats per pixel: R, G, B.
constexpr std::int64_t HDR_PIXEL_BYTES = 3 * static_cast<std::int64_t>(sizeof(half));
// No light map comes near this; a header that asks for more is damaged or hostile.
constexpr std::int64_t MAX_HDR_BUFFER_BYTES = 512ll * 1024 * 1024;
// One 60 Hz frame, the unit in which the ramp speeds are given.
constexpr float RAMP_FRAME_SECONDS = 0.016666668f;
constexpr float RISE_PER_FRAME = 0.5f;
constexpr float FALL_PER_FRAME = 0.25f;

}  // namespace

CCTexture2D* LoadHdrTexture(const char* fileName, CCTexture2DPixelFormat format) {
    if (fileName == nullptr) {
        return nullptr;
    }
    const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(fileName);
    std::unique_ptr<half[]> pixels;
    std::int64_t width = 0;
    std::int64_t height = 0;
    try {
        Imf::InputFile file(path.c_str(), Imf::globalThreadCount());
        const Imath::Box2i window = file.header().dataWindow();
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
        pixels.reset(new (std::nothrow) half[static_cast<std::size_t>(width * height * 3)]);
        if (!pixels) {
            return nullptr;
        }

        // The slices' base is moved back so that pixel (min.x, min.y) lands at the buffer start.
        // Integer arithmetic: the moved-back address lies outside the buffer and is never
        // dereferenced by us.
        const std::int64_t originOffset =
            (static_cast<std::int64_t>(window.min.y) * width + window.min.x) * HDR_PIXEL_BYTES;
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(pixels.get()) -
                                    static_cast<std::uintptr_t>(originOffset);
        const std::size_t xStride = static_cast<std::size_t>(HDR_PIXEL_BYTES);
        const std::size_t yStride = static_cast<std::size_t>(HDR_PIXEL_BYTES * width);
        Imf::FrameBuffer frameBuffer;
        const char* const channels[3] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c) {
            char* channelBase = reinterpret_cast<char*>(base + c * sizeof(half));
            frameBuffer.insert(channels[c], Imf::Slice(Imf::HALF, channelBase, xStride, yStride, 1,
                                                       1, 0.0, false, false));
        }
        file.setFrameBuffer(frameBuffer);
        file.readPixels(window.min.y, window.max.y);
    } catch (const Iex::BaseExc&) {
        return nullptr;
    } catch (const std::exception&) {
        // OpenEXR's read path can also throw standard exceptions (allocation, I/O).
        return nullptr;
    }

    CCTexture2D* texture = new CCTexture2D();
    const CCSize size(static_cast<float>(width), static_cast<float>(height));
    if (!texture->initWithData(pixels.get(), format, static_cast<unsigned int>(width),
                               static_cast<unsigned int>(height), size)) {
        texture->release();
        return nullptr;
    }
    return texture;
}

LIGHT_LAYER::LIGHT_LAYER(const char* fileName)
    : sprite(nullptr), level(0.0f), isOn(false), isFlasher(false), isManual(false) {
    if (HDR_LIGHT_MAPS) {
        CCTexture2D* texture = LoadHdrTexture(fileName, kCCTexture2DPixelFormat_RGB16F);
        if (texture != nullptr) {
            sprite = CCSprite::createWithTexture(texture);
            texture->release();  // the sprite keeps its own reference
        }
    } else {
        sprite = LoadPngTwinSprite(fileName);
    }
    if (sprite != nullptr) {
        sprite->retain();
    }
}

LIGHT_LAYER::~LIGHT_LAYER() {
    if (sprite != nullptr) {
        sprite->release();
    }
}

void LIGHT_LAYER::SetLevel(float value) {
    isManual = true;
    level = value;
}

void LIGHT_LAYER::Update(float dt) {
    const float frames = dt / RAMP_FRAME_SECONDS;
    if (isManual) {
        return;
    }
    if (isOn) {
        level += RISE_PER_FRAME * frames;
        if (level > 1.0f) {
            level = 1.0f;
            if (isFlasher) {
                isOn = false;
            }
        }
    } else {
        level -= FALL_PER_FRAME * frames;
        if (level < 0.0f) {
            level = 0.0f;
        }
    }
}

CCTexture2D* LIGHT_LAYER::GetTexture() const {
    return sprite != nullptr ? sprite->getTexture() : nullptr;
}
