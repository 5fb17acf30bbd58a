// The slider without a display: value from a press in its own node space (upright and scaled as
// the lighting controls stand it), clamping, value-changed notifications, which presses it claims,
// and the layout of its progress bar and thumb.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/CCLog.h"
#include "engine/base/CCSet.h"
#include "engine/extensions/CCControlSlider.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCTouch.h"
#include "engine/nodes/CCTouchDispatcher.h"
#include "engine/platform/CCEGLView.h"
#include "engine/testing/test_support.h"

using namespace cc;

namespace {

constexpr float kViewWidth = 1920.0f;
constexpr float kViewHeight = 1080.0f;
constexpr float kTrackWidth = 600.0f;
constexpr float kTrackHeight = 48.0f;
// The thumb is larger than the track is high, so it is the thumb that decides how far the area
// that takes presses reaches beyond the track.
constexpr float kThumbSize = 72.0f;

// A textureless sprite of the given size: the slider only needs the sizes for its geometry.
CCSprite* SizedSprite(float width, float height) {
    CCSprite* sprite = CCSprite::create();
    sprite->setTextureRect(CCRect(0, 0, width, height));
    return sprite;
}

// The pieces go in as track, progress and thumb. Progress has the full track size, so its visible
// width can be read directly as the value's share of 600.
CCControlSlider* MakeSlider() {
    return CCControlSlider::create(SizedSprite(kTrackWidth, kTrackHeight),
                                   SizedSprite(kTrackWidth, kTrackHeight),
                                   SizedSprite(kThumbSize, kThumbSize));
}

// Records every notification it gets.
class ValueListener : public CCObject {
public:
    void onChanged(CCObject* sender, CCControlEvent event) {
        senders.push_back(sender);
        events.push_back(event);
        // The value is read during the call, so the tests also see that the slider has stored the
        // new value before it notifies. The cast requires that the listener is registered on
        // sliders alone.
        values.push_back(static_cast<CCControlSlider*>(sender)->getValue());
    }
    std::vector<CCObject*> senders;
    std::vector<CCControlEvent> events;
    std::vector<float> values;
};

// Counts the presses that reach the standard delegates.
class StandardProbe : public CCLayer {
public:
    // A press claimed by the slider does not get here, so this count tells claimed and unclaimed
    // presses apart.
    void ccTouchesBegan(CCSet* touches, CCEvent*) override { began += touches->count(); }
    int began = 0;
};

class ControlSliderTest : public testing::Test {
protected:
    void SetUp() override {
        engine_test::useFreshDirectorWithPlainView(m_view, kViewWidth, kViewHeight);
    }
    void TearDown() override {
        // Null when a test built no scene or has already taken its last one down.
        if (m_scene != nullptr) {
            m_scene->onExit();
            m_scene->release();
        }
        // The director was given a pointer to m_view, so it goes first; the view, a member of the
        // fixture, is destroyed after TearDown.
        CCDirector::purgeSharedDirector();
    }

    // A running scene holding a standard-delegate layer and, in it, the slider stood upright as
    // the lighting controls do: anchor at its minimum end, rotated -90, scaled.
    CCControlSlider* MakeUprightSliderInScene(float x, float y, float scale) {
        m_scene = CCScene::create();
        // The fixture's own reference, given back in TearDown or at the end of a test's loop,
        // keeps the scene alive however the pool is drained.
        m_scene->retain();
        m_layer = new StandardProbe();
        m_layer->init();
        m_layer->setTouchEnabled(true);
        m_scene->addChild(m_layer);
        // The scene holds the layer from here on, so m_layer is a borrowed pointer that is good
        // just as long as the scene keeps its child.
        m_layer->release();
        CCControlSlider* slider = MakeSlider();
        // With the anchor on the minimum end, setPosition places that end, and the turn of -90
        // degrees makes the track run upwards. At y 200 and scale 0.5 it ends at 200 + 600 * 0.5 =
        // 500.
        slider->setAnchorPoint(CCPoint(0.0f, 0.5f));
        slider->setRotation(-90.0f);
        slider->setScale(scale);
        slider->setPosition(x, y);
        m_layer->addChild(slider, 1);
        // The scene is entered by hand, as no director loop runs it. It comes after the tree is
        // complete, so the slider enters with it and is registered for touches.
        m_scene->onEnter();
        return slider;
    }

