// The scene layer: the splash cover leaving when the countdown ends, the "seen_info" write at the
// splash's end only when the flag is still false, what the destructor lets go of, and the set-up
// in a real window.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "HelloWorldGLFixture.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCObject.h"
#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLabelTTF.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCUserDefault.h"
#include "engine/platform/EngineTeardown.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "engine/testing/test_support.h"
#include "lighting/HelloWorld.h"
#include "lighting/LightLayer.h"
#include "lighting/ScenePictures.h"
#include "lighting/UserDefaultKeys.h"
#include "news/ModalLayer.h"
#include "news/NewsPanel.h"

using namespace cc;

namespace {

// The layer as init builds it on a window-less view: without a GL context the driver check
// fails, so there is no lighting, and the pictures cannot be made, so the cover is plain.
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override { engine_test::useFreshDirectorWithPlainView(view, 1280, 720); }
    void TearDown() override { PurgeEngine(); }
    // Built by init, held by the test alone (the news request in flight holds it too, until the
    // teardown stops the HTTP client).
    static HelloWorld* BuiltLayer() {
        HelloWorld* layer = new HelloWorld();
        EXPECT_TRUE(layer->init());
        return layer;
    }
    CCEGLViewProtocol view;
    TemporaryDataHome dataHome;
};

TEST_F(SplashTest, CoverLeavesInTheFrameThatEndsTheSplash) {
    // The countdown itself is SplashStep's (scene rules test); these show the layer follows it.
    struct Case {
        const char* name;
        std::vector<float> frameTimes;
        int endingFrame;  // 1-based frame after which the cover is gone; 0 = still there
        float timeLeft;   // splashTime after the last frame
    };
    const std::vector<Case> cases = {
        {"four half seconds end exactly at 2.0", {0.5f, 0.5f, 0.5f, 0.5f}, 4, 0.0f},
        {"frames after the end change nothing", {1.5f, 1.0f, 0.25f, 3.0f}, 2, -0.5f},
        {"zero frames then enough time", {0.0f, 0.0f, 2.0f}, 3, 0.0f},
        {"just short of two seconds", {1.0f, 0.75f, 0.125f}, 0, 0.125f},
        {"no frame at all", {}, 0, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelloWorld* layer = BuiltLayer();
        CCLayerColor* cover = layer->getSplashCover();
        ASSERT_NE(nullptr, cover);
        cover->retain();  // to see it leave the layer
        const unsigned int childrenBefore = layer->getChildrenCount();
        int endedAfter = 0;
        for (size_t frame = 0; frame < c.frameTimes.size(); ++frame) {
            layer->update(c.frameTimes[frame]);
            if (endedAfter == 0 && cover->getParent() == nullptr) {
                endedAfter = static_cast<int>(frame) + 1;
            }
        }
        EXPECT_EQ(c.endingFrame, endedAfter);
        EXPECT_EQ(c.timeLeft, layer->getSplashTime());
        if (c.endingFrame != 0) {
            EXPECT_EQ(nullptr, layer->getSplashCover());
            EXPECT_EQ(nullptr, layer->getSplash());
            EXPECT_EQ(childrenBefore - 1, layer->getChildrenCount()) << "only the cover went";
            // Without lighting there is no mixing node to add.
            EXPECT_EQ(nullptr, layer->getMixer());
        } else {
            EXPECT_EQ(cover, layer->getSplashCover());
            EXPECT_EQ(layer, cover->getParent());
            EXPECT_EQ(childrenBefore, layer->getChildrenCount());
        }
        cover->release();
        layer->release();
    }
}

TEST_F(SplashTest, EndOfSplashStoresSeenInfoOnlyWhenFalse) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // -1: no key; 0: false on disk; 1: true in the store but never flushed
        int before;
        bool fileAfter;
    };
    const Case cases[] = {
        {"fresh profile gets the key on disk", -1, true},
        {"false on disk becomes true", 0, true},
        {"already true is not written", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDataHome home;
        CCUserDefault* store = CCUserDefault::sharedUserDefault();
        if (c.before == 0) {
            store->setBoolForKey("seen_info", false);
            ASSERT_TRUE(store->flush());
        } else if (c.before == 1) {
            store->setBoolForKey("seen_info", true);  // only in memory: a flush would show on disk
        }
        const bool fileBefore = fs::exists(home.StoreFile());

        HelloWorld* layer = BuiltLayer();
        layer->update(1.0f);
        // Not before the splash ends.
        EXPECT_EQ(fileBefore, fs::exists(home.StoreFile()));
        layer->update(1.0f);
        layer->release();

        EXPECT_EQ(c.fileAfter, fs::exists(home.StoreFile()));
        EXPECT_TRUE(CCUserDefault::sharedUserDefault()->getBoolForKey("seen_info", false));
        if (c.fileAfter) {
            // Read back from disk, not from memory.
            CCUserDefault::purgeSharedUserDefault();
            EXPECT_TRUE(CCUserDefault::sharedUserDefault()->getBoolForKey("seen_info", false));
        }
    }
}

