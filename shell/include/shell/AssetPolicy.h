// Which folder of pre-scaled assets the program loads from, chosen from the desktop's height.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/CCString.h"
#include "shell/AssetHeights.h"

// The smallest table entry at least as tall as the desktop in pixels: the top entry for anything
// taller, the bottom entry for anything smaller.
std::uint32_t ChooseAssetHeight();
// The decimal text of ChooseAssetHeight(), autoreleased.
cc::CCString* AssetFolderName();
// This run's asset folder: AssetFolderName() as it is at the first call, kept from then on, so
// that the entry (which starts the picture decodes before the window exists) and the delegate's
// launch (which adds the search path) read one choice. Main thread only.
const std::string& RunAssetFolder();
