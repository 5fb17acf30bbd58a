// Prints the process CPU time per wall-clock second while the engine runs an empty scene, once at
// the program's 1/60 s frame interval and once at 1 ms as a reference. Needs an X display
// (DISPLAY); prints and never fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "engine/platform/CCApplication.h"
#include "engine/platform/CCEGLView.h"

using namespace cc;

namespace {

// Nominal length of one run in seconds. The clock is checked once per frame, so a run goes
// slightly past it.
constexpr double kRunSeconds = 3.0;

// Adds user and system time of the whole process, all threads included. Seconds and microseconds
// are summed apart, so no carry is needed: 1 s + 0 s and 600000 us + 500000 us give 1 + 1.1 = 2.1.
// Only the difference between two calls is of use here.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Ends the director once the run has lasted long enough.
class Timer : public CCNode {
public:
    explicit Timer(std::chrono::steady_clock::time_point end) : m_end(end) {}
    void update(float) override {
        ++frames;
        if (std::chrono::steady_clock::now() >= m_end) {
            CCDirector::sharedDirector()->end();
        }
    }
    // Static so that measure() can read the count after the run without holding the node, which is
    // created during launch and handed to the scene.
    static inline unsigned long frames = 0;

private:
    std::chrono::steady_clock::time_point m_end;
};

class IdleApp : public CCApplication {
public:
    explicit IdleApp(double interval) : m_interval(interval) {}
    bool applicationDidFinishLaunching() override {
        CCDirector* director = CCDirector::sharedDirector();
        CCEGLView* view = CCEGLView::sharedOpenGLView();
        director->setOpenGLView(view);
        view->setDesignResolutionSize(view->getFrameSize().width, view->getFrameSize().height,
                                      kResolutionShowAll);
        setAnimationInterval(m_interval);
        CCScene* scene = CCScene::create();
        // The deadline counts from launch, not from the start of measure().
        Timer* timer = new Timer(std::chrono::steady_clock::now() +
                                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(kRunSeconds)));
        timer->scheduleUpdate();
        scene->addChild(timer);
        // Gives up the reference from new once the scene holds the timer as its child.
        timer->release();
        director->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override { CCDirector::sharedDirector()->stopAnimation(); }
    void applicationWillEnterForeground() override {
        CCDirector::sharedDirector()->startAnimation();
    }

private:
    double m_interval;
};

struct Figure {
    // 1.0 equals one core kept fully busy; several busy threads can push it higher.
    double cpuPerWall;
    double framesPerSecond;
};

// Returns false and leaves the figure untouched when there is no window.
bool measure(double interval, Figure* figure) {
    IdleApp app(interval);
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    if (!view) {
        std::printf("no OpenGL window: %s\n", CCEGLView::lastCreationError());
        return false;
    }
    view->setFrameSize(640, 480);
    // The counter outlives a run, so without this reset the second run would include the first
    // run's frames.
    Timer::frames = 0;
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    app.run();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    // Divides by the measured time, not kRunSeconds, so overshoot doesn't skew the result: 0.15
    // CPU s over 3.0 s gives 0.05.
    figure->cpuPerWall = (processCpuSeconds() - cpuBefore) / wall;
    figure->framesPerSecond = static_cast<double>(Timer::frames) / wall;
    return true;
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        std::printf("idle-cpu: DISPLAY is not set; run under an X server (xvfb-run -a ...)\n");
        return 0;
    }
    Figure idle{}, reference{};
    // The runs go one after the other, and a failed first run skips the second.
    if (!measure(1.0 / 60.0, &idle) || !measure(0.001, &reference)) {
        return 0;
    }
    std::printf("idle-cpu: empty scene for %.0f s per run\n", kRunSeconds);
    std::printf("  interval 1/60 s : %.3f CPU s per wall s, %.1f frames/s\n", idle.cpuPerWall,
                idle.framesPerSecond);
    std::printf("  interval 1 ms   : %.3f CPU s per wall s, %.1f frames/s (reference)\n",
                reference.cpuPerWall, reference.framesPerSecond);
    return 0;
}
