// The real-window fixture of the scene's tests: a fresh user data folder, and the window and
// director as the application delegate sets them up, with the generated assets.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "engine/nodes/CCDirector.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCUserDefault.h"
#include "engine/platform/EngineTeardown.h"
#include "engine/testing/test_support.h"

// A fresh, empty user data folder for the duration of a test; the store and the file utilities
// are made afresh on both sides of it.
class TemporaryDataHome {
public:
    TemporaryDataHome() {
        cc::CCUserDefault::purgeSharedUserDefault();
        cc::CCFileUtils::purgeFileUtils();
    }
    ~TemporaryDataHome() {
        cc::CCUserDefault::purgeSharedUserDefault();
        cc::CCFileUtils::purgeFileUtils();
    }
    std::string StoreFile() const { return folder.path + "/velorin-lighting/UserDefault.xml"; }
    engine_test::TemporaryFolder folder{"velorin_scene_test"};

private:
    engine_test::ScopedEnvironment dataHomeVariable{engine_test::USER_DATA_VARIABLE, folder.path};
};

// In a real window, with the generated assets: what init builds and where.
class HelloWorldGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        cc::CCDirector::purgeSharedDirector();
        cc::CCFileUtils::purgeFileUtils();
    }
    void TearDown() override { cc::PurgeEngine(); }
    // Window and director as the application delegate sets them up.
    cc::CCEGLView* OpenWindow(float width, float height, const std::string& resourceRoot,
                              const char* folder) {
        cc::CCEGLView* view = cc::CCEGLView::sharedOpenGLView();
        if (view == nullptr) {
            return nullptr;
        }
        view->setFrameSize(width, height);
        view->setDesignResolutionSize(width, height, cc::kResolutionShowAll);
        cc::CCDirector* director = cc::CCDirector::sharedDirector();
        director->setOpenGLView(view);
        director->setContentScaleFactor(1.0f);
        cc::CCFileUtils::sharedFileUtils()->setResourceRoot(resourceRoot);
        cc::CCFileUtils::sharedFileUtils()->addSearchPath(folder);
        return view;
    }
    // The 1280x720 window on a driver that reports OpenGL 1.5. Mesa reads the override when the
    // context is made; each test runs in its own process.
    testing::AssertionResult OpenWindowOnOpenGL15() {
        engine_test::setEnvironment("MESA_GL_VERSION_OVERRIDE", "1.5");
        cc::CCEGLView* view = OpenWindow(1280, 720, AssetRoot(), "720");
        engine_test::setEnvironment("MESA_GL_VERSION_OVERRIDE", std::nullopt);
        if (view == nullptr) {
            return testing::AssertionFailure() << cc::CCEGLView::lastCreationError();
        }
        if (GLEW_VERSION_2_0) {
            return testing::AssertionFailure() << "the driver override did not take effect";
        }
        return testing::AssertionSuccess();
    }
    static std::string AssetRoot() {
        const char* root = std::getenv("VELORIN_ASSET_DIR");
        return root != nullptr ? root : "";
    }
    TemporaryDataHome dataHome;
};
