// The news panel: its construction, the indicator's turn, the banner from a downloaded picture,
// and NEWS_PANEL, which runs them: the download with its retries and the showing and hiding.
#include "news/NewsPanel.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/base/CCLog.h"
#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCMenu.h"
#include "engine/nodes/CCMenuItem.h"
#include "engine/nodes/CCSprite.h"
#include "engine/render/CCImage.h"
#include "engine/render/CCTexture2D.h"
#include "news/ModalLayer.h"

using namespace cc;

const char NEWS_BACKGROUND_IMAGE[] = "bg_news_zarim.png";
const char NEWS_INDICATOR_IMAGE[] = "activity-indicator.png";

namespace {
const ccColor4B NEWS_VEIL_COLOUR = {0, 0, 0, 128};
}  // namespace

float NewsBackgroundScale(const CCSize& windowSize, const CCSize& backgroundSize) {
    if (windowSize.height < windowSize.width) {
        return backgroundSize.height > 0.0f
                   ? windowSize.height * NEWS_BACKGROUND_HEIGHT_FRACTION / backgroundSize.height
                   : 0.0f;
    }
    return backgroundSize.width > 0.0f ? windowSize.width / backgroundSize.width : 0.0f;
}

CCSize NewsCloseSpotSize(float contentScaleFactor) {
    return CCSize(NEWS_CLOSE_SPOT_SIZE / contentScaleFactor,
                  NEWS_CLOSE_SPOT_SIZE / contentScaleFactor);
}

CCPoint NewsCloseSpotPosition(float contentScaleFactor) {
    return CCPoint(NEWS_CLOSE_SPOT_X / contentScaleFactor, NEWS_CLOSE_SPOT_Y / contentScaleFactor);
}

float NextIndicatorAngle(float angle, float dt) {
    return static_cast<float>(std::fmod(angle + NEWS_INDICATOR_DEGREES_PER_SECOND * dt, 360.0f));
}

MODAL_LAYER* CreateNewsVeil(CCNode* host) {
    MODAL_LAYER* veil = new MODAL_LAYER(NEWS_VEIL_COLOUR);
    host->addChild(veil, NEWS_VEIL_Z_ORDER);
    return veil;
}

NEWS_PANEL_PARTS BuildNewsPanel(MODAL_LAYER* veil, CCObject* target, SEL_MenuHandler closeHandler) {
    CCDirector* director = CCDirector::sharedDirector();
    const float csf = director->getContentScaleFactor();
    const CCSize visibleSize = director->getVisibleSize();
    const CCSize winSize = director->getWinSize();
    NEWS_PANEL_PARTS parts;

    parts.background = CCSprite::create(NEWS_BACKGROUND_IMAGE);
    if (parts.background == nullptr) {
        // The engine has logged the missing picture.
        parts.background = CCSprite::create();
        parts.background->setContentSize(
            CCSize(NEWS_BACKGROUND_WIDTH / csf, NEWS_BACKGROUND_HEIGHT / csf));
    }
    CCSprite* background = parts.background;
    background->setPosition(visibleSize.width * 0.5f, visibleSize.height * 0.5f);
    background->setScale(NewsBackgroundScale(winSize, background->getContentSize()));
    veil->addChild(background);

    parts.closeSpot = CCMenuItem::create(target, closeHandler);
    parts.closeSpot->setContentSize(NewsCloseSpotSize(csf));
    parts.closeSpot->setAnchorPoint(CCPoint(0.5f, 0.5f));
    parts.closeMenu = CCMenu::create(parts.closeSpot, NULL);
    parts.closeMenu->setPosition(0.0f, 0.0f);
    parts.closeMenu->setTouchPriority(NEWS_MENU_TOUCH_PRIORITY);
    background->addChild(parts.closeMenu, NEWS_CLOSE_MENU_Z_ORDER);
    parts.closeSpot->setPosition(NewsCloseSpotPosition(csf));

    const CCSize backgroundSize = background->getContentSize();
    parts.indicator = CCSprite::create(NEWS_INDICATOR_IMAGE);
    if (parts.indicator != nullptr) {
        parts.indicator->setPosition(backgroundSize.width * 0.5f, backgroundSize.height * 0.5f);
        background->addChild(parts.indicator);
    }
    return parts;
}

