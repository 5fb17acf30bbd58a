// Scene graph without a display: geometry, draw order, ownership, lifecycle and scheduling.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCScheduler.h"
#include "engine/nodes/CCTouchDispatcher.h"
#include "engine/platform/CCEGLView.h"
#include "engine/testing/test_support.h"
#include "render/MatrixStack.h"

using namespace cc;

namespace {

// A director with a plain (windowless) view of the given size, torn down after each test.
class NodeTest : public testing::Test {
protected:
    void SetUp() override { engine_test::useFreshDirectorWithPlainView(m_view, 800, 600); }
    void TearDown() override { CCDirector::purgeSharedDirector(); }
    CCEGLViewProtocol m_view;
};

// Appends its name to a shared log whenever it draws, enters, exits or updates.
class RecordingNode : public CCNode {
public:
    RecordingNode(const std::string& name, std::vector<std::string>* log)
        : m_name(name), m_log(log) {}
    void draw() override { m_log->push_back(m_name); }
    void onEnter() override {
        CCNode::onEnter();
        m_log->push_back("enter " + m_name);
    }
    void onExit() override {
        m_log->push_back("exit " + m_name);
        CCNode::onExit();
    }
    void update(float dt) override {
        m_log->push_back("update " + m_name);
        lastDt = dt;
    }
    float lastDt = -1;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

void expectPoint(const CCPoint& expected, const CCPoint& actual, const char* what) {
    EXPECT_NEAR(expected.x, actual.x, 1e-3) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-3) << what;
}

}  // namespace

