// The browser launch through the Win32-shaped ShellExecuteW of the engine.
#include "news/Browser.h"

#include <string>

#include "engine/platform/Win32Shims.h"

using namespace cc;

void OpenUrlInBrowser(const char* url) {
    if (url == nullptr || *url == '\0') {
        return;
    }
    // The wide text of the Win32-shaped calls is UTF-16 (char16_t). wchar_t is 32 bits wide here,
    // so the address is converted from UTF-8 directly rather than through the C library's
    // multibyte functions, which would also depend on the process locale.
    const std::u16string address = Utf8ToUtf16(url);
    ShellExecuteW(nullptr, u"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
