// Presents of the real scene counted over director passes, in a window on an X server of the
// test's own: at rest nothing is presented; a slider move, a press that fires a flasher, the ramp
// that follows, closing and showing the news panel, the banner arriving, an expose and a resize
// each give a new frame on the next pass; and what the window then shows equals a whole redraw
// of the scene forced right after (within 1/255).
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/extensions/CCControlSlider.h"
#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCUserDefault.h"
#include "engine/platform/EngineTeardown.h"
#include "engine/testing/PrivateXServer.h"
#include "engine/testing/test_support.h"
#include "lighting/HelloWorld.h"
#include "lighting/LightLayer.h"
#include "lighting/MixerSprite.h"
#include "news/NewsPanel.h"

// Last: it brings in X11, whose macros other headers trip over.
#include "engine/testing/WindowScreen.h"

using namespace cc;

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

class SCENE_PRESENT_PROBE : public HelloWorld {
public:
    using HelloWorld::activityIndicator;
    using HelloWorld::envSlider;
    using HelloWorld::flasher1Layer;
    using HelloWorld::mixer;
    using HelloWorld::newsDownloading;
    using HelloWorld::splashTime;
    using HelloWorld::updateNewsIndicator;
};

// The response the HTTP client hands over for the demo banner.
CCHttpResponse* BannerResponse() {
    const std::string text = engine_test::readFile(std::string(std::getenv("VELORIN_ASSET_DIR")) +
                                                   "/site/img_news_zarim.png");
    const std::vector<char> body(text.begin(), text.end());
    CCHttpRequest* request = new CCHttpRequest();
    request->setTag("banner");
    request->setUrl("banner");
    CCHttpResponse* response = new CCHttpResponse(request);
    request->release();
    response->setSucceed(true);
    response->setResponseCode(200);
    *response->getResponseData() = body;
    response->setDecodedBody(DecodeNewsBanner(body));
    return response;
}

