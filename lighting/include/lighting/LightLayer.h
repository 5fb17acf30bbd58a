// The HDR light maps: loading an OpenEXR file into a half-float texture, and the light-layer
// record that holds one map's texture with its light level and the ramps that move it.
#pragma once

#include "engine/render/CCTexture2D.h"

namespace cc {
class CCSprite;
}

// Set by the build (CMake option HDR_LIGHT_MAPS): true loads the OpenEXR light maps as half-float
// textures, false their PNG twins as RGB565 textures.
#ifndef HDR_LIGHT_MAPS
#error "HDR_LIGHT_MAPS comes from the lighting library's build settings"
#endif

// Reads the R, G and B channels of an OpenEXR file (found through the engine's file utilities)
// as half floats, exactly its data window, first row on top, and uploads them with the given
// format (pass kCCTexture2DPixelFormat_RGB16F, the layout of the buffer). Needs a current GL
// context. Returns a new texture owned by the caller (one reference), or null for a missing,
// unreadable or damaged file, or a failed upload, and then nothing is logged. A sound file
// larger than the desktop can show (cc::MaxPicturePixels) or with a side beyond
// GL_MAX_TEXTURE_SIZE is refused from its header, before decoding, with one log line naming it
// and its size.
cc::CCTexture2D* LoadHdrTexture(const char* fileName, cc::CCTexture2DPixelFormat format);

// Starts decoding the four demo light maps on worker threads at once, found through the engine's
// file utilities (the asset folder must be a search path already), so that they decode while the
// window and its GL context are made. Needs no GL. Each LIGHT_LAYER of the same name later takes
// its load and finishes it. Nothing happens with the PNG twins, nor for a map already started.
void PrefetchLightMaps();
// Main thread, GL current, driver checked: allocates the textures of the started maps whose
// headers are known and uploads their bands decoded so far, without waiting for any decode.
void StepPrefetchedLightMaps();
// The same until every started map is done or failed, uploading whichever has a band ready (the
// layers then take finished loads).
void FinishPrefetchedLightMaps();
// Cancels and drops the started maps not taken yet (an insufficient driver, or no window).
void DropPrefetchedLightMaps();
// For tests of the start-up order: maps started and not taken yet, and how many of them have
// read their headers; maps taken by light layers since the program started.
int PrefetchedLightMapCount();
int PrefetchedLightMapsWithHeader();
int PrefetchedLightMapsTaken();

// One light map and its light level. A plain record, created with new by the scene.
// When the map cannot be loaded, sprite stays null and GetTexture() returns null; the ramps
// still work, and the scene decides what to show instead.
class LIGHT_LAYER {
public:
    // The OpenEXR name when HDR_LIGHT_MAPS is true, the PNG twin otherwise.
    explicit LIGHT_LAYER(const char* fileName);
    ~LIGHT_LAYER();
    LIGHT_LAYER(const LIGHT_LAYER&) = delete;
    LIGHT_LAYER& operator=(const LIGHT_LAYER&) = delete;

    void SwitchOn() { isOn = true; }
    void SwitchOff() { isOn = false; }
    void MakeFlasher() { isFlasher = true; }
    // Enters manual mode for good: the ramps stand still from now on.
    void SetLevel(float value);
    // Advances the ramps by dt seconds: up by 0.5 and down by 0.25 per 1/60 s, clamped to [0, 1];
    // a flasher switches itself off in the step that takes it past full.
    void Update(float dt);
    cc::CCTexture2D* GetTexture() const;

    cc::CCSprite* sprite;  // holds the texture; the record holds a reference; never drawn
    float level;
    bool isOn;
    bool isFlasher;
    bool isManual;
};
