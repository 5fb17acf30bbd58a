// The Windows-shaped calls on Linux: ShellExecuteW against a stand-in xdg-open placed first on
// PATH, the calls without a display, and (with a display) the desktop rectangle and the message
// box.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/CCLog.h"
#include "engine/platform/CCDevice.h"
#include "engine/platform/Monitors.h"
#include "engine/platform/Win32Shims.h"
#include "engine/testing/ChildProcess.h"
#include "engine/testing/PrivateXServer.h"
#include "engine/testing/test_support.h"

using namespace cc;
namespace fs = std::filesystem;

namespace {

using engine_test::ChildProcess;
using engine_test::CommandResult;
using engine_test::LogCapture;
using engine_test::PrivateXServer;
using engine_test::readFile;
using engine_test::ScopedEnvironment;
using engine_test::TemporaryFolder;
using engine_test::waitFor;

// How long a stand-in xdg-open may take to record its arguments, or to be reaped.
constexpr double STAND_IN_SECONDS = 30.0;

// Children of this process with the given command name, zombies included.
std::vector<pid_t> childPidsNamed(const std::string& name) {
    std::vector<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return pids;
    }
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string stat = readFile(std::string("/proc/") + entry->d_name + "/stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) {
            continue;
        }
        const std::string command = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (command == name && parent == ::getpid()) {
            pids.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
        }
    }
    ::closedir(proc);
    return pids;
}

int childrenNamed(const std::string& name) {
    return static_cast<int>(childPidsNamed(name).size());
}

// Entries of a /proc/<pid>/fd or /proc/self/task folder.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// A stand-in xdg-open that records its arguments, one "[argument]" line each after the count,
// and every start in a log. With $SHIM_TEST_GATE set it first waits (bounded) for that file.
const char kStandInScript[] = R"(#!/bin/sh
echo started >> "$SHIM_TEST_DIR/invocations"
if [ -n "$SHIM_TEST_GATE" ]; then
  i=0
  while [ ! -e "$SHIM_TEST_GATE" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
fi
{
  printf 'argc=%s\n' "$#"
  for argument in "$@"; do printf '[%s]\n' "$argument"; done
} > "$SHIM_TEST_OUT.part"
mv "$SHIM_TEST_OUT.part" "$SHIM_TEST_OUT"
)";

class ShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bin = m_folder.path + "/bin";
        fs::create_directory(m_bin);
        const std::string script = m_bin + "/xdg-open";
        {
            std::ofstream out(script);
            out << kStandInScript;
        }
        ::chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        m_path.emplace("PATH", m_bin + ":" + (path ? path : "/usr/bin:/bin"));
        m_dir.emplace("SHIM_TEST_DIR", m_folder.path);
    }

    int invocations() const {
        const std::string log = readFile(m_folder.path + "/invocations");
        int count = 0;
        for (char c : log) {
            count += c == '\n';
        }
        return count;
    }

    // Runs ShellExecuteW "open" with the stand-in recording into `out`.
    std::intptr_t open(const std::string& address, const std::string& out,
                       const char16_t* verb = u"open") {
        ScopedEnvironment output("SHIM_TEST_OUT", out);
        const std::u16string wide = Utf8ToUtf16(address);
        return ShellExecuteW(nullptr, verb, wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }

    TemporaryFolder m_folder{"win32_shims_test"};
    std::string m_bin;
    std::optional<ScopedEnvironment> m_path;
    std::optional<ScopedEnvironment> m_dir;
};

}  // namespace

