// The view's GL context on capable and on insufficient drivers: a view is made either way, and
// GLEW's version flags say what the driver reports, so the system's driver check can decide.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/platform/CCEGLView.h"
#include "engine/testing/test_support.h"

using namespace cc;

TEST(DriverGLTest, VersionFlagsFollowTheReportedVersion) {
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    ASSERT_NE(nullptr, view) << CCEGLView::lastCreationError();
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(nullptr, text);
    int major = 0, minor = 0;
    ASSERT_EQ(2, std::sscanf(text, "%d.%d", &major, &minor)) << text;
    std::printf("reported GL version: %d.%d\n", major, minor);
    EXPECT_EQ(major >= 2, GLEW_VERSION_2_0 == GL_TRUE);
    EXPECT_EQ(major > 2 || (major == 2 && minor >= 1), GLEW_VERSION_2_1 == GL_TRUE);
    CCEGLView::destroySharedOpenGLView();
}

TEST(DriverGLTest, OldDriverStillGetsAViewWithoutVersionTwo) {
    // Runs the test above in a child process whose Mesa reports OpenGL 1.5 without float textures.
    char self[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const engine_test::TemporaryFolder folder("engine_driver_test");
    const std::string outputFile = folder.path + "/output";
    const std::string command =
        std::string(
            "MESA_GL_VERSION_OVERRIDE=1.5 MESA_EXTENSION_OVERRIDE='-GL_ARB_texture_float "
            "-GL_ATI_texture_float' '") +
        self + "' --gtest_filter=DriverGLTest.VersionFlagsFollowTheReportedVersion > '" +
        outputFile + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = engine_test::readFile(outputFile);
    EXPECT_EQ(0, status) << output;
    EXPECT_NE(std::string::npos, output.find("reported GL version: 1.5")) << output;
}
