// The 8-bit PNG twins of the light maps, as the light layers load them when the build has no
// OpenEXR light maps.
#pragma once

namespace cc {
class CCSprite;
}

// A sprite over the twin found through the engine's file utilities (autoreleased), or null. A
// twin with alpha becomes a 16-bit RGB565 texture, one without the engine's own choice; the
// engine's default alpha pixel format is RGBA8888 again afterwards.
cc::CCSprite* LoadPngTwinSprite(const char* fileName);
