// The scene layer's news panel, banner download, browser launch and link buttons.
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCMenu.h"
#include "engine/nodes/CCSprite.h"
#include "engine/render/CCImage.h"
#include "lighting/HelloWorld.h"
#include "news/Browser.h"
#include "news/LinkButtons.h"
#include "news/ModalLayer.h"
#include "news/NewsAddresses.h"
#include "news/NewsPanel.h"

using namespace cc;

void HelloWorld::addLinkButtons() {
    addLinkButton("btn_logo_zarim.png", LINK_BUTTON_TOP_RIGHT, 0, 0,
                  menu_selector(HelloWorld::openHomePage));
    addLinkButton("btn_facebook_zarim.png", LINK_BUTTON_TOP_RIGHT, 160, 224,
                  menu_selector(HelloWorld::openFacebookPage));
    addLinkButton("btn_twitter_zarim.png", LINK_BUTTON_TOP_RIGHT, 32, 224,
                  menu_selector(HelloWorld::openTwitterPage));
    addLinkButton("btn_info_zarim.png", LINK_BUTTON_TOP_LEFT, 0, 0,
                  menu_selector(HelloWorld::showNews));
}

void HelloWorld::addLinkButton(const char* image, int corner, float x, float y,
                               SEL_MenuHandler handler) {
    AddLinkButtonMenu(this, image, corner, x, y, this, handler);
}

void HelloWorld::openHomePage(CCObject* sender) {
    (void)sender;
    openUrl(HOME_PAGE_URL);
}

void HelloWorld::openFacebookPage(CCObject* sender) {
    (void)sender;
    openUrl(FACEBOOK_PAGE_URL);
}

void HelloWorld::openTwitterPage(CCObject* sender) {
    (void)sender;
    openUrl(TWITTER_PAGE_URL);
}

void HelloWorld::showNews(CCObject* sender) {
    (void)sender;
    // The veil blocks the info button while it is shown; this guard only keeps a direct call
    // from adding it twice. The veil returns at the z-order it was first given.
    if (modalLayer != nullptr && modalLayer->getParent() == nullptr) {
        addChild(modalLayer);
    }
}

void HelloWorld::setUpNewsPanelVeil() {
    modalLayer = CreateNewsVeil(this);
}

void HelloWorld::setUpNewsPanel() {
    if (modalLayer == nullptr) {
        return;
    }
    const NEWS_PANEL_PARTS parts =
        BuildNewsPanel(modalLayer, this, menu_selector(HelloWorld::closeNews));
    newsBackground = parts.background;
    activityIndicator = parts.indicator;
    newsDownloading = true;
}

void HelloWorld::updateNewsIndicator(float dt) {
    if (!newsDownloading) {
        return;
    }
    indicatorAngle = NextIndicatorAngle(indicatorAngle, dt);
    if (activityIndicator != nullptr) {
        activityIndicator->setRotation(indicatorAngle);
    }
    sendDueNewsRetry();
}

void HelloWorld::sendDueNewsRetry() {
    std::string url;
    if (newsRetry.TakeDue(&url)) {
        sendNewsRequest(url.c_str());
    }
}

void HelloWorld::sendNewsRequest(const char* url) {
    CCHttpRequest* request = new CCHttpRequest();
    request->setUrl(url);
    request->setRequestType(CCHttpRequest::kHttpGet);
    // The request holds a reference on this layer until it is destroyed, so a late response
    // never reaches a destroyed layer.
    request->setResponseCallback(this, callfuncND_selector(HelloWorld::onHttpRequestCompleted));
    request->setTag(url);
    // The picture is checked and decoded on the client's worker, so that the frame loop never
    // waits for it; only the texture is made on the main thread.
    request->setBodyDecoder([](const std::vector<char>& body) -> std::shared_ptr<void> {
        return DecodeNewsBanner(body);
    });
    CCHttpClient::getInstance()->send(request);
    request->release();
}

void HelloWorld::onHttpRequestCompleted(CCNode* sender, void* data) {
    (void)sender;
    CCHttpResponse* response = static_cast<CCHttpResponse*>(data);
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
        newsRetry.Schedule(address);
        sendDueNewsRetry();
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
    CCMenu* banner =
        PlaceNewsBanner(newsBackground, *picture, this, menu_selector(HelloWorld::openNewsLink));
    if (banner == nullptr) {
        return;  // stalled: the indicator keeps turning, nothing more is requested
    }
    if (activityIndicator != nullptr && newsBackground != nullptr) {
        newsBackground->removeChild(activityIndicator, false);
    }
    activityIndicator = nullptr;
    newsDownloading = false;
}

void HelloWorld::openUrl(const char* url) {
    OpenUrlInBrowser(url);
}

void HelloWorld::openNewsLink(CCObject* sender) {
    (void)sender;
    openUrl(NEWS_LINK_URL);
    if (modalLayer != nullptr) {
        removeChild(modalLayer);
    }
}

void HelloWorld::closeNews(CCObject* sender) {
    (void)sender;
    if (modalLayer != nullptr) {
        removeChild(modalLayer);
    }
}
