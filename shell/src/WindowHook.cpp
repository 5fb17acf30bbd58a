// The window-message hook: Escape ends the program; other characters fire a table's flashers.
#include "shell/WindowHook.h"

#include "engine/nodes/CCDirector.h"
#include "engine/platform/Win32Shims.h"
#include "lighting/TableLighting.h"

using namespace cc;

namespace {
constexpr std::uint32_t ESCAPE_CHARACTER = 27;
}

cc::LRESULT OnWindowMessage(cc::UINT message, cc::WPARAM wParam, cc::LPARAM lParam,
                            std::int32_t* processed) {
    (void)lParam;
    (void)processed;
    if (message == WM_CHAR && wParam == ESCAPE_CHARACTER) {
        CCDirector::sharedDirector()->end();
    } else if (message == WM_CHAR) {
        PressTableKey(static_cast<unsigned>(wParam));
    }
    return 0;
}
