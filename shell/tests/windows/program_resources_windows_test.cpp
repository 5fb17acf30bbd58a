// The resources compiled into the Windows program: the window icon, the manifest (the user's own
// rights, per-monitor DPI awareness) and the version information Explorer and installers show.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// The program's path, from the folder of this test program (the build places both).
std::wstring programPath() {
    wchar_t own[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring path(own, length);
    // Keeps the separator and drops the file name after it. If there were no separator, npos + 1
    // wraps to 0 and the whole text is erased, leaving a path relative to the current folder.
    path.erase(path.find_last_of(L"\\/") + 1);
    // The build passes the relative path as narrow text with forward slashes. Widening one char at
    // a time is right only for ASCII, so the path must stay ASCII.
    for (const char* c = VELORIN_PROGRAM_RELATIVE_PATH; *c; ++c) {
        path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    }
    return path;
}

// Holds the program file open for the length of a test. The handle is null when the load fails,
// which the caller checks and the destructor skips.
struct Module {
    HMODULE handle;
    // Loaded as data, the program is mapped for resource lookups, but none of its code runs and
    // its imports are not resolved.
    explicit Module(const std::wstring& path)
        : handle(::LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~Module() {
        if (handle) {
            ::FreeLibrary(handle);
        }
    }
};

// Returns a copy, so the text outlives the module. A resource that is missing or cannot be loaded
// gives an empty string.
std::string resourceText(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC found = ::FindResourceW(module, name, type);
    if (!found) {
        return {};
    }
    HGLOBAL loaded = ::LoadResource(module, found);
    const char* bytes = loaded ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
    // The size is passed explicitly because resource data carries no terminating null.
    return bytes ? std::string(bytes, ::SizeofResource(module, found)) : std::string();
}

std::wstring versionString(const std::vector<char>& info, const wchar_t* name) {
    // The key's hexadecimal part is the language, 0409 for US English, followed by the code page,
    // 04b0 for Unicode. Strings stored under another language would not be found.
    std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    // The value points into info and is not freed separately; the return below copies it.
    if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) {
        return {};
    }
    return std::wstring(static_cast<const wchar_t*>(value));
}

}  // namespace

TEST(ProgramResourcesTest, IconAndManifestAreCompiledIn) {
    Module program(programPath());
    ASSERT_NE(program.handle, nullptr) << "cannot open the program as a data file";
    // Resource type 14 is an icon group; type 24, used below, is a manifest, and id 1 is the one
    // Windows applies when it starts a program.
    EXPECT_NE(::FindResourceW(program.handle, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(14)), nullptr)
        << "no icon group 102";
    const std::string manifest =
        resourceText(program.handle, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    // The older dpiAware element serves systems that do not know dpiAwareness, so both are
    // checked. The text is compared exactly, so even a change of spacing in the manifest fails
    // here.
    EXPECT_NE(
        manifest.find(
            "<dpiAware "
            "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"),
        std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
}

TEST(ProgramResourcesTest, VersionInformationNamesProductVersionAndCompany) {
    const std::wstring path = programPath();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version information";
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block gives the fixed, numeric part, again as a pointer into info.
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    // MAKELONG takes the low word first, so the major number lands in the high word: version 1.2
    // is 0x00010002.
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(VELORIN_VERSION_MINOR, VELORIN_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(VELORIN_VERSION_MINOR, VELORIN_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    struct Expected {
        const wchar_t* name;
        const wchar_t* value;
    };
    const Expected table[] = {
        {L"ProductName", L"Velorin Lighting Simulation"},
        {L"CompanyName", L"Velorin Lighting Simulation maintainers"},
        {L"ProductVersion", VELORIN_VERSION_TEXT},
        {L"FileVersion", VELORIN_VERSION_TEXT},
        {L"OriginalFilename", L"velorin-lighting.exe"},
    };
    for (const Expected& expected : table) {
        // A missing string comes back empty and so fails against its expected text.
        EXPECT_EQ(versionString(info, expected.name), std::wstring(expected.value))
            << std::string(expected.name, expected.name + wcslen(expected.name));
    }
}
