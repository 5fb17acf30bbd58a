// Heap allocations per frame in the scene layer's lighting step: the global operator new and
// delete are replaced by counting versions, the lighting of a real scene layer (generated light
// maps, both sliders) is stepped many frames with the sliders moving and the flashers firing, and
// a step that allocates one small vector per frame is the reference that shows the hook counts.
// Prints; never fails. Run under a display: xvfb-run -a bench-lighting-alloc [frames]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "allocation_counter.h"
#include "bench_window.h"
#include "engine/base/CCObject.h"
#include "engine/base/CCSet.h"
#include "engine/extensions/CCControlSlider.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCTouch.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "lighting/HelloWorld.h"

using namespace cc;

namespace {

// Opens the lighting step and the sliders of the scene layer.
class LIGHTING_BENCH_LAYER : public HelloWorld {
public:
    using HelloWorld::envLayer;
    using HelloWorld::envSlider;
    using HelloWorld::giSlider;
    using HelloWorld::updateLighting;
    void Prepare() {
        CCLayer::init();
        visibleSize = CCDirector::sharedDirector()->getVisibleSize();
    }
};

template <typename Step>
double AllocationsPerFrame(int frames, Step step) {
    const long long before = allocation_counter::allocations.load();
    for (int i = 0; i < frames; ++i) {
        step(i);
    }
    return double(allocation_counter::allocations.load() - before) / frames;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    if (bench_window::open("bench-lighting-alloc", 1920, 1080) == nullptr) {
        return 1;
    }
    const char* assets = std::getenv("VELORIN_ASSET_DIR");
    CCFileUtils::sharedFileUtils()->setResourceRoot(assets != nullptr ? assets : BENCH_ASSET_DIR);
    CCFileUtils::sharedFileUtils()->addSearchPath("1080");

    LIGHTING_BENCH_LAYER* layer = new LIGHTING_BENCH_LAYER();
    layer->Prepare();
    layer->buildLightingScene();
    if (layer->envLayer == nullptr) {
        std::fprintf(stderr, "bench-lighting-alloc: the lighting could not be built\n");
        return 1;
    }
    // Presses are prepared outside the measured frames; only firing them is inside.
    CCSet* leftPress = new CCSet();
    CCTouch* touch = new CCTouch();
    touch->setTouchInfo(0, 300.0f, 500.0f);
    leftPress->addObject(touch);
    touch->release();

    const float frame = 1.0f / 60.0f;
    const double lighting = AllocationsPerFrame(frames, [&](int) { layer->updateLighting(frame); });
    const double withControls = AllocationsPerFrame(frames, [&](int i) {
        if (i % 10 == 0) {
            layer->ccTouchesBegan(leftPress, nullptr);
        }
        layer->envSlider->setValue(static_cast<float>(i % 100) / 100.0f);
        layer->giSlider->setValue(static_cast<float>((i + 50) % 100) / 100.0f);
        layer->updateLighting(frame);
    });
    volatile float sink = 0.0f;
    const double reference = AllocationsPerFrame(frames, [&](int i) {
        std::vector<float> levels(4, static_cast<float>(i));
        sink = sink + levels[3];
    });

    std::printf("bench-lighting-alloc: %d frames each (goal: 0 allocations per frame)\n", frames);
    std::printf("  %-56s %10.4f allocations/frame\n", "lighting step", lighting);
    std::printf("  %-56s %10.4f allocations/frame\n",
                "lighting step + slider moves + a press every 10 frames", withControls);
    std::printf("  %-56s %10.4f allocations/frame\n", "reference: one small vector per frame",
                reference);

    leftPress->release();
    layer->release();
    CCPoolManager::sharedPoolManager()->pop();
    CCDirector::purgeSharedDirector();
    CCEGLView::destroySharedOpenGLView();
    return 0;
}
