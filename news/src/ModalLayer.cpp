// The modal veil: registration while running and the press test.
#include "news/ModalLayer.h"

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCTouch.h"
#include "engine/nodes/CCTouchDispatcher.h"

using namespace cc;

MODAL_LAYER::MODAL_LAYER(const ccColor4B& colour) {
    CCLayerColor::initWithColor(colour);
}

MODAL_LAYER::~MODAL_LAYER() {}

void MODAL_LAYER::onEnter() {
    CCLayer::onEnter();
    CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(
        this, MODAL_LAYER_TOUCH_PRIORITY, true);
}

void MODAL_LAYER::onExit() {
    CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
    CCLayer::onExit();
}

bool MODAL_LAYER::ccTouchBegan(CCTouch* touch, CCEvent* event) {
    (void)event;
    const CCPoint glPoint = CCDirector::sharedDirector()->convertToGL(touch->getLocationInView());
    CCNode* parent = getParent();
    // Only reachable while running, that is with a parent; a parentless layer tests in world space.
    const CCPoint point = parent ? parent->convertToNodeSpace(glPoint) : glPoint;
    return boundingBox().containsPoint(point);
}
