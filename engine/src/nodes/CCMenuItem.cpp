// Menu items: hot spot, sprite item and picture item.
#include "engine/nodes/CCMenuItem.h"

#include "engine/base/CCLog.h"
#include "engine/nodes/CCSprite.h"

namespace cc {

// Holds a target, a handler and the enabled and selected flags, and calls the handler on
// activation. The sprite item adds up to three images as children and shows one of them, chosen
// afresh from the flags after each state change. The picture item only loads those images from
// files and passes them on. The size of the normal image becomes the item's size and so its touch
// area.
CCMenuItem::CCMenuItem() {
    setAnchorPoint(CCPoint(0.5f, 0.5f));
}

CCMenuItem::~CCMenuItem() {}

CCMenuItem* CCMenuItem::create(CCObject* target, SEL_MenuHandler handler) {
    CCMenuItem* item = new CCMenuItem();
    item->initWithTarget(target, handler);
    item->autorelease();
    return item;
}

bool CCMenuItem::initWithTarget(CCObject* target, SEL_MenuHandler handler) {
    // No retain is taken here, so the target has to stay alive for as long as the item can be
    // activated.
    m_pListener = target;
    m_pfnSelector = handler;
    m_bEnabled = true;
    m_bSelected = false;
    return true;
}

void CCMenuItem::activate() {
    if (m_bEnabled && m_pListener && m_pfnSelector) {
        (m_pListener->*m_pfnSelector)(this);
    }
}

void CCMenuItem::selected() {
    m_bSelected = true;
}

void CCMenuItem::unselected() {
    m_bSelected = false;
}

void CCMenuItem::setEnabled(bool enabled) {
    m_bEnabled = enabled;
}

// This is in the item's own space, starting at zero, unlike boundingBox, which is in the parent's.
// Points must go through convertToNodeSpace before they are tested against it.
CCRect CCMenuItem::rect() const {
    return CCRect(0.0f, 0.0f, m_obContentSize.width, m_obContentSize.height);
}

CCMenuItemSprite* CCMenuItemSprite::create(CCNode* normalSprite, CCNode* selectedSprite,
                                           CCNode* disabledSprite, CCObject* target,
                                           SEL_MenuHandler handler) {
    CCMenuItemSprite* item = new CCMenuItemSprite();
    item->initWithNormalSprite(normalSprite, selectedSprite, disabledSprite, target, handler);
    item->autorelease();
    return item;
}

CCMenuItemSprite* CCMenuItemSprite::create(CCNode* normalSprite, CCNode* selectedSprite,
                                           CCObject* target, SEL_MenuHandler handler) {
    return create(normalSprite, selectedSprite, nullptr, target, handler);
}

bool CCMenuItemSprite::initWithNormalSprite(CCNode* normalSprite, CCNode* selectedSprite,
                                            CCNode* disabledSprite, CCObject* target,
                                            SEL_MenuHandler handler) {
    // Sets enabled and clears selected, which updateImagesVisibility reads below, so a new item
    // starts with its normal look.
    initWithTarget(target, handler);
    // These pointers take no reference of their own; the images live on through the child list
    // that adoptImage puts them in.
    m_pNormalImage = normalSprite;
    m_pSelectedImage = selectedSprite;
    m_pDisabledImage = disabledSprite;
    adoptImage(normalSprite);
    adoptImage(selectedSprite);
    adoptImage(disabledSprite);
    // The image's own scale is not counted: an 80 by 30 picture at scale 2 still gives an 80 by 30
    // touch area. Without a normal image the size is zero, and CCMenu passes over such an item.
    setContentSize(normalSprite ? normalSprite->getContentSize() : CCSizeZero);
    updateImagesVisibility();
    return true;
}

void CCMenuItemSprite::adoptImage(CCNode* image) {
    if (!image || image->getParent() == this) {
        return;  // none, or already adopted for another look
    }
    if (image->getParent()) {
        // addChild refuses a node that has a parent, so the image leaves the old one first. That
        // may drop its last reference, hence the retain. Passing false skips cleanup, which would
        // unschedule its update.
        image->retain();
        image->removeFromParentAndCleanup(false);
        addChild(image);
        image->release();
    } else {
        addChild(image);
    }
    // The image then covers the item's rect exactly. With a centre anchor, an 80 wide image would
    // span -40 to 40 and hang half outside the touch area.
    image->setAnchorPoint(CCPoint(0.0f, 0.0f));
    image->setPosition(CCPoint(0.0f, 0.0f));
}

// Disabled takes precedence over selected, and a missing look falls back to the normal one. A
// disabled item that is also selected but has no disabled image shows the normal image, not the
// selected one.
CCNode* CCMenuItemSprite::getShownImage() const {
    CCNode* shown = m_pNormalImage;
    if (!m_bEnabled) {
        if (m_pDisabledImage) {
            shown = m_pDisabledImage;
        }
    } else if (m_bSelected && m_pSelectedImage) {
        shown = m_pSelectedImage;
    }
    return shown;
}

void CCMenuItemSprite::updateImagesVisibility() {
    CCNode* shown = getShownImage();
    for (CCNode* image : {m_pNormalImage, m_pSelectedImage, m_pDisabledImage}) {
        if (image) {
            // Comparing pointers lets one node serve several looks: it gets the same answer on
            // each pass and stays visible.
            image->setVisible(image == shown);
        }
    }
}

void CCMenuItemSprite::selected() {
    CCMenuItem::selected();
    updateImagesVisibility();
}

void CCMenuItemSprite::unselected() {
    CCMenuItem::unselected();
    updateImagesVisibility();
}

void CCMenuItemSprite::setEnabled(bool enabled) {
    CCMenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

CCMenuItemImage* CCMenuItemImage::create(const char* normalImage, const char* selectedImage,
                                         CCObject* target, SEL_MenuHandler handler) {
    return create(normalImage, selectedImage, nullptr, target, handler);
}

CCMenuItemImage* CCMenuItemImage::create(const char* normalImage, const char* selectedImage,
                                         const char* disabledImage, CCObject* target,
                                         SEL_MenuHandler handler) {
    CCMenuItemImage* item = new CCMenuItemImage();
    item->initWithNormalImage(normalImage, selectedImage, disabledImage, target, handler);
    item->autorelease();
    return item;
}

namespace {

// Null for no name; null and a log line for a picture that cannot be loaded.
CCSprite* LoadItemPicture(const char* fileName) {
    if (!fileName || !*fileName) {
        return nullptr;
    }
    CCSprite* sprite = CCSprite::create(fileName);
    if (!sprite) {
        CCLog("CCMenuItemImage: no picture \"%s\"; the item stays empty", fileName);
    }
    return sprite;
}

}  // namespace

bool CCMenuItemImage::initWithNormalImage(const char* normalImage, const char* selectedImage,
                                          const char* disabledImage, CCObject* target,
                                          SEL_MenuHandler handler) {
    CCSprite* normal = LoadItemPicture(normalImage);
    CCSprite* selected = LoadItemPicture(selectedImage);
    CCSprite* disabled = LoadItemPicture(disabledImage);
    // Tested after all three loads, so each missing picture gets its log line. A disabled image
    // left in place would still appear once the item is disabled.
    if (!normal) {
        // Without its normal look the item shows nothing and takes no presses.
        selected = nullptr;
        disabled = nullptr;
    }
    return initWithNormalSprite(normal, selected, disabled, target, handler);
}

}  // namespace cc
