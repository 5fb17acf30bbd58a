// The engine's window for a bench that draws: `width` x `height` pixels, the design size the
// same (one point per pixel), and the director drawing into it.
#pragma once

#include <cstdio>

#include "engine/nodes/CCDirector.h"
#include "engine/platform/CCEGLView.h"

namespace bench_window {

// The window, or null with "BENCH: no GL window: REASON" on stderr when none can be made.
inline cc::CCEGLView* open(const char* bench, int width, int height) {
    cc::CCEGLView* view = cc::CCEGLView::sharedOpenGLView();
    if (view == nullptr) {
        std::fprintf(stderr, "%s: no GL window: %s\n", bench, cc::CCEGLView::lastCreationError());
        return nullptr;
    }
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                  cc::kResolutionShowAll);
    cc::CCDirector::sharedDirector()->setOpenGLView(view);
    return view;
}

}  // namespace bench_window