// The notice could not be shown: the flag goes back to false on disk and neither the entry's
// write nor the splash's end sets it again in that run. ForgetInfoSeen holds for the rest of the
// process, so the run happens in a child process of the test's own.
TEST_F(SplashTest, ANoticeThatCouldNotBeShownIsOwedToTheNextStart) {
    auto onDisk = [] {
        CCUserDefault::purgeSharedUserDefault();
        return CCUserDefault::sharedUserDefault()->getBoolForKey(SEEN_INFO_KEY, true);
    };
    auto run = [&] {
        TemporaryDataHome home;
        bool ok = MarkInfoSeen() && onDisk();
        ForgetInfoSeen();
        ok = ok && !onDisk() && std::filesystem::exists(home.StoreFile());
        ok = ok && !MarkInfoSeen() && !onDisk();
        HelloWorld* layer = BuiltLayer();
        layer->update(1.0f);
        layer->update(1.5f);  // the splash ends
        layer->release();
        ok = ok && !onDisk();
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    // Without ForgetInfoSeen the splash's end writes the flag (the case above), so the child's
    // result is the held-back flag's.
}

TEST_F(SplashTest, DestroyingAnUnbuiltLayerReleasesNothing) {
    // Every held pointer is null: the destructor copes and lets go of nothing but its children.
    HelloWorld* layer = new HelloWorld();
    CCNode* bystander = new CCNode();
    CCNode* child = new CCNode();
    layer->addChild(child);
    ASSERT_EQ(2u, child->retainCount());
    layer->release();
    EXPECT_EQ(1u, child->retainCount()) << "the destructor ran to the end, through CCNode's";
    EXPECT_EQ(nullptr, child->getParent());
    EXPECT_EQ(1u, bystander->retainCount());
    child->release();
    bystander->release();
}

TEST_F(SplashTest, DestroyingTheLayerReleasesTheVeilItHolds) {
    HelloWorld* layer = BuiltLayer();
    MODAL_LAYER* veil = layer->getModalLayer();
    ASSERT_NE(nullptr, veil);
    layer->closeNews(nullptr);  // off the layer: only the layer's creation reference is left
    veil->retain();
    ASSERT_EQ(2u, veil->retainCount());
    // The news request in flight holds the layer until the HTTP client lets go of it.
    CCHttpClient::destroyInstance();
    layer->release();
    EXPECT_EQ(1u, veil->retainCount()) << "released once";
    veil->release();
}

TEST_F(HelloWorldGLTest, InitBuildsTheSplashOverEverything) {
    ASSERT_NE(nullptr, OpenWindow(1280, 720, AssetRoot(), "720")) << CCEGLView::lastCreationError();
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());

    EXPECT_EQ(1280.0f, layer->getVisibleSize().width);
    EXPECT_EQ(720.0f, layer->getVisibleSize().height);
    EXPECT_EQ(2.0f, layer->getSplashTime());
    EXPECT_TRUE(layer->isTouchEnabled());

    ASSERT_NE(nullptr, layer->getSplashCover());
    EXPECT_EQ(layer, layer->getSplashCover()->getParent());
    EXPECT_EQ(3, layer->getSplashCover()->getZOrder());
    EXPECT_EQ(1280.0f, layer->getSplashCover()->getContentSize().width);
    EXPECT_EQ(720.0f, layer->getSplashCover()->getContentSize().height);

    ASSERT_NE(nullptr, layer->getSplash()) << "splash.png from " << AssetRoot() << "/720";
    EXPECT_EQ(layer->getSplashCover(), layer->getSplash()->getParent());
    EXPECT_EQ(640.0f, layer->getSplash()->getPosition().x);
    EXPECT_EQ(360.0f, layer->getSplash()->getPosition().y);
    EXPECT_FLOAT_EQ(720.0f,
                    layer->getSplash()->getContentSize().height * layer->getSplash()->getScale());

    const bool driverSuffices =
        (GLEW_ARB_texture_float || GLEW_ATI_texture_float) && GLEW_VERSION_2_0;
    EXPECT_EQ(driverSuffices, layer->getGlErrorLabel() == nullptr);
    layer->release();
}

