// Loading a light map's PNG twin: the engine's sprite loader with 16-bit textures for pictures
// with alpha.
#include "PngTwinLoader.h"

#include "engine/nodes/CCSprite.h"
#include "engine/render/CCTexture2D.h"

using namespace cc;

CCSprite* LoadPngTwinSprite(const char* fileName) {
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGB565);
    CCSprite* sprite = CCSprite::create(fileName);
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    return sprite;
}
