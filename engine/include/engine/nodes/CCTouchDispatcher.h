// Routes touches: targeted delegates first, in ascending priority number (ties: first registered
// first); a claiming, swallowing delegate hides the touch from everyone after it. Touches nobody
// claimed go to the standard delegates as sets.
//
// The dispatcher does not own its delegates: whoever registers one removes it before the delegate
// dies (nodes do so in onExit). Adding or removing delegates from inside a handler is safe; the
// change takes effect after the current dispatch.
#pragma once

#include <vector>

#include "engine/base/CCObject.h"

namespace cc {

class CCTouchDelegate;
class CCTouch;
class CCEvent;
class CCSet;

class CCTouchDispatcher : public CCObject {
public:
    CCTouchDispatcher();
    ~CCTouchDispatcher() override;

    void addStandardDelegate(CCTouchDelegate* delegate, int priority);
    void addTargetedDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches);
    void removeDelegate(CCTouchDelegate* delegate);
    void removeAllDelegates();
    bool isRegistered(CCTouchDelegate* delegate) const;
    unsigned int delegateCount() const;

    // Called by the view with the touches of one phase.
    void touchesBegan(CCSet* touches, CCEvent* event);
    void touchesMoved(CCSet* touches, CCEvent* event);
    void touchesEnded(CCSet* touches, CCEvent* event);
    void touchesCancelled(CCSet* touches, CCEvent* event);

private:
    struct Handler {
        CCTouchDelegate* delegate;
        int priority;
        bool swallows;
        unsigned long order;            // registration sequence, for stable ties
        std::vector<CCTouch*> claimed;  // touches this targeted delegate claimed (retained)
        bool removed = false;           // unregistered during a dispatch; erased after it
    };
    enum Phase { kBegan, kMoved, kEnded, kCancelled };
    void dispatch(CCSet* touches, CCEvent* event, Phase phase);
    // One touch through the targeted delegates; a touch that one of them swallows (now or when it
    // began) leaves the set of those the standard delegates get.
    void dispatchTargeted(CCTouch* touch, CCEvent* event, Phase phase, CCSet* unswallowed);
    // The touches no one swallowed, to every standard delegate as a set.
    void dispatchStandard(CCSet* touches, CCEvent* event, Phase phase);
    void applyPendingChanges();
    // Both add operations: a targeted delegate (which may swallow) or a standard one (which does
    // not); during a dispatch the addition waits in m_pending.
    void addDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches, bool targeted);
    void insertHandler(std::vector<Handler>& list, const Handler& handler);
    static void releaseClaims(Handler& handler);

    std::vector<Handler> m_targeted;
    std::vector<Handler> m_standard;
    struct PendingChange {
        bool add;
        bool targeted;
        Handler handler;
    };
    std::vector<PendingChange> m_pending;
    CCSet* m_pUnswallowed = nullptr;  // reused by dispatch; see there
    // Touches a swallowing delegate claimed when they began: hidden from the standard delegates
    // until they end, even if the claimer unregisters meanwhile. Identity only, not retained.
    std::vector<CCTouch*> m_swallowed;
    bool m_dispatching = false;
    unsigned long m_nextOrder = 0;
};

}  // namespace cc
