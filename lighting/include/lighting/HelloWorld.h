// The program's one scene layer: the lit playfield with its sliders and flashers, the news panel,
// the link buttons, the two-second splash and the driver check. Its operations are spread over
// HelloWorld.cpp (scene, set-up order, per-frame step, splash), HelloWorldLighting.cpp (lighting
// controls and playfield fitting) and HelloWorldNews.cpp (news panel, banner download, links).
// The news panel's members are the layer's; their behaviour is newsPanel's (news/NewsPanel.h),
// which the news operations call.
#pragma once

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"
#include "engine/nodes/CCLayer.h"
#include "news/NewsPanel.h"

namespace cc {
class CCControlSlider;
class CCEvent;
class CCHttpRequest;
class CCLabelTTF;
class CCScene;
class CCSet;
class CCSprite;
// The slider's event mask; the slider header declares the same type.
typedef unsigned int CCControlEvent;
}  // namespace cc

class LIGHT_LAYER;
class MIXER_SPRITE;
class MODAL_LAYER;
class TABLE_LIGHTING;

class HelloWorld : public cc::CCLayer {
public:
    // Made by create(); public so that tests can build a layer without running init.
    HelloWorld() = default;
    // Releases the references held on glErrorLabel, mixer, table and modalLayer (each may be
    // null) and deletes the four light layers.
    ~HelloWorld() override;

    // The scene holding one layer (autoreleased); empty when the layer cannot be made.
    static cc::CCScene* scene();
    // Autoreleased, or null when init fails.
    static HelloWorld* create();
    // Starts decoding the splash picture and the news panel picture on worker threads, found as
    // the engine's file utilities find them now (init's sprites then take the decoded pictures):
    // the program calls it once the asset folder is a search path, before the window or the
    // scene exists, and init calls it again (a picture already decoding is not started twice).
    static void prefetchPictures();

    // Builds everything before the first frame; false only when CCLayer::init fails.
    bool init() override;
    // Per frame: the news indicator, the splash countdown, then the lighting (when it exists).
    void update(float dt) override;

    // Lighting controls and playfield fitting.
    void buildLightingScene();
    void fitToWindow(int width, int height);
    // A table of the user's own (RunTable()) in place of the demo's four light layers: its mixer,
    // one slider per slider layer and its flashers. When it cannot be loaded, the run is refused
    // (RunTableRefused()) and nothing of it exists.
    void buildTableScene();
    // One slider per slider layer of the table, laid out by the table's rule: the sliders the
    // table already has are moved to their places, the others made at their layers' values.
    // Called by buildTableScene and after a changed manifest changed the slider layers.
    void placeTableSliders();
    void sliderValueChanged(cc::CCObject* sender, cc::CCControlEvent event);
    // Presses no targeted delegate claimed fire the flashers by thirds of the window width.
    void ccTouchesBegan(cc::CCSet* touches, cc::CCEvent* event) override;

    // Link buttons in the top corners.
    void addLinkButtons();
    void addLinkButton(const char* image, int corner, float x, float y,
                       cc::SEL_MenuHandler handler);
    void openHomePage(cc::CCObject* sender);
    void openFacebookPage(cc::CCObject* sender);
    void openTwitterPage(cc::CCObject* sender);
    void showNews(cc::CCObject* sender);

    // News panel and banner download.
    void sendNewsRequest(const char* url);
    void onHttpRequestCompleted(cc::CCNode* sender, void* data);
    // Opens an address in the user's default browser; failures are ignored.
    void openUrl(const char* url);
    void openNewsLink(cc::CCObject* sender);
    void closeNews(cc::CCObject* sender);

