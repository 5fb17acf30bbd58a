// The scene-graph node: position, anchor, content size, scale, rotation, z-order, children.
//
// Local transform: translate by position, rotate (degrees, clockwise on screen), scale, translate
// by -(anchor x content size). Nodes that ignore the anchor for positioning (scenes, layers, menus)
// have their bottom-left corner at their position. The parent holds a reference on each child.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"
#include "engine/base/ccTypes.h"
#include "engine/platform/CCPresent.h"

namespace cc {

class CCGLProgram;
class CCScheduler;
class CCTouch;

class CCNode : public CCObject {
public:
    CCNode();
    ~CCNode() override;
    static CCNode* create();  // autoreleased
    virtual bool init();

    virtual void setPosition(const CCPoint& position);
    void setPosition(float x, float y) { setPosition(CCPoint(x, y)); }
    const CCPoint& getPosition() const { return m_obPosition; }
    virtual void setAnchorPoint(const CCPoint& anchor);
    const CCPoint& getAnchorPoint() const { return m_obAnchorPoint; }
    CCPoint getAnchorPointInPoints() const;
    virtual void setContentSize(const CCSize& size);
    const CCSize& getContentSize() const { return m_obContentSize; }
    virtual void setScale(float scale);
    virtual void setScaleX(float scale);
    virtual void setScaleY(float scale);
    float getScale() const;  // scale x; meaningful when x and y are equal
    float getScaleX() const { return m_fScaleX; }
    float getScaleY() const { return m_fScaleY; }
    virtual void setRotation(float degrees);
    float getRotation() const { return m_fRotation; }
    virtual void setVisible(bool visible);
    bool isVisible() const { return m_bVisible; }
    virtual void ignoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return m_bIgnoreAnchorPointForPosition; }
    int getZOrder() const { return m_nZOrder; }
    void setTag(int tag) { m_nTag = tag; }
    int getTag() const { return m_nTag; }

    // Children, sorted for drawing by z-order, ties in order of addition.
    virtual void addChild(CCNode* child);  // the child's own z-order (0 when new)
    virtual void addChild(CCNode* child, int zOrder);
    virtual void addChild(CCNode* child, int zOrder, int tag);
    virtual void removeChild(CCNode* child);  // with cleanup
    virtual void removeChild(CCNode* child, bool cleanup);
    void removeFromParent();
    void removeFromParentAndCleanup(bool cleanup);
    void removeAllChildrenWithCleanup(bool cleanup);
    CCNode* getChildByTag(int tag) const;
    const std::vector<CCNode*>& getChildren() const { return m_children; }
    unsigned int getChildrenCount() const { return static_cast<unsigned int>(m_children.size()); }
    CCNode* getParent() const { return m_pParent; }

    // Lifecycle: onEnter/onExit when joining or leaving a running scene (children follow).
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    // Unschedules the node's updates (and its children's).
    virtual void cleanup();
    bool isRunning() const { return m_bRunning; }

    // Drawing: visit applies the transform, draws children with z < 0, then draw(), then the rest.
    virtual void visit();
    virtual void draw();
    // The frame's visit from the scene's root: as visit(), except that a node whose own drawing
    // cannot be seen is not drawn: one wholly beneath an opaque node drawn after it (every pixel
    // of it overdrawn), or wholly outside the rectangle of window pixels the frame paints (clipX,
    // clipY, clipWidth x clipHeight: the window, or the region of a region frame). Its children
    // are still visited and judged on their own. worldToPixels maps world coordinates to window
    // pixels (bottom-left origin).
    void visitUncovered(const CCAffineTransform& worldToPixels, int clipX, int clipY, int clipWidth,
                        int clipHeight);
    // visitUncovered in two steps, for a frame that clears between them only what needs it:
    // judgeUncovered stamps the drawings that cannot be seen and returns the largest rectangle of
    // the clip that one opaque drawing of this frame fills (empty when there is none), whose
    // pixels are all overdrawn whatever they held; visitJudged then draws the tree as judged.
    // Nothing may change the tree in between.
    PixelRect judgeUncovered(const CCAffineTransform& worldToPixels, int clipX, int clipY,
                             int clipWidth, int clipHeight);
    void visitJudged();
    // True when draw() writes every pixel of the content rectangle with an opaque colour that
    // replaces what was beneath, so nothing drawn earlier inside the rectangle can be seen.
    virtual bool coversContentBoxOpaquely() const { return false; }
    CCGLProgram* getShaderProgram() const { return m_pShaderProgram; }
    virtual void setShaderProgram(CCGLProgram* program);  // retains

