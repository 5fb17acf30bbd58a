// The view's icon set: the pictures are decoded here, in the room that reads images, and handed
// to the view (platform), which gives them to the window.
#include <string>

#include "engine/base/CCLog.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/render/CCImage.h"

namespace cc {

namespace {
// The icon set of a resource, largest first.
const int kIconSizes[] = {256, 96, 48, 32, 24, 16};
}  // namespace

void CCEGLView::setIconResource(int resource) {
    if (!m_window) {
        return;
    }
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    for (int size : kIconSizes) {
        const std::string name =
            "icons/" + std::to_string(resource) + "/icon_" + std::to_string(size) + ".png";
        const std::string path = files->fullPathForFilename(name.c_str());
        if (!files->isFileExist(path)) {
            continue;
        }
        CCImage* image = new CCImage();
        const bool used = image->initWithImageFile(path.c_str()) &&
                          setIconPicture(image->getData(), image->getWidth(), image->getHeight(),
                                         image->hasAlpha());
        image->release();
        if (used) {
            return;
        }
        CCLog("CCEGLView: icon %s could not be used", path.c_str());
    }
    CCLog("CCEGLView: no icon found for resource %d (icons/%d/icon_<size>.png)", resource,
          resource);
}

}  // namespace cc
