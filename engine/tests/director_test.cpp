// The director with a plain view: sizes, coordinate conversion, the frame pass and the end.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCScheduler.h"
#include "engine/platform/CCEGLView.h"
#include "render/MatrixStack.h"

using namespace cc;

namespace {
// Runs the shared director against plain view objects, with no window: the size and conversion
// cases read values back at once, while the frame cases build a scene, hand it to the director and
// step it by hand with mainLoop. The director is one process-wide object, so it is purged before
// and after each case; otherwise a view, a running scene or an end request would carry over into
// the next one.
class DirectorTest : public testing::Test {
protected:
    void SetUp() override { CCDirector::purgeSharedDirector(); }
    void TearDown() override { CCDirector::purgeSharedDirector(); }
};

// Updates and draws are recorded separately because a pass can run updates without painting. The
// size of dts is the number of updates received.
struct Counter : CCNode {
    void update(float dt) override { dts.push_back(dt); }
    void draw() override { ++draws; }
    std::vector<float> dts;
    int draws = 0;
};

// Reports its own destruction through a flag that lives outside the node, since the node can't be
// asked once it is freed. The bool must outlive the node.
struct Mortal : CCNode {
    explicit Mortal(bool* dead) : dead(dead) {}
    ~Mortal() override { *dead = true; }
    void onExit() override {
        exited = true;
        CCNode::onExit();
    }
    bool* dead;
    bool exited = false;
};
}  // namespace

TEST_F(DirectorTest, NoViewMeansZeroSizes) {
    CCDirector* director = CCDirector::sharedDirector();
    EXPECT_FLOAT_EQ(0, director->getWinSize().width);
    EXPECT_FLOAT_EQ(0, director->getVisibleSize().height);
    EXPECT_FLOAT_EQ(0, director->getVisibleOrigin().x);
    // With no view there is no scale or bar offset to apply, so x comes back as given.
    EXPECT_FLOAT_EQ(7, director->convertToGL(CCPoint(7, 8)).x);
}

