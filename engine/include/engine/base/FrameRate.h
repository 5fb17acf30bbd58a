// The program's frame rate: one director pass, and so one frame, every 1/60 s. Include-free, so
// that the engine's director and every layer above it read the same number.
#pragma once

namespace cc {

constexpr unsigned kFramesPerSecond = 60;
constexpr double kFrameIntervalSeconds = 1.0 / kFramesPerSecond;

}  // namespace cc