class ScenePresentGLTest : public testing::Test {
public:  // the change cases reach the scene and the window
    void SetUp() override {
        for (int round = 0; round < 8 && SDL_WasInit(SDL_INIT_VIDEO) != 0; ++round) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);  // an earlier test's video, on another display
        }
        CCDirector::purgeSharedDirector();
        CCFileUtils::purgeFileUtils();
        CCUserDefault::purgeSharedUserDefault();
        m_xServer = std::make_unique<engine_test::PrivateXServer>(WIDTH, HEIGHT);
        ASSERT_TRUE(m_xServer->started()) << m_xServer->error();
        m_display.emplace("DISPLAY", m_xServer->display());
        m_dataHome.emplace("XDG_DATA_HOME", m_dataFolder.path);

        m_view = CCEGLView::sharedOpenGLView();
        ASSERT_NE(nullptr, m_view) << CCEGLView::lastCreationError();
        m_view->setFrameSize(WIDTH, HEIGHT);
        m_view->setDesignResolutionSize(WIDTH, HEIGHT, kResolutionShowAll);
        m_director = CCDirector::sharedDirector();
        m_director->setOpenGLView(m_view);
        m_director->setContentScaleFactor(1.0f);
        const char* assets = std::getenv("VELORIN_ASSET_DIR");
        ASSERT_NE(nullptr, assets);
        CCFileUtils::sharedFileUtils()->setResourceRoot(assets);
        CCFileUtils::sharedFileUtils()->addSearchPath("720");

        layer = new SCENE_PRESENT_PROBE();
        ASSERT_TRUE(layer->init());
        ASSERT_NE(nullptr, layer->envSlider) << "the lighting was not built";
        // The request to the built-in address is dropped: the banner arrives when the test
        // hands it over, never from whatever may listen on this machine.
        CCHttpClient::destroyInstance();
        CCScene* scene = CCScene::create();
        scene->addChild(layer);
        layer->release();  // the scene holds it
        m_director->runWithScene(scene);
        m_view->show();
        // The splash ends in the first pass with a frame time above zero.
        layer->splashTime = 1e-6f;
        ASSERT_NE(nullptr, layer->mixer);
        ASSERT_TRUE(engine_test::waitFor("the splash to give way to the table", 20, [this] {
            presentsOver(1);
            return layer->mixer->isRunning();
        }));
        ASSERT_TRUE(engine_test::waitFor("the window to show the scene", 20, [this] {
            presentsOver(1);
            return screenEqualsWholeRedraw(nullptr);
        }));
    }
    void TearDown() override {
        PurgeEngine();
        CCUserDefault::purgeSharedUserDefault();
    }

    testing::AssertionResult settles() {
        return engine_test::SettlesAtRest(m_director, m_view, 20);
    }
    unsigned int presentsOver(int passes) {
        return engine_test::PresentsOver(m_director, m_view, passes);
    }

    // What the X server shows in the window (the screen, not a GL buffer), RGB.
    std::vector<unsigned char> readScreen() const {
        return engine_test::ReadWindowScreen(static_cast<SDL_Window*>(m_view->getSDLWindow()),
                                             static_cast<int>(m_view->getFrameSize().width),
                                             static_cast<int>(m_view->getFrameSize().height), 3,
                                             engine_test::ScreenRows::TOP_FIRST);
    }

    // The screen as the last pass left it, against the screen after a whole frame of the same
    // scene is drawn and presented (the director's forced redraw). Differences of one step are
    // rounding; anything more is a stale or misplaced pixel. `where` gets the worst pixel.
    bool screenEqualsWholeRedraw(std::string* where) {
        const std::vector<unsigned char> shown = readScreen();
        m_director->drawScene();
        const std::vector<unsigned char> whole = readScreen();
        int worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const int d = std::abs(shown[i] - whole[i]);
            if (d > worst) {
                worst = d;
                worstAt = i / 3;
            }
        }
        if (where && worst > 1) {
            const int width = static_cast<int>(m_view->getFrameSize().width);
            const std::size_t at = worstAt * 3;
            *where = "at x " + std::to_string(worstAt % width) + ", y (from the top) " +
                     std::to_string(worstAt / width) + ": shown " + std::to_string(shown[at]) +
                     " " + std::to_string(shown[at + 1]) + " " + std::to_string(shown[at + 2]) +
                     ", whole redraw " + std::to_string(whole[at]) + " " +
                     std::to_string(whole[at + 1]) + " " + std::to_string(whole[at + 2]);
        }
        return worst <= 1;
    }
    void expectScreenEqualsWholeRedraw() {
        std::string where;
        EXPECT_TRUE(screenEqualsWholeRedraw(&where)) << where;
    }

    void press(float x, float y) {
        m_view->handleTouchBegan(x, y);
        m_view->handleTouchEnded(x, y);
    }
    void pushWindowEvent(Uint8 which) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = which;
        event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(m_view->getSDLWindow()));
        SDL_PushEvent(&event);
    }

    // Declared first: gone last, after the window (TearDown) and the environment settings.
    std::unique_ptr<engine_test::PrivateXServer> m_xServer;
    std::optional<engine_test::ScopedEnvironment> m_display;
    engine_test::TemporaryFolder m_dataFolder{"velorin_scene_present"};
    std::optional<engine_test::ScopedEnvironment> m_dataHome;
    CCEGLView* m_view = nullptr;
    CCDirector* m_director = nullptr;
    SCENE_PRESENT_PROBE* layer = nullptr;  // the running scene holds it
};

struct OneFrameCase {
    const char* name;
    std::function<void(ScenePresentGLTest*)> change;
};

}  // namespace

