// Damage without a display: which changes mark the running scene for a redraw, that the director
// presents only marked passes, and that a visit survives children leaving during it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLabelTTF.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCEGLView.h"
#include "engine/render/CCTexture2D.h"
#include "engine/testing/test_support.h"

using namespace cc;

namespace {

class DamageTest : public testing::Test {
protected:
    void SetUp() override {
        engine_test::useFreshDirectorWithPlainView(m_view, 800, 600);
        m_director = CCDirector::sharedDirector();
        m_scene = CCScene::create();
        m_director->runWithScene(m_scene);
        settle();
    }
    void TearDown() override { CCDirector::purgeSharedDirector(); }

    // One pass that presents whatever is pending, so the next check starts from rest.
    void settle() {
        m_director->mainLoop();
        ASSERT_FALSE(m_director->needsRedraw());
    }
    unsigned int presentsOver(int passes) {
        const unsigned int before = m_director->getPresentedFrames();
        for (int i = 0; i < passes; ++i) {
            m_director->mainLoop();
        }
        return m_director->getPresentedFrames() - before;
    }

    CCEGLViewProtocol m_view;
    CCDirector* m_director = nullptr;
    CCScene* m_scene = nullptr;
};

struct SetterCase {
    const char* name;
    std::function<CCNode*()> make;  // autoreleased
    std::function<void(CCNode*)> change;
    bool hasCurrentValue = true;  // false: every call is a new change (a child joins the scene)
};

CCTexture2D* sharedTexture() {
    // Never uploaded (no GL here): only its identity matters to the sprite.
    static CCTexture2D* texture = new CCTexture2D();
    return texture;
}

std::vector<SetterCase> setterCases() {
    auto node = [] { return CCNode::create(); };
    auto sprite = [] { return CCSprite::create(); };
    auto layerColor = [] { return CCLayerColor::create(ccc4(10, 20, 30, 255), 50, 50); };
    auto label = [] { return CCLabelTTF::create("News", "Marker Felt", 20); };
    return {
        {"position", node, [](CCNode* n) { n->setPosition(3, 4); }},
        {"anchor", node, [](CCNode* n) { n->setAnchorPoint(CCPoint(0.25f, 0.75f)); }},
        {"content size", node, [](CCNode* n) { n->setContentSize(CCSize(7, 9)); }},
        {"scale", node, [](CCNode* n) { n->setScale(2.0f); }},
        {"scale x", node, [](CCNode* n) { n->setScaleX(0.5f); }},
        {"scale y", node, [](CCNode* n) { n->setScaleY(0.5f); }},
        {"rotation", node, [](CCNode* n) { n->setRotation(30.0f); }},
        {"visibility", node, [](CCNode* n) { n->setVisible(false); }},
        {"anchor ignored", node, [](CCNode* n) { n->ignoreAnchorPointForPosition(true); }},
        {"z-order (re-added)", node,
         [](CCNode* n) {
             CCNode* parent = n->getParent();
             n->retain();
             n->removeFromParentAndCleanup(false);
             parent->addChild(n, 5);
             n->release();
         },
         false},
        {"child added", node, [](CCNode* n) { n->addChild(CCNode::create()); }, false},
        {"sprite colour", sprite,
         [](CCNode* n) { static_cast<CCSprite*>(n)->setColor(ccc3(1, 2, 3)); }},
        {"sprite opacity", sprite, [](CCNode* n) { static_cast<CCSprite*>(n)->setOpacity(128); }},
        {"sprite texture", sprite,
         [](CCNode* n) { static_cast<CCSprite*>(n)->setTexture(sharedTexture()); }},
        {"sprite texture rect", sprite,
         [](CCNode* n) { static_cast<CCSprite*>(n)->setTextureRect(CCRect(1, 2, 3, 4)); }},
        {"sprite blend function", sprite,
         [](CCNode* n) {
             static_cast<CCSprite*>(n)->setBlendFunc(ccBlendFunc{1, 0});
         }},
        {"layer colour", layerColor,
         [](CCNode* n) { static_cast<CCLayerColor*>(n)->setColor(ccc3(9, 9, 9)); }},
        {"layer opacity", layerColor,
         [](CCNode* n) { static_cast<CCLayerColor*>(n)->setOpacity(7); }},
        {"layer blend function", layerColor,
         [](CCNode* n) {
             static_cast<CCLayerColor*>(n)->setBlendFunc(ccBlendFunc{1, 0});
         }},
        {"label text", label, [](CCNode* n) { static_cast<CCLabelTTF*>(n)->setString("Banner"); }},
    };
}

}  // namespace

// Every setter that can change the picture marks a node of the running scene, once: the same
// value handed over again (as the lighting step does every frame) leaves the scene at rest.
TEST_F(DamageTest, EverySetterMarksARealChangeOnly) {
    for (const SetterCase& c : setterCases()) {
        SCOPED_TRACE(c.name);
        CCNode* n = c.make();
        ASSERT_NE(nullptr, n);
        m_scene->addChild(n);
        EXPECT_TRUE(m_director->needsRedraw()) << "joining the scene marks";
        settle();
        c.change(n);
        EXPECT_TRUE(m_director->needsRedraw()) << "the change marks";
        EXPECT_EQ(1u, presentsOver(3)) << "one new frame, then rest";
        if (c.hasCurrentValue) {
            c.change(n);  // the value it already has
            EXPECT_FALSE(m_director->needsRedraw()) << "the same value again marks nothing";
        }
        n->removeFromParent();
        EXPECT_TRUE(m_director->needsRedraw()) << "leaving the scene marks";
        settle();
    }
}

