// The launcher's rules on every system: the server's first line and its "listening" line, the
// banner address handed to the program, arguments that name an address of their own, the
// installed files, and how a Windows command line is cut after the launcher's name and quoted for
// the program.
#include "Launcher.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform.h"
#include "WindowsCommandLine.h"

namespace {

using launcher::CommandLineTail;
using launcher::ListeningPort;
using launcher::NamesNewsAddress;
using launcher::QuotedArgument;

// The table asks for a match of the whole line: the exact address at its start, then a port from 1
// to 65535 in plain digits, and nothing after it. Port 0 can stand for "no port" because a line
// that names port 0 is itself refused.
TEST(LauncherTest, ListeningPortReadsOnlyTheServersOwnLine) {
    struct Case {
        const char* name;
        std::string line;
        int port;
    };
    // 65536 is the first number past the range, while 99999999999 does not fit a 32-bit int
    // either, so a reader that converts the digits before limiting them fails here.
    const Case cases[] = {
        {"a port", "listening on 127.0.0.1:8765", 8765},
        {"the lowest", "listening on 127.0.0.1:1", 1},
        {"the highest", "listening on 127.0.0.1:65535", 65535},
        {"beyond the highest", "listening on 127.0.0.1:65536", 0},
        {"far beyond", "listening on 127.0.0.1:99999999999", 0},
        {"port zero", "listening on 127.0.0.1:0", 0},
        {"a leading zero", "listening on 127.0.0.1:08765", 0},
        {"no port", "listening on 127.0.0.1:", 0},
        {"text after the port", "listening on 127.0.0.1:8765 now", 0},
        {"a sign", "listening on 127.0.0.1:+8765", 0},
        {"another address", "listening on 0.0.0.0:8765", 0},
        {"an error line", "news-server: cannot listen on 127.0.0.1:0 (port busy)", 0},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.port, ListeningPort(c.line)) << c.name << ": '" << c.line << "'";
    }
}

TEST(LauncherTest, TheServersFirstLineIsTakenOnceWhole) {
    struct Case {
        const char* name;
        std::string text;
        bool whole;
        std::string line;
    };
    // In "one\r\ntw" the '\n' is at index 4, so "one\r" is cut out and its last '\r' dropped,
    // which leaves "one". The bare "\n" gives an empty cut, where looking at the last character
    // without an emptiness check would be undefined.
    const Case cases[] = {
        {"nothing yet", "", false, ""},
        {"part of a line", "listening on 127.0", false, ""},
        {"a line", "listening on 127.0.0.1:80\n", true, "listening on 127.0.0.1:80"},
        {"a Windows line end", "listening\r\n", true, "listening"},
        {"only the first of two lines", "one\ntwo\n", true, "one"},
        {"the start of the next line left out", "one\r\ntw", true, "one"},
        {"an empty line", "\n", true, ""},
        {"a lone carriage return", "\r\n", true, ""},
        {"a carriage return inside stays", "a\rb\n", true, "a\rb"},
    };
    for (const Case& c : cases) {
        // A value no row contains, to show that the output string stays untouched when there is no
        // whole line; the expected text of such rows is not used.
        std::string line = "unchanged";
        EXPECT_EQ(c.whole, launcher::TakeFirstLine(c.text, &line)) << c.name;
        EXPECT_EQ(c.whole ? c.line : "unchanged", line) << c.name;
    }
}

TEST(LauncherTest, TheBannerIsTheDemoSitesOnTheLoopbackPort) {
    EXPECT_EQ("http://127.0.0.1:41234/img_news_zarim.png", launcher::LocalBannerAddress(41234));
    // Port 0 lets the system choose, so the real port is known only from the server's first line.
    // The folder with a blank stays one element, as quoting is left to the Windows code that joins
    // the arguments.
    const std::vector<std::string> expected = {"--root", "/a site", "--port",
                                               "0",      "--bind",  "127.0.0.1"};
    EXPECT_EQ(expected, launcher::NewsServerArguments("/a site"));
}

