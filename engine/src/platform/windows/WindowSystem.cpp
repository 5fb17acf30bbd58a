// The window system beneath SDL on Windows: the focus and placement rules are the X server's and
// do not apply, and there is no region present (every frame is swapped whole).
#include "platform/WindowSystem.h"

namespace cc {
namespace windowsystem {

void prepareVideo() {}

void noteWindowDestroyed() {}

void giveFocusToPointer(SDL_Window*, bool) {}

void waitUntilPlaced(SDL_Window*, int, int, int, int) {}

RegionPresenter findRegionPresenter(SDL_Window*) {
    return nullptr;
}

bool presentRegion(RegionPresenter, SDL_Window*, int, int, int, int) {
    return false;
}

}  // namespace windowsystem
}  // namespace cc
