// The program end to end: its own X server (1280 x 720), the demo news server at the address the
// build points to, a stand-in xdg-open first on PATH that records the addresses it is given. The
// banner shows, pressing it opens the news page and closes the panel, the info button brings the
// panel back, link buttons do nothing under the veil and open their page once it is closed, and
// Escape during a slow download ends the program at once with code 0, and Escape or SIGTERM while
// the banner decodes or trickles in ends it without waiting for either.
//
// The built-in addresses have a fixed port on 127.0.0.1, so the test runs in a network namespace
// of its own, where nothing else listens; it fails when it cannot enter one. Its X server stays
// outside (see SetUp). Every wait is bounded and waits for what it checks: a picture on the
// screen, a recorded address, a request count, the program's end. A step that runs out of time,
// or finds the program or its X server gone, fails with a line naming it.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/render/CCImage.h"
#include "engine/testing/ChildProcess.h"
#include "engine/testing/PrivateNetwork.h"
#include "engine/testing/PrivateXServer.h"
#include "news/LinkButtonGeometry.h"
#include "news/NewsAddresses.h"
#include "news/NewsPanelGeometry.h"
#include "news/testing/NewsTestSupport.h"
#include "picture_bombs.h"

using namespace cc;
using engine_test::ChildProcess;
using engine_test::CommandResult;
using engine_test::PrivateXServer;
using engine_test::readFile;
using news_test::EnvironmentFolder;
using news_test::NEWS_SERVER;
namespace fs = std::filesystem;

