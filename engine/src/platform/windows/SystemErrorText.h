// The system's own text for an error code, for the messages of the Windows platform room. Private
// to that room; each caller applies its own rules on top (paths with '/', or one line).
#pragma once

#include <string>

// Our header before <windows.h>, which defines WM_CHAR, MB_OK and friends as macros.
// clang-format off
#include "engine/platform/Win32Shims.h"
#include <windows.h>
// clang-format on

namespace cc {
namespace os {

// FormatMessageW's text for `code` in UTF-8 ("error N" when the system has none for it), without
// the full stop and line break the system's texts end in.
inline std::string systemErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? Utf16ToUtf8(std::u16string(buffer, buffer + length))
                              : "error " + std::to_string(code);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

}  // namespace os
}  // namespace cc
