// The asset folder chosen for each desktop height (through a display object that reports a chosen
// desktop), the Escape hook, and the application delegate's launch settings.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "display/display_interface.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/EngineTeardown.h"
#include "engine/platform/Win32Shims.h"
#include "shell/AppDelegate.h"
#include "shell/AssetPolicy.h"
#include "shell/WindowHook.h"

using namespace cc;

namespace {

// Reports a desktop of the given size instead of asking the platform.
class FIXED_DESKTOP_DISPLAY : public DISPLAY_OBJECT {
public:
    FIXED_DESKTOP_DISPLAY(float width, float height) : desktop(width, height) {}
    VECTOR_2D GetDesktopSize() override { return desktop; }

private:
    VECTOR_2D desktop;
};

// The director and the display are shared by the whole process, so both are reset around a test;
// otherwise one test's scale or desktop would leak into the next.
class AssetPolicyTest : public ::testing::Test {
protected:
    // Starts from a fresh director, because the content scale factor takes part in the height that
    // ChooseAssetHeight picks.
    void SetUp() override { CCDirector::purgeSharedDirector(); }
    void TearDown() override {
        ReleaseDisplay();
        CCDirector::purgeSharedDirector();
    }
    void UseDesktop(float width, float height) {
        // Replaces the display held by the shared pointer. The folder test calls this once per
        // case, so a case sees only its own desktop, and TearDown releases the last one.
        GetDisplayPointerForTests().Assign(new FIXED_DESKTOP_DISPLAY(width, height));
    }
};

// The order is strict, so a repeated height fails as well as a rising one. The loop starts at 1
// because it compares an entry with the one before it.
TEST_F(AssetPolicyTest, TableIsDescending) {
    for (std::uint32_t i = 1; i < ASSET_HEIGHT_COUNT; ++i) {
        EXPECT_GT(ASSET_HEIGHTS[i - 1], ASSET_HEIGHTS[i]) << "entry " << i;
    }
    // The two ends are fixed because desktops outside the table fall back to them: the cases below
    // expect 2560 for 2880 and 600 for 480.
    EXPECT_EQ(2560u, ASSET_HEIGHTS[0]);
    EXPECT_EQ(600u, ASSET_HEIGHTS[ASSET_HEIGHT_COUNT - 1]);
}

// The expected folder is the smallest table height that is not below the desktop's height in
// pixels, held to the table's ends. A height of 1000 gives 1050, since 900 would be too small. The
// width plays no part in the expectations.
TEST_F(AssetPolicyTest, DesktopHeightToFolder) {
    struct Case {
        const char* name;
        float width, height;
        // Pixels per point: the last case has a desktop 540 points high at scale 2, which is 1080
        // pixels and so the 1080 folder.
        float contentScale;
        std::uint32_t expectedHeight;
        const char* expectedFolder;
    };
    const Case cases[] = {
        {"5K above the table", 5120, 2880, 1, 2560, "2560"},
        {"4K above the table", 3840, 2160, 1, 2560, "2560"},
        {"exactly the top", 4096, 2560, 1, 2560, "2560"},
        {"1440 exact", 2560, 1440, 1, 1440, "1440"},
        {"1200 exact", 1920, 1200, 1, 1200, "1200"},
        {"full hd", 1920, 1080, 1, 1080, "1080"},
        {"1050 exact", 1680, 1050, 1, 1050, "1050"},
        {"1024 to next larger", 1280, 1024, 1, 1050, "1050"},
        {"1000 to next larger", 1600, 1000, 1, 1050, "1050"},
        {"900 exact", 1440, 900, 1, 900, "900"},
        {"768 exact", 1366, 768, 1, 768, "768"},
        {"720 exact", 1280, 720, 1, 720, "720"},
        {"600 exact", 1024, 600, 1, 600, "600"},
        {"480 below the table", 800, 480, 1, 600, "600"},
        {"just above an entry", 1920, 1080.5f, 1, 1200, "1200"},
        {"zero height", 0, 0, 1, 600, "600"},
        {"points doubled to pixels", 960, 540, 2, 1080, "1080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseDesktop(c.width, c.height);
        // Set in every case, because the director is kept for the whole loop and would otherwise
        // carry over the previous scale.
        CCDirector::sharedDirector()->setContentScaleFactor(c.contentScale);
        EXPECT_EQ(c.expectedHeight, ChooseAssetHeight());
        CCString* folder = AssetFolderName();
        // Stops the test here, since the next line dereferences the pointer.
        ASSERT_NE(nullptr, folder);
        EXPECT_STREQ(c.expectedFolder, folder->getCString());
    }
}

// Both the message and the code must match: WM_CHAR with 27. The last two cases send 27 with other
// messages, so a hook that looked at wParam alone would fail them.
TEST(WindowHookTest, OnlyEscapeEndsTheDirector) {
    struct Case {
        const char* name;
        std::uint32_t message;
        std::uint32_t wParam;
        bool ends;
    };
    const Case cases[] = {
        {"escape character", WM_CHAR, 27, true},
        {"letter a", WM_CHAR, 'a', false},
        {"return", WM_CHAR, 13, false},
        {"another control character", WM_CHAR, 26, false},
        {"escape code in another message", 0x0100, 27, false},
        {"escape code in a message of zero", 0, 27, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The end request stays on the director, so without a new one the first case would make
        // the following cases look ended too.
        CCDirector::purgeSharedDirector();
        // An arbitrary value that is neither 0 nor 1, so that a hook writing a plain true or false
        // would be noticed.
        std::int32_t processed = 12345;
        // The hook returns 0 for Escape as well; ending shows only in the director's state.
        EXPECT_EQ(0, OnWindowMessage(c.message, c.wParam, 0, &processed));
        EXPECT_EQ(12345, processed);  // never written
        EXPECT_EQ(c.ends, CCDirector::sharedDirector()->isEndRequested());
    }
    // A null processed flag is never touched either.
    CCDirector::purgeSharedDirector();
    EXPECT_EQ(0, OnWindowMessage(WM_CHAR, 27, 0, nullptr));
    EXPECT_TRUE(CCDirector::sharedDirector()->isEndRequested());
    CCDirector::purgeSharedDirector();
}

// Needs a window and a GL context: the launch builds the real scene.
TEST(AppDelegateGLTest, LaunchSettingsAndBackgroundForeground) {
    // Drops the director and the search paths of earlier tests, so that the values checked below
    // come from this launch.
    CCDirector::purgeSharedDirector();
    CCFileUtils::purgeFileUtils();
    AppDelegate application;
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    ASSERT_NE(nullptr, view) << CCEGLView::lastCreationError();
    // Set before the launch, because the design resolution checked below is expected to equal this
    // frame.
    view->setFrameSize(800, 600);

    // The folder follows the desktop, not the frame.
    const VECTOR_2D desktop = GetDisplay()->GetDesktopSize();
    // Keeps the real width and replaces only the height. With a frame 600 high and a desktop 768
    // high, the two would pick different folders, so finding 768 proves which one was used.
    GetDisplayPointerForTests().Assign(new FIXED_DESKTOP_DISPLAY(desktop.x, 768));

    ASSERT_TRUE(application.applicationDidFinishLaunching());
    CCDirector* director = CCDirector::sharedDirector();
    EXPECT_EQ(view, director->getOpenGLView());
    EXPECT_EQ(800.0f, view->getDesignResolutionSize().width);
    EXPECT_EQ(600.0f, view->getDesignResolutionSize().height);
    EXPECT_EQ(800.0f, director->getVisibleSize().width);
    EXPECT_EQ(600.0f, director->getVisibleSize().height);
    EXPECT_EQ(1.0f, director->getContentScaleFactor());
    EXPECT_EQ(kCCDirectorProjection2D, director->getProjection());
    EXPECT_EQ(1.0 / 60.0, director->getAnimationInterval());
    // Asserted, not just expected, because the next line calls through the pointer.
    ASSERT_NE(nullptr, director->getRunningScene());
    EXPECT_EQ(1u, director->getRunningScene()->getChildrenCount());

    const std::vector<std::string>& paths = CCFileUtils::sharedFileUtils()->getSearchPaths();
    ASSERT_FALSE(paths.empty());
    const std::string& last = paths.back();
    // Only the end of the search list is examined, so the launch has to add the chosen folder
    // last.
    EXPECT_TRUE(last.find("/768") != std::string::npos) << last;

    // The launch leaves the animation running; going to the background has to stop it and coming
    // back has to restart it.
    EXPECT_TRUE(director->isAnimating());
    application.applicationDidEnterBackground();
    EXPECT_FALSE(director->isAnimating());
    application.applicationWillEnterForeground();
    EXPECT_TRUE(director->isAnimating());
    application.applicationWillEnterForeground();  // again while running: still running
    EXPECT_TRUE(director->isAnimating());

    PurgeEngine();
    // Drops the 768 desktop, so that later tests do not get it.
    ReleaseDisplay();
}

}  // namespace
