// The picture limit: the most pixels a decoded picture (PNG, JPEG, TIFF; not raw data) or a light
// map may have. Worked out once, when SDL video starts, and read from any thread after that, so
// that a decode on a worker applies the same limit as the main thread without asking SDL.
#pragma once

namespace cc {

// Pictures are for the screen: one never needs more than a few desktops' worth of pixels.
constexpr unsigned long long kMinPictureLimitPixels = 16ull * 1000ull * 1000ull;
constexpr unsigned long long kDesktopsPerPicture = 4;

// The larger of kDesktopsPerPicture times the primary desktop's pixels and
// kMinPictureLimitPixels. The desktop is the one SDL reported the last time the engine started its
// video (which the engine does before any window or desktop size is asked for); before that, the
// floor alone. Safe on any thread: the value is recorded by the thread that starts SDL video and
// read atomically.
unsigned long long MaxPicturePixels();

// For tests that check what a given limit refuses: MaxPicturePixels answers the given number of
// pixels until the override is removed (0 removes it; the program never calls this). Tests use
// engine_test::ScopedPictureLimit (engine/testing/PictureLimit.h), which removes it again.
void OverridePictureLimit(unsigned long long pixels);

}  // namespace cc
