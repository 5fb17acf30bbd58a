// The fixture of the CCHttpClient tests: real transfers to a news server of the test's own on a
// free loopback port (bounded in requests and time), delivered through the director's scheduler.
#pragma once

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

#include <gtest/gtest.h>

#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScheduler.h"
#include "engine/testing/LoopbackSockets.h"
#include "engine/testing/TestNewsServer.h"
#include "engine/testing/test_support.h"

namespace http_client_test {

using namespace cc;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous bounds that only guard against hangs; no assertion depends on how fast anything is.
const auto HANG_GUARD = std::chrono::seconds(30);
// Shorter than the connect time-out and the slow answers below: a shutdown that waited for them
// instead of aborting would trip it.
const auto SHUTDOWN_GUARD = std::chrono::seconds(15);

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

using NewsServerProcess = engine_test::TestNewsServer;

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

inline void sendGet(const std::string& url, ResponseTarget* target,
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
inline bool pumpUntil(const std::function<bool()>& done) {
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
inline bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + HANG_GUARD;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline void pumpSomeFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        CCDirector::sharedDirector()->getScheduler()->update(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Aborts the whole test run if `action` does not return within the hang guard: a hanging
// shutdown must fail loudly instead of stalling until the test runner's time-out.
inline void runWithHangGuard(const char* what, const std::function<void()>& action) {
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
        writeFile((m_root / "banner.png").string(),
                  std::string(PNG_BYTES.begin(), PNG_BYTES.end()));
        writeFile((m_root / "page.html").string(), PAGE_TEXT);
        // Outside the site root: the server must never hand it out.
        writeFile((m_dir / "secret.png").string(), std::string(PNG_BYTES.begin(), PNG_BYTES.end()));
        if (engine_test::SYMBOLIC_LINKS) {
            fs::create_symlink(m_dir / "secret.png", m_root / "outside.png");
        }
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
        m_servers.push_back(
            std::make_unique<NewsServerProcess>(m_root.string(), log.string(), args));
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

}  // namespace http_client_test
