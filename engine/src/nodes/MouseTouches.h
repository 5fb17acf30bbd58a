// The mouse as touch id 0: a press begins it, motion while pressed moves it, the release ends
// it, each handed to a touch dispatcher as a set of one touch. Private to the engine's nodes room;
// the director holds one for the view's mouse input.
#pragma once

namespace cc {

class CCEvent;
class CCSet;
class CCTouch;
class CCTouchDispatcher;

class MouseTouches {
public:
    // The dispatcher must outlive this object.
    explicit MouseTouches(CCTouchDispatcher* dispatcher);
    ~MouseTouches();
    MouseTouches(const MouseTouches&) = delete;
    MouseTouches& operator=(const MouseTouches&) = delete;

    // Window pixels, top-left origin. A press while one is down ends the first.
    void pressed(float x, float y);
    void moved(float x, float y);
    void released(float x, float y);

private:
    void dispatchTouch(CCTouch* touch, void (CCTouchDispatcher::*phase)(CCSet*, CCEvent*));

    CCTouchDispatcher* m_dispatcher;
    bool m_touchDown = false;
    CCTouch* m_pTouch = nullptr;  // the mouse's touch while the button is down (retained)
    // Kept from press to press, and the set and event each dispatch hands over, so that input
    // allocates nothing; each is replaced when someone else still holds it.
    CCTouch* m_pSpareTouch = nullptr;
    CCSet* m_pTouchSet = nullptr;
    CCEvent* m_pTouchEvent = nullptr;
};

}  // namespace cc
