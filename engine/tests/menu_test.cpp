// Menus without a display: which press an item takes (its own node space, scale, parents,
// visibility, enabled state), activation only when the touch ends on the item, priorities and
// re-registration, and the empty item of a missing picture.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/CCLog.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCMenu.h"
#include "engine/nodes/CCMenuItem.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCTouchDispatcher.h"
#include "engine/platform/CCEGLView.h"
#include "engine/testing/test_support.h"

using namespace cc;

namespace {

// Records the handlers called, by name.
class Recorder : public CCObject {
public:
    void onA(CCObject* sender) {
        calls.push_back("A");
        senders.push_back(sender);
    }
    void onB(CCObject* sender) {
        calls.push_back("B");
        senders.push_back(sender);
    }
    void removeMenu(CCObject* sender) {
        calls.push_back("remove");
        CCNode* item = static_cast<CCNode*>(sender);
        item->getParent()->removeFromParentAndCleanup(true);
    }
    std::vector<std::string> calls;
    std::vector<CCObject*> senders;
};

// Claims everything at a chosen priority, to see what the menu lets through.
class Catcher : public CCTouchDelegate {
public:
    bool ccTouchBegan(CCTouch*, CCEvent*) override {
        ++began;
        return true;
    }
    int began = 0;
};

// A running scene on an 800 x 600 plain view (one point = one pixel; view y runs down).
class MenuTest : public testing::Test {
protected:
    void SetUp() override {
        engine_test::useFreshDirectorWithPlainView(m_view, 800, 600);
        m_scene = CCScene::create();
        CCDirector::sharedDirector()->runWithScene(m_scene);
        CCDirector::sharedDirector()->mainLoop();  // the scene becomes the running one
        ASSERT_TRUE(m_scene->isRunning());
    }
    void TearDown() override { CCDirector::purgeSharedDirector(); }
    // A press in world coordinates (bottom-left origin), optionally moving before the release.
    void press(float x, float y) { press(x, y, x, y); }
    void press(float x, float y, float endX, float endY) {
        m_view.handleTouchBegan(x, 600 - y);
        m_view.handleTouchMoved(endX, 600 - endY);
        m_view.handleTouchEnded(endX, 600 - endY);
    }
    // A 100 x 50 hot spot centred at (cx, cy) in its menu.
    CCMenuItem* hotSpot(SEL_MenuHandler handler, float cx, float cy) {
        CCMenuItem* item = CCMenuItem::create(&m_recorder, handler);
        item->setContentSize(CCSize(100, 50));
        item->setPosition(cx, cy);
        return item;
    }
    CCEGLViewProtocol m_view;
    CCScene* m_scene = nullptr;
    Recorder m_recorder;
};

}  // namespace

