// The director: owns the running scene, the scheduler and the touch dispatcher, converts between
// view and world coordinates, and runs one frame per main-loop pass.
#pragma once

#include <chrono>
#include <memory>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"
#include "engine/base/FrameRate.h"
#include "engine/platform/CCPresent.h"
#include "engine/platform/CCSceneDriver.h"

namespace cc {

class CCEGLViewProtocol;
class CCScene;
class CCScheduler;
class CCTouchDispatcher;
class MouseTouches;

// The system draws flat: the one projection is the orthographic one over the design area.
enum ccDirectorProjection {
    kCCDirectorProjection2D = 0,
};

class CCDirector : public CCObject, public CCSceneDriver, private CCFramePainter {
public:
    static CCDirector* sharedDirector();
    // Tears the director down (scene, scheduler, touches, pool); the next sharedDirector() makes a
    // new one. Used at the end of the run and between tests.
    static void purgeSharedDirector();

    // The director does not own the view.
    void setOpenGLView(CCEGLViewProtocol* view);
    CCEGLViewProtocol* getOpenGLView() const { return m_pobOpenGLView; }

    // Design size; (0, 0) before the director has a view.
    CCSize getWinSize() const;
    CCSize getVisibleSize() const;
    CCPoint getVisibleOrigin() const;
    // View (top-left origin, y down, window pixels) to world (bottom-left origin, points) and back.
    CCPoint convertToGL(const CCPoint& viewPoint) const;
    CCPoint convertToUI(const CCPoint& glPoint) const;

    void setContentScaleFactor(float scale);
    float getContentScaleFactor() const { return m_fContentScaleFactor; }
    void setProjection(ccDirectorProjection projection);
    ccDirectorProjection getProjection() const { return m_eProjection; }
    void setAnimationInterval(double seconds) override;
    double getAnimationInterval() const override { return m_dAnimationInterval; }

    void runWithScene(CCScene* scene);  // retains
    CCScene* getRunningScene() const { return m_pRunningScene; }

    // Requests the end; honoured at the start of the next loop pass (see mainLoop).
    void end() override;
    bool isEndRequested() const override { return m_bPurgeRequested; }
    // Stops frame production; startAnimation resumes it and restarts the frame clock, so the next
    // pass gets dt = 0 (the paused time never reaches the scene).
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const override { return !m_bInvalid; }

    // One director pass: scheduler (main-thread queue, updates), then the pass's damage handed
    // to the view, which draws and presents only when the picture on screen is out of date; then
    // the pool drain. When an end was requested it tears the scene down instead and returns false.
    bool mainLoop() override;
    // Draws the running scene and presents it whole, whether damaged or not; clears the damage.
    void drawScene();
    float getDeltaTime() const { return m_fDeltaTime; }
    // Frames drawn and presented.
    unsigned int getPresentedFrames() const { return m_uPresentedFrames; }

    // Damage: whatever can change the picture of the running scene (a node's property, a child
    // joining or leaving) marks it, and the next pass hands the damage to the view (which itself
    // keeps what happened to the window: a new size, an expose). Checking costs one flag per pass.
    // Marks made while no director exists are moot: a new director draws its first pass anyway.
    static void markSceneDamaged();
    // Damage known to lie inside a rectangle of world coordinates (a leaf node's box). The view
    // may redraw and present their enclosing rectangle alone.
    static void markSceneDamaged(const CCRect& worldRect);
    void setNeedsRedraw() { markWhole(); }
    // Whether the next pass presents: damage, or a view whose screen cannot be trusted.
    bool needsRedraw() const;
    bool isDamageWhole() const { return m_bDamageWhole; }
    const CCRect& getDamageRect() const { return m_damageRect; }  // when damaged, not whole
    // Passes that presented a region rather than the whole window.
    unsigned int getRegionFrames() const { return m_uRegionFrames; }
    // Passes that drew and presented a whole frame.
    unsigned int getWholeFrames() const { return m_uWholeFrames; }

    // The view's mouse, as touch id 0 for the touch dispatcher.
    void mousePressed(float x, float y) override;
    void mouseMoved(float x, float y) override;
    void mouseReleased(float x, float y) override;

    CCScheduler* getScheduler() const { return m_pScheduler; }
    CCTouchDispatcher* getTouchDispatcher() const { return m_pTouchDispatcher; }

private:
    CCDirector();
    ~CCDirector() override;
    void calculateDeltaTime();
    void applyProjection();
    void tearDownScene();
    void markWhole() { m_bDamaged = m_bDamageWhole = true; }
    void drawDamage();
    void present(const SceneDamage& damage);
    void paintFrame(const PixelRect* region) override;  // the scene, for the view's present

    CCEGLViewProtocol* m_pobOpenGLView = nullptr;
    CCScene* m_pRunningScene = nullptr;
    CCScheduler* m_pScheduler = nullptr;
    CCTouchDispatcher* m_pTouchDispatcher = nullptr;
    std::unique_ptr<MouseTouches> m_mouse;
    float m_fContentScaleFactor = 1.0f;
    ccDirectorProjection m_eProjection = kCCDirectorProjection2D;
    double m_dAnimationInterval = kFrameIntervalSeconds;
    bool m_bInvalid = false;
    bool m_bPurgeRequested = false;
    bool m_bNextDeltaTimeZero = true;
    float m_fDeltaTime = 0.0f;
    unsigned int m_uPresentedFrames = 0;
    bool m_bDamaged = true;  // nothing is on the screen yet
    bool m_bDamageWhole = true;
    CCRect m_damageRect;
    unsigned int m_uRegionFrames = 0;
    unsigned int m_uWholeFrames = 0;
    std::chrono::steady_clock::time_point m_lastUpdate;
};

}  // namespace cc
