// SDL events to engine inputs: mouse to touch phases, text and control keys to WM_CHAR codes,
// window state to the application's background and foreground handlers, close to the end.
#include "platform/SdlInput.h"

#include <string>

#include <SDL.h>

#include "engine/platform/Win32Shims.h"

namespace cc {

namespace {
// Turns one SDL event into zero or more ViewInput values plus the new minimised state, keeping no
// state of its own. The in-place TranslateSdlEvent does the work by switching on the event type,
// and the helpers build the touch, text and control-key entries; the returning overload only wraps
// it. The caller has to pass the minimised state from one result into the next call, because a
// repeated minimise is recognised only by that flag.
ViewInput touch(ViewInput::Kind kind, int x, int y) {
    ViewInput input{kind};
    input.x = static_cast<float>(x);
    input.y = static_cast<float>(y);
    return input;
}

ViewInput character(std::uint32_t code) {
    ViewInput input{ViewInput::kCharacter};
    input.code = code;
    return input;
}

// Printable characters arrive as UTF-8 text; each code point is one WM_CHAR.
void addText(const char* utf8, std::vector<ViewInput>* inputs) {
    const std::u16string text = Utf8ToUtf16(utf8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size()) {
            // Joins a surrogate pair: D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600 in hex. The
            // second unit needs no check, because Utf8ToUtf16 writes a high surrogate only
            // together with its low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        inputs->push_back(character(code));
    }
}

// Control characters produce no text input; they reach the hook as Windows sends them.
void addControlKey(const SDL_Keysym& keysym, std::vector<ViewInput>* inputs) {
    const SDL_Keycode key = keysym.sym;
    if (key == SDLK_ESCAPE) {
        inputs->push_back(character(27));
    } else if (key == SDLK_BACKSPACE) {
        inputs->push_back(character(8));
    } else if (key == SDLK_TAB) {
        inputs->push_back(character(9));
    } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        inputs->push_back(character(13));
    } else if ((keysym.mod & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) {
        // SDL's letter keycodes are the consecutive lower-case ASCII values, so Ctrl+C gives 99 -
        // 97 + 1 = 3.
        inputs->push_back(character(static_cast<std::uint32_t>(key - SDLK_a + 1)));
    }
}
}  // namespace

TranslatedEvent TranslateSdlEvent(const SDL_Event& event, bool minimised, bool windowMinimisedNow) {
    TranslatedEvent result{{}, minimised};
    TranslateSdlEvent(event, minimised, windowMinimisedNow, &result);
    return result;
}

void TranslateSdlEvent(const SDL_Event& event, bool minimised, bool windowMinimisedNow,
                       TranslatedEvent* translated) {
    TranslatedEvent& result = *translated;
    result.inputs.clear();
    // Events that do not concern the window's state hand the flag back as it came.
    result.minimised = minimised;
    std::vector<ViewInput>& inputs = result.inputs;
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                inputs.push_back(touch(ViewInput::kTouchBegan, event.button.x, event.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            // The state is a mask of the buttons held during the motion, so a pointer moving with
            // the left button up produces no touch.
            if (event.motion.state & SDL_BUTTON_LMASK) {
                inputs.push_back(touch(ViewInput::kTouchMoved, event.motion.x, event.motion.y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                inputs.push_back(touch(ViewInput::kTouchEnded, event.button.x, event.button.y));
            }
            break;
        case SDL_TEXTINPUT:
            addText(event.text.text, &inputs);
            break;
        case SDL_KEYDOWN:
            addControlKey(event.key.keysym, &inputs);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (!minimised) {
                        result.minimised = true;
                        inputs.push_back(ViewInput{ViewInput::kEnterBackground});
                    }
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // Any change to a normal window size counts as a return to the foreground.
                    if (!windowMinimisedNow) {
                        result.minimised = false;
                        inputs.push_back(ViewInput{ViewInput::kEnterForeground});
                    }
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    inputs.push_back(ViewInput{ViewInput::kClose});
                    break;
                default:
                    break;
            }
            break;
        // By default SDL follows the close of the last window with SDL_QUIT, so one closing can
        // produce kClose twice, in two separate events.
        case SDL_QUIT:
            inputs.push_back(ViewInput{ViewInput::kClose});
            break;
        default:
            break;
    }
}

}  // namespace cc
