// CCHttpClient against real transfers: each test starts its own news-server on a free loopback
// port (bounded in requests and time) and drives delivery through the director's scheduler.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScheduler.h"
#include "engine/testing/test_support.h"

using namespace cc;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous bounds that only guard against hangs; no assertion depends on how fast anything is.
const auto HANG_GUARD = std::chrono::seconds(30);
// Shorter than the connect time-out and the slow answers below: a shutdown that waited for them
// instead of aborting would trip it.
const auto SHUTDOWN_GUARD = std::chrono::seconds(15);
const char* const SERVER_MAX_SECONDS = "120";

// A valid 1 x 1 RGBA PNG.
const unsigned char SMALL_PNG[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};
const std::vector<char> PNG_BYTES(reinterpret_cast<const char*>(SMALL_PNG),
                                  reinterpret_cast<const char*>(SMALL_PNG) + sizeof(SMALL_PNG));
const char* const PAGE_TEXT = "<!DOCTYPE html><html><body>news</body></html>\n";

using engine_test::readFile;
using engine_test::writeFile;

// $VELORIN_BINARY_DIR/bin/news-server; without the variable, bin/ of the build folder that holds
// this test executable (<build>/engine/engine_tests).
std::string newsServerPath() {
    if (const char* binaryDir = std::getenv("VELORIN_BINARY_DIR")) {
        return std::string(binaryDir) + "/bin/news-server";
    }
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return (self.parent_path().parent_path() / "bin" / "news-server").string();
}

// One news-server child process. It dies with the test process (PR_SET_PDEATHSIG) and is bounded
// by --max-requests and --max-seconds, so a crashed test leaves nothing running for long.
class NewsServerProcess {
public:
    NewsServerProcess(const fs::path& root, const fs::path& log, std::vector<std::string> args)
        : m_log(log) {
        const std::string binary = newsServerPath();
        if (access(binary.c_str(), X_OK) != 0) {
            m_error = "news-server not found at " + binary;
            return;
        }
        std::vector<std::string> argv = {
            binary,  "--root",     root.string(),   "--port",          "0",
            "--log", log.string(), "--max-seconds", SERVER_MAX_SECONDS};
        argv.insert(argv.end(), args.begin(), args.end());
        m_process = std::make_unique<engine_test::ChildProcess>(argv);
        if (m_process->pid() <= 0) {
            m_error = "news-server could not be started (pipe or fork failed)";
            return;
        }
        const std::string line = m_process->firstLine(10.0);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.compare(0, prefix.size(), prefix) != 0) {
            m_error = "news-server did not report listening: '" + line + "'";
            return;
        }
        m_port = std::atoi(line.c_str() + prefix.size());
    }

    ~NewsServerProcess() { stop(); }

    bool ready() const { return m_port > 0; }
    const std::string& error() const { return m_error; }
    int port() const { return m_port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::string text = readFile(m_log);
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }
    std::size_t requestCount() const { return logLines().size(); }

    void stop() {
        if (m_process) {
            m_process->stop(SERVER_STOP_GRACE_SECONDS);
        }
    }

private:
    // How long a TERM-ed server may take before it is killed.
    static constexpr double SERVER_STOP_GRACE_SECONDS = 10.0;

    fs::path m_log;
    std::unique_ptr<engine_test::ChildProcess> m_process;
    int m_port = -1;
    std::string m_error;
};

// What a handler saw of one response, copied out of it during the call.
struct Seen {
    std::string tag;
    bool succeeded = false;
    int code = 0;
    std::string error;
    std::vector<char> body;
    unsigned int targetRetainCount = 0;
};

class ResponseTarget : public CCObject {
public:
    void onHttpRequestCompleted(CCNode* sender, void* data) {
        EXPECT_EQ(sender, nullptr);
        auto* response = static_cast<CCHttpResponse*>(data);
        ASSERT_NE(response, nullptr);
        Seen seen;
        seen.tag = response->getHttpRequest()->getTag();
        seen.succeeded = response->isSucceed();
        seen.code = response->getResponseCode();
        seen.error = response->getErrorBuffer();
        seen.body = *response->getResponseData();
        seen.targetRetainCount = retainCount();
        responses.push_back(seen);
        if (onResponse) {
            onResponse(response);
        }
    }

