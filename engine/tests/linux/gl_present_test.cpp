// Presents counted over director passes in a real window: a scene at rest presents nothing, each
// kind of change presents one new frame on the next pass, and what the window then shows equals
// a whole redraw of the same scene (within 1/255), whether the frame was presented whole or as a
// region of the window.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include "../gl_test_support.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCSprite.h"
#include "engine/render/CCTexture2D.h"
#include "engine/testing/PrivateXServer.h"
#include "engine/testing/test_support.h"

// Last: it brings in X11, whose macros other headers trip over.
#include "engine/testing/WindowScreen.h"

using namespace cc;
using engine_gl_test::EngineGLFixture;

namespace {

// A picture with structure everywhere, so that a misplaced or stale pixel shows.
CCTexture2D* makeGradient(int width, int height) {
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<unsigned char>(x * 255 / (width - 1));
            p[1] = static_cast<unsigned char>(y * 255 / (height - 1));
            p[2] = static_cast<unsigned char>(((x / 8 + y / 8) % 2) * 200);
            p[3] = 255;
        }
    }
    CCTexture2D* texture = new CCTexture2D();
    texture->initWithData(rgba.data(), kCCTexture2DPixelFormat_RGBA8888, width, height,
                          CCSize(static_cast<float>(width), static_cast<float>(height)));
    texture->autorelease();
    return texture;
}

// On an X server of its own: the screen is read back, and windows of tests running beside it on
// a shared server would cover this one.
class PresentGLTest : public EngineGLFixture {
public:  // the change cases reach the scene's nodes
    void SetUp() override {
        for (int round = 0; round < 8 && SDL_WasInit(SDL_INIT_VIDEO) != 0; ++round) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);  // an earlier test's video, on another display
        }
        m_xServer = std::make_unique<engine_test::PrivateXServer>(640, 480);
        ASSERT_TRUE(m_xServer->started()) << m_xServer->error();
        m_display.emplace("DISPLAY", m_xServer->display());
        EngineGLFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_director = CCDirector::sharedDirector();
        m_scene = CCScene::create();
        background = CCSprite::createWithTexture(makeGradient(kWidth, kHeight));
        background->setPosition(kWidth / 2.0f, kHeight / 2.0f);
        m_scene->addChild(background);
        layer = CCLayerColor::create(ccc4(40, 80, 160, 128), 60, 50);
        layer->setPosition(20, 20);
        m_scene->addChild(layer, 1);
        indicator = CCSprite::createWithTexture(makeGradient(24, 24));
        indicator->setPosition(250, 170);
        m_scene->addChild(indicator, 2);
        m_director->runWithScene(m_scene);
        // The window is mapped by the X server after the show; its expose repaints it. Until
        // then the screen holds nothing of ours.
        ASSERT_TRUE(engine_test::waitFor("the window to show the scene", 10, [this] {
            presentsOver(1);
            return screenEqualsWholeRedraw();
        }));
        ASSERT_TRUE(settles());
    }

    testing::AssertionResult settles() {
        return engine_test::SettlesAtRest(m_director, m_view, 10);
    }
    unsigned int presentsOver(int passes) {
        return engine_test::PresentsOver(m_director, m_view, passes);
    }

    // What the X server shows in the window (the screen, not a GL buffer), rows from the bottom
    // as GL has them, RGBA.
    std::vector<unsigned char> readScreen() const {
        return engine_test::ReadWindowScreen(static_cast<SDL_Window*>(m_view->getSDLWindow()),
                                             kWidth, kHeight, 4,
                                             engine_test::ScreenRows::BOTTOM_FIRST);
    }
    static std::vector<unsigned char> readBackBuffer() {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The back buffer is drawn over by the comparison; it holds the same picture afterwards, as
    // region presents need.
    bool screenEqualsWholeRedraw() {
        const std::vector<unsigned char> shown = readScreen();
        drawWithoutSwap(m_scene);
        const std::vector<unsigned char> whole = readBackBuffer();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (std::abs(shown[i] - whole[i]) > 1) {
                return false;
            }
        }
        return true;
    }
    void expectScreenEqualsWholeRedraw() {
        const std::vector<unsigned char> shown = readScreen();
        drawWithoutSwap(m_scene);
        const std::vector<unsigned char> whole = readBackBuffer();
        int worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < shown.size(); i += 4) {
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(shown[i + c] - whole[i + c]);
                if (d > worst) {
                    worst = d;
                    worstAt = i / 4;
                }
            }
        }
        const std::size_t at = worstAt * 4;
        EXPECT_LE(worst, 1) << "at x " << worstAt % kWidth << ", y " << worstAt / kWidth
                            << ": shown " << int(shown[at]) << " " << int(shown[at + 1]) << " "
                            << int(shown[at + 2]) << ", whole redraw " << int(whole[at]) << " "
                            << int(whole[at + 1]) << " " << int(whole[at + 2]);
    }

    cc::CCEGLView* view() const { return m_view; }

    // Declared first: gone last, after the window (TearDown) and the DISPLAY setting.
    std::unique_ptr<engine_test::PrivateXServer> m_xServer;
    std::optional<engine_test::ScopedEnvironment> m_display;
    CCDirector* m_director = nullptr;
    CCScene* m_scene = nullptr;
    CCSprite* background = nullptr;
    CCLayerColor* layer = nullptr;
    CCSprite* indicator = nullptr;
};

