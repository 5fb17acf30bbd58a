// The banner's menu on the news panel's background, for tests and the banner fuzz harness that
// look at the placed banner. Portable: no test framework needed.
#pragma once

#include "engine/nodes/CCMenu.h"
#include "engine/nodes/CCNode.h"

namespace news_test {

// The menu at z 0 among the background's children (the close spot's menu lies above it), or null
// while no banner is placed.
inline cc::CCMenu* BannerMenuOf(cc::CCNode* background) {
    if (background == nullptr) {
        return nullptr;
    }
    for (cc::CCNode* child : background->getChildren()) {
        cc::CCMenu* menu = dynamic_cast<cc::CCMenu*>(child);
        if (menu != nullptr && menu->getZOrder() == 0) {
            return menu;
        }
    }
    return nullptr;
}

}  // namespace news_test
