// The application delegate's launch, background and foreground handlers.
#include "shell/AppDelegate.h"

#include "engine/base/FrameRate.h"
#include "engine/nodes/CCDirector.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "lighting/HelloWorld.h"
#include "lighting/TableRun.h"
#include "shell/AssetPolicy.h"

using namespace cc;

// Connects the director to the engine's view, sets up size, assets and timing, and hands over the
// scene; the other two handlers stop and restart the director's frames. The asset folder joins the
// search path before HelloWorld::scene() builds anything.
bool AppDelegate::applicationDidFinishLaunching() {
    CCDirector* director = CCDirector::sharedDirector();
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    director->setOpenGLView(view);

    // Design size equals frame size, so a 1920x1080 frame gives one design unit per pixel.
    const CCSize frameSize = view->getFrameSize();
    view->setDesignResolutionSize(frameSize.width, frameSize.height, kResolutionShowAll);
    director->setContentScaleFactor(1.0f);

    CCFileUtils::sharedFileUtils()->addSearchPath(RunAssetFolder().c_str());

    director->setProjection(kCCDirectorProjection2D);
    director->setAnimationInterval(kFrameIntervalSeconds);

    // This must precede the check below, which reads the outcome of building the scene.
    director->runWithScene(HelloWorld::scene());
    // A table the scene could not load ends the run before its window shows.
    return !RunTableRefused();
}

void AppDelegate::applicationDidEnterBackground() {
    CCDirector::sharedDirector()->stopAnimation();
}

void AppDelegate::applicationWillEnterForeground() {
    CCDirector::sharedDirector()->startAnimation();
}