// A picture within the side bound is within the byte bound, so the decoder's side check holds
// both.
static_assert(static_cast<unsigned long long>(NEWS_BANNER_MAX_SIDE) * NEWS_BANNER_MAX_SIDE * 4 <=
                  NEWS_BANNER_MAX_DECODED_BYTES,
              "the banner's side bound must imply its byte bound");

namespace {

unsigned bigEndian(const unsigned char* bytes, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

unsigned tiffNumber(const unsigned char* bytes, int count, bool littleEndian) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
        value |= static_cast<unsigned>(bytes[littleEndian ? i : count - 1 - i]) << (8 * i);
    }
    return value;
}

bool readPngSize(const unsigned char* bytes, std::size_t size, unsigned* width, unsigned* height) {
    // Signature, then the IHDR chunk: length, type, width, height.
    if (size < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return false;
    }
    *width = bigEndian(bytes + 16, 4);
    *height = bigEndian(bytes + 20, 4);
    return true;
}

bool readJpegSize(const unsigned char* bytes, std::size_t size, unsigned* width, unsigned* height) {
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF) {
            return false;
        }
        const unsigned char marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // markers without a length
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) {
            return false;  // end of picture or scan data before any frame header
        }
        const std::size_t length = bigEndian(bytes + at + 2, 2);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > size || length < 7) {
                return false;
            }
            *height = bigEndian(bytes + at + 5, 2);
            *width = bigEndian(bytes + at + 7, 2);
            return true;
        }
        if (length < 2) {
            return false;
        }
        at += 2 + length;
    }
    return false;
}

bool readTiffSize(const unsigned char* bytes, std::size_t size, unsigned* width, unsigned* height) {
    if (size < 8) {
        return false;
    }
    const bool little = bytes[0] == 'I';
    const std::size_t directory = tiffNumber(bytes + 4, 4, little);
    if (directory > size || size - directory < 2) {
        return false;
    }
    const unsigned entries = tiffNumber(bytes + directory, 2, little);
    bool haveWidth = false;
    bool haveHeight = false;
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + 12 * static_cast<std::size_t>(i);
        if (entry + 12 > size) {
            return false;
        }
        const unsigned tag = tiffNumber(bytes + entry, 2, little);
        const unsigned type = tiffNumber(bytes + entry + 2, 2, little);
        if (tag != 256 && tag != 257) {
            continue;
        }
        const unsigned value = type == 3   ? tiffNumber(bytes + entry + 8, 2, little)
                               : type == 4 ? tiffNumber(bytes + entry + 8, 4, little)
                                           : 0;
        if (tag == 256) {
            *width = value;
            haveWidth = true;
        } else {
            *height = value;
            haveHeight = true;
        }
    }
    return haveWidth && haveHeight;
}

}  // namespace

bool ReadPictureSize(const std::vector<char>& data, int* width, int* height) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = data.size();
    static const unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned w = 0;
    unsigned h = 0;
    bool found = false;
    if (size > 8 && std::memcmp(bytes, PNG_SIGNATURE, 8) == 0) {
        found = readPngSize(bytes, size, &w, &h);
    } else if (size > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        found = readJpegSize(bytes, size, &w, &h);
    } else if (size > 2 &&
               ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))) {
        found = readTiffSize(bytes, size, &w, &h);
    }
    if (!found || w > static_cast<unsigned>(INT_MAX) || h > static_cast<unsigned>(INT_MAX)) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

NEWS_BANNER_PICTURE::~NEWS_BANNER_PICTURE() {
    CC_SAFE_RELEASE(image);
}

