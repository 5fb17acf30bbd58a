// The frame-rate source the foundation's frame time asks: the display object's frame rate.
//
// Registered from GetDisplay rather than from a static initialiser here: nothing else refers to
// this file, so the linker would leave its object (and any initialiser in it) out of the program.
#include "display/frame_time.h"

#include "display/display_interface.h"
#include "foundation/maths/frame_time.h"

namespace {
unsigned DisplayFrameRate() {
    return GetDisplay()->GetFrameRate();
}
}  // namespace

void ConnectFrameTimeToDisplay() {
    SetFrameRateSource(DisplayFrameRate);
}
