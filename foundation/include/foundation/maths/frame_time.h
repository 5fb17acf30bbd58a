// The frame time: 1 / frame rate, asked of a frame-rate source once and kept for the life of the
// process. The foundation cannot reach the display services itself, so the display layer
// registers its frame rate here; until then the rate is 60 frames per second.
#pragma once

typedef unsigned (*FRAME_RATE_SOURCE)();

constexpr unsigned DEFAULT_FRAME_RATE = 60;

// Replaces the source asked on the first use of the frame time; null restores the default.
// A source set after that first use is not seen, as the value is already cached.
void SetFrameRateSource(FRAME_RATE_SOURCE source);
FRAME_RATE_SOURCE GetFrameRateSource();
// 1 / the source's frame rate in seconds, computed on the first call. A source reporting 0
// frames per second counts as the default rate, as a frame time of infinity helps no one.
float GetFrameTime();
// Forgets the cached frame time, so that the next GetFrameTime asks the source again. For tests,
// which check the first-use rules one after another in one process; the program never calls it.
void ResetFrameTimeForTests();

// Reads as the cached frame time wherever a float is expected: `level += speed * FRAME_TIME`.
class FRAME_TIME_VALUE {
public:
    operator float() const { return GetFrameTime(); }
};
constexpr FRAME_TIME_VALUE FRAME_TIME{};
