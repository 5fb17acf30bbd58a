// Reference counting, the autorelease pool and the end of create functions, geometry, CCString,
// CCLog and CCSet.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCObject.h"
#include "engine/base/CCSet.h"
#include "engine/base/CCString.h"
#include "engine/testing/test_support.h"

using namespace cc;

namespace {
// Counts destructions so tests can tell exactly when an object dies.
struct Tracked : CCObject {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    // Points at a counter of the test, which must outlive the object because the destructor writes
    // to it.
    int* deaths;
};
}  // namespace

TEST(BaseTest, RetainReleaseAndPoolDrainOncePerAddition) {
    // The pool is shared by the whole program; draining it first makes the pending counts below
    // start from zero.
    CCPoolManager::sharedPoolManager()->pop();
    int deaths = 0;
    Tracked* object = new Tracked(&deaths);
    EXPECT_EQ(1u, object->retainCount());
    object->retain();
    object->autorelease();
    object->autorelease();
    EXPECT_EQ(2u, CCPoolManager::sharedPoolManager()->pendingCount());
    // autorelease queues a release and leaves the count alone: 1 from new plus 1 from retain is
    // still 2. The drain then releases once per addition, 2 - 2 = 0, and the object dies exactly
    // once.
    EXPECT_EQ(2u, object->retainCount());
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(0u, CCPoolManager::sharedPoolManager()->pendingCount());
}

TEST(BaseTest, ACreateFunctionHandsAnInitialisedObjectToThePoolAndDeletesAFailedOne) {
    CCPoolManager::sharedPoolManager()->pop();
    int deaths = 0;
    Tracked* failed = new Tracked(&deaths);
    // After this call `failed` dangles; what remains to check is the death counter and the empty
    // pool.
    EXPECT_EQ(nullptr, AutoreleasedIfInitialised(failed, false));
    EXPECT_EQ(1, deaths) << "an object whose init failed is deleted at once";
    EXPECT_EQ(0u, CCPoolManager::sharedPoolManager()->pendingCount());

    Tracked* made = new Tracked(&deaths);
    EXPECT_EQ(made, AutoreleasedIfInitialised(made, true));
    EXPECT_EQ(1u, CCPoolManager::sharedPoolManager()->pendingCount());
    EXPECT_EQ(1u, made->retainCount()) << "the pool holds the creator's one reference";
    EXPECT_EQ(1, deaths);
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(2, deaths) << "the pool's drain releases it";
}

// The count goes from 1 to 2 with the retain, and the drain takes it back to 1. The last reference
// is then the test's own to release.
TEST(BaseTest, PoolKeepsObjectsRetainedElsewhere) {
    int deaths = 0;
    Tracked* object = new Tracked(&deaths);
    object->autorelease();
    object->retain();
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(0, deaths);
    EXPECT_EQ(1u, object->retainCount());
    object->release();
    EXPECT_EQ(1, deaths);
}

TEST(BaseTest, RemoveObjectDropsOnePendingRelease) {
    int deaths = 0;
    Tracked* object = new Tracked(&deaths);
    object->autorelease();
    // Removing takes the entry out without carrying out its release, so the drain finds nothing to
    // do and the reference from new is again the test's to give back.
    CCPoolManager::sharedPoolManager()->removeObject(object);
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(0, deaths);
    object->release();
    EXPECT_EQ(1, deaths);
}

#ifndef NDEBUG
TEST(BaseTest, ReleaseBelowZeroAssertsInDebugBuilds) {
    struct Zeroable : CCObject {
        // Reaches the count through a derived type, since the public calls would destroy the
        // object on the way to zero.
        void forgetReferences() { m_uReference = 0; }
    };
    Zeroable object;  // never released to zero for real: it lives on the stack
    object.forgetReferences();
    // The statement runs in a child process, so the abort ends the child and this program goes on
    // with its next test.
    EXPECT_DEATH(object.release(), "release below zero");
}
#endif

