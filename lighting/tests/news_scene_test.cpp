// The scene layer's news handlers: the panel set-up, the indicator step, the response handler fed
// with made-up responses (log lines, retry, stall, banner), and whole downloads from the demo
// news server on a loopback port.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/CCLog.h"
#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCMenu.h"
#include "engine/nodes/CCMenuItem.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCScheduler.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/render/CCImage.h"
#include "engine/render/CCTextureCache.h"
#include "engine/testing/test_support.h"
#include "lighting/HelloWorld.h"
#include "news/ModalLayer.h"
#include "news/NewsAddresses.h"
#include "news/NewsPanel.h"
#include "news/testing/BannerMenu.h"
#include "news/testing/NewsTestSupport.h"
#include "news/testing/PngHeader.h"

using namespace cc;
using news_test::NEWS_SERVER;

namespace {

// Drives HelloWorld's news code from outside: the using-declarations republish the members the
// tests read or call, and the three methods build the panel, find the banner and step the upload.
// Tests create it with plain new, so they hold the first reference and have to release it, or hand
// it to a scene and then release it.
class NEWS_SCENE_PROBE : public HelloWorld {
public:
    using HelloWorld::activityIndicator;
    using HelloWorld::indicatorAngle;
    using HelloWorld::modalLayer;
    using HelloWorld::newsBackground;
    using HelloWorld::newsDownloading;
    using HelloWorld::newsPanel;
    using HelloWorld::setUpNewsPanel;
    using HelloWorld::setUpNewsPanelVeil;
    using HelloWorld::updateNewsIndicator;

    // The news part of init alone: no lighting, no splash, no request to the built-in address.
    void BuildPanel() {
        // Qualified on purpose: calling HelloWorld's own init would bring in everything besides
        // the news. The veil goes up before the panel because the news background becomes a child
        // of modalLayer.
        CCLayer::init();
        setUpNewsPanelVeil();
        setUpNewsPanel();
    }
    // The banner menu on the background, if any.
    CCMenu* Banner() const { return news_test::BannerMenuOf(newsBackground); }
    // Indicator steps (frames) until the arrived banner is placed, at most `limit`; the count.
    int StepUntilPlaced(int limit = 1000) {
        // Steps with zero elapsed time, so the indicator's angle stays put while the upload
        // advances. A result equal to the limit can mean the banner was never placed, so callers
        // check for the banner afterwards. If nothing is downloading, the result is 0.
        int steps = 0;
        while (newsDownloading && steps < limit) {
            updateNewsIndicator(0.0f);
            ++steps;
        }
        return steps;
    }
};

// A decoded picture of width x height pixels, every byte `value`, as the download's worker hands
// it over (rows prepared, reduced to the banner area) or, without `prepared`, as decoded only.
std::shared_ptr<NEWS_BANNER_PICTURE> RawPicture(int width, int height, unsigned char value,
                                                bool prepared) {
    // Builds the picture straight from raw RGBA bytes instead of a PNG, so a test controls its
    // exact size. The cast widens the product before it is multiplied out: 4000 x 4000 x 4 is
    // 64,000,000 bytes.
    auto picture = std::make_shared<NEWS_BANNER_PICTURE>();
    const std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, value);
    // The image's first reference stays with the picture; nothing here releases it.
    picture->image = new CCImage();
    if (!picture->image->initWithImageData(pixels.data(), static_cast<int>(pixels.size()),
                                           CCImage::kFmtRawData, width, height, 8)) {
        return nullptr;
    }
    // No decoder runs here, so the verdict that it would leave has to be written by hand.
    picture->verdict = NEWS_BANNER_PICTURE::DECODED;
    // Null means the image or its rows could not be made; callers assert on it before they attach
    // the picture.
    if (prepared && !PrepareNewsBannerRows(picture.get(), true)) {
        return nullptr;
    }
    return picture;
}

// Puts together a response as if the client had delivered it, without any network. The caller owns
// the returned reference and releases it once the handler has run.
CCHttpResponse* MakeResponse(const std::string& tag, bool succeeded, int code,
                             const std::string& error, const std::vector<char>& body) {
    CCHttpRequest* request = new CCHttpRequest();
    request->setTag(tag.c_str());
    request->setUrl(tag.c_str());
    CCHttpResponse* response = new CCHttpResponse(request);
    // Gives up this function's own reference, which leaves the request to the response that was
    // built around it.
    request->release();
    response->setSucceed(succeeded);
    response->setResponseCode(code);
    response->setErrorBuffer(error);
    *response->getResponseData() = body;
    // What the client's worker does with a successful body of the news request.
    if (succeeded) {
        // Decoding runs here at once, on the test's thread. A failed response gets no decoded
        // body. Tests that need a particular picture pass a dummy one-byte body and then replace
        // this result with setDecodedBody.
        response->setDecodedBody(DecodeNewsBanner(body));
    }
    return response;
}

// Compares whole lines, not parts of them, so a count of a fixed log line equals the number of
// times it was logged.
std::size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
    std::size_t count = 0;
    for (const std::string& each : lines) {
        count += each == line ? 1 : 0;
    }
    return count;
}

