// The SDL2 window with its OpenGL 2.1 compatibility context, and its event handling.
#include "engine/platform/CCEGLView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <GL/glew.h>
#include <SDL.h>

#include "engine/base/CCLog.h"
#include "engine/platform/CCApplication.h"
#include "engine/platform/CCSceneDriver.h"
#include "engine/platform/Win32Shims.h"
#include "platform/GLContext.h"
#include "platform/SdlInput.h"
#include "platform/SdlVideo.h"
#include "platform/WindowSystem.h"

namespace cc {

namespace {
CCEGLView* g_sharedView = nullptr;
std::string g_lastCreationError;

SDL_Window* sdlWindow(void* window) {
    return static_cast<SDL_Window*>(window);
}

// With glewExperimental, GLEW marks a GL version as present whenever its entry points load, even
// when the driver reports an older version. The system decides on GLEW_VERSION_2_0, so the
// version flags are made to say what the driver reports.
void correctGlewVersionFlags() {
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) {
        return;
    }
    struct VersionFlag {
        int major, minor;
        GLboolean* flag;
    };
    const VersionFlag flags[] = {
        {1, 2, &__GLEW_VERSION_1_2}, {1, 3, &__GLEW_VERSION_1_3}, {1, 4, &__GLEW_VERSION_1_4},
        {1, 5, &__GLEW_VERSION_1_5}, {2, 0, &__GLEW_VERSION_2_0}, {2, 1, &__GLEW_VERSION_2_1},
        {3, 0, &__GLEW_VERSION_3_0}, {3, 1, &__GLEW_VERSION_3_1}, {3, 2, &__GLEW_VERSION_3_2},
        {3, 3, &__GLEW_VERSION_3_3}, {4, 0, &__GLEW_VERSION_4_0}, {4, 1, &__GLEW_VERSION_4_1},
        {4, 2, &__GLEW_VERSION_4_2}, {4, 3, &__GLEW_VERSION_4_3}, {4, 4, &__GLEW_VERSION_4_4},
        {4, 5, &__GLEW_VERSION_4_5}, {4, 6, &__GLEW_VERSION_4_6},
    };
    for (const VersionFlag& f : flags) {
        if (f.major > major || (f.major == major && f.minor > minor)) {
            *f.flag = GL_FALSE;
        }
    }
}

// The window's size when the display reports no bounds.
constexpr int kFallbackWidth = 640;
constexpr int kFallbackHeight = 480;

}  // namespace

CCEGLView* CCEGLView::sharedOpenGLView() {
    if (!g_sharedView) {
        CCEGLView* view = new CCEGLView();
        if (!view->create()) {
            CCLog("CCEGLView: cannot create the OpenGL window: %s", g_lastCreationError.c_str());
            delete view;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return nullptr;
        }
        g_sharedView = view;
    }
    return g_sharedView;
}

const char* CCEGLView::lastCreationError() {
    return g_lastCreationError.c_str();
}

