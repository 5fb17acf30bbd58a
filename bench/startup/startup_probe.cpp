// A preload for the start-up bench: the moments of the program's start-up on the monotonic clock
// (the one Python's time.monotonic reads), written to $STARTUP_PROBE_REPORT when the first frame
// has been swapped, one "key value" per line (seconds). What it times: the preload's start
// (just before main), the window's creation and the context's, every half-float texture call
// (the light maps: first start, last end, time inside), the large 8-bit texture uploads (the
// splash and the news panel) and the first present: a swap, or a copy of the back buffer to the
// window (glXCopySubBufferMESA, handed out through SDL_GL_GetProcAddress), whichever comes first.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <GL/gl.h>
#include <dlfcn.h>

namespace {

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const double g_loaded = Now();
double g_windowBegin = 0;
double g_windowEnd = 0;
double g_contextEnd = 0;
double g_halfFirst = 0;
double g_halfLast = 0;
double g_halfInside = 0;
int g_halfCalls = 0;
constexpr int kLargeSlots = 4;
struct Large {
    double start, seconds;
    int width, height;
    unsigned format;
};
Large g_large[kLargeSlots];
int g_largeCount = 0;
std::atomic<bool> g_reported{false};
constexpr long kLargePixels = 1000000;

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Note(GLenum type, GLenum format, GLsizei width, GLsizei height, double start, double end) {
    if (type == 0x140B /* GL_HALF_FLOAT_ARB */) {
        if (g_halfCalls++ == 0) {
            g_halfFirst = start;
        }
        g_halfLast = end;
        g_halfInside += end - start;
    } else if (type == GL_UNSIGNED_BYTE && static_cast<long>(width) * height >= kLargePixels &&
               g_largeCount < kLargeSlots) {
        g_large[g_largeCount++] = {start, end - start, width, height, format};
    }
}

void Report(double swapEnd) {
    const char* path = std::getenv("STARTUP_PROBE_REPORT");
    if (path == nullptr || g_reported.exchange(true)) {
        return;
    }
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        return;
    }
    std::fprintf(out, "loaded %.6f\nwindow_begin %.6f\nwindow_end %.6f\ncontext_end %.6f\n",
                 g_loaded, g_windowBegin, g_windowEnd, g_contextEnd);
    std::fprintf(out, "half_first %.6f\nhalf_last %.6f\nhalf_inside %.6f\nhalf_calls %d\n",
                 g_halfFirst, g_halfLast, g_halfInside, g_halfCalls);
    for (int i = 0; i < g_largeCount; ++i) {
        std::fprintf(out, "large%d %.6f %.6f %d %d 0x%x\n", i, g_large[i].start, g_large[i].seconds,
                     g_large[i].width, g_large[i].height, g_large[i].format);
    }
    std::fprintf(out, "first_swap %.6f\n", swapEnd);
    std::fclose(out);
}

using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);
CopySubBuffer g_realCopySubBuffer = nullptr;

void TimedCopySubBuffer(void* display, unsigned long drawable, int x, int y, int w, int h) {
    g_realCopySubBuffer(display, drawable, x, y, w, h);
    Report(Now());
}

}  // namespace

extern "C" {

struct SDL_Window;

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, unsigned flags) {
    static auto next =
        Next<SDL_Window* (*)(const char*, int, int, int, int, unsigned)>("SDL_CreateWindow");
    if (g_windowBegin == 0) {
        g_windowBegin = Now();
    }
    SDL_Window* window = next(title, x, y, w, h, flags);
    if (g_windowEnd == 0) {
        g_windowEnd = Now();
    }
    return window;
}

void* SDL_GL_CreateContext(SDL_Window* window) {
    static auto next = Next<void* (*)(SDL_Window*)>("SDL_GL_CreateContext");
    void* context = next(window);
    if (g_contextEnd == 0) {
        g_contextEnd = Now();
    }
    return context;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static auto next = Next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    next(window);
    Report(Now());
}

void* SDL_GL_GetProcAddress(const char* name) {
    static auto next = Next<void* (*)(const char*)>("SDL_GL_GetProcAddress");
    void* function = next(name);
    if (function != nullptr && std::strcmp(name, "glXCopySubBufferMESA") == 0) {
        g_realCopySubBuffer = reinterpret_cast<CopySubBuffer>(function);
        return reinterpret_cast<void*>(TimedCopySubBuffer);
    }
    return function;
}

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
    static auto next =
        Next<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>(
            "glTexImage2D");
    const double start = Now();
    next(target, level, internalFormat, width, height, border, format, type, pixels);
    Note(type, format, width, height, start, Now());
}

void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* pixels) {
    static auto next =
        Next<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>(
            "glTexSubImage2D");
    const double start = Now();
    next(target, level, x, y, width, height, format, type, pixels);
    Note(type, format, width, height, start, Now());
}

}  // extern "C"