TEST_F(DirectorTest, CoordinateConversionTable) {
    // View points count y downwards from the top of the frame, world points upwards from the
    // bottom of the design area. For the 1000x600 frame the scale is min(1000/400, 600/300) = 2,
    // which leaves a bar of (1000 - 800) / 2 = 100 on each side; view (50, 600) then gives x = (50
    // - 100) / 2 = -25 and y = 300 - 600 / 2 = 0.
    struct Case {
        const char* name;
        CCSize frame;
        CCSize design;
        CCPoint view;
        CCPoint expectedWorld;
        float expectedScale;
    };
    const Case cases[] = {
        {"design = frame: y flips", {1920, 1080}, {1920, 1080}, {0, 0}, {0, 1080}, 1},
        {"design = frame, bottom right", {1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 0}, 1},
        {"half size design", {800, 600}, {400, 300}, {400, 300}, {200, 150}, 2},
        {"wider frame: bars left and right", {1000, 600}, {400, 300}, {100, 0}, {0, 300}, 2},
        {"taller frame: bars top and bottom", {800, 800}, {400, 300}, {0, 100}, {0, 300}, 2},
        {"inside the bar maps outside", {1000, 600}, {400, 300}, {50, 600}, {-25, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each row purges again to get its own director.
        CCDirector::purgeSharedDirector();
        CCEGLViewProtocol view;
        view.setFrameSize(c.frame.width, c.frame.height);
        view.setDesignResolutionSize(c.design.width, c.design.height, kResolutionShowAll);
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(&view);
        EXPECT_FLOAT_EQ(c.expectedScale, view.getScaleX());
        EXPECT_FLOAT_EQ(c.expectedScale, view.getScaleY());
        EXPECT_TRUE(director->getWinSize().equals(c.design));
        EXPECT_TRUE(director->getVisibleSize().equals(c.design));
        EXPECT_TRUE(director->getVisibleOrigin().equals(CCPointZero));
        const CCPoint world = director->convertToGL(c.view);
        EXPECT_NEAR(c.expectedWorld.x, world.x, 1e-3);
        EXPECT_NEAR(c.expectedWorld.y, world.y, 1e-3);
        // The way back must restore the input even for the point inside the bar, so neither
        // direction may clamp to the design area.
        const CCPoint back = director->convertToUI(world);
        EXPECT_NEAR(c.view.x, back.x, 1e-3);
        EXPECT_NEAR(c.view.y, back.y, 1e-3);
        // The view is local to this loop body, so the director has to let go of it before it is
        // destroyed.
        director->setOpenGLView(nullptr);
    }
}

TEST_F(DirectorTest, TwoDProjectionMapsTheDesignAreaOntoClipSpace) {
    CCEGLViewProtocol view;
    view.setFrameSize(1000, 600);
    view.setDesignResolutionSize(400, 300, kResolutionShowAll);
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(&view);
    MatrixStack::projection().loadIdentity();
    // A scale of 2 and an offset of 5 make it visible that setProjection resets the model-view
    // matrix too.
    MatrixStack::modelView().load(Matrix4::fromAffine(2, 0, 0, 2, 5, 5));
    director->setProjection(kCCDirectorProjection2D);
    EXPECT_EQ(kCCDirectorProjection2D, director->getProjection());
    struct Case {
        const char* name;
        float x, y, z;
        float clipX, clipY, clipZ;
    };
    // Expected values follow x / 200 - 1, y / 150 - 1 and -z / 1024: the point (100, 225) gives
    // -0.5 and 0.5.
    const Case cases[] = {
        {"bottom-left corner", 0, 0, 0, -1, -1, 0},
        {"top-right corner", 400, 300, 0, 1, 1, 0},
        {"a quarter in", 100, 225, 0, -0.5f, 0.5f, 0},
        {"far end of the depth range", 200, 150, -1024, 0, 0, 1},
        {"near end of the depth range", 200, 150, 1024, 0, 0, -1},
    };
    const float* p = MatrixStack::projection().top().m;
    for (const Case& c : cases) {
        // The matrix is stored by columns, so elements 0, 4, 8 and 12 form the x row. The last row
        // must yield 1, which means no perspective divide.
        EXPECT_NEAR(c.clipX, p[0] * c.x + p[4] * c.y + p[8] * c.z + p[12], 1e-6) << c.name;
        EXPECT_NEAR(c.clipY, p[1] * c.x + p[5] * c.y + p[9] * c.z + p[13], 1e-6) << c.name;
        EXPECT_NEAR(c.clipZ, p[2] * c.x + p[6] * c.y + p[10] * c.z + p[14], 1e-6) << c.name;
        EXPECT_NEAR(1, p[3] * c.x + p[7] * c.y + p[11] * c.z + p[15], 1e-6) << c.name;
    }
    const float* mv = MatrixStack::modelView().top().m;
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal, so this compares with the identity.
        EXPECT_FLOAT_EQ(i % 5 == 0 ? 1.0f : 0.0f, mv[i]) << "model-view element " << i;
    }
    director->setOpenGLView(nullptr);
    // Without a view there is no design area: the projection is the identity.
    director->setProjection(kCCDirectorProjection2D);
    p = MatrixStack::projection().top().m;
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(i % 5 == 0 ? 1.0f : 0.0f, p[i]) << "projection element " << i;
    }
}

TEST_F(DirectorTest, ViewportIsCentredDesignArea) {
    CCEGLViewProtocol view;
    view.setFrameSize(1000, 600);
    view.setDesignResolutionSize(400, 300, kResolutionShowAll);
    const CCRect& vp = view.getViewPortRect();
    EXPECT_TRUE(vp.equals(CCRect(100, 0, 800, 600)));
    // Bad design sizes are refused and keep the previous one.
    view.setDesignResolutionSize(0, 300, kResolutionShowAll);
    EXPECT_TRUE(view.getDesignResolutionSize().equals(CCSize(400, 300)));
    // A later frame change keeps the policy.
    view.setFrameSize(400, 600);
    // The scale becomes min(400/400, 600/300) = 1, and the 300 high area is centred with (600 -
    // 300) / 2 = 150 below it.
    EXPECT_FLOAT_EQ(1, view.getScaleX());
    EXPECT_TRUE(view.getViewPortRect().equals(CCRect(0, 150, 400, 300)));
}

