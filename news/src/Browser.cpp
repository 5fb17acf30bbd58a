// The browser launch through the Win32-shaped ShellExecuteW of the engine, for safe addresses.
#include "news/Browser.h"

#include <cstdio>
#include <string>

#include "engine/base/CCLog.h"
#include "engine/platform/Win32Shims.h"

using namespace cc;

namespace {

// The address as it may appear in a log line: control characters as \xNN.
std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

void OpenUrlInBrowser(const char* url) {
    if (url == nullptr || *url == '\0') {
        return;
    }
    const std::string problem = BrowserAddressProblem(url);
    if (!problem.empty()) {
        CCLog("Not opening \"%s\" in the browser: %s", printable(url).c_str(), problem.c_str());
        return;
    }
    // The wide text of the Win32-shaped calls is UTF-16 (char16_t). wchar_t is 32 bits wide here,
    // so the address is converted from UTF-8 directly rather than through the C library's
    // multibyte functions, which would also depend on the process locale.
    const std::u16string address = Utf8ToUtf16(url);
    ShellExecuteW(nullptr, u"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
