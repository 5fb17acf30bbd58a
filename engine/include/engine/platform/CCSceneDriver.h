// The part of the engine above the platform room that runs the scene: the director (nodes/). The
// application loop runs its passes and the view hands it the window's input through this
// interface, so the platform room never includes the rooms above it. The director registers
// itself while it exists.
#pragma once

namespace cc {

class CCSceneDriver {
public:
    // The registered driver, or null while there is none (no director made yet, or purged).
    static CCSceneDriver* current();

    // One pass of the frame loop; false when it honoured a requested end instead.
    virtual bool mainLoop() = 0;
    virtual void end() = 0;
    virtual bool isEndRequested() const = 0;
    virtual bool isAnimating() const = 0;
    virtual double getAnimationInterval() const = 0;
    virtual void setAnimationInterval(double seconds) = 0;

    // The mouse, in window pixels (top-left origin): the driver makes touch id 0 of it.
    virtual void mousePressed(float x, float y) = 0;
    virtual void mouseMoved(float x, float y) = 0;
    virtual void mouseReleased(float x, float y) = 0;

protected:
    ~CCSceneDriver() = default;
    // The driver's lifetime: registered when made, unregistered when it goes.
    static void setCurrent(CCSceneDriver* driver);
};

}  // namespace cc