// Copies by iterator range, so the zero bytes inside a PNG survive the way from string to vector.
std::vector<char> FileBytes(const std::string& path) {
    const std::string text = engine_test::readFile(path);
    return std::vector<char>(text.begin(), text.end());
}

// Gives each test a fresh director, collects the log lines in a vector and runs the main-thread
// queue by hand. Since nothing else pumps that queue, an HTTP response reaches the layer only
// while a test is inside PumpUntil.
class NewsSceneTest : public testing::Test {
protected:
    void SetUp() override {
        // The view is a member of the fixture, so it outlives the director, which TearDown purges
        // before members are destroyed.
        engine_test::useFreshDirectorWithPlainView(m_view, 1280, 720);
        // The listener captures this fixture and must be detached in TearDown, or a later log line
        // would write into a destroyed object.
        SetLogListener([this](const std::string& line) { Record(line); });
    }
    void TearDown() override {
        // Detached first, so whatever the shutdown below logs is not recorded.
        SetLogListener(nullptr);
        // No delivery may outlive the director whose scheduler would run it.
        CCHttpClient::destroyInstance();
        CCDirector::purgeSharedDirector();
    }
    // Runs the main-thread queue (HTTP deliveries), and `step` with it, until `done` or
    // `seconds` have passed.
    template <typename Done>
    bool PumpUntil(
        Done done, double seconds, const std::function<void()>& step = [] {}) {
        // The condition is tested before the deadline, so one that already holds returns true
        // without a single pass, and one that comes true in the last pass still counts. The steady
        // clock keeps the time limit independent of changes to the system time.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Zero elapsed time: the pass is there to run queued deliveries, not to move timers
            // on.
            CCDirector::sharedDirector()->getScheduler()->update(0.0f);
            step();
            // Leaves the client's worker and the server time to work; at 5 ms a pass the loop
            // makes at most about 200 passes a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // A clock of the test's own for the layer's retries, and no jitter.
    void UseTestClock(NEWS_SCENE_PROBE* layer) {
        // The lambda reads the field afresh at each call, so a test moves time simply by adding to
        // now. With the jitter at zero the waits are exact and can be checked to within 10 ms.
        layer->newsPanel.Retry().SetClock([this] { return now; });
        layer->newsPanel.Retry().SetJitter([] { return 0.0; });
    }
    // Seconds on the retries' clock. It stands still unless a test adds to it, and it has no
    // effect before UseTestClock has been called.
    double now = 1000.0;
    std::string TempFile(const char* name) {
        // The process id keeps test processes that run side by side and share a temporary folder
        // from writing to the same file.
        return testing::TempDir() + "/news-scene-" + std::to_string(getpid()) + "-" + name;
    }
    // The system's own lines; the engine's (a picture it cannot find or decode) start "CC".
    void Record(const std::string& line) {
        // compare clips the range to the line's length, so an empty or one-character line is
        // simply unequal and gets recorded.
        if (line.compare(0, 2, "CC") != 0) {
            log.push_back(line);
        }
    }
    CCEGLViewProtocol m_view;
    // Recorded lines in order of arrival. Tests compare it whole, so a case that reuses the
    // fixture clears it first.
    std::vector<std::string> log;
};

}  // namespace

// Needs neither server nor textures: the panel is built and then turned, closed and shown through
// direct calls. The downloading flag comes from the set-up alone, since no request is sent.
TEST_F(NewsSceneTest, PanelSetUpAndIndicatorStep) {
    NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
    EXPECT_FALSE(layer->newsDownloading);
    layer->BuildPanel();
    ASSERT_NE(nullptr, layer->modalLayer);
    EXPECT_EQ(layer, layer->modalLayer->getParent());
    EXPECT_EQ(2, layer->modalLayer->getZOrder());
    EXPECT_EQ(1280.0f, layer->modalLayer->getContentSize().width);
    ASSERT_NE(nullptr, layer->newsBackground);
    EXPECT_EQ(layer->modalLayer, layer->newsBackground->getParent());
    EXPECT_TRUE(layer->newsDownloading);

    // One turn per second, only while downloading.
    struct Step {
        const char* name;
        bool downloading;
        float dt, angleAfter;
    };
    // The steps build on one another, at 360 degrees a second: 0.25 s gives 90, another 0.5 s adds
    // 180 for 270, and the next 0.5 s reaches 450, which wraps to 90. The last row clears the flag
    // and must leave the angle at 90.
    const Step steps[] = {
        {"a quarter second", true, 0.25f, 90},
        {"another half", true, 0.5f, 270},
        {"wraps", true, 0.5f, 90},
        {"stopped: nothing turns", false, 0.5f, 90},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        layer->newsDownloading = s.downloading;
        layer->updateNewsIndicator(s.dt);
        EXPECT_NEAR(s.angleAfter, layer->indicatorAngle, 1e-3f);
    }

    // Closing and showing again keeps one veil at z-order 2.
    layer->closeNews(nullptr);
    // The veil is read after it was taken off its parent, so the layer has to keep a reference of
    // its own; without one this pointer would dangle and showNews would have nothing to put back.
    EXPECT_EQ(nullptr, layer->modalLayer->getParent());
    layer->closeNews(nullptr);  // twice is harmless
    layer->showNews(nullptr);
    EXPECT_EQ(layer, layer->modalLayer->getParent());
    EXPECT_EQ(2, layer->modalLayer->getZOrder());
    layer->showNews(nullptr);
    unsigned int veils = 0;
    // Counts the veil among the children by pointer, because a second showNews that added it again
    // would leave the parent and z-order checks above satisfied.
    for (CCNode* child : layer->getChildren()) {
        veils += child == layer->modalLayer ? 1 : 0;
    }
    EXPECT_EQ(1u, veils);
    layer->release();
}

