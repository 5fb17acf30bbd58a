// The launcher's command-line rules against Windows' own reading of a command line
// (CommandLineToArgvW): a quoted argument reads back unchanged, and the tail after the name
// holds exactly the arguments after the first.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "WindowsCommandLine.h"

namespace {

// Splits a command line as Windows does, program name included as the first word. The words are
// copied out before LocalFree releases the one block that holds both the pointers and the text; a
// failed call gives an empty list.
std::vector<std::wstring> readBack(const std::wstring& commandLine) {
    std::vector<std::wstring> words;
    int count = 0;
    LPWSTR* read = ::CommandLineToArgvW(commandLine.c_str(), &count);
    for (int i = 0; read != nullptr && i < count; ++i) {
        words.push_back(read[i]);
    }
    ::LocalFree(read);
    return words;
}

// Backslashes are literal unless a quote follows them: the share path needs no doubling, but in
// the path ending in a backslash the last one would otherwise escape the closing quote.
const std::vector<std::wstring> ARGUMENTS = {
    L"--news-url", L"http://127.0.0.1:80/img_news_zarim.png",
    L"",           L"a b",
    L"a\"b",       L"C:\\Program Files\\v\\",
    L"a\\\\\"b c", L"\\\\server\\share",
    L"tab\there",  L"\x00e9t\x00e9",
};

TEST(LauncherWindowsTest, QuotedArgumentsReadBackUnchanged) {
    for (const std::wstring& argument : ARGUMENTS) {
        // Windows reads the first word by simpler rules, without backslash escapes, so the
        // argument under test stands second.
        const std::wstring commandLine = L"x.exe " + launcher::QuotedArgument(argument);
        const std::vector<std::wstring> words = readBack(commandLine);
        ASSERT_EQ(2u, words.size()) << std::string(commandLine.begin(), commandLine.end());
        EXPECT_TRUE(words[1] == argument) << std::string(commandLine.begin(), commandLine.end());
    }
}

TEST(LauncherWindowsTest, TheTailHoldsTheArgumentsAfterTheName) {
    std::wstring arguments;
    for (const std::wstring& argument : ARGUMENTS) {
        arguments += (arguments.empty() ? L"" : L" ") + launcher::QuotedArgument(argument);
    }
    // The quoted name holds a space, so cutting at the first space would leave part of the name in
    // the tail.
    for (const std::wstring& name :
         {std::wstring(L"\"C:\\a b\\launcher.exe\""), std::wstring(L"launcher.exe")}) {
        // Both spaces after the name must go for the tail to match.
        const std::wstring tail = launcher::CommandLineTail(name + L"  " + arguments);
        EXPECT_TRUE(tail == arguments);
        std::vector<std::wstring> expected = {L"p.exe"};
        expected.insert(expected.end(), ARGUMENTS.begin(), ARGUMENTS.end());
        EXPECT_TRUE(readBack(L"p.exe " + tail) == expected);
    }
}

}  // namespace
