// The live reload of a running table against a bare load of the same map. The table is the
// demo's four maps in a folder of their own, driven as the program's frame loop drives it: a pass
// every 1/60 s (its per-frame update, and the director drawing and presenting the mix when it
// changed) and a pass at once when one is asked for between them. A map is replaced by a rename
// at a point of the frame interval (spread over it from run to run) and the time is taken from
// the rename to the present of the first frame that shows the new map. The bare reference opens
// the same file with OpenEXR on every core, uploads it whole with one glTexSubImage2D and has the
// director present one whole frame of the same mix. Median of 11 each, at 1080 and 2560. Then the
// 16-layer sample table at 1080: the longest frame interval while a map reloads with a flasher
// firing, beside the longest at rest with a flasher firing. Prints figures; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <GL/glew.h>
#include <ImfArray.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>
#include <unistd.h>

#include "bench_window.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/PassRequest.h"
#include "engine/render/CCTexture2D.h"
#include "lighting/TableLighting.h"
#include "lighting/TableMixer.h"
#include "lighting/TableRun.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RUNS = 11;
constexpr std::chrono::microseconds FRAME_INTERVAL{16667};
constexpr std::chrono::seconds RELOAD_BOUND{30};
const char* const MAPS[4] = {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"};

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The mix alone on the window at the table's size, in a scene the director draws, as the program
// draws it: a pass presents only when something changed the picture.
void ShowMix(cc::CCEGLView* view, const RUN_TABLE& run, TABLE_MIXER* mixer) {
    const float width = static_cast<float>(run.width);
    const float height = static_cast<float>(run.height);
    view->setFrameSize(width, height);
    view->setDesignResolutionSize(width, height, cc::kResolutionShowAll);
    mixer->setAnchorPoint(cc::ccp(0.0f, 0.0f));
    mixer->setPosition(cc::ccp(0.0f, 0.0f));
    cc::CCScene* scene = cc::CCScene::create();
    scene->addChild(mixer);
    cc::CCDirector* director = cc::CCDirector::sharedDirector();
    director->runWithScene(scene);  // in place of the last one
    for (int i = 0; i < 3; ++i) {
        view->pollEvents();
        director->mainLoop();
    }
    glFinish();
}

// One whole frame of the mix drawn and presented, waited for until it has reached the window.
void PresentWholeFrame() {
    cc::CCDirector* director = cc::CCDirector::sharedDirector();
    director->setNeedsRedraw();
    director->mainLoop();
    glFinish();
}

// The bare load: OpenEXR's own reader on every core into RGBA halves, one upload, one frame.
double BareLoad(TABLE_MIXER* mixer, const std::string& path) {
    const Clock::time_point start = Clock::now();
    Imf::RgbaInputFile file(path.c_str());
    const Imath::Box2i window = file.dataWindow();
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    Imf::Array2D<Imf::Rgba> pixels(height, width);
    file.setFrameBuffer(&pixels[0][0] - window.min.x - window.min.y * width, 1, width);
    file.readPixels(window.min.y, window.max.y);
    cc::CCTexture2D* texture = new cc::CCTexture2D();
    texture->initWithSize(cc::kCCTexture2DPixelFormat_RGB16F, static_cast<unsigned>(width),
                          static_cast<unsigned>(height),
                          cc::CCSize(static_cast<float>(width), static_cast<float>(height)));
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_HALF_FLOAT_ARB,
                    &pixels[0][0]);
    glBindTexture(GL_TEXTURE_2D, 0);
    mixer->SetLayerTexture(1, texture);
    texture->release();
    PresentWholeFrame();
    return Milliseconds(Clock::now() - start);
}

// The program's frame loop as CCApplication runs it: a pass every frame interval and, between
// them, a pass at once when one is asked for (RequestPass: the folder's news, a decode that
// ended), the waits in SDL's event wait as the program waits. Every pass here updates the table
// and presents a whole frame of the mix (the program draws only when something changed).
class Loop {
public:
    Loop(cc::CCEGLView* view_, TABLE_LIGHTING* table_)
        : view(view_), table(table_), next(Clock::now()), last(next) {}

