// The asset folder policy: the desktop height (in pixels) picks one of the prepared folders.
#include "shell/AssetPolicy.h"

#include <string>

#include "display/display_interface.h"

using namespace cc;

namespace {
// The height of a windowed run's window; 0 for a run that covers the monitor.
std::uint32_t g_windowHeight = 0;
}  // namespace

std::uint32_t AssetHeightFor(float height) {
    // Walk down the table while the entries still cover the height; the last one that did wins.
    std::uint32_t candidate = ASSET_HEIGHTS[0];
    for (std::uint32_t entry : ASSET_HEIGHTS) {
        if (static_cast<float>(entry) < height) {
            break;
        }
        candidate = entry;
    }
    return candidate;
}

std::uint32_t ChooseAssetHeight() {
    DISPLAY_INTERFACE* display = GetDisplay();
    const float desktopHeight = display->GetDesktopSize().y;
    return AssetHeightFor(display->PointsToPixels(desktopHeight));
}

void SizeAssetsForWindow(std::uint32_t windowHeight) {
    g_windowHeight = windowHeight;
}

CCString* AssetFolderName() {
    return CCString::createWithFormat("%u", static_cast<unsigned>(ChooseAssetHeight()));
}

const std::string& RunAssetFolder() {
    static const std::string folder =
        g_windowHeight > 0 ? std::to_string(AssetHeightFor(static_cast<float>(g_windowHeight)))
                           : std::string(AssetFolderName()->getCString());
    return folder;
}
