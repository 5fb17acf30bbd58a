// PNG (libpng) and OpenEXR reading and writing for the asset tool and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace assettool {

// Linear RGB floats, rows top to bottom.
struct FloatRgb {
    int width = 0, height = 0;
    std::vector<float> values;  // r, g, b per pixel
};

// 8-bit picture as read back from a PNG.
struct Png8 {
    int width = 0, height = 0;
    int channels = 0;  // 3 (RGB) or 4 (RGBA)
    std::vector<uint8_t> bytes;
};

// All writers throw std::runtime_error naming the file on any failure.
// Writes an 8-bit PNG: RGBA when withAlpha, else RGB. Colours are clamped to [0, 1] and
// written as they are (no colour conversion), so the picture's values are display values.
void writePng(const std::string& path, const Image& image, bool withAlpha);
void writePngRgb(const std::string& path, const FloatRgb& image);
// The same PNG encoding into memory, for pictures written into many folders.
std::vector<uint8_t> encodePng(const Image& image, bool withAlpha);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
Png8 readPng(const std::string& path);

// Rounds every value to the nearest half float, so PNG twins and previews see exactly what the
// OpenEXR file holds.
void quantizeToHalf(FloatRgb& image);

// RGB HALF, ZIP compression, data window from (0, 0).
void writeExr(const std::string& path, const FloatRgb& image);

struct ExrChannelInfo {
    std::string name;
    bool isHalf = false;
};
struct ExrContents {
    int minX = 0, minY = 0, width = 0, height = 0;
    bool zipCompressed = false;
    std::vector<ExrChannelInfo> channels;
    FloatRgb pixels;  // R, G, B read as floats
};
ExrContents readExr(const std::string& path);

// Writes text to a file, throwing on failure.
void writeTextFile(const std::string& path, const std::string& text);

}  // namespace assettool
