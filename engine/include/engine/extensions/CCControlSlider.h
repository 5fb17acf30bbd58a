// A horizontal slider control: a track, a progress bar clipped to the value and a thumb at the
// value's position. It takes presses as a targeted, swallowing touch delegate while it is in the
// running scene and tells its targets when the value changes.
#pragma once

#include <vector>

#include "engine/base/CCObject.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCTouchDelegate.h"

namespace cc {

class CCSprite;
class CCTouch;

// A mask of control events; the slider sends only CCControlEventValueChanged.
typedef unsigned int CCControlEvent;
enum : CCControlEvent {
    CCControlEventValueChanged = 1u << 0,
};

typedef void (CCObject::*SEL_CCControlHandler)(CCObject* sender, CCControlEvent event);
#define cccontrol_selector(_SELECTOR) (cc::SEL_CCControlHandler)(&_SELECTOR)

// Controls are asked after the menus (kCCMenuHandlerPriority) and before every standard
// delegate.
constexpr int kCCControlTouchPriority = 0;

class CCControlSlider : public CCNodeRGBA, public CCTouchDelegate {
public:
    // Autoreleased; null (with a log line naming the picture) when a picture cannot be loaded.
    static CCControlSlider* create(const char* trackFile, const char* progressFile,
                                   const char* thumbFile);
    // From sprites the caller made (each may be textureless, sized by its texture rectangle);
    // null when one is null. The slider keeps the sprites as its children.
    static CCControlSlider* create(CCSprite* track, CCSprite* progress, CCSprite* thumb);

    CCControlSlider();
    ~CCControlSlider() override;
    bool initWithSprites(CCSprite* track, CCSprite* progress, CCSprite* thumb);

    // Range and value. The value is always kept within [minimum, maximum]; a range change that
    // moves it sends value-changed. A minimum above the maximum raises the maximum with it, and a
    // maximum below the minimum lowers the minimum.
    void setMinimumValue(float value);
    float getMinimumValue() const { return m_minimumValue; }
    void setMaximumValue(float value);
    float getMaximumValue() const { return m_maximumValue; }
    // Clamps, moves the thumb and progress bar and sends value-changed whenever the stored value
    // changes (so the first setValue of a new slider to anything but the minimum sends it).
    void setValue(float value);
    float getValue() const { return m_value; }

    // The value the slider would take for a point in its own node space (x only, clamped).
    float valueForLocation(const CCPoint& nodePoint) const;
    // True when the point, in node space, lies in the content rectangle widened by half the
    // thumb's size on every side, so a press on the thumb at either end still counts.
    bool isPointInside(const CCPoint& nodePoint) const;

    // Targets are not retained: a target must outlive the slider or remove itself first. The
    // same target/action pair is registered once; its event masks are merged.
    void addTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                             CCControlEvent events);
    void removeTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                                CCControlEvent events);

    // A disabled slider claims no presses; setValue still works.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    CCSprite* getTrackSprite() const { return m_trackSprite; }
    CCSprite* getProgressSprite() const { return m_progressSprite; }
    CCSprite* getThumbSprite() const { return m_thumbSprite; }

    void onEnter() override;
    void onExit() override;

    // Claims a press that starts inside the widened box of an enabled slider that is visible
    // (with all its ancestors) and sets the value from it; a claimed drag keeps setting it.
    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
    void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;

private:
    struct Target {
        CCObject* target;  // not retained
        SEL_CCControlHandler action;
        CCControlEvent events;
    };
    void sendActionsForControlEvents(CCControlEvent events);
    void layoutForValue();
    bool isVisibleInScene() const;
    void setValueFromTouch(CCTouch* touch);

    CCSprite* m_trackSprite = nullptr;     // child
    CCSprite* m_progressSprite = nullptr;  // child; its texture rectangle follows the value
    CCSprite* m_thumbSprite = nullptr;     // child
    CCSize m_progressFullSize;             // the progress picture's full size in points
    float m_minimumValue = 0.0f;
    float m_maximumValue = 1.0f;
    float m_value = 0.0f;
    bool m_enabled = true;
    bool m_registered = false;
    std::vector<Target> m_targets;
};

}  // namespace cc
