// The first-run flag's write, shared by the program's start (before its notice) and the end of
// the splash.
#include "lighting/UserDefaultKeys.h"

#include "engine/platform/CCUserDefault.h"

using namespace cc;

bool MarkInfoSeen() {
    CCUserDefault* userDefault = CCUserDefault::sharedUserDefault();
    if (userDefault->getBoolForKey(SEEN_INFO_KEY, false)) {
        return false;
    }
    userDefault->setBoolForKey(SEEN_INFO_KEY, true);
    userDefault->flush();
    return true;
}
