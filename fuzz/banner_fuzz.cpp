// Fuzz harness: the banner path end to end. A server of the harness's own on 127.0.0.1 (a port the
// kernel picks) answers every connection with the input's bytes, raw: status line, headers and
// body as a news server would send them. The scene layer's news request goes through the
// engine's HTTP client, the response handler decodes and places the banner on the panel, in a
// real window (a GL context, so that the banner's texture is made). Bounded: the client's
// transfer limit is a few seconds and the harness gives up (and aborts) if the layer is not idle
// well within libFuzzer's own time-out.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/base/CCLog.h"
#include "engine/base/CCObject.h"
#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCMenu.h"
#include "engine/nodes/CCMenuItem.h"
#include "engine/nodes/CCScheduler.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "lighting/HelloWorld.h"
#include "news/NewsOrder.h"
#include "news/NewsPanelGeometry.h"
#include "news/testing/BannerMenu.h"

using namespace cc;

namespace {

// Well below libFuzzer's -timeout (20 s in scripts/fuzz and scripts/fuzz-replay): a response
// that keeps the layer busy longer is a hang of ours, not of the harness.
constexpr double SETTLE_SECONDS = 12.0;
constexpr double TRANSFER_SECONDS = 4.0;
// What the server reads of a request before it answers; the client's requests are far smaller.
constexpr std::size_t MAX_REQUEST_BYTES = 64 * 1024;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "banner_fuzz: %s\n", what);
        std::abort();
    }
}

// Answers every connection with the current response bytes, then closes its side.
class RAW_SERVER {
public:
    RAW_SERVER() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        Check(m_listener >= 0, "no socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        Check(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::listen(m_listener, 16) == 0 &&
                  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0,
              "cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
        m_thread.detach();  // lives as long as the process
    }
    int Port() const { return m_port; }
    void SetResponse(std::vector<char> bytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_response = std::move(bytes);
    }
    unsigned Connections() const { return m_connections.load(); }
    void ResetConnections() { m_connections = 0; }

private:
    void Serve() {
        for (;;) {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                continue;
            }
            ++m_connections;
            Answer(connection);
            ::close(connection);
        }
    }
    // Reads the request head (bounded in bytes and time), then sends the response.
    void Answer(int connection) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos &&
               request.size() < MAX_REQUEST_BYTES) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 2000) <= 0) {
                return;
            }
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) {
                return;
            }
            request.append(buffer, static_cast<std::size_t>(count));
        }
        std::vector<char> response;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            response = m_response;
        }
        std::size_t sent = 0;
        while (sent < response.size()) {
            const ssize_t count =
                ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) {
                return;  // the client gave up (a limit it enforces)
            }
            sent += static_cast<std::size_t>(count);
        }
        ::shutdown(connection, SHUT_WR);
        // Let the client read to the end before the close, so that no reset cuts the answer short.
        pollfd readable{connection, POLLIN, 0};
        while (::poll(&readable, 1, 2000) > 0 && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<char> m_response;
    std::atomic<unsigned> m_connections{0};
    std::thread m_thread;
};

// The scene layer with only its news part built (no light maps, no splash), as the program
// builds it, and the members the checks look at.
class BANNER_PROBE : public HelloWorld {
public:
    using HelloWorld::newsPanel;
    using HelloWorld::updateNewsIndicator;
    void BuildPanel() {
        CCLayer::init();
        setUpNewsPanelVeil();
        setUpNewsPanel();
        // The retries' clock stands still: the first retry goes out at once, as in the program,
        // and the next one never comes due.
        newsPanel.Retry().SetClock([] { return 1000.0; });
        newsPanel.Retry().SetJitter([] { return 0.0; });
    }
    bool Downloading() const { return newsDownloading; }
    CCSprite* Background() const { return newsBackground; }
    CCSprite* Indicator() const { return activityIndicator; }
    CCMenu* Banner() const { return news_test::BannerMenuOf(newsBackground); }
};

RAW_SERVER* server = nullptr;

}  // namespace