void CCEGLView::destroySharedOpenGLView() {
    if (!g_sharedView) {
        return;
    }
    CCEGLView* view = g_sharedView;
    g_sharedView = nullptr;
    view->destroyWindow();
    delete view;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

CCEGLView::CCEGLView() {}

CCEGLView::~CCEGLView() {
    destroyWindow();
}

bool CCEGLView::create() {
    g_lastCreationError.clear();
    // Refuses SDL's window-less fallback drivers, which would run the program on no screen.
    if (!EnsureSdlVideo()) {
        g_lastCreationError = "no video display (no X server or Wayland compositor to open on)";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    // The program's frame is the desktop: the hidden window is made at the desktop's place and
    // size, borderless, so that the usual frame size changes nothing and the window is never
    // shown at any other geometry. Without display bounds it starts small and centred.
    RECT desktop{0, 0, 0, 0};
    const bool haveDesktop = GetWindowRect(GetDesktopWindow(), &desktop) &&
                             desktop.right > desktop.left && desktop.bottom > desktop.top;
    const int width = haveDesktop ? desktop.right - desktop.left : kFallbackWidth;
    const int height = haveDesktop ? desktop.bottom - desktop.top : kFallbackHeight;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (haveDesktop) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    const int x = haveDesktop ? desktop.left : SDL_WINDOWPOS_CENTERED;
    const int y = haveDesktop ? desktop.top : SDL_WINDOWPOS_CENTERED;
    SDL_Window* window = SDL_CreateWindow("", x, y, width, height, flags);
    if (window && haveDesktop && !windowsystem::isOnDefaultScreen(window)) {
        window = windowsystem::remakeOnDefaultScreen(window, x, y, width, height);
    }
    if (!window) {
        g_lastCreationError = std::string("cannot create a window: ") + SDL_GetError();
        return false;
    }
    m_window = window;
    SDL_GLContext context = windowsystem::createContext(window);
    if (!context) {
        // A driver below 2.1 refuses the versioned request; take whatever it offers so the
        // system can still see (through GLEW's flags) what is missing and say so.
        const std::string versionedError = SDL_GetError();
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        context = windowsystem::createContext(window);
        if (!context) {
            SDL_SetError("%s", versionedError.c_str());
        }
    }
    if (!context) {
        g_lastCreationError = std::string("no OpenGL context: ") + SDL_GetError();
        destroyWindow();
        return false;
    }
    m_context = context;
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        g_lastCreationError =
            std::string("cannot make the OpenGL context current: ") + SDL_GetError();
        destroyWindow();
        return false;
    }
    glewExperimental = GL_TRUE;
    const GLenum glewStatus = glewInit();
    // glewInit loads the GL entry points first and the GLX extension list after; the latter can
    // fail on its own (no current GLX display reported) while the GL part is complete. Only the
    // GL part is used.
    if (glewStatus != GLEW_OK && glewStatus != GLEW_ERROR_NO_GLX_DISPLAY) {
        g_lastCreationError = std::string("cannot load OpenGL entry points: ") +
                              reinterpret_cast<const char*>(glewGetErrorString(glewStatus));
        destroyWindow();
        return false;
    }
    correctGlewVersionFlags();
    // glewInit may leave a harmless GL error behind (core profiles); start clean.
    while (glGetError() != GL_NO_ERROR) {
    }
    glcontext::setCurrent(true);
    SDL_GL_SetSwapInterval(0);  // the application loop paces frames itself
    m_regionPresenter = windowsystem::findRegionPresenter(window);
    glDisable(GL_DEPTH_TEST);
    m_borderless = haveDesktop;
    m_obScreenSize = CCSize(static_cast<float>(width), static_cast<float>(height));
    m_bufferWidth = width;
    m_bufferHeight = height;
    m_obDesignResolutionSize = m_obScreenSize;
    m_obViewPortRect = CCRect(0, 0, static_cast<float>(width), static_cast<float>(height));
    SDL_StartTextInput();
    return true;
}

void CCEGLView::destroyWindow() {
    if (m_context) {
        glcontext::setCurrent(false);
        SDL_GL_MakeCurrent(sdlWindow(m_window), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
        m_context = nullptr;
    }
    if (m_window) {
        windowsystem::giveFocusToPointer(sdlWindow(m_window), true);
        windowsystem::noteWindowDestroyed();
        windowsystem::destroyWindow(sdlWindow(m_window));
        m_window = nullptr;
    }
}

void CCEGLView::setViewName(const char* name) {
    CCEGLViewProtocol::setViewName(name);
    if (m_window) {
        // The view name alone is the title.
        SDL_SetWindowTitle(sdlWindow(m_window), m_viewName.c_str());
    }
}

void CCEGLView::setFrameSize(float width, float height) {
    if (width != m_obScreenSize.width || height != m_obScreenSize.height) {
        noteWholeFramesOwed();
    }
    CCEGLViewProtocol::setFrameSize(width, height);
    if (!m_window) {
        return;
    }
    SDL_Window* window = sdlWindow(m_window);
    const int w = static_cast<int>(std::lround(width));
    const int h = static_cast<int>(std::lround(height));
    RECT desktop{0, 0, 0, 0};
    const bool haveDesktop = GetWindowRect(GetDesktopWindow(), &desktop);
    // Window rules the system requires of its engine: a frame of exactly the desktop's size is
    // a borderless window covering the screen; any other size is a framed window centred in the
    // usable area, clamped to its left/top edge where it is larger.
    if (haveDesktop && w == desktop.right - desktop.left && h == desktop.bottom - desktop.top) {
        placeWindow(false, w, h, desktop.left, desktop.top);
        return;
    }
    RECT usable{0, 0, 0, 0};
    if (!GetUsableDesktopRect(&usable)) {
        usable = desktop;
    }
    if (m_borderless) {
        // The frame comes with the border; its size is known only once the window has one.
        SDL_SetWindowBordered(window, SDL_TRUE);
        m_borderless = false;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
        top = left = bottom = right = 0;  // no window manager: no frame
    }
    const int outerW = w + left + right;
    const int outerH = h + top + bottom;
    const int usableW = usable.right - usable.left;
    const int usableH = usable.bottom - usable.top;
    const int x = outerW > usableW ? usable.left : usable.left + (usableW - outerW) / 2;
    const int y = outerH > usableH ? usable.top : usable.top + (usableH - outerH) / 2;
    // SDL places the client area; the frame sits around it.
    placeWindow(true, w, h, x + left, y + top);
}

void CCEGLView::placeWindow(bool bordered, int width, int height, int x, int y) {
    SDL_Window* window = sdlWindow(m_window);
    int currentX = 0, currentY = 0, currentW = 0, currentH = 0;
    SDL_GetWindowPosition(window, &currentX, &currentY);
    SDL_GetWindowSize(window, &currentW, &currentH);
    const bool wasBordered = !(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);
    m_borderless = !bordered;
    if (wasBordered == bordered && currentX == x && currentY == y && currentW == width &&
        currentH == height) {
        return;  // already there: nothing for the X server to apply
    }
    if (wasBordered != bordered) {
        SDL_SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
    }
    if (bordered) {
        SDL_SetWindowResizable(window, SDL_FALSE);
    }
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, x, y);
    m_placement = Placement{true, x, y, width, height};
}

bool CCEGLView::setIconPicture(const unsigned char* pixels, int width, int height, bool alpha) {
    if (!m_window) {
        return false;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(pixels), width, height, alpha ? 32 : 24, width * (alpha ? 4 : 3),
        alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
    if (!surface) {
        return false;
    }
    SDL_SetWindowIcon(sdlWindow(m_window), surface);
    SDL_FreeSurface(surface);
    return true;
}

bool CCEGLView::isOpenGLReady() {
    return m_context != nullptr;
}

void CCEGLView::swapBuffers() {
    presentWholeFrame();
}

void CCEGLView::presentWholeFrame() {
    if (!m_window || !m_context) {
        return;
    }
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(sdlWindow(m_window), &width, &height);
    if (m_regionPresenter && m_bufferWidth == width && m_bufferHeight == height) {
        // The whole window copied: the back buffer keeps the picture on the screen, which a
        // later region present relies on. A frame drawn at the window's size has landed.
        PixelRect window;
        window.width = width;
        window.height = height;
        m_backBufferIsOnScreen = presentRegion(window);
        if (m_backBufferIsOnScreen) {
            m_wholeFramesOwed = 0;
            return;
        }
    }
    // A real swap: the driver takes the window's size here, and the back buffer is undefined
    // afterwards. A frame drawn into buffers of another size is lost: one more is owed.
    const bool drawnAtWindowSize = m_bufferWidth == width && m_bufferHeight == height;
    SDL_GL_SwapWindow(sdlWindow(m_window));
    ++m_swaps;
    m_bufferWidth = width;
    m_bufferHeight = height;
    m_backBufferIsOnScreen = false;
    m_wholeFramesOwed = drawnAtWindowSize ? 0 : 1;
}

bool CCEGLView::canPresentRegions() const {
    return m_regionPresenter != nullptr && m_regionPresentsAllowed && m_wholeFramesOwed == 0 &&
           m_backBufferIsOnScreen && m_context != nullptr;
}

bool CCEGLView::presentRegion(const PixelRect& region) {
    if (!m_regionPresenter || region.width <= 0 || region.height <= 0) {
        return false;
    }
    if (!windowsystem::presentRegion(m_regionPresenter, sdlWindow(m_window), region.x, region.y,
                                     region.width, region.height)) {
        // Refused (the driver's buffer is not yet the window's size): whole frames, swapped,
        // until one has been drawn at the size a swap gave the buffers.
        noteWholeFramesOwed();
        m_bufferWidth = m_bufferHeight = 0;
        m_backBufferIsOnScreen = false;
        return false;
    }
    ++m_regionPresents;
    return true;
}

void CCEGLView::end() {
    destroyWindow();
}

void CCEGLView::show() {
    if (m_window) {
        if (m_placement.pending) {
            m_placement.pending = false;
            windowsystem::waitUntilPlaced(sdlWindow(m_window), m_placement.x, m_placement.y,
                                          m_placement.width, m_placement.height);
        }
        windowsystem::giveFocusToPointer(sdlWindow(m_window), false);
        noteWholeFramesOwed();
        SDL_ShowWindow(sdlWindow(m_window));
        SDL_RaiseWindow(sdlWindow(m_window));
    }
}

// Whatever the window system uncovered, restored or resized is painted again on the next pass,
// damage or not: the picture on screen is the window system's, not ours, after these.
void CCEGLView::noteRedrawNeed(const void* sdlEvent) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(sdlEvent);
    if (event.type != SDL_WINDOWEVENT) {
        return;
    }
    switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            // The window's pixels are lost, the back buffer still holds them when it held the
            // screen's picture: a copy repaints them, with no drawing.
            if (m_regionPresenter && m_wholeFramesOwed == 0 && m_backBufferIsOnScreen) {
                m_recopyOwed = true;
            } else {
                noteWholeFramesOwed();
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            noteWholeFramesOwed();
            break;
        default:
            break;
    }
}

void CCEGLView::pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        noteRedrawNeed(&event);
        handleEvent(&event);
    }
}

