// MODAL_LAYER: a window-sized colour layer that, while it is in the running scene, claims every
// press inside its rectangle at MODAL_LAYER_TOUCH_PRIORITY, so that nothing beneath it can be
// pressed.
// Menus placed on it with a stronger (lower) priority still work.
#pragma once

#include "engine/base/ccTypes.h"
#include "engine/nodes/CCLayer.h"
#include "news/NewsOrder.h"

// Made with plain new (one reference, not autoreleased); the creator keeps that reference for
// the life of the scene, so the layer survives being taken out of its parent and put back.
class MODAL_LAYER : public cc::CCLayerColor {
public:
    // Sized to the director's window size at this moment, at position (0, 0).
    explicit MODAL_LAYER(const cc::ccColor4B& colour);
    ~MODAL_LAYER() override;

    // Registered with the touch dispatcher on every onEnter, withdrawn on every onExit.
    void onEnter() override;
    void onExit() override;
    // Claims the touch when it lands inside the layer's bounding box in its parent's space.
    bool ccTouchBegan(cc::CCTouch* touch, cc::CCEvent* event) override;
};
