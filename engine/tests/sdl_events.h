// SDL events made by hand, as SDL would deliver them, for the engine tests of input and window
// changes. `windowId` is the window the event is for; 0 where a test has no window.
#pragma once

#include <SDL.h>

namespace engine_sdl_test {

inline SDL_Event mouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 windowId = 0) {
    SDL_Event event{};
    event.type = type;
    event.button.windowID = windowId;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// `buttons`: the buttons held during the move (SDL_BUTTON_LMASK and the like).
inline SDL_Event mouseMotion(Uint32 buttons, int x, int y, Uint32 windowId = 0) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = windowId;
    event.motion.state = buttons;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

inline SDL_Event windowEvent(Uint8 what, Uint32 windowId = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = what;
    return event;
}

}  // namespace engine_sdl_test
