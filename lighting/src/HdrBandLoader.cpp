// The banded light-map load in one call, for callers that want the texture at once: a
// LIGHT_MAP_LOAD finished on the spot.
#include "HdrBandLoader.h"

#include "LightMapLoad.h"

using namespace cc;

namespace {

HDR_BAND_LOAD Finished(LIGHT_MAP_LOAD& load) {
    load.Finish();
    HDR_BAND_LOAD result;
    result.texture = load.TakeTexture();
    result.decode = load.DecodeResult();
    result.width = load.Width();
    result.height = load.Height();
    return result;
}

}  // namespace

HDR_BAND_LOAD LoadHdrTextureInBands(const cc::RandomAccessFile& file, const HDR_SIZE_LIMITS& limits,
                                    CCTexture2DPixelFormat format) {
    LIGHT_MAP_LOAD load(file, limits, format);
    return Finished(load);
}

HDR_BAND_LOAD LoadHdrTextureInBands(const std::string& path, const HDR_SIZE_LIMITS& limits,
                                    CCTexture2DPixelFormat format) {
    LIGHT_MAP_LOAD load(path, limits, format);
    return Finished(load);
}