TEST_F(MenuTest, DefaultsOfMenusAndItems) {
    CCMenu* menu = CCMenu::create(NULL);
    EXPECT_EQ(-128, menu->getTouchPriority());
    EXPECT_TRUE(menu->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(0.0f, menu->getPosition().x);
    EXPECT_EQ(0.0f, menu->getPosition().y);
    EXPECT_EQ(0u, menu->getChildrenCount());
    CCMenuItem* item = CCMenuItem::create(&m_recorder, menu_selector(Recorder::onA));
    EXPECT_EQ(0.5f, item->getAnchorPoint().x);
    EXPECT_EQ(0.5f, item->getAnchorPoint().y);
    EXPECT_EQ(0.0f, item->getContentSize().width);
    EXPECT_TRUE(item->isEnabled());
    CCMenu* two = CCMenu::create(item, hotSpot(menu_selector(Recorder::onB), 0, 0), NULL);
    EXPECT_EQ(2u, two->getChildrenCount());
    EXPECT_EQ(item, two->getChildren()[0]);
}

TEST_F(MenuTest, PressesAreTestedInTheItemsOwnNodeSpace) {
    struct Case {
        const char* name;
        float menuX, menuY;  // menu position in its parent
        float parentScale;   // scale of the node between scene and menu
        float itemScale;
        float rotation;  // of the item
        float pressX, pressY;
        bool activated;
    };
    // Item: 100 x 50 centred at (200, 100) in the menu.
    const Case cases[] = {
        {"centre", 0, 0, 1, 1, 0, 200, 100, true},
        {"inside near the bottom-left corner", 0, 0, 1, 1, 0, 151, 76, true},
        {"on the left edge", 0, 0, 1, 1, 0, 150, 100, true},
        {"just left of the item", 0, 0, 1, 1, 0, 149, 100, false},
        {"just above the item", 0, 0, 1, 1, 0, 200, 126, false},
        {"menu moved: old place misses", 100, 50, 1, 1, 0, 200, 100, false},
        {"menu moved: new place hits", 100, 50, 1, 1, 0, 300, 150, true},
        {"item scaled 2: wider hit", 0, 0, 1, 2, 0, 290, 100, true},
        {"item scaled 2: beyond", 0, 0, 1, 2, 0, 301, 100, false},
        {"parent scaled 0.5: item at (100, 50)", 0, 0, 0.5f, 1, 0, 100, 50, true},
        {"parent scaled 0.5: old place misses", 0, 0, 0.5f, 1, 0, 200, 100, false},
        {"item turned 90: tall now", 0, 0, 1, 1, 90, 200, 145, true},
        {"item turned 90: narrow now", 0, 0, 1, 1, 90, 240, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.calls.clear();
        CCNode* parent = CCNode::create();
        parent->setScale(c.parentScale);
        CCMenuItem* item = hotSpot(menu_selector(Recorder::onA), 200, 100);
        item->setScale(c.itemScale);
        item->setRotation(c.rotation);
        CCMenu* menu = CCMenu::create(item, NULL);
        menu->setPosition(c.menuX, c.menuY);
        parent->addChild(menu);
        m_scene->addChild(parent);
        press(c.pressX, c.pressY);
        EXPECT_EQ(c.activated ? 1u : 0u, m_recorder.calls.size());
        if (c.activated && !m_recorder.senders.empty()) {
            EXPECT_EQ(item, m_recorder.senders.back());
        }
        m_scene->removeChild(parent);
    }
}

TEST_F(MenuTest, WhatClaimsAndWhatIsActivated) {
    struct Case {
        const char* name;
        bool itemVisible, itemEnabled, menuVisible, menuEnabled;
        float endX, endY;  // where the press is released (it starts on item A at (200, 100))
        const char* expectedCalls;
        bool claimed;  // the catcher behind the menu saw nothing
    };
    const Case cases[] = {
        {"press and release on the item", true, true, true, true, 200, 100, "A", true},
        {"moved off before the release", true, true, true, true, 400, 400, "", true},
        {"moved onto the other item", true, true, true, true, 500, 100, "", true},
        {"hidden item takes nothing", false, true, true, true, 200, 100, "", false},
        {"disabled item takes nothing", true, false, true, true, 200, 100, "", false},
        {"hidden menu takes nothing", true, true, false, true, 200, 100, "", false},
        {"disabled menu takes nothing", true, true, true, false, 200, 100, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.calls.clear();
        Catcher catcher;
        CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(&catcher, 0, true);
        CCMenuItem* a = hotSpot(menu_selector(Recorder::onA), 200, 100);
        CCMenuItem* b = hotSpot(menu_selector(Recorder::onB), 500, 100);
        a->setVisible(c.itemVisible);
        a->setEnabled(c.itemEnabled);
        CCMenu* menu = CCMenu::create(a, b, NULL);
        menu->setVisible(c.menuVisible);
        menu->setEnabled(c.menuEnabled);
        m_scene->addChild(menu);
        press(200, 100, c.endX, c.endY);
        std::string calls;
        for (const std::string& call : m_recorder.calls) {
            calls += call;
        }
        EXPECT_EQ(c.expectedCalls, calls);
        EXPECT_EQ(c.claimed ? 0 : 1, catcher.began);
        EXPECT_FALSE(a->isSelected());
        EXPECT_EQ(nullptr, menu->getPressedItem());
        m_scene->removeChild(menu);
        CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(&catcher);
    }
}

TEST_F(MenuTest, ItemIsSelectedOnlyWhileTheTouchIsOnIt) {
    CCMenuItem* a = hotSpot(menu_selector(Recorder::onA), 200, 100);
    CCMenu* menu = CCMenu::create(a, NULL);
    m_scene->addChild(menu);
    m_view.handleTouchBegan(200, 500);
    EXPECT_TRUE(a->isSelected());
    m_view.handleTouchMoved(400, 300);
    EXPECT_FALSE(a->isSelected());
    m_view.handleTouchMoved(210, 500);
    EXPECT_TRUE(a->isSelected());
    m_view.handleTouchEnded(210, 500);
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(1u, m_recorder.calls.size());
}

TEST_F(MenuTest, RegisteredOnlyWhileRunningAtItsPriority) {
    CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
    CCMenu* menu = CCMenu::create(hotSpot(menu_selector(Recorder::onA), 200, 100), NULL);
    menu->retain();
    EXPECT_FALSE(dispatcher->isRegistered(menu));
    m_scene->addChild(menu);
    EXPECT_TRUE(dispatcher->isRegistered(menu));

    // A catcher at -129 comes before the menu at -128; moving the menu to -130 puts it first.
    Catcher catcher;
    dispatcher->addTargetedDelegate(&catcher, -129, true);
    press(200, 100);
    EXPECT_EQ(1, catcher.began);
    EXPECT_TRUE(m_recorder.calls.empty());
    menu->setTouchPriority(-130);
    EXPECT_EQ(-130, menu->getTouchPriority());
    press(200, 100);
    EXPECT_EQ(1, catcher.began);
    EXPECT_EQ(1u, m_recorder.calls.size());

    m_scene->removeChild(menu);
    EXPECT_FALSE(dispatcher->isRegistered(menu));
    press(200, 100);
    EXPECT_EQ(2, catcher.began);
    // Back in the scene: registered once again, at the priority it was given.
    m_scene->addChild(menu);
    EXPECT_TRUE(dispatcher->isRegistered(menu));
    press(200, 100);
    EXPECT_EQ(2, catcher.began);
    EXPECT_EQ(2u, m_recorder.calls.size());
    dispatcher->removeDelegate(&catcher);
    m_scene->removeChild(menu);
    menu->release();
}

TEST_F(MenuTest, HandlerMayTakeTheMenuOutOfTheScene) {
    CCMenu* menu = CCMenu::create(hotSpot(menu_selector(Recorder::removeMenu), 200, 100), NULL);
    CCNode* holder = CCNode::create();
    holder->addChild(menu);
    m_scene->addChild(holder);
    // The menu leaves the scene and is destroyed inside its own item's handler.
    CCMenuItem* item = static_cast<CCMenuItem*>(menu->getChildren()[0]);
    (void)item;
    press(200, 100);
    ASSERT_EQ(1u, m_recorder.calls.size());
    EXPECT_EQ(0u, holder->getChildrenCount());
    // A second press reaches nobody and does not crash.
    press(200, 100);
    EXPECT_EQ(1u, m_recorder.calls.size());
}

TEST_F(MenuTest, ItemRemovedWhileSelectedIsNotActivated) {
    CCMenuItem* a = hotSpot(menu_selector(Recorder::onA), 200, 100);
    CCMenu* menu = CCMenu::create(a, NULL);
    m_scene->addChild(menu);
    m_view.handleTouchBegan(200, 500);
    menu->removeChild(a, true);  // the menu's own reference keeps it until the touch ends
    m_view.handleTouchEnded(200, 500);
    EXPECT_TRUE(m_recorder.calls.empty());
}

TEST_F(MenuTest, SpriteItemTakesItsNormalSpriteSizeAndShowsOneLook) {
    CCSprite* normal = CCSprite::create();
    normal->setContentSize(CCSize(40, 30));
    CCSprite* selected = CCSprite::create();
    selected->setContentSize(CCSize(10, 10));
    CCMenuItemSprite* item = CCMenuItemSprite::create(normal, selected, nullptr, &m_recorder,
                                                      menu_selector(Recorder::onA));
    EXPECT_EQ(40.0f, item->getContentSize().width);
    EXPECT_EQ(30.0f, item->getContentSize().height);
    EXPECT_EQ(2u, item->getChildrenCount());
    EXPECT_EQ(normal, item->getShownImage());
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(selected->isVisible());
    item->selected();
    EXPECT_EQ(selected, item->getShownImage());
    EXPECT_FALSE(normal->isVisible());
    item->unselected();
    item->setEnabled(false);  // no disabled look: the normal one stays
    EXPECT_EQ(normal, item->getShownImage());

    // One sprite for all three looks is adopted once and always shown.
    CCSprite* only = CCSprite::create();
    only->setContentSize(CCSize(64, 32));
    CCMenuItemSprite* same =
        CCMenuItemSprite::create(only, only, only, &m_recorder, menu_selector(Recorder::onA));
    EXPECT_EQ(1u, same->getChildrenCount());
    EXPECT_EQ(0.0f, only->getAnchorPoint().x);
    same->selected();
    EXPECT_TRUE(only->isVisible());
    same->setEnabled(false);
    EXPECT_TRUE(only->isVisible());
}

TEST_F(MenuTest, MissingPictureGivesAnEmptyItemAndALogLine) {
    engine_test::LogCapture log;
    const std::vector<std::string>& lines = log.lines;
    CCMenuItemImage* item = CCMenuItemImage::create("no-such-picture.png", "no-such-picture.png",
                                                    &m_recorder, menu_selector(Recorder::onA));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(0.0f, item->getContentSize().width);
    EXPECT_EQ(0.0f, item->getContentSize().height);
    EXPECT_EQ(0u, item->getChildrenCount());
    bool named = false;
    for (const std::string& line : lines) {
        named = named || line.find("no-such-picture.png") != std::string::npos;
    }
    EXPECT_TRUE(named);
    // It takes no press, even exactly at its position.
    item->setPosition(300, 300);
    m_scene->addChild(CCMenu::create(item, NULL));
    press(300, 300);
    EXPECT_TRUE(m_recorder.calls.empty());
}
