// The picture limit, recorded from SDL's primary display when the engine starts SDL video.
#include "engine/platform/PictureLimit.h"

#include <atomic>

#include <SDL.h>

#include "platform/SdlVideo.h"

namespace cc {

namespace {

// Keeps two process-wide atomic numbers: a limit computed from the primary display, which starts
// at the minimum so that a query made before any recording still gets a usable value, and an
// override that wins while it is non-zero.
std::atomic<unsigned long long> s_recordedLimit{kMinPictureLimitPixels};
std::atomic<unsigned long long> s_overrideLimit{0};

}  // namespace

void RecordPictureLimit() {
    unsigned long long desktopPixels = 0;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        // Widened before multiplying, so that a large desktop cannot overflow int.
        desktopPixels = static_cast<unsigned long long>(bounds.w) * bounds.h;
    }
    const unsigned long long desktops = kDesktopsPerPicture * desktopPixels;
    s_recordedLimit.store(desktops > kMinPictureLimitPixels ? desktops : kMinPictureLimitPixels);
}

unsigned long long MaxPicturePixels() {
    const unsigned long long forced = s_overrideLimit.load();
    return forced != 0 ? forced : s_recordedLimit.load();
}

// Passing 0 brings the recorded limit back.
void OverridePictureLimit(unsigned long long pixels) {
    s_overrideLimit.store(pixels);
}

}  // namespace cc