TEST(Win32ShimsTest, WithoutADisplayTheCallsFailCleanly) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        GTEST_SKIP() << "SDL video is already running in this process";
    }
    ScopedEnvironment display("DISPLAY", std::nullopt);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
    CCDevice::overrideDPI(300);
    CCDevice::overrideDPI(0);  // removes the override
    EXPECT_EQ(CCDevice::getDPI(), 96);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "a made-up display was left running";

    RECT rect{1, 2, 3, 4};
    EXPECT_FALSE(GetWindowRect(GetDesktopWindow(), &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
    rect = RECT{1, 2, 3, 4};
    EXPECT_FALSE(GetUsableDesktopRect(&rect));
    EXPECT_EQ(rect.right, 0);

    LogCapture log;
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", MB_TASKMODAL | MB_ICONINFORMATION), 0);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("message box"), std::string::npos) << log.lines.back();
}

TEST_F(ShellExecuteTest, TheAddressArrivesAsExactlyOneArgumentAndNothingElseRuns) {
    const std::string d = m_folder.path;
    struct Case {
        const char* name;
        std::string address;
    };
    const Case cases[] = {
        {"plain", "http://127.0.0.1:8765/home.html"},
        {"spaces", "http://example.com/a b  c"},
        {"quotes", "http://example.com/?q=\"double\"&r='single'"},
        {"semicolon", "http://example.com/;touch " + d + "/pwned_semicolon"},
        {"command substitution", "http://example.com/$(touch " + d + "/pwned_substitution)"},
        {"backticks", "`touch " + d + "/pwned_backticks`"},
        {"ampersand", "http://example.com/ & touch " + d + "/pwned_ampersand"},
        {"pipe and redirect", "x | touch " + d + "/pwned_pipe > " + d + "/pwned_redirect"},
        {"non-ascii", "http://example.com/\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = d + "/out" + std::to_string(number++);
        ASSERT_EQ(open(c.address, out), 42);
        ASSERT_TRUE(waitFor("the stand-in to record its arguments in " + out, STAND_IN_SECONDS,
                            [&] { return fs::exists(out); }));
        EXPECT_EQ(readFile(out), "argc=1\n[" + c.address + "]\n");
    }
    for (const auto& entry : fs::directory_iterator(d)) {
        EXPECT_EQ(entry.path().filename().string().rfind("pwned", 0), std::string::npos)
            << entry.path();
    }
    EXPECT_EQ(invocations(), number);
    EXPECT_TRUE(waitFor("every stand-in to be reaped", STAND_IN_SECONDS,
                        [] { return childrenNamed("xdg-open") == 0; }));
}

TEST_F(ShellExecuteTest, ReturnsWithoutWaitingAndReapsTheChild) {
    const std::string gate = m_folder.path + "/gate";
    const std::string out = m_folder.path + "/out";
    ScopedEnvironment gated("SHIM_TEST_GATE", gate);
    ASSERT_EQ(open("http://example.com/slow", out), 42);
    // The stand-in cannot finish before the gate exists, so reaching this line at all shows the
    // call did not wait for it.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(childrenNamed("xdg-open"), 1);
    std::ofstream(gate).put('\n');
    ASSERT_TRUE(waitFor("the stand-in to record its arguments once the gate is open",
                        STAND_IN_SECONDS, [&] { return fs::exists(out); }));
    EXPECT_EQ(readFile(out), "argc=1\n[http://example.com/slow]\n");
    // Reaped in the background: no zombie stays behind.
    EXPECT_TRUE(waitFor("the stand-in to be reaped", STAND_IN_SECONDS,
                        [] { return childrenNamed("xdg-open") == 0; }));
}

TEST_F(ShellExecuteTest, OtherVerbsAndMissingAddressesStartNothing) {
    const std::string out = m_folder.path + "/out";
    struct Case {
        const char* name;
        const char16_t* verb;
        const char16_t* file;
    };
    const Case cases[] = {
        {"edit", u"edit", u"http://example.com/"},
        {"print", u"print", u"http://example.com/"},
        {"explore", u"explore", u"/tmp"},
        {"empty verb", u"", u"http://example.com/"},
        {"no file", u"open", nullptr},
        {"empty file", u"open", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment output("SHIM_TEST_OUT", out);
        EXPECT_EQ(ShellExecuteW(nullptr, c.verb, c.file, nullptr, nullptr, SW_SHOWNORMAL), 2);
    }
    // A null verb is the default action, which is "open". Its stand-in starting after all the
    // refused calls above, and being the only one, shows that none of them started anything.
    const std::string last = m_folder.path + "/last";
    ASSERT_EQ(open("http://example.com/default", last, nullptr), 42);
    ASSERT_TRUE(waitFor("the stand-in of the default verb to record its arguments",
                        STAND_IN_SECONDS, [&] { return fs::exists(last); }));
    EXPECT_EQ(invocations(), 1);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ShellExecuteTest, TheOpenerInheritsOnlyStandardInputOutputAndError) {
    // Descriptors that are not close-on-exec, as libcurl's sockets are not.
    int leaky[2] = {-1, -1};
    ASSERT_EQ(::pipe(leaky), 0);
    const std::string gate = m_folder.path + "/gate";
    const std::string out = m_folder.path + "/out";
    ScopedEnvironment gated("SHIM_TEST_GATE", gate);
    ASSERT_EQ(open("http://example.com/fds", out), 42);
    std::vector<pid_t> openers;
    ASSERT_TRUE(waitFor("the stand-in to be running", STAND_IN_SECONDS, [&] {
        openers = childPidsNamed("xdg-open");
        return !openers.empty();
    }));
    ASSERT_EQ(openers.size(), 1u);
    const std::string fdFolder = "/proc/" + std::to_string(openers[0]) + "/fd";
    const std::vector<std::string> fds = entriesOf(fdFolder);
    EXPECT_GE(fds.size(), 3u);
    for (const std::string& fd : fds) {
        if (std::atoi(fd.c_str()) <= 2) {
            continue;
        }
        // The shell keeps the script it runs open; nothing else may be there.
        std::error_code error;
        const fs::path target = fs::read_symlink(fdFolder + "/" + fd, error);
        EXPECT_EQ(target, fs::path(m_bin + "/xdg-open")) << "descriptor " << fd << " inherited";
    }
    std::ofstream(gate).put('\n');
    EXPECT_TRUE(waitFor("the stand-in to be reaped", STAND_IN_SECONDS,
                        [] { return childrenNamed("xdg-open") == 0; }));
    ::close(leaky[0]);
    ::close(leaky[1]);
}

TEST_F(ShellExecuteTest, AnAddressStartingWithADashIsRefused) {
    const std::string out = m_folder.path + "/out";
    const char* const addresses[] = {"--version", "-h", "--manual=http://example.com/"};
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        LogCapture log;
        EXPECT_EQ(open(address, out), 2);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("'-'"), std::string::npos) << log.lines[0];
    }
    // A launch after the refused ones being the only start shows that they started nothing.
    const std::string last = m_folder.path + "/last";
    ASSERT_EQ(open("http://example.com/after", last), 42);
    ASSERT_TRUE(waitFor("the stand-in to record its arguments", STAND_IN_SECONDS,
                        [&] { return fs::exists(last); }));
    EXPECT_EQ(invocations(), 1);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ShellExecuteTest, HungOpenersShareOneReaperThread) {
    const std::string gate = m_folder.path + "/gate";
    ScopedEnvironment gated("SHIM_TEST_GATE", gate);
    // The first launch may start the reaper; the following ones must add no thread.
    ASSERT_EQ(open("http://example.com/0", m_folder.path + "/out0"), 42);
    const std::size_t threads = entriesOf("/proc/self/task").size();
    constexpr int LAUNCHES = 4;
    for (int i = 1; i <= LAUNCHES; ++i) {
        ASSERT_EQ(open("http://example.com/" + std::to_string(i),
                       m_folder.path + "/out" + std::to_string(i)),
                  42);
    }
    EXPECT_EQ(childrenNamed("xdg-open"), LAUNCHES + 1);
    EXPECT_EQ(entriesOf("/proc/self/task").size(), threads);
    std::ofstream(gate).put('\n');
    EXPECT_TRUE(waitFor("every stand-in to be reaped", STAND_IN_SECONDS,
                        [] { return childrenNamed("xdg-open") == 0; }));
}

TEST_F(ShellExecuteTest, FailsWhenXdgOpenCannotBeFound) {
    const std::string empty = m_folder.path + "/empty";
    fs::create_directory(empty);
    ScopedEnvironment path("PATH", empty);
    LogCapture log;
    EXPECT_EQ(open("http://example.com/", m_folder.path + "/out"), 2);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("xdg-open"), std::string::npos);
}