    // What the layer holds, for inspection (its tests and benches): the layer keeps ownership,
    // and each part is null until it is made and after it is gone.
    cc::CCSprite* getSplash() const { return splash; }
    cc::CCLayerColor* getSplashCover() const { return splashCover; }
    float getSplashTime() const { return splashTime; }
    const cc::CCSize& getVisibleSize() const { return visibleSize; }
    MODAL_LAYER* getModalLayer() const { return modalLayer; }
    cc::CCLabelTTF* getGlErrorLabel() const { return glErrorLabel; }
    MIXER_SPRITE* getMixer() const { return mixer; }
    LIGHT_LAYER* getEnvLayer() const { return envLayer; }
    LIGHT_LAYER* getGiLayer() const { return giLayer; }
    LIGHT_LAYER* getFlasher1Layer() const { return flasher1Layer; }
    LIGHT_LAYER* getFlasher2Layer() const { return flasher2Layer; }
    cc::CCControlSlider* getEnvSlider() const { return envSlider; }
    cc::CCControlSlider* getGiSlider() const { return giSlider; }
    float getEnvSliderValue() const { return envSliderValue; }
    float getGiSliderValue() const { return giSliderValue; }
    TABLE_LIGHTING* getTable() const { return table; }

protected:
    // The indicator step of update: turns the activity indicator while the download is pending,
    // and starts a retry whose back-off is over.
    void updateNewsIndicator(float dt);
    // The lighting step of update: slider values and flasher ramps become the mixer's intensities.
    void updateLighting(float dt);
    // The same step for a table: its own update, then its sliders laid out again when a changed
    // manifest changed its slider layers (the sliders of layers that have none any more removed).
    void updateTable(float dt);
    // The news panel's modal veil, at NEWS_VEIL_Z_ORDER.
    void setUpNewsPanelVeil();
    // The panel on the veil: background, close hot spot, activity indicator.
    void setUpNewsPanel();
    // The one-line message shown in place of the lighting (insufficient driver, light maps that
    // cannot be loaded): glErrorLabel, retained, at the visible centre with the given anchor.
    void showMessageLabel(const char* text, const cc::CCPoint& anchor);

    // Members in their fixed order. Pointers to engine nodes are children of this layer (or of
    // one of its children) unless noted; the layer keeps them alive only where noted.
    cc::CCSprite* splash = nullptr;             // child of splashCover
    cc::CCSprite* newsBackground = nullptr;     // child of modalLayer
    cc::CCSprite* activityIndicator = nullptr;  // child of newsBackground while downloading
    bool newsDownloading = false;
    float indicatorAngle = 0.0f;              // degrees
    MODAL_LAYER* modalLayer = nullptr;        // the layer holds its creation reference
    cc::CCLayerColor* splashCover = nullptr;  // at SPLASH_Z_ORDER until the splash ends
    LIGHT_LAYER* envLayer = nullptr;          // owned; mixer slot 0
    LIGHT_LAYER* giLayer = nullptr;           // owned; mixer slot 1
    LIGHT_LAYER* flasher1Layer = nullptr;     // owned; mixer slot 2
    LIGHT_LAYER* flasher2Layer = nullptr;     // owned; mixer slot 3
    MIXER_SPRITE* mixer = nullptr;            // the layer holds its creation reference
    cc::CCControlSlider* envSlider = nullptr;
    cc::CCControlSlider* giSlider = nullptr;
    cc::CCLabelTTF* glErrorLabel = nullptr;  // the layer holds a reference
    float envSliderValue = 0.0f;             // 0.0 to 1.0
    float giSliderValue = 0.0f;              // 0.0 to 1.0
    float splashTime = 0.0f;                 // seconds of splash left; 2.0 after init
    cc::CCSize visibleSize;                  // the director's visible size, taken in init
    TABLE_LIGHTING* table = nullptr;  // a table run's lighting; the layer holds its reference
    // Works on the five news members above; its parts call this layer's news handlers.
    NEWS_PANEL newsPanel{
        this,
        {modalLayer, newsBackground, activityIndicator, newsDownloading, indicatorAngle},
        {menu_selector(HelloWorld::closeNews), menu_selector(HelloWorld::openNewsLink),
         callfuncND_selector(HelloWorld::onHttpRequestCompleted)}};
};
