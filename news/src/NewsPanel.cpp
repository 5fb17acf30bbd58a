// The news panel's construction, the indicator's turn and the banner from a downloaded picture.
#include "news/NewsPanel.h"

#include <climits>
#include <cmath>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCMenu.h"
#include "engine/nodes/CCMenuItem.h"
#include "engine/nodes/CCSprite.h"
#include "engine/render/CCImage.h"
#include "engine/render/CCTextureCache.h"
#include "news/ModalLayer.h"

using namespace cc;

const char NEWS_BACKGROUND_IMAGE[] = "bg_news_zarim.png";
const char NEWS_INDICATOR_IMAGE[] = "activity-indicator.png";

namespace {
const ccColor4B NEWS_VEIL_COLOUR = {0, 0, 0, 128};
}  // namespace

float NewsBackgroundScale(const CCSize& windowSize, const CCSize& backgroundSize) {
    if (windowSize.height < windowSize.width) {
        return backgroundSize.height > 0.0f
                   ? windowSize.height * NEWS_BACKGROUND_HEIGHT_FRACTION / backgroundSize.height
                   : 0.0f;
    }
    return backgroundSize.width > 0.0f ? windowSize.width / backgroundSize.width : 0.0f;
}

CCSize NewsCloseSpotSize(float contentScaleFactor) {
    return CCSize(NEWS_CLOSE_SPOT_SIZE / contentScaleFactor,
                  NEWS_CLOSE_SPOT_SIZE / contentScaleFactor);
}

CCPoint NewsCloseSpotPosition(float contentScaleFactor) {
    return CCPoint(NEWS_CLOSE_SPOT_X / contentScaleFactor, NEWS_CLOSE_SPOT_Y / contentScaleFactor);
}

float NextIndicatorAngle(float angle, float dt) {
    return static_cast<float>(std::fmod(angle + NEWS_INDICATOR_DEGREES_PER_SECOND * dt, 360.0f));
}

MODAL_LAYER* CreateNewsVeil(CCNode* host) {
    MODAL_LAYER* veil = new MODAL_LAYER(NEWS_VEIL_COLOUR);
    host->addChild(veil, NEWS_VEIL_Z_ORDER);
    return veil;
}

NEWS_PANEL_PARTS BuildNewsPanel(MODAL_LAYER* veil, CCObject* target, SEL_MenuHandler closeHandler) {
    CCDirector* director = CCDirector::sharedDirector();
    const float csf = director->getContentScaleFactor();
    const CCSize visibleSize = director->getVisibleSize();
    const CCSize winSize = director->getWinSize();
    NEWS_PANEL_PARTS parts;

    parts.background = CCSprite::create(NEWS_BACKGROUND_IMAGE);
    if (parts.background == nullptr) {
        // The engine has logged the missing picture.
        parts.background = CCSprite::create();
        parts.background->setContentSize(
            CCSize(NEWS_BACKGROUND_WIDTH / csf, NEWS_BACKGROUND_HEIGHT / csf));
    }
    CCSprite* background = parts.background;
    background->setPosition(visibleSize.width * 0.5f, visibleSize.height * 0.5f);
    background->setScale(NewsBackgroundScale(winSize, background->getContentSize()));
    veil->addChild(background);

    parts.closeSpot = CCMenuItem::create(target, closeHandler);
    parts.closeSpot->setContentSize(NewsCloseSpotSize(csf));
    parts.closeSpot->setAnchorPoint(CCPoint(0.5f, 0.5f));
    parts.closeMenu = CCMenu::create(parts.closeSpot, NULL);
    parts.closeMenu->setPosition(0.0f, 0.0f);
    parts.closeMenu->setTouchPriority(NEWS_MENU_TOUCH_PRIORITY);
    background->addChild(parts.closeMenu, NEWS_CLOSE_MENU_Z_ORDER);
    parts.closeSpot->setPosition(NewsCloseSpotPosition(csf));

    const CCSize backgroundSize = background->getContentSize();
    parts.indicator = CCSprite::create(NEWS_INDICATOR_IMAGE);
    if (parts.indicator != nullptr) {
        parts.indicator->setPosition(backgroundSize.width * 0.5f, backgroundSize.height * 0.5f);
        background->addChild(parts.indicator);
    }
    return parts;
}

CCMenu* PlaceNewsBanner(CCSprite* background, const std::vector<char>& body, CCObject* target,
                        SEL_MenuHandler pressHandler) {
    if (background == nullptr || body.empty() || body.size() > static_cast<std::size_t>(INT_MAX)) {
        return nullptr;
    }
    CCImage* image = new CCImage();
    CCMenu* menu = nullptr;
    if (image->initWithImageData(body.data(), static_cast<int>(body.size()), CCImage::kFmtUnKnown,
                                 0, 0, 8)) {
        // Uncached, autoreleased; the texture keeps its own copy of the pixels.
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addUIImage(image, NULL);
        CCSprite* sprite = texture != nullptr ? CCSprite::create() : nullptr;
        if (sprite != nullptr && sprite->initWithTexture(texture)) {
            CCMenuItemSprite* item =
                CCMenuItemSprite::create(sprite, sprite, sprite, target, pressHandler);
            menu = CCMenu::create(item, NULL);
            menu->setPosition(0.0f, 0.0f);
            menu->setTouchPriority(NEWS_MENU_TOUCH_PRIORITY);
            const CCSize backgroundSize = background->getContentSize();
            menu->setPosition(backgroundSize.width * 0.5f, backgroundSize.height * 0.5f);
            background->addChild(menu);
        }
    }
    image->release();
    return menu;
}
