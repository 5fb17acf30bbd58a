// The news panel: NEWS_PANEL, the one object that builds it, downloads its banner (with the
// retries), turns its indicator and shows and hides it, and the pieces it is made of: the veil,
// the panel picture with its close hot spot and activity indicator, the indicator's turn, and
// the banner button made from a downloaded picture.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"
#include "engine/base/FrameRate.h"
#include "engine/render/BandedUpload.h"
#include "news/NewsOrder.h"
#include "news/NewsPanelGeometry.h"
#include "news/NewsRetry.h"

namespace cc {
class CCHttpResponse;
class CCLayer;
class CCMenu;
class CCMenuItem;
class CCNode;
class CCImage;
class CCSprite;
class CCTexture2D;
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
    // The banner texture's rows, made off the main thread (PrepareNewsBannerRows): RGBA8888,
    // premultiplied when the picture has alpha, first row on top, rowsWidth x rowsHeight. Empty
    // until prepared.
    std::vector<unsigned char> rows;
    int rowsWidth = 0;
    int rowsHeight = 0;
    bool opaque = false;  // the picture has no alpha: every texel's alpha is 255

    NEWS_BANNER_PICTURE() = default;
    ~NEWS_BANNER_PICTURE();
    NEWS_BANNER_PICTURE(const NEWS_BANNER_PICTURE&) = delete;
    NEWS_BANNER_PICTURE& operator=(const NEWS_BANNER_PICTURE&) = delete;
};

// The response handler's decoding, safe on any thread: it touches no shared engine object (the
// picture limit is the engine's recorded one). Refuses a picture whose header is over the banner
// bounds without decoding it (TOO_LARGE), else decodes the body (format found from its first
// bytes) within the same bounds: a decoder that parses a larger size fails (NOT_DECODABLE, its
// log line says why). With a cancel flag (the download's decode on the HTTP worker), the decode
// of the pixels is announced by the line "Decoding the news banner: WxH" and gives up soon once
// *cancel becomes true (NOT_DECODABLE, "CCImage: ...: decode cancelled"); the flag must outlive
// the call.
std::shared_ptr<NEWS_BANNER_PICTURE> DecodeNewsBanner(const std::vector<char>& body,
                                                      const std::atomic<bool>* cancel = nullptr);

// The texture's rows of a decoded picture (picture->rows and their size), on any thread. With
// fitToArea, a picture larger than the banner area (in pixels) is reduced to the size it is shown
// at, a box filter over premultiplied texels, so that the main thread never uploads more than
// is ever seen; otherwise the rows keep the picture's size. False without decoded pixels.
bool PrepareNewsBannerRows(NEWS_BANNER_PICTURE* picture, bool fitToArea);

// The scale that fits a banner of this content size into the banner area of the panel picture
// (in the picture's own coordinates at this content scale): at most 1.
float NewsBannerScale(const cc::CCSize& bannerSize, float contentScaleFactor);

// The end of the banner's upload, on the main thread: puts the banner menu made from texture,
// calling target->pressHandler, in the centre of the background, shown at the size a picture of
// pictureSize pixels has once scaled to fit the banner area (the texture may be that picture
// already reduced). Null, with nothing changed, without a background or texture.
cc::CCMenu* PlaceNewsBanner(cc::CCSprite* background, cc::CCTexture2D* texture,
                            const cc::CCSize& pictureSize, cc::CCObject* target,
                            cc::SEL_MenuHandler pressHandler);

// The main thread's share of one frame for the banner's upload.
constexpr double NEWS_BANNER_UPLOAD_BUDGET_SECONDS = 0.25 * cc::kFrameIntervalSeconds;

// The news panel's state. Its host (the scene layer) keeps it in members of its own; these refer
// to them, and NEWS_PANEL is the one that changes them.
struct NEWS_PANEL_STATE {
    MODAL_LAYER*& veil;         // the host holds the creation reference
    cc::CCSprite*& background;  // child of the veil
    cc::CCSprite*& indicator;   // child of the background while the download is pending
    bool& downloading;          // from the panel's set-up until the banner is placed
    float& indicatorAngle;      // degrees
};

// The host's handlers that the panel's parts call, with the host as their target.
struct NEWS_PANEL_HANDLERS {
    cc::SEL_MenuHandler close;           // the close hot spot
    cc::SEL_MenuHandler bannerPressed;   // the banner
    cc::SEL_CallFuncND responseArrived;  // each news response, the CCHttpResponse as data
};

// The news panel's behaviour: its set-up on the host, the download and its retries, the
// indicator's turn, the banner's placement, and showing and hiding the panel. Main thread only.
class NEWS_PANEL {
public:
    // The host owns the panel, keeps its state and is the target of its handlers.
    NEWS_PANEL(cc::CCLayer* host, const NEWS_PANEL_STATE& state,
               const NEWS_PANEL_HANDLERS& handlers);
    NEWS_PANEL(const NEWS_PANEL&) = delete;
    NEWS_PANEL& operator=(const NEWS_PANEL&) = delete;

    // The state before the set-up: angle 0, no indicator, no download pending.
    void Reset();
    // The veil (CreateNewsVeil) on the host at NEWS_VEIL_Z_ORDER.
    void SetUpVeil();
    // The panel on the veil (BuildNewsPanel); the download is pending from here on. Nothing
    // without a veil.
    void SetUpPanel();
    // Puts the veil back on the host, at the z-order it was first given, unless it is there.
    void Show();
    // Takes the veil off the host (it stays alive: the host holds its reference).
    void Hide();
    // The indicator step: while the download is pending, turns the indicator by dt, uploads the
    // arrived banner's rows within NEWS_BANNER_UPLOAD_BUDGET_SECONDS and places the banner once
    // every row is up, and sends the retry whose back-off is over.
    void Step(float dt);
    // One GET of url; the host's responseArrived handler gets its response. The request holds a
    // reference on the host until it is destroyed, so a late response never reaches a destroyed
    // host.
    void SendRequest(const char* url);
    // The response handler's work: the log lines, the retry of a failure, the start of the
    // banner's upload (the indicator steps that follow finish it and put the banner in place of
    // the indicator), or the stall (the indicator turns on, nothing more is requested).
    void TakeResponse(cc::CCHttpResponse* response);
    // When a failed download tries again (tests set its clock and jitter).
    NEWS_RETRY& Retry() { return m_retry; }
    // True while an arrived banner's rows are still going up.
    bool Uploading() const { return m_upload != nullptr; }
    // The most bands of rows one indicator step uploads (tests count steps with it); unbounded
    // by default, the time budget alone bounds a step.
    void SetUploadBandsPerStep(unsigned int bands) { m_uploadBandsPerStep = bands; }

private:
    // Sends the retry that waited out its back-off, once it is due.
    void sendDueRetry();
    // One frame's share of the banner's upload; places the banner when it completes.
    void stepUpload();

    cc::CCLayer* m_host;  // owns this object
    NEWS_PANEL_STATE m_state;
    NEWS_PANEL_HANDLERS m_handlers;
    NEWS_RETRY m_retry;
    std::unique_ptr<cc::BANDED_UPLOAD> m_upload;  // the arrived banner until it is placed
    cc::CCSize m_bannerPictureSize;               // its picture's own size, pixels
    bool m_bannerOpaque = false;
    unsigned int m_uploadBandsPerStep = ~0u;
};
