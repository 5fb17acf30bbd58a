// The window system beneath SDL on Linux: X11 and GLX. Under another SDL video driver (Wayland)
// every operation finds no X window and does nothing.
#include "platform/WindowSystem.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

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

// The part of the screen a window manager leaves free of its panels (_NET_WORKAREA of the first
// desktop), cut to the monitor; the whole monitor where there is none or it misses the monitor.
void setWorkArea(Display* display, Window root, MONITOR* monitor) {
    monitor->workX = monitor->x;
    monitor->workY = monitor->y;
    monitor->workWidth = monitor->width;
    monitor->workHeight = monitor->height;
    const Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
    if (workArea == None) {
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, root, workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &value) == Success &&
        format == 32 && count == 4) {
        // Format 32 properties arrive as longs.
        const long* area = reinterpret_cast<const long*>(value);
        const long left = std::max<long>(area[0], monitor->x);
        const long top = std::max<long>(area[1], monitor->y);
        const long right = std::min<long>(area[0] + area[2], monitor->x + monitor->width);
        const long bottom = std::min<long>(area[1] + area[3], monitor->y + monitor->height);
        if (right > left && bottom > top) {
            monitor->workX = static_cast<int>(left);
            monitor->workY = static_cast<int>(top);
            monitor->workWidth = static_cast<int>(right - left);
            monitor->workHeight = static_cast<int>(bottom - top);
        }
    }
    if (value) {
        XFree(value);
    }
}

}  // namespace

bool listMonitors(std::vector<MONITOR>* monitors) {
    monitors->clear();
    // Another driver asked of SDL (Wayland) has its own monitors.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver && std::strcmp(driver, "x11") != 0) {
        return false;
    }
    // A connection of our own, opened as SDL opens its one: DISPLAY's screen is the default
    // screen, whose root window SDL's windows are made on.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase) &&
        XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* found = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; found && i < count; ++i) {
            MONITOR monitor;
            if (char* name =
                    found[i].name != None ? XGetAtomName(display, found[i].name) : nullptr) {
                monitor.name = name;
                XFree(name);
            }
            monitor.x = found[i].x;
            monitor.y = found[i].y;
            monitor.width = found[i].width;
            monitor.height = found[i].height;
            // The primary output and a monitor made primary with xrandr --setmonitor may both
            // be marked; the server lists the one it takes for primary first.
            monitor.primary =
                found[i].primary != 0 && std::none_of(monitors->begin(), monitors->end(),
                                                      [](const MONITOR& m) { return m.primary; });
            if (monitor.width > 0 && monitor.height > 0) {
                setWorkArea(display, root, &monitor);
                monitors->push_back(monitor);
            }
        }
        if (found) {
            XRRFreeMonitors(found);
        }
    }
    if (monitors->empty()) {
        // No RandR (or no monitor reported): the screen is the one monitor, marked primary by
        // no one, as RandR marks none where no output is primary.
        MONITOR monitor;
        monitor.name = "screen";
        monitor.width = DisplayWidth(display, screen);
        monitor.height = DisplayHeight(display, screen);
        setWorkArea(display, root, &monitor);
        monitors->push_back(monitor);
    }
    XCloseDisplay(display);
    return true;
}

bool isOnDefaultScreen(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!X11WindowOf(window, &display, &xWindow)) {
        return true;
    }
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, xWindow, &attributes) &&
           attributes.root == DefaultRootWindow(display);
}

namespace {
// The X window remakeOnDefaultScreen made, which SDL does not destroy (it destroys only windows
// it made itself); None when there is none.
Window g_ownWindow = None;
}  // namespace

SDL_Window* remakeOnDefaultScreen(SDL_Window* misplaced, int x, int y, int width, int height) {
    Display* display = nullptr;
    Window wrong = 0;
    if (!X11WindowOf(misplaced, &display, &wrong)) {
        return misplaced;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    int visualAttributes[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(display, screen, visualAttributes);
    if (!visual) {
        SDL_SetError("no OpenGL visual on X screen %d", screen);
        SDL_DestroyWindow(misplaced);
        return nullptr;
    }
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.border_pixel = 0;
    // What SDL asks of the windows it makes itself.
    attributes.event_mask = FocusChangeMask | EnterWindowMask | LeaveWindowMask | ExposureMask |
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | PropertyChangeMask | StructureNotifyMask |
                            KeymapStateMask;
    const Window made =
        XCreateWindow(display, root, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, visual->depth, InputOutput, visual->visual,
                      CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    XFree(visual);
    // The class and the close protocol SDL gave the misplaced window.
    XClassHint* hint = XAllocClassHint();
    if (hint && XGetClassHint(display, wrong, hint)) {
        XSetClassHint(display, made, hint);
        XFree(hint->res_name);
        XFree(hint->res_class);
    }
    if (hint) {
        XFree(hint);
    }
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, made, &deleteWindow, 1);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display, made, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    const bool borderless = (SDL_GetWindowFlags(misplaced) & SDL_WINDOW_BORDERLESS) != 0;
    noteWindowDestroyed();
    SDL_DestroyWindow(misplaced);
    XSync(display, False);

    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<void*>(made));
    if (!window) {
        XDestroyWindow(display, made);
        XSync(display, False);
        return nullptr;
    }
    g_ownWindow = made;
    if (borderless) {
        SDL_SetWindowBordered(window, SDL_FALSE);
    }
    return window;
}

void* createContext(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!X11WindowOf(window, &display, &xWindow) || xWindow != g_ownWindow) {
        return SDL_GL_CreateContext(window);
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, xWindow, &attributes)) {
        SDL_SetError("the window's visual is unknown");
        return nullptr;
    }
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    wanted.screen = XScreenNumberOfScreen(attributes.screen);
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count);
    if (!visual) {
        SDL_SetError("the window's visual is unknown");
        return nullptr;
    }
    // A legacy context: the compatibility profile of the highest version the driver has.
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    if (!context) {
        SDL_SetError("glXCreateContext failed on X screen %d", wanted.screen);
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        glXDestroyContext(display, context);
        return nullptr;
    }
    return context;
}

void destroyWindow(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    const bool own = X11WindowOf(window, &display, &xWindow) && xWindow == g_ownWindow;
    SDL_DestroyWindow(window);
    if (own) {
        g_ownWindow = None;
        XDestroyWindow(display, xWindow);
        XSync(display, False);
    }
}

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
