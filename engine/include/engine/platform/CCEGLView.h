// The OpenGL view. CCEGLViewProtocol is the plain part (frame size, design resolution and policy,
// viewport, touch conversion) that tests can use without a window; CCEGLView adds the SDL2 window
// and its OpenGL 2.x compatibility context with GLEW initialised.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/base/CCGeometry.h"
#include "engine/platform/CCPresent.h"
#include "engine/platform/Win32Shims.h"

namespace cc {

enum ResolutionPolicy {
    kResolutionExactFit = 0,
    kResolutionNoBorder = 1,
    kResolutionShowAll = 2,
    kResolutionUnKnown = 3,
};

// Window hook: message, wParam, lParam, pointer to the engine's "processed" flag.
typedef LRESULT (*CUSTOM_WND_PROC)(UINT message, WPARAM wParam, LPARAM lParam,
                                   std::int32_t* processed);

class CCEGLViewProtocol {
public:
    CCEGLViewProtocol();
    virtual ~CCEGLViewProtocol();

    virtual void setFrameSize(float width, float height);
    const CCSize& getFrameSize() const { return m_obScreenSize; }
    // Show-all (2): scale = min(frame w / design w, frame h / design h), design area centred.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const CCSize& getDesignResolutionSize() const { return m_obDesignResolutionSize; }
    CCSize getVisibleSize() const;  // the design size under show-all
    CCPoint getVisibleOrigin() const;
    float getScaleX() const { return m_fScaleX; }
    float getScaleY() const { return m_fScaleY; }
    // The viewport in window pixels, bottom-left origin as GL has it.
    const CCRect& getViewPortRect() const { return m_obViewPortRect; }
    // A rectangle of design points (bottom-left origin) in window pixels, for glViewport.
    PixelRect viewPortPixels(float x, float y, float w, float h) const;

    virtual void setViewName(const char* name);
    const char* getViewName() const { return m_viewName.c_str(); }

    virtual bool isOpenGLReady() { return false; }
    // Presents the whole back buffer as it is.
    virtual void swapBuffers() {}

    // The one present of a director pass. The director hands over what its scene's drawing
    // changed since the last pass; the view alone decides, from that and from what its back
    // buffer holds, whether to draw nothing, a region or a whole frame, has the painter draw it
    // and presents it.
    PresentOutcome present(const SceneDamage& damage, CCFramePainter& painter);
    // True while the picture on the screen cannot be trusted (a new window, a new size, an
    // expose, a lost context): the next present draws a whole frame even without damage.
    virtual bool isBackBufferLost() const { return m_redrawOwed; }
    // True when the next present must put something on the screen even without damage: the
    // back buffer is lost, or the window system lost the window's pixels while the back buffer
    // kept them (an expose), which a copy of the back buffer repaints without drawing.
    bool owesPresent() const { return isBackBufferLost() || m_recopyOwed; }
    // Region presents: when the view can, the back buffer holds the picture on the screen, so a
    // frame may redraw a rectangle of it and present just that (the back buffer stays as it is).
    virtual bool canPresentRegions() const { return false; }
    virtual void end() {}

    // Mouse input, in window pixels (top-left origin): handed to the scene driver (the director),
    // which makes touch id 0 of it for its touch dispatcher.
    void handleTouchBegan(float x, float y);
    void handleTouchMoved(float x, float y);
    void handleTouchEnded(float x, float y);

protected:
    void updateDesignResolution();
    // Presents the rectangle of the back buffer (window pixels from the bottom-left, as GL has
    // them). False when nothing was presented; the view then owes whole frames.
    virtual bool presentRegion(const PixelRect& region) {
        (void)region;
        return false;
    }
    // Presents the whole frame just drawn.
    virtual void presentWholeFrame() {}
    // The window pixels a damaged world rectangle covers; false when the damage is better drawn
    // whole (it covers the whole window).
    bool regionOf(const CCRect& worldRect, PixelRect* region) const;

    CCSize m_obScreenSize;
    CCSize m_obDesignResolutionSize;
    CCRect m_obViewPortRect;
    ResolutionPolicy m_eResolutionPolicy = kResolutionUnKnown;
    // The frame or design size changed since the last present: the picture must be drawn whole.
    bool m_redrawOwed = false;
    // The screen lost what the back buffer still holds: the next present copies the whole back
    // buffer to the window (see presentRegion), drawn or not.
    bool m_recopyOwed = false;
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
    std::string m_viewName;
};

class CCEGLView : public CCEGLViewProtocol {
public:
    // The one view. The first call creates the (hidden) window with its GL context and
    // initialises GLEW; null when that is impossible (no display, no usable OpenGL), with the
    // reason in lastCreationError().
    static CCEGLView* sharedOpenGLView();
    static const char* lastCreationError();
    // Destroys the window and context (at the end of the run); a later sharedOpenGLView makes a
    // new one.
    static void destroySharedOpenGLView();

