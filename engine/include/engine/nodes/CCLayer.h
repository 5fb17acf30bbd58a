// Layers: window-sized nodes that take touches. CCLayer with setTouchEnabled(true) registers as a
// standard touch delegate (priority 0) while it is running. CCLayerColor draws a solid rectangle.
#pragma once

#include "engine/base/ccTypes.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCTouchDelegate.h"

namespace cc {

class CCLayer : public CCNode, public CCTouchDelegate {
public:
    CCLayer();
    ~CCLayer() override;
    static CCLayer* create();  // autoreleased
    bool init() override;      // sizes the layer to the director's window size

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_bTouchEnabled; }
    // Called on entering with touches enabled; the default registers a standard delegate.
    virtual void registerWithTouchDispatcher();

    void onEnter() override;
    void onExit() override;

protected:
    bool m_bTouchEnabled = false;
};

class CCLayerRGBA : public CCColorOpacity<CCLayer> {};

class CCLayerColor : public CCLayerRGBA {
public:
    CCLayerColor();
    ~CCLayerColor() override;
    static CCLayerColor* create(const ccColor4B& color);  // sized to the window
    static CCLayerColor* create(const ccColor4B& color, float width, float height);
    virtual bool initWithColor(const ccColor4B& color);  // window size, position (0, 0)
    virtual bool initWithColor(const ccColor4B& color, float width, float height);
    void draw() override;
    bool drawsWithinContentBox() const override { return true; }  // the quad is the content
    // Full opacity, drawn by the engine's own program with a blend that keeps it as it is.
    bool coversContentBoxOpaquely() const override;
    void setBlendFunc(const ccBlendFunc& blend);
    const ccBlendFunc& getBlendFunc() const { return m_tBlendFunc; }

protected:
    ccBlendFunc m_tBlendFunc{CC_GL_SRC_ALPHA, CC_GL_ONE_MINUS_SRC_ALPHA};
};

}  // namespace cc
