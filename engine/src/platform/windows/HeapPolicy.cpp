// The heap policy on Windows: nothing to set. The process heap, which the C runtime allocates
// from, takes large blocks (from about half a megabyte, a megabyte in a 64-bit process) straight
// from the system and releases them when they are freed.
#include "engine/platform/HeapPolicy.h"

namespace cc {

void ReturnLargeFreedBlocks() {}

}  // namespace cc
