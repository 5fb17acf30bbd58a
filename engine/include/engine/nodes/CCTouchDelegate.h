// The two kinds of touch receivers: targeted (one touch at a time, may claim it) and standard
// (sets of touches that no targeted delegate claimed). Default handlers do nothing.
#pragma once

namespace cc {

class CCTouch;
class CCEvent;
class CCSet;

class CCTouchDelegate {
public:
    virtual ~CCTouchDelegate() {}
    // Targeted: return true to claim the touch; the claimer alone then gets moved/ended.
    virtual bool ccTouchBegan(CCTouch* touch, CCEvent* event) {
        (void)touch;
        (void)event;
        return false;
    }
    virtual void ccTouchMoved(CCTouch* touch, CCEvent* event) {
        (void)touch;
        (void)event;
    }
    virtual void ccTouchEnded(CCTouch* touch, CCEvent* event) {
        (void)touch;
        (void)event;
    }
    virtual void ccTouchCancelled(CCTouch* touch, CCEvent* event) {
        (void)touch;
        (void)event;
    }
    // Standard.
    virtual void ccTouchesBegan(CCSet* touches, CCEvent* event) {
        (void)touches;
        (void)event;
    }
    virtual void ccTouchesMoved(CCSet* touches, CCEvent* event) {
        (void)touches;
        (void)event;
    }
    virtual void ccTouchesEnded(CCSet* touches, CCEvent* event) {
        (void)touches;
        (void)event;
    }
    virtual void ccTouchesCancelled(CCSet* touches, CCEvent* event) {
        (void)touches;
        (void)event;
    }
};

}  // namespace cc
