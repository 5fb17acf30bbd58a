// The mouse as touch id 0, dispatched through the director's touch dispatcher.
#include "nodes/MouseTouches.h"

#include "engine/base/CCSet.h"
#include "engine/nodes/CCTouch.h"
#include "engine/nodes/CCTouchDispatcher.h"

namespace cc {

MouseTouches::MouseTouches(CCTouchDispatcher* dispatcher) : m_dispatcher(dispatcher) {}

MouseTouches::~MouseTouches() {
    CC_SAFE_RELEASE_NULL(m_pTouch);
    CC_SAFE_RELEASE_NULL(m_pSpareTouch);
    CC_SAFE_RELEASE_NULL(m_pTouchSet);
    CC_SAFE_RELEASE_NULL(m_pTouchEvent);
}

// The set and the event are this object's own between dispatches; one that a handler kept (or a
// dispatch still running further up the stack holds) is left to it and a new one made.
void MouseTouches::dispatchTouch(CCTouch* touch,
                                 void (CCTouchDispatcher::*phase)(CCSet*, CCEvent*)) {
    if (!m_pTouchSet || !m_pTouchSet->isSingleReference()) {
        CC_SAFE_RELEASE(m_pTouchSet);
        m_pTouchSet = new CCSet();
    }
    if (!m_pTouchEvent || !m_pTouchEvent->isSingleReference()) {
        CC_SAFE_RELEASE(m_pTouchEvent);
        m_pTouchEvent = new CCEvent();
    }
    CCSet* touches = m_pTouchSet;
    CCEvent* event = m_pTouchEvent;
    touches->retain();
    event->retain();
    touches->addObject(touch);
    (m_dispatcher->*phase)(touches, event);
    event->release();
    touches->release();
    if (touches == m_pTouchSet && touches->isSingleReference()) {
        touches->removeAllObjects();
    } else if (touches == m_pTouchSet) {
        // Kept by a handler: the set is theirs now, with the touch in it.
        CC_SAFE_RELEASE_NULL(m_pTouchSet);
    }
}

void MouseTouches::pressed(float x, float y) {
    if (m_touchDown) {
        // A press without the previous release (lost button-up): end the old touch first.
        released(m_pTouch->getLocationInView().x, m_pTouch->getLocationInView().y);
    }
    if (m_pSpareTouch && m_pSpareTouch->isSingleReference()) {
        m_pTouch = m_pSpareTouch;  // the reference moves over
        m_pSpareTouch = nullptr;
        m_pTouch->forgetStart();
    } else {
        CC_SAFE_RELEASE_NULL(m_pSpareTouch);  // still held elsewhere: it is theirs now
        m_pTouch = new CCTouch();
    }
    m_pTouch->setTouchInfo(0, x, y);
    m_touchDown = true;
    CCTouch* touch = m_pTouch;
    touch->retain();
    dispatchTouch(touch, &CCTouchDispatcher::touchesBegan);
    touch->release();
}

void MouseTouches::moved(float x, float y) {
    if (!m_touchDown || !m_pTouch) {
        return;
    }
    CCTouch* touch = m_pTouch;
    touch->retain();
    touch->setTouchInfo(0, x, y);
    dispatchTouch(touch, &CCTouchDispatcher::touchesMoved);
    touch->release();
}

void MouseTouches::released(float x, float y) {
    if (!m_touchDown || !m_pTouch) {
        return;
    }
    CCTouch* touch = m_pTouch;
    m_pTouch = nullptr;
    m_touchDown = false;
    touch->setTouchInfo(0, x, y);
    dispatchTouch(touch, &CCTouchDispatcher::touchesEnded);
    // Kept for the next press, unless a press made inside this dispatch has taken its place.
    if (!m_pSpareTouch) {
        m_pSpareTouch = touch;
    } else {
        touch->release();
    }
}

}  // namespace cc
