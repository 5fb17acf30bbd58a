// libcurl is opened by the HTTP client's worker when the first request comes, not at launch, and a
// library that cannot be opened fails the request (with one log line saying why) instead of the
// program. Each test needs a process of its own (ctest runs every test in one): a request made
// by an earlier test in the same process leaves libcurl mapped.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../http_client_fixture.h"
#include "engine/base/CCLog.h"
#include "engine/nodes/CCScene.h"
#include "engine/platform/CCEGLView.h"
#include "platform/HttpLibrary.h"

using namespace cc;
using namespace http_client_test;

namespace {

// Whether a file whose name contains `name` is mapped into this process.
bool mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class HttpLibraryTest : public HttpClientTest {
protected:
    void TearDown() override {
        SetLogListener({});
        HttpClientTest::TearDown();
        SetHttpLibraryFileForTesting("");
    }

    // Every log line from now on (they are logged on this, the main, thread).
    void captureLog() {
        SetLogListener([this](const std::string& line) { m_log.push_back(line); });
    }

    std::vector<std::string> m_log;
};

TEST_F(HttpLibraryTest, LibcurlIsOpenedByTheWorkerOnTheFirstRequest) {
    NewsServerProcess* server = startServer({"--max-requests", "1"});
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(mapped("libc.so")) << "the maps cannot be read";
    EXPECT_FALSE(mapped("libcurl")) << "libcurl is in the process at launch";
    // The client itself, made and set up as the program does it before its first frame, does not
    // load it either.
    CCHttpClient* client = CCHttpClient::getInstance();
    client->setTimeoutForConnect(10);
    client->setTimeoutForRead(10);
    pumpSomeFrames(3);
    EXPECT_FALSE(mapped("libcurl")) << "making the client loaded libcurl";
    sendGet(server->url("/banner.png"), m_target);
    // Loaded without the main thread's help: the scheduler is not run while it waits.
    EXPECT_TRUE(waitUntil([] { return mapped("libcurl"); }))
        << "the worker did not load libcurl for the request";
    ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
    ASSERT_EQ(m_target->responses.size(), 1u);
    EXPECT_TRUE(m_target->responses[0].succeeded) << m_target->responses[0].error;
    EXPECT_EQ(m_target->responses[0].body, PNG_BYTES);
}

TEST_F(HttpLibraryTest, AFailedLoadFailsTheRequestWithOneLogLineAndTheNextTriesAgain) {
    NewsServerProcess* server = startServer({"--max-requests", "4"});
    ASSERT_NE(server, nullptr);
    struct Case {
        const char* name;
        const char* file;     // what the load opens in place of libcurl
        const char* because;  // in the error text and the log line
    };
    const Case cases[] = {
        {"library missing", "libvelorin-no-such-http-library.so.4", "cannot open shared object"},
        // A library that opens but has none of libcurl's functions.
        {"function missing", "libm.so.6", "undefined symbol: curl_global_init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetHttpLibraryFileForTesting(c.file);
        m_target->responses.clear();
        m_log.clear();
        captureLog();
        sendGet(server->url("/banner.png"), m_target);
        ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
        pumpSomeFrames(3);
        SetLogListener({});
        ASSERT_EQ(m_target->responses.size(), 1u);
        const Seen& seen = m_target->responses[0];
        EXPECT_FALSE(seen.succeeded);
        EXPECT_EQ(seen.code, 0);
        const std::string named = std::string("Could not load ") + c.file + ": ";
        EXPECT_EQ(seen.error.rfind(named, 0), 0u) << seen.error;
        EXPECT_NE(seen.error.find(c.because), std::string::npos) << seen.error;
        std::vector<std::string> lines;
        for (const std::string& line : m_log) {
            if (line.find(named) != std::string::npos) {
                lines.push_back(line);
            }
        }
        ASSERT_EQ(lines.size(), 1u) << "one log line for the failed load";
        EXPECT_NE(lines[0].find(c.because), std::string::npos) << lines[0];
        EXPECT_EQ(server->requestCount(), 0u) << "a transfer was made without libcurl";
    }
    // The same client's next request loads the library and succeeds.
    SetHttpLibraryFileForTesting("");
    m_target->responses.clear();
    sendGet(server->url("/banner.png"), m_target);
    ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
    ASSERT_EQ(m_target->responses.size(), 1u);
    EXPECT_TRUE(m_target->responses[0].succeeded) << m_target->responses[0].error;
    EXPECT_EQ(server->requestCount(), 1u);
}

TEST_F(HttpLibraryTest, ARequestMadeBeforeTheFirstFrameIsTransferredAfterIt) {
    // As the program's banner request: sent while the scene is set up, before the view has
    // shown anything. Loading libcurl beside the first frame would delay that frame.
    NewsServerProcess* server = startServer({"--max-requests", "1"});
    ASSERT_NE(server, nullptr);
    CCEGLViewProtocol view;
    view.setFrameSize(320, 240);
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(&view);
    director->runWithScene(CCScene::create());
    ASSERT_EQ(director->getPresentedFrames(), 0u);
    sendGet(server->url("/banner.png"), m_target);
    pumpSomeFrames(3);  // scheduler passes that present nothing
    // Long enough for a worker let go at once to have loaded the library (a few ms).
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < until && !mapped("libcurl")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(mapped("libcurl")) << "libcurl was loaded before the first frame";
    EXPECT_EQ(server->requestCount(), 0u);
    EXPECT_TRUE(m_target->responses.empty());
    // The first frame: presented; the next pass lets the worker load and transfer.
    EXPECT_TRUE(director->mainLoop());
    ASSERT_GE(director->getPresentedFrames(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
    EXPECT_TRUE(mapped("libcurl"));
    ASSERT_EQ(m_target->responses.size(), 1u);
    EXPECT_TRUE(m_target->responses[0].succeeded) << m_target->responses[0].error;
    EXPECT_EQ(server->requestCount(), 1u);
    CCHttpClient::destroyInstance();
    director->setOpenGLView(nullptr);
}

TEST_F(HttpLibraryTest, AShutdownRightAfterTheFirstSendEndsCleanly) {
    // The worker may be opening the library when the client is destroyed: the destructor waits
    // for it and releases the request without delivering.
    NewsServerProcess* server = startServer({"--max-requests", "1"});
    ASSERT_NE(server, nullptr);
    sendGet(server->url("/banner.png"), m_target);
    runWithHangGuard("destroyInstance", [] { CCHttpClient::destroyInstance(); });
    pumpSomeFrames(3);
    EXPECT_TRUE(m_target->responses.empty());
}

}  // namespace
