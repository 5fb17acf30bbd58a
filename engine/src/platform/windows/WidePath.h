// Paths for the W functions of Windows: the engine's UTF-8 paths, '/' between folders, as UTF-16
// with '\'. Private to the Windows platform room.
#pragma once

#include <string>

#include "engine/platform/Win32Shims.h"

namespace cc {
namespace os {

inline std::wstring widePath(const std::string& path) {
    std::u16string text = Utf8ToUtf16(path);
    for (char16_t& c : text) {
        if (c == u'/') {
            c = u'\\';
        }
    }
    return std::wstring(text.begin(), text.end());
}

}  // namespace os
}  // namespace cc