    // World (bottom-left origin) to the view's top-left origin, then a whole press.
    void Press(float worldX, float worldY) {
        // The view counts y downwards from the top: world y 350 goes in as 1080 - 350 = 730.
        m_view.handleTouchBegan(worldX, kViewHeight - worldY);
    }
    void Move(float worldX, float worldY) { m_view.handleTouchMoved(worldX, kViewHeight - worldY); }
    void Release(float worldX, float worldY) {
        m_view.handleTouchEnded(worldX, kViewHeight - worldY);
    }

    // Design size equals frame size here, so a touch coordinate is a world coordinate apart from
    // the flipped y.
    CCEGLViewProtocol m_view;
    CCScene* m_scene = nullptr;
    StandardProbe* m_layer = nullptr;
};

}  // namespace

TEST_F(ControlSliderTest, NewSliderHasTheTrackSizeAndCentredAnchor) {
    CCControlSlider* slider = MakeSlider();
    ASSERT_NE(nullptr, slider);
    EXPECT_FLOAT_EQ(kTrackWidth, slider->getContentSize().width);
    EXPECT_FLOAT_EQ(kTrackHeight, slider->getContentSize().height);
    EXPECT_FLOAT_EQ(0.5f, slider->getAnchorPoint().x);
    EXPECT_FLOAT_EQ(0.5f, slider->getAnchorPoint().y);
    EXPECT_FLOAT_EQ(0.0f, slider->getMinimumValue());
    EXPECT_FLOAT_EQ(1.0f, slider->getMaximumValue());
    EXPECT_FLOAT_EQ(0.0f, slider->getValue());
    // Track, progress and thumb are children of the slider, and nothing else is.
    EXPECT_EQ(3u, slider->getChildrenCount());
}

TEST_F(ControlSliderTest, MissingPiecesGiveNullAndNameThePicture) {
    engine_test::LogCapture log;
    const std::vector<std::string>& lines = log.lines;
    EXPECT_EQ(nullptr, CCControlSlider::create("no-such-track.png", "no-such-progress.png",
                                               "no-such-thumb.png"));
    bool named = false;
    for (const std::string& line : lines) {
        // Both names must stand in the same line, so a message from the picture loader alone does
        // not satisfy the check.
        named = named || (line.find("CCControlSlider") != std::string::npos &&
                          line.find("no-such-track.png") != std::string::npos);
    }
    EXPECT_TRUE(named) << "no slider log line names the missing picture";

    // Each piece is left out in turn, with the other two present, so every one of the three null
    // checks is exercised by itself.
    EXPECT_EQ(nullptr, CCControlSlider::create(nullptr, SizedSprite(1, 1), SizedSprite(1, 1)));
    EXPECT_EQ(nullptr, CCControlSlider::create(SizedSprite(1, 1), nullptr, SizedSprite(1, 1)));
    EXPECT_EQ(nullptr, CCControlSlider::create(SizedSprite(1, 1), SizedSprite(1, 1), nullptr));
}

