// The operating-system services of the engine on Windows: wide-character file calls, the user's
// %APPDATA% folder, ReplaceFileW/MoveFileExW for atomic replacement, the Fonts folder.
#include "platform/OperatingSystem.h"

#include <algorithm>
#include <string>
#include <vector>

#include <malloc.h>

// Our header before <windows.h>, which defines WM_CHAR, MB_OK and friends as macros; <windows.h>
// before the headers that build on it.
// clang-format off
#include "engine/platform/Win32Shims.h"
#include "platform/windows/SystemErrorText.h"
#include "platform/windows/WidePath.h"
#include <windows.h>
#include <shlobj.h>
// clang-format on

namespace cc {
namespace os {

namespace {

std::string narrow(const wchar_t* text) {
    std::u16string wideText;
    for (; *text; ++text) {
        wideText += *text == L'\\' ? u'/' : static_cast<char16_t>(*text);
    }
    return Utf16ToUtf8(wideText);
}

// Paths in the system's texts with '/', as the engine writes them; the text's lines kept.
std::string errorText(DWORD code) {
    std::string text = systemErrorText(code);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

DWORD attributesOf(const std::string& path) {
    return ::GetFileAttributesW(widePath(path).c_str());
}

bool identityOf(HANDLE file, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file, &information)) {
        return false;
    }
    identity->volume = information.dwVolumeSerialNumber;
    identity->file =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

std::string knownFolder(int folder) {
    wchar_t buffer[MAX_PATH];
    if (::SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) {
        return std::string();
    }
    return narrow(buffer);
}

}  // namespace

TargetPlatform targetPlatform() {
    return kTargetWindows;
}

std::string executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return "velorin-lighting.exe";
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return narrow(buffer.c_str());
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool isAbsolutePath(const std::string& path) {
    // "C:/..." or "C:\...", and "//server/..." or "\\server\...".
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) {
        return true;
    }
    return path.size() >= 2 && (path[0] == '/' || path[0] == '\\') &&
           (path[1] == '/' || path[1] == '\\');
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isRegularFile(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_DEVICE);
}

bool pathExists(const std::string& path) {
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool makeFolders(const std::string& path) {
    std::string partial;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type slash = path.find_first_of("/\\", start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        partial = path.substr(0, slash);
        start = slash + 1;
        // Neither a drive ("C:") nor the empty start of a "//server" path is made.
        if (partial.empty() || (partial.size() == 2 && partial[1] == ':') || isDirectory(partial)) {
            continue;
        }
        // The new folder inherits the user profile's permissions, which are the user's own.
        if (!::CreateDirectoryW(widePath(partial).c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return isDirectory(path);
}

std::string installedDataFolder(const std::string& executableFolder) {
    // A Windows installation keeps its assets beside the program.
    return executableFolder + "/assets";
}

std::string userDataBase() {
    // %APPDATA% as the user's environment gives it (so it can be pointed elsewhere, as
    // $XDG_DATA_HOME on Linux), else the profile's roaming folder that it normally names.
    std::string folder;
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        folder = narrow(buffer);
    }
    if (folder.empty() || !isAbsolutePath(folder)) {
        folder = knownFolder(CSIDL_APPDATA);
    }
    if (folder.empty()) {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
        folder = length > 0 && length <= MAX_PATH ? narrow(buffer) : "C:/";
    }
    while (folder.size() > 3 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string systemFontFile(const std::string& family) {
    // The font the Windows bundle ships beside the program (the face fontconfig picks on Linux),
    // so labels look the same on both systems.
    std::string program = executablePath();
    program.erase(program.find_last_of('/') + 1);
    if (isRegularFile(program + "fonts/DejaVuSans.ttf")) {
        return program + "fonts/DejaVuSans.ttf";
    }
    // Else the faces Windows ships for its user interface, best match first; Wine ships Tahoma.
    const std::string fonts = knownFolder(CSIDL_FONTS);
    if (fonts.empty()) {
        return std::string();
    }
    std::string wanted = family;
    for (char& c : wanted) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    std::string candidates[] = {wanted + ".ttf", "arial.ttf", "segoeui.ttf", "tahoma.ttf"};
    for (const std::string& candidate : candidates) {
        if (candidate != ".ttf" && isRegularFile(fonts + "/" + candidate)) {
            return fonts + "/" + candidate;
        }
    }
    return std::string();
}

std::FILE* openForReading(const std::string& path) {
    // "N": not inherited by programs this one starts.
    return ::_wfopen(widePath(path).c_str(), L"rbN");
}

ReadResult readWholeFile(const std::string& path, std::size_t limit, std::string* content,
                         std::string* error, FileIdentity* identity) {
    content->clear();
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return ReadResult::kMissing;
        }
        *error = errorText(code);
        return ReadResult::kUnreadable;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_DEVICE)) {
        if (identity) {
            // Which folder it is, for keepAside (a folder opens only with backup semantics).
            const HANDLE folder =
                ::CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (folder != INVALID_HANDLE_VALUE) {
                identityOf(folder, identity);
                ::CloseHandle(folder);
            }
        }
        return ReadResult::kNotRegularFile;
    }
    // Shared for every access, so a reader never stands in the way of the atomic replacement.
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Access denied above all: the file is there for someone else.
        *error = errorText(::GetLastError());
        return ReadResult::kUnreadable;
    }
    if (identity && !identityOf(file, identity)) {
        *error = errorText(::GetLastError());
        ::CloseHandle(file);
        return ReadResult::kUnreadable;
    }
    bool tooLarge = false;
    char buffer[4096];
    while (!tooLarge) {
        DWORD count = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &count, nullptr)) {
            *error = errorText(::GetLastError());
            ::CloseHandle(file);
            return ReadResult::kUnreadable;
        }
        if (count == 0) {
            break;
        }
        content->append(buffer, count);
        tooLarge = content->size() > limit;
    }
    ::CloseHandle(file);
    if (tooLarge) {
        content->clear();
        return ReadResult::kTooLarge;
    }
    return ReadResult::kRead;
}

