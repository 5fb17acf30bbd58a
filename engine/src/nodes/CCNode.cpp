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
// Numbers each visit of a node, so that its children can tell which walk stamped them.
unsigned long g_nextVisitWalk = 1;
// Numbers each visitUncovered; the one running (0: none) skips the drawings it stamped unseen.
unsigned long g_nextCoverWalk = 1;
unsigned long g_activeCoverWalk = 0;
// The walk of the last judgeUncovered, which visitJudged draws by.
unsigned long g_judgedCoverWalk = 0;

// Pixel columns [x0, x1] and rows [y0, y1] whose centres a box covers; empty when x0 > x1 or
// y0 > y1. A drawing is judged by the pixels it may touch (its box grown by a hair), an opaque
// cover by those it surely fills (shrunk by the same), so that rounding in the rasteriser never
// leaves a pixel of a skipped drawing uncovered.
struct PixelSpan {
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    bool empty() const { return x0 > x1 || y0 > y1; }
    bool contains(const PixelSpan& o) const {
        return x0 <= o.x0 && o.x1 <= x1 && y0 <= o.y0 && o.y1 <= y1;
    }
};

constexpr double kRasterSlack = 1.0 / 256.0;

PixelSpan SpanOf(const CCRect& box, double slack) {
    auto first = [slack](double edge) { return static_cast<int>(std::ceil(edge - 0.5 - slack)); };
    auto last = [slack](double edge) {
        return static_cast<int>(std::ceil(edge - 0.5 + slack)) - 1;
    };
    PixelSpan span;
    span.x0 = first(box.getMinX());
    span.x1 = last(box.getMaxX());
    span.y0 = first(box.getMinY());
    span.y1 = last(box.getMaxY());
    return span;
}

// Only a quad whose edges stay on the pixel axes fills its enclosing box.
bool KeepsAxes(const CCAffineTransform& t) {
    constexpr float kTiny = 1e-6f;
    return (std::fabs(t.b) <= kTiny && std::fabs(t.c) <= kTiny) ||
           (std::fabs(t.a) <= kTiny && std::fabs(t.d) <= kTiny);
}
}  // namespace

// One node's own drawing in a frame: where it may draw and, for an opaque node, what it fills.
struct CCNode::DrawnBox {
    CCNode* node = nullptr;
    bool judged = false;  // draws inside its box, so it can be found covered
    PixelSpan drawn;      // when judged: the pixels it may touch, clipped to the window
    bool covers = false;  // fills `filled` opaquely
    PixelSpan filled;
};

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
    return AutoreleasedIfInitialised(node, node->init());
}

bool CCNode::init() {
    return true;
}

// Each setter marks only a real change: the lighting step hands the same values over every
// frame, and those must leave a resting table at rest. A change of geometry marks where the node
// was and where it is.
void CCNode::setPosition(const CCPoint& position) {
    changeMarkingDamage(position.x != m_obPosition.x || position.y != m_obPosition.y,
                        [&] { m_obPosition = position; });
}
void CCNode::setAnchorPoint(const CCPoint& anchor) {
    changeMarkingDamage(anchor.x != m_obAnchorPoint.x || anchor.y != m_obAnchorPoint.y,
                        [&] { m_obAnchorPoint = anchor; });
}
CCPoint CCNode::getAnchorPointInPoints() const {
    return CCPoint(m_obAnchorPoint.x * m_obContentSize.width,
                   m_obAnchorPoint.y * m_obContentSize.height);
}
void CCNode::setContentSize(const CCSize& size) {
    changeMarkingDamage(
        size.width != m_obContentSize.width || size.height != m_obContentSize.height,
        [&] { m_obContentSize = size; });
}
void CCNode::setScale(float scale) {
    changeMarkingDamage(scale != m_fScaleX || scale != m_fScaleY,
                        [&] { m_fScaleX = m_fScaleY = scale; });
}
void CCNode::setScaleX(float scale) {
    changeMarkingDamage(scale != m_fScaleX, [&] { m_fScaleX = scale; });
}
void CCNode::setScaleY(float scale) {
    changeMarkingDamage(scale != m_fScaleY, [&] { m_fScaleY = scale; });
}
float CCNode::getScale() const {
    return m_fScaleX;
}
void CCNode::setRotation(float degrees) {
    changeMarkingDamage(degrees != m_fRotation, [&] { m_fRotation = degrees; });
}
void CCNode::setVisible(bool visible) {
    changeMarkingDamage(visible != m_bVisible, [&] { m_bVisible = visible; });
}
void CCNode::ignoreAnchorPointForPosition(bool ignore) {
    changeMarkingDamage(ignore != m_bIgnoreAnchorPointForPosition,
                        [&] { m_bIgnoreAnchorPointForPosition = ignore; });
}

void CCNode::markDamaged() {
    // Nodes outside the running scene are not on the screen; joining it marks (onEnter).
    if (!m_bRunning) {
        return;
    }
    if (m_children.empty() && drawsWithinContentBox()) {
        const CCRect content(0, 0, m_obContentSize.width, m_obContentSize.height);
        CCDirector::markSceneDamaged(CCRectApplyAffineTransform(content, nodeToWorldTransform()));
    } else {
        CCDirector::markSceneDamaged();
    }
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
    markDamaged();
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
    markDamaged();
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

    // Children with z < 0, then the node itself, then the rest (the list is kept sorted).
    const unsigned long walk = g_nextVisitWalk++;
    std::size_t next = 0;
    visitChildren(walk, &next, true);
    if (g_activeCoverWalk == 0 || m_uCoveredWalk != g_activeCoverWalk) {
        draw();
    }
    visitChildren(walk, &next, false);
    modelView.pop();
}

