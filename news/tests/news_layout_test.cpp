// The news layer without a display: the modal veil's place in touch routing (show, close, show
// again), the link buttons' scale and corner placement, the panel picture's scale and the close
// hot spot at content scales 1 and 2, the banner's bounds and fit, the retry back-off, the news
// panel object on its host's state and the addresses the browser may be given.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/extensions/CCControlSlider.h"
#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCMenu.h"
#include "engine/nodes/CCMenuItem.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCTouchDispatcher.h"
#include "engine/platform/CCEGLView.h"
#include "engine/render/CCImage.h"
#include "engine/testing/HandMadePictures.h"
#include "engine/testing/ProcessMemory.h"
#include "engine/testing/test_support.h"
#include "news/Browser.h"
#include "news/LinkButtons.h"
#include "news/ModalLayer.h"
#include "news/NewsPanel.h"
#include "news/NewsRetry.h"
#include "news/testing/NewsTestSupport.h"
#include "news/testing/PngHeader.h"

using namespace cc;

namespace {

// The scene layer's stand-in: hosts the menus and records handlers and unclaimed presses.
class HOST_LAYER : public CCLayer {
public:
    // Handlers only append a word to the log, so a test learns from one string who reacted to a
    // press. A press that something claimed without a handler of its own, as the veil does, leaves
    // the log empty.
    void onPanelMenu(CCObject*) { log.push_back("panel menu"); }
    void onLinkButton(CCObject*) { log.push_back("link button"); }
    void onSlider(CCObject*, CCControlEvent) { log.push_back("slider"); }
    void ccTouchesBegan(CCSet*, CCEvent*) override { log.push_back("standard"); }
    std::vector<std::string> log;
};

// A running scene on a plain 800 x 600 view; world y = 600 - view y.
class NewsRoutingTest : public testing::Test {
protected:
    void SetUp() override {
        // The director is replaced before the scene and host are made, so neither is tied to a
        // director left over from an earlier test. The view is the fixture's own member and stays
        // alive until after TearDown.
        engine_test::useFreshDirectorWithPlainView(m_view, 800, 600);
        CCScene* scene = CCScene::create();
        host = new HOST_LAYER();
        host->init();
        // With touch enabled the host hears the presses nobody claims and logs them as "standard".
        // Without it, an unclaimed press and a swallowed one would both give an empty log.
        host->setTouchEnabled(true);
        scene->addChild(host);
        // The scene holds the host from here on, so `host` is a borrowed pointer, valid while the
        // scene lives. Tests must not release it.
        host->release();
        CCDirector::sharedDirector()->runWithScene(scene);
        // One turn of the main loop puts the scene on stage before a test adds nodes or presses
        // anything. Touch handling depends on nodes being on a running scene.
        CCDirector::sharedDirector()->mainLoop();
    }
    void TearDown() override { CCDirector::purgeSharedDirector(); }
    // Sends a whole press, down and up at the same point, since a menu item acts when the finger
    // is lifted. Takes world coordinates and flips them for the view: world (100, 100) goes in as
    // view (100, 500). Returns the log entries joined by ", ", or an empty string when nobody
    // logged anything. The log is cleared first, so each result belongs to one press.
    std::string pressAt(float x, float y) {
        host->log.clear();
        m_view.handleTouchBegan(x, 600 - y);
        m_view.handleTouchEnded(x, 600 - y);
        std::string seen;
        for (const std::string& entry : host->log) {
            seen += seen.empty() ? entry : ", " + entry;
        }
        return seen;
    }
    // Makes a menu with a single 40 x 40 item and no picture, enough to be hit without a GL
    // context. The caller must add the menu to a node, because nothing here keeps a lasting
    // reference to it.
    static CCMenu* hotSpotMenu(CCObject* target, SEL_MenuHandler handler, float x, float y,
                               int priority) {
        CCMenuItem* item = CCMenuItem::create(target, handler);
        item->setContentSize(CCSize(40, 40));
        item->setPosition(x, y);
        // The NULL ends the variable argument list of items and must stay last.
        CCMenu* menu = CCMenu::create(item, NULL);
        menu->setTouchPriority(priority);
        return menu;
    }
    CCEGLViewProtocol m_view;
    HOST_LAYER* host = nullptr;
};

}  // namespace