    // Passes until `done` is true after one (then true) or `bound` has passed (false). `before`
    // runs before each scheduled pass.
    template <typename Done, typename Before>
    bool RunUntil(Done done, Before before, Clock::duration bound) {
        const Clock::time_point end = Clock::now() + bound;
        while (Clock::now() < end) {
            const Clock::time_point now = Clock::now();
            if (now >= next) {
                before();
                if (animating) {
                    cc::CCDirector::sharedDirector()->setNeedsRedraw();
                }
                cc::TakePassRequest();
                Pass();
                next += FRAME_INTERVAL;
                if (next < now) {
                    next = now + FRAME_INTERVAL;
                }
            } else if (cc::TakePassRequest()) {
                Pass();
            } else {
                view->waitEvents(std::chrono::duration<double>(next - now).count());
                continue;
            }
            if (done()) {
                return true;
            }
        }
        return false;
    }
    // Scheduled passes only, none in between: the waits end when the next pass is due.
    void WaitUntil(Clock::time_point when) {
        while (Clock::now() < when) {
            if (Clock::now() >= next) {
                RunUntil([] { return true; }, [] {}, FRAME_INTERVAL);
            } else {
                std::this_thread::sleep_until(std::min(when, next));
            }
        }
    }
    Clock::time_point NextScheduled() const { return next; }
    Clock::time_point LastPresent() const { return presented; }
    // Whether every scheduled pass draws, as while a flasher ramps (a table at rest draws only
    // what changed).
    bool animating = false;
    double longest = 0.0;  // the longest interval between two presents since the last reset
    void ResetLongest() {
        longest = 0.0;
        hasPresented = false;
    }

private:
    void Pass() {
        const Clock::time_point start = Clock::now();
        view->pollEvents();
        table->Update(std::chrono::duration<float>(start - last).count());
        last = start;
        cc::CCDirector* director = cc::CCDirector::sharedDirector();
        const unsigned int frames = director->getPresentedFrames();
        director->mainLoop();
        if (director->getPresentedFrames() == frames) {
            return;  // nothing changed the picture: nothing drawn
        }
        glFinish();  // the frame has reached the window
        const Clock::time_point now = Clock::now();
        if (hasPresented) {
            longest = std::max(longest, Milliseconds(now - presented));
        }
        presented = now;
        hasPresented = true;
    }

    cc::CCEGLView* view;
    TABLE_LIGHTING* table;
    Clock::time_point next;
    Clock::time_point last;
    Clock::time_point presented;
    bool hasPresented = false;
};

// One reload through the table: the rename `phase` after a scheduled pass (the loop waiting for
// its next one), then the loop until the first presented frame after the swap. Milliseconds
// from the rename to that present; -1 when it never came.
double Reload(Loop* loop, TABLE_LIGHTING* table, const std::string& folder,
              const std::string& source, const std::string& target, Clock::duration phase) {
    const std::string incoming = folder + "-incoming.exr";
    fs::copy_file(source, incoming, fs::copy_options::overwrite_existing);
    const int before = table->GetReloadCount();
    // The rename lands `phase` after the scheduled pass before it.
    const Clock::time_point pass = loop->NextScheduled();
    loop->WaitUntil(pass + std::chrono::milliseconds(1));
    loop->WaitUntil(pass + phase);
    const Clock::time_point start = Clock::now();
    fs::rename(incoming, folder + "/" + target);
    if (!loop->RunUntil([&] { return table->GetReloadCount() > before; }, [] {}, RELOAD_BOUND)) {
        return -1.0;
    }
    return Milliseconds(loop->LastPresent() - start);
}

// Where in the frame interval run `i` of RUNS renames: spread evenly over the interval.
Clock::duration Phase(int i) {
    return std::chrono::duration_cast<Clock::duration>(FRAME_INTERVAL * (i + 0.5) / RUNS);
}

// The longest interval between presents over `frames` scheduled passes of an animating loop, a
// flasher fired every few frames.
double LongestAtRest(Loop* loop, TABLE_LIGHTING* table, int frames) {
    loop->ResetLongest();
    int scheduled = 0;
    loop->RunUntil([&] { return scheduled >= frames; },
                   [&] {
                       if (scheduled++ % 8 == 0) {
                           table->PressKey('a');
                       }
                   },
                   std::chrono::seconds(60));
    return loop->longest;
}

// The table in folder, checked (into run) and loaded as the program loads it; null after
// printing "WHAT (the first problem)".
TABLE_LIGHTING* LoadTable(const std::string& folder, const char* what, RUN_TABLE* run) {
    std::vector<std::string> problems;
    TABLE_LIGHTING* table = nullptr;
    if (CheckTable(folder, run, &problems)) {
        table = TABLE_LIGHTING::Load(*run, &problems);
    }
    if (table == nullptr) {
        std::printf("%s (%s)\n", what, problems.empty() ? "?" : problems.front().c_str());
    }
    return table;
}

