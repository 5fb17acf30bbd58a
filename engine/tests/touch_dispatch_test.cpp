// Touch routing without a display: priorities, claims, swallowing, standard delegates and
// changes to the delegate list made from inside handlers.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/CCSet.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCTouch.h"
#include "engine/nodes/CCTouchDispatcher.h"
#include "engine/platform/CCEGLView.h"
#include "engine/testing/test_support.h"

using namespace cc;

namespace {

// One log shared by all delegates of a test, so the order of calls between different delegates can
// be compared, not just the calls to each one. It outlives a single test and has to be cleared
// before use.
std::vector<std::string> g_log;

// Logs every call; claims began when told to; runs an optional action inside began.
class Probe : public CCTouchDelegate {
public:
    Probe(const char* name, bool claims) : name(name), claims(claims) {}
    // The call is logged before the action runs, so the log keeps its order whatever the action
    // does. `claims` is read after the action, so onBegan may change it but must not destroy this
    // probe.
    bool ccTouchBegan(CCTouch*, CCEvent*) override {
        g_log.push_back(name + " began");
        if (onBegan) {
            onBegan();
        }
        return claims;
    }
    void ccTouchMoved(CCTouch*, CCEvent*) override { g_log.push_back(name + " moved"); }
    void ccTouchEnded(CCTouch*, CCEvent*) override {
        g_log.push_back(name + " ended");
        if (onEnded) {
            onEnded();
        }
    }
    // The size of the set goes into the log, so a single press is expected as "touchesBegan 1".
    // Moves and ends are logged without a size.
    void ccTouchesBegan(CCSet* touches, CCEvent*) override {
        g_log.push_back(name + " touchesBegan " + std::to_string(touches->count()));
    }
    void ccTouchesMoved(CCSet*, CCEvent*) override { g_log.push_back(name + " touchesMoved"); }
    void ccTouchesEnded(CCSet*, CCEvent*) override { g_log.push_back(name + " touchesEnded"); }
    std::string name;
    // Not const: a test can change the answer between two presses.
    bool claims;
    // Both actions are empty by default and are skipped then.
    std::function<void()> onBegan;
    std::function<void()> onEnded;
};

// The view is a member and the director holds a pointer to it, so the director has to be purged
// while the fixture still exists.
class TouchDispatchTest : public testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        engine_test::useFreshDirectorWithPlainView(m_view, 800, 600);
        // Fetched after the director was replaced; a pointer taken earlier would belong to the
        // purged one.
        m_dispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
    }
    // Runs before the fixture's members are destroyed, so m_view is still alive when the director
    // lets go of it.
    void TearDown() override { CCDirector::purgeSharedDirector(); }
    // A full press: began, moved, ended at view point (10, 10).
    void press() {
        m_view.handleTouchBegan(10, 10);
        // The move and the release use a different point from the press. The probes log no points,
        // so this does not show in the expected lists.
        m_view.handleTouchMoved(12, 12);
        m_view.handleTouchEnded(12, 12);
    }
    CCEGLViewProtocol m_view;
    CCTouchDispatcher* m_dispatcher = nullptr;
};

}  // namespace