    // Geometry.
    virtual CCRect boundingBox();  // content rectangle in the parent's space (enclosing box)
    virtual CCAffineTransform nodeToParentTransform();
    CCAffineTransform parentToNodeTransform();
    CCAffineTransform nodeToWorldTransform();
    CCAffineTransform worldToNodeTransform();
    CCPoint convertToNodeSpace(const CCPoint& worldPoint);
    CCPoint convertToWorldSpace(const CCPoint& nodePoint);
    CCPoint convertTouchToNodeSpace(CCTouch* touch);

    // Per-frame update through the director's scheduler, active only while running.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void unscheduleAllSelectors();
    virtual void update(float dt);

protected:
    void insertChild(CCNode* child, int zOrder);
    void detachChild(CCNode* child, bool cleanup);
    void visitChildren(unsigned long walk, std::size_t* next, bool negativeZOnly);
    struct DrawnBox;
    // Appends the subtree's own drawings in drawing order (children with z < 0, the node, the
    // rest), each with its box in window pixels.
    static void collectDrawnBoxes(CCNode* node, const CCAffineTransform& parentToPixels,
                                  std::vector<DrawnBox>* boxes);
    // A change that can alter the picture: marks the running scene damaged when this node is in
    // it (see CCDirector::markSceneDamaged), with the node's box when it has no children and
    // draws inside its content rectangle, the whole window otherwise. Subclasses call it from
    // their own setters, before a change of geometry as well as after.
    void markDamaged();
    // A setter's change between two marks (the box before and after it) when `changed`; nothing
    // is marked or changed otherwise.
    template <class CHANGE>
    void changeMarkingDamage(bool changed, const CHANGE& change) {
        if (changed) {
            markDamaged();
            change();
            markDamaged();
        }
    }
    // True for nodes whose draw() covers no pixel outside the content rectangle.
    virtual bool drawsWithinContentBox() const { return false; }

    CCPoint m_obPosition;
    CCPoint m_obAnchorPoint;
    CCSize m_obContentSize;
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
    float m_fRotation = 0.0f;
    bool m_bVisible = true;
    bool m_bIgnoreAnchorPointForPosition = false;
    bool m_bRunning = false;
    bool m_bUpdateScheduled = false;
    int m_nUpdatePriority = 0;
    int m_nZOrder = 0;
    int m_nTag = -1;
    unsigned long m_uOrderOfArrival = 0;
    unsigned long m_uVisitWalk = 0;    // the parent's visit that last drew this node
    unsigned long m_uCoveredWalk = 0;  // the visitUncovered that found this node's drawing covered
    CCNode* m_pParent = nullptr;
    std::vector<CCNode*> m_children;
    CCGLProgram* m_pShaderProgram = nullptr;
    // The scheduler the update was scheduled with, retained while scheduled, so that a node
    // outliving the director still unschedules from the right one.
    CCScheduler* m_pScheduler = nullptr;
};

// Colour and opacity over a node class (CCNode, CCLayer): a change marks the node damaged, setting
// the value it already has does not.
template <class Node>
class CCColorOpacity : public Node {
public:
    virtual void setColor(const ccColor3B& color) {
        if (color.r != m_tColor.r || color.g != m_tColor.g || color.b != m_tColor.b) {
            m_tColor = color;
            this->markDamaged();
        }
    }
    const ccColor3B& getColor() const { return m_tColor; }
    virtual void setOpacity(unsigned char opacity) {
        if (opacity != m_cOpacity) {
            m_cOpacity = opacity;
            this->markDamaged();
        }
    }
    unsigned char getOpacity() const { return m_cOpacity; }

protected:
    ccColor3B m_tColor{255, 255, 255};
    unsigned char m_cOpacity = 255;
};

// A node with colour and opacity, applied to what it draws.
class CCNodeRGBA : public CCColorOpacity<CCNode> {};

}  // namespace cc
