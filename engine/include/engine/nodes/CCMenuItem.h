// Menu items: a bare hot spot with a handler, an item drawn with sprites for its normal, selected
// and disabled looks, and the same made from picture files. Items do nothing on their own: the
// menu that holds them decides which one a press is on and calls selected/unselected/activate.
#pragma once

#include "engine/base/CCObject.h"
#include "engine/nodes/CCNode.h"

namespace cc {

class CCSprite;

// The item's anchor is its centre, so its position is where its centre sits in the menu.
class CCMenuItem : public CCNodeRGBA {
public:
    CCMenuItem();
    ~CCMenuItem() override;
    // A bare hot spot of size (0, 0) until setContentSize; autoreleased. A null target or
    // handler makes an item that does nothing when activated.
    static CCMenuItem* create(CCObject* target, SEL_MenuHandler handler);
    bool initWithTarget(CCObject* target, SEL_MenuHandler handler);

    // Calls the handler with this item as the sender, when the item is enabled.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return m_bSelected; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return m_bEnabled; }
    // The content rectangle in the item's own node space: (0, 0, width, height).
    CCRect rect() const;

    // The target is not retained: it is the object that owns the menu (usually the scene layer)
    // and outlives its items.
    CCObject* getTarget() const { return m_pListener; }
    SEL_MenuHandler getHandler() const { return m_pfnSelector; }

protected:
    CCObject* m_pListener = nullptr;
    SEL_MenuHandler m_pfnSelector = nullptr;
    bool m_bSelected = false;
    bool m_bEnabled = true;
};

// An item shown by sprites. Each distinct sprite is a child of the item, drawn with its
// bottom-left corner at the item's origin; the item takes the normal sprite's content size. The
// same sprite may serve for several looks. A null selected or disabled sprite falls back to the
// normal one.
class CCMenuItemSprite : public CCMenuItem {
public:
    static CCMenuItemSprite* create(CCNode* normalSprite, CCNode* selectedSprite,
                                    CCNode* disabledSprite, CCObject* target,
                                    SEL_MenuHandler handler);
    static CCMenuItemSprite* create(CCNode* normalSprite, CCNode* selectedSprite, CCObject* target,
                                    SEL_MenuHandler handler);
    bool initWithNormalSprite(CCNode* normalSprite, CCNode* selectedSprite, CCNode* disabledSprite,
                              CCObject* target, SEL_MenuHandler handler);

    CCNode* getNormalImage() const { return m_pNormalImage; }
    CCNode* getSelectedImage() const { return m_pSelectedImage; }
    CCNode* getDisabledImage() const { return m_pDisabledImage; }
    // The sprite that is visible now (null for an item without pictures).
    CCNode* getShownImage() const;

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    void adoptImage(CCNode* image);
    void updateImagesVisibility();

    // Children of the item; the item's child list holds the references.
    CCNode* m_pNormalImage = nullptr;
    CCNode* m_pSelectedImage = nullptr;
    CCNode* m_pDisabledImage = nullptr;
};

// An item made from picture files found through CCFileUtils. A picture that cannot be loaded is
// logged and left out: a missing normal picture gives an empty item of size (0, 0), which no
// press can reach, never a null item.
class CCMenuItemImage : public CCMenuItemSprite {
public:
    static CCMenuItemImage* create(const char* normalImage, const char* selectedImage,
                                   CCObject* target, SEL_MenuHandler handler);
    static CCMenuItemImage* create(const char* normalImage, const char* selectedImage,
                                   const char* disabledImage, CCObject* target,
                                   SEL_MenuHandler handler);
    bool initWithNormalImage(const char* normalImage, const char* selectedImage,
                             const char* disabledImage, CCObject* target, SEL_MenuHandler handler);
};

}  // namespace cc
