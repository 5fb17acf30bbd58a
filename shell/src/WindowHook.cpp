// The window-message hook: Escape ends the program.
#include "shell/WindowHook.h"

#include "engine/nodes/CCDirector.h"
#include "engine/platform/Win32Shims.h"

using namespace cc;

namespace {
constexpr std::uint32_t ESCAPE_CHARACTER = 27;
}

std::int32_t OnWindowMessage(std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
                             std::int32_t* processed) {
    (void)lParam;
    (void)processed;
    if (message == WM_CHAR && wParam == ESCAPE_CHARACTER) {
        CCDirector::sharedDirector()->end();
    }
    return 0;
}
