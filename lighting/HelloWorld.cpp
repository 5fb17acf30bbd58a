// The scene layer's scene and factory, its set-up order, the per-frame step, the splash and the
// driver check.
#include "lighting/HelloWorld.h"

#include <GL/glew.h>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLabelTTF.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCUserDefault.h"
#include "lighting/LightLayer.h"
#include "lighting/MixerSprite.h"

using namespace cc;

namespace {

constexpr float SPLASH_SECONDS = 2.0f;
constexpr int MIXER_Z_ORDER = 0;
constexpr int CONTROLS_Z_ORDER = 1;
constexpr int SPLASH_Z_ORDER = 3;
const char SEEN_INFO_KEY[] = "seen_info";
const char DRIVER_MESSAGE[] = "Your OpenGL version is not sufficient to run this application.";
const char DRIVER_MESSAGE_FONT[] = "Marker Felt";
constexpr float DRIVER_MESSAGE_SIZE = 32.0f;

// Floating-point textures (either extension) and OpenGL 2.0, as the view's GLEW set-up found them.
bool DriverSuffices() {
    return (GLEW_ARB_texture_float || GLEW_ATI_texture_float) && GLEW_VERSION_2_0;
}

}  // namespace

HelloWorld::~HelloWorld() {
    CC_SAFE_RELEASE(glErrorLabel);
    CC_SAFE_RELEASE(mixer);
    // modalLayer: its creation reference is released here together with the news panel code.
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

HelloWorld* HelloWorld::create() {
    HelloWorld* layer = new HelloWorld();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool HelloWorld::init() {
    if (!CCLayer::init()) {
        return false;
    }

    indicatorAngle = 0.0f;
    envLayer = nullptr;
    giLayer = nullptr;
    flasher1Layer = nullptr;
    flasher2Layer = nullptr;
    mixer = nullptr;
    activityIndicator = nullptr;
    newsDownloading = false;

    // link buttons

    visibleSize = CCDirector::sharedDirector()->getVisibleSize();

    if (DriverSuffices()) {
        buildLightingScene();
    } else {
        glErrorLabel = CCLabelTTF::create(DRIVER_MESSAGE, DRIVER_MESSAGE_FONT, DRIVER_MESSAGE_SIZE);
        if (glErrorLabel != nullptr) {
            glErrorLabel->retain();
            // The label's lower edge stands one label height above its position.
            glErrorLabel->setAnchorPoint(ccp(0.5f, -1.0f));
            glErrorLabel->setPosition(visibleSize.width * 0.5f, visibleSize.height * 0.5f);
            addChild(glErrorLabel, CONTROLS_Z_ORDER);
        }
    }

    // A missing picture leaves the cover plain black; the engine logs the file name.
    splash = CCSprite::create("splash.png");
    if (splash != nullptr) {
        splash->setPosition(visibleSize.width * 0.5f, visibleSize.height * 0.5f);
    }

    // news panel veil

    splashCover = CCLayerColor::create(ccc4(0, 0, 0, 255));
    addChild(splashCover, SPLASH_Z_ORDER);

    // news panel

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

    // news request

    return true;
}

void HelloWorld::update(float dt) {
    // news indicator

    if (splashTime > 0.0f) {
        splashTime -= dt;
        if (splashTime <= 0.0f) {
            removeChild(splashCover, true);
            splashCover = nullptr;
            splash = nullptr;
            if (mixer != nullptr) {
                addChild(mixer, MIXER_Z_ORDER);
            }
            CCUserDefault* userDefault = CCUserDefault::sharedUserDefault();
            if (!userDefault->getBoolForKey(SEEN_INFO_KEY, false)) {
                userDefault->setBoolForKey(SEEN_INFO_KEY, true);
                userDefault->flush();
            }
        }
    }

    if (envLayer != nullptr) {
        updateLighting(dt);
    }
}

// Until the lighting controls define the flasher handler, presses that reach the layer change
// nothing; their strong definition replaces this weak one at link time.
__attribute__((weak)) void HelloWorld::ccTouchesBegan(CCSet* touches, CCEvent* event) {
    (void)touches;
    (void)event;
}
