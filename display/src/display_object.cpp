// The desktop display object and the owning pointer that holds it.
#include "display/display_interface.h"
#include "display/frame_time.h"
#include "engine/base/FrameRate.h"
#include "engine/nodes/CCDirector.h"
#include "engine/platform/CCDevice.h"
#include "engine/platform/Win32Shims.h"

using namespace cc;

namespace {

constexpr int HIGH_DENSITY_DPI = 250;

// Deleted during static clean-up, after main has returned.
AUTO_POINTER<DISPLAY_OBJECT> displayPointer;

}  // namespace

void DISPLAY_OBJECT::Initialise() {}

std::uint32_t DISPLAY_OBJECT::GetVisibleWidth() {
    return static_cast<std::uint32_t>(CCDirector::sharedDirector()->getVisibleSize().width);
}

std::uint32_t DISPLAY_OBJECT::GetVisibleHeight() {
    return static_cast<std::uint32_t>(CCDirector::sharedDirector()->getVisibleSize().height);
}

float DISPLAY_OBJECT::GetAspectRatio() {
    const double width = GetVisibleWidth();
    const double height = GetVisibleHeight();
    return static_cast<float>(width / height);
}

std::uint32_t DISPLAY_OBJECT::GetFrameRate() {
    return kFramesPerSecond;
}

float DISPLAY_OBJECT::GetFramePeriod() {
    return 1.0f / static_cast<float>(GetFrameRate());
}

float DISPLAY_OBJECT::PixelsToPoints(float value) {
    return static_cast<float>(static_cast<double>(value) / static_cast<double>(GetContentScale()));
}

float DISPLAY_OBJECT::PointsToPixels(float value) {
    return value * GetContentScale();
}

float DISPLAY_OBJECT::GetContentScale() {
    return CCDirector::sharedDirector()->getContentScaleFactor();
}

bool DISPLAY_OBJECT::IsDoubleScale() {
    return CCDirector::sharedDirector()->getContentScaleFactor() == 2.0f;
}

bool DISPLAY_OBJECT::IsHighDensity() {
    return CCDevice::getDPI() >= HIGH_DENSITY_DPI;
}

VECTOR_2D DISPLAY_OBJECT::GetDesktopSize() {
    RECT rectangle{0, 0, 0, 0};
    GetWindowRect(GetDesktopWindow(), &rectangle);
    // The desktop window's rectangle is the covered monitor's, which need not start at the
    // origin (a monitor right of or above the primary one); at the origin, as the primary
    // monitor's is, its extent is its right and bottom edge.
    return VECTOR_2D(static_cast<float>(rectangle.right - rectangle.left),
                     static_cast<float>(rectangle.bottom - rectangle.top));
}

void DISPLAY_OBJECT::Reserved1() {}
void DISPLAY_OBJECT::Reserved2() {}
void DISPLAY_OBJECT::Reserved3() {}

DISPLAY_INTERFACE* GetDisplay() {
    if (displayPointer.IsValid()) {
        return displayPointer.Get();
    }
    DISPLAY_OBJECT* display = displayPointer.Set(new DISPLAY_OBJECT());
    display->Initialise();
    ConnectFrameTimeToDisplay();
    return display;
}

void ReleaseDisplay() {
    displayPointer.Delete();
}

AUTO_POINTER<DISPLAY_OBJECT>& GetDisplayPointerForTests() {
    return displayPointer;
}
