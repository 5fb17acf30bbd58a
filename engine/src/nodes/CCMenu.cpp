// Menus: item hit testing and the targeted touch delegate.
#include "engine/nodes/CCMenu.h"

#include <cstdarg>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCMenuItem.h"
#include "engine/nodes/CCTouch.h"
#include "engine/nodes/CCTouchDispatcher.h"

namespace cc {

// Turns one touch at a time into a press on one item. ccTouchBegan claims the touch and retains
// the item hit, ccTouchMoved switches its selected state as the touch leaves and returns, and
// ccTouchEnded activates it if the touch is still on it. Cancelling or leaving the scene ends the
// press without activation. m_pPressedItem carries the press between these calls, and endPress
// gives up its reference.
CCMenu::CCMenu() {}

CCMenu::~CCMenu() {
    CC_SAFE_RELEASE(m_pPressedItem);
}

CCMenu* CCMenu::create() {
    return create(nullptr);
}

// The arguments must end with a null pointer, since the loop has no other way to stop. The first
// null ends the list: create(a, nullptr, b, nullptr) adds only a.
CCMenu* CCMenu::create(CCMenuItem* item, ...) {
    CCMenu* menu = new CCMenu();
    menu->init();
    va_list items;
    va_start(items, item);
    for (CCMenuItem* next = item; next; next = va_arg(items, CCMenuItem*)) {
        menu->addChild(next);
    }
    va_end(items);
    menu->autorelease();
    return menu;
}

bool CCMenu::init() {
    CCLayer::init();
    setPosition(CCPoint(0.0f, 0.0f));
    setTouchEnabled(true);
    return true;
}

void CCMenu::setTouchPriority(int priority) {
    if (m_nTouchPriority == priority) {
        return;
    }
    m_nTouchPriority = priority;
    // The dispatcher got the old priority at registration, so a running menu registers anew;
    // otherwise the next onEnter passes the new value.
    if (m_bRunning && m_bTouchEnabled) {
        CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
        dispatcher->removeDelegate(this);
        registerWithTouchDispatcher();
    }
}

void CCMenu::registerWithTouchDispatcher() {
    CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, m_nTouchPriority,
                                                                            true);
}

bool CCMenu::isShownInScene() const {
    for (const CCNode* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

CCMenuItem* CCMenu::itemForWorldPoint(const CCPoint& worldPoint) {
    // Children are sorted in drawing order, so the reverse walk meets the topmost first. With
    // z-orders 0, 0 and 1, the last is tried first, then the later of the two zeros.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        CCMenuItem* item = dynamic_cast<CCMenuItem*>(*it);
        // An item without size (a picture that could not be loaded) takes no press.
        if (!item || !item->isVisible() || !item->isEnabled() ||
            item->getContentSize().width <= 0.0f || item->getContentSize().height <= 0.0f) {
            continue;
        }
        if (item->rect().containsPoint(item->convertToNodeSpace(worldPoint))) {
            return item;
        }
    }
    return nullptr;
}

void CCMenu::endPress() {
    CCMenuItem* item = m_pPressedItem;
    // Cleared before unselected() runs, so a nested endPress finds no press and cannot release the
    // item twice.
    m_pPressedItem = nullptr;
    if (item) {
        item->unselected();
        item->release();
    }
}

bool CCMenu::ccTouchBegan(CCTouch* touch, CCEvent* event) {
    (void)event;
    if (m_pPressedItem || !m_bEnabled || !isShownInScene()) {
        return false;
    }
    CCMenuItem* item = itemForWorldPoint(touch->getLocation());
    if (!item) {
        return false;
    }
    item->retain();
    m_pPressedItem = item;
    item->selected();
    return true;
}

void CCMenu::ccTouchMoved(CCTouch* touch, CCEvent* event) {
    (void)event;
    if (!m_pPressedItem) {
        return;
    }
    // Only the pressed item reacts during the press: selected while the touch is on it.
    const bool onIt = itemForWorldPoint(touch->getLocation()) == m_pPressedItem;
    // Comparing with the present state calls the item only when the touch crosses its edge, not on
    // every move.
    if (onIt && !m_pPressedItem->isSelected()) {
        m_pPressedItem->selected();
    } else if (!onIt && m_pPressedItem->isSelected()) {
        m_pPressedItem->unselected();
    }
}

void CCMenu::ccTouchEnded(CCTouch* touch, CCEvent* event) {
    (void)event;
    CCMenuItem* item = m_pPressedItem;
    if (!item) {
        return;
    }
    // endPress drops the reference held for the press, so this one keeps the item alive through
    // the handler.
    item->retain();
    endPress();
    if (item->getParent() == this && itemForWorldPoint(touch->getLocation()) == item) {
        // The handler may take the menu (and so the item) out of the scene.
        retain();
        item->activate();
        release();
    }
    item->release();
}

void CCMenu::ccTouchCancelled(CCTouch* touch, CCEvent* event) {
    (void)touch;
    (void)event;
    endPress();
}

void CCMenu::onExit() {
    // The dispatcher forgets the claim when the menu unregisters; so does the menu.
    endPress();
    CCLayer::onExit();
}

}  // namespace cc
