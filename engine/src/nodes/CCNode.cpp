// The scene-graph node: transform, children, lifecycle, scheduled update.
#include "engine/nodes/CCNode.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CCLog.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScheduler.h"
#include "engine/nodes/CCTouch.h"
#include "engine/render/CCGLProgram.h"
#include "render/MatrixStack.h"

namespace cc {

namespace {
// Global arrival counter: equal z-orders draw in the order the children were added.
unsigned long g_nextOrderOfArrival = 1;
}  // namespace

CCNode::CCNode() {}

CCNode::~CCNode() {
    unscheduleUpdate();
    CC_SAFE_RELEASE(m_pShaderProgram);
    std::vector<CCNode*> children;
    children.swap(m_children);
    for (CCNode* child : children) {
        child->m_pParent = nullptr;
        child->release();
    }
}

CCNode* CCNode::create() {
    CCNode* node = new CCNode();
    if (node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool CCNode::init() {
    return true;
}

void CCNode::setPosition(const CCPoint& position) {
    m_obPosition = position;
}
void CCNode::setAnchorPoint(const CCPoint& anchor) {
    m_obAnchorPoint = anchor;
}
CCPoint CCNode::getAnchorPointInPoints() const {
    return CCPoint(m_obAnchorPoint.x * m_obContentSize.width,
                   m_obAnchorPoint.y * m_obContentSize.height);
}
void CCNode::setContentSize(const CCSize& size) {
    m_obContentSize = size;
}
void CCNode::setScale(float scale) {
    m_fScaleX = m_fScaleY = scale;
}
void CCNode::setScaleX(float scale) {
    m_fScaleX = scale;
}
void CCNode::setScaleY(float scale) {
    m_fScaleY = scale;
}
float CCNode::getScale() const {
    return m_fScaleX;
}
void CCNode::setRotation(float degrees) {
    m_fRotation = degrees;
}
void CCNode::setVisible(bool visible) {
    m_bVisible = visible;
}
void CCNode::ignoreAnchorPointForPosition(bool ignore) {
    m_bIgnoreAnchorPointForPosition = ignore;
}

// A new node's z-order is 0; a node taken out and added back keeps the z-order it was given.
void CCNode::addChild(CCNode* child) {
    addChild(child, child ? child->m_nZOrder : 0);
}
void CCNode::addChild(CCNode* child, int zOrder) {
    addChild(child, zOrder, child ? child->m_nTag : -1);
}

void CCNode::addChild(CCNode* child, int zOrder, int tag) {
    if (!child) {
        CCLog("CCNode::addChild: null child ignored");
        return;
    }
    if (child->m_pParent || child == this) {
        CCLog("CCNode::addChild: the node already has a parent; ignored");
        return;
    }
    child->retain();
    child->m_nTag = tag;
    insertChild(child, zOrder);
    child->m_pParent = this;
    if (m_bRunning) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void CCNode::insertChild(CCNode* child, int zOrder) {
    child->m_nZOrder = zOrder;
    child->m_uOrderOfArrival = g_nextOrderOfArrival++;
    // Kept sorted: after every child with a z-order not above the new one.
    auto pos = std::upper_bound(m_children.begin(), m_children.end(), zOrder,
                                [](int z, const CCNode* c) { return z < c->m_nZOrder; });
    m_children.insert(pos, child);
}

void CCNode::removeChild(CCNode* child) {
    removeChild(child, true);
}

void CCNode::removeChild(CCNode* child, bool cleanup) {
    if (!child || child->m_pParent != this) {
        return;
    }
    detachChild(child, cleanup);
}

void CCNode::detachChild(CCNode* child, bool cleanup) {
    // The child stays alive (our reference) through onExit/cleanup and is released last.
    if (m_bRunning) {
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) {
        m_children.erase(it);
        child->m_pParent = nullptr;
        child->release();
    }
}

void CCNode::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void CCNode::removeFromParentAndCleanup(bool cleanup) {
    if (m_pParent) {
        m_pParent->removeChild(this, cleanup);
    }
}

void CCNode::removeAllChildrenWithCleanup(bool cleanup) {
    while (!m_children.empty()) {
        detachChild(m_children.back(), cleanup);
    }
}

CCNode* CCNode::getChildByTag(int tag) const {
    for (CCNode* child : m_children) {
        if (child->m_nTag == tag) {
            return child;
        }
    }
    return nullptr;
}

void CCNode::onEnter() {
    m_bRunning = true;
    if (m_pScheduler) {
        m_pScheduler->resumeTarget(this);
    }
    // A copy: a child's onEnter may add or remove siblings.
    std::vector<CCNode*> children = m_children;
    for (CCNode* child : children) {
        child->retain();
    }
    for (CCNode* child : children) {
        if (child->m_pParent == this && !child->m_bRunning) {
            child->onEnter();
        }
        child->release();
    }
}

void CCNode::onEnterTransitionDidFinish() {
    std::vector<CCNode*> children = m_children;
    for (CCNode* child : children) {
        child->retain();
    }
    for (CCNode* child : children) {
        if (child->m_pParent == this) {
            child->onEnterTransitionDidFinish();
        }
        child->release();
    }
}

void CCNode::onExit() {
    if (m_pScheduler) {
        m_pScheduler->pauseTarget(this);
    }
    m_bRunning = false;
    std::vector<CCNode*> children = m_children;
    for (CCNode* child : children) {
        child->retain();
    }
    for (CCNode* child : children) {
        if (child->m_pParent == this && child->m_bRunning) {
            child->onExit();
        }
        child->release();
    }
}

void CCNode::cleanup() {
    unscheduleAllSelectors();
    std::vector<CCNode*> children = m_children;
    for (CCNode* child : children) {
        child->retain();
    }
    for (CCNode* child : children) {
        child->cleanup();
        child->release();
    }
}

void CCNode::visit() {
    if (!m_bVisible) {
        return;
    }
    MatrixStack& modelView = MatrixStack::modelView();
    modelView.push();
    const CCAffineTransform t = nodeToParentTransform();
    modelView.multiply(Matrix4::fromAffine(t.a, t.b, t.c, t.d, t.tx, t.ty));

    // Children are kept sorted by z-order and arrival; a draw that changes the children list
    // must not invalidate this walk, hence the retained copy.
    std::vector<CCNode*> children = m_children;
    for (CCNode* child : children) {
        child->retain();
    }
    std::size_t i = 0;
    for (; i < children.size() && children[i]->m_nZOrder < 0; ++i) {
        children[i]->visit();
    }
    draw();
    for (; i < children.size(); ++i) {
        children[i]->visit();
    }
    for (CCNode* child : children) {
        child->release();
    }
    modelView.pop();
}

void CCNode::draw() {}

void CCNode::setShaderProgram(CCGLProgram* program) {
    CC_SAFE_RETAIN(program);
    CC_SAFE_RELEASE(m_pShaderProgram);
    m_pShaderProgram = program;
}

CCRect CCNode::boundingBox() {
    const CCRect content(0, 0, m_obContentSize.width, m_obContentSize.height);
    return CCRectApplyAffineTransform(content, nodeToParentTransform());
}

CCAffineTransform CCNode::nodeToParentTransform() {
    // Translate by position, rotate (clockwise, y up), scale, translate by -anchor.
    const CCPoint anchor = getAnchorPointInPoints();
    CCPoint position = m_obPosition;
    if (m_bIgnoreAnchorPointForPosition) {
        // The unscaled, unrotated bottom-left corner sits at the position.
        position = position + anchor;
    }
    const double radians = static_cast<double>(m_fRotation) * M_PI / 180.0;
    const float cosR = static_cast<float>(std::cos(radians));
    const float sinR = static_cast<float>(std::sin(radians));
    CCAffineTransform t;
    t.a = cosR * m_fScaleX;
    t.b = -sinR * m_fScaleX;
    t.c = sinR * m_fScaleY;
    t.d = cosR * m_fScaleY;
    t.tx = position.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = position.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

CCAffineTransform CCNode::parentToNodeTransform() {
    return CCAffineTransformInvert(nodeToParentTransform());
}

CCAffineTransform CCNode::nodeToWorldTransform() {
    CCAffineTransform t = nodeToParentTransform();
    for (CCNode* p = m_pParent; p; p = p->m_pParent) {
        t = CCAffineTransformConcat(t, p->nodeToParentTransform());
    }
    return t;
}

CCAffineTransform CCNode::worldToNodeTransform() {
    return CCAffineTransformInvert(nodeToWorldTransform());
}

CCPoint CCNode::convertToNodeSpace(const CCPoint& worldPoint) {
    return CCPointApplyAffineTransform(worldPoint, worldToNodeTransform());
}

CCPoint CCNode::convertToWorldSpace(const CCPoint& nodePoint) {
    return CCPointApplyAffineTransform(nodePoint, nodeToWorldTransform());
}

CCPoint CCNode::convertTouchToNodeSpace(CCTouch* touch) {
    return touch ? convertToNodeSpace(touch->getLocation()) : CCPointZero;
}

void CCNode::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void CCNode::scheduleUpdateWithPriority(int priority) {
    unscheduleUpdate();
    m_pScheduler = CCDirector::sharedDirector()->getScheduler();
    m_pScheduler->retain();
    m_bUpdateScheduled = true;
    m_nUpdatePriority = priority;
    // Paused until the node is in the running scene.
    m_pScheduler->scheduleUpdateForTarget(this, priority, !m_bRunning);
}

void CCNode::unscheduleUpdate() {
    if (m_pScheduler) {
        m_pScheduler->unscheduleUpdateForTarget(this);
        CC_SAFE_RELEASE_NULL(m_pScheduler);
    }
    m_bUpdateScheduled = false;
}

void CCNode::unscheduleAllSelectors() {
    unscheduleUpdate();
}

void CCNode::update(float dt) {
    (void)dt;
}

void CCNodeRGBA::setColor(const ccColor3B& color) {
    m_tColor = color;
}
void CCNodeRGBA::setOpacity(unsigned char opacity) {
    m_cOpacity = opacity;
}

}  // namespace cc
