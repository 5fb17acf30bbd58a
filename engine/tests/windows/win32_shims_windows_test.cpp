// The Windows-shaped calls on Windows: the desktop rectangle and its work area as the system
// tells them, a message box that shows its caption and text and returns OK when its button is
// pressed, and ShellExecuteW, which refuses what it refuses on Linux and hands an accepted address
// to the handler the user's registry names for its scheme. That handler is this test program
// itself, registered for an address scheme of its own: started so, it records the address it got
// and exits before any test runs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/Win32Shims.h"
#include "engine/testing/test_support.h"

// After the engine's headers, whose Win32-shaped names <windows.h> would otherwise define as
// macros first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace {

using engine_test::LogCapture;
using engine_test::TemporaryFolder;

const wchar_t* const RECORD_OPTION = L"--record-opened-address";
// One scheme per test process, so that test programs running side by side never take each
// other's addresses.
const std::string TEST_SCHEME = "velorin-test-opener-" + std::to_string(::GetCurrentProcessId());

std::string utf8(const std::wstring& text) {
    return cc::Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

std::wstring wide(const std::string& text) {
    const std::u16string utf16 = cc::Utf8ToUtf16(text);
    std::wstring result(utf16.begin(), utf16.end());
    for (wchar_t& c : result) {
        c = c == L'/' ? L'\\' : c;
    }
    return result;
}

// Started as the scheme's handler ("<program> --record-opened-address <file> <address>"), the
// program appends the address and a line feed to the file and ends; otherwise it runs its tests.
const bool RECORDER = [] {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (args == nullptr || count != 4 || std::wstring(args[1]) != RECORD_OPTION) {
        ::LocalFree(args);
        return false;
    }
    if (FILE* record = ::_wfopen(args[2], L"ab")) {
        const std::string line = utf8(args[3]) + "\n";
        std::fwrite(line.data(), 1, line.size(), record);
        std::fclose(record);
    }
    ::LocalFree(args);
    ::ExitProcess(0);
    return true;
}();

std::wstring programPath() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, &path[0], MAX_PATH));
    return path;
}

bool setValue(HKEY key, const std::wstring& sub, const wchar_t* name, const std::wstring& value) {
    return ::RegSetKeyValueW(key, sub.c_str(), name, REG_SZ, value.c_str(),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

// This program as the handler of TEST_SCHEME addresses, for the verbs "open" and "edit" (so that
// a refused "edit" would show if it ran), recording into `record`; removed again when this object
// goes. It is the current user's own where the system merges those into the classes it looks up
// (Windows), else a class of the machine's (Wine's classes do not merge the user's; the prefix
// is the test run's own).
class RecordingHandler {
public:
    explicit RecordingHandler(const std::string& record)
        : m_command(L"\"" + programPath() + L"\" " + RECORD_OPTION + L" \"" + wide(record) +
                    L"\" \"%1\"") {
        m_root = HKEY_CURRENT_USER;
        m_key = L"Software\\Classes\\" + wide(TEST_SCHEME);
        registered = write();
        HKEY seen = nullptr;
        if (registered && ::RegOpenKeyExW(HKEY_CLASSES_ROOT, wide(TEST_SCHEME).c_str(), 0, KEY_READ,
                                          &seen) == ERROR_SUCCESS) {
            ::RegCloseKey(seen);
            return;
        }
        ::RegDeleteTreeW(m_root, m_key.c_str());
        m_root = HKEY_CLASSES_ROOT;
        m_key = wide(TEST_SCHEME);
        registered = write();
    }
    ~RecordingHandler() { ::RegDeleteTreeW(m_root, m_key.c_str()); }
    RecordingHandler(const RecordingHandler&) = delete;
    RecordingHandler& operator=(const RecordingHandler&) = delete;

    bool registered = false;

private:
    bool write() const {
        return setValue(m_root, m_key, nullptr, L"URL:Velorin test opener") &&
               setValue(m_root, m_key, L"URL Protocol", L"") &&
               setValue(m_root, m_key + L"\\shell\\open\\command", nullptr, m_command) &&
               setValue(m_root, m_key + L"\\shell\\edit\\command", nullptr, m_command);
    }

    const std::wstring m_command;
    HKEY m_root;
    std::wstring m_key;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.push_back(text.substr(start, end - start));
    }
    return result;
}

}  // namespace

TEST(Win32ShimsWindowsTest, TheDesktopRectIsTheScreenAndItsWorkAreaLiesInside) {
    ASSERT_FALSE(RECORDER);
    cc::RECT desktop{1, 2, 3, 4};
    ASSERT_TRUE(cc::GetWindowRect(cc::GetDesktopWindow(), &desktop));
    EXPECT_EQ(desktop.left, 0);
    EXPECT_EQ(desktop.top, 0);
    EXPECT_EQ(desktop.right, ::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(desktop.bottom, ::GetSystemMetrics(SM_CYSCREEN));

    cc::RECT usable{1, 2, 3, 4};
    ASSERT_TRUE(cc::GetUsableDesktopRect(&usable));
    ::RECT workArea{};
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0));
    EXPECT_EQ(usable.left, workArea.left);
    EXPECT_EQ(usable.top, workArea.top);
    EXPECT_EQ(usable.right, workArea.right);
    EXPECT_EQ(usable.bottom, workArea.bottom);
    EXPECT_GE(usable.left, desktop.left);
    EXPECT_GE(usable.top, desktop.top);
    EXPECT_LE(usable.right, desktop.right);
    EXPECT_LE(usable.bottom, desktop.bottom);
    EXPECT_LT(usable.left, usable.right);
    EXPECT_LT(usable.top, usable.bottom);
    EXPECT_FALSE(cc::GetUsableDesktopRect(nullptr));
}