bool CCEGLView::waitEvents(double timeoutSeconds) {
    // Rounded up, so a wait never degenerates into a zero-timeout poll loop.
    const int ms =
        timeoutSeconds <= 0 ? 0 : std::max(1, static_cast<int>(std::ceil(timeoutSeconds * 1000.0)));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, ms)) {
        noteRedrawNeed(&event);
        handleEvent(&event);
        return true;
    }
    return false;
}

void CCEGLView::sendCharacter(std::uint32_t code) {
    if (m_wndProc) {
        std::int32_t processed = 0;
        m_wndProc(WM_CHAR, code, 0, &processed);
    }
}

void CCEGLView::handleEvent(const void* sdlEvent) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(sdlEvent);
    const bool windowMinimisedNow =
        event.type == SDL_WINDOWEVENT &&
        (SDL_GetWindowFlags(sdlWindow(m_window)) & SDL_WINDOW_MINIMIZED) != 0;
    // One list for every event (the main thread's), so that translating allocates nothing once
    // it has grown; an event handled while another one's inputs are applied gets its own.
    static TranslatedEvent reused{{}, false};
    static bool reusedInUse = false;
    TranslatedEvent nested{{}, false};
    TranslatedEvent& translated = reusedInUse ? nested : reused;
    const bool holdsReused = !reusedInUse;
    reusedInUse = true;
    TranslateSdlEvent(event, m_minimised, windowMinimisedNow, &translated);
    m_minimised = translated.minimised;
    for (const ViewInput& input : translated.inputs) {
        switch (input.kind) {
            case ViewInput::kTouchBegan:
                handleTouchBegan(input.x, input.y);
                break;
            case ViewInput::kTouchMoved:
                handleTouchMoved(input.x, input.y);
                break;
            case ViewInput::kTouchEnded:
                handleTouchEnded(input.x, input.y);
                break;
            case ViewInput::kCharacter:
                sendCharacter(input.code);
                break;
            case ViewInput::kEnterBackground:
                if (CCApplication* app = CCApplication::sharedApplication()) {
                    app->applicationDidEnterBackground();
                }
                break;
            case ViewInput::kEnterForeground:
                if (CCApplication* app = CCApplication::sharedApplication()) {
                    app->applicationWillEnterForeground();
                }
                break;
            case ViewInput::kClose:
                if (CCSceneDriver* driver = CCSceneDriver::current()) {
                    driver->end();
                }
                break;
        }
    }
    if (holdsReused) {
        reusedInUse = false;
    }
}

}  // namespace cc
