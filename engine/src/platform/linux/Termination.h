// The termination requests' descriptor on Linux, for the waits of the platform room that must
// end when one comes. Private to the engine's Linux room.
#pragma once

namespace cc {

// Readable while a termination request is pending (TerminationRequested() reads it); -1 when the
// requests are not caught.
int TerminationDescriptor();

}  // namespace cc