TEST(Win32ShimsWindowsTest, TheMessageBoxShowsItsCaptionAndTextAndReturnsOkWhenPressed) {
    const std::u16string caption = u"Velorin \u00FC test notice";
    const std::u16string text = u"Line one \u20AC\nline two";
    const std::wstring wideCaption(caption.begin(), caption.end());
    // Another thread finds the box by its caption, reads its text and presses its OK button.
    std::atomic<bool> found{false};
    std::wstring shownText;
    std::thread presser([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        HWND box = nullptr;
        while (box == nullptr && std::chrono::steady_clock::now() < deadline) {
            box = ::FindWindowW(L"#32770", wideCaption.c_str());
            if (box == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (box == nullptr) {
            return;
        }
        found = true;
        // The text is the box's static control (id 0xFFFF).
        wchar_t buffer[256] = {};
        ::GetDlgItemTextW(box, 0xFFFF, buffer, 256);
        shownText = buffer;
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
    });
    const int answer = cc::MessageBoxW(nullptr, text.c_str(), caption.c_str(),
                                       MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    presser.join();
    ASSERT_TRUE(found) << "no box captioned as asked appeared";
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(shownText, std::wstring(text.begin(), text.end()));
}

TEST(Win32ShimsWindowsTest, AnAcceptedAddressReachesItsHandlerAsOneArgument) {
    const TemporaryFolder folder("win32_shims_windows_test");
    const std::string record = folder.file("opened");
    const RecordingHandler handler(record);
    ASSERT_TRUE(handler.registered);
    struct Case {
        const char* name;
        const char16_t* verb;
        std::string path;  // after the scheme and its colon
    };
    const Case cases[] = {
        {"open", u"open", "news?a=1&b=2"},
        {"the default verb, which is open", nullptr, "home/x%20y"},
        // The shell puts the address in place of the handler's "%1": inside its quotes, spaces
        // stay one argument.
        {"spaces in the address", u"open", "two words here"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = TEST_SCHEME + ":" + c.path;
        const std::intptr_t result = cc::ShellExecuteW(
            nullptr, c.verb, cc::Utf8ToUtf16(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        EXPECT_GT(result, 32) << "ShellExecuteW failed with " << result;
        expected.push_back(address);
        // One at a time, so the record's order is the order of the calls.
        ASSERT_TRUE(engine_test::waitFor("the handler to record the address", 60.0, [&] {
            return lines(engine_test::readFile(record)).size() == expected.size();
        })) << engine_test::readFile(record);
    }
    EXPECT_EQ(lines(engine_test::readFile(record)), expected);
}

TEST(Win32ShimsWindowsTest, RefusedVerbsAndAddressesStartNothing) {
    const TemporaryFolder folder("win32_shims_windows_test");
    const std::string record = folder.file("opened");
    const RecordingHandler handler(record);
    ASSERT_TRUE(handler.registered);
    const std::u16string scheme = cc::Utf8ToUtf16(TEST_SCHEME);
    const std::u16string edited = scheme + u":edited";
    const std::u16string printed = scheme + u":printed";
    const std::u16string dashed = u"-" + scheme + u":dash";
    struct Case {
        const char* name;
        const char16_t* verb;
        const char16_t* address;
        bool logged;
    };
    const Case cases[] = {
        {"another verb the handler has", u"edit", edited.c_str(), false},
        {"an unknown verb", u"print", printed.c_str(), false},
        {"an address starting with a dash", u"open", dashed.c_str(), true},
        {"a dash before an option", nullptr, u"--help", true},
        {"an empty address", u"open", u"", false},
        {"no address", u"open", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(cc::ShellExecuteW(nullptr, c.verb, c.address, nullptr, nullptr, SW_SHOWNORMAL),
                  2);  // "file not found", as Windows answers for what it cannot open
        EXPECT_EQ(log.contains("starts with '-'"), c.logged) << log.listing();
    }
    // A good address after them is the only one the handler ever gets.
    const std::u16string good = scheme + u":after-the-refusals";
    EXPECT_GT(cc::ShellExecuteW(nullptr, u"open", good.c_str(), nullptr, nullptr, SW_SHOWNORMAL),
              32);
    ASSERT_TRUE(engine_test::waitFor("the handler to record the good address", 60.0,
                                     [&] { return !engine_test::readFile(record).empty(); }));
    EXPECT_EQ(lines(engine_test::readFile(record)),
              std::vector<std::string>{cc::Utf16ToUtf8(good)});
}
