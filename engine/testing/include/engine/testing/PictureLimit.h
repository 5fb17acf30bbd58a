// A picture limit of a test's own: the tests that check what a limit refuses set a small one for
// their scope, whatever desktop the machine has. Header-only.
#pragma once

#include "engine/platform/PictureLimit.h"

namespace engine_test {

// While it lives, cc::MaxPicturePixels() answers the given number of pixels on every thread;
// the recorded limit comes back when it ends. pixels must be more than 0. One at a time.
class ScopedPictureLimit {
public:
    explicit ScopedPictureLimit(unsigned long long pixels) { cc::OverridePictureLimit(pixels); }
    ~ScopedPictureLimit() { cc::OverridePictureLimit(0); }
    ScopedPictureLimit(const ScopedPictureLimit&) = delete;
    ScopedPictureLimit& operator=(const ScopedPictureLimit&) = delete;
};

}  // namespace engine_test