    std::vector<Seen> responses;
    std::function<void(CCHttpResponse*)> onResponse;
};

void sendGet(const std::string& url, ResponseTarget* target,
             CCHttpRequest::HttpRequestType type = CCHttpRequest::kHttpGet) {
    auto* request = new CCHttpRequest();
    request->setUrl(url.c_str());
    request->setRequestType(type);
    request->setResponseCallback(target,
                                 callfuncND_selector(ResponseTarget::onHttpRequestCompleted));
    request->setTag(url.c_str());
    CCHttpClient::getInstance()->send(request);
    request->release();
}

// Runs scheduler passes (which deliver responses) until `done` or the hang guard.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + HANG_GUARD;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        CCDirector::sharedDirector()->getScheduler()->update(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Waits without running the scheduler, so queued responses stay queued.
bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + HANG_GUARD;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void pumpSomeFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        CCDirector::sharedDirector()->getScheduler()->update(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// TCP sockets of this network namespace still connecting (SYN_SENT) to the port on 127.0.0.1.
std::size_t connectingTo(unsigned short port) {
    std::istringstream table(readFile("/proc/self/net/tcp"));
    std::string line;
    std::getline(table, line);  // the heading
    char wanted[32];
    std::snprintf(wanted, sizeof(wanted), "0100007F:%04X", port);
    std::size_t count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        count += remote == wanted && state == "02" ? 1 : 0;
    }
    return count;
}

// Aborts the whole test run if `action` does not return within the hang guard: a hanging
// shutdown must fail loudly instead of stalling until the test runner's time-out.
void runWithHangGuard(const char* what, const std::function<void()>& action) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, SHUTDOWN_GUARD, [&] { return done; })) {
            std::fprintf(stderr, "%s did not return: hang\n", what);
            std::abort();
        }
    });
    action();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_all();
    guard.join();
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = m_folder.path;
        m_root = m_dir / "site";
        fs::create_directories(m_root);
        writeFile(m_root / "banner.png", std::string(PNG_BYTES.begin(), PNG_BYTES.end()));
        writeFile(m_root / "page.html", PAGE_TEXT);
        // Outside the site root: the server must never hand it out.
        writeFile(m_dir / "secret.png", std::string(PNG_BYTES.begin(), PNG_BYTES.end()));
        fs::create_symlink(m_dir / "secret.png", m_root / "outside.png");
        m_target = new ResponseTarget();
    }

    void TearDown() override {
        CCHttpClient::destroyInstance();
        pumpSomeFrames(3);
        m_servers.clear();
        EXPECT_EQ(m_target->retainCount(), 1u) << "the client kept a request (and its target)";
        m_target->release();
        CCDirector::purgeSharedDirector();
    }

    // Starts a server; the test fails (not skips) when it cannot.
    NewsServerProcess* startServer(std::vector<std::string> args) {
        const fs::path log = m_dir / ("server-" + std::to_string(m_servers.size()) + ".log");
        m_servers.push_back(std::make_unique<NewsServerProcess>(m_root, log, std::move(args)));
        NewsServerProcess* server = m_servers.back().get();
        EXPECT_TRUE(server->ready()) << server->error();
        return server->ready() ? server : nullptr;
    }

    engine_test::TemporaryFolder m_folder{"http-client-test"};
    fs::path m_dir;
    fs::path m_root;
    ResponseTarget* m_target = nullptr;
    std::vector<std::unique_ptr<NewsServerProcess>> m_servers;
};

