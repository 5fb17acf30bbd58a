// Screen facts from SDL: the primary display's dots per inch.
#include "engine/platform/CCDevice.h"

#include <atomic>
#include <cmath>

#include <SDL.h>

#include "engine/platform/Win32Shims.h"
#include "platform/SdlVideo.h"

namespace cc {

namespace {

constexpr int kUnknownDPI = 96;  // what desktops assume when the screen does not say

std::atomic<int> s_overrideDPI{0};

}  // namespace

int CCDevice::getDPI() {
    const int forced = s_overrideDPI.load();
    if (forced > 0) {
        return forced;
    }
    // SDL counts initialisations of its video subsystem, so starting it here does not disturb
    // the view that starts it again later.
    if (!EnsureSdlVideo()) {
        return kUnknownDPI;
    }
    float diagonal = 0.0f;
    float horizontal = 0.0f;
    float vertical = 0.0f;
    if (SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) != 0) {
        return kUnknownDPI;
    }
    const float dpi = diagonal > 0.0f ? diagonal : horizontal;
    if (!(dpi > 0.0f) || !std::isfinite(dpi)) {
        return kUnknownDPI;
    }
    return static_cast<int>(std::lround(dpi));
}

void CCDevice::overrideDPI(int dpi) {
    s_overrideDPI.store(dpi > 0 ? dpi : 0);
}

}  // namespace cc
