// Private to the engine's platform room: what one SDL event means to the engine, as plain data,
// so that the translation can be tested without a window and the view only applies the result.
#pragma once

#include <cstdint>
#include <vector>

union SDL_Event;

namespace cc {

struct ViewInput {
    enum Kind {
        kTouchBegan,
        kTouchMoved,
        kTouchEnded,
        kCharacter,        // to the window hook as WM_CHAR
        kEnterBackground,  // the application's background handler
        kEnterForeground,  // the application's foreground handler
        kClose,            // the director's end
    };
    Kind kind;
    float x = 0.0f;  // touches: view coordinates (window pixels, top-left origin, y down)
    float y = 0.0f;
    std::uint32_t code = 0;  // characters: the WM_CHAR wParam (a Unicode code point)
};

struct TranslatedEvent {
    std::vector<ViewInput> inputs;  // in the order they are to be applied
    bool minimised;                 // the view's minimised state after the event
};

// `minimised`: the background handler has been called and no foreground one since; a repeated
// minimise calls it no second time. `windowMinimisedNow`: the window system reports the window as
// minimised at this moment, which holds back a restore or size change that arrives meanwhile.
TranslatedEvent TranslateSdlEvent(const SDL_Event& event, bool minimised, bool windowMinimisedNow);
// The same into `result`, whose list is emptied first and keeps its capacity, so that a caller
// reusing one result allocates only while the list grows.
void TranslateSdlEvent(const SDL_Event& event, bool minimised, bool windowMinimisedNow,
                       TranslatedEvent* result);

}  // namespace cc
