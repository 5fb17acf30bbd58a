// What the director and the view say to each other once per pass: the director hands over its
// scene's damage and a painter; the view decides what to draw and present (CCEGLViewProtocol::
// present). Free of any window or Windows-shaped type, so the director's header needs no more.
#pragma once

#include "engine/base/CCGeometry.h"

namespace cc {

// What the scene's drawing changed since the last director pass.
struct SceneDamage {
    bool any = false;    // something changed
    bool whole = false;  // anywhere; else only inside worldRect
    CCRect worldRect;    // world coordinates, when any and not whole
};

// A rectangle of window pixels, bottom-left origin as GL has it.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The scene's drawing, run by the view once it has decided what to present. `region` is the
// rectangle that will be presented (what is drawn outside it may be clipped away), null for a
// whole frame.
class CCFramePainter {
public:
    virtual void paintFrame(const PixelRect* region) = 0;

protected:
    ~CCFramePainter() = default;
};

enum class PresentOutcome {
    kNothing,   // no damage and the screen shows the back buffer: nothing drawn
    kRegion,    // a region drawn and presented (or an empty one: the damage lay off the window)
    kWhole,     // a whole frame drawn and presented
    kRecopied,  // the whole back buffer presented again (the window had lost it), a region of it
                // drawn before when there was damage
    kRefused,   // a region drawn but the driver refused it: the view owes whole frames
};

}  // namespace cc
