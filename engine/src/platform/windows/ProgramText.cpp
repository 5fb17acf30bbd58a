// The command line and the text answered before any window, on Windows: the wide command line
// converted to UTF-8, and the console of the program that started this one (a GUI program has
// none of its own), or a message box where there is no such console.
#include "engine/platform/ProgramText.h"

// The engine's UTF-8 and UTF-16 conversions; before <windows.h>, which defines MB_OK and friends
// as macros.
#include "engine/platform/Win32Shims.h"
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace cc {

namespace {

// UTF-16 either way: wchar_t is 16 bits wide on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds UTF-16 on Windows");

std::string toUtf8(const wchar_t* text) {
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(text));
}

std::wstring toWide(const std::string& text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(toUtf8(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

void ShowProgramText(const std::string& text, bool isError, const char16_t* title) {
    // Standard handles that already lead somewhere (a pipe or a file the caller redirected to)
    // are used as they are; otherwise the starting console, when there is one.
    HANDLE handle = ::GetStdHandle(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    const bool redirected = handle != nullptr && handle != INVALID_HANDLE_VALUE &&
                            ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
    if (!redirected && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        handle = ::GetStdHandle(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
        const std::wstring wide = toWide(text);
        DWORD written = 0;
        if (::WriteConsoleW(handle, wide.c_str(), static_cast<DWORD>(wide.size()), &written,
                            nullptr)) {
            return;
        }
    }
    if (redirected) {
        DWORD written = 0;
        ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    ::MessageBoxW(nullptr, toWide(text).c_str(), reinterpret_cast<const wchar_t*>(title),
                  MB_TASKMODAL | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace cc