void pushWindowEvent(cc::CCEGLView* view, Uint8 which) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = which;
    event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(view->getSDLWindow()));
    SDL_PushEvent(&event);
}

struct ChangeCase {
    const char* name;
    std::function<void(PresentGLTest*)> change;
};

}  // namespace

TEST_F(PresentGLTest, RestPresentsNothingAndEachChangeOneFrameThatEqualsAWholeRedraw) {
    float angle = 0;
    for (bool regions : {true, false}) {
        SCOPED_TRACE(regions ? "region presents allowed" : "whole presents only");
        m_view->allowRegionPresents(regions);
        m_director->setNeedsRedraw();
        presentsOver(1);
        ASSERT_TRUE(settles());
        EXPECT_EQ(0u, presentsOver(100)) << "at rest";

        const ChangeCase cases[] = {
            {"indicator turns",
             [&angle](PresentGLTest* t) { t->indicator->setRotation(angle += 12.5f); }},
            {"indicator moves",
             [](PresentGLTest* t) {
                 t->indicator->setPosition(t->indicator->getPosition() + CCPoint(3.5f, -2));
             }},
            {"layer colour",
             [](PresentGLTest* t) {
                 t->layer->setColor(ccc3(t->layer->getColor().r + 20, 90, 30));
             }},
            {"layer hidden and shown",
             [](PresentGLTest* t) { t->layer->setVisible(!t->layer->isVisible()); }},
            {"child added",
             [](PresentGLTest* t) {
                 CCLayerColor* spot = CCLayerColor::create(ccc4(255, 255, 0, 255), 8, 8);
                 spot->setPosition(100, 100);
                 spot->setTag(7);
                 t->layer->addChild(spot);
             }},
            {"child removed",
             [](PresentGLTest* t) { t->layer->removeChild(t->layer->getChildByTag(7)); }},
            {"expose",
             [](PresentGLTest* t) { pushWindowEvent(t->view(), SDL_WINDOWEVENT_EXPOSED); }},
            {"restore",
             [](PresentGLTest* t) { pushWindowEvent(t->view(), SDL_WINDOWEVENT_RESTORED); }},
        };
        for (const ChangeCase& c : cases) {
            SCOPED_TRACE(c.name);
            c.change(this);
            EXPECT_EQ(1u, presentsOver(1)) << "the next pass presents";
            expectScreenEqualsWholeRedraw();
            EXPECT_EQ(0u, presentsOver(5)) << "then rest again";
        }
    }
    EXPECT_EQ(GL_NO_ERROR, static_cast<int>(glGetError()));
}

// A turning indicator alone is redrawn and presented as a small region where the driver allows
// it; a change of something with children is presented whole.
TEST_F(PresentGLTest, SmallLeafChangesPresentARegion) {
    if (!m_view->hasRegionPresents()) {
        GTEST_SKIP() << "the driver offers no region present";
    }
    m_director->setNeedsRedraw();
    EXPECT_EQ(1u, presentsOver(1));
    EXPECT_TRUE(m_view->canPresentRegions()) << "a whole frame leaves the back buffer shown";
    const unsigned int regionsBefore = m_director->getRegionFrames();
    for (int i = 1; i <= 10; ++i) {
        indicator->setRotation(i * 9.0f);
        EXPECT_EQ(1u, presentsOver(1));
    }
    EXPECT_EQ(10u, m_director->getRegionFrames() - regionsBefore);
    expectScreenEqualsWholeRedraw();

    m_scene->setPosition(1, 0);  // the scene has children: the whole window moves
    EXPECT_EQ(1u, presentsOver(1));
    EXPECT_EQ(10u, m_director->getRegionFrames() - regionsBefore);
    expectScreenEqualsWholeRedraw();
}

// The driver takes a new size at a swap, so a resize owes whole frames until one has landed at
// the new size; then the window rests again.
TEST_F(PresentGLTest, ResizePresentsNewFramesThenRests) {
    for (int width : {kWidth - 40, kWidth}) {
        SCOPED_TRACE(width);
        m_view->setFrameSize(static_cast<float>(width), kHeight);
        EXPECT_EQ(1u, presentsOver(1)) << "the next pass presents";
        EXPECT_FALSE(m_view->canPresentRegions()) << "whole frames until the size has landed";
        ASSERT_TRUE(settles());
    }
    expectScreenEqualsWholeRedraw();
}

