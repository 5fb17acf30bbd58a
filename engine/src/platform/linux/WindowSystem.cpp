// The window system beneath SDL on Linux: X11 and GLX. Under another SDL video driver (Wayland)
// every operation finds no X window and does nothing.
#include "platform/WindowSystem.h"

#include <atomic>
#include <cstring>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "engine/base/CCLog.h"

namespace cc {
namespace windowsystem {

namespace {

// The X display and window behind an SDL window, when it is an X11 one.
bool X11WindowOf(SDL_Window* window, Display** display, Window* xWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    *display = info.info.x11.display;
    *xWindow = info.info.x11.window;
    return true;
}

bool HasWindowManager(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    const bool present =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &remaining, &value) == Success &&
        count == 1;
    if (value) {
        XFree(value);
    }
    return present;
}

// SDL wakes its own event wait from other threads by sending an event to the window over a
// second connection of its own. When the window is destroyed before the server has handled such
// a wake-up, the server answers BadWindow on that connection, which is read only as SDL closes it
// at shutdown: through Xlib's default handler that would end a program that quit normally with
// exit code 1. So once a window has been destroyed, BadWindow is logged and passed over; any
// other error, or any error before, goes to the handler that was there before ours (Xlib's
// default: print and exit).
std::atomic<bool> g_aWindowWasDestroyed{false};
XErrorHandler g_previousXErrorHandler = nullptr;

int LateXErrorHandler(Display* display, XErrorEvent* error) {
    if (g_aWindowWasDestroyed.load() && error->error_code == BadWindow) {
        CCLog("X error passed over after the window closed: BadWindow (request %d, resource 0x%lx)",
              error->request_code, error->resourceid);
        return 0;
    }
    return g_previousXErrorHandler ? g_previousXErrorHandler(display, error) : 0;
}

// X errors of one request, caught instead of ending the program: the driver's buffer may lag a
// new window size for a moment, and a copy beyond it is refused.
int g_xErrors = 0;
int CountXError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

}  // namespace

// SDL keeps the handler it finds when its video starts and puts it back at shutdown, before it
// closes its connections; so ours goes in first, once.
void prepareVideo() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        g_previousXErrorHandler = XSetErrorHandler(LateXErrorHandler);
    }
}

void noteWindowDestroyed() {
    g_aWindowWasDestroyed.store(true);
}

// Keys pressed between the map and SDL's focus request would be lost otherwise.
void giveFocusToPointer(SDL_Window* window, bool onlyIfFocusedWindowIs) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!X11WindowOf(window, &display, &xWindow) || HasWindowManager(display)) {
        return;
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window from = onlyIfFocusedWindowIs ? xWindow : None;
    if (focus == from) {
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
}

// SDL hands a move or resize of the hidden window to the X server and returns. Mapping the
// window before the server has applied it would show it, however briefly, at its old geometry,
// so the first show waits until the server reports the geometry asked for. Without a window
// manager one round trip suffices; a window manager may apply it later (its ConfigureNotify),
// which the bounded wait allows for.
void waitUntilPlaced(SDL_Window* window, int x, int y, int width, int height) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!X11WindowOf(window, &display, &xWindow)) {
        return;
    }
    constexpr Uint32 kLimitMs = 1000;
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        XSync(display, False);
        XWindowAttributes attributes{};
        Window child = 0;
        int rootX = 0, rootY = 0;
        if (XGetWindowAttributes(display, xWindow, &attributes) &&
            XTranslateCoordinates(display, xWindow, attributes.root, 0, 0, &rootX, &rootY,
                                  &child) &&
            attributes.width == width && attributes.height == height && rootX == x && rootY == y) {
            return;
        }
        if (SDL_GetTicks() - start >= kLimitMs) {
            CCLog("CCEGLView: the window is at %dx%d%+d%+d, not %dx%d%+d%+d, after %u ms",
                  attributes.width, attributes.height, rootX, rootY, width, height, x, y,
                  static_cast<unsigned>(kLimitMs));
            return;
        }
        SDL_Delay(5);
    }
}

RegionPresenter findRegionPresenter(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!X11WindowOf(window, &display, &xWindow)) {
        return nullptr;
    }
    using QueryExtensions = const char* (*)(Display*, int);
    auto query =
        reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    const char* extensions = query ? query(display, DefaultScreen(display)) : nullptr;
    if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) {
        return nullptr;
    }
    return reinterpret_cast<RegionPresenter>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
}

bool presentRegion(RegionPresenter presenter, SDL_Window* window, int x, int y, int width,
                   int height) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!presenter || width <= 0 || height <= 0 || !X11WindowOf(window, &display, &xWindow)) {
        return false;
    }
    g_xErrors = 0;
    XErrorHandler previous = XSetErrorHandler(CountXError);
    reinterpret_cast<void (*)(Display*, Window, int, int, int, int)>(presenter)(display, xWindow, x,
                                                                                y, width, height);
    XSync(display, False);
    XSetErrorHandler(previous);
    return g_xErrors == 0;
}

}  // namespace windowsystem
}  // namespace cc
