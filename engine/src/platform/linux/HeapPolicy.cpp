// The heap policy on Linux: glibc's two thresholds fixed. Left to themselves they rise with
// every large block freed (a decoded picture of several MB raises the size below which blocks
// come from the heap to that picture's, and the size above which the heap's free top is given
// back to twice that), so that the next pictures, the news panel and the downloads land in the
// heap, and what they leave when freed stays resident: in a worker thread's heap for good, since
// malloc_trim gives back only the main heap's top.
#include "engine/platform/HeapPolicy.h"

#include <malloc.h>

namespace cc {

namespace {
// Blocks from this size on are mapped on their own and unmapped when freed.
constexpr int kSeparateBlockBytes = 128 * 1024;
// A heap's free top beyond this is given back when a free reaches it: above what a frame
// allocates and frees again (a few hundred KB when whole frames are swapped), so that frames do
// not move the heap's end up and down.
constexpr int kKeptTopBytes = 1024 * 1024;
}  // namespace

void ReturnLargeFreedBlocks() {
    // Setting either value stops glibc moving both.
    mallopt(M_MMAP_THRESHOLD, kSeparateBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
}

}  // namespace cc
