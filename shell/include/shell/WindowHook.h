// The window-message hook the engine's view calls for every message it passes on.
#pragma once

#include <cstdint>

#include "engine/platform/Win32Shims.h"

// Escape (WM_CHAR with character 27) ends the director; any other character goes to the
// flashers of a table run (PressTableKey). Always returns 0 and never writes the
// processed flag, so the engine goes on with its own handling.
cc::LRESULT OnWindowMessage(cc::UINT message, cc::WPARAM wParam, cc::LPARAM lParam,
                            std::int32_t* processed);
