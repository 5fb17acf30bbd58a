// How the C runtime's heap treats large blocks the program frees: handed back to the system when
// they are freed, so that the pictures decoded and uploaded at start-up, and the buffers of a
// download, leave the resident memory with their last use instead of staying with the heap for
// reuse the program never makes.
#pragma once

namespace cc {

// From now on a freed large block goes back to the system, on every thread. Called first in
// main, before the picture decodes start.
void ReturnLargeFreedBlocks();

}  // namespace cc
