// The SDL view's window rules, icon, event translation, and the application loop with its shutdown.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "engine/base/CCLog.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCTouch.h"
#include "engine/nodes/CCTouchDispatcher.h"
#include "engine/platform/CCApplication.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/PassRequest.h"
#include "engine/platform/Win32Shims.h"
#include "engine/testing/test_support.h"
#include "gl_test_support.h"
#include "sdl_events.h"

using namespace cc;
using engine_gl_test::EngineGLFixture;
using engine_sdl_test::mouseButton;
using engine_sdl_test::mouseMotion;
using engine_sdl_test::windowEvent;

namespace {

class WindowGLTest : public EngineGLFixture {};

std::vector<std::uint32_t> g_chars;
LRESULT recordingHook(UINT message, WPARAM wParam, LPARAM, std::int32_t*) {
    if (message == WM_CHAR) {
        g_chars.push_back(static_cast<std::uint32_t>(wParam));
    }
    return 0;
}

// Counts the delegate calls the view makes.
class CountingApp : public CCApplication {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { ++background; }
    void applicationWillEnterForeground() override { ++foreground; }
    int background = 0;
    int foreground = 0;
};

void push(const SDL_Event& event) {
    SDL_Event copy = event;
    ASSERT_EQ(1, SDL_PushEvent(&copy));
}

}  // namespace

TEST_F(WindowGLTest, DesktopSizedFrameIsBorderlessAndCoversTheScreen) {
    RECT desktop{};
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    const int w = desktop.right - desktop.left;
    const int h = desktop.bottom - desktop.top;
    m_view->setViewName("Velorin Lighting Simulation");
    m_view->setFrameSize(static_cast<float>(w), static_cast<float>(h));
    SDL_Window* window = static_cast<SDL_Window*>(m_view->getSDLWindow());
    EXPECT_TRUE(m_view->isBorderless());
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);
    EXPECT_STREQ("Velorin Lighting Simulation", SDL_GetWindowTitle(window));
    int x = -1, y = -1, cw = 0, ch = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &cw, &ch);
    EXPECT_EQ(desktop.left, x);
    EXPECT_EQ(desktop.top, y);
    EXPECT_EQ(w, cw);
    EXPECT_EQ(h, ch);
    EXPECT_TRUE(
        m_view->getFrameSize().equals(CCSize(static_cast<float>(w), static_cast<float>(h))));
}

TEST_F(WindowGLTest, OtherSizesAreFramedAndCentredInTheUsableArea) {
    RECT usable{};
    ASSERT_TRUE(GetUsableDesktopRect(&usable));
    const int usableW = usable.right - usable.left;
    const int usableH = usable.bottom - usable.top;
    // The frame (the client area and the border around it, where the system draws one) is
    // centred, or put at the area's edge along a side where it is larger.
    struct Case {
        const char* name;
        int w, h;
        bool centredX, centredY;
    };
    const Case cases[] = {
        {"small: centred", 640, 480, true, true},
        {"wider than the area: left edge", usableW + 200, 300, false, true},
        {"taller than the area: top edge", 300, usableH + 100, true, false},
    };
    SDL_Window* window = static_cast<SDL_Window*>(m_view->getSDLWindow());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_view->setFrameSize(static_cast<float>(c.w), static_cast<float>(c.h));
        EXPECT_FALSE(m_view->isBorderless());
        EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
            top = left = bottom = right = 0;  // no window manager under the test server: no frame
        }
        const int frameW = c.w + left + right;
        const int frameH = c.h + top + bottom;
        const int frameX = c.centredX ? usable.left + (usableW - frameW) / 2 : usable.left;
        const int frameY = c.centredY ? usable.top + (usableH - frameH) / 2 : usable.top;
        int x = 0, y = 0, cw = 0, ch = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &cw, &ch);
        EXPECT_EQ(c.w, cw);
        EXPECT_EQ(c.h, ch);
        // SDL tells where the client area is.
        EXPECT_EQ(frameX + left, x);
        EXPECT_EQ(frameY + top, y);
    }
}

TEST_F(WindowGLTest, IconFromTheResourceFolderAndMissingIcon) {
    const engine_test::TemporaryFolder folder("engine_window_test");
    const std::string& root = folder.path;
    engine_test::LogCapture log;
    std::vector<std::string>& lines = log.lines;
    const std::string oldRoot = CCFileUtils::sharedFileUtils()->getResourceRoot();
    CCFileUtils::sharedFileUtils()->setResourceRoot(root);
    m_view->setIconResource(102);  // nothing there yet
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("102"));
    lines.clear();

    ASSERT_TRUE(std::filesystem::create_directories(root + "/icons/102"));
    std::vector<unsigned char> pixels(48 * 48 * 4, 200);
    ASSERT_TRUE(engine_gl_test::writePng(root + "/icons/102/icon_48.png", 48, 48, pixels, true));
    m_view->setIconResource(102);  // the largest present: 48
    EXPECT_TRUE(lines.empty()) << lines.front();
    CCFileUtils::sharedFileUtils()->setResourceRoot(oldRoot);
}

