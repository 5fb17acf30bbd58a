// Uploading an OpenEXR light map band after band while a worker thread decodes the next bands.
#pragma once

#include <cstdint>
#include <string>

#include "HdrDecode.h"
#include "engine/render/CCTexture2D.h"

struct HDR_BAND_LOAD {
    cc::CCTexture2D* texture = nullptr;  // one reference for the caller; null when not loaded
    HDR_DECODE_RESULT decode = HDR_UNREADABLE;
    std::int64_t width = 0;  // the picture's size whenever its header was sound
    std::int64_t height = 0;
};

// The file already open through a LIGHT_MAP_LOAD (LightMapLoad.h) finished at once: the decode
// step (DecodeHdrOpenFileInBands, its checks and limits first) on one worker thread, into a
// texture of the given format allocated once and filled band by band with glTexSubImage2D on the
// calling thread, which needs a current GL context and makes every GL call. Besides the texture,
// the bands in memory take at most a quarter of its bytes (two bands of a row each where even
// those are more).
// Logs nothing. Raises OpenEXR's global thread count once to the usable cores (at most 8).
// The file is only read, by the worker, and must stay open until the call returns; the answer is
// that file's, whatever lies at its path by then.
HDR_BAND_LOAD LoadHdrTextureInBands(const cc::RandomAccessFile& file, const HDR_SIZE_LIMITS& limits,
                                    cc::CCTexture2DPixelFormat format);
// The same for the file at path (a full path), opened once.
HDR_BAND_LOAD LoadHdrTextureInBands(const std::string& path, const HDR_SIZE_LIMITS& limits,
                                    cc::CCTexture2DPixelFormat format);
