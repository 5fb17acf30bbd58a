// The program entry: the command line, the first-run notice, the window configuration and the
// engine's main loop. With no arguments nothing from the command line is read.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "display/display_interface.h"
#include "engine/platform/CCApplication.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/HeapPolicy.h"
#include "engine/platform/Monitors.h"
#include "engine/platform/ProgramText.h"
#include "engine/platform/Termination.h"
#include "engine/platform/Win32Shims.h"
#include "engine/render/CCTextureCache.h"
#include "lighting/HelloWorld.h"
#include "lighting/LightLayer.h"
#include "lighting/UserDefaultKeys.h"
#include "news/NewsSite.h"
#include "shell/AppDelegate.h"
#include "shell/AssetPolicy.h"
#include "shell/CommandLine.h"
#include "shell/TableOption.h"
#include "shell/WindowHook.h"

using namespace cc;

namespace {

const char16_t NOTICE_CAPTION[] = u"Velorin Lighting Simulation";
const char16_t NOTICE_BODY[] =
    u"Welcome to the Velorin Lighting Simulation. This simulation is not playable but shows off "
    u"some of the graphics and techniques we intend to use to bring the Velorin tables to modern "
    u"PCs. If you would like to see the games brought to your PC, please visit the links in the "
    u"top right for more details.";
const char VIEW_NAME[] = "Velorin Lighting Simulation";
const int ICON_RESOURCE = 102;

}  // namespace

int main(int argc, char** argv) {
    // Before anything large is allocated: the pictures decoded and uploaded at start-up give
    // their memory back when they are freed.
    ReturnLargeFreedBlocks();
    // The command line is read and answered before anything else happens: help, the version or
    // a refused option leave no window and nothing written to the user's settings.
    const COMMAND_LINE line = ParseCommandLine(ProgramArguments(argc, argv));
    switch (line.action) {
        case COMMAND_LINE::Action::Help:
            ShowProgramText(CommandLineUsage(), false, NOTICE_CAPTION);
            return 0;
        case COMMAND_LINE::Action::Version:
            ShowProgramText(CommandLineVersion(), false, NOTICE_CAPTION);
            return 0;
        case COMMAND_LINE::Action::Refuse:
            ShowProgramText("velorin-lighting: " + line.problem + "\n" + CommandLineUsage(), true,
                            NOTICE_CAPTION);
            return 2;
        case COMMAND_LINE::Action::ListMonitors:
        case COMMAND_LINE::Action::Run:
            break;
    }
    // From here on SIGTERM and SIGINT (Ctrl+C, the console closing on Windows) end the program
    // as Escape does, the notice included; before any thread exists, so none takes them.
    CatchTerminationRequests();
    if (line.action == COMMAND_LINE::Action::ListMonitors) {
        const std::vector<MONITOR> monitors = ListMonitors();
        if (monitors.empty()) {
            ShowProgramText("velorin-lighting: no display to list the monitors of\n", true,
                            NOTICE_CAPTION);
            return 1;
        }
        ShowProgramText(DescribeMonitors(monitors), false, NOTICE_CAPTION);
        return 0;
    }
    // A monitor asked for is checked before the notice, so that one that does not exist leaves
    // nothing written; the primary one is found when the desktop is first asked for.
    if (line.monitor >= 0 && !CoverMonitor(line.monitor)) {
        const std::size_t count = ListMonitors().size();
        ShowProgramText(
            "velorin-lighting: option '--monitor': there is no monitor " +
                std::to_string(line.monitor) + "; there " +
                (count == 1 ? "is 1 monitor (0)"
                            : "are " + std::to_string(count) + " monitors" +
                                  (count > 1 ? " (0 to " + std::to_string(count - 1) + ")" : "")) +
                "\n",
            true, NOTICE_CAPTION);
        return 2;
    }
    if (!line.newsUrl.empty()) {
        UseNewsBannerAddress(line.newsUrl);
    }

    // --table: read and checked before anything else happens (the notice included), so that a
    // refused table uses up nothing.
    if (!line.tableFolder.empty()) {
        if (const int refused = PrepareTable(line.tableFolder, NOTICE_CAPTION)) {
            return refused;
        }
    }

    // The flag goes to disk before the notice shows, so the notice appears at most once even if
    // the program is killed while it is up.
    if (MarkInfoSeen()) {
        const int shown =
            MessageBoxW(nullptr, NOTICE_BODY, NOTICE_CAPTION, MB_TASKMODAL | MB_ICONINFORMATION);
        if (TerminationRequested()) {
            return 0;  // as after Escape: the flag stays as written, the notice was up
        }
        // No box could be shown at all (no display): the notice is owed to the next start that
        // can show it.
        if (shown == 0) {
            ForgetInfoSeen();
        }
    }

    const VECTOR_2D desktopSize = GetDisplay()->GetDesktopSize();
    // The frame: the whole covered monitor, or a normal window of the size asked for whose
    // height picks the asset folder as the desktop's would.
    const float frameWidth = line.windowed ? static_cast<float>(line.windowWidth) : desktopSize.x;
    const float frameHeight = line.windowed ? static_cast<float>(line.windowHeight) : desktopSize.y;
    if (line.windowed) {
        SizeAssetsForWindow(static_cast<std::uint32_t>(line.windowHeight));
    }
    // The scene's two large pictures and its four light maps decode on worker threads while the
    // window and its OpenGL context are made, found by the engine's own lookup in the folder the
    // delegate's launch adds (already a search path then, it is not added twice).
    CCFileUtils::sharedFileUtils()->addSearchPath(RunAssetFolder().c_str());
    HelloWorld::prefetchPictures();

    AppDelegate application;
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    if (view == nullptr) {
        std::fprintf(stderr, "velorin-lighting: cannot open the OpenGL window: %s\n",
                     CCEGLView::lastCreationError());
        CCTextureCache::purgeSharedTextureCache();  // waits for the pictures' decodes
        DropPrefetchedLightMaps();                  // and cancels the light maps'
        return 1;
    }
    view->setViewName(VIEW_NAME);
    view->setWndProc(OnWindowMessage);
    view->setIconResource(ICON_RESOURCE);
    view->setFrameSize(frameWidth, frameHeight);

    const int result = CCApplication::sharedApplication()->run();
    return TableRunResult(result);
}
