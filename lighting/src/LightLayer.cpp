// Loading the OpenEXR light maps into half-float textures, and the light layers' ramps.
#include "lighting/LightLayer.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include <GL/glew.h>

#include "HdrBandLoader.h"
#include "LightMapLoad.h"
#include "PngTwinLoader.h"
#include "engine/base/CCLog.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/EngineTeardown.h"
#include "engine/platform/PictureLimit.h"
#include "engine/platform/SystemResources.h"
#include "lighting/SceneRules.h"

using namespace cc;

namespace {

// One 60 Hz frame, the unit in which the ramp speeds are given.
constexpr float RAMP_FRAME_SECONDS = 0.016666668f;

// The largest side a light map is decoded at before the driver's own limit is known (the early
// loads start before any GL context exists); the driver's is checked when the texture is made.
constexpr std::int64_t EARLY_MAX_SIDE = 16384;

const char* const DEMO_LIGHT_MAPS[4] = {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"};

// The early loads by full path, main thread only. Made after OpenEXR's pool, so destroyed before
// it: Xlib ends the program with exit() when its X connection is lost, maybe while these still
// decode, and a decode that outlived the pool would crash the program on its next band.
std::map<std::string, std::unique_ptr<LIGHT_MAP_LOAD>>& PrefetchedLoads() {
    static const bool poolFirst = (LIGHT_MAP_LOAD::MakeDecodePool(), true);
    static std::map<std::string, std::unique_ptr<LIGHT_MAP_LOAD>> loads;
    (void)poolFirst;
    return loads;
}
int g_prefetchedTaken = 0;

// The logged outcome of a load: the one failure worth a line is a sound file too large for this
// machine.
void LogTooLarge(const LIGHT_MAP_LOAD& load) {
    if (load.DecodeResult() == HDR_TOO_LARGE) {
        CCLog("Light map \"%s\" of %" PRId64 "x%" PRId64
              " pixels is larger than this desktop can show; not loaded",
              load.Path().c_str(), load.Width(), load.Height());
    }
}

// The texture of the named map, through its early load when one was started, else a load of
// its own; one reference for the caller, or null.
CCTexture2D* LoadLightMapTexture(const char* fileName) {
    const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(fileName);
    std::unique_ptr<LIGHT_MAP_LOAD> load;
    auto& loads = PrefetchedLoads();
    const auto found = loads.find(path);
    if (found != loads.end()) {
        load = std::move(found->second);
        loads.erase(found);
        ++g_prefetchedTaken;
    } else {
        load = std::make_unique<LIGHT_MAP_LOAD>(
            path, HDR_SIZE_LIMITS{MaxPicturePixels(), EARLY_MAX_SIDE});
    }
    load->Finish();
    LogTooLarge(*load);
    return load->TakeTexture();
}

}  // namespace

void PrefetchLightMaps() {
    if (!HDR_LIGHT_MAPS) {
        return;
    }
    auto& loads = PrefetchedLoads();
    // Dropped with the cached textures at the latest, while the GL context still lives.
    RegisterTeardown(TeardownStage::kTextures, &DropPrefetchedLightMaps);
    const int threadsPerMap =
        std::max(1, usableProcessorCount() / static_cast<int>(std::size(DEMO_LIGHT_MAPS)));
    for (const char* name : DEMO_LIGHT_MAPS) {
        const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(name);
        if (loads.count(path) == 0) {
            // Started before the window: no upload can take a band until the scene's set-up,
            // so the decode keeps every band and runs to its end meanwhile. The maps decode
            // together, each on its share of the processors, so that the window's and the
            // context's making beside them is not crowded out by more decoding threads than
            // there are processors.
            loads.emplace(path, std::make_unique<LIGHT_MAP_LOAD>(
                                    path, HDR_SIZE_LIMITS{MaxPicturePixels(), EARLY_MAX_SIDE},
                                    kCCTexture2DPixelFormat_RGB16F,
                                    LIGHT_MAP_LOAD_OPTIONS{LIGHT_MAP_LOAD::Ahead::WholePicture,
                                                           threadsPerMap}));
        }
    }
}

void StepPrefetchedLightMaps() {
    for (auto& entry : PrefetchedLoads()) {
        entry.second->Step(LIGHT_MAP_LOAD::Clock::time_point::max());
    }
}

void FinishPrefetchedLightMaps() {
    // All together, whichever has work: finishing one map after the other would leave the
    // others' decodes standing while their band buffers are full.
    for (;;) {
        LIGHT_MAP_LOAD* waiting = nullptr;
        for (auto& entry : PrefetchedLoads()) {
            LIGHT_MAP_LOAD& load = *entry.second;
            if (load.Step(LIGHT_MAP_LOAD::Clock::time_point::max()) ==
                    LIGHT_MAP_LOAD::State::Decoding &&
                waiting == nullptr) {
                waiting = &load;
            }
        }
        if (waiting == nullptr) {
            return;
        }
        // Bounded, so that work another map has meanwhile is never left long.
        waiting->WaitForWork(std::chrono::milliseconds(1));
    }
}

void DropPrefetchedLightMaps() {
    PrefetchedLoads().clear();
}

int PrefetchedLightMapCount() {
    return static_cast<int>(PrefetchedLoads().size());
}

int PrefetchedLightMapsWithHeader() {
    int count = 0;
    for (const auto& entry : PrefetchedLoads()) {
        count += entry.second->HeaderRead() ? 1 : 0;
    }
    return count;
}

int PrefetchedLightMapsTaken() {
    return g_prefetchedTaken;
}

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
        CCTexture2D* texture = fileName != nullptr ? LoadLightMapTexture(fileName) : nullptr;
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