TEST_F(DirectorTest, MainLoopUpdatesDrawsAndDrainsThePool) {
    CCEGLViewProtocol view;
    view.setFrameSize(320, 240);
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(&view);
    CCScene* scene = CCScene::create();
    Counter* counter = new Counter();
    scene->addChild(counter);
    // Drops the reference from new, leaving the scene as the node's owner.
    counter->release();
    counter->scheduleUpdate();
    director->runWithScene(scene);
    EXPECT_EQ(scene, director->getRunningScene());
    EXPECT_TRUE(director->isAnimating());
    EXPECT_TRUE(director->mainLoop());
    EXPECT_EQ(0u, CCPoolManager::sharedPoolManager()->pendingCount());
    // Draining the pool released the reference left by create(), so one remains.
    EXPECT_EQ(1u, scene->retainCount()) << "the director alone holds the scene";
    EXPECT_TRUE(director->mainLoop());
    ASSERT_EQ(2u, counter->dts.size());
    EXPECT_FLOAT_EQ(0.0f, counter->dts[0]) << "first pass after startAnimation";
    EXPECT_GE(counter->dts[1], 0.0f);
    EXPECT_EQ(1, counter->draws) << "the second pass had nothing new to draw";
    counter->setPosition(1, 1);
    EXPECT_TRUE(director->mainLoop());
    EXPECT_EQ(2, counter->draws) << "a moved node is drawn on the next pass";

    director->stopAnimation();
    EXPECT_FALSE(director->isAnimating());
    // A stopped director still returns true: the result tells whether the loop should go on, not
    // whether the pass did any work.
    EXPECT_TRUE(director->mainLoop());
    EXPECT_EQ(3u, counter->dts.size()) << "no updates while stopped";
    EXPECT_EQ(2, counter->draws) << "no drawing while stopped";
    director->startAnimation();
    director->mainLoop();
    ASSERT_EQ(4u, counter->dts.size());
    EXPECT_FLOAT_EQ(0.0f, counter->dts[3]) << "paused time never reaches the scene";
    EXPECT_EQ(3, counter->draws) << "a restart paints the window anew";
}

TEST_F(DirectorTest, EndIsHonouredAtTheNextPass) {
    bool dead = false;
    CCDirector* director = CCDirector::sharedDirector();
    CCScene* scene = CCScene::create();
    Mortal* node = new Mortal(&dead);
    scene->addChild(node);
    node->release();
    // Teardown must free the node even though its update is still scheduled.
    node->scheduleUpdate();
    director->runWithScene(scene);
    director->end();
    EXPECT_TRUE(director->isEndRequested());
    EXPECT_FALSE(dead) << "end only requests";
    // This pass carries out the request: it releases the scene, and the node with it, before
    // returning false. Later passes keep returning false.
    EXPECT_FALSE(director->mainLoop());
    EXPECT_TRUE(dead);
    EXPECT_EQ(nullptr, director->getRunningScene());
    EXPECT_FALSE(director->mainLoop());
}

TEST_F(DirectorTest, ReplacingTheSceneTearsTheOldOneDown) {
    bool dead = false;
    CCDirector* director = CCDirector::sharedDirector();
    CCScene* first = CCScene::create();
    Mortal* node = new Mortal(&dead);
    first->addChild(node);
    node->release();
    director->runWithScene(first);
    director->runWithScene(nullptr);  // refused
    EXPECT_EQ(first, director->getRunningScene());
    director->runWithScene(CCScene::create());
    // No mainLoop runs here to drain the pool, which still holds the first scene's reference from
    // create(). Popping it by hand lets that scene and its node go, while the director's own
    // reference keeps the new scene.
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_TRUE(dead);
}
