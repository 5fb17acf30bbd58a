// Reading an OpenEXR light map in horizontal bands on a worker thread while the calling thread
// uploads the bands already read into the texture.
#pragma once

#include <string>

#include "engine/render/CCTexture2D.h"

// The R, G and B channels of the file at path (a full path) as half floats, exactly its data
// window, first row on top, in a new texture of the given format (one reference for the caller).
// Null for a missing, unreadable, damaged or oversized file, or a failed upload; nothing is
// logged. Needs a current GL context; every GL call is made on the calling thread. At most two
// bands are in memory at once besides the texture.
cc::CCTexture2D* LoadHdrTextureInBands(const std::string& path, cc::CCTexture2DPixelFormat format);

// Rows per band for a file whose compression stores linesPerChunk rows per chunk, read with
// threadCount OpenEXR worker threads: enough chunks per band to keep every worker busy.
int HdrBandRows(int linesPerChunk, int threadCount);
