// The first-run flag's write, shared by the program's start (before its notice) and the end of
// the splash.
#include "lighting/UserDefaultKeys.h"

#include "engine/platform/CCUserDefault.h"

using namespace cc;

namespace {
// Set once the notice could not be shown: the flag stays false for the rest of the run.
bool g_infoHeldBack = false;
}  // namespace

bool MarkInfoSeen() {
    if (g_infoHeldBack) {
        return false;
    }
    CCUserDefault* userDefault = CCUserDefault::sharedUserDefault();
    if (userDefault->getBoolForKey(SEEN_INFO_KEY, false)) {
        return false;
    }
    userDefault->setBoolForKey(SEEN_INFO_KEY, true);
    userDefault->flush();
    return true;
}

void ForgetInfoSeen() {
    g_infoHeldBack = true;
    CCUserDefault* userDefault = CCUserDefault::sharedUserDefault();
    userDefault->setBoolForKey(SEEN_INFO_KEY, false);
    userDefault->flush();
}
