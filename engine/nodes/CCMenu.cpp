// Menus: item hit testing and the targeted touch delegate.
#include "engine/nodes/CCMenu.h"

#include <cstdarg>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCMenuItem.h"
#include "engine/nodes/CCTouch.h"
#include "engine/nodes/CCTouchDispatcher.h"

namespace cc {

CCMenu::CCMenu() {}

CCMenu::~CCMenu() {
    CC_SAFE_RELEASE(m_pSelectedItem);
}

CCMenu* CCMenu::create() {
    return create(nullptr);
}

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
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        CCMenuItem* item = dynamic_cast<CCMenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) {
            continue;
        }
        if (item->rect().containsPoint(item->convertToNodeSpace(worldPoint))) {
            return item;
        }
    }
    return nullptr;
}

void CCMenu::setSelectedItem(CCMenuItem* item) {
    if (item == m_pSelectedItem) {
        return;
    }
    CCMenuItem* previous = m_pSelectedItem;
    m_pSelectedItem = item;
    if (item) {
        item->retain();
        item->selected();
    }
    if (previous) {
        previous->unselected();
        previous->release();
    }
}

bool CCMenu::ccTouchBegan(CCTouch* touch, CCEvent* event) {
    (void)event;
    if (m_bTracking || !m_bEnabled || !isShownInScene()) {
        return false;
    }
    CCMenuItem* item = itemForWorldPoint(touch->getLocation());
    if (!item) {
        return false;
    }
    m_bTracking = true;
    setSelectedItem(item);
    return true;
}

void CCMenu::ccTouchMoved(CCTouch* touch, CCEvent* event) {
    (void)event;
    if (m_bTracking) {
        setSelectedItem(itemForWorldPoint(touch->getLocation()));
    }
}

void CCMenu::ccTouchEnded(CCTouch* touch, CCEvent* event) {
    (void)event;
    if (!m_bTracking) {
        return;
    }
    m_bTracking = false;
    CCMenuItem* item = m_pSelectedItem;
    if (!item) {
        return;
    }
    item->retain();
    setSelectedItem(nullptr);
    const bool stillOnIt =
        item->getParent() == this && itemForWorldPoint(touch->getLocation()) == item;
    if (stillOnIt) {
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
    setSelectedItem(nullptr);
    m_bTracking = false;
}

void CCMenu::onExit() {
    // The dispatcher forgets the claim when the menu unregisters; so does the menu.
    setSelectedItem(nullptr);
    m_bTracking = false;
    CCLayer::onExit();
}

}  // namespace cc