namespace {

constexpr int SCREEN_W = 1280;
constexpr int SCREEN_H = 720;

// Where the panel and buttons are on a 1280 x 720 screen (view coordinates, top-left origin), by
// the program's own geometry: the panel picture is scaled to its fraction of the height around
// the centre; the buttons' centres come from the function the program places them by (the info
// and logo buttons sit at offset 0 in their corners).
const double PANEL_SCALE =
    static_cast<double>(NEWS_BACKGROUND_HEIGHT_FRACTION) * SCREEN_H / NEWS_BACKGROUND_HEIGHT;
const int CLOSE_X =
    static_cast<int>(SCREEN_W / 2 + (NEWS_CLOSE_SPOT_X - NEWS_BACKGROUND_WIDTH / 2) * PANEL_SCALE);
const int CLOSE_Y =
    static_cast<int>(SCREEN_H / 2 - (NEWS_CLOSE_SPOT_Y - NEWS_BACKGROUND_HEIGHT / 2) * PANEL_SCALE);
const float BUTTON_SCALE = LinkButtonDesktopScale(SCREEN_W);
const int INFO_XY = static_cast<int>(
    LinkButtonCentreInset(LINK_BUTTON_PICTURE_SIZE * BUTTON_SCALE, 0, BUTTON_SCALE));
const int LOGO_X = static_cast<int>(
    SCREEN_W - LinkButtonCentreInset(LOGO_BUTTON_PICTURE_WIDTH * BUTTON_SCALE, 0, BUTTON_SCALE));
const int LOGO_Y = static_cast<int>(
    LinkButtonCentreInset(LOGO_BUTTON_PICTURE_HEIGHT * BUTTON_SCALE, 0, BUTTON_SCALE));
// A point of the banner away from the indicator in the centre.
const int PROBE_X = static_cast<int>(SCREEN_W / 2 - 0.2 * SCREEN_H);
const int PROBE_Y = static_cast<int>(SCREEN_H / 2 - 0.1 * SCREEN_H);
// Red of the info button's white glyph: near black during the splash (the table is not drawn
// yet), about half under the veil, full once the panel is closed.
constexpr int GLYPH_DRAWN = 60;
constexpr int GLYPH_UNVEILED = 200;

// Bounds that only keep a broken run from hanging.
constexpr double WINDOW_SECONDS = 20.0;
constexpr double BANNER_SECONDS = 30.0;
constexpr double STEP_SECONDS = 10.0;
constexpr double ESCAPE_SECONDS = 5.0;

// The port of a built-in address on 127.0.0.1, or 0 when it points elsewhere.
int LoopbackPort(const std::string& url) {
    const std::string prefix = "http://127.0.0.1:";
    if (url.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    return std::atoi(url.c_str() + prefix.size());
}

class NewsE2ETest : public testing::Test {
protected:
    void SetUp() override {
        m_port = LoopbackPort(NEWS_IMAGE_URL);
        if (m_port == 0) {
            GTEST_SKIP() << "the build's news address is not on 127.0.0.1: " << NEWS_IMAGE_URL;
        }
        // The X server starts before the move, in the machine's network namespace: Xvfb picks its
        // display number by the abstract sockets free there, and a namespace has its own, so one
        // started inside would take a number that a server outside already has. Programs inside
        // reach it through its socket file.
        m_x = std::make_unique<PrivateXServer>(SCREEN_W, SCREEN_H);
        ASSERT_TRUE(m_x->started()) << m_x->error();
        // Never the machine's shared loopback: another server on the fixed port would answer.
        const std::string privateNetwork = engine_test::EnterPrivateNetwork();
        ASSERT_TRUE(privateNetwork.empty()) << privateNetwork;
        m_dir = fs::path(testing::TempDir()) / ("news-e2e-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "bin");
        fs::create_directories(m_dir / "data" / "velorin-lighting");
        // The first-run notice has been seen.
        std::ofstream(m_dir / "data" / "velorin-lighting" / "UserDefault.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<userDefaultRoot><seen_info>true</seen_info></userDefaultRoot>\n";
        m_opened = (m_dir / "opened.txt").string();
        news_test::WriteRecordingOpener((m_dir / "bin").string(), m_opened);
    }
    void TearDown() override {
        m_program.reset();
        m_server.reset();
        m_x.reset();
        if (m_dir.empty()) {
            return;
        }
        // A failed test keeps its folder (the program's and the server's logs, the screenshots),
        // and so does a passed one when VELORIN_E2E_KEEP=1, as with the end-to-end drivers.
        const char* keep = std::getenv("VELORIN_E2E_KEEP");
        if (HasFailure() || (keep != nullptr && std::string(keep) == "1")) {
            std::cerr << "logs and screenshots kept in " << m_dir.string() << "\n";
        } else {
            fs::remove_all(m_dir);
        }
    }

    void startServer(std::vector<std::string> mode, const std::string& root = "") {
        mode.insert(mode.end(), {"--max-requests", "20"});
        m_server = std::make_unique<NEWS_SERVER>(root.empty() ? NEWS_SERVER::SiteFolder() : root,
                                                 (m_dir / "server.log").string(), mode, m_port);
    }
    std::string programLog() const { return readFile((m_dir / "program.log").string()); }
    // Starts the program (with `environment` added to its own) and waits until its window is
    // mapped, so that input can reach it.
    testing::AssertionResult startProgram(const std::vector<std::string>& environment = {}) {
        const std::string path = "PATH=" + (m_dir / "bin").string() + ":" + getenv("PATH");
        std::vector<std::string> variables = {"DISPLAY=" + m_x->display(),
                                              "XDG_DATA_HOME=" + (m_dir / "data").string(), path};
        variables.insert(variables.end(), environment.begin(), environment.end());
        m_program = std::make_unique<ChildProcess>(
            std::vector<std::string>{EnvironmentFolder("VELORIN_BINARY_DIR") +
                                     "/bin/velorin-lighting"},
            variables, (m_dir / "program.log").string());
        return await("the program's window to be mapped", WINDOW_SECONDS, [&] {
            return m_x
                ->viewableWindow([](const engine_test::XWindow& window) {
                    return window.classHints.find("\"velorin-lighting\"") != std::string::npos;
                })
                .has_value();
        });
    }
    // What has ended that the test needs running; empty while all is up.
    std::string gone(bool programToo) {
        std::string x = m_x->gone();
        if (!x.empty()) {
            return x;
        }
        if (programToo && m_program && !m_program->running()) {
            return "the program " + m_program->describe() + "; its log:\n" + programLog();
        }
        return "";
    }
    // Waits (bounded) for `done`, giving up early when the X server, or with `programToo` the
    // program, has ended: the failure then says so.
    testing::AssertionResult await(const std::string& awaited, double seconds,
                                   const std::function<bool()>& done, bool programToo = true) {
        std::string ended;
        testing::AssertionResult result = engine_test::waitFor(awaited, seconds, [&] {
            if (done()) {
                return true;
            }
            ended = gone(programToo);
            return !ended.empty();
        });
        if (result && !ended.empty()) {
            return testing::AssertionFailure() << "while waiting for " << awaited << ": " << ended;
        }
        return result;
    }
    // Moves the pointer there and presses the left button, in one client so that the server
    // takes them in this order.
    testing::AssertionResult click(int vx, int vy) {
        const CommandResult done = m_x->run(
            {"xdotool", "mousemove", std::to_string(vx), std::to_string(vy), "click", "1"});
        if (!done.succeeded()) {
            return testing::AssertionFailure() << done.summary() << "; " << gone(true);
        }
        return testing::AssertionSuccess();
    }
    // Escape with the pointer over the program's window (the keyboard follows the pointer).
    testing::AssertionResult pressEscape() {
        const CommandResult done = m_x->run({"xdotool", "mousemove", std::to_string(SCREEN_W / 2),
                                             std::to_string(SCREEN_H - 20), "key", "Escape"});
        if (!done.succeeded()) {
            return testing::AssertionFailure() << done.summary() << "; " << gone(true);
        }
        return testing::AssertionSuccess();
    }
    // Waits for the program to end after Escape; its exit code, or -1 (reported) when it did not.
    int awaitEnd(double seconds) {
        const testing::AssertionResult ended = await(
            "the program to end after Escape", seconds, [&] { return !m_program->running(); },
            false);
        EXPECT_TRUE(ended) << "; the program " << m_program->describe() << "; its log:\n"
                           << programLog();
        return m_program->exitCode();
    }

    // Takes a screenshot (NAME.png in the test's folder, which a failed test keeps) and decodes it.
    bool shot(const std::string& name, CCImage* image) {
        const std::string file = (m_dir / (name + ".png")).string();
        if (!m_x->run({"import", "-window", "root", file}).succeeded()) {
            return false;
        }
        const std::string bytes = readFile(file);
        return image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()));
    }
    static int red(const CCImage& image, int vx, int vy) {
        const int stride = image.hasAlpha() ? 4 : 3;
        return image.getData()[(static_cast<std::size_t>(vy) * image.getWidth() + vx) * stride];
    }
    // What the screen shows: the table (past the splash), the veil over the info button's white
    // glyph, the banner's warm colours at the probe point.
    struct Screen {
        bool ok = false;
        bool table = false;
        bool veiled = false;
        bool banner = false;
    };
    Screen look(const std::string& name) {
        CCImage image;
        Screen screen;
        if (shot(name, &image) && image.getWidth() == SCREEN_W && image.getHeight() == SCREEN_H) {
            screen.ok = true;
            const int glyph = red(image, INFO_XY, INFO_XY);
            screen.table = glyph > GLYPH_DRAWN;
            screen.veiled = screen.table && glyph < GLYPH_UNVEILED;
            screen.banner = red(image, PROBE_X, PROBE_Y) > 100;
        }
        return screen;
    }
    // Waits until a screenshot shows what `wanted` asks for; `screen` is the last one taken.
    testing::AssertionResult awaitScreen(const std::string& name, const std::string& awaited,
                                         double seconds,
                                         const std::function<bool(const Screen&)>& wanted,
                                         Screen* screen) {
        testing::AssertionResult result = await(awaited, seconds, [&] {
            *screen = look(name);
            return screen->ok && wanted(*screen);
        });
        if (!result) {
            result << "; the program's log:\n" << programLog();
        }
        return result;
    }
    std::string opened() const { return readFile(m_opened); }

    int m_port = 0;
    fs::path m_dir;
    std::string m_opened;
    std::unique_ptr<PrivateXServer> m_x;
    std::unique_ptr<NEWS_SERVER> m_server;
    std::unique_ptr<ChildProcess> m_program;
};

}  // namespace

TEST_F(NewsE2ETest, BannerLinkButtonsAndInfoThroughTheRealServer) {
    startServer({"--mode", "ok"});
    ASSERT_TRUE(m_server->ready()) << m_server->error();
    ASSERT_TRUE(startProgram());
    const std::string news = std::string(NEWS_LINK_URL) + "\n";

    // The banner shows once downloaded and the splash (2 s) has gone.
    Screen screen;
    ASSERT_TRUE(awaitScreen(
        "banner", "the banner on the panel", BANNER_SECONDS,
        [](const Screen& s) { return s.banner; }, &screen));
    EXPECT_TRUE(screen.veiled);
    EXPECT_EQ(1u, m_server->requestCount());

    // Under the veil the logo button does nothing. The press on the banner that follows is
    // handled after it, so once the news page has been opened the logo press is done with, and
    // the news page must be all that was opened.
    ASSERT_TRUE(click(LOGO_X, LOGO_Y));
    ASSERT_TRUE(click(SCREEN_W / 2, SCREEN_H / 2));
    ASSERT_TRUE(await("the news page to be opened by the press on the banner", STEP_SECONDS,
                      [&] { return !opened().empty(); }));
    EXPECT_EQ(news, opened()) << "the logo button under the veil opened its page";
    ASSERT_TRUE(awaitScreen(
        "after-banner", "the panel to close after the press on the banner", STEP_SECONDS,
        [](const Screen& s) { return s.table && !s.veiled; }, &screen));

    // The info button brings it back with the banner; the close hot spot closes it.
    ASSERT_TRUE(click(INFO_XY, INFO_XY));
    ASSERT_TRUE(awaitScreen(
        "shown-again", "the panel with its banner to show again", STEP_SECONDS,
        [](const Screen& s) { return s.veiled && s.banner; }, &screen));
    ASSERT_TRUE(click(CLOSE_X, CLOSE_Y));
    ASSERT_TRUE(awaitScreen(
        "closed", "the panel to close through its close mark", STEP_SECONDS,
        [](const Screen& s) { return s.table && !s.veiled; }, &screen));

    // Now the logo button opens the home page. Its page coming after the news page alone also
    // shows that neither the logo press under the veil nor the close mark opened anything.
    ASSERT_TRUE(click(LOGO_X, LOGO_Y));
    ASSERT_TRUE(await("the home page to be opened by the logo button", STEP_SECONDS,
                      [&] { return news_test::Lines(opened()).size() >= 2; }));
    EXPECT_EQ(news + HOME_PAGE_URL + "\n", opened());

    ASSERT_TRUE(pressEscape());
    EXPECT_EQ(0, awaitEnd(STEP_SECONDS));
    EXPECT_EQ(1u, m_server->requestCount());
}

TEST_F(NewsE2ETest, EscapeDuringASlowDownloadEndsAtOnce) {
    startServer({"--mode", "slow", "--delay-ms", "60000"});
    ASSERT_TRUE(m_server->ready()) << m_server->error();
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(await("the banner request to reach the server", WINDOW_SECONDS,
                      [&] { return m_server->requestCount() >= 1; }));
    // Past the splash, with the download still hanging: the panel shows without its banner.
    Screen screen;
    ASSERT_TRUE(awaitScreen(
        "waiting", "the table under the veil, past the splash", BANNER_SECONDS,
        [](const Screen& s) { return s.veiled; }, &screen));
    EXPECT_FALSE(screen.banner);
    ASSERT_TRUE(pressEscape());
    EXPECT_EQ(0, awaitEnd(ESCAPE_SECONDS));
}

TEST_F(NewsE2ETest, TheLoopbackBannerArrivesWithAProxyVariableSet) {
    startServer({"--mode", "ok"});
    ASSERT_TRUE(m_server->ready()) << m_server->error();
    // Nothing listens on port 1 of the private network: whatever went to the proxy would fail.
    const std::string deadProxy = "http://127.0.0.1:1";
    ASSERT_TRUE(startProgram({"http_proxy=" + deadProxy, "HTTP_PROXY=" + deadProxy,
                              "all_proxy=" + deadProxy, "no_proxy=example.com"}));
    Screen screen;
    ASSERT_TRUE(awaitScreen(
        "proxy-banner", "the banner on the panel despite the proxy variables", BANNER_SECONDS,
        [](const Screen& s) { return s.banner; }, &screen));
    EXPECT_EQ(1u, m_server->requestCount());
    EXPECT_EQ(std::string::npos, programLog().find("response failed code")) << programLog();
    ASSERT_TRUE(pressEscape());
    EXPECT_EQ(0, awaitEnd(STEP_SECONDS));
}

// Quitting never waits for the banner: Escape or SIGTERM while the banner decodes (a 4000 x 4000
// progressive JPEG of 299 scans, just under the decoder's scan limit: about a second of work here,
// far more on a slow machine) or while its bytes trickle in (one every 2 s) ends the program with
// code 0, and the decode ends cancelled: the program did not wait for it to finish. A program
// that waited would log no cancel (its decode runs to its end first).
TEST_F(NewsE2ETest, QuittingNeverWaitsForTheBannerDecodeOrTransfer) {
    const picture_bombs::Bytes slowJpeg = picture_bombs::progressiveJpegWithScans(4000, 299);
    const fs::path site = m_dir / "slow-site";
    fs::copy(NEWS_SERVER::SiteFolder(), site, fs::copy_options::recursive);
    // The program finds the format from the first bytes, whatever the name says.
    engine_test::writeFile((site / "img_news_zarim.png").string(),
                           std::string(slowJpeg.begin(), slowJpeg.end()));
    struct Case {
        const char* name;
        bool duringDecode;  // else during the trickled transfer
        bool bySignal;      // SIGTERM, else Escape
    };
    const Case cases[] = {
        {"Escape during the decode", true, false},
        {"SIGTERM during the decode", true, true},
        {"Escape during a trickled transfer", false, false},
        {"SIGTERM during a trickled transfer", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer waits until the window is up, so that the decode starts after it.
        startServer(c.duringDecode
                        ? std::vector<std::string>{"--mode", "slow", "--delay-ms", "3000"}
                        : std::vector<std::string>{"--mode", "trickle", "--delay-ms", "2000"},
                    c.duringDecode ? site.string() : "");
        ASSERT_TRUE(m_server->ready()) << m_server->error();
        ASSERT_TRUE(startProgram());
        if (c.duringDecode) {
            ASSERT_TRUE(await("the banner's decode to start", BANNER_SECONDS, [&] {
                return programLog().find("Decoding the news banner: 4000x4000") !=
                       std::string::npos;
            }));
        } else {
            ASSERT_TRUE(await("the banner request to reach the server", WINDOW_SECONDS,
                              [&] { return m_server->requestCount() >= 1; }));
        }
        if (c.bySignal) {
            ASSERT_EQ(0, ::kill(m_program->pid(), SIGTERM)) << std::strerror(errno);
        } else {
            ASSERT_TRUE(pressEscape());
        }
        EXPECT_EQ(0, awaitEnd(STEP_SECONDS));
        const std::string log = programLog();
        if (c.duringDecode) {
            EXPECT_NE(std::string::npos, log.find("CCImage: JPEG: decode cancelled"))
                << "the program ended only after the decode had finished; its log:\n"
                << log;
        }
        EXPECT_EQ(std::string::npos, log.find(" completed")) << "a response was delivered:\n"
                                                             << log;
        m_program.reset();
        m_server.reset();
    }
}
