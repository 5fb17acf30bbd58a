// Scene graph without a display: geometry, draw order, ownership, lifecycle and scheduling.
#include <algorithm>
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
    // The director is a shared singleton, so each test starts from a fresh one and leaves none
    // behind for the next.
    void SetUp() override { engine_test::useFreshDirectorWithPlainView(m_view, 800, 600); }
    void TearDown() override { CCDirector::purgeSharedDirector(); }
    // A member of the fixture, so it is still alive when TearDown purges the director that was
    // given it.
    CCEGLViewProtocol m_view;
};

// Appends its name to a shared log whenever it draws, enters, exits or updates.
class RecordingNode : public CCNode {
public:
    // The log is borrowed, not owned: it must outlive the node, since draw, enter, exit and update
    // all write to it.
    RecordingNode(const std::string& name, std::vector<std::string>* log)
        : m_name(name), m_log(log) {}
    void draw() override { m_log->push_back(m_name); }
    // The base call comes first and enters the children, so a child's line precedes its parent's:
    // "enter b", then "enter a".
    void onEnter() override {
        CCNode::onEnter();
        m_log->push_back("enter " + m_name);
    }
    // The line is written before the base call takes the children out, so the parent comes first
    // here: "exit a", then "exit b". Swapping the two statements would reverse the order that the
    // lifecycle test expects.
    void onExit() override {
        m_log->push_back("exit " + m_name);
        CCNode::onExit();
    }
    void update(float dt) override {
        m_log->push_back("update " + m_name);
        lastDt = dt;
    }
    // Holds the last step passed to update(); -1 marks a node that has not been updated yet.
    float lastDt = -1;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

// The tolerance absorbs the rounding of float sines and cosines in rotated transforms; what names
// the failed conversion in the output.
void expectPoint(const CCPoint& expected, const CCPoint& actual, const char* what) {
    EXPECT_NEAR(expected.x, actual.x, 1e-3) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-3) << what;
}

}  // namespace

// Each case places one parentless node, so its parent space is world space: the box and the world
// point use the same coordinates, and the point is converted both ways to show that the two
// conversions are inverses.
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
    // In "scaled", the anchor lies at (20, 10) in the 40 x 20 node and scales to (40, 30), so the
    // corner lands at (100 - 40, 50 - 30) = (60, 20) and the box is 80 x 60. Turned 90 clockwise,
    // local (40, 0) goes to (0, -40), which puts the box below the origin. Mirrored, the box runs
    // from 10 back to -30, still with a positive width.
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
        // When the anchor is ignored, the position places the bottom-left corner: the box of the
        // "ignore anchor" case starts at (100, 50), where the centre anchor alone would give (80,
        // 40).
        node->ignoreAnchorPointForPosition(c.ignoreAnchor);
        const CCRect box = node->boundingBox();
        EXPECT_NEAR(c.expectedBox.origin.x, box.origin.x, 1e-3);
        EXPECT_NEAR(c.expectedBox.origin.y, box.origin.y, 1e-3);
        EXPECT_NEAR(c.expectedBox.size.width, box.size.width, 1e-3);
        EXPECT_NEAR(c.expectedBox.size.height, box.size.height, 1e-3);
        expectPoint(c.expectedLocal, node->convertToNodeSpace(c.world), "convertToNodeSpace");
        expectPoint(c.world, node->convertToWorldSpace(c.expectedLocal), "convertToWorldSpace");
    }
    // The nodes made by create() are autoreleased and would wait in the pool; popping it lets go
    // of them before the test ends.
    CCPoolManager::sharedPoolManager()->pop();
}

