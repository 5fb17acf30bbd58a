// The news panel's pieces, built on a host layer that owns the handlers: the veil, the panel
// picture with its close hot spot and activity indicator, the indicator's turn, and the banner
// button made from a downloaded picture.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"
#include "news/NewsPanelGeometry.h"
#include "news/SceneOrder.h"

namespace cc {
class CCMenu;
class CCMenuItem;
class CCNode;
class CCImage;
class CCSprite;
}  // namespace cc
class MODAL_LAYER;

constexpr int NEWS_CLOSE_MENU_Z_ORDER = 1;
// One turn per second.
constexpr float NEWS_INDICATOR_DEGREES_PER_SECOND = 360.0f;

extern const char NEWS_BACKGROUND_IMAGE[];  // "bg_news_zarim.png"
extern const char NEWS_INDICATOR_IMAGE[];   // "activity-indicator.png"

// Landscape windows: the picture's height is NEWS_BACKGROUND_HEIGHT_FRACTION of the window
// height; square and portrait windows: its width is the window width. 0 for a picture without
// size.
float NewsBackgroundScale(const cc::CCSize& windowSize, const cc::CCSize& backgroundSize);
// The close hot spot's size and centre in the panel picture's own (unscaled) coordinates.
cc::CCSize NewsCloseSpotSize(float contentScaleFactor);
cc::CCPoint NewsCloseSpotPosition(float contentScaleFactor);
// fmod(angle + 360 x dt, 360) in single precision.
float NextIndicatorAngle(float angle, float dt);

// The veil, black at alpha 128, added to the host at NEWS_VEIL_Z_ORDER; the panel goes on it.
// The caller owns the returned creation reference.
MODAL_LAYER* CreateNewsVeil(cc::CCNode* host);

struct NEWS_PANEL_PARTS {
    cc::CCSprite* background = nullptr;  // child of the veil
    cc::CCMenu* closeMenu = nullptr;     // child of the background
    cc::CCMenuItem* closeSpot = nullptr;
    cc::CCSprite* indicator = nullptr;  // child of the background; null without its picture
};

// The panel on the veil: the picture centred in the visible size and scaled to the window,
// the close hot spot calling target->closeHandler, the indicator in the picture's centre. A
// missing panel picture is replaced by an empty sprite of the picture's size, so that the close
// hot spot still sits where it belongs and the panel can be closed.
NEWS_PANEL_PARTS BuildNewsPanel(MODAL_LAYER* veil, cc::CCObject* target,
                                cc::SEL_MenuHandler closeHandler);

// The banner's own bounds, checked from the picture's header before anything is decoded (an early
// reject) and again by the decoder on the size it parses itself; other pictures have only the
// image decoder's general bounds.
constexpr int NEWS_BANNER_MAX_SIDE = 4096;
constexpr std::size_t NEWS_BANNER_MAX_DECODED_BYTES = 64u * 1024u * 1024u;  // at 4 bytes a pixel

// The width and height a PNG, JPEG or TIFF header announces; false when the data is none of
// these or the header cannot be read.
bool ReadPictureSize(const std::vector<char>& data, int* width, int* height);

// A downloaded banner body after decoding, which runs off the main thread.
struct NEWS_BANNER_PICTURE {
    enum VERDICT { DECODED, NOT_DECODABLE, TOO_LARGE };
    VERDICT verdict = NOT_DECODABLE;
    int width = 0;  // from the header, also when too large
    int height = 0;
    cc::CCImage* image = nullptr;  // decoded pixels, one reference owned here

    NEWS_BANNER_PICTURE() = default;
    ~NEWS_BANNER_PICTURE();
    NEWS_BANNER_PICTURE(const NEWS_BANNER_PICTURE&) = delete;
    NEWS_BANNER_PICTURE& operator=(const NEWS_BANNER_PICTURE&) = delete;
};

// The response handler's decoding, safe on any thread given the picture limit taken on the thread
// that runs SDL video (CCImage::maxPicturePixels; 0 takes it on the calling thread): it touches
// no shared engine object. Refuses a picture whose header is over the banner bounds without
// decoding it (TOO_LARGE), else decodes the body (format found from its first bytes) within the
// same bounds: a decoder that parses a larger size fails (NOT_DECODABLE, its log line says why).
std::shared_ptr<NEWS_BANNER_PICTURE> DecodeNewsBanner(const std::vector<char>& body,
                                                      unsigned long long maxPixels = 0);

// The scale that fits a banner of this content size into the banner area of the panel picture
// (in the picture's own coordinates at this content scale): at most 1.
float NewsBannerScale(const cc::CCSize& bannerSize, float contentScaleFactor);

// The rest of the response handler, on the main thread: makes the texture and puts the banner menu,
// calling target->pressHandler, in the centre of the background, scaled to fit the banner area.
// Null, with nothing changed, when the picture was not decoded or gives no texture.
cc::CCMenu* PlaceNewsBanner(cc::CCSprite* background, const NEWS_BANNER_PICTURE& picture,
                            cc::CCObject* target, cc::SEL_MenuHandler pressHandler);
