// The director: running scene, frame pass, projection and view/world conversion.
#include "engine/nodes/CCDirector.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CCLog.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCScheduler.h"
#include "engine/nodes/CCTouchDispatcher.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/EngineTeardown.h"
#include "nodes/MouseTouches.h"
#include "render/GLDraw.h"
#include "render/MatrixStack.h"

namespace cc {

namespace {
CCDirector* g_sharedDirector = nullptr;

// Clears the clip (the window, or a region when `region`) to black, except `covered`: a rectangle
// inside it that the frame overdraws opaquely. A region is cleared scissored, so it is cleared
// around the rectangle, in strips; a whole window is cleared at once (the drivers' fast clear)
// unless the rectangle fills all of it. A whole frame's clear leaves the scissor test off; a
// region's leaves it on, for the caller to set to the region.
void ClearAround(const PixelRect& clip, const PixelRect& covered, bool region) {
    const bool none = covered.width <= 0 || covered.height <= 0;
    if (!region) {
        if (none || covered.width < clip.width || covered.height < clip.height) {
            gl::clearFrame(0.0f, 0.0f, 0.0f, 1.0f);
        }
        return;
    }
    if (none) {
        gl::beginScissor(clip.x, clip.y, clip.width, clip.height);
        gl::clearFrame(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    // The clip less the covered rectangle (which lies inside it): the rows below and above it
    // across the clip's width, and the columns beside it within its rows.
    const int clipTop = clip.y + clip.height;
    const int coveredTop = covered.y + covered.height;
    const PixelRect strips[4] = {
        {clip.x, clip.y, clip.width, covered.y - clip.y},
        {clip.x, coveredTop, clip.width, clipTop - coveredTop},
        {clip.x, covered.y, covered.x - clip.x, covered.height},
        {covered.x + covered.width, covered.y, clip.x + clip.width - covered.x - covered.width,
         covered.height},
    };
    for (const PixelRect& strip : strips) {
        if (strip.width > 0 && strip.height > 0) {
            gl::beginScissor(strip.x, strip.y, strip.width, strip.height);
            gl::clearFrame(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
}

}  // namespace

CCDirector* CCDirector::sharedDirector() {
    if (!g_sharedDirector) {
        g_sharedDirector = new CCDirector();
        RegisterTeardown(TeardownStage::kScene, &CCDirector::purgeSharedDirector);
    }
    return g_sharedDirector;
}

void CCDirector::purgeSharedDirector() {
    if (!g_sharedDirector) {
        return;
    }
    CCDirector* director = g_sharedDirector;
    // Background work (the HTTP worker) hands its results to this director's scheduler: stop it
    // before the scheduler can go (the application's end does so already; this covers every
    // other purge).
    RunTeardownStage(TeardownStage::kBackgroundWork);
    // Nodes leaving the scene unregister from the dispatcher and unschedule from the scheduler,
    // so both stay until the scene is gone; the pool goes last, after everything it may hold.
    director->tearDownScene();
    director->m_pTouchDispatcher->removeAllDelegates();
    director->m_pScheduler->discardQueuedFunctions();
    CCPoolManager::sharedPoolManager()->pop();
    g_sharedDirector = nullptr;
    if (CCSceneDriver::current() == director) {
        CCSceneDriver::setCurrent(nullptr);
    }
    director->release();
}

void CCDirector::markSceneDamaged() {
    if (g_sharedDirector) {
        g_sharedDirector->markWhole();
    }
}

void CCDirector::markSceneDamaged(const CCRect& worldRect) {
    CCDirector* d = g_sharedDirector;
    if (!d || d->m_bDamageWhole) {
        return;  // whole already (also before the first frame), or no director to draw
    }
    if (!d->m_bDamaged) {
        d->m_bDamaged = true;
        d->m_damageRect = worldRect;
        return;
    }
    CCRect& r = d->m_damageRect;
    const float minX = std::min(r.getMinX(), worldRect.getMinX());
    const float minY = std::min(r.getMinY(), worldRect.getMinY());
    const float maxX = std::max(r.getMaxX(), worldRect.getMaxX());
    const float maxY = std::max(r.getMaxY(), worldRect.getMaxY());
    r = CCRect(minX, minY, maxX - minX, maxY - minY);
}

CCDirector::CCDirector() {
    m_pScheduler = new CCScheduler();
    m_pTouchDispatcher = new CCTouchDispatcher();
    m_mouse = std::make_unique<MouseTouches>(m_pTouchDispatcher);
    m_lastUpdate = std::chrono::steady_clock::now();
    CCSceneDriver::setCurrent(this);
}

CCDirector::~CCDirector() {
    if (CCSceneDriver::current() == this) {
        CCSceneDriver::setCurrent(nullptr);
    }
    m_mouse.reset();  // its touches may still be in the dispatcher's hands
    CC_SAFE_RELEASE_NULL(m_pRunningScene);
    CC_SAFE_RELEASE_NULL(m_pTouchDispatcher);
    CC_SAFE_RELEASE_NULL(m_pScheduler);
}

void CCDirector::setOpenGLView(CCEGLViewProtocol* view) {
    m_pobOpenGLView = view;
    markWhole();
    if (view) {
        applyProjection();
    }
}

CCSize CCDirector::getWinSize() const {
    return m_pobOpenGLView ? m_pobOpenGLView->getDesignResolutionSize() : CCSizeZero;
}

CCSize CCDirector::getVisibleSize() const {
    return m_pobOpenGLView ? m_pobOpenGLView->getVisibleSize() : CCSizeZero;
}

CCPoint CCDirector::getVisibleOrigin() const {
    return m_pobOpenGLView ? m_pobOpenGLView->getVisibleOrigin() : CCPointZero;
}

CCPoint CCDirector::convertToGL(const CCPoint& viewPoint) const {
    if (!m_pobOpenGLView || m_pobOpenGLView->getScaleX() == 0.0f ||
        m_pobOpenGLView->getScaleY() == 0.0f) {
        // Without a view there is no design area to map onto.
        return viewPoint;
    }
    const CCRect& viewport = m_pobOpenGLView->getViewPortRect();
    const CCSize design = m_pobOpenGLView->getDesignResolutionSize();
    return CCPoint(
        (viewPoint.x - viewport.origin.x) / m_pobOpenGLView->getScaleX(),
        design.height - (viewPoint.y - viewport.origin.y) / m_pobOpenGLView->getScaleY());
}

CCPoint CCDirector::convertToUI(const CCPoint& glPoint) const {
    if (!m_pobOpenGLView) {
        return glPoint;
    }
    const CCRect& viewport = m_pobOpenGLView->getViewPortRect();
    const CCSize design = m_pobOpenGLView->getDesignResolutionSize();
    return CCPoint(glPoint.x * m_pobOpenGLView->getScaleX() + viewport.origin.x,
                   (design.height - glPoint.y) * m_pobOpenGLView->getScaleY() + viewport.origin.y);
}

void CCDirector::setContentScaleFactor(float scale) {
    if (scale > 0.0f) {
        m_fContentScaleFactor = scale;
    }
}

void CCDirector::setProjection(ccDirectorProjection projection) {
    m_eProjection = projection;
    applyProjection();
}

void CCDirector::applyProjection() {
    // The orthographic projection over the design area: the system draws flat.
    const CCSize size = getWinSize();
    MatrixStack& projectionStack = MatrixStack::projection();
    if (size.width > 0 && size.height > 0) {
        projectionStack.load(Matrix4::orthographic(0, size.width, 0, size.height, -1024, 1024));
    } else {
        projectionStack.loadIdentity();
    }
    MatrixStack::modelView().loadIdentity();
    if (m_pobOpenGLView && m_pobOpenGLView->isOpenGLReady()) {
        const PixelRect viewport = m_pobOpenGLView->viewPortPixels(0, 0, size.width, size.height);
        gl::setViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    }
}

void CCDirector::setAnimationInterval(double seconds) {
    if (seconds > 0.0) {
        m_dAnimationInterval = seconds;
    }
}

void CCDirector::runWithScene(CCScene* scene) {
    if (!scene) {
        CCLog("CCDirector::runWithScene: null scene ignored");
        return;
    }
    scene->retain();
    tearDownScene();
    m_pRunningScene = scene;
    markWhole();
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
    startAnimation();
}

void CCDirector::tearDownScene() {
    if (!m_pRunningScene) {
        return;
    }
    CCScene* scene = m_pRunningScene;
    m_pRunningScene = nullptr;
    if (scene->isRunning()) {
        scene->onExit();
    }
    scene->cleanup();
    scene->release();
}

void CCDirector::end() {
    m_bPurgeRequested = true;
}

void CCDirector::stopAnimation() {
    m_bInvalid = true;
}

void CCDirector::startAnimation() {
    m_bInvalid = false;
    m_bNextDeltaTimeZero = true;
    // Whatever happened to the window while frames were stopped, the next pass paints it anew.
    markWhole();
}

// A handler may purge the director while its touch is dispatched: the director (and so the mouse's
// touches) stays until the dispatch is over.
void CCDirector::mousePressed(float x, float y) {
    retain();
    m_mouse->pressed(x, y);
    release();
}

void CCDirector::mouseMoved(float x, float y) {
    retain();
    m_mouse->moved(x, y);
    release();
}

void CCDirector::mouseReleased(float x, float y) {
    retain();
    m_mouse->released(x, y);
    release();
}

void CCDirector::calculateDeltaTime() {
    const auto now = std::chrono::steady_clock::now();
    if (m_bNextDeltaTimeZero) {
        m_fDeltaTime = 0.0f;
        m_bNextDeltaTimeZero = false;
    } else {
        m_fDeltaTime = std::chrono::duration<float>(now - m_lastUpdate).count();
        if (m_fDeltaTime < 0.0f) {
            m_fDeltaTime = 0.0f;
        }
    }
    m_lastUpdate = now;
}

bool CCDirector::mainLoop() {
    if (m_bPurgeRequested) {
        tearDownScene();
        m_bInvalid = true;
        CCPoolManager::sharedPoolManager()->pop();
        return false;
    }
    if (!m_bInvalid) {
        calculateDeltaTime();
        m_pScheduler->update(m_fDeltaTime);
        // A pass whose drawing would reproduce the picture already on screen skips drawing and
        // swap (the view decides); the updates above still ran with the true frame time.
        drawDamage();
    }
    CCPoolManager::sharedPoolManager()->pop();
    return true;
}

bool CCDirector::needsRedraw() const {
    return m_bDamaged || (m_pobOpenGLView && m_pobOpenGLView->owesPresent());
}

void CCDirector::drawDamage() {
    SceneDamage damage;
    damage.any = m_bDamaged;
    damage.whole = m_bDamageWhole;
    damage.worldRect = m_damageRect;
    present(damage);
}

void CCDirector::drawScene() {
    SceneDamage whole;
    whole.any = whole.whole = true;
    present(whole);
}

void CCDirector::present(const SceneDamage& damage) {
    // Cleared before the drawing: a draw that changes something marks the next frame again.
    // Damage the view drops (a refused region) it owes as a whole frame instead.
    m_bDamaged = false;
    m_bDamageWhole = false;
    PresentOutcome outcome = PresentOutcome::kWhole;
    if (m_pobOpenGLView) {
        outcome = m_pobOpenGLView->present(damage, *this);
    } else if (damage.any) {
        paintFrame(nullptr);  // no view to show it: the scene is still visited
    } else {
        outcome = PresentOutcome::kNothing;
    }
    if (outcome == PresentOutcome::kRegion) {
        ++m_uRegionFrames;
    }
    if (outcome == PresentOutcome::kWhole) {
        ++m_uWholeFrames;
    }
    if (outcome == PresentOutcome::kRegion || outcome == PresentOutcome::kWhole ||
        outcome == PresentOutcome::kRecopied) {
        ++m_uPresentedFrames;
    }
}

void CCDirector::paintFrame(const PixelRect* region) {
    const bool glReady =
        m_pobOpenGLView && m_pobOpenGLView->isOpenGLReady() && gl::hasCurrentContext();
    applyProjection();
    // What lies wholly beneath an opaque node drawn later, or wholly outside what this frame
    // paints, is not drawn at all; and what an opaque node fills is not cleared first.
    PixelRect clip;
    PixelRect covered;
    CCAffineTransform worldToPixels = CCAffineTransformIdentity;
    if (m_pobOpenGLView) {
        const CCRect& viewport = m_pobOpenGLView->getViewPortRect();
        worldToPixels =
            CCAffineTransformMake(m_pobOpenGLView->getScaleX(), 0, 0, m_pobOpenGLView->getScaleY(),
                                  viewport.origin.x, viewport.origin.y);
        clip.width = static_cast<int>(std::lround(m_pobOpenGLView->getFrameSize().width));
        clip.height = static_cast<int>(std::lround(m_pobOpenGLView->getFrameSize().height));
    } else {
        const CCSize size = getWinSize();
        clip.width = static_cast<int>(std::lround(size.width));
        clip.height = static_cast<int>(std::lround(size.height));
    }
    if (region) {
        clip = *region;
    }
    if (m_pRunningScene) {
        covered =
            m_pRunningScene->judgeUncovered(worldToPixels, clip.x, clip.y, clip.width, clip.height);
    }
    if (glReady) {
        // Whatever GL calls ran since the last frame (uploads, tests, other code), the frame's
        // draws start from state set for real.
        gl::forgetState();
        ClearAround(clip, covered, region != nullptr);
        if (region) {
            // Everything is drawn, clipped to the region: inside it the pixels come out as a
            // whole frame would make them, outside it the back buffer keeps the picture on the
            // screen.
            gl::beginScissor(region->x, region->y, region->width, region->height);
        }
    }
    if (m_pRunningScene) {
        MatrixStack::modelView().push();
        m_pRunningScene->visitJudged();
        MatrixStack::modelView().pop();
    }
    if (glReady && region) {
        gl::endScissor();
    }
}

}  // namespace cc