// The inner node is moved, turned and then scaled by its parent, so a transform applied in the
// wrong order gives different points.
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
    // The same path backwards: (110, 90) less (100, 100), halved, is (5, -5); less (5, 5) it is
    // (0, -10); turned back by 90 it is (10, 0).
    expectPoint(CCPoint(10, 0), inner->convertToNodeSpace(CCPoint(110, 90)), "back");
    // boundingBox stays in the parent's space.
    const CCRect box = inner->boundingBox();
    // The 10 x 10 box turned clockwise about its corner spans x 0..10 and y -10..0; moved by (5,
    // 5) it starts at (5, -5). Had the outer node's scale and position been applied as well, it
    // would start at (110, 90).
    EXPECT_NEAR(5, box.getMinX(), 1e-4);
    EXPECT_NEAR(-5, box.getMinY(), 1e-4);
    CCPoolManager::sharedPoolManager()->pop();
}

// Children with a negative z are drawn before the node itself and the others after it, rising by
// z; children of equal z keep the order in which they were added.
TEST_F(NodeTest, DrawOrderByZThenArrival) {
    std::vector<std::string> log;
    CCNode* root = new RecordingNode("root", &log);
    struct Child {
        const char* name;
        int z;
    };
    // Added out of z order on purpose, with two pairs of equal z (a0 and d0, b-1 and e-1) to show
    // that sorting keeps ties in order.
    const Child children[] = {{"a0", 0}, {"b-1", -1}, {"c2", 2}, {"d0", 0}, {"e-1", -1}, {"f1", 1}};
    for (const Child& c : children) {
        root->addChild(new RecordingNode(c.name, &log), c.z);
    }
    // Each child was made with new and holds that reference besides the parent's. Dropping it here
    // cannot destroy the child or change the list being walked.
    for (CCNode* child : root->getChildren()) {
        child->release();  // the parent holds the only reference now
    }
    // visit() must leave the matrix stack as deep as it found it, since a push without its pop
    // would move everything drawn later.
    const std::size_t depthBefore = MatrixStack::modelView().depth();
    root->visit();
    EXPECT_EQ(depthBefore, MatrixStack::modelView().depth());
    EXPECT_EQ((std::vector<std::string>{"b-1", "e-1", "root", "a0", "d0", "f1", "c2"}), log);

    log.clear();
    // "a0" was added first, yet the lookup meets "b-1" first, so by now the child list is in z
    // order.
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
    // The references from new stay with the test until the end, so veil survives its removal from
    // root and can be added again.
    CCNode* veil = new RecordingNode("veil2", &log);
    CCNode* buttons = new RecordingNode("buttons1", &log);
    root->addChild(veil, 2);
    root->addChild(buttons, 1);
    root->removeChild(veil, false);
    CCNode* fresh = new RecordingNode("fresh0", &log);
    root->addChild(fresh);
    // No z is passed, so the child's own stored value decides. Were it reset to 0, veil would be
    // drawn straight after fresh0 and beneath buttons1.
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
    // Made with new, so this reference belongs to the test and is given back by release() at the
    // end.
    CCNode* parent = new CCNode();
    CCNode* child = CCNode::create();  // autoreleased: 1 reference, pending in the pool
    parent->addChild(child, 0, 7);
    // One reference is the pool's pending release, the other is the parent's.
    EXPECT_EQ(2u, child->retainCount());
    // Popping the pool carries out the pending release, and the parent is left as the sole owner.
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(1u, child->retainCount());
    EXPECT_EQ(child, parent->getChildByTag(7));
    EXPECT_EQ(parent, child->getParent());

    // Without this reference the removal would destroy the child, and the checks after it would
    // read freed memory. The count goes from 1 to 2 and back to 1.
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
    // The test's reference and the first parent's. A refused add must change neither the count nor
    // either child list, otherwise a later release would not balance.
    EXPECT_EQ(2u, child->retainCount());
    EXPECT_EQ(1u, parent->getChildrenCount());
    EXPECT_EQ(0u, other->getChildrenCount());
    // Removing a node that is not a child does nothing.
    other->removeChild(child);
    EXPECT_EQ(2u, child->retainCount());

    // Gives back the test's reference, so that the parent's is the last one and the child goes
    // when the parent does.
    child->release();
    parent->release();  // takes the child with it
    other->release();
}