TEST(LauncherTest, AnAddressOfTheUsersOwnIsSeenInBothSpellings) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool namesAddress;
    };
    // The option counts wherever it stands, even without a value or where it could be the value of
    // another option, but a longer name that merely begins with it does not.
    const Case cases[] = {
        {"none", {}, false},
        {"other options", {"--windowed", "800x600", "--monitor", "1"}, false},
        {"separate value", {"--news-url", "http://example.org/b.png"}, true},
        {"joined value", {"--news-url=http://example.org/b.png"}, true},
        {"among others", {"--windowed", "--news-url", "x"}, true},
        {"without its value", {"--news-url"}, true},
        {"a longer option", {"--news-urls"}, false},
        {"a value that looks like it", {"--table", "--news-url"}, true},
        {"a single dash", {"-news-url"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.namesAddress, NamesNewsAddress(c.arguments)) << c.name;
    }
}

TEST(LauncherTest, TheInstalledFilesLieWhereTheInstallationPutsThem) {
    // The blank in the folder must come through unquoted, since these are paths and not pieces of
    // a command line.
    const std::string folder = "/opt/a prefix/bin";
    const launcher::LAUNCH_FILES files = launcher::InstalledFiles(folder);
    EXPECT_EQ(launcher::PathInFolder(folder, VELORIN_LAUNCHER_PROGRAM), files.program);
    EXPECT_EQ(launcher::PathInFolder(folder, VELORIN_LAUNCHER_SERVER), files.server);
    EXPECT_EQ(launcher::PathInFolder(folder, VELORIN_LAUNCHER_SITE), files.site);
    // The comparisons above would still hold if the build gave two of the files the same path;
    // these would not.
    EXPECT_NE(files.program, files.server);
    EXPECT_NE(files.server, files.site);
}

TEST(LauncherTest, TheCommandLineTailIsWhatFollowsTheName) {
    struct Case {
        const char* name;
        std::wstring commandLine;
        std::wstring tail;
    };
    // In "launcher.exe \t  x" the name ends at index 12, the four blanks are skipped and the tail
    // starts at index 16. An unclosed quote makes the whole line the name, so nothing is left to
    // pass on.
    const Case cases[] = {
        {"bare name alone", L"launcher.exe", L""},
        {"bare name", L"launcher.exe --windowed 800x600", L"--windowed 800x600"},
        {"quoted name with spaces", L"\"C:\\Program Files\\v\\launcher.exe\" a \"b c\"",
         L"a \"b c\""},
        {"quoted name alone", L"\"C:\\a b\\launcher.exe\"", L""},
        {"several blanks after the name", L"launcher.exe \t  x", L"x"},
        {"blanks at the end kept", L"launcher.exe x  ", L"x  "},
        {"an unclosed quote", L"\"C:\\a b\\launcher.exe", L""},
        {"backslashes and quotes unchanged", L"l.exe \"a\\\\\\\"b\" \\\\", L"\"a\\\\\\\"b\" \\\\"},
        {"empty", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.tail, CommandLineTail(c.commandLine)) << c.name;
    }
}

TEST(LauncherTest, QuotingFollowsTheCRuntimesRules) {
    struct Case {
        const char* name;
        std::wstring argument;
        std::wstring quoted;
    };
    // Two backslashes before a quote become 2 * 2 + 1 = 5: four stand for the pair and the fifth
    // escapes the quote. The one ending "C:\a b\" is doubled, or it would escape the closing
    // quote, and an empty argument needs its quotes or it would vanish from the command line.
    const Case cases[] = {
        {"plain", L"--news-url", L"--news-url"},
        {"an address", L"http://127.0.0.1:80/img_news_zarim.png",
         L"http://127.0.0.1:80/img_news_zarim.png"},
        {"empty", L"", L"\"\""},
        {"a space", L"a b", L"\"a b\""},
        {"a tab", L"a\tb", L"\"a\tb\""},
        {"a quote", L"a\"b", L"\"a\\\"b\""},
        {"backslashes without a quote", L"C:\\a\\b", L"C:\\a\\b"},
        {"a path with spaces", L"C:\\Program Files\\v\\x.exe", L"\"C:\\Program Files\\v\\x.exe\""},
        {"a trailing backslash", L"C:\\a b\\", L"\"C:\\a b\\\\\""},
        {"backslashes before a quote", L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.quoted, QuotedArgument(c.argument)) << c.name;
    }
}

}  // namespace
