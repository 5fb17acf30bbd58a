// The slider control: layout of its three sprites for a value, the value from a press, and the
// value-changed notifications.
#include "engine/extensions/CCControlSlider.h"

#include <algorithm>

#include "engine/base/CCLog.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCTouch.h"
#include "engine/nodes/CCTouchDispatcher.h"

namespace cc {

CCControlSlider* CCControlSlider::create(const char* trackFile, const char* progressFile,
                                         const char* thumbFile) {
    const char* files[3] = {trackFile, progressFile, thumbFile};
    CCSprite* sprites[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
        sprites[i] = CCSprite::create(files[i]);
        if (sprites[i] == nullptr) {
            CCLog("CCControlSlider: picture \"%s\" could not be loaded", files[i] ? files[i] : "");
            return nullptr;
        }
    }
    return create(sprites[0], sprites[1], sprites[2]);
}

CCControlSlider* CCControlSlider::create(CCSprite* track, CCSprite* progress, CCSprite* thumb) {
    CCControlSlider* slider = new CCControlSlider();
    return AutoreleasedIfInitialised(slider, slider->initWithSprites(track, progress, thumb));
}

CCControlSlider::CCControlSlider() {}

// The touch registration is held only between onEnter and onExit, and a node leaves the
// running scene before it can be freed, so there is nothing to unregister here.
CCControlSlider::~CCControlSlider() {}

bool CCControlSlider::initWithSprites(CCSprite* track, CCSprite* progress, CCSprite* thumb) {
    if (track == nullptr || progress == nullptr || thumb == nullptr || !CCNodeRGBA::init()) {
        return false;
    }
    m_trackSprite = track;
    m_progressSprite = progress;
    m_thumbSprite = thumb;
    m_progressFullSize = progress->getTextureRect().size;

    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setContentSize(track->getContentSize());
    const float middle = getContentSize().height * 0.5f;

    track->setAnchorPoint(CCPoint(0.5f, 0.5f));
    track->setPosition(getContentSize().width * 0.5f, middle);
    addChild(track);

    progress->setAnchorPoint(CCPoint(0.0f, 0.5f));
    progress->setPosition(0.0f, middle);
    addChild(progress);

    thumb->setAnchorPoint(CCPoint(0.5f, 0.5f));
    addChild(thumb);

    m_minimumValue = 0.0f;
    m_maximumValue = 1.0f;
    m_value = 0.0f;
    layoutForValue();
    return true;
}

void CCControlSlider::setMinimumValue(float value) {
    m_minimumValue = value;
    if (m_maximumValue < m_minimumValue) {
        m_maximumValue = m_minimumValue;
    }
    setValue(m_value);
}

void CCControlSlider::setMaximumValue(float value) {
    m_maximumValue = value;
    if (m_minimumValue > m_maximumValue) {
        m_minimumValue = m_maximumValue;
    }
    setValue(m_value);
}

void CCControlSlider::setValue(float value) {
    const float clamped = std::clamp(value, m_minimumValue, m_maximumValue);
    const bool changed = clamped != m_value;
    m_value = clamped;
    layoutForValue();
    if (changed) {
        sendActionsForControlEvents(CCControlEventValueChanged);
    }
}

float CCControlSlider::valueForLocation(const CCPoint& nodePoint) const {
    const float width = getContentSize().width;
    if (width <= 0.0f) {
        return m_minimumValue;
    }
    const float fraction = std::clamp(nodePoint.x / width, 0.0f, 1.0f);
    const float value = m_minimumValue + fraction * (m_maximumValue - m_minimumValue);
    return std::clamp(value, m_minimumValue, m_maximumValue);
}

bool CCControlSlider::isPointInside(const CCPoint& nodePoint) const {
    const CCSize& size = getContentSize();
    CCSize thumb;
    if (m_thumbSprite != nullptr) {
        thumb = m_thumbSprite->getContentSize();
        thumb.width *= m_thumbSprite->getScaleX();
        thumb.height *= m_thumbSprite->getScaleY();
    }
    const float middle = size.height * 0.5f;
    const float left = std::min(0.0f, -thumb.width * 0.5f);
    const float right = size.width + std::max(0.0f, thumb.width * 0.5f);
    const float bottom = std::min(0.0f, middle - thumb.height * 0.5f);
    const float top = std::max(size.height, middle + thumb.height * 0.5f);
    return nodePoint.x >= left && nodePoint.x <= right && nodePoint.y >= bottom &&
           nodePoint.y <= top;
}

void CCControlSlider::addTargetWithActionForControlEvents(CCObject* target,
                                                          SEL_CCControlHandler action,
                                                          CCControlEvent events) {
    if (target == nullptr || action == nullptr || events == 0) {
        return;
    }
    for (Target& entry : m_targets) {
        if (entry.target == target && entry.action == action) {
            entry.events |= events;
            return;
        }
    }
    m_targets.push_back(Target{target, action, events});
}

void CCControlSlider::removeTargetWithActionForControlEvents(CCObject* target,
                                                             SEL_CCControlHandler action,
                                                             CCControlEvent events) {
    for (std::size_t i = 0; i < m_targets.size();) {
        Target& entry = m_targets[i];
        if (entry.target == target && entry.action == action) {
            entry.events &= ~events;
        }
        if (m_targets[i].events == 0) {
            m_targets.erase(m_targets.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void CCControlSlider::sendActionsForControlEvents(CCControlEvent events) {
    // By index, so that a handler that adds or removes targets does not invalidate the walk;
    // the slider stays alive for the walk even if a handler removes it from its parent.
    retain();
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        const Target entry = m_targets[i];
        if ((entry.events & events) != 0) {
            (entry.target->*entry.action)(this, events & entry.events);
        }
    }
    release();
}

void CCControlSlider::layoutForValue() {
    const float range = m_maximumValue - m_minimumValue;
    const float fraction = range > 0.0f ? (m_value - m_minimumValue) / range : 0.0f;
    const CCSize& size = getContentSize();
    if (m_progressSprite != nullptr) {
        CCRect rect = m_progressSprite->getTextureRect();
        rect.size = CCSize(m_progressFullSize.width * fraction, m_progressFullSize.height);
        m_progressSprite->setTextureRect(rect);
    }
    if (m_thumbSprite != nullptr) {
        m_thumbSprite->setPosition(size.width * fraction, size.height * 0.5f);
    }
}

bool CCControlSlider::isVisibleInScene() const {
    for (const CCNode* node = this; node != nullptr; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

void CCControlSlider::setEnabled(bool enabled) {
    m_enabled = enabled;
}

void CCControlSlider::onEnter() {
    CCNodeRGBA::onEnter();
    if (!m_registered) {
        CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(
            this, kCCControlTouchPriority, true);
        m_registered = true;
    }
}

void CCControlSlider::onExit() {
    if (m_registered) {
        CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
        m_registered = false;
    }
    CCNodeRGBA::onExit();
}

void CCControlSlider::setValueFromTouch(CCTouch* touch) {
    const CCPoint nodePoint = convertToNodeSpace(touch->getLocation());
    setValue(valueForLocation(nodePoint));
}

bool CCControlSlider::ccTouchBegan(CCTouch* touch, CCEvent* event) {
    (void)event;
    if (touch == nullptr || !m_enabled || !isVisibleInScene()) {
        return false;
    }
    if (!isPointInside(convertToNodeSpace(touch->getLocation()))) {
        return false;
    }
    setValueFromTouch(touch);
    return true;
}

void CCControlSlider::ccTouchMoved(CCTouch* touch, CCEvent* event) {
    (void)event;
    if (touch != nullptr && m_enabled) {
        setValueFromTouch(touch);
    }
}

void CCControlSlider::ccTouchEnded(CCTouch* touch, CCEvent* event) {
    (void)event;
    if (touch != nullptr && m_enabled) {
        setValueFromTouch(touch);
    }
}

void CCControlSlider::ccTouchCancelled(CCTouch* touch, CCEvent* event) {
    (void)touch;
    (void)event;
}

}  // namespace cc
