// The engine's teardown order.
#include "engine/platform/EngineTeardown.h"

#include <algorithm>
#include <vector>

#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"

namespace cc {

namespace {
// PurgeEngine runs the stages in this order; the entry count also sizes the table in purgesOf, so
// every enumerator's value must stay below it.
constexpr TeardownStage kStages[] = {TeardownStage::kBackgroundWork, TeardownStage::kScene,
                                     TeardownStage::kTextures, TeardownStage::kShaderPrograms};
constexpr std::size_t kStageCount = sizeof(kStages) / sizeof(kStages[0]);

std::vector<void (*)()>& purgesOf(TeardownStage stage) {
    // Built on first use, so a registration made during another file's static initialisation still
    // finds its list constructed.
    static std::vector<void (*)()> purges[kStageCount];
    return purges[static_cast<std::size_t>(stage)];
}
}  // namespace

void RegisterTeardown(TeardownStage stage, void (*purge)()) {
    std::vector<void (*)()>& purges = purgesOf(stage);
    // Registering the same function again keeps its first position, so it runs once per pass.
    if (purge && std::find(purges.begin(), purges.end(), purge) == purges.end()) {
        purges.push_back(purge);
    }
}

void RunTeardownStage(TeardownStage stage) {
    // By index: a purge may register another (a purged object made afresh as it goes).
    std::vector<void (*)()>& purges = purgesOf(stage);
    // The list is not emptied, so running a stage again calls its purges again.
    for (std::size_t i = 0; i < purges.size(); ++i) {
        purges[i]();
    }
}

void PurgeEngine() {
    for (TeardownStage stage : kStages) {
        RunTeardownStage(stage);
    }
    // Destroyed only after the stages, so texture and shader purges run while the view still
    // exists.
    CCEGLView::destroySharedOpenGLView();
    CCFileUtils::purgeFileUtils();
}

}  // namespace cc
