// Touch routing: targeted delegates by priority, claims and swallowing, then standard delegates.
#include "engine/nodes/CCTouchDispatcher.h"

#include <algorithm>

#include "engine/base/CCSet.h"
#include "engine/nodes/CCTouch.h"
#include "engine/nodes/CCTouchDelegate.h"

namespace cc {

// Routes touches through four phases, first to targeted delegates one touch at a time, then to
// standard delegates as one set of what is left. A targeted delegate that accepts a touch at
// kBegan holds a claim, and later phases of that touch reach only targeted delegates with a claim.
// While a dispatch runs the handler lists are not resized: removals set a flag, additions wait in
// m_pending, and the outermost dispatch applies both when it ends. Delegates are plain pointers,
// so each must be removed before it is destroyed.
CCTouchDispatcher::CCTouchDispatcher() {}

CCTouchDispatcher::~CCTouchDispatcher() {
    CC_SAFE_RELEASE(m_pUnswallowed);
    for (Handler& h : m_targeted) {
        releaseClaims(h);
    }
}

// The list is emptied by the swap before any touch is released, so a release that leads back here
// finds nothing to release twice.
void CCTouchDispatcher::releaseClaims(Handler& handler) {
    std::vector<CCTouch*> claimed;
    claimed.swap(handler.claimed);
    for (CCTouch* touch : claimed) {
        touch->release();
    }
}

// A new handler has the highest order number so far and lands behind its equals: priority 0 added
// to a list of 0, 0, 5 goes in at index 2.
void CCTouchDispatcher::insertHandler(std::vector<Handler>& list, const Handler& handler) {
    // Ascending priority; equal priorities in order of registration.
    auto pos =
        std::upper_bound(list.begin(), list.end(), handler, [](const Handler& a, const Handler& b) {
            return a.priority < b.priority || (a.priority == b.priority && a.order < b.order);
        });
    // Room for the one touch there is, made now rather than at the first press.
    list.insert(pos, handler)->claimed.reserve(1);
}

void CCTouchDispatcher::addStandardDelegate(CCTouchDelegate* delegate, int priority) {
    addDelegate(delegate, priority, false, false);
}

void CCTouchDispatcher::addTargetedDelegate(CCTouchDelegate* delegate, int priority,
                                            bool swallowsTouches) {
    addDelegate(delegate, priority, swallowsTouches, true);
}

void CCTouchDispatcher::addDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches,
                                    bool targeted) {
    if (!delegate) {
        return;
    }
    Handler handler{delegate, priority, swallowsTouches, m_nextOrder++, {}};
    // The duplicate check is left to the replay in applyPendingChanges(), since a removal still to
    // come in this dispatch can change its answer.
    if (m_dispatching) {
        m_pending.push_back(PendingChange{true, targeted, handler});
        return;
    }
    // The first registration wins: a repeated add changes neither priority nor swallowing, and a
    // delegate cannot be in both lists.
    if (isRegistered(delegate)) {
        return;
    }
    insertHandler(targeted ? m_targeted : m_standard, handler);
}