// Feeds the handler one made-up response per case, then lets the queue run until the layer's
// reference count shows that no request is left. The server's request count tells whether a retry
// went out.
TEST_F(NewsSceneTest, ResponsesThatEndWithoutABannerOrRetry) {
    // The server answers with an HTML page: a retry that reaches it leaves the panel stalled.
    NEWS_SERVER server(TempFile("server.log"), {"--mode", "html200", "--max-requests", "5"});
    ASSERT_TRUE(server.ready()) << server.error();
    const std::string url = server.url("/img_news_zarim.png");
    const std::string html = "<!DOCTYPE html><html><body>maintenance</body></html>";
    const std::vector<char> htmlBody(html.begin(), html.end());
    // The eight signature bytes of a PNG and one stray byte: it passes for a PNG by its start but
    // holds no header chunk to decode.
    const std::vector<char> notPng = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n', 'x'};

    struct Case {
        const char* name;
        std::string tag;
        bool succeeded;
        int code;
        const char* error;
        std::vector<char> body;
        std::vector<std::string> expectedLog;
        std::size_t requestsAfter;  // that the server saw once the case has settled
    };
    const std::string completed = url + " completed";
    // Unusable bodies with status 200 end without a retry, and among them the oversized header
    // alone adds a line of its own. At 4 bytes a pixel 60000 x 60000 would need 14.4 billion
    // bytes, so it has to be refused from the header, before any pixels are allocated. The failed
    // response is the one case that leads to another request.
    const Case cases[] = {
        {"200 with an empty body",
         url,
         true,
         200,
         "",
         {},
         {completed, "response code: 200, tag = " + url},
         0},
        {"200 with an HTML page",
         url,
         true,
         200,
         "",
         htmlBody,
         {completed, "response code: 200, tag = " + url},
         0},
        {"200 with a broken PNG",
         url,
         true,
         200,
         "",
         notPng,
         {completed, "response code: 200, tag = " + url},
         0},
        {"200 with a 60000 x 60000 PNG header",
         url,
         true,
         200,
         "",
         news_test::PngHeader(60000, 60000),
         {completed, "response code: 200, tag = " + url,
          "Banner refused: 60000x60000 is over the limit of 4096 pixels a side and 64 MB decoded"},
         0},
        {"empty tag: no completed line",
         "",
         true,
         200,
         "",
         htmlBody,
         {"response code: 200, tag = "},
         0},
        {"404 is retried once",
         url,
         false,
         404,
         "HTTP status 404",
         {},
         {completed, "response code: 404, tag = " + url, "response failed code",
          "error buffer: HTTP status 404", "For now we just resend the request"},
         1},
    };
    // One server serves all cases and its count keeps growing, so each case is measured from the
    // total the previous one left.
    std::size_t requestsBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
        layer->BuildPanel();
        // Taken before any request exists. A request in flight adds one reference, so a return to
        // this number means that none is outstanding.
        const unsigned int idle = layer->retainCount();
        log.clear();
        CCHttpResponse* response = MakeResponse(c.tag, c.succeeded, c.code, c.error, c.body);
        layer->onHttpRequestCompleted(nullptr, response);
        response->release();
        // The handler logs before it returns and the queue has not been pumped yet, so the lines
        // of a retry's own response cannot be mixed in here.
        EXPECT_EQ(c.expectedLog, log);
        // A retry goes to the server and comes back as an HTML page; nothing follows it.
        const std::size_t expected = requestsBefore + c.requestsAfter;
        EXPECT_TRUE(PumpUntil([&] { return server.requestCount() >= expected; }, 20.0));
        if (c.requestsAfter > 0) {
            // The retry's HTML answer logs two lines, the completed line and the response code.
            // For the 404 case that makes 5 + 2 = 7.
            EXPECT_TRUE(PumpUntil([&] { return log.size() >= c.expectedLog.size() + 2; }, 20.0))
                << "the retry's response was not delivered";
        }
        // Every request holds the layer: once it is back to its own references, none is in
        // flight and none can follow.
        EXPECT_TRUE(PumpUntil([&] { return layer->retainCount() == idle; }, 20.0));
        EXPECT_FALSE(layer->newsPanel.Retry().Waiting());
        // Tested for equality, and only after the references are back, so one request too many
        // fails here although the wait above accepts it.
        EXPECT_EQ(expected, server.requestCount());
        requestsBefore = server.requestCount();
        // A stalled panel still counts as downloading: the flag is cleared when a banner is
        // placed, not when a response arrives.
        EXPECT_TRUE(layer->newsDownloading);
        EXPECT_EQ(nullptr, layer->Banner());
        layer->release();
    }

    // No response object at all: nothing, not even a log line.
    NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
    layer->BuildPanel();
    log.clear();
    layer->onHttpRequestCompleted(nullptr, nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(layer->newsDownloading);
    layer->release();
}

