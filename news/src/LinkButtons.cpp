// Link-button scale, corner placement and construction.
#include "news/LinkButtons.h"

#include "display/display_interface.h"
#include "display/target_platform.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCMenu.h"
#include "engine/nodes/CCMenuItem.h"

using namespace cc;

float LinkButtonScale(float visibleWidth, float contentScale, TargetPlatform platform) {
    const float platformFactor = IsDesktopPlatform(platform) ? LINK_BUTTON_DESKTOP_FACTOR : 1.0f;
    // Grows linearly with the visible width: at the reference width and a content scale of 1 it is
    // the platform factor alone, at half that width half of it.
    return platformFactor * (visibleWidth / LINK_BUTTON_REFERENCE_WIDTH) * contentScale;
}

CCPoint LinkButtonPosition(const CCSize& scaledSize, int corner, float x, float y, float scale,
                           const CCSize& visibleSize, const CCPoint& visibleOrigin) {
    const float fromSide = LinkButtonCentreInset(scaledSize.width, x, scale);
    const float fromTop = LinkButtonCentreInset(scaledSize.height, y, scale);
    // The y axis points up, so the inset is taken off the top edge: origin 0, height 320 and inset
    // 30 give 290.
    const float centreY = visibleOrigin.y + visibleSize.height - fromTop;
    if (corner == LINK_BUTTON_TOP_RIGHT) {
        return CCPoint(visibleOrigin.x + visibleSize.width - fromSide, centreY);
    }
    // Every corner value other than LINK_BUTTON_TOP_RIGHT ends up at the top left.
    return CCPoint(visibleOrigin.x + fromSide, centreY);
}

float CurrentLinkButtonScale() {
    DISPLAY_INTERFACE* display = GetDisplay();
    return LinkButtonScale(static_cast<float>(display->GetVisibleWidth()),
                           display->GetContentScale(), CurrentTargetPlatform());
}

CCMenu* AddLinkButtonMenu(CCNode* host, const char* image, int corner, float x, float y,
                          CCObject* target, SEL_MenuHandler handler) {
    CCMenuItemImage* item = CCMenuItemImage::create(image, image, target, handler);
    const float scale = CurrentLinkButtonScale();
    // The scale must be set before the position is worked out, because boundingBox() below reports
    // the scaled size that the insets are computed from.
    item->setScale(scale);
    CCDirector* director = CCDirector::sharedDirector();
    item->setPosition(LinkButtonPosition(item->boundingBox().size, corner, x, y, scale,
                                         director->getVisibleSize(), director->getVisibleOrigin()));
    CCMenu* menu = CCMenu::create(item, NULL);
    // A new menu does not start at the origin; moving it there makes the item's position count
    // directly in the host's coordinates.
    menu->setPosition(0.0f, 0.0f);
    menu->setTouchPriority(LINK_BUTTON_TOUCH_PRIORITY);
    host->addChild(menu, LINK_BUTTON_Z_ORDER);
    return menu;
}