// The scheduler is driven by hand with chosen steps, so which updates run, and with what dt, does
// not depend on a clock.
TEST_F(NodeTest, EnterExitPropagateAndUpdatesRunOnlyWhileRunning) {
    std::vector<std::string> log;
    CCDirector* director = CCDirector::sharedDirector();
    CCScene* scene = CCScene::create();
    EXPECT_FLOAT_EQ(800, scene->getContentSize().width);
    RecordingNode* a = new RecordingNode("a", &log);
    RecordingNode* b = new RecordingNode("b", &log);
    a->addChild(b);
    b->release();
    // Scheduled before the node runs: it is known to the scheduler but stays paused until the node
    // enters a running scene.
    b->scheduleUpdate();
    // The scene is not running yet, so adding the subtree enters nothing and the log stays empty.
    scene->addChild(a);
    a->release();

    director->getScheduler()->update(0.1f);
    EXPECT_TRUE(log.empty()) << "update ran before the node was running";

    // The whole tree is entered from here. Only b asked for updates, so the next scheduler step
    // logs b and not a.
    director->runWithScene(scene);
    EXPECT_TRUE(b->isRunning());
    EXPECT_EQ((std::vector<std::string>{"enter b", "enter a"}), log);
    log.clear();
    director->getScheduler()->update(0.25f);
    EXPECT_EQ((std::vector<std::string>{"update b"}), log);
    EXPECT_FLOAT_EQ(0.25f, b->lastDt);

    log.clear();
    // Keeps a, and b through it, alive while it is out of the scene, so that it can be added
    // again.
    a->retain();
    scene->removeChild(a, false);  // no cleanup: stays scheduled but paused
    EXPECT_EQ((std::vector<std::string>{"exit a", "exit b"}), log);
    log.clear();
    director->getScheduler()->update(0.1f);
    EXPECT_TRUE(log.empty());
    // Being paused is not being unscheduled: b needs no second scheduleUpdate() to go on after its
    // return.
    EXPECT_TRUE(director->getScheduler()->isScheduled(b));

    scene->addChild(a);  // back in: resumes
    director->getScheduler()->update(0.1f);
    // "update b" appears once, so resuming does not schedule the node a second time.
    EXPECT_EQ((std::vector<std::string>{"enter b", "enter a", "update b"}), log);

    scene->removeChild(a);  // one-argument form cleans up
    // The cleanup reaches down the subtree: a was removed, but its child b is unscheduled too.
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
    // Before the layer runs this only notes the wish; the registration is made when the layer
    // enters the running scene.
    layer->setTouchEnabled(true);
    EXPECT_FALSE(dispatcher->isRegistered(layer)) << "registered before running";
    scene->addChild(layer);
    director->runWithScene(scene);
    EXPECT_TRUE(dispatcher->isRegistered(layer));
    // On a running layer the switch takes effect at once, in both directions.
    layer->setTouchEnabled(false);
    EXPECT_FALSE(dispatcher->isRegistered(layer));
    layer->setTouchEnabled(true);
    EXPECT_TRUE(dispatcher->isRegistered(layer));
    // The layer still has touch enabled here, so it is leaving the scene that takes it off the
    // dispatcher.
    scene->removeChild(layer);
    EXPECT_FALSE(dispatcher->isRegistered(layer));
    // A count, because isRegistered() speaks of one layer only: after two registrations and two
    // removals no delegate may remain.
    EXPECT_EQ(0u, dispatcher->delegateCount());
}

TEST_F(NodeTest, LayersWithoutViewAreEmpty) {
    // With no view there is no window size to take, so layers made without a size of their own
    // come out as 0 x 0.
    CCDirector::sharedDirector()->setOpenGLView(nullptr);
    CCLayer* layer = CCLayer::create();
    EXPECT_FLOAT_EQ(0, layer->getContentSize().width);
    CCLayerColor* colour = CCLayerColor::create(ccc4(0, 0, 0, 255));
    // Creation must still succeed without a GL context; the layer merely has no shader program.
    ASSERT_NE(nullptr, colour);
    EXPECT_FLOAT_EQ(0, colour->getContentSize().height);
    EXPECT_EQ(nullptr, colour->getShaderProgram()) << "no GL context, no program";
    colour->visit();  // draws nothing, must not touch GL
    // A size that is passed in does not depend on the view, and the colour's four bytes are kept:
    // green is 2 and opacity 4.
    CCLayerColor* sized = CCLayerColor::create(ccc4(1, 2, 3, 4), 30, 40);
    EXPECT_FLOAT_EQ(30, sized->getContentSize().width);
    EXPECT_EQ(4, sized->getOpacity());
    EXPECT_EQ(2, sized->getColor().g);
    CCPoolManager::sharedPoolManager()->pop();
}