// Checks the timing of the retries against a clock moved by hand: the first goes out at once, the
// following ones after 0.5, 1, 2 and 4 seconds. Reference counts show the moment of sending
// without waiting for the server.
TEST_F(NewsSceneTest, FailuresAreRetriedWithABackOff) {
    NEWS_SERVER server(TempFile("backoff.log"), {"--mode", "404", "--max-requests", "10"});
    ASSERT_TRUE(server.ready()) << server.error();
    const std::string url = server.url("/img_news_zarim.png");
    const std::vector<std::string> failureLines = {
        url + " completed", "response code: 404, tag = " + url, "response failed code",
        "error buffer: HTTP status 404", "For now we just resend the request"};
    // Logged once per failed response, so its count in the log is the number of failures delivered
    // so far.
    const std::string resend = failureLines.back();
    NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
    layer->BuildPanel();
    UseTestClock(layer);
    const unsigned int idle = layer->retainCount();
    layer->sendNewsRequest(url.c_str());
    // The first failure is retried at once; the second then waits.
    ASSERT_TRUE(PumpUntil([&] { return CountOf(log, resend) == 2; }, 20.0));
    EXPECT_EQ(2u, server.requestCount());
    std::vector<std::string> expectedLog = failureLines;
    // Two failures make ten lines, compared in full, so a line too many or out of order between
    // the two attempts is noticed.
    expectedLog.insert(expectedLog.end(), failureLines.begin(), failureLines.end());
    EXPECT_EQ(expectedLog, log);

    const double waits[] = {0.5, 1, 2, 4};
    // The first request and its immediate retry are already behind; after the four waits the total
    // is 6, below the server's limit of 10.
    std::size_t attempts = 2;
    for (double wait : waits) {
        SCOPED_TRACE("wait " + std::to_string(wait));
        ASSERT_TRUE(layer->newsPanel.Retry().Waiting());
        EXPECT_EQ(idle, layer->retainCount()) << "a request in flight while waiting";
        // Closing and showing the panel while waiting changes nothing; the indicator turns.
        layer->closeNews(nullptr);
        layer->showNews(nullptr);
        const float angle = layer->indicatorAngle;
        // Stops 10 ms short of the wait. For the first one the clock goes from 1000 to 1000.49,
        // where nothing may be sent, and then to 1000.50, where the next step has to send.
        now += wait - 0.01;
        layer->updateNewsIndicator(0.25f);
        // The fmod handles the full turn: the four passes expect 90, 180, 270 and then 360 wrapped
        // to 0.
        EXPECT_NEAR(std::fmod(angle + 90.0f, 360.0f), layer->indicatorAngle, 1e-3f);
        EXPECT_EQ(idle, layer->retainCount()) << "sent before its wait was over";
        now += 0.01;
        // The indicator's step is also what sends a retry that has come due, so a panel whose
        // indicator is no longer stepped would stop retrying. The extra reference appears within
        // this call, before any answer can be delivered.
        layer->updateNewsIndicator(0.0f);
        EXPECT_EQ(idle + 1, layer->retainCount()) << "not sent once its wait was over";
        ++attempts;
        ASSERT_TRUE(PumpUntil([&] { return CountOf(log, resend) == attempts; }, 20.0));
        EXPECT_EQ(attempts, server.requestCount());
        // Five lines for each attempt and nothing else, 30 after the last wait; closing, showing
        // and turning must not log.
        EXPECT_EQ(attempts * failureLines.size(), log.size());
    }
    EXPECT_TRUE(layer->newsDownloading);
    layer->release();
}

// Guards the layer's lifetime: a request takes a reference as it is sent and gives it back after
// delivery, so the handler cannot run on a layer its owner has released meanwhile.
TEST_F(NewsSceneTest, RequestHoldsTheLayerUntilDelivered) {
    NEWS_SERVER server(TempFile("hold.log"), {"--mode", "html200", "--max-requests", "1"});
    ASSERT_TRUE(server.ready()) << server.error();
    NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
    layer->BuildPanel();
    const unsigned int before = layer->retainCount();
    layer->sendNewsRequest(server.url("/img_news_zarim.png").c_str());
    EXPECT_EQ(before + 1, layer->retainCount());
    ASSERT_TRUE(PumpUntil([&] { return layer->retainCount() == before; }, 20.0));
    // The handler has run by the time the reference is back, so its first line is already there;
    // at() would throw on an empty log instead of reading past its end.
    EXPECT_EQ(server.url("/img_news_zarim.png") + " completed", log.at(0));
    layer->release();
}

