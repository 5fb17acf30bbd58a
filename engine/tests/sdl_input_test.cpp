// SDL events to engine inputs without a display: which mouse events become touches, which keys
// and texts become WM_CHAR codes, and how minimise and restore reach the application.
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/SdlInput.h"
#include "sdl_events.h"

using namespace cc;
using engine_sdl_test::mouseButton;
using engine_sdl_test::mouseMotion;
using engine_sdl_test::windowEvent;

namespace {

// Only the type and the text are filled in; every other field, the window ID among them, stays
// zero.
SDL_Event textInput(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The text field is a fixed array inside the event, so the bytes are copied, cut to fit and
    // always terminated. A cut can fall inside a UTF-8 sequence, so keep test strings short; the
    // longest one here is 9 bytes.
    SDL_strlcpy(event.text.text, utf8, sizeof(event.text.text));
    return event;
}

// Sets the key code and the modifiers and leaves the scancode at zero, so a translation that read
// the scancode would not see these keys.
SDL_Event keyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event quitEvent() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// The code field keeps whatever ViewInput{kind} gives it. describe() prints that field as well, so
// a translated touch has to carry the same value to match.
ViewInput touch(ViewInput::Kind kind, float x, float y) {
    ViewInput input{kind};
    input.x = x;
    input.y = y;
    return input;
}

// `code` takes a whole Unicode code point, such as 0x1F600, which would not fit in 16 bits.
ViewInput character(std::uint32_t code) {
    ViewInput input{ViewInput::kCharacter};
    input.code = code;
    return input;
}

// Turns a list of inputs into one string, so a single comparison covers their number, their order
// and all the printed fields, and a failure shows both lists in readable form.
std::string describe(const std::vector<ViewInput>& inputs) {
    // Indexed by the numeric value of ViewInput::Kind, so the names must stay in the order of the
    // enumerators, and a new kind needs its name here.
    static const char* const kNames[] = {"began",      "moved",      "ended", "char",
                                         "background", "foreground", "close"};
    std::string text;
    for (const ViewInput& input : inputs) {
        text += std::string(kNames[input.kind]) + "(" + std::to_string(input.x) + "," +
                std::to_string(input.y) + "," + std::to_string(input.code) + ") ";
    }
    // An empty list gets a word of its own, so a failure message does not show a blank side.
    return text.empty() ? "nothing" : text;
}

// Each row is independent: it passes in the minimised state it needs and checks the state that
// comes back, so rows can be added or reordered freely.
TEST(SdlInputTest, EventsTranslateToEngineInputs) {
    const ViewInput background{ViewInput::kEnterBackground};
    const ViewInput foreground{ViewInput::kEnterForeground};
    const ViewInput close{ViewInput::kClose};
    struct Case {
        const char* name;
        SDL_Event event;
        // The state remembered from earlier events, handed to the translation as an argument.
        bool minimised;
        // Whether the window is minimised at the moment of the event. It decides the size change
        // rows: with `minimised` true, false here gives the foreground and true gives nothing.
        bool windowMinimisedNow;
        std::vector<ViewInput> expected;
        // The state the caller must keep for the next event.
        bool minimisedAfter;
    };
    // The UTF-8 rows expect decoded code points: C3 A9 gives (3 << 6) + 0x29 = 0xE9, and F0 90 8D
    // 88 gives 0x10000 + (0x0D << 6) + 8 = 0x10348. The Ctrl rows expect the letter's place in the
    // alphabet, so A is 1 and Z is 26, with or without Shift.
    const Case cases[] = {
        {"left press begins a touch at the view point",
         mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 700),
         false,
         false,
         {touch(ViewInput::kTouchBegan, 12, 700)},
         false},
        {"left release ends it",
         mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1919, 0),
         false,
         false,
         {touch(ViewInput::kTouchEnded, 1919, 0)},
         false},
        {"motion with the left button held moves it",
         mouseMotion(SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, 30, 40),
         false,
         false,
         {touch(ViewInput::kTouchMoved, 30, 40)},
         false},
        {"motion without the left button is ignored",
         mouseMotion(SDL_BUTTON_RMASK, 30, 40),
         false,
         false,
         {},
         false},
        {"right press is ignored",
         mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5),
         false,
         false,
         {},
         false},
        {"middle press is ignored",
         mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 5),
         false,
         false,
         {},
         false},
        {"right release is ignored",
         mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 5),
         false,
         false,
         {},
         false},
        {"ASCII text, one code per character",
         textInput("aZ"),
         false,
         false,
         {character('a'), character('Z')},
         false},
        {"two-byte and three-byte UTF-8",
         textInput("\xC3\xA9\xE2\x82\xAC"),
         false,
         false,
         {character(0xE9), character(0x20AC)},
         false},
        {"a character outside the BMP is one code, not its surrogate pair",
         textInput("\xF0\x9F\x98\x80"),
         false,
         false,
         {character(0x1F600)},
         false},
        {"two astral characters with BMP text between",
         textInput("\xF0\x9F\x98\x80x\xF0\x90\x8D\x88"),
         false,
         false,
         {character(0x1F600), character('x'), character(0x10348)},
         false},
        {"Escape", keyDown(SDLK_ESCAPE), false, false, {character(27)}, false},
        {"Backspace", keyDown(SDLK_BACKSPACE), false, false, {character(8)}, false},
        {"Tab", keyDown(SDLK_TAB), false, false, {character(9)}, false},
        {"Return", keyDown(SDLK_RETURN), false, false, {character(13)}, false},
        {"keypad Enter is Return", keyDown(SDLK_KP_ENTER), false, false, {character(13)}, false},
        {"Ctrl+A is 1", keyDown(SDLK_a, KMOD_LCTRL), false, false, {character(1)}, false},
        {"Ctrl+C is 3", keyDown(SDLK_c, KMOD_RCTRL), false, false, {character(3)}, false},
        {"Ctrl+Shift+Z is 26",
         keyDown(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT),
         false,
         false,
         {character(26)},
         false},
        {"Ctrl+1 is no character", keyDown(SDLK_1, KMOD_LCTRL), false, false, {}, false},
        {"a letter without Ctrl comes as text, not as a key",
         keyDown(SDLK_a),
         false,
         false,
         {},
         false},
        {"Alt+A is no character", keyDown(SDLK_a, KMOD_LALT), false, false, {}, false},
        {"first minimise goes to the background",
         windowEvent(SDL_WINDOWEVENT_MINIMIZED),
         false,
         true,
         {background},
         true},
        {"repeated minimise does nothing more",
         windowEvent(SDL_WINDOWEVENT_MINIMIZED),
         true,
         true,
         {},
         true},
        {"restore after a minimise comes to the foreground",
         windowEvent(SDL_WINDOWEVENT_RESTORED),
         true,
         false,
         {foreground},
         false},
        {"restore without a minimise still reports the foreground",
         windowEvent(SDL_WINDOWEVENT_RESTORED),
         false,
         false,
         {foreground},
         false},
        {"maximise comes to the foreground",
         windowEvent(SDL_WINDOWEVENT_MAXIMIZED),
         true,
         false,
         {foreground},
         false},
        {"a size change to a normal size comes to the foreground",
         windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED),
         true,
         false,
         {foreground},
         false},
        {"a size change while still minimised waits",
         windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED),
         true,
         true,
         {},
         true},
        {"window close ends", windowEvent(SDL_WINDOWEVENT_CLOSE), false, false, {close}, false},
        {"quit ends", quitEvent(), false, false, {close}, false},
        {"other window events change nothing",
         windowEvent(SDL_WINDOWEVENT_MOVED),
         true,
         false,
         {},
         true},
    };
    for (const Case& c : cases) {
        const TranslatedEvent result =
            TranslateSdlEvent(c.event, c.minimised, c.windowMinimisedNow);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure; the row's name
        // tells which one it was.
        EXPECT_EQ(describe(c.expected), describe(result.inputs)) << c.name;
        // Checked apart from the inputs, because a row can expect no input and still pin the
        // state: the moved event must leave `minimised` true although the window is not minimised
        // now.
        EXPECT_EQ(c.minimisedAfter, result.minimised) << c.name;
    }
}