TEST_F(WindowGLTest, EventsBecomeTouchesCharactersAndLifecycleCalls) {
    CountingApp app;
    g_chars.clear();
    m_view->setWndProc(recordingHook);
    struct Probe : CCTouchDelegate {
        bool ccTouchBegan(CCTouch* t, CCEvent*) override {
            log.push_back("began " + std::to_string(static_cast<int>(t->getLocationInView().x)));
            return true;
        }
        void ccTouchMoved(CCTouch* t, CCEvent*) override {
            log.push_back("moved " + std::to_string(static_cast<int>(t->getLocationInView().x)));
        }
        void ccTouchEnded(CCTouch* t, CCEvent*) override {
            log.push_back("ended " + std::to_string(static_cast<int>(t->getLocationInView().x)));
        }
        std::vector<std::string> log;
    } probe;
    CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(&probe, 0, true);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    const Uint32 windowId = SDL_GetWindowID(static_cast<SDL_Window*>(m_view->getSDLWindow()));
    push(mouseMotion(0, 5, 0, windowId));  // button up: no touch
    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, windowId));
    push(mouseMotion(SDL_BUTTON_LMASK, 15, 20, windowId));
    push(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 17, 0, windowId));
    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0, 0, windowId));  // right: no touch
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowId;
    std::strcpy(e.text.text, "a\xc3\xa9");  // "aé"
    push(e);
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = windowId;
    e.key.keysym.sym = SDLK_ESCAPE;
    push(e);
    push(windowEvent(SDL_WINDOWEVENT_MINIMIZED, windowId));
    m_view->pollEvents();

    EXPECT_EQ((std::vector<std::string>{"began 10", "moved 15", "ended 17"}), probe.log);
    EXPECT_EQ((std::vector<std::uint32_t>{'a', 0xE9, 27}), g_chars);
    EXPECT_EQ(1, app.background);
    EXPECT_FALSE(CCDirector::sharedDirector()->isEndRequested()) << "the hook decides about Escape";

    push(windowEvent(SDL_WINDOWEVENT_RESTORED, windowId));
    e = SDL_Event{};
    e.type = SDL_QUIT;
    push(e);
    m_view->pollEvents();
    EXPECT_EQ(1, app.foreground);
    EXPECT_TRUE(CCDirector::sharedDirector()->isEndRequested());
    CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(&probe);
    m_view->setWndProc(nullptr);
}

