// The command line's rules: each option, combinations, bad values and unknown options.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/CommandLine.h"

namespace {

using Action = COMMAND_LINE::Action;

// Above the largest 64-bit unsigned value, 18446744073709551615, so a plain conversion would
// overflow; the parser has to refuse it with the same message as 64.
const std::string LONG_NUMBER = "99999999999999999999";
// Starts with the quote that closes the value: a row writes the opening quote and the value before
// it. For "--windowed=" the value is empty, so the two quotes meet.
const std::string SIZE_RULE = "' is not a size WIDTHxHEIGHT with sides from 160 to 16384";
const std::string MONITOR_RULE = "' is not a monitor number (0 to 63) nor 'list'";

// One accepted line and what the result should hold afterwards. No problem text is listed because
// an accepted line must leave it empty.
struct Accepted {
    const char* name;
    std::vector<std::string> arguments;
    Action action;
    // -1 when no monitor is named; main covers a monitor only from 0 up.
    int monitor;
    bool windowed;
    // 1280 by 800 unless a size is given, also when windowed is false.
    int width, height;
    std::string newsUrl;
    std::string table;
};

// The rows also fix how options combine: --help wins even after --version, and a bare --windowed
// takes the next argument only when it looks like a size, so "1024x768" is consumed while
// "--monitor" is read as the next option.
TEST(CommandLineTest, AcceptedLinesReadAsExpected) {
    const Accepted cases[] = {
        {"nothing", {}, Action::Run, -1, false, 1280, 800, "", ""},
        {"help short", {"-h"}, Action::Help, -1, false, 1280, 800, "", ""},
        {"help long", {"--help"}, Action::Help, -1, false, 1280, 800, "", ""},
        {"version short", {"-V"}, Action::Version, -1, false, 1280, 800, "", ""},
        {"version long", {"--version"}, Action::Version, -1, false, 1280, 800, "", ""},
        {"help wins over version",
         {"--version", "--help"},
         Action::Help,
         -1,
         false,
         1280,
         800,
         "",
         ""},
        {"help after a good option",
         {"--windowed", "--help"},
         Action::Help,
         -1,
         true,
         1280,
         800,
         "",
         ""},
        {"monitor", {"--monitor", "1"}, Action::Run, 1, false, 1280, 800, "", ""},
        {"monitor with equals", {"--monitor=2"}, Action::Run, 2, false, 1280, 800, "", ""},
        {"monitor list", {"--monitor", "list"}, Action::ListMonitors, -1, false, 1280, 800, "", ""},
        {"windowed default", {"--windowed"}, Action::Run, -1, true, 1280, 800, "", ""},
        {"windowed size", {"--windowed", "1024x768"}, Action::Run, -1, true, 1024, 768, "", ""},
        {"windowed equals", {"--windowed=800x600"}, Action::Run, -1, true, 800, 600, "", ""},
        {"windowed then option",
         {"--windowed", "--monitor", "0"},
         Action::Run,
         0,
         true,
         1280,
         800,
         "",
         ""},
        {"news url",
         {"--news-url", "http://127.0.0.1:9000/b.png"},
         Action::Run,
         -1,
         false,
         1280,
         800,
         "http://127.0.0.1:9000/b.png",
         ""},
        {"table", {"--table", "my table"}, Action::Run, -1, false, 1280, 800, "", "my table"},
        {"everything",
         {"--monitor=0", "--windowed", "640x480", "--news-url=https://h/x", "--table", "t"},
         Action::Run,
         0,
         true,
         640,
         480,
         "https://h/x",
         "t"},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments come without the program's name, so a start with no options is an empty
        // list.
        const COMMAND_LINE line = ParseCommandLine(c.arguments);
        // Cast to int because a scoped enum has no stream output; a failure then prints two plain
        // numbers.
        EXPECT_EQ(static_cast<int>(line.action), static_cast<int>(c.action));
        EXPECT_EQ(line.problem, "");
        EXPECT_EQ(line.monitor, c.monitor);
        EXPECT_EQ(line.windowed, c.windowed);
        EXPECT_EQ(line.windowWidth, c.width);
        EXPECT_EQ(line.windowHeight, c.height);
        EXPECT_EQ(line.newsUrl, c.newsUrl);
        EXPECT_EQ(line.tableFolder, c.table);
    }
}

// Only the action and the problem of a refused line are compared. main puts the program's name
// before the problem and the usage after it.
struct Refused {
    const char* name;
    std::vector<std::string> arguments;
    std::string problem;  // the whole line
};

// Parsing goes on after --help, so "--help --bogus" is refused. An empty value counts as missing
// for --table, while "--windowed=" is a bad size although a bare --windowed is fine. "10x10" has
// the shape of a size and is judged as one; "big" has not and is left over as a stray argument.
TEST(CommandLineTest, RefusedLinesNameTheirProblem) {
    const Refused cases[] = {
        {"unknown long", {"--frobnicate"}, "unknown option '--frobnicate'"},
        {"unknown short", {"-x"}, "unknown option '-x'"},
        {"typo", {"--hepl"}, "unknown option '--hepl'"},
        {"unknown after help", {"--help", "--bogus"}, "unknown option '--bogus'"},
        {"positional", {"table"}, "unexpected argument 'table'"},
        {"help with value", {"--help=yes"}, "option '--help' takes no value"},
        {"monitor missing",
         {"--monitor"},
         "option '--monitor' needs a value: a monitor number or 'list'"},
        {"monitor negative", {"--monitor", "-1"}, "option '--monitor': '-1" + MONITOR_RULE},
        {"monitor huge",
         {"--monitor", LONG_NUMBER},
         "option '--monitor': '" + LONG_NUMBER + MONITOR_RULE},
        {"monitor beyond the bound", {"--monitor", "64"}, "option '--monitor': '64" + MONITOR_RULE},
        {"monitor word", {"--monitor=left"}, "option '--monitor': 'left" + MONITOR_RULE},
        {"monitor twice",
         {"--monitor", "0", "--monitor", "1"},
         "option '--monitor' is given twice"},
        {"windowed negative",
         {"--windowed=-800x600"},
         "option '--windowed': '-800x600" + SIZE_RULE},
        {"windowed huge",
         {"--windowed", "99999x600"},
         "option '--windowed': '99999x600" + SIZE_RULE},
        {"windowed tiny", {"--windowed", "10x10"}, "option '--windowed': '10x10" + SIZE_RULE},
        {"windowed empty", {"--windowed="}, "option '--windowed': '" + SIZE_RULE},
        {"windowed then stray", {"--windowed", "big"}, "unexpected argument 'big'"},
        {"windowed twice", {"--windowed", "--windowed"}, "option '--windowed' is given twice"},
        {"news url missing",
         {"--news-url"},
         "option '--news-url' needs a value: the banner's http:// address"},
        {"news url dash",
         {"--news-url", "-http://x/"},
         "option '--news-url': '-http://x/' is not a usable address: it starts with '-'"},
        {"news url control",
         {"--news-url", "http://h/\x01"},
         "option '--news-url': 'http://h/?' is not a usable address: it holds a control character"},
        {"news url scheme",
         {"--news-url", "file:///etc/passwd"},
         "option '--news-url': 'file:///etc/passwd' is not a usable address: only http and https "
         "addresses are opened"},
        {"table missing", {"--table"}, "option '--table' needs a value: the folder of the table"},
        {"table empty", {"--table="}, "option '--table' needs a value: the folder of the table"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const COMMAND_LINE line = ParseCommandLine(c.arguments);
        EXPECT_EQ(static_cast<int>(line.action), static_cast<int>(Action::Refuse));
        // Comparing the whole text pins the escaping too: the \x01 in the address row must come
        // out as "?", so the message carries no raw control character.
        EXPECT_EQ(line.problem, c.problem);
    }
}

TEST(CommandLineTest, UsageListsEveryOptionAndVersionNamesTheBuild) {
    const std::string usage = CommandLineUsage();
    // The two monitor forms are sought separately, since finding one would not show that the usage
    // explains the other.
    for (const char* option : {"--help", "--version", "--monitor N", "--monitor list", "--windowed",
                               "--news-url", "--table"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    const std::string version = CommandLineVersion();
    // A backward search from position 0 can match only at the very start, so this is a "begins
    // with" test.
    EXPECT_EQ(version.rfind("velorin-lighting 1.0\n", 0), 0u) << version;
    // Only the start of the address is checked, so the rest of it may change without breaking the
    // test.
    EXPECT_NE(version.find("news banner:   http"), std::string::npos) << version;
}

}  // namespace
