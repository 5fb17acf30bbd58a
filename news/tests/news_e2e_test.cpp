// The program end to end: its own X server (1280 x 720), the demo news server at the address the
// build points to, a stand-in xdg-open first on PATH that records the addresses it is given. The
// banner shows, pressing it opens the news page and closes the panel, the info button brings the
// panel back, link buttons do nothing under the veil and open their page once it is closed, and
// Escape during a slow download ends the program at once with code 0.
//
// The test moves into a network namespace of its own where it can, so that the fixed port of the
// built-in addresses cannot clash with other servers on the machine.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "engine/render/CCImage.h"
#include "news/tests/NewsTestSupport.h"

using namespace cc;
using engine_test::ChildProcess;
using engine_test::readFile;
using news_test::EnvironmentFolder;
using news_test::NEWS_SERVER;
namespace fs = std::filesystem;

namespace {

constexpr int SCREEN_W = 1280;
constexpr int SCREEN_H = 720;

// Where the panel and buttons are on a 1280 x 720 screen (view coordinates, top-left origin):
// the panel picture is scaled to three quarters of the height, the buttons by 0.5 x 1280 / 1152.
const double PANEL_SCALE = 0.75 * SCREEN_H / 1360;
const int CLOSE_X = static_cast<int>(SCREEN_W / 2 + (1284 - 700) * PANEL_SCALE);
const int CLOSE_Y = static_cast<int>(SCREEN_H / 2 - (1267 - 680) * PANEL_SCALE);
const double BUTTON_SCALE = 0.5 * SCREEN_W / 1152;
const int INFO_XY = static_cast<int>(46 * BUTTON_SCALE);
const int LOGO_X = static_cast<int>(SCREEN_W - 140 * BUTTON_SCALE);
const int LOGO_Y = static_cast<int>(95 * BUTTON_SCALE);
// A point of the banner away from the indicator in the centre.
const int PROBE_X = static_cast<int>(SCREEN_W / 2 - 0.2 * SCREEN_H);
const int PROBE_Y = static_cast<int>(SCREEN_H / 2 - 0.1 * SCREEN_H);

// The port of a built-in address on 127.0.0.1, or 0 when it points elsewhere.
int LoopbackPort(const std::string& url) {
    const std::string prefix = "http://127.0.0.1:";
    if (url.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    return std::atoi(url.c_str() + prefix.size());
}

// A private loopback: a new network namespace with lo up. False when not permitted.
bool EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return false;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

class NewsE2ETest : public testing::Test {
protected:
    void SetUp() override {
        m_port = LoopbackPort(NEWS_IMAGE_URL);
        if (m_port == 0) {
            GTEST_SKIP() << "the build's news address is not on 127.0.0.1: " << NEWS_IMAGE_URL;
        }
        m_private = EnterPrivateNetwork();
        m_dir = fs::path(testing::TempDir()) / ("news-e2e-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "bin");
        fs::create_directories(m_dir / "data" / "velorin-lighting");
        // The first-run notice has been seen.
        std::ofstream(m_dir / "data" / "velorin-lighting" / "UserDefault.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<userDefaultRoot><seen_info>true</seen_info></userDefaultRoot>\n";
        m_opened = (m_dir / "opened.txt").string();
        const fs::path opener = m_dir / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_opened << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        startXServer();
    }
    void TearDown() override {
        m_program.reset();
        m_server.reset();
        m_x.reset();
        if (!m_dir.empty()) {
            fs::remove_all(m_dir);
        }
    }

    // Xvfb picks a free display number itself and reports it on its standard output, so tests
    // running side by side never end up on each other's screens.
    void startXServer() {
        m_x = std::make_unique<ChildProcess>(std::vector<std::string>{
            "Xvfb", "-displayfd", "1", "-screen", "0",
            std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24", "-nolisten", "tcp"});
        const std::string number = m_x->firstLine(15.0);
        if (number.empty() || !m_x->running()) {
            m_display.clear();
            return;
        }
        m_display = ":" + number;
    }
    void startServer(std::vector<std::string> mode) {
        mode.insert(mode.end(), {"--max-requests", "20"});
        m_server = std::make_unique<NEWS_SERVER>((m_dir / "server.log").string(), mode, m_port);
    }
    void startProgram() {
        const std::string path = "PATH=" + (m_dir / "bin").string() + ":" + getenv("PATH");
        m_program = std::make_unique<ChildProcess>(
            std::vector<std::string>{EnvironmentFolder("VELORIN_BINARY_DIR") +
                                     "/bin/velorin-lighting"},
            std::vector<std::string>{"DISPLAY=" + m_display,
                                     "XDG_DATA_HOME=" + (m_dir / "data").string(), path},
            (m_dir / "program.log").string());
    }
    // Runs a helper program on our X server and waits for it (bounded).
    int x(std::vector<std::string> argv) {
        ChildProcess tool(argv, {"DISPLAY=" + m_display});
        return tool.waitForExit(10.0);
    }
    void click(int vx, int vy) {
        x({"xdotool", "mousemove", std::to_string(vx), std::to_string(vy), "click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    // Takes a screenshot (kept beside the test's output as NAME.png) and decodes it.
    bool shot(const std::string& name, CCImage* image) {
        const std::string file = (m_dir / (name + ".png")).string();
        if (x({"import", "-window", "root", file}) != 0) {
            return false;
        }
        const std::string keep = testing::TempDir() + "/news-e2e-" + name + ".png";
        fs::copy_file(file, keep, fs::copy_options::overwrite_existing);
        const std::string bytes = readFile(file);
        return image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()));
    }
    static int red(const CCImage& image, int vx, int vy) {
        const int stride = image.hasAlpha() ? 4 : 3;
        return image.getData()[(static_cast<std::size_t>(vy) * image.getWidth() + vx) * stride];
    }
    // The banner's warm colours at the probe point, the veil over the info button's white glyph.
    struct Screen {
        bool ok = false;
        bool banner = false;
        bool veiled = false;
    };
    Screen look(const std::string& name) {
        CCImage image;
        Screen screen;
        if (shot(name, &image) && image.getWidth() == SCREEN_W && image.getHeight() == SCREEN_H) {
            screen.ok = true;
            screen.banner = red(image, PROBE_X, PROBE_Y) > 100;
            screen.veiled = red(image, INFO_XY, INFO_XY) < 200;
        }
        return screen;
    }
    std::string opened() const { return readFile(m_opened); }

    int m_port = 0;
    bool m_private = false;
    fs::path m_dir;
    std::string m_opened;
    std::string m_display;
    std::unique_ptr<ChildProcess> m_x;
    std::unique_ptr<NEWS_SERVER> m_server;
    std::unique_ptr<ChildProcess> m_program;
};

}  // namespace

TEST_F(NewsE2ETest, BannerLinkButtonsAndInfoThroughTheRealServer) {
    ASSERT_FALSE(m_display.empty()) << "no X server could be started";
    startServer({"--mode", "ok"});
    ASSERT_TRUE(m_server->ready()) << m_server->error() << (m_private ? "" : " (shared loopback)");
    startProgram();

    // The banner shows once downloaded and the splash (2 s) has gone.
    Screen screen;
    ASSERT_TRUE(WaitFor(
        [&] {
            screen = look("banner");
            return screen.ok && screen.banner;
        },
        20.0))
        << readFile((m_dir / "program.log").string());
    EXPECT_TRUE(screen.veiled);
    EXPECT_EQ(1u, m_server->requestCount());

    // Under the veil the logo button does nothing.
    click(LOGO_X, LOGO_Y);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ("", opened());

    // The banner opens the news page and closes the panel.
    click(SCREEN_W / 2, SCREEN_H / 2);
    EXPECT_TRUE(WaitFor([&] { return !opened().empty(); }, 10.0));
    EXPECT_EQ(std::string(NEWS_LINK_URL) + "\n", opened());
    screen = look("after-banner");
    EXPECT_TRUE(screen.ok);
    EXPECT_FALSE(screen.veiled);

    // The info button brings it back with the banner; the close hot spot closes it.
    click(INFO_XY, INFO_XY);
    screen = look("shown-again");
    EXPECT_TRUE(screen.veiled);
    EXPECT_TRUE(screen.banner);
    click(CLOSE_X, CLOSE_Y);
    screen = look("closed");
    EXPECT_FALSE(screen.veiled);
    EXPECT_EQ(std::string(NEWS_LINK_URL) + "\n", opened());

    // Now the logo button opens the home page.
    click(LOGO_X, LOGO_Y);
    EXPECT_TRUE(WaitFor([&] { return news_test::Lines(opened()).size() >= 2; }, 10.0));
    EXPECT_EQ(std::string(NEWS_LINK_URL) + "\n" + HOME_PAGE_URL + "\n", opened());

    x({"xdotool", "mousemove", std::to_string(SCREEN_W / 2), std::to_string(SCREEN_H - 20), "key",
       "Escape"});
    EXPECT_EQ(0, m_program->waitForExit(10.0));
    EXPECT_EQ(1u, m_server->requestCount());
}

TEST_F(NewsE2ETest, EscapeDuringASlowDownloadEndsAtOnce) {
    ASSERT_FALSE(m_display.empty()) << "no X server could be started";
    startServer({"--mode", "slow", "--delay-ms", "60000"});
    ASSERT_TRUE(m_server->ready()) << m_server->error();
    startProgram();
    ASSERT_TRUE(WaitFor([&] { return m_server->requestCount() >= 1; }, 20.0));
    // Past the splash, with the download still hanging.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_TRUE(m_program->running());
    x({"xdotool", "mousemove", std::to_string(SCREEN_W / 2), std::to_string(SCREEN_H - 20), "key",
       "Escape"});
    EXPECT_EQ(0, m_program->waitForExit(5.0)) << readFile((m_dir / "program.log").string());
}