// Unlike the table above, this feeds the state returned by one event into the next, as a caller
// with a real window has to.
TEST(SdlInputTest, OnlyTheFirstOfRepeatedMinimisesReachesTheBackgroundHandler) {
    struct Step {
        const char* name;
        SDL_Event event;
        bool windowMinimisedNow;
        std::vector<ViewInput> expected;
    };
    const ViewInput background{ViewInput::kEnterBackground};
    const ViewInput foreground{ViewInput::kEnterForeground};
    // The state goes from false to true at the first step and stays true through the next three,
    // which therefore give nothing. The restore sets it back to false, and that lets the following
    // minimise report the background again.
    const Step steps[] = {
        {"minimise", windowEvent(SDL_WINDOWEVENT_MINIMIZED), true, {background}},
        {"minimise again", windowEvent(SDL_WINDOWEVENT_MINIMIZED), true, {}},
        {"size change while minimised", windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), true, {}},
        {"minimise a third time", windowEvent(SDL_WINDOWEVENT_MINIMIZED), true, {}},
        {"restore", windowEvent(SDL_WINDOWEVENT_RESTORED), false, {foreground}},
        {"minimise after the restore", windowEvent(SDL_WINDOWEVENT_MINIMIZED), true, {background}},
        {"restore again", windowEvent(SDL_WINDOWEVENT_RESTORED), false, {foreground}},
    };
    bool minimised = false;
    for (const Step& step : steps) {
        const TranslatedEvent result =
            TranslateSdlEvent(step.event, minimised, step.windowMinimisedNow);
        EXPECT_EQ(describe(step.expected), describe(result.inputs)) << step.name;
        // Without this carry-over each minimise would look like the first one and the repeated
        // steps would fail.
        minimised = result.minimised;
    }
    // The last step is a restore, so the sequence must end with the state cleared.
    EXPECT_FALSE(minimised);
}

}  // namespace
