// Touch locations in view and world coordinates.
#include "engine/nodes/CCTouch.h"

#include "engine/nodes/CCDirector.h"

namespace cc {

// Keeps a touch's start, previous and current points as reported, and converts to world
// coordinates through the shared director only when asked.
CCPoint CCTouch::getLocation() const {
    return CCDirector::sharedDirector()->convertToGL(m_point);
}

CCPoint CCTouch::getPreviousLocation() const {
    return CCDirector::sharedDirector()->convertToGL(m_prevPoint);
}

void CCTouch::setTouchInfo(int id, float x, float y) {
    m_id = id;
    const CCPoint point(x, y);
    // On the first report the previous point equals the current one, so no movement shows.
    if (!m_started) {
        m_started = true;
        m_startPoint = point;
        m_prevPoint = point;
    } else {
        m_prevPoint = m_point;
    }
    m_point = point;
}

}  // namespace cc
