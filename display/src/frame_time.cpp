// The frame-rate source the foundation's frame time asks: the display object's frame rate.
//
// Registered from GetDisplay rather than from a static initialiser here: nothing else refers to
// this file, so the linker would leave its object (and any initialiser in it) out of the program.
#include "display/frame_time.h"

#include "display/display_interface.h"
#include "engine/base/FrameRate.h"
#include "foundation/maths/frame_time.h"

// The foundation builds and is tested on its own, without the engine, so its frame time keeps a
// rate of its own for when no source is registered; it must be the program's.
static_assert(DEFAULT_FRAME_RATE == cc::kFramesPerSecond,
              "the foundation's default frame rate differs from the program's");

namespace {
unsigned DisplayFrameRate() {
    return GetDisplay()->GetFrameRate();
}
}  // namespace

void ConnectFrameTimeToDisplay() {
    SetFrameRateSource(DisplayFrameRate);
}
