// Loading the OpenEXR light maps into half-float textures, and the light layers' ramps.
#include "lighting/LightLayer.h"

#include <cinttypes>
#include <string>

#include <GL/glew.h>

#include "HdrBandLoader.h"
#include "PngTwinLoader.h"
#include "engine/base/CCLog.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/PictureLimit.h"
#include "lighting/SceneRules.h"

using namespace cc;

namespace {

// One 60 Hz frame, the unit in which the ramp speeds are given.
constexpr float RAMP_FRAME_SECONDS = 0.016666668f;

}  // namespace

CCTexture2D* LoadHdrTexture(const char* fileName, CCTexture2DPixelFormat format) {
    if (fileName == nullptr) {
        return nullptr;
    }
    const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(fileName);
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // Measured against the desktop, not the window: the window may be small while the map is
    // still meant for the whole screen.
    const HDR_SIZE_LIMITS limits{MaxPicturePixels(), maxTextureSize};
    const HDR_BAND_LOAD load = LoadHdrTextureInBands(path, limits, format);
    if (load.decode == HDR_TOO_LARGE) {
        // The one failure worth a line: the file is sound, only too large for this machine.
        CCLog("Light map \"%s\" of %" PRId64 "x%" PRId64
              " pixels is larger than this desktop can show; not loaded",
              path.c_str(), load.width, load.height);
    }
    return load.texture;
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
