// The cached frame time and the frame-rate source it is computed from.
#include "foundation/maths/frame_time.h"

namespace {
FRAME_RATE_SOURCE frameRateSource = nullptr;
bool frameTimeCached = false;
float frameTime = 0.0f;
}  // namespace

void SetFrameRateSource(FRAME_RATE_SOURCE source) {
    frameRateSource = source;
}

FRAME_RATE_SOURCE GetFrameRateSource() {
    return frameRateSource;
}

// The source is queried only while the cache flag is clear, so a source installed after the first
// call has no effect until ResetFrameTimeForTests clears it.
float GetFrameTime() {
    if (!frameTimeCached) {
        unsigned rate = frameRateSource != nullptr ? frameRateSource() : DEFAULT_FRAME_RATE;
        // A source that reports zero is treated like a missing one, ahead of the division. A rate
        // of 50 gives 0.02.
        if (rate == 0) {
            rate = DEFAULT_FRAME_RATE;
        }
        frameTime = 1.0f / static_cast<float>(rate);
        frameTimeCached = true;
    }
    return frameTime;
}

void ResetFrameTimeForTests() {
    frameTimeCached = false;
    frameTime = 0.0f;
}