TEST(BaseTest, AffineTransformTable) {
    struct Case {
        const char* name;
        // Arguments run a, b, c, d, tx, ty, with x' = a*x + c*y + tx and y' = b*x + d*y + ty. For
        // "shear+move", (1, 1) gives x' = 1 + 1 + 2 = 4 and y' = 0 + 1 + 2 = 3.
        CCAffineTransform t;
        CCPoint in;
        CCPoint expected;
    };
    const Case cases[] = {
        {"identity", CCAffineTransformIdentity, CCPoint(3, 4), CCPoint(3, 4)},
        {"translate", CCAffineTransformMake(1, 0, 0, 1, 10, -5), CCPoint(3, 4), CCPoint(13, -1)},
        {"scale", CCAffineTransformMake(2, 0, 0, 3, 0, 0), CCPoint(3, 4), CCPoint(6, 12)},
        {"quarter turn", CCAffineTransformMake(0, 1, -1, 0, 0, 0), CCPoint(1, 0), CCPoint(0, 1)},
        {"shear+move", CCAffineTransformMake(1, 0, 1, 1, 2, 2), CCPoint(1, 1), CCPoint(4, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CCPoint p = CCPointApplyAffineTransform(c.in, c.t);
        EXPECT_NEAR(c.expected.x, p.x, 1e-5);
        EXPECT_NEAR(c.expected.y, p.y, 1e-5);
        // Going back through the inverse works for each row because none of the matrices has
        // determinant zero. The tolerance is wider as two rounded transforms add up.
        const CCPoint back = CCPointApplyAffineTransform(p, CCAffineTransformInvert(c.t));
        EXPECT_NEAR(c.in.x, back.x, 1e-4);
        EXPECT_NEAR(c.in.y, back.y, 1e-4);
    }
}

TEST(BaseTest, ConcatAppliesFirstThenSecond) {
    const CCAffineTransform scale = CCAffineTransformMake(2, 0, 0, 2, 0, 0);
    const CCAffineTransform move = CCAffineTransformMake(1, 0, 0, 1, 10, 0);
    // Scaling first takes x from 1 to 2 and then to 12. The other order below moves 1 to 11 and
    // doubles it to 22, so swapped arguments cannot pass unnoticed.
    const CCPoint p =
        CCPointApplyAffineTransform(CCPoint(1, 1), CCAffineTransformConcat(scale, move));
    EXPECT_FLOAT_EQ(12, p.x);
    EXPECT_FLOAT_EQ(2, p.y);
    const CCPoint q =
        CCPointApplyAffineTransform(CCPoint(1, 1), CCAffineTransformConcat(move, scale));
    EXPECT_FLOAT_EQ(22, q.x);
}

TEST(BaseTest, RectTransformIsEnclosingBox) {
    // Sine and cosine of 45 degrees. The turned square has corners at (0, 0), (1.41, 1.41), (0,
    // 2.83) and (-1.41, 1.41), and the box must enclose them.
    const float s = std::sqrt(0.5f);
    const CCRect r =
        CCRectApplyAffineTransform(CCRect(0, 0, 2, 2), CCAffineTransformMake(s, s, -s, s, 0, 0));
    EXPECT_NEAR(-std::sqrt(2.0f), r.getMinX(), 1e-5);
    EXPECT_NEAR(std::sqrt(2.0f), r.getMaxX(), 1e-5);
    EXPECT_NEAR(0, r.getMinY(), 1e-5);
    EXPECT_NEAR(2 * std::sqrt(2.0f), r.getMaxY(), 1e-5);
    // A degenerate transform inverts to identity instead of infinities.
    const CCAffineTransform inv = CCAffineTransformInvert(CCAffineTransformMake(0, 0, 0, 0, 5, 5));
    EXPECT_EQ(1, inv.a);
    EXPECT_TRUE(CCPointZero.equals(CCPoint(0, 0)));
    EXPECT_TRUE(CCRectZero.equals(CCRect(0, 0, 0, 0)));
}

TEST(BaseTest, StringCreationAndIntValue) {
    struct Case {
        const char* name;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"plain", "1080", 1080}, {"negative", "-12", -12},   {"trailing text", "42px", 42},
        {"empty", "", 0},        {"not a number", "abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, CCString::create(c.text)->intValue());
    }
    CCString* s = CCString::createWithFormat("%d", 768);
    EXPECT_STREQ("768", s->getCString());
    EXPECT_EQ(3u, s->length());
    // Long enough to show up a formatter that cuts its result at a small fixed buffer.
    std::string longText(5000, 'x');
    EXPECT_EQ(5000u, CCString::createWithFormat("%s", longText.c_str())->length());
    EXPECT_TRUE(s->isEqual(CCString::create("768")));
    EXPECT_FALSE(s->isEqual(nullptr));
    // Drained last, because `s` is in use up to here and the test releases none of the strings by
    // hand.
    CCPoolManager::sharedPoolManager()->pop();
}

TEST(BaseTest, LogAddsNewlineOnlyWhenMissing) {
    engine_test::LogCapture log;
    // A reference and not a copy: the listener fills the vector while the messages below are
    // logged.
    const std::vector<std::string>& lines = log.lines;
    testing::internal::CaptureStderr();
    CCLog("%dx%d (%f): Scale %f\n", 1920, 1080, 1.5, 1.0);
    CCLog("Smooth scaling");
    CCLog("%s", "");
    const std::string err = testing::internal::GetCapturedStderr();
    // The first message brings its own newline and gets no second one; the empty message still
    // makes a line. The listener sees the same lines without their newlines.
    EXPECT_EQ("1920x1080 (1.500000): Scale 1.000000\nSmooth scaling\n\n", err);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("1920x1080 (1.500000): Scale 1.000000", lines[0]);
    EXPECT_EQ("Smooth scaling", lines[1]);
    EXPECT_EQ("", lines[2]);
}

TEST(BaseTest, SetRetainsKeepsOrderAndNulls) {
    int deaths = 0;
    Tracked* a = new Tracked(&deaths);
    Tracked* b = new Tracked(&deaths);
    CCSet* set = new CCSet();
    set->addObject(a);
    set->addObject(b);
    set->addObject(a);
    set->addObject(nullptr);
    // Four additions leave three members: the second `a` is ignored and null counts as one. The
    // ignored addition takes no reference either, so `a` stands at 2, the test's and the set's.
    EXPECT_EQ(3, set->count());
    EXPECT_EQ(a, set->anyObject());
    EXPECT_EQ(2u, a->retainCount());
    std::vector<CCObject*> order(set->begin(), set->end());
    EXPECT_EQ((std::vector<CCObject*>{a, b, nullptr}), order);
    set->removeObject(a);
    EXPECT_FALSE(set->containsObject(a));
    EXPECT_EQ(1u, a->retainCount());
    a->release();
    b->release();
    // Only `a` has died: the set gave up its reference on removal, while it still holds `b` until
    // its own release.
    EXPECT_EQ(1, deaths);
    set->release();
    EXPECT_EQ(2, deaths);
}
