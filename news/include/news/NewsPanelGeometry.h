// The news panel picture's geometry, shared by the program (which puts its close hot spot there)
// and the asset tool (which draws the close mark there). Pixels of the picture at content scale
// 1, origin at the picture's bottom-left corner. No includes: the tool uses it without the engine.
#pragma once

constexpr float NEWS_CLOSE_SPOT_SIZE = 92.0f;
constexpr float NEWS_CLOSE_SPOT_X = 1284.0f;
constexpr float NEWS_CLOSE_SPOT_Y = 1267.0f;
// The panel picture's size; the program also uses it for a stand-in when the picture is missing.
constexpr float NEWS_BACKGROUND_WIDTH = 1400.0f;
constexpr float NEWS_BACKGROUND_HEIGHT = 1360.0f;
// The banner area in the middle of the picture: a downloaded banner larger than this is scaled
// down to fit (its touch area with it); a smaller one keeps its natural size.
constexpr float NEWS_BANNER_AREA_WIDTH = 1000.0f;
constexpr float NEWS_BANNER_AREA_HEIGHT = 560.0f;
// On a landscape window the picture is scaled to this fraction of the window's height (on a
// portrait one to the window's width), centred.
constexpr float NEWS_BACKGROUND_HEIGHT_FRACTION = 0.75f;
