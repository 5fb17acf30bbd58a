// The picture limit is recorded when the engine starts SDL video: on X servers of this test's own,
// one with a desktop too small to lift the floor and one large enough to, each start records its
// desktop, and a worker thread reads the same limit as the thread that started the video.
#include <future>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/platform/PictureLimit.h"
#include "engine/platform/Win32Shims.h"
#include "engine/testing/PrivateXServer.h"
#include "engine/testing/test_support.h"

using namespace cc;

namespace {

void quitSdlVideo() {
    // SDL counts the starts of its video subsystem; an earlier start may be on another display.
    for (int round = 0; round < 8 && SDL_WasInit(SDL_INIT_VIDEO) != 0; ++round) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

}  // namespace

TEST(PictureLimitE2ETest, EachStartOfSdlVideoRecordsItsDesktop) {
    struct Case {
        const char* name;
        int width;
        int height;
        unsigned long long limit;
    };
    // The large desktop comes first, so that the second start has to replace its limit.
    const Case cases[] = {
        {"four large desktops lift the limit above the floor", 4096, 2304,
         kDesktopsPerPicture * 4096ull * 2304ull},
        {"four small desktops stay under the floor", 1024, 768, kMinPictureLimitPixels},
    };
    static_assert(kDesktopsPerPicture * 4096ull * 2304ull > kMinPictureLimitPixels,
                  "the large desktop must lift the limit");
    static_assert(kDesktopsPerPicture * 1024ull * 768ull < kMinPictureLimitPixels,
                  "the small desktop must not");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quitSdlVideo();
        ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "SDL video of the test process stays up";
        engine_test::PrivateXServer x(c.width, c.height);
        ASSERT_TRUE(x.started()) << x.error();
        const engine_test::ScopedEnvironment display("DISPLAY", x.display());
        // Asking for the desktop starts SDL video, as the program's entry does first of all.
        RECT desktop{};
        ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
        ASSERT_EQ(desktop.right, c.width);
        ASSERT_EQ(desktop.bottom, c.height);
        EXPECT_EQ(MaxPicturePixels(), c.limit);
        EXPECT_EQ(std::async(std::launch::async, MaxPicturePixels).get(), c.limit)
            << "on a worker thread";
        quitSdlVideo();
    }
}