TEST_F(ControlSliderTest, SetValueClampsAndNotifiesOnEveryChange) {
    struct Step {
        const char* name;
        float minimum, maximum, value;
        float expectedValue;
        bool notifies;
    };
    // Applied in order to one slider; each step sets the range, then the value, and counts the
    // notifications of both.
    const std::vector<Step> steps = {
        {"first value of a new slider", 0, 1, 0.5f, 0.5f, true},
        {"the same value again", 0, 1, 0.5f, 0.5f, false},
        {"above the maximum clamps to it", 0, 1, 3.0f, 1.0f, true},
        {"above again: still the maximum, no change", 0, 1, 2.0f, 1.0f, false},
        {"below the minimum clamps to it", 0, 1, -0.5f, 0.0f, true},
        {"inside a wider range", -2, 2, 1.5f, 1.5f, true},
        {"range narrowed below the value pulls it in", 0, 1, 1.0f, 1.0f, true},
        {"at the minimum exactly", 0, 1, 0.0f, 0.0f, true},
    };
    // One slider serves the whole table, so a step starts from the value its predecessor left;
    // reordering the rows changes what they expect.
    CCControlSlider* slider = MakeSlider();
    ValueListener listener;
    slider->addTargetWithActionForControlEvents(
        &listener, cccontrol_selector(ValueListener::onChanged), CCControlEventValueChanged);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        listener.values.clear();
        listener.senders.clear();
        // The range setters can notify too. In the narrowing step the value 1.5 is pulled to 1 by
        // the new maximum, and setting 1 afterwards changes nothing, so the total is one
        // notification.
        slider->setMinimumValue(s.minimum);
        slider->setMaximumValue(s.maximum);
        slider->setValue(s.value);
        EXPECT_FLOAT_EQ(s.expectedValue, slider->getValue());
        EXPECT_EQ(s.notifies ? 1u : 0u, listener.values.size());
        // A failed EXPECT lets the test go on, so the list is checked again before back() is
        // called on it.
        if (s.notifies && !listener.values.empty()) {
            EXPECT_FLOAT_EQ(s.expectedValue, listener.values.back());
            EXPECT_EQ(slider, listener.senders.back());
        }
    }
}

TEST_F(ControlSliderTest, RangeChangesKeepMinimumAtMostMaximum) {
    CCControlSlider* slider = MakeSlider();
    // A minimum above the current maximum of 1 pushes the maximum up with it, and the value 0 is
    // pulled to 5.
    slider->setMinimumValue(5.0f);
    EXPECT_FLOAT_EQ(5.0f, slider->getMaximumValue());
    EXPECT_FLOAT_EQ(5.0f, slider->getValue());
    // The same rule the other way round: the maximum drags minimum and value down to -1.
    slider->setMaximumValue(-1.0f);
    EXPECT_FLOAT_EQ(-1.0f, slider->getMinimumValue());
    EXPECT_FLOAT_EQ(-1.0f, slider->getValue());
    // An empty range: the thumb sits at the minimum end, nothing divides by zero.
    EXPECT_FLOAT_EQ(0.0f, slider->getThumbSprite()->getPosition().x);
}

TEST_F(ControlSliderTest, TargetsRegisterOnceAndCanBeRemoved) {
    CCControlSlider* slider = MakeSlider();
    ValueListener listener;
    const SEL_CCControlHandler action = cccontrol_selector(ValueListener::onChanged);
    slider->addTargetWithActionForControlEvents(&listener, action, CCControlEventValueChanged);
    // The same pair again must not lead to a second call per change.
    slider->addTargetWithActionForControlEvents(&listener, action, CCControlEventValueChanged);
    slider->setValue(0.25f);
    EXPECT_EQ(1u, listener.values.size()) << "one registration per target/action pair";
    EXPECT_EQ(CCControlEventValueChanged, listener.events.back());
    slider->addTargetWithActionForControlEvents(nullptr, action, CCControlEventValueChanged);
    slider->addTargetWithActionForControlEvents(&listener, action, 0);
    // Each setValue in this test uses a new number, because an unchanged value would not notify
    // and the counts would prove nothing.
    slider->setValue(0.5f);
    EXPECT_EQ(2u, listener.values.size()) << "null target or empty mask registers nothing";
    slider->removeTargetWithActionForControlEvents(&listener, action, CCControlEventValueChanged);
    slider->setValue(0.75f);
    // The value did change to 0.75, so a count that stays at 2 shows that the removal took effect.
    EXPECT_EQ(2u, listener.values.size());
}

