// The window-independent part of the view: frame, design resolution, viewport and mouse touches.
#include <algorithm>
#include <cmath>

#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCSceneDriver.h"

namespace cc {

CCEGLViewProtocol::CCEGLViewProtocol() {}

CCEGLViewProtocol::~CCEGLViewProtocol() {}

void CCEGLViewProtocol::setFrameSize(float width, float height) {
    if (width != m_obScreenSize.width || height != m_obScreenSize.height) {
        m_redrawOwed = true;
    }
    m_obScreenSize = CCSize(width, height);
    if (m_eResolutionPolicy == kResolutionUnKnown) {
        // Until a design resolution is chosen, one point is one pixel of the frame.
        m_obDesignResolutionSize = m_obScreenSize;
        m_fScaleX = m_fScaleY = 1.0f;
        m_obViewPortRect = CCRect(0, 0, width, height);
    } else {
        updateDesignResolution();
    }
}

void CCEGLViewProtocol::setDesignResolutionSize(float width, float height,
                                                ResolutionPolicy policy) {
    if (width <= 0.0f || height <= 0.0f || policy == kResolutionUnKnown) {
        return;
    }
    if (width != m_obDesignResolutionSize.width || height != m_obDesignResolutionSize.height ||
        policy != m_eResolutionPolicy) {
        m_redrawOwed = true;
    }
    m_obDesignResolutionSize = CCSize(width, height);
    m_eResolutionPolicy = policy;
    updateDesignResolution();
}

void CCEGLViewProtocol::updateDesignResolution() {
    const CCSize& design = m_obDesignResolutionSize;
    if (design.width <= 0.0f || design.height <= 0.0f) {
        return;
    }
    m_fScaleX = m_obScreenSize.width / design.width;
    m_fScaleY = m_obScreenSize.height / design.height;
    if (m_eResolutionPolicy == kResolutionShowAll) {
        m_fScaleX = m_fScaleY = std::min(m_fScaleX, m_fScaleY);
    } else if (m_eResolutionPolicy == kResolutionNoBorder) {
        m_fScaleX = m_fScaleY = std::max(m_fScaleX, m_fScaleY);
    }
    const float viewportW = design.width * m_fScaleX;
    const float viewportH = design.height * m_fScaleY;
    m_obViewPortRect = CCRect((m_obScreenSize.width - viewportW) / 2,
                              (m_obScreenSize.height - viewportH) / 2, viewportW, viewportH);
}

CCSize CCEGLViewProtocol::getVisibleSize() const {
    if (m_eResolutionPolicy == kResolutionNoBorder && m_fScaleX > 0 && m_fScaleY > 0) {
        return CCSize(m_obScreenSize.width / m_fScaleX, m_obScreenSize.height / m_fScaleY);
    }
    return m_obDesignResolutionSize;
}

CCPoint CCEGLViewProtocol::getVisibleOrigin() const {
    if (m_eResolutionPolicy == kResolutionNoBorder) {
        const CCSize visible = getVisibleSize();
        return CCPoint((m_obDesignResolutionSize.width - visible.width) / 2,
                       (m_obDesignResolutionSize.height - visible.height) / 2);
    }
    return CCPointZero;
}

PixelRect CCEGLViewProtocol::viewPortPixels(float x, float y, float w, float h) const {
    PixelRect pixels;
    pixels.x = static_cast<int>(std::lround(x * m_fScaleX + m_obViewPortRect.origin.x));
    pixels.y = static_cast<int>(std::lround(y * m_fScaleY + m_obViewPortRect.origin.y));
    pixels.width = static_cast<int>(std::lround(w * m_fScaleX));
    pixels.height = static_cast<int>(std::lround(h * m_fScaleY));
    return pixels;
}

PresentOutcome CCEGLViewProtocol::present(const SceneDamage& damage, CCFramePainter& painter) {
    const bool lost = isBackBufferLost();
    PixelRect window;
    window.width = static_cast<int>(std::lround(m_obScreenSize.width));
    window.height = static_cast<int>(std::lround(m_obScreenSize.height));
    if (!damage.any && !lost) {
        if (m_recopyOwed) {
            // The back buffer holds the picture the window lost: copied, nothing drawn.
            m_recopyOwed = false;
            return presentRegion(window) ? PresentOutcome::kRecopied : PresentOutcome::kRefused;
        }
        return PresentOutcome::kNothing;  // the screen already shows what a redraw would draw
    }
    PixelRect region;
    if (!damage.whole && !lost && isOpenGLReady() && canPresentRegions() &&
        regionOf(damage.worldRect, &region)) {
        if (m_recopyOwed) {
            // The region is drawn into the back buffer, the window gets all of it.
            m_recopyOwed = false;
            if (region.width > 0 && region.height > 0) {
                painter.paintFrame(&region);
            }
            return presentRegion(window) ? PresentOutcome::kRecopied : PresentOutcome::kRefused;
        }
        if (region.width <= 0 || region.height <= 0) {
            return PresentOutcome::kRegion;  // the damage lies off the window
        }
        painter.paintFrame(&region);
        // Refused, the view owes whole frames: the next present draws one.
        return presentRegion(region) ? PresentOutcome::kRegion : PresentOutcome::kRefused;
    }
    // Cleared before the drawing: a size set while it runs owes the next frame again.
    m_redrawOwed = false;
    m_recopyOwed = false;
    painter.paintFrame(nullptr);
    if (isOpenGLReady()) {
        presentWholeFrame();
    }
    return PresentOutcome::kWhole;
}

bool CCEGLViewProtocol::regionOf(const CCRect& worldRect, PixelRect* region) const {
    // World to window pixels, widened by a margin that covers filtering and rounding at the
    // edges of a rotated or scaled quad, and clipped to the window.
    constexpr int kMargin = 2;
    const CCRect& viewport = m_obViewPortRect;
    const CCSize& frame = m_obScreenSize;
    const float sx = m_fScaleX;
    const float sy = m_fScaleY;
    const int left = std::max(
        0, static_cast<int>(std::floor(worldRect.getMinX() * sx + viewport.origin.x)) - kMargin);
    const int bottom = std::max(
        0, static_cast<int>(std::floor(worldRect.getMinY() * sy + viewport.origin.y)) - kMargin);
    const int right = std::min(
        static_cast<int>(frame.width),
        static_cast<int>(std::ceil(worldRect.getMaxX() * sx + viewport.origin.x)) + kMargin);
    const int top = std::min(
        static_cast<int>(frame.height),
        static_cast<int>(std::ceil(worldRect.getMaxY() * sy + viewport.origin.y)) + kMargin);
    region->x = left;
    region->y = bottom;
    region->width = std::max(0, right - left);
    region->height = std::max(0, top - bottom);
    // A region is drawn scissored and copied alone, so any part of the window costs less than
    // the whole: only a region that covers the whole window is drawn whole.
    return region->x > 0 || region->y > 0 || right < static_cast<int>(frame.width) ||
           top < static_cast<int>(frame.height);
}

void CCEGLViewProtocol::setViewName(const char* name) {
    m_viewName = name ? name : "";
}

// Mouse input goes to whoever runs the scene; without one (no director yet) it is dropped.
void CCEGLViewProtocol::handleTouchBegan(float x, float y) {
    if (CCSceneDriver* driver = CCSceneDriver::current()) {
        driver->mousePressed(x, y);
    }
}

void CCEGLViewProtocol::handleTouchMoved(float x, float y) {
    if (CCSceneDriver* driver = CCSceneDriver::current()) {
        driver->mouseMoved(x, y);
    }
}

void CCEGLViewProtocol::handleTouchEnded(float x, float y) {
    if (CCSceneDriver* driver = CCSceneDriver::current()) {
        driver->mouseReleased(x, y);
    }
}

}  // namespace cc