std::string followLinks(const std::string& path) {
    // A per-user store under %APPDATA% is not linked into place on Windows (links there need
    // an administrator or developer mode); ReplaceFileW and MoveFileExW act on the path itself.
    return path;
}

bool writeFileBeside(const std::string& target, const std::string& data, std::string* written,
                     std::string* error) {
    // CREATE_NEW under a name no other writer picks (this process's id and a count of its own,
    // then more counts while a name is taken), so concurrent writers never share a file.
    static volatile LONG s_count = 0;
    const DWORD process = ::GetCurrentProcessId();
    std::string name;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        const LONG count = ::InterlockedIncrement(&s_count);
        name = target + ".tmp-" + std::to_string(process) + "-" + std::to_string(count);
        file = ::CreateFileW(widePath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        *error = errorText(::GetLastError());
        return false;
    }
    const char* next = data.data();
    std::size_t left = data.size();
    bool complete = true;
    while (complete && left > 0) {
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD count = 0;
        complete = ::WriteFile(file, next, chunk, &count, nullptr) && count > 0;
        next += count;
        left -= count;
    }
    complete = complete && ::FlushFileBuffers(file);
    const DWORD writeError = ::GetLastError();
    if (!::CloseHandle(file) || !complete) {
        *error = errorText(complete ? ::GetLastError() : writeError);
        ::DeleteFileW(widePath(name).c_str());
        return false;
    }
    *written = name;
    return true;
}

bool replaceFile(const std::string& source, const std::string& target, std::string* error) {
    const std::wstring from = widePath(source);
    const std::wstring to = widePath(target);
    // ReplaceFileW keeps the target's identity and attributes but needs it to exist; a first
    // write moves the new file into place instead. Both are atomic on NTFS.
    if (pathExists(target) && ::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return true;
    }
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    *error = errorText(::GetLastError());
    return false;
}

KeepAsideResult keepAside(const std::string& path, const FileIdentity& identity,
                          const std::string& keptPath) {
    // Opened without FILE_SHARE_DELETE, so nobody replaces it while it is held, and renamed
    // through this handle: exactly the file that was looked at moves, or nothing does.
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                   ? KeepAsideResult::kGone
                   : KeepAsideResult::kFailed;
    }
    FileIdentity found;
    if (!identityOf(file, &found)) {
        ::CloseHandle(file);
        return KeepAsideResult::kFailed;
    }
    if (!(found == identity)) {
        ::CloseHandle(file);
        return KeepAsideResult::kGone;
    }
    const std::wstring name = widePath(keptPath);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    const bool renamed = ::SetFileInformationByHandle(file, FileRenameInfo, rename,
                                                      static_cast<DWORD>(buffer.size()));
    const DWORD code = ::GetLastError();
    ::CloseHandle(file);
    if (renamed) {
        return KeepAsideResult::kKept;
    }
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? KeepAsideResult::kTaken
                                                                     : KeepAsideResult::kFailed;
}

void removeFile(const std::string& path) {
    ::DeleteFileW(widePath(path).c_str());
}

int usableProcessorCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) {
        return 0;
    }
    int count = 0;
    for (; process != 0; process &= process - 1) {
        ++count;
    }
    return count;
}

void* allocatePages(std::size_t bytes) {
    // Committed pages read as zero until written.
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freePages(void* data, std::size_t) {
    ::VirtualFree(data, 0, MEM_RELEASE);
}

bool openRandomAccess(const std::string& path, std::intptr_t* handle, std::int64_t* size) {
    if (!isRegularFile(path)) {
        return false;
    }
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER length;
    if (!::GetFileSizeEx(file, &length)) {
        ::CloseHandle(file);
        return false;
    }
    *handle = reinterpret_cast<std::intptr_t>(file);
    *size = static_cast<std::int64_t>(length.QuadPart);
    return true;
}

std::int64_t readAt(std::intptr_t handle, void* buffer, std::uint64_t count, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        return -1;
    }
    // One ReadFile at most; callers ask again for the rest, as with pread.
    const DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle), buffer, chunk, &read, &at)) {
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<std::int64_t>(read);
}

void closeRandomAccess(std::intptr_t handle) {
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// The C runtime's heap gives its free blocks back to the system.
void returnFreedMemory() {
    _heapmin();
}

}  // namespace os
}  // namespace cc