TEST_F(NodeTest, GeometryTable) {
    struct Case {
        const char* name;
        CCPoint position;
        CCPoint anchor;
        CCSize size;
        float scaleX, scaleY, rotation;
        bool ignoreAnchor;
        CCRect expectedBox;
        CCPoint world;          // a world point (node has no parent) ...
        CCPoint expectedLocal;  // ... and where it lies in the node
    };
    const Case cases[] = {
        {"plain",
         {100, 50},
         {0, 0},
         {40, 20},
         1,
         1,
         0,
         false,
         {100, 50, 40, 20},
         {110, 55},
         {10, 5}},
        {"centre anchor",
         {100, 50},
         {0.5f, 0.5f},
         {40, 20},
         1,
         1,
         0,
         false,
         {80, 40, 40, 20},
         {100, 50},
         {20, 10}},
        {"scaled",
         {100, 50},
         {0.5f, 0.5f},
         {40, 20},
         2,
         3,
         0,
         false,
         {60, 20, 80, 60},
         {60, 20},
         {0, 0}},
        {"rotated 90 cw",
         {0, 0},
         {0, 0},
         {40, 20},
         1,
         1,
         90,
         false,
         {0, -40, 20, 40},
         {0, -40},
         {40, 0}},
        {"rotated -90",
         {0, 0},
         {0, 0},
         {40, 20},
         1,
         1,
         -90,
         false,
         {-20, 0, 20, 40},
         {-20, 0},
         {0, 20}},
        {"ignore anchor",
         {100, 50},
         {0.5f, 0.5f},
         {40, 20},
         1,
         1,
         0,
         true,
         {100, 50, 40, 20},
         {100, 50},
         {0, 0}},
        {"mirror x",
         {10, 10},
         {0, 0},
         {40, 20},
         -1,
         1,
         0,
         false,
         {-30, 10, 40, 20},
         {0, 10},
         {10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCNode* node = CCNode::create();
        node->setContentSize(c.size);
        node->setAnchorPoint(c.anchor);
        node->setPosition(c.position);
        node->setScaleX(c.scaleX);
        node->setScaleY(c.scaleY);
        node->setRotation(c.rotation);
        node->ignoreAnchorPointForPosition(c.ignoreAnchor);
        const CCRect box = node->boundingBox();
        EXPECT_NEAR(c.expectedBox.origin.x, box.origin.x, 1e-3);
        EXPECT_NEAR(c.expectedBox.origin.y, box.origin.y, 1e-3);
        EXPECT_NEAR(c.expectedBox.size.width, box.size.width, 1e-3);
        EXPECT_NEAR(c.expectedBox.size.height, box.size.height, 1e-3);
        expectPoint(c.expectedLocal, node->convertToNodeSpace(c.world), "convertToNodeSpace");
        expectPoint(c.world, node->convertToWorldSpace(c.expectedLocal), "convertToWorldSpace");
    }
    CCPoolManager::sharedPoolManager()->pop();
}

TEST_F(NodeTest, NestedParentsCombineTransforms) {
    CCNode* outer = CCNode::create();
    outer->setPosition(100, 100);
    outer->setScale(2);
    CCNode* inner = CCNode::create();
    inner->setContentSize(CCSize(10, 10));
    inner->setPosition(5, 5);
    inner->setRotation(90);
    outer->addChild(inner);
    // inner (0,0) -> rotated (0,0) + (5,5) -> outer scale 2 -> (110, 110)
    expectPoint(CCPoint(110, 110), inner->convertToWorldSpace(CCPoint(0, 0)), "origin");
    // inner (10,0): clockwise 90 -> (0,-10) + (5,5) = (5,-5) -> (110, 90)
    expectPoint(CCPoint(110, 90), inner->convertToWorldSpace(CCPoint(10, 0)), "x axis");
    expectPoint(CCPoint(10, 0), inner->convertToNodeSpace(CCPoint(110, 90)), "back");
    // boundingBox stays in the parent's space.
    const CCRect box = inner->boundingBox();
    EXPECT_NEAR(5, box.getMinX(), 1e-4);
    EXPECT_NEAR(-5, box.getMinY(), 1e-4);
    CCPoolManager::sharedPoolManager()->pop();
}

TEST_F(NodeTest, DrawOrderByZThenArrival) {
    std::vector<std::string> log;
    CCNode* root = new RecordingNode("root", &log);
    struct Child {
        const char* name;
        int z;
    };
    const Child children[] = {{"a0", 0}, {"b-1", -1}, {"c2", 2}, {"d0", 0}, {"e-1", -1}, {"f1", 1}};
    for (const Child& c : children) {
        root->addChild(new RecordingNode(c.name, &log), c.z);
    }
    for (CCNode* child : root->getChildren()) {
        child->release();  // the parent holds the only reference now
    }
    const std::size_t depthBefore = MatrixStack::modelView().depth();
    root->visit();
    EXPECT_EQ(depthBefore, MatrixStack::modelView().depth());
    EXPECT_EQ((std::vector<std::string>{"b-1", "e-1", "root", "a0", "d0", "f1", "c2"}), log);

    log.clear();
    root->getChildByTag(-1)->setVisible(false);  // first child by tag: "b-1" (all tags -1)
    root->visit();
    EXPECT_EQ((std::vector<std::string>{"e-1", "root", "a0", "d0", "f1", "c2"}), log);
    root->release();
}

// A child taken out and added back with the one-argument addChild returns at the z-order it was
// given, after the children already there at that z-order; a new child gets 0.
TEST_F(NodeTest, ReAddedChildKeepsItsZOrder) {
    std::vector<std::string> log;
    CCNode* root = new RecordingNode("root", &log);
    CCNode* veil = new RecordingNode("veil2", &log);
    CCNode* buttons = new RecordingNode("buttons1", &log);
    root->addChild(veil, 2);
    root->addChild(buttons, 1);
    root->removeChild(veil, false);
    CCNode* fresh = new RecordingNode("fresh0", &log);
    root->addChild(fresh);
    root->addChild(veil);
    EXPECT_EQ(2, veil->getZOrder());
    EXPECT_EQ(0, fresh->getZOrder());
    root->visit();
    EXPECT_EQ((std::vector<std::string>{"root", "fresh0", "buttons1", "veil2"}), log);
    veil->release();
    buttons->release();
    fresh->release();
    root->release();
}

TEST_F(NodeTest, ReferenceCountsAcrossAddRemoveAndPool) {
    std::vector<std::string> log;
    CCNode* parent = new CCNode();
    CCNode* child = CCNode::create();  // autoreleased: 1 reference, pending in the pool
    parent->addChild(child, 0, 7);
    EXPECT_EQ(2u, child->retainCount());
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(1u, child->retainCount());
    EXPECT_EQ(child, parent->getChildByTag(7));
    EXPECT_EQ(parent, child->getParent());

    child->retain();
    parent->removeChild(child);
    EXPECT_EQ(1u, child->retainCount());
    EXPECT_EQ(nullptr, child->getParent());
    EXPECT_EQ(0u, parent->getChildrenCount());

    // Adding twice or adding to a second parent is refused, not double-counted.
    parent->addChild(child);
    CCNode* other = new CCNode();
    other->addChild(child);
    parent->addChild(child);
    EXPECT_EQ(2u, child->retainCount());
    EXPECT_EQ(1u, parent->getChildrenCount());
    EXPECT_EQ(0u, other->getChildrenCount());
    // Removing a node that is not a child does nothing.
    other->removeChild(child);
    EXPECT_EQ(2u, child->retainCount());

    child->release();
    parent->release();  // takes the child with it
    other->release();
}

TEST_F(NodeTest, EnterExitPropagateAndUpdatesRunOnlyWhileRunning) {
    std::vector<std::string> log;
    CCDirector* director = CCDirector::sharedDirector();
    CCScene* scene = CCScene::create();
    EXPECT_FLOAT_EQ(800, scene->getContentSize().width);
    RecordingNode* a = new RecordingNode("a", &log);
    RecordingNode* b = new RecordingNode("b", &log);
    a->addChild(b);
    b->release();
    b->scheduleUpdate();
    scene->addChild(a);
    a->release();

    director->getScheduler()->update(0.1f);
    EXPECT_TRUE(log.empty()) << "update ran before the node was running";

    director->runWithScene(scene);
    EXPECT_TRUE(b->isRunning());
    EXPECT_EQ((std::vector<std::string>{"enter b", "enter a"}), log);
    log.clear();
    director->getScheduler()->update(0.25f);
    EXPECT_EQ((std::vector<std::string>{"update b"}), log);
    EXPECT_FLOAT_EQ(0.25f, b->lastDt);

    log.clear();
    a->retain();
    scene->removeChild(a, false);  // no cleanup: stays scheduled but paused
    EXPECT_EQ((std::vector<std::string>{"exit a", "exit b"}), log);
    log.clear();
    director->getScheduler()->update(0.1f);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(director->getScheduler()->isScheduled(b));

    scene->addChild(a);  // back in: resumes
    director->getScheduler()->update(0.1f);
    EXPECT_EQ((std::vector<std::string>{"enter b", "enter a", "update b"}), log);

    scene->removeChild(a);  // one-argument form cleans up
    EXPECT_FALSE(director->getScheduler()->isScheduled(b));
    a->release();
}

TEST_F(NodeTest, LayerTouchRegistrationFollowsRunningState) {
    CCDirector* director = CCDirector::sharedDirector();
    CCTouchDispatcher* dispatcher = director->getTouchDispatcher();
    CCScene* scene = CCScene::create();
    CCLayer* layer = CCLayer::create();
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    EXPECT_FLOAT_EQ(800, layer->getContentSize().width);
    EXPECT_FLOAT_EQ(600, layer->getContentSize().height);
    layer->setTouchEnabled(true);
    EXPECT_FALSE(dispatcher->isRegistered(layer)) << "registered before running";
    scene->addChild(layer);
    director->runWithScene(scene);
    EXPECT_TRUE(dispatcher->isRegistered(layer));
    layer->setTouchEnabled(false);
    EXPECT_FALSE(dispatcher->isRegistered(layer));
    layer->setTouchEnabled(true);
    EXPECT_TRUE(dispatcher->isRegistered(layer));
    scene->removeChild(layer);
    EXPECT_FALSE(dispatcher->isRegistered(layer));
    EXPECT_EQ(0u, dispatcher->delegateCount());
}

TEST_F(NodeTest, LayersWithoutViewAreEmpty) {
    CCDirector::sharedDirector()->setOpenGLView(nullptr);
    CCLayer* layer = CCLayer::create();
    EXPECT_FLOAT_EQ(0, layer->getContentSize().width);
    CCLayerColor* colour = CCLayerColor::create(ccc4(0, 0, 0, 255));
    ASSERT_NE(nullptr, colour);
    EXPECT_FLOAT_EQ(0, colour->getContentSize().height);
    EXPECT_EQ(nullptr, colour->getShaderProgram()) << "no GL context, no program";
    colour->visit();  // draws nothing, must not touch GL
    CCLayerColor* sized = CCLayerColor::create(ccc4(1, 2, 3, 4), 30, 40);
    EXPECT_FLOAT_EQ(30, sized->getContentSize().width);
    EXPECT_EQ(4, sized->getOpacity());
    EXPECT_EQ(2, sized->getColor().g);
    CCPoolManager::sharedPoolManager()->pop();
}
