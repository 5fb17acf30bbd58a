// A menu: a layer holding menu items that takes presses as a targeted, swallowing touch
// delegate while it is running. A press claims when it falls inside an enabled, visible item's
// content rectangle, tested in that item's own node space; the item is selected while the touch
// stays on it and activated when the touch ends on it. Other items do not react during the press.
//
// The menu leaves its items where they are put (no automatic arrangement) and stays at position
// (0, 0) with the window's size until the caller places it; callers always set its position.
#pragma once

#include "engine/nodes/CCLayer.h"

namespace cc {

class CCMenuItem;

enum {
    // The default touch priority of menus.
    kCCMenuHandlerPriority = -128,
};

class CCMenu : public CCLayer {
public:
    CCMenu();
    ~CCMenu() override;
    // The items of a null-terminated list, in order; autoreleased. create(NULL) gives an empty
    // menu.
    static CCMenu* create(CCMenuItem* item, ...);
    static CCMenu* create();
    bool init() override;

    // Takes effect at once when the menu is registered (re-registers at the new priority).
    void setTouchPriority(int priority);
    int getTouchPriority() const { return m_nTouchPriority; }
    void setEnabled(bool enabled) { m_bEnabled = enabled; }
    bool isEnabled() const { return m_bEnabled; }

    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
    void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;
    void onExit() override;

    // The enabled, visible item whose content rectangle holds the world point, or null; the last
    // added wins where items overlap.
    CCMenuItem* itemForWorldPoint(const CCPoint& worldPoint);
    // The item the claimed touch started on, until the touch ends.
    CCMenuItem* getPressedItem() const { return m_pPressedItem; }

private:
    bool isShownInScene() const;
    void endPress();  // unselects and forgets the pressed item

    int m_nTouchPriority = kCCMenuHandlerPriority;
    bool m_bEnabled = true;
    // The item the claimed touch started on; retained during the press, so that an item removed
    // from the menu meanwhile is never touched after its end.
    CCMenuItem* m_pPressedItem = nullptr;
};

}  // namespace cc
