// The asset folder policy: the desktop height (in pixels) picks one of the prepared folders.
#include "shell/AssetPolicy.h"

#include "display/display_interface.h"

using namespace cc;

std::uint32_t ChooseAssetHeight() {
    DISPLAY_INTERFACE* display = GetDisplay();
    const float desktopHeight = display->GetDesktopSize().y;
    const float height = display->PointsToPixels(desktopHeight);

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

CCString* AssetFolderName() {
    return CCString::createWithFormat("%u", static_cast<unsigned>(ChooseAssetHeight()));
}

const std::string& RunAssetFolder() {
    static const std::string folder = AssetFolderName()->getCString();
    return folder;
}