// Lower priority numbers are asked first. The veil has to come after the panel's own menu at -130
// and before the link buttons at -128 and the slider, so that it blocks what lies under it but not
// what lies on it. The same table of presses runs in each phase, to show that closing and showing
// again restores the same routing.
TEST_F(NewsRoutingTest, PrioritiesWhileThePanelIsShownClosedAndShownAgain) {
    CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
    // The veil is made at 600 x 400 (a window that later grew): presses beyond it pass it by.
    m_view.setDesignResolutionSize(600, 400, kResolutionShowAll);
    MODAL_LAYER* veil = new MODAL_LAYER(ccc4(0, 0, 0, 128));
    // The design size grows after the veil was made. The veil keeps the 600 x 400 it took when
    // constructed, and this leaves a strip of the 800 x 600 view uncovered for the two "beyond"
    // presses.
    m_view.setDesignResolutionSize(800, 600, kResolutionShowAll);
    EXPECT_EQ(600.0f, veil->getContentSize().width);
    EXPECT_EQ(400.0f, veil->getContentSize().height);
    // Constructing the veil does not register it for touches. That happens when it is added to a
    // running parent, so a veil that is kept but hidden blocks nothing.
    EXPECT_FALSE(dispatcher->isRegistered(veil));

    // Panel menu at -130 on the veil at (100, 100); link button at -128 on the host at
    // (300, 300); a slider-sized claimer at the controls' priority at (500, 300).
    veil->addChild(hotSpotMenu(host, menu_selector(HOST_LAYER::onPanelMenu), 100, 100, -130));
    host->addChild(hotSpotMenu(host, menu_selector(HOST_LAYER::onLinkButton), 300, 300, -128), 1);
    host->addChild(hotSpotMenu(host, menu_selector(HOST_LAYER::onLinkButton), 700, 500, -128), 1);
    CCControlSlider* slider =
        CCControlSlider::create(CCSprite::create(), CCSprite::create(), CCSprite::create());
    // The slider is made from empty sprites, so it has no useful size of its own. The 40 x 40 set
    // below is what makes it hittable at (500, 300).
    ASSERT_NE(nullptr, slider);
    slider->setContentSize(CCSize(40, 40));
    slider->setPosition(500, 300);
    slider->addTargetWithActionForControlEvents(host, cccontrol_selector(HOST_LAYER::onSlider),
                                                CCControlEventValueChanged);
    host->addChild(slider, 1);

    struct Press {
        const char* name;
        float x, y;
        const char* shown;   // who reacts while the panel is shown
        const char* hidden;  // and once it has been closed
    };
    // An empty `shown` means the veil swallowed the press. The link button at (700, 500) reacts in
    // both phases because x = 700 lies outside the veil's 600 points of width. At (100, 100) the
    // panel menu leaves together with the veil, so the host gets that press once the panel is
    // closed.
    const Press presses[] = {
        {"panel menu item", 100, 100, "panel menu", "standard"},
        {"link button under the veil", 300, 300, "", "link button"},
        {"slider under the veil", 500, 300, "", "slider"},
        {"empty place inside the veil", 400, 50, "", "standard"},
        {"link button beyond the veil's rectangle", 700, 500, "link button", "link button"},
        {"empty place beyond the veil's rectangle", 700, 100, "standard", "standard"},
    };
    auto check = [&](bool shown, const char* phase) {
        for (const Press& p : presses) {
            SCOPED_TRACE(std::string(phase) + ": " + p.name);
            EXPECT_EQ(shown ? p.shown : p.hidden, pressAt(p.x, p.y));
        }
    };

    host->addChild(veil, NEWS_VEIL_Z_ORDER);
    EXPECT_TRUE(dispatcher->isRegistered(veil));
    // The count taken while shown covers the veil, its menu and the host's controls. Comparing it
    // after each later showing reveals a handler registered twice, or one lost on the way, even if
    // the presses still happened to route correctly.
    const unsigned int registeredWhileShown = dispatcher->delegateCount();
    check(true, "shown");

    // Removing the veil drops the host's reference but does not destroy it, because the test still
    // owns the one from `new`. The same object can therefore be added again below.
    host->removeChild(veil);
    EXPECT_FALSE(dispatcher->isRegistered(veil));
    EXPECT_EQ(1u, veil->retainCount());  // the creator's reference alone
    check(false, "closed");

    host->addChild(veil, NEWS_VEIL_Z_ORDER);
    EXPECT_EQ(NEWS_VEIL_Z_ORDER, veil->getZOrder());
    EXPECT_EQ(registeredWhileShown, dispatcher->delegateCount());
    check(true, "shown again");
    // A further round of close and show with no press between them, so that leftovers from
    // repeated registration would add up and show in the count.
    host->removeChild(veil);
    host->addChild(veil, NEWS_VEIL_Z_ORDER);
    EXPECT_EQ(registeredWhileShown, dispatcher->delegateCount());
    check(true, "shown a third time");

    host->removeChild(veil);
    // The veil must be off the host before this, as this is the last reference. Released while
    // still a child, it would live on with the host as its only owner.
    veil->release();
}

TEST_F(NewsRoutingTest, VeilTestsPressesInItsParentsSpace) {
    // A parent moved by (100, 50): the veil's rectangle moves with it.
    CCNode* parent = CCNode::create();
    // The veil sits at its parent's origin with size 200 x 100, so in world coordinates it covers
    // x from 100 to 300 and y from 50 to 150. A veil that compared raw world points with its own
    // size would claim (50, 20) and miss (300, 150).
    parent->setPosition(100, 50);
    host->addChild(parent);
    MODAL_LAYER* veil = new MODAL_LAYER(ccc4(0, 0, 0, 128));
    veil->setContentSize(CCSize(200, 100));
    parent->addChild(veil);
    struct Case {
        const char* name;
        float x, y;
        bool claimed;
    };
    // Points exactly on the edge count as inside: (100, 50) and (300, 150) are claimed, while one
    // point further out, at x = 99 or y = 151, the press reaches the host.
    const Case cases[] = {
        {"inside", 150, 100, true},     {"bottom-left corner", 100, 50, true},
        {"left of it", 99, 100, false}, {"top-right corner", 300, 150, true},
        {"above it", 200, 151, false},  {"where it would be unmoved", 50, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.claimed ? "" : "standard", pressAt(c.x, c.y));
    }
    parent->removeChild(veil);
    veil->release();
}

// On a desktop the scale is 0.5 x width / 1152 x content scale, so 1920 gives about 0.833 and 1152
// at content scale 2 gives 1. Android does without the half, which gives 1 at the same width. A
// width of 0 gives scale 0, not an error.
TEST(LinkButtonLayoutTest, ScaleFollowsVisibleWidthContentScaleAndPlatform) {
    struct Case {
        const char* name;
        float width, contentScale;
        TargetPlatform platform;
        float expected;
    };
    const Case cases[] = {
        {"1152 wide: half size", 1152, 1, kTargetLinux, 0.5f},
        {"1920 wide", 1920, 1, kTargetLinux, 0.5f * 1920 / 1152},
        {"1280 wide", 1280, 1, kTargetLinux, 0.5f * 1280 / 1152},
        {"content scale 2", 1152, 2, kTargetLinux, 1.0f},
        {"windows is a desktop", 1152, 1, kTargetWindows, 0.5f},
        {"mac is a desktop", 1152, 1, kTargetMacOS, 0.5f},
        {"android is not", 1152, 1, kTargetAndroid, 1.0f},
        {"no width", 0, 1, kTargetLinux, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.expected, LinkButtonScale(c.width, c.contentScale, c.platform));
    }
}

