// Starting SDL's video subsystem on demand: the view, the message box and the device's DPI all
// need it, and whichever comes first starts it. Private to the engine's platform room.
#pragma once

namespace cc {

// Starts SDL's video subsystem when it is not running yet. False (with a log line) when there is
// no usable display, including when SDL could only offer a window-less driver that was not asked
// for through SDL_VIDEODRIVER.
bool EnsureSdlVideo();

// Records the picture limit (engine/platform/PictureLimit.h) from the primary display SDL
// reports. EnsureSdlVideo calls it each time it has started SDL video, on that thread.
void RecordPictureLimit();

}  // namespace cc