TEST_F(ControlSliderTest, ProgressAndThumbFollowTheValue) {
    struct Case {
        const char* name;
        float value;
        float progressWidth;
        float thumbX;
    };
    const std::vector<Case> cases = {
        {"minimum", 0.0f, 0.0f, 0.0f},           {"quarter", 0.25f, 150.0f, 150.0f},
        {"middle", 0.5f, 300.0f, 300.0f},        {"maximum", 1.0f, 600.0f, 600.0f},
        {"clamped above", 7.0f, 600.0f, 600.0f},
    };
    CCControlSlider* slider = MakeSlider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slider->setValue(c.value);
        // The progress picture is cropped and not squeezed: a value of 0.25 leaves 0.25 * 600 =
        // 150 points of its texture rectangle, at full height, and the content size follows.
        EXPECT_FLOAT_EQ(c.progressWidth, slider->getProgressSprite()->getTextureRect().size.width);
        EXPECT_FLOAT_EQ(kTrackHeight, slider->getProgressSprite()->getTextureRect().size.height);
        EXPECT_FLOAT_EQ(c.progressWidth, slider->getProgressSprite()->getContentSize().width);
        EXPECT_FLOAT_EQ(c.thumbX, slider->getThumbSprite()->getPosition().x);
        // The thumb's centre stays on the middle line of the track, at 24, whatever the value.
        EXPECT_FLOAT_EQ(kTrackHeight * 0.5f, slider->getThumbSprite()->getPosition().y);
    }
}

TEST_F(ControlSliderTest, ValueForLocationInNodeSpaceClamps) {
    struct Case {
        const char* name;
        float minimum, maximum;
        float x;
        float expected;
    };
    const std::vector<Case> cases = {
        {"left end", 0, 1, 0.0f, 0.0f},
        {"middle", 0, 1, 300.0f, 0.5f},
        {"right end", 0, 1, 600.0f, 1.0f},
        {"left of the track", 0, 1, -30.0f, 0.0f},
        {"right of the track", 0, 1, 640.0f, 1.0f},
        {"other range, a tenth", 10, 20, 60.0f, 11.0f},
    };
    CCControlSlider* slider = MakeSlider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slider->setMinimumValue(c.minimum);
        slider->setMaximumValue(c.maximum);
        // The value is minimum + x / 600 * (maximum - minimum), held within the range. In the last
        // row x = 60 gives 10 + 0.1 * 10 = 11. The y of 24 is the track's middle line.
        EXPECT_NEAR(c.expected, slider->valueForLocation(CCPoint(c.x, 24.0f)), 1e-5);
        // Back to the range of a new slider, so no case depends on the one before it.
        slider->setMinimumValue(0);
        slider->setMaximumValue(1);
    }
}

