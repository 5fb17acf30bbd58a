// Heap allocations per frame of the mixing node: the global operator new and delete are replaced
// by counting versions, the node is drawn many times (through visit, as the director does, and
// through draw alone), and a plain engine sprite drawn the same way is the reference.
// Prints; never fails. Run under a display: xvfb-run -a bench-mixer-alloc [draws]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include <GL/glew.h>

#include "allocation_counter.h"
#include "bench_window.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCEGLView.h"
#include "engine/render/CCTexture2D.h"
#include "lighting/MixerSprite.h"

using namespace cc;

namespace {

struct Count {
    long long allocations;
    long long frees;
};

template <typename Draw>
Count CountDraws(int draws, Draw draw) {
    draw();  // the first draw may set up lazily; steady frames are what counts
    glFinish();
    const long long a0 = allocation_counter::allocations.load(),
                    f0 = allocation_counter::frees.load();
    for (int i = 0; i < draws; ++i) {
        draw();
    }
    glFinish();
    return {allocation_counter::allocations.load() - a0, allocation_counter::frees.load() - f0};
}

void Print(const char* what, const Count& count, int draws) {
    std::printf("  %-28s %10.4f allocations/draw  %10.4f frees/draw  (%lld / %lld in %d draws)\n",
                what, double(count.allocations) / draws, double(count.frees) / draws,
                count.allocations, count.frees, draws);
}

}  // namespace

int main(int argc, char** argv) {
    const int draws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    if (bench_window::open("bench-mixer-alloc", 256, 256) == nullptr) {
        return 1;
    }
    CCDirector::sharedDirector()->setProjection(kCCDirectorProjection2D);

    std::vector<unsigned short> halfGrey(64 * 64 * 3, 0x3800);  // 0.5 as a half float
    CCTexture2D* textures[4];
    for (CCTexture2D*& texture : textures) {
        texture = new CCTexture2D();
        texture->initWithData(halfGrey.data(), kCCTexture2DPixelFormat_RGB16F, 64, 64,
                              CCSize(64, 64));
    }
    // Construction allocates (node, sprite, program): shows that the counting hook is live.
    const long long beforeConstruction = allocation_counter::allocations.load();
    MIXER_SPRITE* mixer = new MIXER_SPRITE(textures[0]);
    for (int i = 1; i < 4; ++i) {
        mixer->AddTexture(textures[i]);
    }
    const long long constructionAllocations =
        allocation_counter::allocations.load() - beforeConstruction;
    mixer->setPosition(128, 128);
    CCSprite* sprite = CCSprite::createWithTexture(textures[0]);
    sprite->retain();
    sprite->setPosition(CCPoint(128, 128));

    float level = 0.0f;
    const Count mixerVisit = CountDraws(draws, [&] {
        level = level > 1.0f ? 0.0f
                             : level + 0.001f;  // intensities change every frame, as in the scene
        mixer->SetIntensity(textures[1], level);
        mixer->visit();
    });
    const Count mixerDraw = CountDraws(draws, [&] { mixer->draw(); });
    const Count spriteVisit = CountDraws(draws, [&] { sprite->visit(); });

    std::printf("mixer-alloc: heap allocations per draw, %d draws each\n", draws);
    Print("MIXER_SPRITE visit", mixerVisit, draws);
    Print("MIXER_SPRITE draw", mixerDraw, draws);
    Print("CCSprite visit (reference)", spriteVisit, draws);
    std::printf("  (constructing the node took %lld allocations, so the counter is live)\n",
                constructionAllocations);

    sprite->release();
    mixer->release();
    for (CCTexture2D* texture : textures) {
        texture->release();
    }
    CCEGLView::destroySharedOpenGLView();
    return 0;
}
