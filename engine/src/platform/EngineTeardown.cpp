// The engine's teardown order.
#include "engine/platform/EngineTeardown.h"

#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCDirector.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/render/CCGLProgram.h"
#include "engine/render/CCTextureCache.h"

namespace cc {

void PurgeEngine() {
    CCHttpClient::destroyInstance();
    CCDirector::purgeSharedDirector();
    CCTextureCache::purgeSharedTextureCache();
    CCShaderCache::purgeSharedShaderCache();
    CCEGLView::destroySharedOpenGLView();
    CCFileUtils::purgeFileUtils();
}

}  // namespace cc
