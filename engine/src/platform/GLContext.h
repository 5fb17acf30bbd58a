// Whether the view's OpenGL context is current: the SDL view says so when it makes its context
// current and when it destroys it; everything that calls GL asks first. Private to the engine.
#pragma once

namespace cc {
namespace glcontext {

bool isCurrent();
void setCurrent(bool current);
// Counts the calls of setCurrent, so that state cached for one context (the render room's) is
// known to be stale in the next.
unsigned int generation();

}  // namespace glcontext
}  // namespace cc
