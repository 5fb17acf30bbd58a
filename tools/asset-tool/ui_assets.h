// The program's interface pictures (splash, sliders, buttons, news panel, icons, banner) and the
// demo site's pages.
#pragma once

#include <string>

#include "lighting/SliderGeometry.h"
#include "news/LinkButtonGeometry.h"
#include "news/NewsPanelGeometry.h"
#include "raster.h"
#include "text.h"

namespace assettool {

// News panel geometry, the program's own: the close mark goes where its close hot spot is.
constexpr int NEWS_PICTURE_WIDTH = static_cast<int>(NEWS_BACKGROUND_WIDTH);
constexpr int NEWS_PICTURE_HEIGHT = static_cast<int>(NEWS_BACKGROUND_HEIGHT);
constexpr int CLOSE_MARK_X = static_cast<int>(NEWS_CLOSE_SPOT_X);
constexpr int CLOSE_MARK_Y_FROM_BOTTOM = static_cast<int>(NEWS_CLOSE_SPOT_Y);
constexpr int BANNER_WIDTH = static_cast<int>(NEWS_BANNER_AREA_WIDTH);
constexpr int BANNER_HEIGHT = static_cast<int>(NEWS_BANNER_AREA_HEIGHT);

// Splash: landscape, as tall as the folder's height (the program scales it to the screen height).
int splashWidth(int height);
Image makeSplash(int height, const Font& font);

// Sliders, buttons and indicator keep one pixel size in every folder: the program scales them by
// the visible width and lays them out in their own pixels. The track and button sizes are the
// program's (SliderGeometry.h, LinkButtonGeometry.h).
Image makeSliderTrack();     // SLIDER_TRACK_WIDTH × SLIDER_TRACK_HEIGHT
Image makeSliderProgress();  // the same size as the track
Image makeSliderThumb();     // 72 × 72
Image makeActivityIndicator();
Image makeLogoButton(const Font& font);  // LOGO_BUTTON_PICTURE_WIDTH × ..._HEIGHT
// LINK_BUTTON_PICTURE_SIZE square: a people mark, a speech-bubble mark, an "i".
Image makeShareButton();
Image makeBubbleButton();
Image makeInfoButton();

Image makeNewsBackground(const Font& font);
Image makeIcon(int size, const Font& font);
// The program's icon as a scalable SVG document, drawn like makeIcon.
std::string makeIconSvg();
Image makeNewsBanner(const Font& font);

std::string newsPageHtml();
std::string homePageHtml();
std::string facebookPageHtml();
std::string twitterPageHtml();

}  // namespace assettool
