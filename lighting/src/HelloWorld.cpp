// The scene layer's scene and factory, its set-up order, the per-frame step, the splash and the
// driver check.
#include "lighting/HelloWorld.h"

#include <GL/glew.h>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLabelTTF.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "lighting/LightLayer.h"
#include "lighting/MixerSprite.h"
#include "lighting/SceneOrder.h"
#include "lighting/ScenePictures.h"
#include "lighting/SceneRules.h"
#include "lighting/TableLighting.h"
#include "lighting/TableMixer.h"
#include "lighting/TableRun.h"
#include "lighting/UserDefaultKeys.h"
#include "news/ModalLayer.h"
#include "news/NewsPanel.h"
#include "news/NewsSite.h"

using namespace cc;

namespace {

// Every picture init's nodes show, the large ones first (they take longest): decoded ahead by
// prefetchPictures, so that the sprites and buttons only upload what the workers decoded.
const char* const SCENE_PICTURES[] = {
    SPLASH_IMAGE,         NEWS_BACKGROUND_IMAGE, HOME_BUTTON_IMAGE, FACEBOOK_BUTTON_IMAGE,
    TWITTER_BUTTON_IMAGE, NEWS_BUTTON_IMAGE,     SLIDER_TRACK_FILE, SLIDER_PROGRESS_FILE,
    SLIDER_THUMB_FILE,    NEWS_INDICATOR_IMAGE};
const char DRIVER_MESSAGE[] = "Your OpenGL version is not sufficient to run this application.";
const char MESSAGE_FONT[] = "Marker Felt";
constexpr float MESSAGE_SIZE = 32.0f;

// Floating-point textures (either extension) and OpenGL 2.0, as the view's GLEW set-up found them.
bool DriverSuffices() {
    return (GLEW_ARB_texture_float || GLEW_ATI_texture_float) && GLEW_VERSION_2_0;
}

}  // namespace

HelloWorld::~HelloWorld() {
    CC_SAFE_RELEASE(glErrorLabel);
    CC_SAFE_RELEASE(mixer);
    CC_SAFE_RELEASE(table);
    CC_SAFE_RELEASE(modalLayer);
    delete envLayer;
    delete giLayer;
    delete flasher1Layer;
    delete flasher2Layer;
}

CCScene* HelloWorld::scene() {
    CCScene* scene = CCScene::create();
    HelloWorld* layer = HelloWorld::create();
    if (scene != nullptr && layer != nullptr) {
        scene->addChild(layer);
    }
    return scene;
}

void HelloWorld::prefetchPictures() {
    // A table run shows the table's maps, not the demo's.
    if (RunTable() == nullptr) {
        PrefetchLightMaps();
    }
    for (const char* picture : SCENE_PICTURES) {
        CCTextureCache::sharedTextureCache()->prefetchImage(picture);
    }
}

HelloWorld* HelloWorld::create() {
    HelloWorld* layer = new HelloWorld();
    return AutoreleasedIfInitialised(layer, layer->init());
}

bool HelloWorld::init() {
    if (!CCLayer::init()) {
        return false;
    }

    newsPanel.Reset();
    envLayer = nullptr;
    giLayer = nullptr;
    flasher1Layer = nullptr;
    flasher2Layer = nullptr;
    mixer = nullptr;

    // The two large pictures decode on workers while the light maps load, unless the program
    // started them already; their sprites below upload the finished pictures.
    prefetchPictures();

    addLinkButtons();

    visibleSize = CCDirector::sharedDirector()->getVisibleSize();

    if (DriverSuffices() && RunTable() != nullptr) {
        DropPrefetchedLightMaps();  // none are wanted (none are started for a table)
        buildTableScene();
        if (RunTableRefused()) {
            return true;  // the run ends before anything is shown
        }
    } else if (DriverSuffices()) {
        buildLightingScene();
    } else {
        // No lighting will be made: the maps' early decodes are not wanted.
        DropPrefetchedLightMaps();
        // The label's lower edge stands one label height above the middle.
        showMessageLabel(DRIVER_MESSAGE, ccp(0.5f, -1.0f));
    }

    // A missing picture leaves the cover plain black; the engine logs the file name.
    splash = CCSprite::create(SPLASH_IMAGE);
    if (splash != nullptr) {
        splash->setPosition(visibleSize.width * 0.5f, visibleSize.height * 0.5f);
    }

    setUpNewsPanelVeil();

    splashCover = CCLayerColor::create(ccc4(0, 0, 0, 255));
    addChild(splashCover, SPLASH_Z_ORDER);

    setUpNewsPanel();

    if (splash != nullptr) {
        const float pictureHeight = splash->getContentSize().height;
        if (pictureHeight > 0.0f) {
            splash->setScale(visibleSize.height / pictureHeight);
        }
        splashCover->addChild(splash);
    }

    splashTime = SPLASH_SECONDS;

    scheduleUpdate();
    setTouchEnabled(true);

    sendNewsRequest(NewsBannerAddress().c_str());

    // A picture the set-up did not ask for after all (no sliders on an insufficient driver, the
    // rest of a slider whose track failed, the indicator of a missing panel) is not kept decoded.
    for (const char* picture : SCENE_PICTURES) {
        CCTextureCache::sharedTextureCache()->dropPrefetch(picture);
    }

    return true;
}

void HelloWorld::update(float dt) {
    updateNewsIndicator(dt);

    const SPLASH_STEP splashStep = SplashStep(splashTime, dt);
    splashTime = splashStep.timeLeft;
    if (splashStep.ends) {
        // The splash picture is shown once: its texture leaves the cache with the sprite (the
        // panel picture stays, showing the news again uses it). The sprite goes first, so that
        // the cache, which holds the texture until then, lets go of it last: the start-up's
        // freed memory is handed back with it.
        CCTexture2D* splashTexture = splash != nullptr ? splash->getTexture() : nullptr;
        removeChild(splashCover, true);
        if (splashTexture != nullptr) {
            CCTextureCache::sharedTextureCache()->removeTexture(splashTexture);
        }
        splashCover = nullptr;
        splash = nullptr;
        if (mixer != nullptr) {
            addChild(mixer, MIXER_Z_ORDER);
        } else if (table != nullptr) {
            addChild(table->GetMixer(), MIXER_Z_ORDER);
        }
        MarkInfoSeen();
    }

    if (envLayer != nullptr) {
        updateLighting(dt);
    } else if (table != nullptr) {
        updateTable(dt);
    }
}

void HelloWorld::showMessageLabel(const char* text, const CCPoint& anchor) {
    glErrorLabel = CCLabelTTF::create(text, MESSAGE_FONT, MESSAGE_SIZE);
    if (glErrorLabel == nullptr) {
        return;
    }
    glErrorLabel->retain();
    glErrorLabel->setAnchorPoint(anchor);
    glErrorLabel->setPosition(visibleSize.width * 0.5f, visibleSize.height * 0.5f);
    addChild(glErrorLabel, CONTROLS_Z_ORDER);
}
