// The root of what the director draws: a node the size of the window, anchored at its corner.
#pragma once

#include "engine/nodes/CCNode.h"

namespace cc {

class CCScene : public CCNode {
public:
    CCScene();
    static CCScene* create();  // autoreleased; sized to the director's window size
    bool init() override;
};

}  // namespace cc