namespace {

// In a real window with the generated assets, so the pictures load and textures can be made.
class NewsSceneGLTest : public NewsSceneTest {
protected:
    // Replaces the base set-up instead of calling it, because the director needs the real window
    // as its view rather than m_view. Director and file utilities are purged first, so no state of
    // an earlier test is carried over. The asset folder and search path have to be in place before
    // a test builds a panel, which loads its pictures.
    void SetUp() override {
        CCDirector::purgeSharedDirector();
        CCFileUtils::purgeFileUtils();
        CCEGLView* view = CCEGLView::sharedOpenGLView();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // window. TearDown still runs.
        ASSERT_NE(nullptr, view) << CCEGLView::lastCreationError();
        view->setFrameSize(1280, 720);
        view->setDesignResolutionSize(1280, 720, kResolutionShowAll);
        CCDirector::sharedDirector()->setOpenGLView(view);
        CCFileUtils::sharedFileUtils()->setResourceRoot(
            news_test::EnvironmentFolder("VELORIN_ASSET_DIR"));
        CCFileUtils::sharedFileUtils()->addSearchPath("720");
        SetLogListener([this](const std::string& line) { Record(line); });
    }
    void TearDown() override {
        // The base part runs first: the client and the director have to go while the window they
        // work with still exists.
        NewsSceneTest::TearDown();
        CCEGLView::destroySharedOpenGLView();
        CCFileUtils::purgeFileUtils();
    }
    // The ASSERT lines leave only this helper when they fail, not the calling test. Callers that
    // go on to use the banner therefore check the pointer again.
    static void ExpectBannerPlaced(NEWS_SCENE_PROBE* layer) {
        EXPECT_FALSE(layer->newsDownloading);
        EXPECT_EQ(nullptr, layer->activityIndicator);
        CCMenu* banner = layer->Banner();
        ASSERT_NE(nullptr, banner);
        EXPECT_EQ(-130, banner->getTouchPriority());
        const CCSize background = layer->newsBackground->getContentSize();
        EXPECT_EQ(background.width * 0.5f, banner->getPosition().x);
        EXPECT_EQ(background.height * 0.5f, banner->getPosition().y);
        ASSERT_EQ(1u, banner->getChildrenCount());
        CCMenuItemSprite* item = dynamic_cast<CCMenuItemSprite*>(banner->getChildren()[0]);
        ASSERT_NE(nullptr, item);
        // One node serves all three states, so the banner looks the same when pressed or disabled.
        EXPECT_EQ(item->getNormalImage(), item->getSelectedImage());
        EXPECT_EQ(item->getNormalImage(), item->getDisabledImage());
        // The indicator is gone from the background: only the close menu and the banner remain.
        EXPECT_EQ(2u, layer->newsBackground->getChildrenCount());
    }
};

}  // namespace

// Sends a real PNG through decoding, upload and placing while the panel is closed, to show that
// the banner's arrival does not depend on the veil being in the scene.
TEST_F(NewsSceneGLTest, PictureBodyBecomesTheBannerEvenWhileHidden) {
    const std::vector<char> png =
        FileBytes(news_test::EnvironmentFolder("VELORIN_ASSET_DIR") + "/site/img_news_zarim.png");
    ASSERT_GT(png.size(), 8u);
    NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
    layer->BuildPanel();
    ASSERT_NE(nullptr, layer->activityIndicator);
    EXPECT_EQ(1400.0f, layer->newsBackground->getContentSize().width);
    // The panel picture is scaled to three quarters of the window's height: 720 x 0.75 = 540.
    EXPECT_FLOAT_EQ(
        540.0f, layer->newsBackground->getContentSize().height * layer->newsBackground->getScale());
    layer->closeNews(nullptr);
    CCHttpResponse* response = MakeResponse("banner", true, 200, "", png);
    layer->onHttpRequestCompleted(nullptr, response);
    response->release();
    EXPECT_TRUE(layer->newsDownloading) << "placed before its upload";
    // The handler only takes the picture over; uploading and placing happen in the indicator's
    // steps, so at least one is needed.
    EXPECT_GE(layer->StepUntilPlaced(), 1);
    ExpectBannerPlaced(layer);
    // Shown again: the banner is there, without the indicator.
    layer->showNews(nullptr);
    EXPECT_EQ(layer, layer->modalLayer->getParent());
    EXPECT_NE(nullptr, layer->Banner());
    layer->release();
}