// A resize draws whole frames until one has been drawn into buffers of the window's new size
// (the driver takes a new size at a swap, so the frame drawn before it is lost): two here. An
// expose of a window whose back buffer holds the screen draws nothing: the back buffer is copied
// to the window again. Each time the screen ends up complete.
TEST_F(PresentGLTest, ResizeAndExposeDrawTheWholeFramesTheBuffersNeed) {
    if (!m_view->hasRegionPresents()) {
        GTEST_SKIP() << "the driver offers no copy of the back buffer";
    }
    struct Case {
        const char* name;
        std::function<void(PresentGLTest*)> change;
        unsigned int wholeFrames;
    };
    const Case cases[] = {
        {"narrower", [](PresentGLTest* t) { t->view()->setFrameSize(kWidth - 40, kHeight); }, 2},
        {"back to the full size",
         [](PresentGLTest* t) { t->view()->setFrameSize(kWidth, kHeight); }, 2},
        {"the same size again", [](PresentGLTest* t) { t->view()->setFrameSize(kWidth, kHeight); },
         0},
        {"expose", [](PresentGLTest* t) { pushWindowEvent(t->view(), SDL_WINDOWEVENT_EXPOSED); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned int wholeBefore = m_director->getWholeFrames();
        c.change(this);
        ASSERT_TRUE(settles());
        EXPECT_EQ(c.wholeFrames, m_director->getWholeFrames() - wholeBefore);
        if (m_view->getFrameSize().width == kWidth) {  // the screen read covers the window
            expectScreenEqualsWholeRedraw();
        }
        EXPECT_TRUE(m_view->canPresentRegions()) << "the back buffer holds the screen again";
    }
}

namespace {

// A window shown at the size it was made at (the desktop's): its buffers have that size from
// the start.
class ShowGLTest : public EngineGLFixture {
protected:
    void SetUp() override {
        for (int round = 0; round < 8 && SDL_WasInit(SDL_INIT_VIDEO) != 0; ++round) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        m_xServer = std::make_unique<engine_test::PrivateXServer>(kWidth, kHeight);
        ASSERT_TRUE(m_xServer->started()) << m_xServer->error();
        m_display.emplace("DISPLAY", m_xServer->display());
        EngineGLFixture::SetUp();
    }
    std::unique_ptr<engine_test::PrivateXServer> m_xServer;
    std::optional<engine_test::ScopedEnvironment> m_display;
};

}  // namespace

// The first show draws one whole frame, presented so that the back buffer keeps it; the screen
// then shows the whole picture and the window rests.
TEST_F(ShowGLTest, TheFirstShowDrawsOneWholeFrame) {
    CCDirector* director = CCDirector::sharedDirector();
    CCScene* scene = CCScene::create();
    CCSprite* background = CCSprite::createWithTexture(makeGradient(kWidth, kHeight));
    background->setPosition(kWidth / 2.0f, kHeight / 2.0f);
    scene->addChild(background);
    director->runWithScene(scene);
    ASSERT_TRUE(engine_test::SettlesAtRest(director, m_view, 10));
    EXPECT_EQ(1u, director->getWholeFrames());
    if (m_view->hasRegionPresents()) {
        EXPECT_EQ(0u, m_view->getSwaps()) << "presented by a copy: the back buffer stays";
        EXPECT_TRUE(m_view->canPresentRegions());
    }
    const std::vector<unsigned char> shown =
        engine_test::ReadWindowScreen(static_cast<SDL_Window*>(m_view->getSDLWindow()), kWidth,
                                      kHeight, 4, engine_test::ScreenRows::BOTTOM_FIRST);
    drawWithoutSwap(scene);
    std::vector<unsigned char> whole(shown.size());
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, whole.data());
    int worst = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        worst = std::max(worst, std::abs(shown[i] - whole[i]));
    }
    EXPECT_LE(worst, 1) << "the screen after the show is not the whole picture";
}

namespace {

// SDL wakes its event wait from other threads by sending its window an event over a second
// connection of its own. A wake-up the server handles only after the window is gone comes back as
// BadWindow, and is read only when that connection closes at shutdown: the program must still end
// as it meant to, with the error logged.
TEST(LateXErrorGLTest, ABadWindowAfterTheWindowClosedIsLoggedNotFatal) {
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    ASSERT_NE(nullptr, view) << CCEGLView::lastCreationError();
    view->show();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(view->getSDLWindow()), &info));
    const Window gone = info.info.x11.window;
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, other);
    PurgeEngine();

    engine_test::LogCapture log;
    XClientMessageEvent event{};
    event.type = ClientMessage;
    event.window = gone;
    event.format = 8;
    XSendEvent(other, gone, False, NoEventMask, reinterpret_cast<XEvent*>(&event));
    XCloseDisplay(other);  // reads the server's answer; the default handler would end us here
    bool logged = false;
    for (const std::string& line : log.lines) {
        logged = logged || line.find("BadWindow") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

}  // namespace