namespace {
bool g_sceneExited = false;
int g_frames = 0;

// Runs a few frames, then ends the director from its update, as the Escape hook would.
class EndingNode : public CCNode {
public:
    void update(float) override {
        if (++g_frames == 5) {
            CCDirector::sharedDirector()->end();
        }
    }
    void onExit() override {
        g_sceneExited = true;
        CCNode::onExit();
    }
};

// An application whose launch shows, on the shared window at its frame size, a layer of one
// colour and a NODE updated on every pass, with `interval` seconds between scheduled passes.
template <class NODE>
class OneNodeApp : public CCApplication {
public:
    OneNodeApp(double interval, const ccColor4B& colour) : m_interval(interval), m_colour(colour) {}
    bool applicationDidFinishLaunching() override {
        CCDirector* director = CCDirector::sharedDirector();
        CCEGLView* view = CCEGLView::sharedOpenGLView();
        director->setOpenGLView(view);
        view->setDesignResolutionSize(view->getFrameSize().width, view->getFrameSize().height,
                                      kResolutionShowAll);
        setAnimationInterval(m_interval);
        CCScene* scene = CCScene::create();
        scene->addChild(CCLayerColor::create(m_colour));
        NODE* node = new NODE();
        node->scheduleUpdate();
        scene->addChild(node);
        node->release();
        director->runWithScene(scene);
        launched = true;
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    bool launched = false;

private:
    double m_interval;
    ccColor4B m_colour;
};

class LoopApp : public OneNodeApp<EndingNode> {
public:
    LoopApp() : OneNodeApp(1.0 / 60.0, ccc4(0, 0, 80, 255)) {}
};
}  // namespace

TEST(ApplicationGLTest, RunLaunchesLoopsAndShutsDownInOrder) {
    CCDirector::purgeSharedDirector();
    LoopApp app;
    EXPECT_EQ(&app, CCApplication::sharedApplication());
    EXPECT_EQ(engine_test::BUILD_PLATFORM, app.getTargetPlatform());
    ASSERT_NE(nullptr, CCEGLView::sharedOpenGLView()) << CCEGLView::lastCreationError();
    CCEGLView::sharedOpenGLView()->setFrameSize(200, 150);
    g_frames = 0;
    g_sceneExited = false;
    EXPECT_EQ(0, app.run());
    EXPECT_TRUE(app.launched);
    EXPECT_EQ(5, g_frames) << "frames stop at the pass after end";
    EXPECT_TRUE(g_sceneExited);
    // Everything went: a new director has no scene, the window is gone (a new one would be made).
    EXPECT_EQ(nullptr, CCDirector::sharedDirector()->getRunningScene());
    CCDirector::purgeSharedDirector();
}

namespace {

std::atomic<int> g_passes{0};

// Counts the director's passes; the second one ends the run.
class PassCountingNode : public CCNode {
public:
    void update(float) override {
        if (++g_passes >= 2) {
            CCDirector::sharedDirector()->end();
        }
    }
};

// A scene at rest with a minute between scheduled passes.
class RestingApp : public OneNodeApp<PassCountingNode> {
public:
    RestingApp() : OneNodeApp(60.0, ccc4(0, 80, 0, 255)) {}
};

bool waitForPasses(int passes, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (g_passes.load() < passes) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// An expose of the window, as the X server sends when something uncovers it.
void pushExpose(Uint32 windowId) {
    SDL_Event expose = windowEvent(SDL_WINDOWEVENT_EXPOSED, windowId);
    SDL_PushEvent(&expose);
}

void pushQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// The first pass, an expose, and the pass the expose wakes, each within 20 s; false when one
// did not come.
bool exposeAfterTheFirstPass(Uint32 windowId) {
    if (!waitForPasses(1, std::chrono::seconds(20))) {
        return false;
    }
    pushExpose(windowId);
    return waitForPasses(2, std::chrono::seconds(20));
}

// Runs `app` on the shared window at 200 x 150, counting passes from none, with `worker` on a
// thread beside its loop; a worker that gives up (returns false) ends the run with a quit.
// *cameThrough says whether it did not.
void runBesideWorker(CCApplication& app, const std::function<bool(Uint32 windowId)>& worker,
                     bool* cameThrough) {
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    ASSERT_NE(nullptr, view) << CCEGLView::lastCreationError();
    view->setFrameSize(200, 150);
    g_passes = 0;
    std::atomic<bool> gaveUp{false};
    const Uint32 windowId = SDL_GetWindowID(static_cast<SDL_Window*>(view->getSDLWindow()));
    std::thread beside([&] {
        if (!worker(windowId)) {
            gaveUp = true;
            pushQuit();  // ends the run
        }
    });
    EXPECT_EQ(0, app.run());
    beside.join();
    *cameThrough = !gaveUp;
}

}  // namespace

// What an expose takes from the screen is repainted by the pass its event wakes, not by the next
// scheduled one (a minute away here).
TEST(ApplicationGLTest, AnExposeAtRestIsRepaintedByThePassItWakes) {
    CCDirector::purgeSharedDirector();
    RestingApp app;
    bool cameThrough = false;
    ASSERT_NO_FATAL_FAILURE(runBesideWorker(app, exposeAfterTheFirstPass, &cameThrough));
    EXPECT_TRUE(cameThrough) << "no pass within 20 s of the expose";
    EXPECT_EQ(2, g_passes.load());
    CCDirector::purgeSharedDirector();
}

namespace {

std::atomic<bool> g_passRequested{false};

// Counts the director's passes; the first one after the request ends the run.
class RequestEndingNode : public CCNode {
public:
    void update(float) override {
        ++g_passes;
        if (g_passRequested.load()) {
            CCDirector::sharedDirector()->end();
        }
    }
};

// A scene at rest with a minute between scheduled passes, ended by a requested pass.
class RequestingApp : public OneNodeApp<RequestEndingNode> {
public:
    RequestingApp() : OneNodeApp(60.0, ccc4(80, 0, 0, 255)) {}
};

}  // namespace

// Work that becomes ready on another thread (a watched folder's news, a decode that ended) asks
// for a pass, which the loop runs at once instead of at the next scheduled one (a minute away
// here), taking the request.
TEST(ApplicationGLTest, APassRequestedFromAnotherThreadRunsAtOnceAtRest) {
    CCDirector::purgeSharedDirector();
    RequestingApp app;
    g_passRequested = false;
    TakePassRequest();  // none left over from elsewhere
    bool cameThrough = false;
    ASSERT_NO_FATAL_FAILURE(runBesideWorker(
        app,
        [](Uint32 windowId) {
            // A repaint first, which settles what the window's showing owes.
            if (!exposeAfterTheFirstPass(windowId)) {
                return false;
            }
            const int before = g_passes.load();
            g_passRequested = true;
            RequestPass();
            return waitForPasses(before + 1, std::chrono::seconds(20));
        },
        &cameThrough));
    EXPECT_TRUE(cameThrough) << "no pass within 20 s of the request";
    EXPECT_FALSE(TakePassRequest()) << "the pass that ran did not take the request";
    CCDirector::purgeSharedDirector();
}

TEST(ApplicationGLTest, RegistrationFollowsLifetime) {
    {
        LoopApp app;
        EXPECT_EQ(&app, CCApplication::sharedApplication());
    }
    EXPECT_EQ(nullptr, CCApplication::sharedApplication());
}