TEST(LinkButtonLayoutTest, PlacementFromTheTopCorners) {
    struct Case {
        const char* name;
        float visibleWidth, visibleHeight, originX, originY;
        float imageWidth, imageHeight;
        int corner;
        float x, y;
        // Distances of the centre from the chosen side edge and from the top edge.
        float fromSide, fromTop;
    };
    // Worked by hand: the scale is 0.5 x width / 1152 (5/6 at 1920, 5/9 at 1280); a 112-pixel
    // button's centre is 56 scaled pixels in from its corner, moved by the offset given.
    const Case cases[] = {
        {"100 x 100 logo at 1920", 1920, 1080, 0, 0, 100, 100, 1, 0, 0, 33.3333f, 33.3333f},
        {"same, corner 0", 1920, 1080, 0, 0, 100, 100, 0, 0, 0, 33.3333f, 33.3333f},
        {"1152: half size, 5 points over", 1152, 720, 0, 0, 300, 210, 1, 0, 0, 70.0f, 47.5f},
        {"facebook offset at 1920", 1920, 1080, 0, 0, 112, 112, 1, 160, 224, 171.6667f, 225.0f},
        {"twitter offset at 1280", 1280, 720, 0, 0, 112, 112, 1, 32, 224, 43.3333f, 150.0f},
        {"info at 1280", 1280, 720, 0, 0, 112, 112, 0, 0, 0, 25.5556f, 25.5556f},
        {"visible origin shifts it", 1920, 1080, 40, 30, 100, 100, 1, 0, 0, 33.3333f, 33.3333f},
        {"unknown corner is corner 0", 1920, 1080, 0, 0, 100, 100, 7, 0, 0, 33.3333f, 33.3333f},
    };
    for (const Case& c : cases) {
        // The distance from each edge is half the scaled picture, less 10 scaled pixels, plus the
        // scaled offset. For the 300 x 210 picture at scale 0.5 that is 75 - 5 = 70 from the side
        // and 52.5 - 5 = 47.5 from the top. For the 112-pixel button at 1920 with offset (160,
        // 224) it is 46 x 0.8333 + 133.33 = 171.67 and 38.33 + 186.67 = 225.
        SCOPED_TRACE(c.name);
        const float s = LinkButtonScale(c.visibleWidth, 1.0f, kTargetLinux);
        const CCSize scaled(c.imageWidth * s, c.imageHeight * s);
        const CCPoint centre = LinkButtonPosition(scaled, c.corner, c.x, c.y, s,
                                                  CCSize(c.visibleWidth, c.visibleHeight),
                                                  CCPoint(c.originX, c.originY));
        // Corner 1 is measured from the right edge and other values from the left, the way the
        // placement itself treats them. The visible origin is taken out again, so a shifted origin
        // must give the same distances as an unshifted one.
        const float fromSide =
            c.corner == 1 ? c.originX + c.visibleWidth - centre.x : centre.x - c.originX;
        EXPECT_NEAR(c.fromSide, fromSide, 1e-3f);
        EXPECT_NEAR(c.fromTop, c.originY + c.visibleHeight - centre.y, 1e-3f);
    }
}

TEST_F(NewsRoutingTest, LinkButtonMenuOnTheHost) {
    // A picture that cannot be loaded (no GL context here) still gives a menu at -128, z-order 1.
    CCMenu* menu = AddLinkButtonMenu(host, "btn_logo_zarim.png", 1, 0, 0, host,
                                     menu_selector(HOST_LAYER::onLinkButton));
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(host, menu->getParent());
    EXPECT_EQ(LINK_BUTTON_Z_ORDER, menu->getZOrder());
    EXPECT_EQ(-128, menu->getTouchPriority());
    EXPECT_EQ(0.0f, menu->getPosition().x);
    ASSERT_EQ(1u, menu->getChildrenCount());
    CCNode* item = menu->getChildren()[0];
    // 800 wide: s = 0.5 x 800 / 1152; an empty item sits 10 scaled pixels beyond the corner.
    const float s = 0.5f * 800.0f / 1152.0f;
    EXPECT_FLOAT_EQ(s, item->getScale());
    // With no picture the half size is 0 and only the 10 scaled pixels remain. At s of about
    // 0.3472 that puts the item near (803.47, 603.47), just outside the 800 x 600 view.
    EXPECT_NEAR(800.0f + 10 * s, item->getPosition().x, 1e-3f);
    EXPECT_NEAR(600.0f + 10 * s, item->getPosition().y, 1e-3f);
}