namespace {

// A recording node that draws inside its content box, opaquely or not.
class BoxNode : public RecordingNode {
public:
    BoxNode(const std::string& name, std::vector<std::string>* log, bool opaque)
        : RecordingNode(name, log), m_opaque(opaque) {}
    bool coversContentBoxOpaquely() const override { return m_opaque; }

protected:
    // Lets a frame judge the node by its box and skip its drawing. RecordingNode does not override
    // this, which is why the plain root is drawn in every case below, whatever the region.
    bool drawsWithinContentBox() const override { return true; }

private:
    bool m_opaque;
};

// One node of a test tree: its parent (an earlier entry, -1 for the root's child), z-order, box
// (the anchor is the bottom-left corner), whether it is opaque, rotated or hidden.
struct TreeNode {
    const char* name;
    // An index into the same list, so a parent must stand before its children.
    int parent;
    int z;
    float x, y, w, h;
    bool opaque;
    // This and the fields after it have defaults, so a case lists them only as far as it needs; to
    // set scale it must write out rotation and visible too.
    float rotation = 0;
    bool visible = true;
    // Scales about the bottom-left corner: a 50 x 40 cover at 1.5 reaches x 75, short of a box
    // that ends at 80, and at 2 it fills 100 x 80.
    float scale = 1;
};

struct CoverCase {
    const char* name;
    std::vector<TreeNode> tree;
    // The names expected from the judged visit, in drawing order and without the root, which the
    // test adds itself.
    std::vector<std::string> drawn;
    float pixelScale = 1;  // window pixels per world unit
};

// The tree's boxes made under root, in order (a parent before its children), each logging to log.
void AddTree(CCNode* root, const std::vector<TreeNode>& tree, std::vector<std::string>* log) {
    // Unowned pointers, used to find parents by index. They stay valid because each node is held
    // by its parent in the tree under root.
    std::vector<CCNode*> nodes;
    for (const TreeNode& t : tree) {
        BoxNode* node = new BoxNode(t.name, log, t.opaque);
        node->setPosition(t.x, t.y);
        node->setContentSize(CCSize(t.w, t.h));
        node->setRotation(t.rotation);
        node->setScale(t.scale);
        node->setVisible(t.visible);
        (t.parent < 0 ? root : nodes[t.parent])->addChild(node, t.z);
        // Hands the node over: the parent's reference is the only one left, so releasing root
        // frees the whole tree.
        node->release();
        nodes.push_back(node);
    }
}

}  // namespace