// The splash picture is shown once: when the splash ends its texture leaves the cache (and, with
// no one else holding it, the graphics memory); the panel picture stays for the next showing.
TEST_F(HelloWorldGLTest, TheSplashTextureLeavesTheCacheWhenTheSplashEnds) {
    ASSERT_NE(nullptr, OpenWindow(1280, 720, AssetRoot(), "720")) << CCEGLView::lastCreationError();
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    ASSERT_NE(nullptr, layer->getSplash());
    CCTexture2D* splashTexture = layer->getSplash()->getTexture();
    ASSERT_EQ(splashTexture, cache->textureForKey("splash.png"));
    CCTexture2D* panelTexture = cache->textureForKey(NEWS_BACKGROUND_IMAGE);
    ASSERT_NE(nullptr, panelTexture);
    splashTexture->retain();                    // to see who else holds it afterwards
    CCPoolManager::sharedPoolManager()->pop();  // as at the end of a frame
    layer->update(1.0f);
    EXPECT_EQ(splashTexture, cache->textureForKey("splash.png")) << "the splash is still up";
    layer->update(1.0f);
    CCPoolManager::sharedPoolManager()->pop();
    ASSERT_EQ(nullptr, layer->getSplashCover());
    EXPECT_EQ(nullptr, cache->textureForKey("splash.png"));
    EXPECT_EQ(1u, splashTexture->retainCount()) << "held by the sprite or the cache still";
    splashTexture->release();
    EXPECT_EQ(panelTexture, cache->textureForKey(NEWS_BACKGROUND_IMAGE));
    layer->release();
}

TEST_F(HelloWorldGLTest, MissingSplashPictureLeavesAPlainCover) {
    const std::string emptyRoot = dataHome.folder.path + "/no-assets";
    std::filesystem::create_directories(emptyRoot);
    ASSERT_NE(nullptr, OpenWindow(800, 480, emptyRoot, "600")) << CCEGLView::lastCreationError();
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    EXPECT_EQ(nullptr, layer->getSplash());
    ASSERT_NE(nullptr, layer->getSplashCover());
    EXPECT_EQ(0u, layer->getSplashCover()->getChildrenCount());
    layer->update(2.0f);
    EXPECT_EQ(nullptr, layer->getSplashCover());
    layer->release();
}

// Every picture init's nodes show is decoded ahead by prefetchPictures, and init takes each of
// those decodes (none is made twice, none is left waiting).
TEST_F(HelloWorldGLTest, EveryPictureOfTheFirstSceneIsDecodedAheadAndTaken) {
    ASSERT_NE(nullptr, OpenWindow(1280, 720, AssetRoot(), "720")) << CCEGLView::lastCreationError();
    const bool driverSuffices =
        (GLEW_ARB_texture_float || GLEW_ATI_texture_float) && GLEW_VERSION_2_0;
    if (!driverSuffices) {
        GTEST_SKIP() << "the sliders are made only on a sufficient driver";
    }
    const char* const pictures[] = {SPLASH_IMAGE,          NEWS_BACKGROUND_IMAGE, HOME_BUTTON_IMAGE,
                                    FACEBOOK_BUTTON_IMAGE, TWITTER_BUTTON_IMAGE,  NEWS_BUTTON_IMAGE,
                                    SLIDER_TRACK_FILE,     SLIDER_PROGRESS_FILE,  SLIDER_THUMB_FILE,
                                    NEWS_INDICATOR_IMAGE};
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    HelloWorld::prefetchPictures();
    for (const char* picture : pictures) {
        EXPECT_TRUE(cache->hasPrefetch(picture)) << picture;
    }
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    for (const char* picture : pictures) {
        EXPECT_FALSE(cache->hasPrefetch(picture)) << picture << " was decoded but not taken";
        EXPECT_NE(nullptr, cache->textureForKey(picture)) << picture;
    }
    layer->release();
}

