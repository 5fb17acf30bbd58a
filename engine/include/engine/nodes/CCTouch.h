// One touch (a mouse press: id 0) and the event object handed along with it.
#pragma once

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"

namespace cc {

class CCTouch : public CCObject {
public:
    CCTouch() {}
    // View coordinates: origin top-left of the window, y down, window pixels.
    CCPoint getLocationInView() const { return m_point; }
    CCPoint getPreviousLocationInView() const { return m_prevPoint; }
    CCPoint getStartLocationInView() const { return m_startPoint; }
    // World coordinates (bottom-left origin, design points), converted by the director.
    CCPoint getLocation() const;
    CCPoint getPreviousLocation() const;
    int getID() const { return m_id; }
    // The first call after construction (or after forgetStart) also sets the start location.
    void setTouchInfo(int id, float x, float y);
    // The next setTouchInfo starts a new touch: the view reuses one object press after press.
    void forgetStart() { m_started = false; }

private:
    int m_id = 0;
    bool m_started = false;
    CCPoint m_point;
    CCPoint m_prevPoint;
    CCPoint m_startPoint;
};

class CCEvent : public CCObject {};

}  // namespace cc