// One scene through the changes a user makes, in the order a user would: each gives one new
// frame on the next pass, equal to a whole redraw, and then the table rests again.
TEST_F(ScenePresentGLTest, RestPresentsNothingAndEachChangeOneFrameEqualToAWholeRedraw) {
    // With the panel up and the banner not yet there the indicator turns: a frame every pass.
    ASSERT_TRUE(layer->newsDownloading);
    ASSERT_NE(nullptr, layer->activityIndicator);
    for (int pass = 0; pass < 5; ++pass) {
        const float angle = layer->activityIndicator->getRotation();
        EXPECT_EQ(1u, presentsOver(1)) << "indicator pass " << pass;
        EXPECT_NE(angle, layer->activityIndicator->getRotation());
    }
    expectScreenEqualsWholeRedraw();

    const OneFrameCase cases[] = {
        {"news panel closed", [](ScenePresentGLTest* t) { t->layer->closeNews(nullptr); }},
        {"slider moved", [](ScenePresentGLTest* t) { t->layer->envSlider->setValue(0.8f); }},
        {"slider moved back", [](ScenePresentGLTest* t) { t->layer->envSlider->setValue(0.3f); }},
        {"expose", [](ScenePresentGLTest* t) { t->pushWindowEvent(SDL_WINDOWEVENT_EXPOSED); }},
        {"news panel shown", [](ScenePresentGLTest* t) { t->layer->showNews(nullptr); }},
        {"banner arrived",
         [](ScenePresentGLTest* t) {
             CCHttpResponse* response = BannerResponse();
             t->layer->onHttpRequestCompleted(nullptr, response);
             response->release();
             // Its rows go up over the indicator steps that follow; the banner appears with
             // the last of them.
             for (int step = 0; step < 100 && t->layer->newsDownloading; ++step) {
                 t->layer->updateNewsIndicator(0.0f);
             }
             EXPECT_FALSE(t->layer->newsDownloading) << "the banner was not taken";
         }},
        {"news panel closed with the banner",
         [](ScenePresentGLTest* t) { t->layer->closeNews(nullptr); }},
    };
    for (const OneFrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!layer->newsDownloading || layer->activityIndicator == nullptr ||
            layer->activityIndicator->getParent() == nullptr ||
            !layer->activityIndicator->isRunning()) {
            // Only the turning indicator keeps a table awake, and only while it is shown.
            ASSERT_TRUE(settles());
            EXPECT_EQ(0u, presentsOver(50)) << "at rest";
        }
        c.change(this);
        EXPECT_EQ(1u, presentsOver(1)) << "the next pass presents";
        expectScreenEqualsWholeRedraw();
    }
    ASSERT_TRUE(settles());
    EXPECT_EQ(0u, presentsOver(50)) << "at rest with the banner placed and the panel closed";
    EXPECT_EQ(GL_NO_ERROR, static_cast<int>(glGetError()));
}

// A press in the left third fires the first flasher: the next pass presents, and every pass of
// the ramp that follows presents one frame (each equal to a whole redraw), until the light has
// gone and the table rests.
TEST_F(ScenePresentGLTest, AFlasherPressAndItsRampPresentAFrameEachPassThenRest) {
    layer->closeNews(nullptr);
    ASSERT_TRUE(settles());
    LIGHT_LAYER* flasher = layer->flasher1Layer;
    ASSERT_NE(nullptr, flasher);
    ASSERT_EQ(0.0f, flasher->level);
    press(WIDTH / 6.0f, HEIGHT / 2.0f);
    ASSERT_TRUE(flasher->isOn);
    EXPECT_EQ(1u, presentsOver(1)) << "the pass after the press";
    EXPECT_GT(flasher->level, 0.0f);
    int rampPasses = 0;
    bool comparedMidRamp = false;
    ASSERT_TRUE(engine_test::waitFor(
        "the flasher's light to go", 20,
        [&] {
            const float before = flasher->level;
            const unsigned int presents = presentsOver(1);
            if (flasher->level != before) {
                ++rampPasses;
                EXPECT_EQ(1u, presents) << "a ramp pass from level " << before;
                if (!comparedMidRamp && flasher->level > 0.2f && flasher->level < 0.8f) {
                    comparedMidRamp = true;
                    expectScreenEqualsWholeRedraw();
                }
            }
            return flasher->level == 0.0f && !flasher->isOn;
        },
        std::chrono::milliseconds(0)));
    EXPECT_GT(rampPasses, 2);
    EXPECT_TRUE(comparedMidRamp);
    expectScreenEqualsWholeRedraw();
    EXPECT_EQ(0u, presentsOver(50)) << "at rest after the ramp";
}

// A new window size is a new frame on the next pass; once the window system has applied it
// the table rests again, and the screen equals a whole redraw at the new size.
TEST_F(ScenePresentGLTest, AResizePresentsANewFrameThenRests) {
    layer->closeNews(nullptr);
    ASSERT_TRUE(settles());
    for (int width : {WIDTH - 80, WIDTH}) {
        SCOPED_TRACE(width);
        m_view->setFrameSize(static_cast<float>(width), HEIGHT);
        EXPECT_LE(1u, presentsOver(1)) << "the next pass presents";
        ASSERT_TRUE(settles());
        expectScreenEqualsWholeRedraw();
    }
}