void CCTouchDispatcher::removeDelegate(CCTouchDelegate* delegate) {
    if (!delegate) {
        return;
    }
    if (m_dispatching) {
        // The delegate may be destroyed right after this call, so it must not be called again in
        // the running dispatch; flag it now, erase it afterwards.
        for (std::vector<Handler>* list : {&m_targeted, &m_standard}) {
            for (Handler& h : *list) {
                if (h.delegate == delegate && !h.removed) {
                    h.removed = true;
                    releaseClaims(h);
                }
            }
        }
        // Queued even though the handler is already flagged, because it must also cancel an
        // addition of the same delegate requested earlier in this dispatch.
        m_pending.push_back(PendingChange{false, false, Handler{delegate, 0, false, 0, {}}});
        return;
    }
    for (std::vector<Handler>* list : {&m_targeted, &m_standard}) {
        for (auto it = list->begin(); it != list->end();) {
            if (it->delegate == delegate) {
                // The claims are counted by hand, so erasing the handler alone would leave its
                // touches retained.
                releaseClaims(*it);
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
}

void CCTouchDispatcher::removeAllDelegates() {
    if (m_dispatching) {
        for (std::vector<Handler>* list : {&m_targeted, &m_standard}) {
            for (Handler& h : *list) {
                if (!h.removed) {
                    h.removed = true;
                    releaseClaims(h);
                    m_pending.push_back(
                        PendingChange{false, false, Handler{h.delegate, 0, false, 0, {}}});
                }
            }
        }
        // Additions requested earlier in this dispatch are dropped too.
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [](const PendingChange& c) { return c.add; }),
                        m_pending.end());
        return;
    }
    // Only dispatchTargeted() records claims, so the standard handlers have none to release.
    for (Handler& h : m_targeted) {
        releaseClaims(h);
    }
    m_targeted.clear();
    m_standard.clear();
    m_pending.clear();
    m_swallowed.clear();
}

bool CCTouchDispatcher::isRegistered(CCTouchDelegate* delegate) const {
    bool registered = false;
    for (const std::vector<Handler>* list : {&m_targeted, &m_standard}) {
        for (const Handler& h : *list) {
            if (h.delegate == delegate && !h.removed) {
                registered = true;
            }
        }
    }
    // Changes requested during a dispatch count as made already.
    for (const PendingChange& change : m_pending) {
        if (change.handler.delegate == delegate) {
            // The changes are walked in the order of request, so the last one for this delegate
            // decides.
            registered = change.add ? true : false;
        }
    }
    return registered;
}

// Collects candidates from the lists and the queue, then lets isRegistered() judge each distinct
// one. A delegate removed and added again during a dispatch is collected three times but counted
// once.
unsigned int CCTouchDispatcher::delegateCount() const {
    std::vector<CCTouchDelegate*> seen;
    for (const std::vector<Handler>* list : {&m_targeted, &m_standard}) {
        for (const Handler& h : *list) {
            seen.push_back(h.delegate);
        }
    }
    for (const PendingChange& change : m_pending) {
        seen.push_back(change.handler.delegate);
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    unsigned int count = 0;
    for (CCTouchDelegate* d : seen) {
        if (isRegistered(d)) {
            ++count;
        }
    }
    return count;
}

// Must run with m_dispatching already false, or the calls below would queue their changes again.
void CCTouchDispatcher::applyPendingChanges() {
    for (std::vector<Handler>* list : {&m_targeted, &m_standard}) {
        list->erase(
            std::remove_if(list->begin(), list->end(), [](const Handler& h) { return h.removed; }),
            list->end());
    }
    std::vector<PendingChange> pending;
    // The queue is emptied before the replay because isRegistered() reads it: an addition still in
    // there would count as registered and be skipped by addDelegate().
    pending.swap(m_pending);
    for (const PendingChange& change : pending) {
        if (change.add) {
            if (change.targeted) {
                addTargetedDelegate(change.handler.delegate, change.handler.priority,
                                    change.handler.swallows);
            } else {
                addStandardDelegate(change.handler.delegate, change.handler.priority);
            }
        } else {
            removeDelegate(change.handler.delegate);
        }
    }
}

void CCTouchDispatcher::dispatch(CCSet* touches, CCEvent* event, Phase phase) {
    if (!touches || touches->count() == 0) {
        return;
    }
    const bool outer = !m_dispatching;
    m_dispatching = true;
    // Keeps the set (and so its touches) alive even if a handler drops the last other reference.
    touches->retain();

    // What the standard delegates get: every touch that no targeted delegate swallowed. The set
    // is kept from dispatch to dispatch unless someone else holds it (a delegate, or a dispatch
    // further up the stack).
    if (!m_pUnswallowed || !m_pUnswallowed->isSingleReference()) {
        CC_SAFE_RELEASE(m_pUnswallowed);
        m_pUnswallowed = new CCSet();
    }
    CCSet* unswallowed = m_pUnswallowed;
    // This second reference makes a nested dispatch see the set as in use and build its own.
    unswallowed->retain();
    // Works on a copy, so that swallowing a touch neither alters the caller's set nor disturbs the
    // loop over it below.
    for (CCObject* object : *touches) {
        unswallowed->addObject(object);
    }
    for (CCObject* object : *touches) {
        if (CCTouch* touch = dynamic_cast<CCTouch*>(object)) {
            dispatchTargeted(touch, event, phase, unswallowed);
        }
    }
    if (unswallowed->count() > 0) {
        dispatchStandard(unswallowed, event, phase);
    }
    unswallowed->release();
    // The pointers are compared first: if a nested dispatch replaced m_pUnswallowed, the release
    // above may have destroyed this set, and only a match shows that the member still holds it.
    if (unswallowed == m_pUnswallowed && unswallowed->isSingleReference()) {
        unswallowed->removeAllObjects();
    } else if (unswallowed == m_pUnswallowed) {
        CC_SAFE_RELEASE_NULL(m_pUnswallowed);  // kept by a delegate, touches and all
    }
    touches->release();

    // A nested dispatch leaves the flag and the queue alone, since the outer one is still walking
    // the lists by index.
    if (outer) {
        m_dispatching = false;
        applyPendingChanges();
    }
}

void CCTouchDispatcher::dispatchTargeted(CCTouch* touch, CCEvent* event, Phase phase,
                                         CCSet* unswallowed) {
    // By index: the vector is not resized during a dispatch, only entries get flagged.
    for (std::size_t i = 0; i < m_targeted.size(); ++i) {
        if (m_targeted[i].removed) {
            continue;
        }
        CCTouchDelegate* delegate = m_targeted[i].delegate;
        bool claimedHere = false;
        if (phase == kBegan) {
            if (delegate->ccTouchBegan(touch, event)) {
                claimedHere = true;
                // A delegate that unregistered itself inside ccTouchBegan gets no claim, as its
                // claims were already released, but its answer still counts for swallowing below.
                if (!m_targeted[i].removed) {
                    touch->retain();
                    m_targeted[i].claimed.push_back(touch);
                }
            }
        } else {
            std::vector<CCTouch*>& claimed = m_targeted[i].claimed;
            auto it = std::find(claimed.begin(), claimed.end(), touch);
            if (it == claimed.end()) {
                continue;
            }
            claimedHere = true;
            if (phase == kEnded || phase == kCancelled) {
                // Forget the claim first: the handler may unregister or destroy the delegate.
                // The claim's reference is dropped after the call.
                claimed.erase(it);
                if (phase == kEnded) {
                    delegate->ccTouchEnded(touch, event);
                } else {
                    delegate->ccTouchCancelled(touch, event);
                }
                touch->release();
            } else {
                delegate->ccTouchMoved(touch, event);
            }
        }
        // A swallowed touch goes no further: handlers later in the list are not asked, and the
        // standard delegates do not see it.
        if (claimedHere && m_targeted[i].swallows) {
            unswallowed->removeObject(touch);
            if (phase == kBegan) {
                m_swallowed.push_back(touch);
            }
            break;
        }
    }
    // Keeps a swallowed touch from the standard delegates until it ends, even when the claim is
    // gone. If the swallowing delegate is removed after kBegan, no handler matches at kMoved, yet
    // the touch is still taken out of the set here.
    auto swallowed = std::find(m_swallowed.begin(), m_swallowed.end(), touch);
    if (swallowed != m_swallowed.end()) {
        if (phase != kBegan) {
            unswallowed->removeObject(touch);
        }
        if (phase == kEnded || phase == kCancelled) {
            m_swallowed.erase(swallowed);
        }
    }
}

void CCTouchDispatcher::dispatchStandard(CCSet* touches, CCEvent* event, Phase phase) {
    for (std::size_t i = 0; i < m_standard.size(); ++i) {
        // Tested at each turn, so a delegate removed by an earlier one in this pass is not called.
        if (m_standard[i].removed) {
            continue;
        }
        CCTouchDelegate* delegate = m_standard[i].delegate;
        switch (phase) {
            case kBegan:
                delegate->ccTouchesBegan(touches, event);
                break;
            case kMoved:
                delegate->ccTouchesMoved(touches, event);
                break;
            case kEnded:
                delegate->ccTouchesEnded(touches, event);
                break;
            case kCancelled:
                delegate->ccTouchesCancelled(touches, event);
                break;
        }
    }
}

// MouseTouches passes the began, moved and ended methods as member pointers of one type, so their
// signatures must stay alike.
void CCTouchDispatcher::touchesBegan(CCSet* touches, CCEvent* event) {
    dispatch(touches, event, kBegan);
}
void CCTouchDispatcher::touchesMoved(CCSet* touches, CCEvent* event) {
    dispatch(touches, event, kMoved);
}
void CCTouchDispatcher::touchesEnded(CCSet* touches, CCEvent* event) {
    dispatch(touches, event, kEnded);
}
void CCTouchDispatcher::touchesCancelled(CCSet* touches, CCEvent* event) {
    dispatch(touches, event, kCancelled);
}

}  // namespace cc
