// Which folder of pre-scaled assets the program loads from, chosen from the desktop's height.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/CCString.h"
#include "shell/AssetHeights.h"

// The smallest table entry at least as tall as `height` pixels: the top entry for anything
// taller, the bottom entry for anything smaller.
std::uint32_t AssetHeightFor(float height);
// AssetHeightFor the desktop's height in pixels.
std::uint32_t ChooseAssetHeight();
// The decimal text of ChooseAssetHeight(), autoreleased.
cc::CCString* AssetFolderName();
// A windowed run (a frame that is not the desktop): its folder follows the window's height by the
// same rule as the desktop's. Called by the entry before the first RunAssetFolder.
void SizeAssetsForWindow(std::uint32_t windowHeight);
// This run's asset folder: AssetFolderName() (or the window's, see above) as it is at the first
// call, kept from then on, so that the entry (which starts the picture decodes before the window
// exists) and the delegate's launch (which adds the search path) read one choice. Main thread
// only.
const std::string& RunAssetFolder();
