// Which folder of pre-scaled assets the program loads from, chosen from the desktop's height.
#pragma once

#include <cstdint>

#include "engine/base/CCString.h"
#include "shell/AssetHeights.h"

// The smallest table entry at least as tall as the desktop in pixels: the top entry for anything
// taller, the bottom entry for anything smaller.
std::uint32_t ChooseAssetHeight();
// The decimal text of ChooseAssetHeight(), autoreleased.
cc::CCString* AssetFolderName();