std::shared_ptr<NEWS_BANNER_PICTURE> DecodeNewsBanner(const std::vector<char>& body,
                                                      const std::atomic<bool>* cancel) {
    auto picture = std::make_shared<NEWS_BANNER_PICTURE>();
    if (body.empty() || body.size() > static_cast<std::size_t>(INT_MAX) ||
        !ReadPictureSize(body, &picture->width, &picture->height)) {
        return picture;
    }
    const unsigned long long pixels = static_cast<unsigned long long>(picture->width) *
                                      static_cast<unsigned long long>(picture->height);
    if (picture->width > NEWS_BANNER_MAX_SIDE || picture->height > NEWS_BANNER_MAX_SIDE ||
        pixels * 4 > NEWS_BANNER_MAX_DECODED_BYTES) {
        picture->verdict = NEWS_BANNER_PICTURE::TOO_LARGE;
        return picture;
    }
    // The header walk above is only an early reject that names the banner's bounds; the bound
    // that holds is the decoder's, on the size it parses itself (a file may announce one size to
    // a walk and another to the decoder, e.g. with a repeated tag).
    if (cancel != nullptr) {
        // The download's own decode, on the HTTP worker: one that takes long shows in the log.
        CCLog("Decoding the news banner: %dx%d", picture->width, picture->height);
    }
    CCImage* image = new CCImage();
    image->setMaxPictureSide(NEWS_BANNER_MAX_SIDE);
    // An opaque banner uploads as a copy, without the driver's conversion on the main thread.
    image->setPadOpaquePixels(true);
    image->setCancelFlag(cancel);
    if (image->initWithImageData(body.data(), static_cast<int>(body.size()))) {
        picture->image = image;
        picture->verdict = NEWS_BANNER_PICTURE::DECODED;
        // The texture's rows too, at the size the banner is shown at: the main thread only
        // uploads them, a band at a time.
        PrepareNewsBannerRows(picture.get(), true);
    } else {
        image->release();
    }
    return picture;
}

bool PrepareNewsBannerRows(NEWS_BANNER_PICTURE* picture, bool fitToArea) {
    const CCImage* image = picture->image;
    if (image == nullptr || image->getData() == nullptr || image->getWidth() <= 0 ||
        image->getHeight() <= 0) {
        return false;
    }
    const int width = image->getWidth();
    const int height = image->getHeight();
    const int bytesPerPixel = image->getBytesPerPixel();
    const bool alpha = image->hasAlpha();
    // The scale at which the banner is shown: the content scale cancels out of it.
    const double scale = fitToArea
                             ? std::min({1.0, static_cast<double>(NEWS_BANNER_AREA_WIDTH) / width,
                                         static_cast<double>(NEWS_BANNER_AREA_HEIGHT) / height})
                             : 1.0;
    // Rounded up (a whisker of rounding error aside), so that the texture is never smaller than
    // the banner on screen and the banner's own scale stays at most 1.
    const int outWidth =
        std::max(1, std::min(width, static_cast<int>(std::ceil(width * scale - 1e-6))));
    const int outHeight =
        std::max(1, std::min(height, static_cast<int>(std::ceil(height * scale - 1e-6))));
    const unsigned char* source = image->getData();
    std::vector<unsigned char> rows(static_cast<std::size_t>(outWidth) * outHeight * 4);
    // Each texel is the mean of the picture's pixels whose centres fall in its footprint (at
    // least one: the picture is never enlarged); colours premultiplied before they are mixed.
    for (int y = 0; y < outHeight; ++y) {
        const int y0 = static_cast<int>(static_cast<long long>(y) * height / outHeight);
        const int y1 =
            std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * height / outHeight));
        for (int x = 0; x < outWidth; ++x) {
            const int x0 = static_cast<int>(static_cast<long long>(x) * width / outWidth);
            const int x1 = std::max(
                x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * width / outWidth));
            unsigned long long sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const unsigned char* row =
                    source + (static_cast<std::size_t>(sy) * width + x0) * bytesPerPixel;
                for (int sx = x0; sx < x1; ++sx, row += bytesPerPixel) {
                    const unsigned a = alpha ? row[3] : 255u;
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += alpha ? (row[c] * a + 127) / 255 : row[c];
                    }
                    sum[3] += a;
                }
            }
            const unsigned long long count = static_cast<unsigned long long>(y1 - y0) * (x1 - x0);
            unsigned char* out = rows.data() + (static_cast<std::size_t>(y) * outWidth + x) * 4;
            for (int c = 0; c < 4; ++c) {
                out[c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
            }
        }
    }
    picture->rows = std::move(rows);
    picture->rowsWidth = outWidth;
    picture->rowsHeight = outHeight;
    picture->opaque = !alpha;
    return true;
}

float NewsBannerScale(const CCSize& bannerSize, float contentScaleFactor) {
    if (bannerSize.width <= 0.0f || bannerSize.height <= 0.0f) {
        return 1.0f;
    }
    const float widthScale = NEWS_BANNER_AREA_WIDTH / contentScaleFactor / bannerSize.width;
    const float heightScale = NEWS_BANNER_AREA_HEIGHT / contentScaleFactor / bannerSize.height;
    return std::min(1.0f, std::min(widthScale, heightScale));
}

