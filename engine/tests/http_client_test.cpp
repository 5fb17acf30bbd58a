// CCHttpClient against real transfers: each test starts its own news-server on a free loopback
// port (bounded in requests and time) and drives delivery through the director's scheduler.
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/CCImage.h"
#include "engine/testing/LoopbackSockets.h"
#include "http_client_fixture.h"
#include "picture_bombs.h"

using namespace cc;
using namespace http_client_test;

namespace {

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
        {"redirect with user and password", redirect("http://user:secret@127.0.0.1:{port}/banner.png"), "/page.html", false, 302, "Redirect to an address with user information refused", &none, 0},
        {"redirect with a user only", redirect("http://user@127.0.0.1:{port}/banner.png"), "/page.html", false, 302, "Redirect to an address with user information refused", &none, 0},
        {"redirect with userinfo, scheme-relative", redirect("//user:secret@127.0.0.1:{port}/banner.png"), "/page.html", false, 302, "Redirect to an address with user information refused", &none, 0},
        {"redirect to a file address", redirect("file:///etc/passwd"), "/page.html", false, 302, "file address refused", &none, 0},
        {"redirect loop", {"--redirect-first", "100", "--location", "/banner.png"}, "/banner.png", false, 302, "Too many redirects", &none, 0, 6},
        {"trickle past the whole-transfer limit", {"--mode", "trickle", "--delay-ms", "500"}, "/banner.png", false, 200, "imed out", &none, 0, 1, 1.0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.path) == "/outside.png" && !engine_test::SYMBOLIC_LINKS) {
            continue;  // no link could be made to lead outside the site
        }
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
    const engine_test::LoopbackSocket listener = engine_test::listenOnLoopback(0);
    ASSERT_TRUE(listener.valid());
    const std::uint16_t port = engine_test::portOf(listener);
    ASSERT_NE(port, 0);
    std::vector<engine_test::LoopbackSocket> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(engine_test::connectWithoutWaiting(port));
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/banner.png";
    const std::size_t fillersConnecting = engine_test::connectingTo(port);
    sendGet(url, m_target);
    ASSERT_TRUE(waitUntil([&] { return engine_test::connectingTo(port) > fillersConnecting; }))
        << "the client never started to connect";
    runWithHangGuard("destroyInstance while connecting", [] { CCHttpClient::destroyInstance(); });
    pumpSomeFrames(20);
    EXPECT_TRUE(m_target->responses.empty());
    EXPECT_EQ(m_target->retainCount(), 1u);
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

TEST_F(HttpClientShutdownTest, DestroyDuringATrickledTransferReturnsAndDeliversNothing) {
    // One byte every 2 s: the transfer keeps moving, so no read time-out ends it.
    NewsServerProcess* server =
        startServer({"--mode", "trickle", "--delay-ms", "2000", "--max-requests", "1"});
    ASSERT_NE(server, nullptr);
    sendGet(server->url("/banner.png"), m_target);
    ASSERT_TRUE(waitUntil([&] { return server->requestCount() == 1; }));
    runWithHangGuard("destroyInstance during a trickled transfer",
                     [] { CCHttpClient::destroyInstance(); });
    EXPECT_EQ(m_target->retainCount(), 1u) << "the request was not released by the shutdown";
    pumpSomeFrames(20);
    EXPECT_TRUE(m_target->responses.empty()) << "a response was delivered after the shutdown";
}

// What a body decoder did, shared with the test; it outlives whichever of the two ends last.
struct DecodeEvents {
    enum Outcome { kRunning, kDecoded, kGaveUp };
    std::atomic<bool> started{false};
    std::atomic<int> outcome{kRunning};
};

// A body whose decode takes long (a 4000 x 4000 progressive JPEG of 299 scans, just under the
// scan limit: seconds of work) is being decoded when the client is destroyed. The decode is
// cancelled: when destroyInstance returns, the decoder has returned without finishing its
// picture, and its response is never delivered. A shutdown that waited for the decode would find
// it finished.
TEST_F(HttpClientShutdownTest, DestroyDuringALongBodyDecodeCancelsTheDecode) {
    const picture_bombs::Bytes jpeg = picture_bombs::progressiveJpegWithScans(4000, 299);
    writeFile((m_root / "slow.jpg").string(), std::string(jpeg.begin(), jpeg.end()));
    NewsServerProcess* server = startServer({"--max-requests", "1"});
    ASSERT_NE(server, nullptr);
    auto events = std::make_shared<DecodeEvents>();
    auto* request = new CCHttpRequest();
    request->setUrl(server->url("/slow.jpg").c_str());
    request->setRequestType(CCHttpRequest::kHttpGet);
    request->setResponseCallback(m_target,
                                 callfuncND_selector(ResponseTarget::onHttpRequestCompleted));
    request->setBodyDecoder([events](const std::vector<char>& body,
                                     const std::atomic<bool>& cancelled) -> std::shared_ptr<void> {
        events->started = true;
        CCImage image;
        image.setCancelFlag(&cancelled);
        const bool decoded = image.initWithImageData(body.data(), static_cast<int>(body.size()));
        events->outcome = decoded ? DecodeEvents::kDecoded : DecodeEvents::kGaveUp;
        return nullptr;
    });
    CCHttpClient::getInstance()->send(request);
    request->release();
    ASSERT_TRUE(waitUntil([&] { return events->started.load(); }));
    runWithHangGuard("destroyInstance during a body decode",
                     [] { CCHttpClient::destroyInstance(); });
    EXPECT_EQ(DecodeEvents::kGaveUp, events->outcome.load())
        << "the shutdown waited for the decode to finish";
    EXPECT_EQ(m_target->retainCount(), 1u) << "the request was not released by the shutdown";
    pumpSomeFrames(20);
    EXPECT_TRUE(m_target->responses.empty()) << "a response was delivered after the shutdown";
}

}  // namespace