// In a window wider than high the picture takes three quarters of the window's height: 1080 gives
// 810 / 1360, about 0.596, and a width near 834. Otherwise it takes the full window width: 1000
// gives 1000 / 1400, about 0.714. A square window follows the second rule.
TEST(NewsPanelLayoutTest, BackgroundScaleForTheWindowShape) {
    struct Case {
        const char* name;
        float windowWidth, windowHeight;
        float expectedWidth, expectedHeight;  // of the 1400 x 1360 picture once scaled
    };
    const Case cases[] = {
        {"landscape 1920 x 1080", 1920, 1080, 1400 * 810.0f / 1360, 810},
        {"landscape 1280 x 720", 1280, 720, 1400 * 540.0f / 1360, 540},
        {"square 1000 x 1000", 1000, 1000, 1000, 1360 * 1000.0f / 1400},
        {"portrait 720 x 1280", 720, 1280, 720, 1360 * 720.0f / 1400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float s =
            NewsBackgroundScale(CCSize(c.windowWidth, c.windowHeight), CCSize(1400, 1360));
        EXPECT_NEAR(c.expectedWidth, 1400 * s, 1e-2f);
        EXPECT_NEAR(c.expectedHeight, 1360 * s, 1e-2f);
    }
    // A picture without a size gives 0, so callers get a finite scale to work with where a plain
    // division would not give one.
    EXPECT_EQ(0.0f, NewsBackgroundScale(CCSize(1920, 1080), CCSize(0, 0)));
}

// The angle grows by 360 degrees times the elapsed seconds and is brought back below a full turn:
// 300 + 0.25 x 360 = 390, which becomes 30. A whole second therefore returns the angle it started
// from.
TEST(NewsPanelLayoutTest, IndicatorTurnsOncePerSecond) {
    struct Case {
        const char* name;
        float angle, dt, expected;
    };
    const Case cases[] = {
        {"a 60th of a second", 0, 1.0f / 60, 6},
        {"half a second", 90, 0.5f, 270},
        {"wraps past a turn", 300, 0.25f, 30},
        {"a whole turn", 45, 1.0f, 45},
        {"no time", 123, 0, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.expected, NextIndicatorAngle(c.angle, c.dt), 1e-3f);
    }
}

TEST_F(NewsRoutingTest, PanelPartsAndTheCloseHotSpotAtContentScales) {
    struct Case {
        const char* name;
        float contentScale;
        float spotSize, spotX, spotY;
    };
    // Positions and sizes are in points, that is picture pixels divided by the content scale. At 2
    // the 92-pixel hot spot is 46 points wide and its centre moves from (1284, 1267) to (642,
    // 633.5).
    const Case cases[] = {
        {"content scale 1", 1, 92, 1284, 1267},
        {"content scale 2", 2, 46, 642, 633.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The factor has to be set before the veil and panel are built, because their sizes and
        // positions are worked out from it while building.
        CCDirector::sharedDirector()->setContentScaleFactor(c.contentScale);
        // The veil comes back already added to the host and with a reference that the caller owns.
        // Each round must therefore both remove it from the host and release it, as the end of the
        // loop does.
        MODAL_LAYER* veil = CreateNewsVeil(host);
        EXPECT_EQ(host, veil->getParent());
        EXPECT_EQ(NEWS_VEIL_Z_ORDER, veil->getZOrder());
        EXPECT_EQ(2u, veil->retainCount());  // the caller's and the host's
        EXPECT_EQ(128, veil->getOpacity());
        EXPECT_EQ(0, veil->getColor().r);
        // No GL context: the picture cannot be loaded, and its stand-in keeps the layout.
        const NEWS_PANEL_PARTS parts =
            BuildNewsPanel(veil, host, menu_selector(HOST_LAYER::onPanelMenu));
        ASSERT_NE(nullptr, parts.background);
        EXPECT_EQ(veil, parts.background->getParent());
        EXPECT_FLOAT_EQ(1400 / c.contentScale, parts.background->getContentSize().width);
        EXPECT_EQ(400.0f, parts.background->getPosition().x);
        EXPECT_EQ(300.0f, parts.background->getPosition().y);
        // The shown height is 450 points, three quarters of 600, at either content scale. The
        // node's scale makes up for the smaller point size: 450 / 1360 is about 0.331 at content
        // scale 1, and 450 / 680 about 0.662 at 2.
        EXPECT_FLOAT_EQ(600 * 0.75f / (1360 / c.contentScale), parts.background->getScale());
        ASSERT_NE(nullptr, parts.closeMenu);
        EXPECT_EQ(parts.background, parts.closeMenu->getParent());
        EXPECT_EQ(NEWS_CLOSE_MENU_Z_ORDER, parts.closeMenu->getZOrder());
        EXPECT_EQ(-130, parts.closeMenu->getTouchPriority());
        ASSERT_NE(nullptr, parts.closeSpot);
        EXPECT_FLOAT_EQ(c.spotSize, parts.closeSpot->getContentSize().width);
        EXPECT_FLOAT_EQ(c.spotSize, parts.closeSpot->getContentSize().height);
        EXPECT_FLOAT_EQ(c.spotX, parts.closeSpot->getPosition().x);
        EXPECT_FLOAT_EQ(c.spotY, parts.closeSpot->getPosition().y);
        EXPECT_EQ(nullptr, parts.indicator);

        // The hot spot takes a press at its centre in the window and closes nothing itself.
        const CCPoint centre =
            parts.closeSpot->convertToWorldSpace(CCPoint(c.spotSize * 0.5f, c.spotSize * 0.5f));
        EXPECT_EQ("panel menu", pressAt(centre.x, centre.y));
        host->removeChild(veil);
        veil->release();
    }
}

namespace {

// The data is taken by value, so the caller's bytes stay whole. Cutting a PNG to 20 bytes keeps
// the width, which ends at byte 20, and loses the height that follows it. The reader must report
// no size at all in that case, not half of one.
std::vector<char> Truncated(std::vector<char> data, std::size_t size) {
    data.resize(size);
    return data;
}

// A JPEG start with an application segment and a baseline frame header of the given size.
std::vector<char> JpegHeader(unsigned width, unsigned height) {
    // The height is written before the width, each as two bytes with the high byte first, so a
    // width of 640 becomes 2 and 128. Values above 65535 would lose their upper bits. The data
    // ends soon after the size, which is enough for reading the header but holds no picture to
    // decode.
    const std::vector<unsigned char> bytes = {0xFF,
                                              0xD8,
                                              0xFF,
                                              0xE0,
                                              0x00,
                                              0x04,
                                              'J',
                                              'F',
                                              0xFF,
                                              0xC0,
                                              0x00,
                                              0x11,
                                              0x08,
                                              static_cast<unsigned char>(height >> 8),
                                              static_cast<unsigned char>(height),
                                              static_cast<unsigned char>(width >> 8),
                                              static_cast<unsigned char>(width),
                                              0x03};
    return std::vector<char>(bytes.begin(), bytes.end());
}

// A little-endian TIFF header whose one directory holds width (LONG) and height (SHORT).
std::vector<char> TiffHeader(unsigned width, unsigned height) {
    // Here numbers go low byte first and the width comes before the height. The width has four
    // bytes, so 70000 fits, as 112, 17, 1, 0. The height has two and must stay at or below 65535.
    const std::vector<unsigned char> bytes = {
        'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0,
        // tag 256, LONG, count 1, value
        0x00, 0x01, 4, 0, 1, 0, 0, 0, static_cast<unsigned char>(width),
        static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width >> 16),
        static_cast<unsigned char>(width >> 24),
        // tag 257, SHORT, count 1, value
        0x01, 0x01, 3, 0, 1, 0, 0, 0, static_cast<unsigned char>(height),
        static_cast<unsigned char>(height >> 8), 0, 0};
    return std::vector<char>(bytes.begin(), bytes.end());
}

}  // namespace

// The reader is held to sizes it should report faithfully even when they are far too big to show,
// such as 60000 x 60000. Refusing large pictures is a separate step, tested below. Short, damaged
// or foreign data must give false without reading past the end.
TEST(NewsBannerTest, PictureSizeFromTheHeader) {
    struct Case {
        const char* name;
        std::vector<char> data;
        bool found;
        int width, height;
    };
    const Case cases[] = {
        {"png", news_test::PngHeader(1000, 560), true, 1000, 560},
        {"png 60000 x 60000", news_test::PngHeader(60000, 60000), true, 60000, 60000},
        {"jpeg", JpegHeader(640, 480), true, 640, 480},
        {"tiff", TiffHeader(70000, 300), true, 70000, 300},
        {"png cut before its size", Truncated(news_test::PngHeader(1, 1), 20), false, 0, 0},
        {"jpeg without a frame header", {'\xFF', '\xD8', '\xFF', '\xD9'}, false, 0, 0},
        {"tiff pointing past its end", {'I', 'I', 42, 0, 100, 0, 0, 0}, false, 0, 0},
        {"html", {'<', 'h', 't', 'm', 'l', '>', ' ', ' ', ' ', ' '}, false, 0, 0},
        {"empty", {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = 0;
        int height = 0;
        EXPECT_EQ(c.found, ReadPictureSize(c.data, &width, &height));
        // On failure only the return value counts; width and height are not part of what is
        // checked then.
        if (c.found) {
            EXPECT_EQ(c.width, width);
            EXPECT_EQ(c.height, height);
        }
    }
}

TEST(NewsBannerTest, OversizePicturesAreRefusedBeforeDecoding) {
    struct Case {
        const char* name;
        std::vector<char> data;
        NEWS_BANNER_PICTURE::VERDICT verdict;
    };
    // The bound is 4096 for each side taken alone, so 4097 x 16 is refused although it has few
    // pixels, and 4096 x 4096 passes on to the decoder. The two verdicts tell these apart:
    // TOO_LARGE comes from the size in the header, NOT_DECODABLE from the decoder.
    const Case cases[] = {
        {"60000 x 60000 png", news_test::PngHeader(60000, 60000), NEWS_BANNER_PICTURE::TOO_LARGE},
        {"8192 x 8192 png", news_test::PngHeader(8192, 8192), NEWS_BANNER_PICTURE::TOO_LARGE},
        {"4097 wide", news_test::PngHeader(4097, 16), NEWS_BANNER_PICTURE::TOO_LARGE},
        {"4097 high jpeg", JpegHeader(16, 4097), NEWS_BANNER_PICTURE::TOO_LARGE},
        {"70000 wide tiff", TiffHeader(70000, 300), NEWS_BANNER_PICTURE::TOO_LARGE},
        // Within the bounds, but no pixel data: the decoder is asked and fails.
        {"4096 x 4096 header only", news_test::PngHeader(4096, 4096),
         NEWS_BANNER_PICTURE::NOT_DECODABLE},
        {"not a picture",
         {'<', 'h', 't', 'm', 'l', '>', ' ', ' ', ' ', ' '},
         NEWS_BANNER_PICTURE::NOT_DECODABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resident memory is read just before and just after the call. A decoded 4096 x 4096 RGBA
        // picture alone takes 65536 kB once filled, well above the 4096 kB allowed below. A drop
        // in memory gives a negative difference and passes.
        const long before = engine_test::residentKilobytes();
        const std::shared_ptr<NEWS_BANNER_PICTURE> picture = DecodeNewsBanner(c.data);
        const long grown = engine_test::residentKilobytes() - before;
        // A refused picture still yields an object, with a verdict and no image, so a caller looks
        // at `verdict` and does not test for a null result.
        ASSERT_NE(nullptr, picture);
        EXPECT_EQ(c.verdict, picture->verdict);
        EXPECT_EQ(nullptr, picture->image);
        // Nothing the size of the announced picture was allocated.
        EXPECT_LT(grown, 4 * 1024) << "kB";
    }
}

// The banner's side bound holds on the size the decoder itself parses, not only on the header
// walk's: a TIFF that states its width twice shows the walk its second value and libtiff its first.
TEST(NewsBannerTest, TheBannerBoundHoldsOnTheSizeTheDecoderParses) {
    struct Case {
        const char* name;
        std::vector<char> data;
        NEWS_BANNER_PICTURE::VERDICT verdict;
        std::vector<std::string> lines;
        int width, height;
    };
    // With 16000 then 100 the walk sees 100 x 100 and lets it through, and the decoder then
    // refuses 16000 x 100 with one log line and NOT_DECODABLE. In the reverse order the walk
    // already sees 16000 and answers TOO_LARGE without a line. 4096 is still accepted, so the
    // decoder's bound matches the walk's exactly.
    const Case cases[] = {
        {"16000 then 100 wide",
         engine_test::TiffWithRepeatedWidth(16000, 100, 100),
         NEWS_BANNER_PICTURE::NOT_DECODABLE,
         {"CCImage: image size 16000x100 exceeds the limit of 4096"},
         0,
         0},
        {"4097 then 100 wide",
         engine_test::TiffWithRepeatedWidth(4097, 100, 10),
         NEWS_BANNER_PICTURE::NOT_DECODABLE,
         {"CCImage: image size 4097x10 exceeds the limit of 4096"},
         0,
         0},
        {"4096 then 100 wide",
         engine_test::TiffWithRepeatedWidth(4096, 100, 10),
         NEWS_BANNER_PICTURE::DECODED,
         {},
         4096,
         10},
        {"100 then 16000 wide: the walk refuses early",
         engine_test::TiffWithRepeatedWidth(100, 16000, 100),
         NEWS_BANNER_PICTURE::TOO_LARGE,
         {},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made afresh in each round, so the lines compared below belong to this case alone.
        engine_test::LogCapture log;
        const std::shared_ptr<NEWS_BANNER_PICTURE> picture = DecodeNewsBanner(c.data);
        ASSERT_NE(nullptr, picture);
        EXPECT_EQ(c.verdict, picture->verdict);
        EXPECT_EQ(c.lines, log.lines);
        if (c.verdict == NEWS_BANNER_PICTURE::DECODED) {
            ASSERT_NE(nullptr, picture->image);
            EXPECT_EQ(c.width, picture->image->getWidth());
            EXPECT_EQ(c.height, picture->image->getHeight());
        } else {
            EXPECT_EQ(nullptr, picture->image);
        }
    }
}

// The banner area is 1000 x 560 at content scale 1 and half that in points at 2. The scale is the
// smaller of the two side ratios and never above 1, so small pictures are not blown up. For the
// 8192 square the height decides: 560 / 8192 is less than 1000 / 8192. A picture without a size
// gets 1.
TEST(NewsBannerTest, ALargerBannerIsScaledDownToTheBannerArea) {
    struct Case {
        const char* name;
        float width, height, contentScale, expected;
    };
    const Case cases[] = {
        {"fits: natural size", 1000, 560, 1, 1.0f},
        {"smaller: natural size", 300, 100, 1, 1.0f},
        {"twice as wide", 2000, 560, 1, 0.5f},
        {"too high", 500, 1120, 1, 0.5f},
        {"8192 square", 8192, 8192, 1, 560.0f / 8192},
        {"content scale 2: half the area", 1000, 560, 2, 0.5f},
        {"no size", 0, 0, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float scale = NewsBannerScale(CCSize(c.width, c.height), c.contentScale);
        EXPECT_FLOAT_EQ(c.expected, scale);
        EXPECT_LE(c.width * scale, NEWS_BANNER_AREA_WIDTH / c.contentScale + 1e-3f);
        EXPECT_LE(c.height * scale, NEWS_BANNER_AREA_HEIGHT / c.contentScale + 1e-3f);
    }
}

// The texture's rows, made on the worker: reduced to the size the banner is shown at by a box
// filter over premultiplied texels, or kept at the picture's size when it fits the area.
TEST(NewsBannerTest, TheRowsAreReducedToTheBannerAreaOverPremultipliedTexels) {
    struct Case {
        const char* name;
        int width, height;
        // Even columns hold `even`, odd ones `odd` (RGBA, straight alpha).
        std::array<unsigned char, 4> even, odd;
        int rowsWidth, rowsHeight;
        std::array<unsigned char, 4> texel;  // every texel of the rows
    };
    // Halving 2000 x 1120 averages 2 x 2 pixels into each texel, and 255 / 2 rounds to 128. In the
    // clear white case the colour is multiplied by its alpha of 0 first, so only the alpha is
    // averaged to 128; averaging straight colours would leave a grey fringe. The 4000 square
    // shrinks by 560 / 4000 on both sides. The picture that fits is not resized, but its white at
    // alpha 128 still becomes 128 in all four channels.
    const Case cases[] = {
        {"twice the area: black and white columns give grey",
         2000,
         1120,
         {0, 0, 0, 255},
         {255, 255, 255, 255},
         1000,
         560,
         {128, 128, 128, 255}},
        {"a clear white column adds no colour",
         2000,
         1120,
         {255, 255, 255, 0},
         {0, 0, 0, 255},
         1000,
         560,
         {0, 0, 0, 128}},
        {"4000 square: 560 square",
         4000,
         4000,
         {10, 20, 30, 255},
         {10, 20, 30, 255},
         560,
         560,
         {10, 20, 30, 255}},
        {"fits: its own size, premultiplied",
         6,
         2,
         {255, 255, 255, 128},
         {255, 255, 255, 128},
         6,
         2,
         {128, 128, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast makes the whole product std::size_t, so larger cases added to the table do not
        // overflow an int.
        std::vector<unsigned char> pixels(static_cast<std::size_t>(c.width) * c.height * 4);
        for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
            // i counts pixels through all rows, and i % width recovers the column. This makes
            // vertical stripes that are the same in every row, which is why one expected texel can
            // stand for the whole result.
            const auto& value = (i % c.width) % 2 == 0 ? c.even : c.odd;
            std::copy(value.begin(), value.end(), pixels.begin() + i * 4);
        }
        NEWS_BANNER_PICTURE picture;
        // Without an image the call returns false. It is tried on the still empty picture, before
        // the image is set below.
        EXPECT_FALSE(PrepareNewsBannerRows(&picture, true)) << "rows without a picture";
        picture.image = new CCImage();
        ASSERT_TRUE(picture.image->initWithImageData(pixels.data(), static_cast<int>(pixels.size()),
                                                     CCImage::kFmtRawData, c.width, c.height, 8));
        ASSERT_TRUE(PrepareNewsBannerRows(&picture, true));
        EXPECT_EQ(c.rowsWidth, picture.rowsWidth);
        EXPECT_EQ(c.rowsHeight, picture.rowsHeight);
        // The source has an alpha channel, so the rows are not marked opaque, even in the cases
        // where every alpha value is 255.
        EXPECT_FALSE(picture.opaque);
        ASSERT_EQ(static_cast<std::size_t>(c.rowsWidth) * c.rowsHeight * 4, picture.rows.size());
        // Mismatches are counted and reported once. The larger cases have over two million bytes,
        // and a check on each would bury the first useful message.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < picture.rows.size(); ++i) {
            wrong += picture.rows[i] != c.texel[i % 4] ? 1 : 0;
        }
        EXPECT_EQ(0u, wrong) << "first texel " << int(picture.rows[0]) << " "
                             << int(picture.rows[1]) << " " << int(picture.rows[2]) << " "
                             << int(picture.rows[3]);
        // Kept at the picture's size when asked not to fit it.
        ASSERT_TRUE(PrepareNewsBannerRows(&picture, false));
        // The second call works on the same object and replaces the rows of the first. It can only
        // give the full size again if the first call left the decoded image in place.
        EXPECT_EQ(c.width, picture.rowsWidth);
        EXPECT_EQ(c.height, picture.rowsHeight);
    }
}

TEST(NewsRetryTest, WaitsDoubleFromHalfASecondUpToThirtySeconds) {
    // The first failure waits nothing. From the second on the wait is 0.5 x 2^(failure - 2): the
    // seventh gives 16, and the eighth would give 32 but is held at 30.
    const double expected[] = {0, 0.5, 1, 2, 4, 8, 16, 30, 30, 30};
    for (unsigned failure = 1; failure <= 10; ++failure) {
        SCOPED_TRACE("failure " + std::to_string(failure));
        EXPECT_DOUBLE_EQ(expected[failure - 1], NewsRetryWait(failure));
    }
    // Doubling a million times would leave the range of a double, so the cap has to hold for large
    // counts as well as for the first ones past 30.
    EXPECT_DOUBLE_EQ(30.0, NewsRetryWait(1000000));
}

TEST(NewsRetryTest, EachFailureGivesOneAttemptWhenItsWaitIsOver) {
    double now = 100.0;
    double jitter = 0.0;
    NEWS_RETRY retry;
    // Clock and jitter read the test's own variables by reference. Time moves only when the test
    // changes `now`, so the waits are checked without sleeping and give the same result on a slow
    // machine.
    retry.SetClock([&] { return now; });
    retry.SetJitter([&] { return jitter; });
    struct Step {
        const char* name;
        double jitter;
        double wait;  // jitter included
    };
    // Jitter adds up to a tenth to the wait: the third failure's 1.0 becomes 1.0 x (1 + 0.0999),
    // and the fourth's 2.0 at jitter 0.5 becomes 2.1. The first wait stays 0.
    const Step steps[] = {
        {"first failure: at once", 0.0, 0.0},
        {"second", 0.0, 0.5},
        {"third, full jitter", 0.999, 1.0 * 1.0999},
        {"fourth, half jitter", 0.5, 2.0 * 1.05},
        {"fifth", 0.0, 4.0},
    };
    std::string url;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        jitter = s.jitter;
        EXPECT_NEAR(s.wait, retry.Schedule("http://127.0.0.1:1/x"), 1e-3);
        EXPECT_TRUE(retry.Waiting());
        if (s.wait > 0) {
            // A hundredth of a second before the end nothing is due, and at the end itself it is.
            // The small margin is far above rounding error in the added times. The first step has
            // no wait and skips this part.
            now += s.wait - 0.01;
            EXPECT_FALSE(retry.TakeDue(&url)) << "due too early";
            now += 0.01;
        }
        ASSERT_TRUE(retry.TakeDue(&url));
        EXPECT_EQ("http://127.0.0.1:1/x", url);
        EXPECT_FALSE(retry.Waiting());
        EXPECT_FALSE(retry.TakeDue(&url)) << "one attempt per failure";
    }
    // Taking an attempt does not reset the count; only scheduling raises it. The next call is thus
    // the sixth failure, with a basic wait of 8 seconds, and the excess jitter may stretch it to
    // 8.8 at most.
    EXPECT_EQ(5u, retry.Failures());
    // Jitter outside [0, 1) is held to at most a tenth of the wait.
    jitter = 5.0;
    EXPECT_NEAR(8.0 * 1.1, retry.Schedule("u"), 1e-9);
}

namespace {

// A host that keeps the panel's state in members of its own, as the scene layer does.
class PANEL_HOST : public HOST_LAYER {
public:
    void onResponse(CCNode*, void*) { log.push_back("response"); }
    MODAL_LAYER* veil = nullptr;
    CCSprite* background = nullptr;
    CCSprite* indicator = nullptr;
    // The starting values differ from those Reset() leaves, false and 0, so the test can see that
    // Reset() really writes to the host's fields.
    bool downloading = true;
    float angle = 45.0f;
    // The panel works on the host's own fields, not on copies: what it changes is read back
    // through the host in the test below. The fields are declared before it, so they have their
    // values when the panel is built and outlive it on destruction.
    NEWS_PANEL panel{
        this,
        {veil, background, indicator, downloading, angle},
        {menu_selector(HOST_LAYER::onPanelMenu), menu_selector(HOST_LAYER::onPanelMenu),
         callfuncND_selector(PANEL_HOST::onResponse)}};
    // The host owns one reference to the veil, besides the one it holds while the veil is its
    // child. The macro accepts a null veil, as when SetUpVeil() was never called.
    ~PANEL_HOST() override { CC_SAFE_RELEASE(veil); }
};

}  // namespace

TEST_F(NewsRoutingTest, NewsPanelRunsThePanelOnItsHostsState) {
    PANEL_HOST* panelHost = new PANEL_HOST();
    panelHost->init();
    NEWS_PANEL& panel = panelHost->panel;
    panel.Reset();
    EXPECT_EQ(0.0f, panelHost->angle);
    EXPECT_FALSE(panelHost->downloading);
    // The veil is the panel's parent, so the order is SetUpVeil() and then SetUpPanel(). Called
    // too early, SetUpPanel() builds nothing and leaves `downloading` false, so the indicator is
    // not left turning for a download that never began.
    panel.SetUpPanel();
    EXPECT_FALSE(panelHost->downloading) << "no panel without its veil";
    EXPECT_EQ(nullptr, panelHost->background);

    panel.SetUpVeil();
    ASSERT_NE(nullptr, panelHost->veil);
    EXPECT_EQ(panelHost, panelHost->veil->getParent());
    EXPECT_EQ(NEWS_VEIL_Z_ORDER, panelHost->veil->getZOrder());
    panel.SetUpPanel();
    ASSERT_NE(nullptr, panelHost->background);
    EXPECT_EQ(panelHost->veil, panelHost->background->getParent());
    EXPECT_TRUE(panelHost->downloading);

    // The indicator step turns only while the download is pending.
    panel.Step(0.25f);
    // A quarter of a second turns the indicator by 0.25 x 360 = 90 degrees from the 0 set by
    // Reset(). The second step of the same length must add nothing, since `downloading` is false
    // by then.
    EXPECT_NEAR(90.0f, panelHost->angle, 1e-3f);
    panelHost->downloading = false;
    panel.Step(0.25f);
    EXPECT_NEAR(90.0f, panelHost->angle, 1e-3f);

    // Hidden and shown again at its first z-order, never twice.
    panel.Hide();
    EXPECT_EQ(nullptr, panelHost->veil->getParent());
    // Hiding twice and showing twice must each have the effect of one call, because callers do not
    // have to know whether the panel is up. Adding a veil that already has a parent would break
    // the node tree.
    panel.Hide();
    panel.Show();
    panel.Show();
    EXPECT_EQ(panelHost, panelHost->veil->getParent());
    EXPECT_EQ(NEWS_VEIL_Z_ORDER, panelHost->veil->getZOrder());
    unsigned int veils = 0;
    for (CCNode* child : panelHost->getChildren()) {
        veils += child == panelHost->veil ? 1 : 0;
    }
    EXPECT_EQ(1u, veils);

    // A failed response is tried again at once, at its own address, with the host as target.
    panel.Retry().SetClock([] { return 1000.0; });
    // The clock stands still and there is no jitter. The first failure's wait is 0, so the retry
    // is due at the very moment it is scheduled and needs no later step to send it.
    panel.Retry().SetJitter([] { return 0.0; });
    CCHttpRequest* request = new CCHttpRequest();
    // The address is carried in the request's tag, and no URL is set on this request. It is
    // therefore the tag that a retry has to take its address from.
    request->setTag("http://127.0.0.1:1/banner.png");
    CCHttpResponse* response = new CCHttpResponse(request);
    // The response keeps the request alive after this, so the request goes when the response is
    // released.
    request->release();
    response->setSucceed(false);
    const unsigned int idle = panelHost->retainCount();
    // A null response must be ignored: it takes no hold on the host, and the failure count of 1
    // checked further down shows that it was not counted either.
    panel.TakeResponse(nullptr);
    EXPECT_EQ(idle, panelHost->retainCount());
    panel.TakeResponse(response);
    response->release();
    EXPECT_EQ(1u, panel.Retry().Failures());
    EXPECT_FALSE(panel.Retry().Waiting()) << "the first retry goes out at once";
    EXPECT_EQ(idle + 1, panelHost->retainCount()) << "the retry's request holds the host";
    // Destroying the client drops the outstanding request and with it the hold on the host. It has
    // to come before the host's release below, or that release would not be the last and the host
    // would outlive the test.
    CCHttpClient::destroyInstance();
    EXPECT_EQ(idle, panelHost->retainCount());
    panelHost->release();
}

// BrowserAddressProblem() answers with a text saying what is wrong, or an empty string for an
// address that may be opened. The cases hold that rule on the scheme, which must be http or https
// in either letter case, on a host being present, on the port and on single characters.
TEST(BrowserAddressTest, OnlyWellFormedHttpAddressesAreOpened) {
    struct Case {
        const char* name;
        std::string address;
        bool opened;
    };
    // An address starting with a dash could be taken for an option by the program that receives
    // it. The IPv6 row shows that colons inside the brackets are not read as the start of a port,
    // while "80a" after a host fails because a port is digits only.
    const Case cases[] = {
        {"http", "http://127.0.0.1:8765/home.html", true},
        {"https with query", "https://example.com/a;b?c=d&e=f#g", true},
        {"upper-case scheme", "HTTP://example.com/", true},
        {"ipv6 host", "http://[::1]:8080/", true},
        {"leading dash", "--version", false},
        {"dash before the scheme", "-http://example.com/", false},
        {"space", "http://example.com/a b", false},
        {"tab", "http://example.com/a\tb", false},
        {"newline", "http://example.com/\n--help", false},
        {"delete character", "http://example.com/\x7F", false},
        {"double quote", "http://example.com/\"x\"", false},
        {"backslash", "http://example.com\\x", false},
        {"file address", "file:///etc/passwd", false},
        {"javascript", "javascript:alert(1)", false},
        {"no scheme", "example.com", false},
        {"no host", "http:///path", false},
        {"bad port", "http://example.com:80a/", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.opened, BrowserAddressProblem(c.address).empty())
            << BrowserAddressProblem(c.address);
    }
}

TEST(BrowserAddressTest, ARefusedAddressGetsOneLogLineAndStartsNothing) {
    if (!news_test::STAND_IN_OPENER) {
        GTEST_SKIP() << news_test::NO_STAND_IN_OPENER;
    }
    // The recording opener has to be in place before the first address is tried, and it must live
    // to the end of the test, since it is what the calls below would start.
    const news_test::RecordingOpener opener("browser_address_test");
    const std::string& record = opener.record();
    engine_test::LogCapture log;
    OpenUrlInBrowser("--version");
    OpenUrlInBrowser("http://example.com/\x1b[2J");
    // One line for each refused address, in call order. The second address contains an escape
    // character, and the log must show it as the four visible characters \x1B, so that printing
    // the log cannot send a command to a terminal.
    ASSERT_EQ(2u, log.lines.size());
    EXPECT_NE(std::string::npos, log.lines[0].find("--version")) << log.lines[0];
    EXPECT_NE(std::string::npos, log.lines[1].find("\\x1B")) << log.lines[1];
    // A good address after them starts the one opener that runs.
    OpenUrlInBrowser("http://example.com/");
    EXPECT_TRUE(engine_test::waitFor("the opener of the good address to start", 30.0,
                                     [&] { return !engine_test::readFile(record).empty(); }));
    // The opener runs as a process of its own, so its record is waited for first. The whole record
    // is compared: had either refused address started an opener that wrote its line, the content
    // would differ from this single one.
    EXPECT_EQ("http://example.com/\n", engine_test::readFile(record));
    // The count is still two, so opening a good address writes no line to the log.
    EXPECT_EQ(2u, log.lines.size());
}