// Each row registers its delegates, sends one press, compares the whole log and unregisters them
// again, all on the same dispatcher.
TEST_F(TouchDispatchTest, RoutingTable) {
    struct Reg {
        const char* name;
        bool targeted;
        int priority;
        // Used for targeted delegates only; the standard registration takes no such flag.
        bool swallows;
        bool claims;
    };
    struct Case {
        const char* name;
        std::vector<Reg> delegates;
        std::vector<std::string> expected;
    };
    // Smaller numbers go first: -130 is asked before 5 even though "late" was registered earlier.
    // A claimer that swallows keeps the touch from later targeted delegates and from the standard
    // ones; one that does not swallow still gets its own moved and ended calls, ahead of the
    // standard delegate's.
    const std::vector<Case> cases = {
        {"priority order, nobody claims, standard gets the set",
         {{"late", true, 5, true, false},
          {"early", true, -130, true, false},
          {"std", false, 0, false, false}},
         {"early began", "late began", "std touchesBegan 1", "std touchesMoved",
          "std touchesEnded"}},
        {"swallowing claimer hides the touch and alone gets moved/ended",
         {{"menu", true, -128, true, true},
          {"slider", true, 0, true, true},
          {"std", false, 0, false, false}},
         {"menu began", "menu moved", "menu ended"}},
        {"equal priorities: first registered first",
         {{"first", true, -128, true, true}, {"second", true, -128, true, true}},
         {"first began", "first moved", "first ended"}},
        {"claim without swallowing: others and standard still see it",
         {{"watch", true, -1, false, true},
          {"next", true, 0, true, false},
          {"std", false, 0, false, false}},
         {"watch began", "next began", "std touchesBegan 1", "watch moved", "std touchesMoved",
          "watch ended", "std touchesEnded"}},
        {"lower claims after higher declines",
         {{"modal", true, -129, true, false},
          {"menu", true, -128, true, true},
          {"std", false, 0, false, false}},
         {"modal began", "menu began", "menu moved", "menu ended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each row has to empty the log itself.
        g_log.clear();
        std::vector<Probe*> probes;
        for (const Reg& r : c.delegates) {
            Probe* p = new Probe(r.name, r.claims);
            probes.push_back(p);
            if (r.targeted) {
                m_dispatcher->addTargetedDelegate(p, r.priority, r.swallows);
            } else {
                m_dispatcher->addStandardDelegate(p, r.priority);
            }
        }
        press();
        // Comparing whole vectors also catches calls that should not have happened, such as an
        // ended call to a delegate that declined.
        EXPECT_EQ(c.expected, g_log);
        for (Probe* p : probes) {
            // Unregister first, then delete, so the dispatcher is never left with a pointer to a
            // destroyed probe.
            m_dispatcher->removeDelegate(p);
            delete p;
        }
        // Shows that the row left nothing behind that could receive the next row's touches.
        EXPECT_EQ(0u, m_dispatcher->delegateCount());
    }
}

TEST_F(TouchDispatchTest, DuplicateRegistrationAndMisuse) {
    Probe a("a", true);
    m_dispatcher->addTargetedDelegate(&a, 0, true);
    m_dispatcher->addTargetedDelegate(&a, 0, true);
    m_dispatcher->addStandardDelegate(nullptr, 0);
    // Two registrations of the same delegate and one of null must add up to one entry.
    EXPECT_EQ(1u, m_dispatcher->delegateCount());
    m_dispatcher->removeDelegate(&a);
    // Removing a delegate that is no longer registered must do no harm, and neither may null
    // touches on the next line.
    m_dispatcher->removeDelegate(&a);
    m_dispatcher->touchesBegan(nullptr, nullptr);
    // Moves and releases without a press reach nobody.
    m_dispatcher->addStandardDelegate(&a, 0);
    // The probe is registered as a standard delegate here, so a stray move or end would leave a
    // line in the log.
    m_view.handleTouchMoved(1, 1);
    m_view.handleTouchEnded(1, 1);
    EXPECT_TRUE(g_log.empty());
    // The probe lives on the stack while the dispatcher lasts until TearDown, so it is removed
    // before the test returns.
    m_dispatcher->removeDelegate(&a);
}

TEST_F(TouchDispatchTest, HandlerRemovingAndDestroyingALaterDelegate) {
    // A menu item's handler (claimer) destroys a lower-priority delegate during began and a
    // standard one during ended: neither may be called afterwards, nobody else may be skipped.
    Probe* menu = new Probe("menu", true);
    Probe* victim = new Probe("victim", false);
    Probe* watcher = new Probe("watcher", true);
    Probe* standard = new Probe("std", false);
    m_dispatcher->addTargetedDelegate(menu, -130, false);
    // Placed between the other two, so it is the next in line when the menu's began handler
    // destroys it.
    m_dispatcher->addTargetedDelegate(victim, -129, true);
    // Neither the menu nor the watcher swallows, so the press also goes on to the standard
    // delegate.
    m_dispatcher->addTargetedDelegate(watcher, -128, false);
    m_dispatcher->addStandardDelegate(standard, 0);
    // Captured by reference, so the handler can null the test's own pointer. The order inside
    // matters: unregister, then delete.
    menu->onBegan = [&] {
        m_dispatcher->removeDelegate(victim);
        delete victim;
        victim = nullptr;
    };
    menu->onEnded = [&] {
        m_dispatcher->removeDelegate(standard);
        delete standard;
        standard = nullptr;
    };
    press();
    // The victim never appears, the standard delegate is missing from the ended phase only, and
    // the watcher shows up in all three phases, so a removal in mid-loop did not skip it.
    EXPECT_EQ((std::vector<std::string>{"menu began", "watcher began", "std touchesBegan 1",
                                        "menu moved", "watcher moved", "std touchesMoved",
                                        "menu ended", "watcher ended"}),
              g_log);
    // The menu and the watcher are what is left.
    EXPECT_EQ(2u, m_dispatcher->delegateCount());
    m_dispatcher->removeDelegate(menu);
    m_dispatcher->removeDelegate(watcher);
    delete menu;
    delete watcher;
}

TEST_F(TouchDispatchTest, AddingDuringDispatchTakesEffectAfterIt) {
    Probe first("first", false);
    Probe added("added", true);
    // At -500 the new delegate would be asked before `first`, which sits at 0, so its absence from
    // the first press cannot be put down to its priority.
    first.onBegan = [&] { m_dispatcher->addTargetedDelegate(&added, -500, true); };
    m_dispatcher->addTargetedDelegate(&first, 0, true);
    EXPECT_FALSE(m_dispatcher->isRegistered(&added));
    m_view.handleTouchBegan(1, 1);
    // By the time the call returns, the dispatch is over and the registration has taken effect.
    EXPECT_TRUE(m_dispatcher->isRegistered(&added));
    m_view.handleTouchEnded(1, 1);
    // The new delegate did not claim this touch, so it gets no ended call either, although it is
    // registered by then.
    EXPECT_EQ((std::vector<std::string>{"first began"}), g_log);
    // Otherwise a later began call would try to register the same delegate again.
    first.onBegan = nullptr;
    g_log.clear();
    m_view.handleTouchBegan(1, 1);
    m_view.handleTouchEnded(1, 1);
    // On the second press the new delegate is asked first, claims and swallows, so `first` hears
    // nothing.
    EXPECT_EQ((std::vector<std::string>{"added began", "added ended"}), g_log);
    m_dispatcher->removeAllDelegates();
    EXPECT_EQ(0u, m_dispatcher->delegateCount());
}

namespace {
// A full-window layer that claims every press while running and leaves through its onExit, as
// a modal veil does.
class ModalLayer : public CCLayer {
public:
    void registerWithTouchDispatcher() override {
        CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, -129, true);
    }
    // Logs only began. Moved and ended are not overridden for logging, so a claimed press leaves
    // no further "modal" lines.
    bool ccTouchBegan(CCTouch*, CCEvent*) override {
        g_log.push_back("modal began");
        return true;
    }
    void onExit() override {
        // Leaves the dispatcher before the base class finishes the exit, so a layer destroyed by
        // its removal from the scene is no longer registered.
        CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
        CCLayer::onExit();
    }
};
}  // namespace

TEST_F(TouchDispatchTest, MenuHandlerRemovesModalLayerFromScene) {
    CCScene* scene = CCScene::create();
    ModalLayer* modal = new ModalLayer();
    modal->init();
    modal->setTouchEnabled(true);
    scene->addChild(modal, 2);
    modal->release();  // the scene holds the only reference: removal destroys it mid-dispatch
    Probe close("close", true);
    // The removal drops the last reference, so `modal` must not be used after this handler has run
    // once.
    close.onEnded = [&] { scene->removeChild(modal, true); };
    Probe standard("std", false);
    // The layer registers itself instead of being added by the test, and it is expected to take
    // part once its scene is running.
    CCDirector::sharedDirector()->runWithScene(scene);
    // Not swallowing, so the modal layer below also claims the press and is next in line when
    // the close handler destroys it.
    m_dispatcher->addTargetedDelegate(&close, -130, false);
    m_dispatcher->addStandardDelegate(&standard, 0);
    press();
    // The modal layer claims and swallows, so the standard delegate gets nothing from this press.
    EXPECT_EQ(
        (std::vector<std::string>{"close began", "modal began", "close moved", "close ended"}),
        g_log);
    EXPECT_EQ(0u, scene->getChildrenCount());
    g_log.clear();
    // Declining does two things: the next press can go on to the others, and onEnded does not run
    // again with the destroyed layer. The standard delegate then receives the touch, which shows
    // that the modal layer's registration has gone.
    close.claims = false;
    m_view.handleTouchBegan(5, 5);
    m_view.handleTouchEnded(5, 5);
    EXPECT_EQ((std::vector<std::string>{"close began", "std touchesBegan 1", "std touchesEnded"}),
              g_log);
    m_dispatcher->removeDelegate(&close);
    m_dispatcher->removeDelegate(&standard);
}

TEST_F(TouchDispatchTest, TouchCarriesViewAndWorldLocations) {
    struct Recorder : CCTouchDelegate {
        bool ccTouchBegan(CCTouch* t, CCEvent*) override {
            id = t->getID();
            view = t->getLocationInView();
            world = t->getLocation();
            return true;
        }
        // Overwritten on each move, so the values checked below come from the second one: the
        // previous point is (110, 160), while the start is still (100, 150).
        void ccTouchMoved(CCTouch* t, CCEvent*) override {
            previous = t->getPreviousLocationInView();
            start = t->getStartLocationInView();
        }
        // Starts at a value the test does not expect, so a began call that never came would fail
        // the check for 0.
        int id = -1;
        CCPoint view, world, previous, start;
    } recorder;
    m_dispatcher->addTargetedDelegate(&recorder, 0, true);
    m_view.handleTouchBegan(100, 150);
    m_view.handleTouchMoved(110, 160);
    m_view.handleTouchMoved(120, 170);
    m_view.handleTouchEnded(120, 170);
    EXPECT_EQ(0, recorder.id);
    EXPECT_FLOAT_EQ(100, recorder.view.x);
    EXPECT_FLOAT_EQ(100, recorder.world.x);
    // View points count down from the top and world points up from the bottom: with a height of
    // 600, a view y of 150 becomes 600 - 150 = 450. The x value stays the same.
    EXPECT_FLOAT_EQ(450, recorder.world.y);
    EXPECT_FLOAT_EQ(110, recorder.previous.x);
    EXPECT_FLOAT_EQ(100, recorder.start.x);
    EXPECT_FLOAT_EQ(150, recorder.start.y);
    m_dispatcher->removeDelegate(&recorder);
}

// The view hands the same set, event and touch over press after press (input allocates
// nothing), yet what a delegate keeps stays as it was handed over, and every press starts anew.
TEST_F(TouchDispatchTest, KeptSetsAndTouchesStayAsHandedOverAndEachPressStartsAnew) {
    // Used in two roles: registered as targeted it records where each touch started, registered as
    // standard it can keep the first set and touch.
    struct Keeper : CCTouchDelegate {
        bool ccTouchBegan(CCTouch* t, CCEvent*) override {
            starts.push_back(t->getStartLocationInView());
            return false;  // unclaimed: the standard pass follows
        }
        void ccTouchesBegan(CCSet* touches, CCEvent*) override {
            // Keeps the first set only; later presses find `kept` already filled.
            if (keep && !kept) {
                kept = touches;
                // The references taken here hold the set and the touch beyond the handler call and
                // are given back in the destructor.
                kept->retain();
                keptTouch = static_cast<CCTouch*>(touches->anyObject());
                keptTouch->retain();
            }
        }
        ~Keeper() override {
            CC_SAFE_RELEASE(kept);
            CC_SAFE_RELEASE(keptTouch);
        }
        bool keep = false;
        CCSet* kept = nullptr;
        CCTouch* keptTouch = nullptr;
        std::vector<CCPoint> starts;
    };
    // Runs the same presses with and without a kept reference, since the view must cope with both
    // when it starts the next press.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "the first set and touch kept" : "nothing kept");
        Keeper targeted;
        Keeper standard;
        standard.keep = keep;
        m_dispatcher->addTargetedDelegate(&targeted, 0, false);
        m_dispatcher->addStandardDelegate(&standard, 0);
        const float presses[][2] = {{10, 20}, {30, 40}, {50, 60}};
        for (const auto& press : presses) {
            m_view.handleTouchBegan(press[0], press[1]);
            // Moving by 5 makes the current point differ from the start, so the checks below can
            // tell the two apart.
            m_view.handleTouchMoved(press[0] + 5, press[1] + 5);
            m_view.handleTouchEnded(press[0] + 5, press[1] + 5);
        }
        // ASSERT, because the loop below indexes three entries.
        ASSERT_EQ(3u, targeted.starts.size());
        for (std::size_t i = 0; i < 3; ++i) {
            // A start left over from an earlier press would show here: the x values must be 10, 30
            // and 50.
            EXPECT_FLOAT_EQ(presses[i][0], targeted.starts[i].x) << "press " << i;
            EXPECT_FLOAT_EQ(presses[i][1], targeted.starts[i].y) << "press " << i;
        }
        if (keep) {
            ASSERT_NE(nullptr, standard.kept);
            EXPECT_EQ(1, standard.kept->count());
            EXPECT_TRUE(standard.kept->containsObject(standard.keptTouch));
            // The kept touch belongs to the first press: it began at x 10 and ended at 15. The
            // later presses, which end at 35 and 55, must not show through it.
            EXPECT_FLOAT_EQ(10, standard.keptTouch->getStartLocationInView().x);
            EXPECT_FLOAT_EQ(15, standard.keptTouch->getLocationInView().x);
        }
        // Both delegates are locals of this loop pass, so they are unregistered before they go out
        // of scope.
        m_dispatcher->removeDelegate(&targeted);
        m_dispatcher->removeDelegate(&standard);
    }
}
