// The flag of the view's current OpenGL context (main thread only).
#include "platform/GLContext.h"

namespace cc {
namespace glcontext {

namespace {
bool g_current = false;
unsigned int g_generation = 0;
}  // namespace

bool isCurrent() {
    return g_current;
}

void setCurrent(bool current) {
    g_current = current;
    ++g_generation;
}

unsigned int generation() {
    return g_generation;
}

}  // namespace glcontext
}  // namespace cc
