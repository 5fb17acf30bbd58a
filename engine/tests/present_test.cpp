// The present without a display: the view alone decides, from the damage the director hands it
// and from what its back buffer holds, between nothing, a region and a whole frame; the director
// reaches the platform room's loop and input as its scene driver; the teardown runs what the
// rooms above registered, by stage.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCSceneDriver.h"
#include "engine/platform/EngineTeardown.h"
#include "engine/testing/test_support.h"

using namespace cc;

namespace {

// A windowless view that offers region presents while its back buffer is shown, and records
// what it was asked to present.
class RecordingView : public CCEGLViewProtocol {
public:
    bool isOpenGLReady() override { return true; }
    bool canPresentRegions() const override { return regionsPossible; }
    // Ors the test's flag with the base class's own answer, so a whole frame that the base tracks
    // as owed still counts while `lost` is false.
    bool isBackBufferLost() const override { return lost || CCEGLViewProtocol::isBackBufferLost(); }

    bool regionsPossible = true;
    bool lost = false;
    // Makes `presentRegion` fail after it has recorded the request, so a refused region still
    // shows up in `presents`.
    bool refuseRegions = false;
    std::vector<std::string> presents;

protected:
    // The text form, "region x,y WxH" in pixels, is what the expected lists spell out; changing it
    // here means changing those lists too.
    bool presentRegion(const PixelRect& r) override {
        presents.push_back("region " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                           std::to_string(r.width) + "x" + std::to_string(r.height));
        if (refuseRegions) {
            lost = true;  // as the SDL view does: whole frames owed
            return false;
        }
        return true;
    }
    void presentWholeFrame() override {
        presents.push_back("whole");
        // A whole frame settles the debt. Without this reset each later pass would find the back
        // buffer lost and never come to rest.
        lost = false;
    }
};

// Stands in for the drawing side: it draws nothing and only notes whether it was asked for a part
// or for everything.
class RecordingPainter : public CCFramePainter {
public:
    void paintFrame(const PixelRect* region) override {
        // A null region means the whole frame; the rectangle itself is checked through the view's
        // `presents`, not here.
        painted.push_back(region ? "region" : "whole");
    }
    std::vector<std::string> painted;
};

SceneDamage noDamage() {
    return SceneDamage{};
}
SceneDamage wholeDamage() {
    SceneDamage d;
    // Whole damage sets both flags and leaves `worldRect` as it was constructed, since no box is
    // needed.
    d.any = d.whole = true;
    return d;
}
// The box is in design points, not pixels; the view does the conversion, and the cases below check
// it.
SceneDamage rectDamage(float x, float y, float w, float h) {
    SceneDamage d;
    d.any = true;
    d.worldRect = CCRect(x, y, w, h);
    return d;
}

}  // namespace

