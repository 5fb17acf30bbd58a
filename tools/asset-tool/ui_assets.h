// The program's interface pictures (splash, sliders, buttons, news panel, icons, banner) and the
// demo site's pages.
#pragma once

#include <string>

#include "tools/asset-tool/raster.h"
#include "tools/asset-tool/text.h"

namespace assettool {

// News panel geometry: the program puts its close hot spot, 92 × 92 pixels, centred at
// (1284, 1267) measured from the picture's bottom-left corner.
constexpr int kNewsBackgroundWidth = 1400;
constexpr int kNewsBackgroundHeight = 1360;
constexpr int kCloseCentreX = 1284;
constexpr int kCloseCentreYFromBottom = 1267;
constexpr int kCloseSize = 92;
constexpr int kBannerWidth = 1000;
constexpr int kBannerHeight = 560;

// Splash: landscape, as tall as the folder's height (the program scales it to the screen height).
int splashWidth(int height);
Image makeSplash(int height, const Font& font);

// Sliders, buttons and indicator keep one pixel size in every folder: the program scales them by
// the visible width and lays them out in their own pixels.
Image makeSliderTrack();     // 600 × 48
Image makeSliderProgress();  // 600 × 48
Image makeSliderThumb();     // 72 × 72
Image makeActivityIndicator();
Image makeLogoButton(const Font& font);  // 300 × 210
Image makeShareButton();                 // 112 × 112, people mark
Image makeBubbleButton();                // 112 × 112, speech-bubble mark
Image makeInfoButton();                  // 112 × 112

Image makeNewsBackground(const Font& font);
Image makeIcon(int size, const Font& font);
Image makeNewsBanner(const Font& font);

std::string newsPageHtml();
std::string homePageHtml();
std::string facebookPageHtml();
std::string twitterPageHtml();

}  // namespace assettool
