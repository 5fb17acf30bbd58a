// The application: launch, the paced frame loop and the orderly shutdown.
#include "engine/platform/CCApplication.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "engine/base/CCLog.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCSceneDriver.h"
#include "engine/platform/EngineTeardown.h"
#include "engine/platform/PassRequest.h"
#include "engine/platform/Termination.h"
#include "platform/OperatingSystem.h"

namespace cc {

namespace {
CCApplication* g_sharedApplication = nullptr;

// While frames are not being produced the loop only waits for window events; it still wakes
// now and then so that an end requested without an event is noticed.
constexpr double kIdleWaitSeconds = 0.25;
}  // namespace

CCApplication::CCApplication() {
    g_sharedApplication = this;
}

CCApplication::~CCApplication() {
    if (g_sharedApplication == this) {
        g_sharedApplication = nullptr;
    }
}

CCApplication* CCApplication::sharedApplication() {
    return g_sharedApplication;
}

int CCApplication::run() {
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    if (!view) {
        return 1;
    }
    if (applicationDidFinishLaunching()) {
        view->show();
        using Clock = std::chrono::steady_clock;
        Clock::time_point nextFrame = Clock::now();
        // One pass out of the rhythm per wake: a view that still owes a present after it (no
        // context to present with) waits for the next event or scheduled pass like any other.
        bool repaintAllowed = true;
        for (;;) {
            view->pollEvents();
            // A termination request ends the program as closing the window does.
            if (TerminationRequested()) {
                if (CCSceneDriver* director = CCSceneDriver::current()) {
                    director->end();
                }
            }
            // The director the delegate made (nodes/, above this room) runs the scene.
            CCSceneDriver* director = CCSceneDriver::current();
            if (!director || director->isEndRequested()) {
                break;
            }
            if (!director->isAnimating()) {
                view->waitEvents(kIdleWaitSeconds);
                nextFrame = Clock::now();
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (now >= nextFrame) {
                const auto interval = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(director->getAnimationInterval()));
                TakePassRequest();  // this pass serves it
                director->mainLoop();
                repaintAllowed = true;
                nextFrame += interval;
                if (nextFrame < now) {
                    // Fell behind (a long frame): resume the rhythm from now instead of catching
                    // up.
                    nextFrame = now + interval;
                }
            } else if (repaintAllowed && view->owesPresent()) {
                // The window system took pixels from the screen (an expose of a window at
                // rest, a new size): the pass the event woke repaints them, not the next
                // scheduled one. The rhythm of scheduled passes stays as it was.
                repaintAllowed = false;
                director->mainLoop();
            } else if (TakePassRequest()) {
                // Work became ready between scheduled passes (a watched folder's news, a decode
                // that ended): one pass now, out of the rhythm, which stays as it was.
                director->mainLoop();
            } else if (view->waitEvents(std::chrono::duration<double>(nextFrame - now).count())) {
                repaintAllowed = true;
            }
        }
    } else {
        CCLog("CCApplication: the application did not finish launching");
        if (CCSceneDriver* director = CCSceneDriver::current()) {
            director->end();
        }
    }

    PurgeEngine();
    return 0;
}

void CCApplication::setAnimationInterval(double interval) {
    if (CCSceneDriver* director = CCSceneDriver::current()) {
        director->setAnimationInterval(interval);
    }
}

ccLanguageType CCApplication::getCurrentLanguage() {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char* locale = nullptr;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    if (!locale) {
        return kLanguageEnglish;
    }
    struct Entry {
        const char* prefix;
        ccLanguageType language;
    };
    const Entry table[] = {
        {"zh", kLanguageChinese},    {"fr", kLanguageFrench},   {"it", kLanguageItalian},
        {"de", kLanguageGerman},     {"es", kLanguageSpanish},  {"ru", kLanguageRussian},
        {"ko", kLanguageKorean},     {"ja", kLanguageJapanese}, {"hu", kLanguageHungarian},
        {"pt", kLanguagePortuguese}, {"ar", kLanguageArabic},
    };
    for (const Entry& e : table) {
        if (std::strncmp(locale, e.prefix, 2) == 0) {
            return e.language;
        }
    }
    return kLanguageEnglish;
}

TargetPlatform CCApplication::getTargetPlatform() {
    return os::targetPlatform();
}

}  // namespace cc
