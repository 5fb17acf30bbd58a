// The scene layer's news panel, banner download, browser launch and link buttons: the panel's
// operations hand over to its NEWS_PANEL.
#include "engine/extensions/CCHttpClient.h"
#include "lighting/HelloWorld.h"
#include "lighting/ScenePictures.h"
#include "news/Browser.h"
#include "news/LinkButtons.h"
#include "news/NewsAddresses.h"
#include "news/NewsSite.h"

using namespace cc;

// Connects the link buttons and the news panel to the scene layer through thin forwarding methods.
// A button's handler either opens an address through openUrl or shows the panel, whose state lives
// in newsPanel and not here. HTTP replies come back through onHttpRequestCompleted and go on to
// that same panel.
void HelloWorld::addLinkButtons() {
    addLinkButton(HOME_BUTTON_IMAGE, LINK_BUTTON_TOP_RIGHT, 0, 0,
                  menu_selector(HelloWorld::openHomePage));
    addLinkButton(FACEBOOK_BUTTON_IMAGE, LINK_BUTTON_TOP_RIGHT, 160, 224,
                  menu_selector(HelloWorld::openFacebookPage));
    // Shares the 224 offset with the button above and differs only in x, 160 against 32, so the
    // two sit 128 apart in one row.
    addLinkButton(TWITTER_BUTTON_IMAGE, LINK_BUTTON_TOP_RIGHT, 32, 224,
                  menu_selector(HelloWorld::openTwitterPage));
    addLinkButton(NEWS_BUTTON_IMAGE, LINK_BUTTON_TOP_LEFT, 0, 0,
                  menu_selector(HelloWorld::showNews));
}

void HelloWorld::addLinkButton(const char* image, int corner, float x, float y,
                               SEL_MenuHandler handler) {
    // The layer goes in twice, the second time paired with the handler, so the handler must be a
    // method of this class.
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
    newsPanel.Show();
}

void HelloWorld::setUpNewsPanelVeil() {
    newsPanel.SetUpVeil();
}

void HelloWorld::setUpNewsPanel() {
    newsPanel.SetUpPanel();
}

void HelloWorld::updateNewsIndicator(float dt) {
    newsPanel.Step(dt);
}

void HelloWorld::sendNewsRequest(const char* url) {
    newsPanel.SendRequest(url);
}

void HelloWorld::onHttpRequestCompleted(CCNode* sender, void* data) {
    (void)sender;
    // The cast is unchecked, so this callback may only be registered for HTTP requests.
    newsPanel.TakeResponse(static_cast<CCHttpResponse*>(data));
}

void HelloWorld::openUrl(const char* url) {
    OpenUrlInBrowser(url);
}

void HelloWorld::openNewsLink(CCObject* sender) {
    (void)sender;
    // The temporary address lives until openUrl returns, so the pointer must not be kept beyond
    // that call.
    openUrl(NewsPageAddress().c_str());
    newsPanel.Hide();
}

void HelloWorld::closeNews(CCObject* sender) {
    (void)sender;
    newsPanel.Hide();
}