CCMenu* PlaceNewsBanner(CCSprite* background, CCTexture2D* texture, const CCSize& pictureSize,
                        CCObject* target, SEL_MenuHandler pressHandler) {
    if (background == nullptr || texture == nullptr) {
        return nullptr;
    }
    CCSprite* sprite = CCSprite::create();
    if (sprite == nullptr || !sprite->initWithTexture(texture)) {
        return nullptr;
    }
    CCMenuItemSprite* item = CCMenuItemSprite::create(sprite, sprite, sprite, target, pressHandler);
    // The picture's own size and scale give the banner's size on screen; a texture already
    // reduced towards it makes up the rest with its own scale, per axis, so the banner covers
    // exactly what the whole picture would.
    const float csf = CCDirector::sharedDirector()->getContentScaleFactor();
    const CCSize pictureContent(pictureSize.width / csf, pictureSize.height / csf);
    const float scale = NewsBannerScale(pictureContent, csf);
    const CCSize content = item->getContentSize();
    if (content.width == pictureContent.width && content.height == pictureContent.height) {
        item->setScale(scale);
    } else if (content.width > 0.0f && content.height > 0.0f) {
        item->setScaleX(
            static_cast<float>(static_cast<double>(pictureContent.width) * scale / content.width));
        item->setScaleY(static_cast<float>(static_cast<double>(pictureContent.height) * scale /
                                           content.height));
    }
    CCMenu* menu = CCMenu::create(item, NULL);
    menu->setPosition(0.0f, 0.0f);
    menu->setTouchPriority(NEWS_MENU_TOUCH_PRIORITY);
    const CCSize backgroundSize = background->getContentSize();
    menu->setPosition(backgroundSize.width * 0.5f, backgroundSize.height * 0.5f);
    background->addChild(menu);
    return menu;
}

NEWS_PANEL::NEWS_PANEL(CCLayer* host, const NEWS_PANEL_STATE& state,
                       const NEWS_PANEL_HANDLERS& handlers)
    : m_host(host), m_state(state), m_handlers(handlers) {}

void NEWS_PANEL::Reset() {
    m_state.indicatorAngle = 0.0f;
    m_state.indicator = nullptr;
    m_state.downloading = false;
}

void NEWS_PANEL::SetUpVeil() {
    m_state.veil = CreateNewsVeil(m_host);
}

void NEWS_PANEL::SetUpPanel() {
    if (m_state.veil == nullptr) {
        return;
    }
    const NEWS_PANEL_PARTS parts = BuildNewsPanel(m_state.veil, m_host, m_handlers.close);
    m_state.background = parts.background;
    m_state.indicator = parts.indicator;
    m_state.downloading = true;
}

void NEWS_PANEL::Show() {
    // The veil blocks the info button while it is shown; this guard only keeps a direct call
    // from adding it twice. The veil returns at the z-order it was first given.
    if (m_state.veil != nullptr && m_state.veil->getParent() == nullptr) {
        m_host->addChild(m_state.veil);
    }
}

void NEWS_PANEL::Hide() {
    if (m_state.veil != nullptr) {
        m_host->removeChild(m_state.veil);
    }
}

void NEWS_PANEL::Step(float dt) {
    if (!m_state.downloading) {
        return;
    }
    m_state.indicatorAngle = NextIndicatorAngle(m_state.indicatorAngle, dt);
    if (m_state.indicator != nullptr) {
        m_state.indicator->setRotation(m_state.indicatorAngle);
    }
    stepUpload();
    sendDueRetry();
}