// The frame's visit draws nothing that lies wholly beneath an opaque node drawn after it or wholly
// outside the window, judged pixel by pixel (100 x 80 pixels here), and everything else as
// visit() does.
TEST_F(NodeTest, DrawingsWhollyBeneathAnOpaqueNodeAreNotDrawn) {
    // The quarter turn: a cover of 80 x 100 at (0, 80) turned 90 clockwise sends local (80, 0) to
    // (0, -80) and (0, 100) to (100, 0), so it fills x 0..100 and y 0..80. The button that shows
    // beside its cover starts at x 10 + 50 = 60, just where the cover ends, although its panel is
    // wholly covered.
    const CoverCase cases[] = {
        {"a box under a later opaque one",
         {{"a", -1, 0, 10, 10, 20, 20, false}, {"cover", -1, 1, 0, 0, 100, 80, true}},
         {"cover"}},
        {"an opaque box drawn first covers nothing drawn after it",
         {{"cover", -1, 0, 0, 0, 100, 80, true}, {"a", -1, 1, 10, 10, 20, 20, false}},
         {"cover", "a"}},
        {"partly beside the cover",
         {{"a", -1, 0, 50, 50, 20, 20, false}, {"cover", -1, 1, 0, 0, 60, 80, true}},
         {"a", "cover"}},
        {"a translucent cover hides nothing",
         {{"a", -1, 0, 10, 10, 20, 20, false}, {"veil", -1, 1, 0, 0, 100, 80, false}},
         {"a", "veil"}},
        {"a hidden cover hides nothing",
         {{"a", -1, 0, 10, 10, 20, 20, false}, {"cover", -1, 1, 0, 0, 100, 80, true, 0, false}},
         {"a"}},
        {"a whole subtree under the cover",
         {{"panel", -1, 0, 10, 10, 40, 40, false},
          {"button", 0, 0, 5, 5, 10, 10, false},
          {"cover", -1, 1, 0, 0, 100, 80, true}},
         {"cover"}},
        {"a child of the covered panel that reaches beyond the cover",
         {{"panel", -1, 0, 10, 10, 40, 40, false},
          {"button", 0, 0, 50, 5, 10, 10, false},
          {"cover", -1, 1, 0, 0, 60, 80, true}},
         {"button", "cover"}},
        {"an opaque child as large as its parent hides the parent",
         {{"cover", -1, 0, 0, 0, 100, 80, true}, {"splash", 0, 0, 0, 0, 100, 80, true}},
         {"splash"}},
        {"a parent wider than its opaque child shows beside it",
         {{"cover", -1, 0, 0, 0, 100, 80, true}, {"splash", 0, 0, 10, 0, 80, 80, true}},
         {"cover", "splash"}},
        {"a child below its opaque parent (z < 0)",
         {{"cover", -1, 0, 0, 0, 100, 80, true}, {"under", 0, -1, 10, 10, 20, 20, false}},
         {"cover"}},
        {"what lies outside the window counts as unseen",
         {{"a", -1, 0, -30, 10, 50, 20, false}, {"cover", -1, 1, 0, 0, 100, 80, true}},
         {"cover"}},
        {"drawings wholly outside the window",
         {{"a", -1, 0, -50, 10, 20, 20, false}, {"b", -1, 0, 40, 100, 20, 20, false}},
         {}},
        {"a drawing partly inside the window", {{"a", -1, 0, -10, 10, 20, 20, false}}, {"a"}},
        {"a rotated cover hides nothing",
         {{"a", -1, 0, 40, 30, 10, 10, false}, {"cover", -1, 1, 0, 0, 100, 80, true, 30}},
         {"a", "cover"}},
        {"a cover turned a quarter keeps the axes",
         {{"a", -1, 0, 10, 10, 10, 10, false}, {"cover", -1, 1, 0, 80, 80, 100, true, 90}},
         {"cover"}},
        // Column 0's centre is at x 0.5: a cover from x 0.4 fills it, one from 0.6 does not.
        {"a cover edge before the first pixel centre",
         {{"a", -1, 0, 0, 0, 100, 80, false}, {"cover", -1, 1, 0.4f, 0, 100, 80, true}},
         {"cover"}},
        {"a cover edge after the first pixel centre",
         {{"a", -1, 0, 0, 0, 100, 80, false}, {"cover", -1, 1, 0.6f, 0, 100, 80, true}},
         {"a", "cover"}},
        {"a scaled cover short of the box",
         {{"a", -1, 0, 60, 10, 20, 20, false}, {"cover", -1, 1, 0, 0, 50, 40, true, 0, true, 1.5f}},
         {"a", "cover"}},
        {"a scaled cover that reaches over it",
         {{"a", -1, 0, 60, 10, 20, 20, false}, {"cover", -1, 1, 0, 0, 50, 40, true, 0, true, 2}},
         {"cover"}},
        // Judged in window pixels: x 0.8 is pixel 0.4 at half a pixel per unit.
        {"a cover edge judged in window pixels",
         {{"a", -1, 0, 0, 0, 200, 160, false}, {"cover", -1, 1, 0.8f, 0, 200, 160, true}},
         {"cover"},
         0.5f},
        {"the same cover edge at one pixel per unit",
         {{"a", -1, 0, 0, 0, 100, 80, false}, {"cover", -1, 1, 0.8f, 0, 100, 80, true}},
         {"a", "cover"}},
    };
    for (const CoverCase& c : cases) {
        std::vector<std::string> log;
        CCNode* root = new RecordingNode("root", &log);
        AddTree(root, c.tree, &log);
        // Maps world units to window pixels by scale alone. At 0.5 an edge at x 0.8 falls on pixel
        // 0.4, before the first centre at 0.5, so column 0 counts as covered.
        const CCAffineTransform toPixels =
            CCAffineTransformMake(c.pixelScale, 0, 0, c.pixelScale, 0, 0);
        std::vector<std::string> expected = c.drawn;
        // First in the list, because no case gives root a child with a negative z, which would be
        // drawn before it.
        expected.insert(expected.begin(), "root");  // a plain node: nothing to judge
        root->visitUncovered(toPixels, 0, 0, 100, 80);
        EXPECT_EQ(expected, log) << c.name;
        // A plain visit afterwards draws everything: nothing stays skipped.
        log.clear();
        root->visit();
        // A plain visit draws each visible node, plus root. Counting by the node's own flag works
        // because the cases hide only nodes without children; a hidden parent would also silence
        // its visible children.
        const auto shown = std::count_if(c.tree.begin(), c.tree.end(),
                                         [](const TreeNode& t) { return t.visible; });
        EXPECT_EQ(static_cast<std::size_t>(shown) + 1, log.size()) << c.name;
        root->release();
    }
}

