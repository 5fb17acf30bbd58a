// The registration of the scene driver (main thread only).
#include "engine/platform/CCSceneDriver.h"

namespace cc {

namespace {
CCSceneDriver* g_current = nullptr;
}  // namespace

CCSceneDriver* CCSceneDriver::current() {
    return g_current;
}

void CCSceneDriver::setCurrent(CCSceneDriver* driver) {
    g_current = driver;
}

}  // namespace cc