void MeasureSampleFrames(cc::CCEGLView* view) {
    const std::string sample = std::string(BENCH_ASSET_DIR) + "/../tables/sample";
    const std::string folder =
        (fs::temp_directory_path() / ("velorin-bench-sample-" + std::to_string(::getpid())))
            .string();
    fs::remove_all(folder);
    fs::copy(sample, folder);
    RUN_TABLE run;
    TABLE_LIGHTING* table = LoadTable(folder, "sample table: could not be loaded", &run);
    if (table == nullptr) {
        fs::remove_all(folder);
        return;
    }
    ShowMix(view, run, table->GetMixer());
    double rest = 0.0, reloading = 0.0;
    Loop loop(view, table);
    loop.animating = true;
    for (int i = 0; i < RUNS; ++i) {
        rest = std::max(rest, LongestAtRest(&loop, table, 30));
        const std::string& map = run.mapPaths[static_cast<std::size_t>(i) % run.mapPaths.size()];
        const std::string other =
            run.mapPaths[static_cast<std::size_t>(i + 1) % run.mapPaths.size()];
        // The flasher fired, its frames drawing while the map reloads.
        table->PressKey('a');
        loop.ResetLongest();
        Reload(&loop, table, folder, other, fs::path(map).filename().string(), Phase(i));
        reloading = std::max(reloading, loop.longest);
    }
    std::printf(
        "sample table (%zu layers, %lldx%lld): longest frame interval during a reload "
        "%.1f ms, at rest with a flasher %.1f ms: %.2fx (target <= 2x)\n",
        run.mapPaths.size(), static_cast<long long>(run.width), static_cast<long long>(run.height),
        reloading, rest, reloading / rest);
    table->release();
    fs::remove_all(folder);
}

void Measure(cc::CCEGLView* view, const char* size) {
    const std::string folder =
        (fs::temp_directory_path() / ("velorin-bench-reload-" + std::to_string(::getpid())))
            .string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string assets = std::string(BENCH_ASSET_DIR) + "/" + size + "/";
    for (const char* name : MAPS) {
        fs::copy_file(assets + name, folder + "/" + name);
    }
    RUN_TABLE run;
    TABLE_LIGHTING* table =
        LoadTable(folder, (std::string(size) + ": the table could not be loaded").c_str(), &run);
    if (table == nullptr) {
        fs::remove_all(folder);
        return;
    }
    TABLE_MIXER* mixer = table->GetMixer();
    ShowMix(view, run, mixer);
    table->Update(0.0f);
    // Replacements alternate between two other maps of the set, so that each is a new picture.
    std::vector<double> reloads, bare;
    for (int i = 0; i < RUNS; ++i) {
        const std::string source = assets + (i % 2 == 0 ? "flasher_1.exr" : "env.exr");
        {
            Loop loop(view, table);
            reloads.push_back(Reload(&loop, table, folder, source, "gi.exr", Phase(i)));
        }
        bare.push_back(BareLoad(mixer, source));
    }
    if (std::find(reloads.begin(), reloads.end(), -1.0) != reloads.end()) {
        std::printf("%s: a reload did not show within %lld s\n", size,
                    static_cast<long long>(RELOAD_BOUND.count()));
    }
    const double reload = Median(reloads);
    const double reference = Median(bare);
    std::printf(
        "%s (%lldx%lld): rename to first frame showing the map %.1f ms, bare decode + upload "
        "+ frame %.1f ms: %.2fx (target <= 1.5x)\n",
        size, static_cast<long long>(run.width), static_cast<long long>(run.height), reload,
        reference, reload / reference);
    table->release();
    fs::remove_all(folder);
}

}  // namespace

int main() {
    cc::CCEGLView* view = bench_window::open("table-reload", 2560, 1440);
    if (view == nullptr) {
        return 0;
    }
    // OpenEXR on every usable core for both paths (the table's loader raises it likewise).
    Imf::setGlobalThreadCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    std::printf("table-reload: median of %d, frames every %.1f ms, OpenEXR threads %d\n", RUNS,
                FRAME_INTERVAL.count() / 1000.0, Imf::globalThreadCount());
    Measure(view, "1080");
    Measure(view, "2560");
    MeasureSampleFrames(view);
    return 0;
}
