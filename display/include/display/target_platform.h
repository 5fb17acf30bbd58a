// Which platform the program runs on, as the layouts that scale by platform ask it.
#pragma once

#include "engine/platform/CCApplication.h"

// The running application's target platform; this build's own (Linux) when no application
// object exists, as in tests that build scenes without one.
cc::TargetPlatform CurrentTargetPlatform();

// Windows, Linux and macOS: the engine's platform values 0 to 2.
inline bool IsDesktopPlatform(cc::TargetPlatform platform) {
    return platform <= cc::kTargetMacOS;
}
