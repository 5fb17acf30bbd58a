// The heights in pixels that have a folder of prepared assets each, strictly descending: the
// program picks one of them by the desktop's height, the asset tool makes one folder per entry.
// No includes: the tool uses it without the engine.
#pragma once

constexpr unsigned ASSET_HEIGHT_COUNT = 13;
constexpr unsigned ASSET_HEIGHTS[ASSET_HEIGHT_COUNT] = {2560, 1920, 1800, 1600, 1440, 1200, 1080,
                                                        1050, 900,  800,  768,  720,  600};