// Each case gives the view one damage and one back-buffer state, then checks three things: the
// outcome, what was painted and what was presented. The box 10,20 5x4 doubles to 20,40 10x8
// pixels, and a margin of 2 on each side makes it 18,38 14x12. The box -3,295 10x10 becomes -8,588
// 24x24 with its margin, and clipping to 800 x 600 leaves 0,588 16x12.
TEST(PresentTest, TheViewDecidesBetweenNothingARegionAndAWholeFrame) {
    struct Case {
        const char* name;
        SceneDamage damage;
        bool regionsPossible;
        bool lost;
        PresentOutcome outcome;
        std::vector<std::string> painted;
        std::vector<std::string> presents;
    };
    // 800 x 600 pixels, design 400 x 300 under show-all: two pixels a point, no border.
    const Case cases[] = {
        {"no damage, the screen shown", noDamage(), true, false, PresentOutcome::kNothing, {}, {}},
        {"no damage, the back buffer lost",
         noDamage(),
         true,
         true,
         PresentOutcome::kWhole,
         {"whole"},
         {"whole"}},
        {"a small box: its pixels with a margin of 2",
         rectDamage(10, 20, 5, 4),
         true,
         false,
         PresentOutcome::kRegion,
         {"region"},
         {"region 18,38 14x12"}},
        {"a small box clipped to the window",
         rectDamage(-3, 295, 10, 10),
         true,
         false,
         PresentOutcome::kRegion,
         {"region"},
         {"region 0,588 16x12"}},
        {"a box off the window: nothing to draw",
         rectDamage(500, 500, 10, 10),
         true,
         false,
         PresentOutcome::kRegion,
         {},
         {}},
        {"a box of more than half the window: still a region, which costs less",
         rectDamage(0, 0, 300, 250),
         true,
         false,
         PresentOutcome::kRegion,
         {"region"},
         {"region 0,0 602x502"}},
        {"a box that covers the whole window",
         rectDamage(-5, -5, 410, 310),
         true,
         false,
         PresentOutcome::kWhole,
         {"whole"},
         {"whole"}},
        {"whole damage", wholeDamage(), true, false, PresentOutcome::kWhole, {"whole"}, {"whole"}},
        {"a small box where regions are impossible",
         rectDamage(10, 20, 5, 4),
         false,
         false,
         PresentOutcome::kWhole,
         {"whole"},
         {"whole"}},
        {"a small box while the back buffer is lost",
         rectDamage(10, 20, 5, 4),
         true,
         true,
         PresentOutcome::kWhole,
         {"whole"},
         {"whole"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView view;
        view.setFrameSize(800, 600);
        view.setDesignResolutionSize(400, 300, kResolutionShowAll);
        // A separate painter takes the settling pass, so its "whole" does not end up in the list
        // the case compares.
        RecordingPainter settle;
        ASSERT_EQ(PresentOutcome::kWhole, view.present(noDamage(), settle))
            << "a new size owes a whole frame";
        // The settling pass recorded a "whole" of its own, which must go before the case is
        // measured.
        view.presents.clear();
        view.regionsPossible = c.regionsPossible;
        // Set only after the settling pass, because `presentWholeFrame` clears `lost` and would
        // wipe out the case's setting.
        view.lost = c.lost;
        RecordingPainter painter;
        EXPECT_EQ(c.outcome, view.present(c.damage, painter));
        // For the box off the window the outcome is still a region, yet both lists stay empty:
        // neither the painter nor the present is reached.
        EXPECT_EQ(c.painted, painter.painted);
        EXPECT_EQ(c.presents, view.presents);
    }
}

TEST(PresentTest, ARefusedRegionOwesAWholeFrameOnTheNextPassWithoutDamage) {
    RecordingView view;
    view.setFrameSize(800, 600);
    RecordingPainter painter;
    // Uses up the whole frame owed for the new size, so that the next pass can choose a region at
    // all.
    view.present(noDamage(), painter);
    view.refuseRegions = true;
    EXPECT_EQ(PresentOutcome::kRefused, view.present(rectDamage(1, 1, 2, 2), painter));
    view.refuseRegions = false;
    // No damage is handed over here, so the whole frame can only come from the `lost` flag that
    // the refusal left set.
    EXPECT_EQ(PresentOutcome::kWhole, view.present(noDamage(), painter));
    EXPECT_EQ(PresentOutcome::kNothing, view.present(noDamage(), painter));
    // The refused region is in the list as well: painting comes before the present, so a refusal
    // is known only once the drawing is done.
    EXPECT_EQ((std::vector<std::string>{"whole", "region", "whole"}), painter.painted);
}

// The director counts what the view did: presented frames, and among them region frames; a pass
// the view refused draws the next one whole, though the director has no damage left.
TEST(PresentTest, TheDirectorHandsItsDamageOverOncePerPassAndCountsWhatWasPresented) {
    RecordingView view;
    engine_test::useFreshDirectorWithPlainView(view, 800, 600);
    CCDirector* director = CCDirector::sharedDirector();
    CCScene* scene = CCScene::create();
    CCLayerColor* box = CCLayerColor::create(ccc4(255, 0, 0, 255), 4, 4);
    scene->addChild(box);
    director->runWithScene(scene);
    // The first pass draws the new scene and settles the first frame; the counters read below are
    // baselines, and the checks look only at their differences.
    director->mainLoop();
    view.presents.clear();
    const unsigned int frames = director->getPresentedFrames();
    const unsigned int regions = director->getRegionFrames();

    box->setPosition(10, 10);  // a leaf's box
    director->mainLoop();
    ASSERT_EQ(1u, view.presents.size());
    // `rfind` with position 0 can match only at the very start, so 0 means the text begins with
    // "region ". The exact pixels are left to the table test above.
    EXPECT_EQ(0u, view.presents[0].rfind("region ", 0)) << view.presents[0];
    EXPECT_EQ(frames + 1, director->getPresentedFrames());
    EXPECT_EQ(regions + 1, director->getRegionFrames());

    view.refuseRegions = true;
    // Moving the box again creates fresh damage; without it the pass would have nothing to present
    // and so nothing to refuse.
    box->setPosition(20, 20);
    director->mainLoop();
    EXPECT_EQ(frames + 1, director->getPresentedFrames()) << "a refused region is no frame";
    EXPECT_TRUE(director->needsRedraw()) << "the view owes a whole frame";
    view.refuseRegions = false;
    director->mainLoop();
    // The refused region was recorded too, so the list now holds two regions and then this whole
    // frame; only the last entry matters.
    EXPECT_EQ("whole", view.presents.back());
    EXPECT_EQ(frames + 2, director->getPresentedFrames());
    // Still one: neither the refused region nor the whole frame that replaced it counts as a
    // region frame.
    EXPECT_EQ(regions + 1, director->getRegionFrames());
    EXPECT_FALSE(director->needsRedraw());
    director->mainLoop();
    EXPECT_EQ(frames + 2, director->getPresentedFrames()) << "then rest";
    CCDirector::purgeSharedDirector();
}

TEST(PresentTest, TheDirectorIsTheSceneDriverWhileItExists) {
    // Starts from no director, whatever an earlier test left behind, so that the null check below
    // holds.
    CCDirector::purgeSharedDirector();
    EXPECT_EQ(nullptr, CCSceneDriver::current());
    CCDirector* director = CCDirector::sharedDirector();
    EXPECT_EQ(static_cast<CCSceneDriver*>(director), CCSceneDriver::current());
    // Called through the interface, `end` only leaves a request on the director; the object lives
    // on until the purge below.
    CCSceneDriver::current()->end();
    EXPECT_TRUE(director->isEndRequested());
    CCDirector::purgeSharedDirector();
    EXPECT_EQ(nullptr, CCSceneDriver::current());
}

namespace {
// Global because the purges are registered as plain function pointers, which cannot capture a
// local list.
std::vector<std::string> g_purged;
void purgeA() {
    g_purged.push_back("a");
}
void purgeB() {
    g_purged.push_back("b");
}
void purgeC() {
    g_purged.push_back("c");
}
}  // namespace

// Stages run in their order whatever the order of registration, each purge once however often
// it was registered.
TEST(PresentTest, TeardownRunsTheRegisteredPurgesByStageEachOnce) {
    g_purged.clear();
    // Registered in the reverse of the order expected below, so the result a, b, c can come only
    // from the stages.
    RegisterTeardown(TeardownStage::kShaderPrograms, &purgeC);
    RegisterTeardown(TeardownStage::kTextures, &purgeB);
    RegisterTeardown(TeardownStage::kBackgroundWork, &purgeA);
    RegisterTeardown(TeardownStage::kTextures, &purgeB);
    // A null purge must be harmless: the run below would call it if it were kept and not checked.
    RegisterTeardown(TeardownStage::kBackgroundWork, nullptr);
    PurgeEngine();
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), g_purged);
    g_purged.clear();
    // Running one stage again after the full purge shows two things: registrations survive a run,
    // and a single stage leaves the others alone.
    RunTeardownStage(TeardownStage::kTextures);
    EXPECT_EQ((std::vector<std::string>{"b"}), g_purged);
}