// A button, slider or indicator picture that is missing or broken, decoded ahead, logs what the
// picture loaded on the main thread logs, on the main thread, and the scene is built around it as
// then; a decode made ahead for a picture the scene then never asks for is not kept.
TEST_F(HelloWorldGLTest, APrefetchedPictureMissingOrBrokenLogsAsWithoutThePrefetch) {
    const std::string root = dataHome.folder.path + "/assets";
    std::filesystem::create_directories(root);
    std::filesystem::copy(AssetRoot() + "/720", root + "/720");
    struct Case {
        const char* name;
        const char* picture;
        bool missing;  // else cut off inside its pixel data
    };
    const Case cases[] = {
        {"missing button", HOME_BUTTON_IMAGE, true},
        {"broken button", NEWS_BUTTON_IMAGE, false},
        {"broken slider track", SLIDER_TRACK_FILE, false},
        {"missing news indicator", NEWS_INDICATOR_IMAGE, true},
    };
    for (const Case& c : cases) {
        const std::string path = root + "/720/" + c.picture;
        if (c.missing) {
            std::filesystem::remove(path);
        } else {
            const std::string whole = engine_test::readFile(path);
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, f) << c.name;
            std::fwrite(whole.data(), 1, whole.size() / 2, f);
            std::fclose(f);
        }
    }
    ASSERT_NE(nullptr, OpenWindow(1280, 720, root, "720")) << CCEGLView::lastCreationError();
    const bool driverSuffices =
        (GLEW_ARB_texture_float || GLEW_ATI_texture_float) && GLEW_VERSION_2_0;
    if (!driverSuffices) {
        GTEST_SKIP() << "the sliders are made only on a sufficient driver";
    }
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();

    // The lines each picture logs when it is loaded on the main thread with nothing decoded ahead.
    std::vector<std::vector<std::string>> direct;
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        SetLogListener([&lines](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(nullptr, cache->addImage(c.picture)) << c.name;
        SetLogListener({});
        EXPECT_FALSE(lines.empty()) << c.name;
        direct.push_back(lines);
    }

    std::vector<std::string> logged;
    bool allOnThisThread = true;
    const std::thread::id caller = std::this_thread::get_id();
    SetLogListener([&](const std::string& line) {
        logged.push_back(line);
        allOnThisThread &= std::this_thread::get_id() == caller;
    });
    HelloWorld::prefetchPictures();
    for (const Case& c : cases) {
        EXPECT_TRUE(cache->hasPrefetch(c.picture)) << c.name;
    }
    HelloWorld* layer = new HelloWorld();
    const bool built = layer->init();
    SetLogListener({});
    EXPECT_TRUE(built);
    EXPECT_TRUE(allOnThisThread);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_FALSE(cache->hasPrefetch(c.picture)) << c.name;
        EXPECT_EQ(nullptr, cache->textureForKey(c.picture)) << c.name;
        // Each of the direct lines is logged by init (the sliders and the menu item take the
        // same picture more than once: at least once each).
        for (const std::string& line : direct[i]) {
            EXPECT_NE(logged.end(), std::find(logged.begin(), logged.end(), line))
                << c.name << ": " << line;
        }
    }
    // The slider gives up at its broken track: the thumb and progress pictures are never asked
    // for, and their early decodes are not kept.
    EXPECT_FALSE(cache->hasPrefetch(SLIDER_THUMB_FILE));
    EXPECT_FALSE(cache->hasPrefetch(SLIDER_PROGRESS_FILE));
    EXPECT_NE(nullptr, layer->getSplash());
    layer->release();
}

TEST_F(HelloWorldGLTest, InsufficientDriverShowsTheMessageAboveTheMiddle) {
    if (!engine_test::GL_VERSION_OVERRIDE) {
        GTEST_SKIP() << "the driver's version cannot be overridden from this process";
    }
    ASSERT_TRUE(OpenWindowOnOpenGL15());

    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    // As at the end of a frame: only the references that someone holds remain.
    CCPoolManager::sharedPoolManager()->pop();
    CCLabelTTF* label = layer->getGlErrorLabel();
    ASSERT_NE(nullptr, label);
    EXPECT_STREQ("Your OpenGL version is not sufficient to run this application.",
                 label->getString());
    EXPECT_STREQ("Marker Felt", label->getFontName());
    EXPECT_EQ(32.0f, label->getFontSize());
    EXPECT_EQ(0.5f, label->getAnchorPoint().x);
    EXPECT_EQ(-1.0f, label->getAnchorPoint().y);
    EXPECT_EQ(640.0f, label->getPosition().x);
    EXPECT_EQ(360.0f, label->getPosition().y);
    EXPECT_EQ(layer, label->getParent());
    EXPECT_EQ(1, label->getZOrder());
    // Held by its parent and by the layer itself.
    EXPECT_EQ(2u, label->retainCount());
    EXPECT_EQ(nullptr, layer->getEnvLayer());
    EXPECT_EQ(nullptr, layer->getMixer());

    // Destroying the layer drops both references. The news request in flight holds the layer
    // until the HTTP client lets go of it.
    label->retain();
    CCHttpClient::destroyInstance();
    layer->release();
    EXPECT_EQ(1u, label->retainCount());
    label->release();
}