TEST_F(HttpClientTest, OneRequestPerFaultMode) {
    const std::vector<char> none;
    const std::vector<char> page(PAGE_TEXT, PAGE_TEXT + std::strlen(PAGE_TEXT));
    struct Case {
        const char* name;
        std::vector<std::string> serverArgs;
        const char* path;
        bool succeeded;
        int code;
        const char* errorContains;      // on failure; never empty
        const std::vector<char>* body;  // exact body on success, null: checked below by size
        std::size_t bodySize;
        std::size_t requests = 1;         // that the server saw
        double transferLimitSeconds = 0;  // 0: the client's default
    };
    const std::vector<std::string> redirectOnce = {"--redirect-first", "1", "--location"};
    auto redirect = [&](const char* location) {
        std::vector<std::string> args = redirectOnce;
        args.push_back(location);
        return args;
    };
    // clang-format off
    const Case cases[] = {
        {"ok png",          {"--mode", "ok"}, "/banner.png", true, 200, "", &PNG_BYTES, 0},
        {"ok html",         {"--mode", "ok"}, "/page.html", true, 200, "", &page, 0},
        {"ok missing file", {"--mode", "ok"}, "/missing.png", false, 404, "HTTP status 404", &none, 0},
        {"ok dot-dot",      {"--mode", "ok"}, "/%2e%2e/secret.png", false, 404, "HTTP status 404", &none, 0},
        {"ok double slash", {"--mode", "ok"}, "//etc/hostname", false, 404, "HTTP status 404", &none, 0},
        {"ok symlink out",  {"--mode", "ok"}, "/outside.png", false, 404, "HTTP status 404", &none, 0},
        {"404",             {"--mode", "404"}, "/banner.png", false, 404, "HTTP status 404", &none, 0},
        {"500",             {"--mode", "500"}, "/banner.png", false, 500, "HTTP status 500", &none, 0},
        {"html200",         {"--mode", "html200"}, "/banner.png", true, 200, "", nullptr, 0},
        {"truncated-png",   {"--mode", "truncated-png"}, "/banner.png", false, 200, "transfer closed with", &none, 0},
        {"not-image",       {"--mode", "not-image"}, "/banner.png", true, 200, "", nullptr, 4096},
        {"slow",            {"--mode", "slow", "--delay-ms", "300"}, "/banner.png", true, 200, "", &PNG_BYTES, 0},
        {"close-mid-body",  {"--mode", "close-mid-body"}, "/banner.png", false, 200, "transfer closed with", &none, 0},
        {"redirect, same host, path only", redirect("/banner.png"), "/page.html", true, 200, "", &PNG_BYTES, 0, 2},
        {"redirect, same host and port", redirect("http://127.0.0.1:{port}/banner.png"), "/page.html", true, 200, "", &PNG_BYTES, 0, 2},
        {"redirect to another host", redirect("http://localhost:{port}/banner.png"), "/page.html", false, 302, "another host or port refused: localhost:", &none, 0},
        {"redirect to another port", redirect("http://127.0.0.1:1/banner.png"), "/page.html", false, 302, "another host or port refused: 127.0.0.1:1", &none, 0},
        {"redirect to a file address", redirect("file:///etc/passwd"), "/page.html", false, 302, "file address refused", &none, 0},
        {"redirect loop", {"--redirect-first", "100", "--location", "/banner.png"}, "/banner.png", false, 302, "Too many redirects", &none, 0, 6},
        {"trickle past the whole-transfer limit", {"--mode", "trickle", "--delay-ms", "500"}, "/banner.png", false, 200, "imed out", &none, 0, 1, 1.0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.serverArgs;
        args.insert(args.end(), {"--max-requests", "10"});
        NewsServerProcess* server = startServer(args);
        ASSERT_NE(server, nullptr);
        CCHttpClient::getInstance()->setTimeoutForTransfer(
            c.transferLimitSeconds > 0 ? c.transferLimitSeconds : 120.0);
        m_target->responses.clear();
        sendGet(server->url(c.path), m_target);
        ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
        pumpSomeFrames(3);
        ASSERT_EQ(m_target->responses.size(), 1u);
        const Seen& seen = m_target->responses[0];
        EXPECT_EQ(seen.tag, server->url(c.path));
        EXPECT_EQ(seen.succeeded, c.succeeded);
        EXPECT_EQ(seen.code, c.code);
        if (c.succeeded) {
            EXPECT_EQ(seen.error, "");
            if (c.body) {
                EXPECT_EQ(seen.body, *c.body);
            } else if (c.bodySize) {
                EXPECT_EQ(seen.body.size(), c.bodySize);
            } else {
                EXPECT_EQ(
                    std::string(seen.body.begin(), seen.body.end()).rfind("<!DOCTYPE html", 0), 0u);
            }
        } else {
            EXPECT_FALSE(seen.error.empty());
            EXPECT_NE(seen.error.find(c.errorContains), std::string::npos) << seen.error;
        }
        EXPECT_EQ(server->requestCount(), c.requests);
        server->stop();
    }
}

TEST_F(HttpClientTest, ProxyVariablesNeverApplyToLoopbackAddresses) {
    // Nothing listens on the proxy's port: a request sent through it would fail.
    NewsServerProcess* gone = startServer({"--max-requests", "1"});
    ASSERT_NE(gone, nullptr);
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(gone->port());
    gone->stop();
    NewsServerProcess* server = startServer({"--max-requests", "4"});
    ASSERT_NE(server, nullptr);
    struct Case {
        const char* name;
        const char* noProxy;  // null: unset
        std::string url;
    };
    const std::string port = std::to_string(server->port());
    const Case cases[] = {
        {"no no_proxy of the user's", nullptr, server->url("/banner.png")},
        {"the user's own no_proxy list", "example.com,.internal", server->url("/banner.png")},
        {"localhost by name", "example.com", "http://localhost:" + port + "/banner.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_test::ScopedEnvironment http("http_proxy", deadProxy);
        engine_test::ScopedEnvironment all("ALL_PROXY", deadProxy);
        std::optional<engine_test::ScopedEnvironment> noProxy;
        if (c.noProxy) {
            noProxy.emplace("no_proxy", c.noProxy);
        }
        m_target->responses.clear();
        sendGet(c.url, m_target);
        ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
        EXPECT_TRUE(m_target->responses[0].succeeded) << m_target->responses[0].error;
        EXPECT_EQ(m_target->responses[0].body, PNG_BYTES);
    }
    EXPECT_EQ(server->requestCount(), 3u);
}

TEST_F(HttpClientTest, ProxyVariablesApplyToRemoteAddresses) {
    // In a network of its own with only a loopback, so that a remote address can reach nothing
    // but the stand-in proxy even if the proxy settings were ignored.
    const std::string privateNetwork = engine_test::EnterPrivateNetwork();
    ASSERT_TRUE(privateNetwork.empty()) << privateNetwork;
    // The news server stands in for the proxy: a remote address must reach it, and only it.
    NewsServerProcess* proxy = startServer({"--mode", "404", "--max-requests", "1"});
    ASSERT_NE(proxy, nullptr);
    engine_test::ScopedEnvironment http("http_proxy", proxy->url(""));
    engine_test::ScopedEnvironment noProxy("no_proxy", "example.com");
    sendGet("http://192.0.2.1/img_news_zarim.png", m_target);
    ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
    EXPECT_EQ(m_target->responses[0].code, 404);
    ASSERT_EQ(proxy->requestCount(), 1u);
    EXPECT_NE(proxy->logLines()[0].find("GET "), std::string::npos) << proxy->logLines()[0];
}

TEST_F(HttpClientTest, FailFirstThenServeEndsWithSuccessWhenRetriedFromTheHandler) {
    NewsServerProcess* server = startServer({"--fail-first", "3", "--max-requests", "10"});
    ASSERT_NE(server, nullptr);
    // Resend from inside the delivery, as the news panel does.
    m_target->onResponse = [this](CCHttpResponse* response) {
        if (!response->isSucceed()) {
            sendGet(response->getHttpRequest()->getTag(), m_target);
        }
    };
    sendGet(server->url("/banner.png"), m_target);
    ASSERT_TRUE(pumpUntil(
        [&] { return !m_target->responses.empty() && m_target->responses.back().succeeded; }));
    pumpSomeFrames(3);
    ASSERT_EQ(m_target->responses.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("attempt " + std::to_string(i + 1));
        EXPECT_FALSE(m_target->responses[i].succeeded);
        EXPECT_EQ(m_target->responses[i].code, 500);
        EXPECT_EQ(m_target->responses[i].error, "HTTP status 500");
    }
    EXPECT_EQ(m_target->responses[3].code, 200);
    EXPECT_EQ(m_target->responses[3].body, PNG_BYTES);
    EXPECT_EQ(server->requestCount(), 4u);
}

TEST_F(HttpClientTest, RequestsThatNeverReachAServerFailWithAnErrorText) {
    NewsServerProcess* server = startServer({"--max-requests", "1"});
    ASSERT_NE(server, nullptr);
    const std::string refusedUrl = server->url("/banner.png");
    server->stop();  // nothing listens on its port any more
    struct Case {
        const char* name;
        std::string url;
        CCHttpRequest::HttpRequestType type;
    };
    const Case cases[] = {
        {"connection refused", refusedUrl, CCHttpRequest::kHttpGet},
        {"unknown request type", refusedUrl, CCHttpRequest::kHttpUnkown},
        {"not an address", "this is not a url", CCHttpRequest::kHttpGet},
        {"protocol not allowed", "file:///etc/passwd", CCHttpRequest::kHttpGet},
        {"empty address", "", CCHttpRequest::kHttpGet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_target->responses.clear();
        sendGet(c.url, m_target, c.type);
        ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
        const Seen& seen = m_target->responses[0];
        EXPECT_FALSE(seen.succeeded);
        EXPECT_EQ(seen.code, 0);
        EXPECT_FALSE(seen.error.empty());
        EXPECT_TRUE(seen.body.empty());
    }
}

TEST_F(HttpClientTest, BodyOverTheCapFailsWithTheSizeError) {
    struct Case {
        const char* name;
        const char* mode;
        std::size_t cap;
        bool succeeded;
    };
    const Case cases[] = {
        // Announced by Content-Length.
        {"announced larger than the cap", "ok", sizeof(SMALL_PNG) - 1, false},
        {"exactly the cap", "ok", sizeof(SMALL_PNG), true},
        // Chunked, no length announced: counted while receiving.
        {"chunked past the cap", "close-mid-body", 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewsServerProcess* server = startServer({"--mode", c.mode, "--max-requests", "2"});
        ASSERT_NE(server, nullptr);
        CCHttpClient::getInstance()->setMaxBodyBytes(c.cap);
        m_target->responses.clear();
        sendGet(server->url("/banner.png"), m_target);
        ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
        const Seen& seen = m_target->responses[0];
        EXPECT_EQ(seen.succeeded, c.succeeded);
        if (c.succeeded) {
            EXPECT_EQ(seen.body, PNG_BYTES);
        } else {
            EXPECT_NE(seen.error.find("exceeded the limit of " + std::to_string(c.cap) + " bytes"),
                      std::string::npos)
                << seen.error;
            EXPECT_TRUE(seen.body.empty());
        }
        server->stop();
    }
}

TEST_F(HttpClientTest, AnAnswerThatStallsLongerThanTheReadTimeoutFails) {
    NewsServerProcess* server =
        startServer({"--mode", "slow", "--delay-ms", "20000", "--max-requests", "1"});
    ASSERT_NE(server, nullptr);
    CCHttpClient::getInstance()->setTimeoutForRead(1);
    sendGet(server->url("/banner.png"), m_target);
    ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
    const Seen& seen = m_target->responses[0];
    EXPECT_FALSE(seen.succeeded);
    EXPECT_EQ(seen.code, 0);
    EXPECT_FALSE(seen.error.empty());
    EXPECT_EQ(server->requestCount(), 1u);
}

TEST_F(HttpClientTest, RequestsRunInOrderOfSending) {
    NewsServerProcess* server = startServer({"--max-requests", "3"});
    ASSERT_NE(server, nullptr);
    const char* const paths[] = {"/page.html", "/banner.png", "/missing.png"};
    for (const char* path : paths) {
        sendGet(server->url(path), m_target);
    }
    ASSERT_TRUE(pumpUntil([&] { return m_target->responses.size() == 3; }));
    const std::vector<std::string> log = server->logLines();
    ASSERT_EQ(log.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(m_target->responses[i].tag, server->url(paths[i]));
        EXPECT_NE(log[i].find(std::string(" GET ") + paths[i] + " "), std::string::npos) << log[i];
    }
}

TEST_F(HttpClientTest, TheRequestKeepsItsTargetRetainedUntilDelivery) {
    NewsServerProcess* server = startServer({"--max-requests", "1"});
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(m_target->retainCount(), 1u);
    sendGet(server->url("/banner.png"), m_target);
    // Our own reference on the request is gone; the client's keeps the request and its target.
    EXPECT_EQ(m_target->retainCount(), 2u);
    ASSERT_TRUE(waitUntil([&] { return server->requestCount() == 1; }));
    EXPECT_EQ(m_target->retainCount(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
    EXPECT_EQ(m_target->responses[0].targetRetainCount, 2u) << "released before the handler ran";
    EXPECT_EQ(m_target->retainCount(), 1u) << "still held after delivery";
}

// Two servers make "the first response is queued" observable: the worker performs requests in
// order, so once the second (slow) server has seen its request, the first one's response has
// been handed to the scheduler.
class HttpClientShutdownTest : public HttpClientTest {
protected:
    void sendQueuedAndSlow() {
        m_quick = startServer({"--max-requests", "1"});
        m_slow = startServer({"--mode", "slow", "--delay-ms", "60000", "--max-requests", "1"});
        ASSERT_NE(m_quick, nullptr);
        ASSERT_NE(m_slow, nullptr);
        sendGet(m_quick->url("/banner.png"), m_target);
        sendGet(m_slow->url("/banner.png"), m_target);
        ASSERT_TRUE(waitUntil([&] { return m_slow->requestCount() == 1; }));
        EXPECT_EQ(m_target->retainCount(), 3u);  // two requests in the client's hands
    }

    NewsServerProcess* m_quick = nullptr;
    NewsServerProcess* m_slow = nullptr;
};

TEST_F(HttpClientShutdownTest, DestroyDuringASlowTransferReturnsAndDeliversNothing) {
    sendQueuedAndSlow();
    if (HasFatalFailure()) {
        return;
    }
    runWithHangGuard("destroyInstance during a slow transfer",
                     [] { CCHttpClient::destroyInstance(); });
    EXPECT_EQ(m_target->retainCount(), 1u) << "requests not released by the shutdown";
    pumpSomeFrames(20);
    EXPECT_TRUE(m_target->responses.empty()) << "a response was delivered after the shutdown";
    // Harmless a second time, and a new client works afterwards.
    CCHttpClient::destroyInstance();
    sendGet(m_quick->url("/banner.png"), m_target);  // its budget is spent: refused or 503
    ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
    EXPECT_FALSE(m_target->responses[0].succeeded);
}

TEST_F(HttpClientShutdownTest, DestroyWhileConnectingReturns) {
    // A loopback socket that listens with a full accept queue and never accepts: further
    // connection attempts stay unanswered, so the transfer sits in its connect phase.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fillers.push_back(filler);
    }
    const std::string url =
        "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/banner.png";
    const std::size_t fillersConnecting = connectingTo(ntohs(address.sin_port));
    sendGet(url, m_target);
    ASSERT_TRUE(waitUntil([&] {
        return connectingTo(ntohs(address.sin_port)) > fillersConnecting;
    })) << "the client never started to connect";
    runWithHangGuard("destroyInstance while connecting", [] { CCHttpClient::destroyInstance(); });
    pumpSomeFrames(20);
    EXPECT_TRUE(m_target->responses.empty());
    EXPECT_EQ(m_target->retainCount(), 1u);
    for (int filler : fillers) {
        close(filler);
    }
    close(listener);
}

TEST_F(HttpClientShutdownTest, PurgingTheDirectorStopsTheClientBeforeItsSchedulerGoes) {
    sendQueuedAndSlow();
    if (HasFatalFailure()) {
        return;
    }
    // The worker hands responses to the director's scheduler, so purging the director stops the
    // client first: the queued response and the slow transfer in flight are both released, and
    // nothing is delivered.
    runWithHangGuard("purging the director", [] { CCDirector::purgeSharedDirector(); });
    EXPECT_EQ(m_target->retainCount(), 1u) << "a request was not released";
    runWithHangGuard("destroyInstance after the purge", [] { CCHttpClient::destroyInstance(); });
    EXPECT_EQ(m_target->retainCount(), 1u);
    pumpSomeFrames(20);
    EXPECT_TRUE(m_target->responses.empty());
}

}  // namespace
