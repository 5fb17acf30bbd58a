// The news panel's pieces, built on a host layer that owns the handlers: the veil, the panel
// picture with its close hot spot and activity indicator, the indicator's turn, and the banner
// button made from a downloaded picture.
#pragma once

#include <vector>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"
#include "news/NewsPanelGeometry.h"

namespace cc {
class CCMenu;
class CCMenuItem;
class CCNode;
class CCSprite;
}  // namespace cc
class MODAL_LAYER;

constexpr int NEWS_VEIL_Z_ORDER = 2;
// Panel menus (close hot spot, banner) come before the veil's own claim (-129).
constexpr int NEWS_MENU_TOUCH_PRIORITY = -130;
constexpr int NEWS_CLOSE_MENU_Z_ORDER = 1;
// One turn per second.
constexpr float NEWS_INDICATOR_DEGREES_PER_SECOND = 360.0f;

extern const char NEWS_BACKGROUND_IMAGE[];  // "bg_news_zarim.png"
extern const char NEWS_INDICATOR_IMAGE[];   // "activity-indicator.png"

// Landscape windows: the picture's height is NEWS_BACKGROUND_HEIGHT_FRACTION of the window
// height; square and portrait windows: its width is the window width. 0 for a picture without
// size.
float NewsBackgroundScale(const cc::CCSize& windowSize, const cc::CCSize& backgroundSize);
// The close hot spot's size and centre in the panel picture's own (unscaled) coordinates.
cc::CCSize NewsCloseSpotSize(float contentScaleFactor);
cc::CCPoint NewsCloseSpotPosition(float contentScaleFactor);
// fmod(angle + 360 x dt, 360) in single precision.
float NextIndicatorAngle(float angle, float dt);

// Step 1: the veil, black at alpha 128, added to the host at z-order 2. The caller owns the
// returned creation reference.
MODAL_LAYER* CreateNewsVeil(cc::CCNode* host);

struct NEWS_PANEL_PARTS {
    cc::CCSprite* background = nullptr;  // child of the veil
    cc::CCMenu* closeMenu = nullptr;     // child of the background
    cc::CCMenuItem* closeSpot = nullptr;
    cc::CCSprite* indicator = nullptr;  // child of the background; null without its picture
};

// Steps 2 to 6 on the veil: the picture centred in the visible size and scaled to the window,
// the close hot spot calling target->closeHandler, the indicator in the picture's centre. A
// missing panel picture is replaced by an empty sprite of the picture's size, so that the close
// hot spot still sits where it belongs and the panel can be closed.
NEWS_PANEL_PARTS BuildNewsPanel(MODAL_LAYER* veil, cc::CCObject* target,
                                cc::SEL_MenuHandler closeHandler);

// Steps 7 to 11 of the response handler: decodes the body (format found from its first bytes)
// and puts the banner menu, calling target->pressHandler, in the centre of the background.
// Null, with nothing changed, when the body is empty, does not decode or gives no texture.
cc::CCMenu* PlaceNewsBanner(cc::CCSprite* background, const std::vector<char>& body,
                            cc::CCObject* target, cc::SEL_MenuHandler pressHandler);
