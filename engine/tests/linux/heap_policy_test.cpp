// The heap policy: after a large block has been freed (which, left to glibc, raises the sizes
// below which blocks come from the heap and above which the heap's free top is given back), a
// smaller but still large block, written and freed, leaves the resident memory with its free,
// on the main thread and on a worker thread (whose heap malloc_trim would not shrink).
#include <cstddef>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "engine/platform/HeapPolicy.h"
#include "engine/testing/ProcessMemory.h"

using namespace cc;

// AddressSanitizer brings its own allocator (and a quarantine that keeps freed blocks on
// purpose); the build without sanitizers checks glibc's.
#if !defined(__SANITIZE_ADDRESS__)

namespace {

constexpr std::size_t kMegabyte = 1024 * 1024;

// Allocates, writes every page of and frees a block, so that its pages were resident.
void useAndFree(std::size_t bytes) {
    volatile char* block = static_cast<volatile char*>(std::malloc(bytes));
    ASSERT_NE(block, nullptr);
    for (std::size_t offset = 0; offset < bytes; offset += 4096) {
        block[offset] = 1;
    }
    std::free(const_cast<char*>(block));
}

// The resident growth, in kilobytes, that a 5 MB block written and freed leaves behind after an
// 8 MB block went the same way (a decoded picture, then a smaller one).
long residentLeftBehind() {
    useAndFree(8 * kMegabyte);
    const long before = engine_test::residentKilobytes();
    useAndFree(5 * kMegabyte);
    return engine_test::residentKilobytes() - before;
}

}  // namespace

// One test each: glibc's sizes, once raised, stay raised for the process, so each case needs a
// process of its own (as ctest runs them) for its growth to show without the policy.
TEST(HeapPolicyTest, LargeFreedBlocksOfTheMainThreadLeaveTheResidentMemory) {
    ReturnLargeFreedBlocks();
    // The 5 MB would stay whole; a little room for what the figures allocate.
    EXPECT_LT(residentLeftBehind(), 1024) << "kilobytes still resident";
}

TEST(HeapPolicyTest, LargeFreedBlocksOfAWorkerThreadLeaveTheResidentMemory) {
    ReturnLargeFreedBlocks();
    long left = -1;
    std::thread worker([&left] { left = residentLeftBehind(); });
    worker.join();
    EXPECT_LT(left, 1024) << "kilobytes still resident";
}
#endif
