// The heap's memory given back when the splash ends: a check of glibc's allocator, whose
// thresholds the program fixes at start (the Windows heap returns large blocks by itself).
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "../HelloWorldGLFixture.h"
#include "engine/base/CCObject.h"
#include "engine/testing/ProcessMemory.h"
#include "lighting/HelloWorld.h"

using namespace cc;

namespace {

// When the splash ends the cache's release of its texture is the last one, so that the memory
// the start-up freed and the heap kept goes back to the system with it. AddressSanitizer brings
// its own allocator; the build without sanitizers checks glibc's.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(HelloWorldGLTest, TheSplashEndHandsTheHeapsFreedMemoryBack) {
    ASSERT_NE(nullptr, OpenWindow(1280, 720, AssetRoot(), "720")) << CCEGLView::lastCreationError();
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    CCPoolManager::sharedPoolManager()->pop();
    layer->update(1.0f);
    ASSERT_NE(nullptr, layer->getSplashCover()) << "the splash is still up";
    // 16 MB the heap keeps once freed: every other one of blocks below glibc's separate-mapping
    // size, written, freed between blocks still held (so that no free reaches the heap's top,
    // which a free gives back itself).
    constexpr std::size_t kBlockBytes = 64 * 1024;
    std::vector<void*> blocks(512);
    for (void*& block : blocks) {
        block = std::malloc(kBlockBytes);
        ASSERT_NE(nullptr, block);
        std::memset(block, 1, kBlockBytes);
    }
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        std::free(blocks[i]);
    }
    const long kept = engine_test::residentKilobytes();
    layer->update(1.0f);
    CCPoolManager::sharedPoolManager()->pop();
    ASSERT_EQ(nullptr, layer->getSplashCover());
    // More than the splash texture's own 3.6 MB can account for.
    EXPECT_GT(kept - engine_test::residentKilobytes(), 12 * 1024) << "kilobytes given back";
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        std::free(blocks[i]);
    }
    layer->release();
}
#endif

}  // namespace
