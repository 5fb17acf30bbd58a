// The link buttons in the top corners of the visible area: their scale, which follows the visible
// width, their placement from a corner and an offset, and the item with its own menu on a host.
#pragma once

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"
#include "engine/platform/CCApplication.h"
#include "news/LinkButtonGeometry.h"
#include "news/NewsOrder.h"

namespace cc {
class CCMenu;
class CCNode;
}  // namespace cc

enum LINK_BUTTON_CORNER {
    LINK_BUTTON_TOP_LEFT = 0,
    LINK_BUTTON_TOP_RIGHT = 1,
};

// f x (visible width / LINK_BUTTON_REFERENCE_WIDTH) x content scale, with f =
// LINK_BUTTON_DESKTOP_FACTOR on the desktop platforms (values 2 and below) and 1.0 elsewhere.
float LinkButtonScale(float visibleWidth, float contentScale, cc::TargetPlatform platform);
// The centre of a button whose scaled bounding box has the given size, offset (x, y) image pixels
// inwards from the chosen top corner. Corners other than 1 are placed like corner 0.
cc::CCPoint LinkButtonPosition(const cc::CCSize& scaledSize, int corner, float x, float y,
                               float scale, const cc::CCSize& visibleSize,
                               const cc::CCPoint& visibleOrigin);

// The scale for this program's display: GetDisplay()'s visible width and content scale, and the
// running application's platform (this platform when no application object exists).
float CurrentLinkButtonScale();

// Makes the image button (the picture as its normal and selected look), scales and places it,
// and adds it in a menu of its own to the host at LINK_BUTTON_Z_ORDER, touch priority
// LINK_BUTTON_TOUCH_PRIORITY. The host keeps the menu alive; the returned pointer is for
// inspection only.
cc::CCMenu* AddLinkButtonMenu(cc::CCNode* host, const char* image, int corner, float x, float y,
                              cc::CCObject* target, cc::SEL_MenuHandler handler);