// Runs the whole chain: three failed requests, their retries, then a served picture that is
// decoded, uploaded and placed.
TEST_F(NewsSceneGLTest, ServerFailingThreeTimesThenServingShowsTheBanner) {
    NEWS_SERVER server(TempFile("fail3.log"), {"--fail-first", "3", "--max-requests", "10"});
    ASSERT_TRUE(server.ready()) << server.error();
    NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
    layer->BuildPanel();
    UseTestClock(layer);
    const unsigned int idle = layer->retainCount();
    layer->sendNewsRequest(server.url("/img_news_zarim.png").c_str());
    // Each pass of the frame loop is a second on the retries' clock.
    ASSERT_TRUE(PumpUntil([&] { return !layer->newsDownloading; }, 30.0,
                          [&] {
                              now += 1.0;
                              layer->updateNewsIndicator(0.0f);
                          }));
    ExpectBannerPlaced(layer);
    // Waits for the request's reference separately, since placing the banner and letting go of the
    // layer need not fall in the same pass.
    EXPECT_TRUE(PumpUntil([&] { return layer->retainCount() == idle; }, 20.0));
    EXPECT_EQ(4u, server.requestCount());
    int retries = 0;
    for (const std::string& line : log) {
        retries += line == "For now we just resend the request" ? 1 : 0;
    }
    EXPECT_EQ(3, retries);
    layer->release();
}

