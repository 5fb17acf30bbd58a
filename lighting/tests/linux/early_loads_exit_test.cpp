// A program that ends by exit() while the early light-map loads still decode ends with its exit
// code. Xlib ends the program that way when its X connection is lost, which can happen while the
// window is being made, beside those decodes; the loads' holder is then destroyed among the other
// objects of static storage, and a decode that outlived OpenEXR's pool crashed the program there.
// Each run is a forked copy of this test process (posix), which has not used OpenEXR before.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/platform/CCFileUtils.h"
#include "engine/testing/ChildProcess.h"
#include "engine/testing/PictureLimit.h"
#include "lighting/LightLayer.h"

namespace {

constexpr int EXIT_CODE = 7;
// Each run starts the four decodes and ends at once; a few runs, as the decodes' progress at the
// exit differs from run to run.
constexpr int RUNS = 5;
constexpr double RUN_SECONDS = 20.0;

TEST(EarlyLightMapLoadsTest, AProgramEndedByExitWhileTheyDecodeEndsWithItsExitCode) {
    if (!HDR_LIGHT_MAPS) {
        GTEST_SKIP() << "the PNG twins are pictures: no early light-map loads";
    }
    const char* assets = std::getenv("VELORIN_ASSET_DIR");
    ASSERT_NE(nullptr, assets) << "VELORIN_ASSET_DIR is set by the build for the tests";
    // The largest demo maps, those of the tall desktop.
    const std::string folder = std::string(assets) + "/1920";
    ASSERT_TRUE(std::filesystem::exists(folder + "/env.exr")) << folder;
    for (int run = 0; run < RUNS; ++run) {
        const auto child = engine_test::ChildProcess::forked([&] {
            const engine_test::ScopedPictureLimit limit(16384ull * 16384ull);
            cc::CCFileUtils::sharedFileUtils()->addSearchPath(folder.c_str());
            PrefetchLightMaps();
            if (PrefetchedLightMapCount() != 4) {
                return 1;
            }
            std::exit(EXIT_CODE);
        });
        ASSERT_EQ(EXIT_CODE, child->waitForExit(RUN_SECONDS))
            << "run " << run << ": the program " << child->describe();
    }
}

}  // namespace
