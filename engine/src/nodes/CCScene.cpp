// The scene: the window-sized root node the director runs.
#include "engine/nodes/CCScene.h"

#include "engine/nodes/CCDirector.h"

namespace cc {

CCScene::CCScene() {
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
}

CCScene* CCScene::create() {
    CCScene* scene = new CCScene();
    return AutoreleasedIfInitialised(scene, scene->init());
}

bool CCScene::init() {
    setContentSize(CCDirector::sharedDirector()->getWinSize());
    return true;
}

}  // namespace cc