// The slider stands upright at (100, 200), scale 0.5: its minimum end at world y 200, its maximum
// at y 500; the widened box reaches 18 points (half the thumb, scaled) either side of x = 100 and
// 18 points past either end.
TEST_F(ControlSliderTest, UprightScaledSliderClaimsOnlyInsideItsWidenedBox) {
    // With the 18 points the box spans x 82 to 118 and y 182 to 518, and the near misses lie one
    // point outside. Inside, the value is (y - 200) / 300, so y 275 gives 0.25.
    struct Case {
        const char* name;
        float worldX, worldY;
        bool claims;
        float value;  // after the press, when claimed
    };
    const std::vector<Case> cases = {
        {"middle of the track", 100, 350, true, 0.5f},
        {"minimum end", 100, 200, true, 0.0f},
        {"maximum end", 100, 500, true, 1.0f},
        {"a quarter up, off-centre on the track", 108, 275, true, 0.25f},
        {"below the minimum end, on the thumb", 100, 190, true, 0.0f},
        {"above the maximum end, on the thumb", 100, 515, true, 1.0f},
        {"thumb's left edge", 83, 350, true, 0.5f},
        {"thumb's right edge", 117, 350, true, 0.5f},
        {"just past the thumb to the left", 81, 350, false, 0.0f},
        {"just past the thumb to the right", 119, 350, false, 0.0f},
        {"just past the widened lower end", 100, 181, false, 0.0f},
        {"just past the widened upper end", 100, 519, false, 0.0f},
        {"far away", 900, 700, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case also brings a new probe, so `began` counts this press alone.
        CCControlSlider* slider = MakeUprightSliderInScene(100, 200, 0.5f);
        slider->setValue(0.0f);
        ValueListener listener;
        slider->addTargetWithActionForControlEvents(
            &listener, cccontrol_selector(ValueListener::onChanged), CCControlEventValueChanged);
        Press(c.worldX, c.worldY);
        Release(c.worldX, c.worldY);
        EXPECT_EQ(c.claims ? 0 : 1, m_layer->began) << "a claimed press swallows the touch";
        EXPECT_NEAR(c.claims ? c.value : 0.0f, slider->getValue(), 1e-4);
        // A press on the minimum end is claimed but leaves the value at 0, so no notification can
        // be asked of it.
        if (c.claims && c.value > 0.0f) {
            EXPECT_FALSE(listener.values.empty()) << "a press that moves the value notifies";
        }
        if (!c.claims) {
            EXPECT_TRUE(listener.values.empty());
        }
        m_scene->onExit();
        m_scene->release();
        // Cleared so that TearDown does not exit and release the same scene a second time.
        m_scene = nullptr;
    }
}

TEST_F(ControlSliderTest, DragFollowsTheTouchAndNotifiesEachChange) {
    CCControlSlider* slider = MakeUprightSliderInScene(100, 200, 0.5f);
    ValueListener listener;
    slider->addTargetWithActionForControlEvents(
        &listener, cccontrol_selector(ValueListener::onChanged), CCControlEventValueChanged);
    // On the track from y 200 to 500, a press at 350 gives 150 / 300 = 0.5.
    Press(100, 350);
    Move(140, 275);  // sideways off the slider: still its drag
    Move(100, 800);  // past the maximum end: clamped
    Move(100, 800);  // no change, no notification
    Move(60, 0);     // past the minimum end
    // The end of the touch sets the value as well: (425 - 200) / 300 = 0.75. That makes five
    // changes out of six touch events.
    Release(100, 425);
    const std::vector<float> expected = {0.5f, 0.25f, 1.0f, 0.0f, 0.75f};
    // Fatal on a mismatch, since the loop indexes both lists with the same number.
    ASSERT_EQ(expected.size(), listener.values.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(expected[i], listener.values[i], 1e-4) << "notification " << i;
    }
    EXPECT_EQ(0, m_layer->began);
}

TEST_F(ControlSliderTest, DisabledHiddenOrOffSceneSlidersClaimNothing) {
    struct Case {
        const char* name;
        bool enabled;
        bool sliderVisible;
        bool parentVisible;
        bool claims;
    };
    const std::vector<Case> cases = {
        {"enabled and visible", true, true, true, true},
        {"disabled", false, true, true, false},
        {"hidden", true, false, true, false},
        {"inside a hidden parent", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCControlSlider* slider = MakeUprightSliderInScene(100, 200, 0.5f);
        // The flags are set after the scene was entered, so the slider is already registered and
        // must look at them when the press arrives.
        slider->setEnabled(c.enabled);
        slider->setVisible(c.sliderVisible);
        m_layer->setVisible(c.parentVisible);
        Press(100, 350);
        Release(100, 350);
        // The probe is expected to count the press in the hidden-parent case too, although it is
        // the hidden layer itself: hiding stops the slider's claim, not the standard delegates.
        EXPECT_EQ(c.claims ? 0 : 1, m_layer->began);
        EXPECT_FLOAT_EQ(c.claims ? 0.5f : 0.0f, slider->getValue());
        m_scene->onExit();
        m_scene->release();
        m_scene = nullptr;
    }

    // Out of the running scene the slider is not registered at all.
    CCControlSlider* slider = MakeUprightSliderInScene(100, 200, 0.5f);
    CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
    EXPECT_TRUE(dispatcher->isRegistered(slider));
    // A reference of the test's own, so that the slider can still be asked for its value after its
    // parent has let go of it.
    slider->retain();
    m_layer->removeChild(slider, true);
    EXPECT_FALSE(dispatcher->isRegistered(slider));
    Press(100, 350);
    Release(100, 350);
    // The press lands where the slider stood, and now it goes through to the layer.
    EXPECT_EQ(1, m_layer->began);
    EXPECT_FLOAT_EQ(0.0f, slider->getValue());
    slider->release();
}
