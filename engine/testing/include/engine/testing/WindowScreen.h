// For tests that check what a frame presented: director passes counted by their presents, and
// what the X server shows in a window — the screen, not a GL buffer. Needs SDL2 and X11 (an X11
// window).
#pragma once

#include <cstddef>
#include <vector>

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/nodes/CCDirector.h"
#include "engine/platform/CCEGLView.h"
#include "engine/testing/test_support.h"

// X11 defines macros (None, Bool, Status) that other headers trip over: it comes last, and so
// does this header where it is included.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace engine_test {

// Runs `passes` director passes, each after the view's pending events as in the application loop,
// and says how many of them presented a frame.
inline unsigned int PresentsOver(cc::CCDirector* director, cc::CCEGLView* view, int passes) {
    const unsigned int before = director->getPresentedFrames();
    for (int i = 0; i < passes; ++i) {
        view->pollEvents();
        director->mainLoop();
    }
    return director->getPresentedFrames() - before;
}

// The window system's own events (map, expose, configure) arrive when they do; a scene left
// alone comes to rest once they are handled: waits (bounded) for five passes in a row without a
// present.
inline testing::AssertionResult SettlesAtRest(cc::CCDirector* director, cc::CCEGLView* view,
                                              double seconds) {
    return waitFor("five passes in a row without a present", seconds,
                   [&] { return PresentsOver(director, view, 5) == 0; });
}

enum class ScreenRows { TOP_FIRST, BOTTOM_FIRST };

// The window's `width` x `height` pixels once GL has finished, as RGB (`channels` 3) or RGBA with
// alpha 255 (`channels` 4), rows top first or, as glReadPixels has them, bottom first. A window
// that cannot be read adds a test failure and gives black.
inline std::vector<unsigned char> ReadWindowScreen(SDL_Window* window, int width, int height,
                                                   int channels, ScreenRows rows) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels);
    glFinish();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        ADD_FAILURE() << "not an X11 window";
        return pixels;
    }
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image =
        XGetImage(display, info.info.x11.window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) {
        ADD_FAILURE() << "the window cannot be read";
        return pixels;
    }
    for (int y = 0; y < height; ++y) {
        const int screenY = rows == ScreenRows::TOP_FIRST ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, screenY);
            unsigned char* out = &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
            out[0] = static_cast<unsigned char>((p & image->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((p & image->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(p & image->blue_mask);
            if (channels == 4) {
                out[3] = 255;
            }
        }
    }
    XDestroyImage(image);
    return pixels;
}

}  // namespace engine_test
