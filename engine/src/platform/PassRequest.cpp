// A pass request is a flag and, when the flag was clear, one event of a type of our own in SDL's
// queue: SDL_PushEvent is safe from any thread and wakes SDL_WaitEventTimeout, where the loop
// waits between passes. The event carries nothing; the view passes over types it does not know.
#include "engine/platform/PassRequest.h"

#include <atomic>

#include <SDL.h>

namespace cc {

namespace {

std::atomic<bool> g_requested{false};

Uint32 wakeEventType() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

}  // namespace

void RequestPass() {
    if (g_requested.exchange(true)) {
        return;  // the loop has not taken the last request yet: its event is on its way
    }
    const Uint32 type = wakeEventType();
    if (type == static_cast<Uint32>(-1)) {
        return;  // no event types left: the request waits for the next scheduled pass
    }
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    SDL_PushEvent(&event);  // dropped when SDL's queue is not running: nothing waits on it
}

bool TakePassRequest() {
    return g_requested.exchange(false);
}

}  // namespace cc
