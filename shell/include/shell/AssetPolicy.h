// Which folder of pre-scaled assets the program loads from, chosen from the desktop's height.
#pragma once

#include <cstdint>

#include "engine/base/CCString.h"

// Heights in pixels with a folder of assets each, strictly descending.
constexpr std::uint32_t ASSET_HEIGHT_COUNT = 13;
extern const std::uint32_t ASSET_HEIGHTS[ASSET_HEIGHT_COUNT];

// The smallest table entry at least as tall as the desktop in pixels: the top entry for anything
// taller, the bottom entry for anything smaller.
std::uint32_t ChooseAssetHeight();
// The decimal text of ChooseAssetHeight(), autoreleased.
cc::CCString* AssetFolderName();
