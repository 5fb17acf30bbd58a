// The few Windows calls the system makes, mapped onto Linux: the message box onto SDL's simple
// message box, the desktop rectangle onto the primary display bounds, ShellExecuteW "open" onto
// xdg-open started with posix_spawnp (the address as one argument, never through a shell).
// Wide text is UTF-16 (char16_t); it is converted to UTF-8 at these calls.
#pragma once

#include <cstdint>
#include <string>

namespace cc {

typedef void* HWND;
struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

enum : std::uint32_t {
    WM_CHAR = 0x0102,
    MB_OK = 0x0000,
    MB_ICONINFORMATION = 0x0040,
    MB_TASKMODAL = 0x2000,
    SW_SHOWNORMAL = 1,
};

// Modal; blocks until dismissed. Returns 1 (IDOK) when shown, 0 when no box could be shown.
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, std::uint32_t type);
HWND GetDesktopWindow();
// The primary display's bounds; false (and a zero rectangle) when they cannot be had.
bool GetWindowRect(HWND window, RECT* rect);
// The display's usable bounds (what the taskbar leaves free).
bool GetUsableDesktopRect(RECT* rect);
// Verb "open": starts `xdg-open file` without waiting for it (one reaper thread reaps every such
// child, hung ones included). The child inherits no descriptor beyond 0, 1 and 2. A file that
// starts with '-' (which xdg-open would read as an option) is refused with a log line. Returns a
// value above 32 on success, as the Windows call does, and 2 when nothing could be started.
std::intptr_t ShellExecuteW(HWND owner, const char16_t* verb, const char16_t* file,
                            const char16_t* parameters, const char16_t* directory, int showCommand);

std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace cc
