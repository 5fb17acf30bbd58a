// The engine's log: one line per call on stderr, printf-formatted, a newline added only when
// missing.
#pragma once

#include <functional>
#include <string>

namespace cc {

// VELORIN_PRINTF_FORMAT comes from the build (engine/CMakeLists.txt): printf, or gnu_printf for
// mingw.
void CCLog(const char* format, ...) __attribute__((format(VELORIN_PRINTF_FORMAT, 1, 2)));

// Receives every logged line (without its trailing newline) in addition to stderr; tests use it to
// capture the log. An empty function removes the listener. Main thread only.
void SetLogListener(std::function<void(const std::string& line)> listener);

}  // namespace cc