// The start-up's order: the program starts the pictures and the four light maps before it makes
// its window; the maps' decodes read their headers with no window or GL context at all, and the
// layers init builds take those loads instead of starting their own.
TEST_F(HelloWorldGLTest, LightMapsDecodeBeforeTheWindowExistsAndTheLayersTakeThem) {
    CCFileUtils::sharedFileUtils()->setResourceRoot(AssetRoot());
    CCFileUtils::sharedFileUtils()->addSearchPath("720");
    ASSERT_EQ(nullptr, CCDirector::sharedDirector()->getOpenGLView());
    const int takenBefore = PrefetchedLightMapsTaken();
    HelloWorld::prefetchPictures();
    if (HDR_LIGHT_MAPS) {
        EXPECT_EQ(4, PrefetchedLightMapCount());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (PrefetchedLightMapsWithHeader() < 4 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(4, PrefetchedLightMapsWithHeader());
        EXPECT_EQ(nullptr, CCDirector::sharedDirector()->getOpenGLView())
            << "the decodes ran before any window";
    } else {
        EXPECT_EQ(0, PrefetchedLightMapCount()) << "the PNG twins load as pictures";
    }

    ASSERT_NE(nullptr, OpenWindow(1280, 720, AssetRoot(), "720")) << CCEGLView::lastCreationError();
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    const bool driverSuffices =
        (GLEW_ARB_texture_float || GLEW_ATI_texture_float) && GLEW_VERSION_2_0;
    if (HDR_LIGHT_MAPS && driverSuffices) {
        EXPECT_EQ(takenBefore + 4, PrefetchedLightMapsTaken());
        ASSERT_NE(nullptr, layer->getEnvLayer());
        EXPECT_NE(nullptr, layer->getEnvLayer()->GetTexture());
        ASSERT_NE(nullptr, layer->getFlasher2Layer());
        EXPECT_NE(nullptr, layer->getFlasher2Layer()->GetTexture());
    }
    EXPECT_EQ(0, PrefetchedLightMapCount()) << "nothing left behind";
    CCHttpClient::destroyInstance();
    layer->release();
}

// On a driver the lighting cannot use, the early decodes are dropped, not taken.
TEST_F(HelloWorldGLTest, InsufficientDriverDropsTheEarlyDecodes) {
    if (!engine_test::GL_VERSION_OVERRIDE || !HDR_LIGHT_MAPS) {
        GTEST_SKIP() << "the driver's version cannot be overridden, or no maps decode early";
    }
    CCFileUtils::sharedFileUtils()->setResourceRoot(AssetRoot());
    CCFileUtils::sharedFileUtils()->addSearchPath("720");
    const int takenBefore = PrefetchedLightMapsTaken();
    HelloWorld::prefetchPictures();
    EXPECT_EQ(4, PrefetchedLightMapCount());
    ASSERT_TRUE(OpenWindowOnOpenGL15());
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    EXPECT_EQ(0, PrefetchedLightMapCount());
    EXPECT_EQ(takenBefore, PrefetchedLightMapsTaken());
    EXPECT_EQ(nullptr, layer->getEnvLayer());
    CCHttpClient::destroyInstance();
    layer->release();
}

// The first map cannot be loaded: no lighting, and the early loads of the other maps are dropped
// with it rather than kept until the teardown.
TEST_F(HelloWorldGLTest, AMissingMapDropsTheOtherEarlyLoads) {
    if (!HDR_LIGHT_MAPS) {
        GTEST_SKIP() << "no maps decode early";
    }
    const std::string root = dataHome.folder.path + "/three-maps";
    std::filesystem::create_directories(root + "/720");
    for (const char* name : {"gi.exr", "flasher_1.exr", "flasher_2.exr"}) {
        std::filesystem::copy_file(AssetRoot() + "/720/" + name, root + "/720/" + name);
    }
    ASSERT_NE(nullptr, OpenWindow(1280, 720, root, "720")) << CCEGLView::lastCreationError();
    if (!((GLEW_ARB_texture_float || GLEW_ATI_texture_float) && GLEW_VERSION_2_0)) {
        GTEST_SKIP() << "the driver is insufficient";
    }
    HelloWorld::prefetchPictures();
    EXPECT_EQ(4, PrefetchedLightMapCount());
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    EXPECT_EQ(nullptr, layer->getEnvLayer());
    EXPECT_NE(nullptr, layer->getGlErrorLabel());
    EXPECT_EQ(0, PrefetchedLightMapCount());
    CCHttpClient::destroyInstance();
    layer->release();
}

}  // namespace