// A region frame paints a rectangle of the window: what lies wholly outside it is not drawn.
TEST_F(NodeTest, DrawingsWhollyOutsideTheFramesRegionAreNotDrawn) {
    struct Case {
        const char* name;
        int x, y, w, h;  // the region, window pixels from the bottom-left
        std::vector<std::string> drawn;
    };
    // The left box fills pixel columns 10..29 and the right one 60..79. A region one pixel wide at
    // 29 still meets the left box, and at 30 it meets neither, so the far edge is exclusive.
    const Case cases[] = {
        {"the whole window", 0, 0, 100, 80, {"root", "left", "right"}},
        {"the left half", 0, 0, 50, 80, {"root", "left"}},
        {"the right half", 50, 0, 50, 80, {"root", "right"}},
        {"the left box's last pixel column", 29, 0, 1, 80, {"root", "left"}},
        {"the column after it", 30, 0, 1, 80, {"root"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        CCNode* root = new RecordingNode("root", &log);
        // Neither box is opaque, so a missing name can only come from the region and not from one
        // box covering the other.
        BoxNode* left = new BoxNode("left", &log, false);
        left->setPosition(10, 10);
        left->setContentSize(CCSize(20, 20));  // pixel columns 10..29
        BoxNode* right = new BoxNode("right", &log, false);
        right->setPosition(60, 10);
        right->setContentSize(CCSize(20, 20));
        root->addChild(left);
        root->addChild(right);
        left->release();
        right->release();
        // The identity makes one unit one pixel, so the boxes and the region can be compared
        // directly.
        root->visitUncovered(CCAffineTransformIdentity, c.x, c.y, c.w, c.h);
        EXPECT_EQ(c.drawn, log) << c.name;
        root->release();
    }
}

// Judging also finds the largest rectangle of the frame's clip that one opaque drawing fills:
// the pixels the frame need not clear (100 x 80 pixels here, one pixel per unit).
TEST_F(NodeTest, JudgingFindsTheLargestOpaqueRectangleWithinTheClip) {
    struct Case {
        const char* name;
        std::vector<TreeNode> tree;
        // The clip in window pixels; a cover counts only with the part of it that lies inside.
        int clipX, clipY, clipW, clipH;
        PixelRect covered;  // width 0: none
    };
    // Size is compared after cutting to the clip: with a clip 45 wide, the 60 x 80 cover at x 40
    // keeps 5 x 80 = 400 pixels and loses to the small one's 25 x 25 = 625. A cover from x 0.6 to
    // 50.6 holds the centres 1.5 to 50.5, hence columns 1..50: x 1, width 50.
    const Case cases[] = {
        {"no opaque drawing", {{"veil", -1, 0, 0, 0, 100, 80, false}}, 0, 0, 100, 80, {}},
        {"one cover inside the window",
         {{"cover", -1, 0, 10, 10, 30, 20, true}},
         0,
         0,
         100,
         80,
         {10, 10, 30, 20}},
        {"a cover cut to the region",
         {{"cover", -1, 0, 0, 0, 100, 80, true}},
         20,
         10,
         50,
         40,
         {20, 10, 50, 40}},
        {"the larger of two covers",
         {{"small", -1, 0, 0, 0, 10, 10, true}, {"large", -1, 1, 50, 20, 40, 40, true}},
         0,
         0,
         100,
         80,
         {50, 20, 40, 40}},
        {"the larger within the region, not the larger overall",
         {{"small", -1, 0, 0, 0, 25, 25, true}, {"large", -1, 1, 40, 0, 60, 80, true}},
         0,
         0,
         45,
         80,
         {0, 0, 25, 25}},
        {"a cover beneath a later one still fills its pixels",
         {{"under", -1, 0, 10, 10, 50, 50, true}, {"over", -1, 1, 0, 0, 70, 70, true}},
         0,
         0,
         100,
         80,
         {0, 0, 70, 70}},
        {"a cover outside the region", {{"cover", -1, 0, 60, 0, 40, 80, true}}, 0, 0, 50, 80, {}},
        {"a rotated cover fills no upright rectangle",
         {{"cover", -1, 0, 10, 10, 40, 40, true, 30}},
         0,
         0,
         100,
         80,
         {}},
        {"a hidden cover", {{"cover", -1, 0, 0, 0, 100, 80, true, 0, false}}, 0, 0, 100, 80, {}},
        // Column 0's centre is at x 0.5: an edge at 0.6 leaves it to be cleared.
        {"only the pixels whose centres it covers",
         {{"cover", -1, 0, 0.6f, 0, 50, 40, true}},
         0,
         0,
         100,
         80,
         {1, 0, 50, 40}},
        {"a child cover inside a plain parent",
         {{"panel", -1, 0, 20, 20, 40, 40, false}, {"picture", 0, 0, 5, 5, 30, 30, true}},
         0,
         0,
         100,
         80,
         {25, 25, 30, 30}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        CCNode* root = new RecordingNode("root", &log);
        AddTree(root, c.tree, &log);
        // Judges without drawing. The result is one drawing's rectangle, not a union of several,
        // and each pixel in it is filled by that drawing.
        const PixelRect covered =
            root->judgeUncovered(CCAffineTransformIdentity, c.clipX, c.clipY, c.clipW, c.clipH);
        // When no rectangle is expected, its position must be 0 as well, so an empty result has
        // one form.
        EXPECT_EQ(c.covered.width > 0 ? c.covered.x : 0, covered.x) << c.name;
        EXPECT_EQ(c.covered.width > 0 ? c.covered.y : 0, covered.y) << c.name;
        EXPECT_EQ(c.covered.width, covered.width) << c.name;
        EXPECT_EQ(c.covered.height, covered.height) << c.name;
        // Drawn as judged: the cover beneath the later one is skipped, the rest drawn.
        log.clear();
        // Relies on what judgeUncovered() just found for this tree, so the judging has to come
        // first and the tree must not change in between.
        root->visitJudged();
        // The name occurs in one case only, where the box at 10..60 lies wholly within the later
        // cover at 0..70.
        EXPECT_EQ(0, std::count(log.begin(), log.end(), std::string("under"))) << c.name;
        root->release();
    }
}
