// The display services: the one place the program asks about the screen (desktop size, visible
// size, aspect ratio, frame rate, content scale, pixel/point conversions, screen density).
// Callers hold only DISPLAY_INTERFACE, fetched with GetDisplay().
#pragma once

#include <cstdint>

#include "foundation/maths/vectors.h"
#include "foundation/pointers.h"

class DISPLAY_INTERFACE {
public:
    virtual ~DISPLAY_INTERFACE() {}
    virtual void Initialise() = 0;
    virtual std::uint32_t GetVisibleWidth() = 0;
    virtual std::uint32_t GetVisibleHeight() = 0;
    virtual float GetAspectRatio() = 0;
    virtual std::uint32_t GetFrameRate() = 0;
    virtual float GetFramePeriod() = 0;
    virtual float PixelsToPoints(float value) = 0;
    virtual float PointsToPixels(float value) = 0;
    virtual float GetContentScale() = 0;
    virtual bool IsDoubleScale() = 0;
    virtual bool IsHighDensity() = 0;
    virtual VECTOR_2D GetDesktopSize() = 0;
    // Reserved; nothing calls them.
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
};

class DISPLAY_OBJECT_BASE : public virtual DISPLAY_INTERFACE {
public:
    ~DISPLAY_OBJECT_BASE() override {}
};

// Answers for the desktop by asking the engine and the platform at the moment of each call; it
// keeps no state. The derived answers (aspect ratio, frame period, conversions) are built on this
// object's own virtual operations, so a subclass that answers those differently changes them too.
class DISPLAY_OBJECT : public DISPLAY_OBJECT_BASE {
public:
    void Initialise() override;
    // The director's visible size, truncated toward zero.
    std::uint32_t GetVisibleWidth() override;
    std::uint32_t GetVisibleHeight() override;
    // Width / height in double precision, rounded to float; not guarded against a zero height.
    float GetAspectRatio() override;
    std::uint32_t GetFrameRate() override;  // 60
    float GetFramePeriod() override;        // 1 / GetFrameRate()
    float PixelsToPoints(float value) override;
    float PointsToPixels(float value) override;
    float GetContentScale() override;  // the director's content scale factor
    bool IsDoubleScale() override;
    bool IsHighDensity() override;  // 250 dots per inch or more
    // The desktop window rectangle's right and bottom edges.
    VECTOR_2D GetDesktopSize() override;
    void Reserved1() override;
    void Reserved2() override;
    void Reserved3() override;
};

// The one display object, created (and initialised) on first use.
DISPLAY_INTERFACE* GetDisplay();
// Deletes the display object, if any; the next GetDisplay creates a fresh one.
void ReleaseDisplay();
// The owning pointer behind GetDisplay. Tests Assign a DISPLAY_OBJECT subclass through it to make
// the program see a chosen screen; the program itself never touches it.
AUTO_POINTER<DISPLAY_OBJECT>& GetDisplayPointerForTests();
