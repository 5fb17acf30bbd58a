// The program's application object: the engine calls it once at launch and whenever the window
// is minimised or restored.
#pragma once

#include "engine/platform/CCApplication.h"

// Constructing it registers it as the engine's shared application; destroying it unregisters it.
class AppDelegate : private cc::CCApplication {
public:
    AppDelegate() = default;
    ~AppDelegate() override = default;

    // Design resolution = frame size (show-all), content scale 1, the asset folder as search
    // path, 2D projection, 60 frames per second, then the scene runs. Always true.
    bool applicationDidFinishLaunching() override;
    // Minimised: no frames and no updates until the foreground handler.
    void applicationDidEnterBackground() override;
    // Restored (or any other change to a normal window size): frames resume and the frame clock
    // restarts, so the paused time never reaches the scene.
    void applicationWillEnterForeground() override;
};
