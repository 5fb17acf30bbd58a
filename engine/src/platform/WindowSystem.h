// What the SDL view needs of the window system beneath SDL: the X server's focus and placement
// rules, its late errors, and the present of a part of the window. One implementation per system
// (platform/linux/ speaks X11 and GLX, platform/windows/ has none of it), chosen by the build.
// Private to the engine's platform room.
#pragma once

#include <vector>

#include "engine/platform/Monitors.h"

struct SDL_Window;

namespace cc {
namespace windowsystem {

// The monitors of the display SDL opens on, in the system's order, with the primary one marked;
// false when the window system cannot be asked (then SDL's displays stand for them). Needs no
// SDL video.
bool listMonitors(std::vector<MONITOR>* monitors);

// True when the window is on the screen the program opens on (DISPLAY's screen on X11, where
// SDL makes a window on the first screen whose displays hold its position); always true where
// there is one screen.
bool isOnDefaultScreen(SDL_Window* window);
// SDL lists the displays of every X screen, the first screen's first, and makes each window on
// the first display that holds its position, so with DISPLAY=:N.1 on screen 0 whatever it is
// asked. This makes a window of the same kind (hidden, GL-capable, its class and protocols) on
// the default screen with the client area at x, y, width x height, hands it to SDL in place of
// `misplaced` (which is destroyed) and returns it; null, with SDL's error set, when it cannot.
SDL_Window* remakeOnDefaultScreen(SDL_Window* misplaced, int x, int y, int width, int height);
// SDL_GL_CreateContext, except for a window made by remakeOnDefaultScreen: SDL would look for its
// visual on the first screen, so its context is made here, on its own screen, for SDL to make
// current, swap and delete as any other.
void* createContext(SDL_Window* window);
// Destroys a window of SDL's, and the window system's window beneath it when it was made by
// remakeOnDefaultScreen.
void destroyWindow(SDL_Window* window);

// Before SDL's video starts (SDL keeps the X error handler it finds then): a BadWindow that the
// X server sends late about a window already destroyed is logged, not fatal.
void prepareVideo();
// A window of SDL's has been destroyed: from now on such a late BadWindow is passed over.
void noteWindowDestroyed();

// Without a window manager SDL gives its shown window the keyboard focus itself, with the X
// server told to drop the focus (to none) once that window goes; so a program that ran before
// leaves a server on which no window gets keys until the next one is focused. Before the show
// (onlyIfFocusedWindowIs false) a focus of none goes back to the X default, the window under the
// pointer; when the window goes (true), the focus is left that way again rather than none.
void giveFocusToPointer(SDL_Window* window, bool onlyIfFocusedWindowIs);

// Waits (bounded) until the window system has applied a move or resize of the hidden window:
// client area at x, y, width x height.
void waitUntilPlaced(SDL_Window* window, int x, int y, int width, int height);

// The present of a part of the window (GLX_MESA_copy_sub_buffer): a rectangle of the back buffer
// copied to the window, the back buffer left as it was. Null where the driver lacks it.
using RegionPresenter = void (*)();
RegionPresenter findRegionPresenter(SDL_Window* window);
// x, y, width, height in window pixels from the bottom-left. False when the driver refused (its
// buffer is not yet the window's size) or there is nothing to copy.
bool presentRegion(RegionPresenter presenter, SDL_Window* window, int x, int y, int width,
                   int height);

}  // namespace windowsystem
}  // namespace cc
