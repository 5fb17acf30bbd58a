// Layers: window-sized touch receivers and the solid colour layer.
#include "engine/nodes/CCLayer.h"

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCTouchDispatcher.h"
#include "engine/render/CCGLProgram.h"
#include "render/GLDraw.h"

namespace cc {

// Ties touch registration to the running state of a window-sized node: onEnter registers, onExit
// removes, and switching touch on or off in between acts at once. Registration goes through
// registerWithTouchDispatcher, for which CCMenu supplies its own form. The colour layer adds a
// colour, opacity and blend function, and tells the cover walk in CCNode when it hides what lies
// beneath.
CCLayer::CCLayer() {
    // The position then places the unscaled bottom-left corner, while the centre anchor still
    // serves as the pivot for scale and rotation.
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
}

CCLayer::~CCLayer() {}

CCLayer* CCLayer::create() {
    CCLayer* layer = new CCLayer();
    return AutoreleasedIfInitialised(layer, layer->init());
}

bool CCLayer::init() {
    setContentSize(CCDirector::sharedDirector()->getWinSize());
    return true;
}

void CCLayer::setTouchEnabled(bool enabled) {
    if (m_bTouchEnabled == enabled) {
        return;
    }
    m_bTouchEnabled = enabled;
    // Registration is only held while running; onEnter/onExit take care of the rest.
    if (m_bRunning) {
        if (enabled) {
            registerWithTouchDispatcher();
        } else {
            CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
        }
    }
}

void CCLayer::registerWithTouchDispatcher() {
    CCDirector::sharedDirector()->getTouchDispatcher()->addStandardDelegate(this, 0);
}

void CCLayer::onEnter() {
    if (m_bTouchEnabled) {
        registerWithTouchDispatcher();
    }
    CCNode::onEnter();
}

void CCLayer::onExit() {
    // The flag mirrors the registration while running, so a layer switched off earlier is not
    // removed a second time.
    if (m_bTouchEnabled) {
        CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
    }
    CCNode::onExit();
}

CCLayerColor::CCLayerColor() {}
CCLayerColor::~CCLayerColor() {}

CCLayerColor* CCLayerColor::create(const ccColor4B& color) {
    CCLayerColor* layer = new CCLayerColor();
    return AutoreleasedIfInitialised(layer, layer->initWithColor(color));
}

CCLayerColor* CCLayerColor::create(const ccColor4B& color, float width, float height) {
    CCLayerColor* layer = new CCLayerColor();
    return AutoreleasedIfInitialised(layer, layer->initWithColor(color, width, height));
}

bool CCLayerColor::initWithColor(const ccColor4B& color) {
    const CCSize size = CCDirector::sharedDirector()->getWinSize();
    return initWithColor(color, size.width, size.height);
}

bool CCLayerColor::initWithColor(const ccColor4B& color, float width, float height) {
    if (!CCLayer::init()) {
        return false;
    }
    m_tColor = ccc3(color.r, color.g, color.b);
    m_cOpacity = color.a;
    // Must follow CCLayer::init, which sets the window size: a 100 by 50 layer would otherwise
    // fill the window.
    setContentSize(CCSize(width, height));
    // Null without a GL context; draw() then draws nothing.
    setShaderProgram(CCShaderCache::sharedShaderCache()->positionColor());
    return true;
}

void CCLayerColor::setBlendFunc(const ccBlendFunc& blend) {
    if (blend.src != m_tBlendFunc.src || blend.dst != m_tBlendFunc.dst) {
        m_tBlendFunc = blend;
        markDamaged();
    }
}

// Drawings beneath are skipped on a true result, so every condition must hold. Opacity 254 already
// lets them show through, and a program other than the stock one may output something else.
bool CCLayerColor::coversContentBoxOpaquely() const {
    return m_pShaderProgram != nullptr && m_cOpacity == 255 &&
           ccBlendKeepsOpaqueSource(m_tBlendFunc) &&
           m_pShaderProgram == CCShaderCache::sharedShaderCache()->positionColor();
}

void CCLayerColor::draw() {
    if (!m_pShaderProgram || !gl::hasCurrentContext()) {
        return;
    }
    // Uniforms go to the program in use, so it is bound before they are set.
    m_pShaderProgram->use();
    m_pShaderProgram->setUniformsForBuiltins();
    gl::blendFunc(m_tBlendFunc.src, m_tBlendFunc.dst);
    const ccColor4B colour = ccc4(m_tColor.r, m_tColor.g, m_tColor.b, m_cOpacity);
    gl::drawColorRect(m_obContentSize.width, m_obContentSize.height, colour);
}

}  // namespace cc