void CCNode::visitUncovered(const CCAffineTransform& worldToPixels, int clipX, int clipY,
                            int clipWidth, int clipHeight) {
    judgeUncovered(worldToPixels, clipX, clipY, clipWidth, clipHeight);
    visitJudged();
}

PixelRect CCNode::judgeUncovered(const CCAffineTransform& worldToPixels, int clipX, int clipY,
                                 int clipWidth, int clipHeight) {
    // Reused from frame to frame (the main thread's): judging allocates nothing once grown.
    static std::vector<DrawnBox> boxes;
    static std::vector<PixelSpan> covers;
    boxes.clear();
    covers.clear();
    collectDrawnBoxes(this, worldToPixels, &boxes);
    const unsigned long coverWalk = g_nextCoverWalk++;
    auto clipped = [&](PixelSpan span) {
        span.x0 = std::max(span.x0, clipX);
        span.y0 = std::max(span.y0, clipY);
        span.x1 = std::min(span.x1, clipX + clipWidth - 1);
        span.y1 = std::min(span.y1, clipY + clipHeight - 1);
        return span;
    };
    // The largest cover within the clip. A cover found unseen lies beneath later covers that
    // fill all of it, so its pixels are overdrawn all the same.
    PixelRect largest;
    long largestArea = 0;
    // Back to front: a drawing is covered by the opaque ones drawn after it.
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (it->judged) {
            const PixelSpan seen = clipped(it->drawn);
            // Outside what the frame paints, or wholly beneath a cover: it cannot be seen.
            const bool unseen =
                seen.empty() || std::any_of(covers.begin(), covers.end(),
                                            [&](const PixelSpan& c) { return c.contains(seen); });
            if (unseen) {
                it->node->m_uCoveredWalk = coverWalk;
            }
        }
        if (it->covers && !it->filled.empty()) {
            covers.push_back(it->filled);
            const PixelSpan inside = clipped(it->filled);
            const long area = inside.empty() ? 0
                                             : static_cast<long>(inside.x1 - inside.x0 + 1) *
                                                   (inside.y1 - inside.y0 + 1);
            if (area > largestArea) {
                largestArea = area;
                largest.x = inside.x0;
                largest.y = inside.y0;
                largest.width = inside.x1 - inside.x0 + 1;
                largest.height = inside.y1 - inside.y0 + 1;
            }
        }
    }
    boxes.clear();  // no node pointer kept past the frame
    g_judgedCoverWalk = coverWalk;
    return largest;
}

void CCNode::visitJudged() {
    g_activeCoverWalk = g_judgedCoverWalk;
    visit();
    g_activeCoverWalk = 0;
}

void CCNode::collectDrawnBoxes(CCNode* node, const CCAffineTransform& parentToPixels,
                               std::vector<DrawnBox>* boxes) {
    if (!node->m_bVisible) {
        return;  // not visited, so neither drawn nor covering
    }
    const CCAffineTransform toPixels =
        CCAffineTransformConcat(node->nodeToParentTransform(), parentToPixels);
    std::size_t i = 0;
    for (; i < node->m_children.size() && node->m_children[i]->m_nZOrder < 0; ++i) {
        collectDrawnBoxes(node->m_children[i], toPixels, boxes);
    }
    DrawnBox box;
    box.node = node;
    const CCRect content(0, 0, node->m_obContentSize.width, node->m_obContentSize.height);
    if (node->drawsWithinContentBox()) {
        box.judged = true;
        box.drawn = SpanOf(CCRectApplyAffineTransform(content, toPixels), kRasterSlack);
        if (node->coversContentBoxOpaquely() && KeepsAxes(toPixels)) {
            box.covers = true;
            box.filled = SpanOf(CCRectApplyAffineTransform(content, toPixels), -kRasterSlack);
        }
    }
    boxes->push_back(box);
    for (; i < node->m_children.size(); ++i) {
        collectDrawnBoxes(node->m_children[i], toPixels, boxes);
    }
}

// No copy of the children list: each child visited is stamped with this walk, and when a visit
// changed the list (a child removing itself or a sibling, or adding one) the scan starts over,
// skipping the stamped ones, so no child is visited twice or touched after it went.
void CCNode::visitChildren(unsigned long walk, std::size_t* next, bool negativeZOnly) {
    std::size_t i = *next;
    while (i < m_children.size()) {
        CCNode* child = m_children[i];
        if (child->m_uVisitWalk == walk) {
            ++i;
            continue;
        }
        if (negativeZOnly && child->m_nZOrder >= 0) {
            break;
        }
        child->m_uVisitWalk = walk;
        child->retain();
        child->visit();
        const bool unchanged = i < m_children.size() && m_children[i] == child;
        child->release();
        i = unchanged ? i + 1 : 0;
    }
    *next = i;
}

void CCNode::draw() {}

void CCNode::setShaderProgram(CCGLProgram* program) {
    if (program == m_pShaderProgram) {
        return;
    }
    markDamaged();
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

}  // namespace cc
