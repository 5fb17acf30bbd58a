// The asset folder policy: the desktop height (in pixels) picks one of the prepared folders.
#include "shell/AssetPolicy.h"

#include "display/display_interface.h"

using namespace cc;

const std::uint32_t ASSET_HEIGHTS[ASSET_HEIGHT_COUNT] = {2560, 1920, 1800, 1600, 1440, 1200, 1080,
                                                         1050, 900,  800,  768,  720,  600};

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