// ------------------------------------------------------------------------------------------
// With a display (the suite runs under Xvfb).

namespace {

int fieldOf(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

// The root window's size as the X server itself tells it (xwininfo), independent of SDL.
testing::AssertionResult RootWindowSize(int* width, int* height) {
    const CommandResult root = engine_test::runCommand({"xwininfo", "-root"});
    if (!root.succeeded()) {
        return testing::AssertionFailure() << root.summary();
    }
    *width = fieldOf(root.output, "Width:");
    *height = fieldOf(root.output, "Height:");
    if (*width <= 0 || *height <= 0) {
        return testing::AssertionFailure() << "no root window size in: " << root.output;
    }
    return testing::AssertionSuccess();
}

// The desktop window's rectangle, `rect`, is the whole root window of that size.
testing::AssertionResult DesktopRectIsTheRoot(int width, int height, RECT* rect) {
    if (!GetWindowRect(GetDesktopWindow(), rect)) {
        return testing::AssertionFailure() << "GetWindowRect of the desktop failed";
    }
    if (rect->left != 0 || rect->top != 0 || rect->right != width || rect->bottom != height) {
        return testing::AssertionFailure()
               << "the desktop rect is " << rect->left << "," << rect->top << " to " << rect->right
               << "," << rect->bottom << ", the root window 0,0 to " << width << "," << height;
    }
    return testing::AssertionSuccess();
}

// The message box's own screen only has to hold the box.
constexpr int BOX_SCREEN_W = 800;
constexpr int BOX_SCREEN_H = 600;
// Bounds that only keep a broken run from hanging.
constexpr double BOX_SHOW_SECONDS = 30.0;
constexpr double BOX_CLOSE_SECONDS = 20.0;

}  // namespace

TEST(Win32ShimsE2ETest, TheDesktopRectIsTheRootWindow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(RootWindowSize(&width, &height));
    RECT rect{};
    ASSERT_TRUE(DesktopRectIsTheRoot(width, height, &rect));

    RECT usable{};
    ASSERT_TRUE(GetUsableDesktopRect(&usable));
    EXPECT_GE(usable.left, rect.left);
    EXPECT_GE(usable.top, rect.top);
    EXPECT_LE(usable.right, rect.right);
    EXPECT_LE(usable.bottom, rect.bottom);
    EXPECT_GT(usable.right - usable.left, 0);

    CCDevice::overrideDPI(0);
    EXPECT_GT(CCDevice::getDPI(), 0);
}

// The box blocks whoever shows it, so a child process shows it, on an X server of this test's
// own, while this process waits for the box to be mapped and presses Return on it like a person:
// the pointer over the box (no window manager, so the keyboard follows the pointer), then a real
// key.
TEST(Win32ShimsE2ETest, TheMessageBoxShowsItsCaptionAndReturnsOkWhenDismissed) {
    // An earlier test of the same run may have started SDL video in this process, on another
    // display; the child would inherit it. Shut down, the child starts its own on our server.
    for (int round = 0; round < 8 && SDL_WasInit(SDL_INIT_VIDEO) != 0; ++round) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "SDL video of the test process stays up";
    PrivateXServer x(BOX_SCREEN_W, BOX_SCREEN_H);
    ASSERT_TRUE(x.started()) << x.error();

    const std::string caption = "Velorin notice " + std::to_string(::getpid());
    const std::string display = x.display();
    std::unique_ptr<ChildProcess> box = ChildProcess::forked([&] {
        ::setenv("DISPLAY", display.c_str(), 1);
        return MessageBoxW(nullptr, u"Welcome \u00FC\u20AC", Utf8ToUtf16(caption).c_str(),
                           MB_TASKMODAL | MB_ICONINFORMATION);
    });
    // The box takes no TERM: a box that is given up on is killed at once.
    box->setStopGraceSeconds(0.0);
    ASSERT_GT(box->pid(), 0) << "the message box process " << box->describe();

    // Windows are listed from their creation on; input reaches one only once it is mapped.
    const std::string mappedBox = "a mapped window titled \"" + caption + "\"";
    std::optional<engine_test::XWindowState> shown;
    std::string ended;
    ASSERT_TRUE(waitFor(mappedBox, BOX_SHOW_SECONDS,
                        [&] {
                            shown = x.viewableWindow([&](const engine_test::XWindow& window) {
                                return window.name == caption;
                            });
                            if (!box->running()) {
                                ended = "the message box process " + box->describe();
                            } else if (!x.gone().empty()) {
                                ended = x.gone();
                            }
                            return shown.has_value() || !ended.empty();
                        }))
        << "; the message box process " << box->describe();
    ASSERT_TRUE(shown.has_value()) << ended << " before " << mappedBox << " appeared";

    const CommandResult pointed = x.run({"xdotool", "mousemove", std::to_string(shown->centreX()),
                                         std::to_string(shown->centreY())});
    ASSERT_TRUE(pointed.succeeded()) << pointed.summary();
    const CommandResult pressed = x.run({"xdotool", "key", "Return"});
    ASSERT_TRUE(pressed.succeeded()) << pressed.summary();

    const testing::AssertionResult closed =
        waitFor("the message box process to end after Return on its mapped window",
                BOX_CLOSE_SECONDS, [&] { return !box->running(); });
    if (!closed) {
        box->stop();
        FAIL() << closed.message() << "; it was killed";
    }
    const std::string server = x.gone();
    EXPECT_EQ(box->exitCode(), 1) << "the message box process " << box->describe()
                                  << "; 1 is IDOK, 0 a box that could not be shown"
                                  << (server.empty() ? "" : "; " + server);
}

// The monitors as the X server of the test run reports them (one screen, one monitor), the one
// chosen and the desktop rectangle that follows from it.
TEST(MonitorsE2ETest, TheDesktopRectIsTheCoveredMonitor) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(RootWindowSize(&width, &height));

    const std::vector<MONITOR> monitors = ListMonitors();
    ASSERT_EQ(monitors.size(), 1u) << DescribeMonitors(monitors);
    EXPECT_EQ(monitors[0].x, 0);
    EXPECT_EQ(monitors[0].y, 0);
    EXPECT_EQ(monitors[0].width, width);
    EXPECT_EQ(monitors[0].height, height);
    EXPECT_EQ(monitors[0].workWidth, width) << "no window manager: the whole monitor is free";

    EXPECT_FALSE(CoverMonitor(1)) << "there is no second monitor";
    ASSERT_TRUE(CoverMonitor(0));
    MONITOR covered;
    ASSERT_TRUE(CoveredMonitor(&covered));
    EXPECT_EQ(covered.width, width);
    RECT rect{};
    ASSERT_TRUE(DesktopRectIsTheRoot(width, height, &rect));
    RECT usable{};
    ASSERT_TRUE(GetUsableDesktopRect(&usable));
    EXPECT_EQ(usable.right, width);
    EXPECT_EQ(usable.bottom, height);
}
