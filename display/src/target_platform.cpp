// The running application's target platform.
#include "display/target_platform.h"

using namespace cc;

// Looks the application object up on each call and keeps nothing, so the answer follows whichever
// application exists at that moment.
TargetPlatform CurrentTargetPlatform() {
    CCApplication* application = CCApplication::sharedApplication();
    return application != nullptr ? application->getTargetPlatform() : kTargetLinux;
}