TEST_F(NewsSceneGLTest, ABannerLargerThanItsAreaIsScaledToFitInsideThePanel) {
    struct Case {
        const char* name;
        int width, height;
        float scale;
    };
    // The scale is the smaller of 1000 / width and 560 / height, and at most 1. For 4096 x 64 the
    // ratios are about 0.244 and 8.75, so the width decides; 800 x 400 fits already and is not
    // enlarged.
    const Case cases[] = {
        {"fits: natural size", 800, 400, 1.0f},
        {"twice the area", 2000, 1120, 0.5f},
        {"4096 wide strip", 4096, 64, 1000.0f / 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
        layer->BuildPanel();
        auto picture = std::make_shared<NEWS_BANNER_PICTURE>();
        const std::vector<unsigned char> pixels(static_cast<std::size_t>(c.width) * c.height * 4,
                                                200);
        picture->image = new CCImage();
        ASSERT_TRUE(picture->image->initWithImageData(pixels.data(),
                                                      static_cast<int>(pixels.size()),
                                                      CCImage::kFmtRawData, c.width, c.height, 8));
        picture->verdict = NEWS_BANNER_PICTURE::DECODED;
        CCHttpResponse* response = MakeResponse("banner", true, 200, "", {'x'});
        // Overrides what MakeResponse decoded from the dummy body. The rows are not prepared, so
        // the texture keeps its full size and the item's scale has to do all the shrinking.
        response->setDecodedBody(picture);
        layer->onHttpRequestCompleted(nullptr, response);
        response->release();
        EXPECT_EQ(nullptr, layer->Banner()) << "placed before its upload";
        layer->StepUntilPlaced();
        ExpectBannerPlaced(layer);
        CCMenu* banner = layer->Banner();
        ASSERT_NE(nullptr, banner);
        CCNode* item = banner->getChildren()[0];
        EXPECT_FLOAT_EQ(c.scale, item->getScale());
        // The item's touch area, in the window, lies inside the panel picture.
        const CCSize size = item->getContentSize();
        // World coordinates include the scales of both the item and the panel, so the two
        // rectangles can be compared directly.
        const CCPoint low = item->convertToWorldSpace(CCPoint(0, 0));
        const CCPoint high = item->convertToWorldSpace(CCPoint(size.width, size.height));
        const CCSize panel = layer->newsBackground->getContentSize();
        const CCPoint panelLow = layer->newsBackground->convertToWorldSpace(CCPoint(0, 0));
        const CCPoint panelHigh =
            layer->newsBackground->convertToWorldSpace(CCPoint(panel.width, panel.height));
        EXPECT_GE(low.x, panelLow.x);
        EXPECT_GE(low.y, panelLow.y);
        EXPECT_LE(high.x, panelHigh.x);
        EXPECT_LE(high.y, panelHigh.y);
        layer->release();
    }
}

// The arrived banner goes up a band of rows per frame here: until its last band the panel shows
// the turning indicator and no banner; then the banner stands where the whole picture would.
TEST_F(NewsSceneGLTest, TheBannerIsPlacedOnlyOnceItsLastBandIsUp) {
    struct Case {
        const char* name;
        int width, height;
        bool prepared;  // rows made as the download's worker makes them
        unsigned int texelsWide, texelsHigh;
        int bands;  // of 2 MiB, one a step
    };
    // Bands follow from the texture's bytes, divided by 2,097,152 and rounded up: 2000 x 1120 x 4
    // = 8,960,000 gives 5, and 1000 x 560 x 4 = 2,240,000 gives 2. A 4000 x 4000 picture is
    // limited by the height, 560 / 4000 = 0.14, hence 560 x 560 and one band.
    const Case cases[] = {
        {"2000 x 1120 as decoded: five bands", 2000, 1120, false, 2000, 1120, 5},
        {"2000 x 1120 from the worker: reduced to the area", 2000, 1120, true, 1000, 560, 2},
        {"4000 x 4000 from the worker: reduced to the area", 4000, 4000, true, 560, 560, 1},
        {"800 x 400 from the worker: its own size", 800, 400, true, 800, 400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
        layer->BuildPanel();
        // With one band a step, the number of steps measures the number of bands.
        layer->newsPanel.SetUploadBandsPerStep(1);
        CCHttpResponse* response = MakeResponse("banner", true, 200, "", {'x'});
        const std::shared_ptr<NEWS_BANNER_PICTURE> picture =
            RawPicture(c.width, c.height, 200, c.prepared);
        ASSERT_NE(nullptr, picture);
        response->setDecodedBody(picture);
        layer->onHttpRequestCompleted(nullptr, response);
        response->release();
        // A plain pointer without a reference: it is used only inside the loop, while the download
        // is still on, because placing the banner removes the indicator.
        CCSprite* indicator = layer->activityIndicator;
        ASSERT_NE(nullptr, indicator);
        int steps = 0;
        while (layer->newsDownloading && steps < 100) {
            EXPECT_EQ(nullptr, layer->Banner()) << "a banner before its last band, step " << steps;
            EXPECT_EQ(layer->newsBackground, indicator->getParent());
            const float angle = layer->indicatorAngle;
            // A tenth of a second is 36 degrees, so the angle differs even when it wraps. The
            // comparison also covers the step that places the banner.
            layer->updateNewsIndicator(0.1f);
            EXPECT_NE(angle, layer->indicatorAngle) << "the indicator stopped while uploading";
            ++steps;
        }
        // One band a step; the storage's allocation may use up the first step's time alone.
        EXPECT_GE(steps, c.bands);
        EXPECT_LE(steps, c.bands + 1);
        EXPECT_FALSE(layer->newsPanel.Uploading());
        ExpectBannerPlaced(layer);
        CCMenu* banner = layer->Banner();
        ASSERT_NE(nullptr, banner);
        CCMenuItemSprite* item = dynamic_cast<CCMenuItemSprite*>(banner->getChildren()[0]);
        ASSERT_NE(nullptr, item);
        CCSprite* sprite = dynamic_cast<CCSprite*>(item->getNormalImage());
        ASSERT_NE(nullptr, sprite);
        ASSERT_NE(nullptr, sprite->getTexture());
        EXPECT_EQ(c.texelsWide, sprite->getTexture()->getPixelsWide());
        EXPECT_EQ(c.texelsHigh, sprite->getTexture()->getPixelsHigh());
        EXPECT_TRUE(sprite->getTexture()->hasPremultipliedAlpha());
        // On screen it covers what the whole picture, scaled to fit, covers.
        const float scale = NewsBannerScale(CCSize(c.width, c.height), 1.0f);
        const CCSize size = item->getContentSize();
        const CCPoint low = item->convertToWorldSpace(CCPoint(0, 0));
        const CCPoint high = item->convertToWorldSpace(CCPoint(size.width, size.height));
        const float panelScale = layer->newsBackground->getScale();
        EXPECT_NEAR(c.width * scale * panelScale, high.x - low.x, 1e-2f);
        EXPECT_NEAR(c.height * scale * panelScale, high.y - low.y, 1e-2f);
        // The texture may be drawn smaller than it is but not stretched, which would show if the
        // worker had reduced it too far.
        EXPECT_LE(item->getScaleX(), 1.0f);
        EXPECT_LE(item->getScaleY(), 1.0f);
        layer->release();
    }
}

// Uses real touches in a running scene to show that the touch area shrinks along with the picture:
// a banner that kept its full size for touches would take presses far outside the panel.
TEST_F(NewsSceneGLTest, APressOutsideThePanelNeverReachesALargeBanner) {
    if (!news_test::STAND_IN_OPENER) {
        GTEST_SKIP() << news_test::NO_STAND_IN_OPENER;
    }
    const news_test::RecordingOpener opener("news_scene_large_banner");
    const std::string& record = opener.record();
    NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
    layer->BuildPanel();
    CCScene* scene = CCScene::create();
    scene->addChild(layer);
    layer->release();  // the scene holds it
    CCDirector::sharedDirector()->runWithScene(scene);
    // One pass of the main loop brings the scene on, so the menus are running and can receive
    // touches.
    CCDirector::sharedDirector()->mainLoop();

    // 8192 x 8192 would be refused; 4096 x 4096 is the largest the bounds let through.
    auto picture = std::make_shared<NEWS_BANNER_PICTURE>();
    const int side = NEWS_BANNER_MAX_SIDE;
    // 4096 x 4096 x 4 is 67,108,864 bytes, exactly 64 MB, and still fits the int that
    // initWithImageData takes.
    const std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side * 4, 200);
    picture->image = new CCImage();
    ASSERT_TRUE(picture->image->initWithImageData(pixels.data(), static_cast<int>(pixels.size()),
                                                  CCImage::kFmtRawData, side, side, 8));
    picture->verdict = NEWS_BANNER_PICTURE::DECODED;
    CCHttpResponse* response = MakeResponse("banner", true, 200, "", {'x'});
    response->setDecodedBody(picture);
    layer->onHttpRequestCompleted(nullptr, response);
    response->release();
    layer->StepUntilPlaced();
    ASSERT_NE(nullptr, layer->Banner());

    // View coordinates (top-left origin) of the 1280 x 720 window: far outside the panel, on
    // the panel's close hot spot, and the banner's centre.
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    auto press = [&](float x, float y) {
        view->handleTouchBegan(x, y);
        view->handleTouchEnded(x, y);
    };
    press(100, 600);
    press(1270, 10);
    EXPECT_EQ(layer, layer->modalLayer->getParent()) << "a press outside the panel closed it";
    EXPECT_TRUE(engine_test::readFile(record).empty()) << "a press outside opened a page";
    // The middle of the 1280 x 720 window. A press on the banner does two things, closing the
    // panel and opening the news page, and both are checked.
    press(640, 360);
    EXPECT_EQ(nullptr, layer->modalLayer->getParent()) << "the banner did not take its press";
    // The panel closes within the press, but the page is opened outside this call, so the record
    // has to be waited for.
    ASSERT_TRUE(engine_test::waitFor("the opener to record the news page", 30.0,
                                     [&] { return !engine_test::readFile(record).empty(); }));
    // Compares the whole record, so an address left by one of the earlier presses would show up as
    // an extra line.
    EXPECT_EQ(std::string(NEWS_LINK_URL) + "\n", engine_test::readFile(record));
}

// Finds each button by the picture it shows, not by its position or order, and checks the address
// that it opens.
TEST_F(NewsSceneGLTest, EachLinkButtonOpensItsOwnAddress) {
    if (!news_test::STAND_IN_OPENER) {
        GTEST_SKIP() << news_test::NO_STAND_IN_OPENER;
    }
    const news_test::RecordingOpener opener("news_scene_links");
    const std::string& record = opener.record();
    NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
    layer->BuildPanel();
    layer->addLinkButtons();
    struct Case {
        const char* name;
        const char* image;
        const char* address;
    };
    const Case cases[] = {
        {"home", "btn_logo_zarim.png", HOME_PAGE_URL},
        {"facebook", "btn_facebook_zarim.png", FACEBOOK_PAGE_URL},
        {"twitter", "btn_twitter_zarim.png", TWITTER_PAGE_URL},
    };
    std::size_t opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The texture cache returns the same object for the same picture, so comparing pointers is
        // enough to tell which button shows it.
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(c.image);
        ASSERT_NE(nullptr, texture);
        CCMenuItemSprite* button = nullptr;
        for (CCNode* child : layer->getChildren()) {
            CCMenu* menu = dynamic_cast<CCMenu*>(child);
            // Link buttons sit alone in their menus; children that are no menu, or menus with
            // another number of items, are passed over.
            if (menu == nullptr || menu->getChildrenCount() != 1) {
                continue;
            }
            auto* item = dynamic_cast<CCMenuItemSprite*>(menu->getChildren()[0]);
            auto* sprite = item ? dynamic_cast<CCSprite*>(item->getNormalImage()) : nullptr;
            if (sprite != nullptr && sprite->getTexture() == texture) {
                button = item;
            }
        }
        ASSERT_NE(nullptr, button) << "no button shows " << c.image;
        // Runs the button's action directly, so no scene or touch is needed.
        button->activate();
        ++opened;
        // The record grows by one line per button. Waiting for the exact count makes sure that the
        // last line belongs to this case and not to the one before.
        ASSERT_TRUE(engine_test::waitFor("the opener to record the address", 30.0, [&] {
            return news_test::Lines(engine_test::readFile(record)).size() == opened;
        }));
        EXPECT_EQ(c.address, news_test::Lines(engine_test::readFile(record)).back());
    }
    layer->release();
}

// The HTML stall again, this time over a real download and with the pictures loaded, so the
// indicator exists and can be seen to stay.
TEST_F(NewsSceneGLTest, HtmlPageWithStatus200Stalls) {
    NEWS_SERVER server(TempFile("html.log"), {"--mode", "html200", "--max-requests", "5"});
    ASSERT_TRUE(server.ready()) << server.error();
    NEWS_SCENE_PROBE* layer = new NEWS_SCENE_PROBE();
    layer->BuildPanel();
    const unsigned int idle = layer->retainCount();
    layer->sendNewsRequest(server.url("/img_news_zarim.png").c_str());
    // Two lines, completed and response code, mark the answer as handled. The server would accept
    // four more requests, so an unwanted retry would show in its count.
    ASSERT_TRUE(PumpUntil([&] { return log.size() >= 2; }, 20.0));
    EXPECT_TRUE(PumpUntil([&] { return layer->retainCount() == idle; }, 20.0));
    EXPECT_EQ(1u, server.requestCount());
    EXPECT_TRUE(layer->newsDownloading);
    EXPECT_NE(nullptr, layer->activityIndicator);
    EXPECT_EQ(nullptr, layer->Banner());
    layer->release();
}
