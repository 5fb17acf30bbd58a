// The window-message hook the engine's view calls for every message it passes on.
#pragma once

#include <cstdint>

// Escape (WM_CHAR with character 27) ends the director. Always returns 0 and never writes the
// processed flag, so the engine goes on with its own handling.
std::int32_t OnWindowMessage(std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
                             std::int32_t* processed);