void NEWS_PANEL::stepUpload() {
    if (m_upload == nullptr) {
        return;
    }
    const auto deadline = BANDED_UPLOAD::Clock::now() +
                          std::chrono::duration_cast<BANDED_UPLOAD::Clock::duration>(
                              std::chrono::duration<double>(NEWS_BANNER_UPLOAD_BUDGET_SECONDS));
    if (!m_upload->Step(deadline, m_uploadBandsPerStep)) {
        if (m_upload->Failed()) {
            m_upload.reset();  // stalled: the indicator keeps turning, nothing more is requested
        }
        return;
    }
    CCTexture2D* texture = m_upload->TakeTexture();
    m_upload.reset();
    // What initWithImage would have recorded for the picture: premultiplied, or opaque.
    texture->setPictureTraits(!m_bannerOpaque, m_bannerOpaque);
    CCMenu* banner = PlaceNewsBanner(m_state.background, texture, m_bannerPictureSize, m_host,
                                     m_handlers.bannerPressed);
    texture->release();  // the banner's sprite holds it
    if (banner == nullptr) {
        return;  // stalled
    }
    if (m_state.indicator != nullptr && m_state.background != nullptr) {
        m_state.background->removeChild(m_state.indicator, false);
    }
    m_state.indicator = nullptr;
    m_state.downloading = false;
}

void NEWS_PANEL::sendDueRetry() {
    std::string url;
    if (m_retry.TakeDue(&url)) {
        SendRequest(url.c_str());
    }
}

void NEWS_PANEL::SendRequest(const char* url) {
    CCHttpRequest* request = new CCHttpRequest();
    request->setUrl(url);
    request->setRequestType(CCHttpRequest::kHttpGet);
    request->setResponseCallback(m_host, m_handlers.responseArrived);
    request->setTag(url);
    // The picture is checked and decoded on the client's worker, so that the frame loop never
    // waits for it; only the texture is made on the main thread.
    // A decode still running when the program ends is cancelled, so quitting never waits for it.
    request->setBodyDecoder([](const std::vector<char>& body,
                               const std::atomic<bool>& cancelled) -> std::shared_ptr<void> {
        return DecodeNewsBanner(body, &cancelled);
    });
    CCHttpClient::getInstance()->send(request);
    request->release();
}

void NEWS_PANEL::TakeResponse(CCHttpResponse* response) {
    if (response == nullptr) {
        return;
    }
    const char* tag = response->getHttpRequest() ? response->getHttpRequest()->getTag() : "";
    if (tag[0] != '\0') {
        CCLog("%s completed", tag);
    }
    // The retry needs the address after the response (and its request) may be gone.
    const std::string address = tag;
    CCLog("response code: %d, tag = %s", response->getResponseCode(), address.c_str());

    if (!response->isSucceed()) {
        CCLog("response failed code");
        CCLog("error buffer: %s", response->getErrorBuffer());
        CCLog("For now we just resend the request");
        // One new attempt per failure: the first at once, the later ones after a growing wait
        // (sent from the indicator step).
        m_retry.Schedule(address);
        sendDueRetry();
        return;
    }

    if (response->getResponseData()->empty()) {
        return;  // stalled
    }
    const auto picture = std::static_pointer_cast<NEWS_BANNER_PICTURE>(response->getDecodedBody());
    if (picture == nullptr) {
        return;  // stalled
    }
    if (picture->verdict == NEWS_BANNER_PICTURE::TOO_LARGE) {
        CCLog("Banner refused: %dx%d is over the limit of %d pixels a side and %u MB decoded",
              picture->width, picture->height, NEWS_BANNER_MAX_SIDE,
              static_cast<unsigned>(NEWS_BANNER_MAX_DECODED_BYTES / (1024u * 1024u)));
        return;  // stalled
    }
    if (picture->verdict != NEWS_BANNER_PICTURE::DECODED || m_state.background == nullptr ||
        m_upload != nullptr) {
        return;  // stalled
    }
    // A picture decoded elsewhere than on the download's worker has no rows yet.
    if (picture->rows.empty() && !PrepareNewsBannerRows(picture.get(), false)) {
        return;  // stalled
    }
    // The rows go up over the next indicator steps; the banner is placed once all are up, so no
    // frame shows part of it, and the indicator turns on until then.
    m_bannerPictureSize = CCSize(static_cast<float>(picture->image->getWidth()),
                                 static_cast<float>(picture->image->getHeight()));
    m_bannerOpaque = picture->opaque;
    m_upload = std::make_unique<BANDED_UPLOAD>(
        std::move(picture->rows), kCCTexture2DPixelFormat_RGBA8888,
        static_cast<unsigned int>(picture->rowsWidth),
        static_cast<unsigned int>(picture->rowsHeight), kCCTexture2DPixelFormat_RGBA8888);
}
