// shortcut-target SHORTCUT.lnk: prints what a shortcut starts, its target's path on the first line
// and its arguments on the second, as the Windows shell reads the shortcut (IShellLinkW). The
// installer pass starts the Start-menu entry's target this way, as the Start menu would. Exit
// code 1 when the shortcut cannot be read.
#include <cstdio>
#include <string>

#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

namespace {

std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return "";
    }
    std::string out(static_cast<std::size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], length, nullptr, nullptr);
    return out;
}

}  // namespace

int main() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        std::fputs("usage: shortcut-target SHORTCUT.lnk\n", stderr);
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 1;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t path[MAX_PATH] = L"";
            wchar_t parameters[4096] = L"";
            if (SUCCEEDED(file->Load(arguments[1], STGM_READ)) &&
                SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
                SUCCEEDED(link->GetArguments(parameters, 4096))) {
                std::printf("%s\n%s\n", utf8(path).c_str(), utf8(parameters).c_str());
                status = 0;
            }
            file->Release();
        }
        link->Release();
    }
    if (status != 0) {
        std::fprintf(stderr, "shortcut-target: cannot read the shortcut %s\n",
                     utf8(arguments[1]).c_str());
    }
    CoUninitialize();
    LocalFree(arguments);
    return status;
}