    void setViewName(const char* name) override;  // also the window title
    void setWndProc(CUSTOM_WND_PROC proc) { m_wndProc = proc; }
    CUSTOM_WND_PROC getWndProc() const { return m_wndProc; }
    // Resource 102 is the application's icon set (icons/102/icon_<size>.png below the resource
    // root). The pictures are read by the render room's image decoder (render/ViewIcon.cpp).
    void setIconResource(int resource);
    // Window rules: client area width x height, centred in the usable desktop area (clamped to its
    // left/top edge where it is larger). Exactly the desktop size makes a borderless popup that
    // covers the screen; any other size a framed window with a minimise box.
    void setFrameSize(float width, float height) override;

    bool isOpenGLReady() override;
    void swapBuffers() override;
    bool isBackBufferLost() const override { return m_redrawOwed || m_wholeFramesOwed > 0; }
    // Where the driver offers no region present every frame is drawn whole and swapped; tests
    // forbid region presents to compare with whole frames.
    bool canPresentRegions() const override;
    void allowRegionPresents(bool allowed) { m_regionPresentsAllowed = allowed; }
    bool hasRegionPresents() const { return m_regionPresenter != nullptr; }  // the driver's offer
    unsigned int getRegionPresents() const { return m_regionPresents; }
    void end() override;  // closes the window
    void show();

    // Handles all pending window events: mouse to touches, characters to the hook as WM_CHAR,
    // minimise/restore to the application's background/foreground handlers, close to director end.
    void pollEvents();
    // Sleeps until an event arrives or the timeout passes (no busy waiting); true when an event
    // was handled.
    bool waitEvents(double timeoutSeconds);
    // Real swaps so far (presents of the whole back buffer through the driver's swap).
    unsigned int getSwaps() const { return m_swaps; }

    bool isBorderless() const { return m_borderless; }
    void* getSDLWindow() const { return m_window; }

protected:
    bool presentRegion(const PixelRect& region) override;
    void presentWholeFrame() override;

private:
    CCEGLView();
    ~CCEGLView() override;
    bool create();
    void destroyWindow();                       // context and window; safe to call twice
    void handleEvent(const void* sdlEvent);     // one SDL_Event
    void noteRedrawNeed(const void* sdlEvent);  // one SDL_Event: expose, restore, resize
    void sendCharacter(std::uint32_t code);     // to the hook as WM_CHAR
    // The window's icon: RGBA8 (alpha) or RGB8 rows, top row first. False when SDL refuses it.
    bool setIconPicture(const unsigned char* pixels, int width, int height, bool alpha);

    // Moves and sizes the hidden window (client area at x, y) with or without its frame;
    // nothing when it is already so. The first show waits until the X server has applied it.
    void placeWindow(bool bordered, int width, int height, int x, int y);
    struct Placement {
        bool pending = false;
        int x = 0, y = 0, width = 0, height = 0;
    };
    Placement m_placement;  // the last geometry asked for, until the show has waited for it

    void* m_window = nullptr;   // SDL_Window
    void* m_context = nullptr;  // SDL_GLContext
    CUSTOM_WND_PROC m_wndProc = nullptr;
    bool m_borderless = false;
    bool m_minimised = false;
    // Whole frames still to draw before the screen and the back buffer can be trusted: one
    // after a show, a new size or a lost screen, and one more for each frame drawn into buffers
    // of another size than the window's (the driver takes a new window size only at a swap, so
    // such a frame is lost).
    int m_wholeFramesOwed = 1;
    void noteWholeFramesOwed() { m_wholeFramesOwed = std::max(m_wholeFramesOwed, 1); }
    // The size the driver's buffers have: the window's when the context was made, the window's
    // at each swap since; unknown (0 x 0) after a refused copy.
    int m_bufferWidth = 0, m_bufferHeight = 0;
    bool m_backBufferIsOnScreen = false;  // the last present copied the whole back buffer
    unsigned int m_swaps = 0;
    void (*m_regionPresenter)() = nullptr;  // glXCopySubBufferMESA, when the driver has it
    unsigned int m_regionPresents = 0;
    bool m_regionPresentsAllowed = true;
};

}  // namespace cc