// The window's start-up leaves an allocation of the session bus library unfreed (SDL asks it
// about the screen saver once); nothing of ours is in it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Loopback is reached directly whatever the proxy settings say; none are inherited anyway.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
        unsetenv(name);
    }
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    if (view == nullptr) {
        std::fprintf(stderr, "banner_fuzz: no window (%s); run it under an X server\n",
                     CCEGLView::lastCreationError());
        std::exit(2);
    }
    view->setFrameSize(1280, 720);
    view->setDesignResolutionSize(1280, 720, kResolutionShowAll);
    CCDirector::sharedDirector()->setOpenGLView(view);
    CCFileUtils::sharedFileUtils()->setResourceRoot(VELORIN_FUZZ_ASSET_DIR);
    CCFileUtils::sharedFileUtils()->addSearchPath("720");
    server = new RAW_SERVER();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    server->SetResponse(std::vector<char>(data, data + size));
    server->ResetConnections();
    unsigned deliveries = 0;
    unsigned refusals = 0;
    SetLogListener([&](const std::string& line) {
        deliveries += line.compare(0, 15, "response code: ") == 0 ? 1 : 0;
        refusals += line.compare(0, 15, "Banner refused:") == 0 ? 1 : 0;
    });

    BANNER_PROBE* layer = new BANNER_PROBE();
    layer->BuildPanel();
    Check(layer->Background() != nullptr && layer->Indicator() != nullptr,
          "the panel picture and the indicator did not load");
    const unsigned idle = layer->retainCount();
    CCHttpClient::getInstance()->setTimeoutForConnect(static_cast<int>(TRANSFER_SECONDS));
    CCHttpClient::getInstance()->setTimeoutForRead(static_cast<int>(TRANSFER_SECONDS));
    CCHttpClient::getInstance()->setTimeoutForTransfer(TRANSFER_SECONDS);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(server->Port()) + "/img_news_zarim.png";
    layer->sendNewsRequest(url.c_str());
    // Every request in flight holds the layer: back at its own references, nothing more comes.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(SETTLE_SECONDS);
    while (layer->retainCount() != idle) {
        Check(std::chrono::steady_clock::now() < deadline,
              "the news request did not settle within its bound");
        CCDirector::sharedDirector()->getScheduler()->update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SetLogListener({});
    // A banner that arrived goes up over the indicator steps (frames) that follow.
    for (int step = 0; step < 100000 && layer->newsPanel.Uploading(); ++step) {
        layer->updateNewsIndicator(0.0f);
    }
    Check(!layer->newsPanel.Uploading(), "the banner's upload never ended");

    // One delivery, or two when the first failed (its retry goes out at once, maybe over the
    // same connection when the first answer left it open).
    Check(deliveries == 1 || deliveries == 2, "not one response and at most one retry");
    Check(server->Connections() >= 1, "the request never reached the server");
    Check(refusals <= 1, "more than one refusal line");
    CCMenu* banner = layer->Banner();
    if (banner != nullptr) {
        // Placed: the download is over, the indicator gone, the banner centred and within the
        // banner area.
        Check(!layer->Downloading() && layer->Indicator() == nullptr && refusals == 0,
              "a banner was placed but the download goes on");
        const CCSize background = layer->Background()->getContentSize();
        Check(banner->getPosition().x == background.width * 0.5f &&
                  banner->getPosition().y == background.height * 0.5f,
              "the banner is not centred on the panel");
        Check(banner->getTouchPriority() == NEWS_MENU_TOUCH_PRIORITY &&
                  banner->getChildrenCount() == 1,
              "the banner menu is not the one item at the panel's priority");
        CCNode* item = banner->getChildren()[0];
        const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
        const CCSize size = item->getContentSize();
        Check(item->getScaleX() <= 1.0f && item->getScaleY() <= 1.0f && size.width > 0.0f &&
                  size.height > 0.0f &&
                  size.width * item->getScaleX() <= NEWS_BANNER_AREA_WIDTH / scale + 0.5f &&
                  size.height * item->getScaleY() <= NEWS_BANNER_AREA_HEIGHT / scale + 0.5f,
              "the banner does not fit the banner area");
    } else {
        Check(layer->Downloading() && layer->Indicator() != nullptr &&
                  layer->Indicator()->getParent() == layer->Background(),
              "no banner, yet the download looks finished");
    }
    layer->release();
    CCHttpClient::destroyInstance();
    CCPoolManager::sharedPoolManager()->pop();
    return 0;
}
