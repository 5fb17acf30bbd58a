// Helpers for the lighting tests: the engine's window with a 2D projection over it, pixel
// read-back, and a small PNG writer (stored deflate, no compression library needed) for fixtures
// and screenshots.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCNode.h"
#include "engine/platform/CCEGLView.h"

namespace lighting_test {

// The engine's one window, sized to width x height with design size = frame size (one point is
// one pixel) and the director's 2D projection over it. Null when no GL window can be made.
inline cc::CCEGLView* OpenTestWindow(int width, int height) {
    cc::CCEGLView* view = cc::CCEGLView::sharedOpenGLView();
    if (view == nullptr) {
        return nullptr;
    }
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                  cc::kResolutionShowAll);
    view->show();
    // The X server applies a new window size asynchronously; let it settle (and the GL drawable
    // follow) before anything is drawn.
    for (int i = 0; i < 3; ++i) {
        view->pollEvents();
        view->swapBuffers();
    }
    cc::CCDirector* director = cc::CCDirector::sharedDirector();
    director->setOpenGLView(view);
    director->setProjection(cc::kCCDirectorProjection2D);
    return view;
}

inline void ClearWindow(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Draws the node as the director would (its transform applied), not yet swapped.
inline void DrawNode(cc::CCNode* node) {
    node->visit();
    glFinish();
}

// Bottom-left origin, as GL has it; read from the back buffer the node was drawn into.
inline std::array<unsigned char, 4> ReadPixel(int x, int y) {
    std::array<unsigned char, 4> rgba{};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

inline std::vector<unsigned char> ReadPixels(int x, int y, int width, int height) {
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

inline std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// RGBA8 pixels, first row = top of the picture. False when the file cannot be written.
inline bool WritePng(const std::string& path, int width, int height,
                     const std::vector<unsigned char>& rgba) {
    auto put32 = [](std::vector<unsigned char>& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<unsigned char>(v >> shift));
        }
    };
    auto chunk = [&put32](std::vector<unsigned char>& file, const char* type,
                          const std::vector<unsigned char>& body) {
        put32(file, static_cast<std::uint32_t>(body.size()));
        std::vector<unsigned char> typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        file.insert(file.end(), typed.begin(), typed.end());
        put32(file, Crc32(typed.data(), typed.size()));
    };

    std::vector<unsigned char> raw;  // filter byte 0 before each row
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + y * rowBytes, rgba.begin() + (y + 1) * rowBytes);
    }
    std::vector<unsigned char> zlib = {0x78, 0x01};
    std::uint32_t adlerA = 1, adlerB = 0;
    for (unsigned char byte : raw) {
        adlerA = (adlerA + byte) % 65521u;
        adlerB = (adlerB + adlerA) % 65521u;
    }
    for (std::size_t pos = 0; pos < raw.size() || pos == 0; pos += 65535) {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + length >= raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<unsigned char>(length & 0xFF));
        zlib.push_back(static_cast<unsigned char>(length >> 8));
        zlib.push_back(static_cast<unsigned char>(~length & 0xFF));
        zlib.push_back(static_cast<unsigned char>((~length >> 8) & 0xFF));
        zlib.insert(zlib.end(), raw.begin() + pos, raw.begin() + pos + length);
        if (last) {
            break;
        }
    }
    put32(zlib, (adlerB << 16) | adlerA);

    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(),
                  {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter set, no interlace
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", zlib);
    chunk(file, "IEND", {});

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace lighting_test