// Nodes that are not on the screen keep changing (the news indicator turns while its panel is
// hidden) without waking the table.
TEST_F(DamageTest, NodesOutsideTheRunningSceneMarkNothing) {
    CCNode* hiddenPanel = CCNode::create();
    hiddenPanel->retain();
    CCNode* offScreenParent = CCNode::create();
    hiddenPanel->addChild(offScreenParent);
    for (const SetterCase& c : setterCases()) {
        SCOPED_TRACE(c.name);
        CCNode* n = c.make();
        offScreenParent->addChild(n);
        c.change(n);
        EXPECT_FALSE(m_director->needsRedraw());
        n->removeFromParent();
        EXPECT_FALSE(m_director->needsRedraw());
    }
    EXPECT_EQ(0u, presentsOver(10));
    m_scene->addChild(hiddenPanel);
    EXPECT_EQ(1u, presentsOver(10)) << "showing the panel draws once";
    hiddenPanel->removeFromParent();
    EXPECT_EQ(1u, presentsOver(10)) << "closing it draws once";
    hiddenPanel->release();
}

TEST_F(DamageTest, RestPresentsNothingButUpdatesRun) {
    struct Ticker : CCNode {
        int updates = 0;
        void update(float) override { ++updates; }
    };
    Ticker* ticker = new Ticker();
    m_scene->addChild(ticker);
    ticker->release();
    ticker->scheduleUpdate();
    settle();
    const int updatesBefore = ticker->updates;
    EXPECT_EQ(0u, presentsOver(200));
    EXPECT_EQ(200, ticker->updates - updatesBefore)
        << "every pass still runs the scheduled updates";
}

TEST_F(DamageTest, TheViewsSizesMark) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool marks;
    };
    const Case cases[] = {
        {"same frame size", [&] { m_view.setFrameSize(800, 600); }, false},
        {"new frame size", [&] { m_view.setFrameSize(640, 480); }, true},
        {"same design", [&] { m_view.setDesignResolutionSize(800, 600, kResolutionShowAll); },
         false},
        {"new design", [&] { m_view.setDesignResolutionSize(400, 300, kResolutionShowAll); }, true},
        {"new policy", [&] { m_view.setDesignResolutionSize(400, 300, kResolutionExactFit); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(c.marks, m_director->needsRedraw());
        settle();
    }
}

// A node that removes itself (or a sibling) from its parent while being drawn or updated: every
// other child is still drawn exactly once in that pass, and nothing freed is touched (the
// sanitizer build watches the last part).
TEST_F(DamageTest, ChildrenLeavingDuringTheVisitAreSafe) {
    std::vector<std::string> drawn;
    struct Drawn : CCNode {
        Drawn(const char* name, std::vector<std::string>* log) : name(name), log(log) {}
        void draw() override {
            log->push_back(name);
            if (onDraw) {
                onDraw(this);
            }
        }
        void update(float) override {
            if (onUpdate) {
                onUpdate(this);
            }
        }
        std::string name;
        std::vector<std::string>* log;
        std::function<void(CCNode*)> onDraw, onUpdate;
    };
    struct Case {
        const char* name;
        int actor;  // index of the child that acts
        bool inUpdate;
        int victim;  // the child it removes (itself when equal)
        std::vector<std::string> firstPass, secondPass;
    };
    const Case cases[] = {
        {"first removes itself in draw", 0, false, 0, {"a", "b", "c", "d"}, {"b", "c", "d"}},
        {"middle removes itself in draw", 1, false, 1, {"a", "b", "c", "d"}, {"a", "c", "d"}},
        {"last removes itself in draw", 3, false, 3, {"a", "b", "c", "d"}, {"a", "b", "c"}},
        {"removes an earlier sibling", 2, false, 0, {"a", "b", "c", "d"}, {"b", "c", "d"}},
        {"removes a later sibling", 1, false, 2, {"a", "b", "d"}, {"a", "b", "d"}},
        {"removes itself in update", 1, true, 1, {"a", "c", "d"}, {"a", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCNode* parent = CCNode::create();
        m_scene->addChild(parent);
        const char* names[] = {"a", "b", "c", "d"};
        std::vector<Drawn*> children;
        for (const char* name : names) {
            Drawn* child = new Drawn(name, &drawn);
            parent->addChild(child);
            child->release();  // the parent's reference is the only one
            children.push_back(child);
        }
        CCNode* victim = children[c.victim];
        // Once: the victim is freed when it goes (the parent held its only reference).
        auto act = [victim, done = std::make_shared<bool>(false)](CCNode*) {
            if (!*done) {
                *done = true;
                victim->removeFromParent();
            }
        };
        if (c.inUpdate) {
            children[c.actor]->onUpdate = act;
            children[c.actor]->scheduleUpdate();
        } else {
            children[c.actor]->onDraw = act;
        }
        drawn.clear();
        m_director->mainLoop();
        EXPECT_EQ(c.firstPass, drawn);
        drawn.clear();
        m_director->drawScene();
        EXPECT_EQ(c.secondPass, drawn);
        parent->removeFromParent();
        settle();
    }
}
