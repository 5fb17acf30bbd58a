// The live reload of a running table against a bare load of the same map. The table is the
// demo's four maps in a folder of their own, driven as the program's frame loop drives it (its
// per-frame update, a draw of the mix and a present every 1/60 s); a map is replaced by a rename
// and the time is taken from the rename to the present of the first frame that shows the new
// map. The bare reference opens the same file with OpenEXR on every core, uploads it whole with
// one glTexImage2D and presents one frame of the same mix. Median of 11 each, at 1080 and 2560.
// Then the 16-layer sample table at 1080: the longest frame interval while a map reloads, beside
// the longest at rest with a flasher firing. Prints figures; never fails.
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
#include "engine/platform/CCEGLView.h"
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

void Present(cc::CCEGLView* view, TABLE_MIXER* mixer) {
    glClear(GL_COLOR_BUFFER_BIT);
    mixer->visit();
    view->swapBuffers();
    glFinish();  // the frame has reached the window
}

// The bare load: OpenEXR's own reader on every core into RGBA halves, one upload, one frame.
double BareLoad(cc::CCEGLView* view, TABLE_MIXER* mixer, const std::string& path) {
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
    Present(view, mixer);
    return Milliseconds(Clock::now() - start);
}

// One reload through the table: the rename, then frames at the program's pace until the frame
// after the swap has been presented. -1 when it never came.
// *longest gets the longest interval between two presents.
double Reload(cc::CCEGLView* view, TABLE_LIGHTING* table, const std::string& folder,
              const std::string& source, const std::string& target, double* longest = nullptr) {
    const std::string incoming = folder + "-incoming.exr";
    fs::copy_file(source, incoming, fs::copy_options::overwrite_existing);
    const int before = table->GetReloadCount();
    const Clock::time_point start = Clock::now();
    fs::rename(incoming, folder + "/" + target);
    Clock::time_point next = start;
    Clock::time_point previous = start;
    while (Clock::now() - start < RELOAD_BOUND) {
        view->pollEvents();
        table->Update(static_cast<float>(FRAME_INTERVAL.count()) / 1e6f);
        const bool swapped = table->GetReloadCount() > before;
        Present(view, table->GetMixer());
        const Clock::time_point presented = Clock::now();
        if (longest != nullptr && presented != previous) {
            *longest = std::max(*longest, Milliseconds(presented - previous));
        }
        previous = presented;
        if (swapped) {
            return Milliseconds(presented - start);
        }
        next += FRAME_INTERVAL;
        std::this_thread::sleep_until(next);
    }
    return -1.0;
}

// The longest interval between presents over `frames` frames at the program's pace, a flasher
// fired every few frames so that every frame draws.
double LongestAtRest(cc::CCEGLView* view, TABLE_LIGHTING* table, int frames) {
    double longest = 0.0;
    Clock::time_point previous = Clock::now();
    Clock::time_point next = previous;
    for (int i = 0; i < frames; ++i) {
        if (i % 8 == 0) {
            table->PressKey('a');
        }
        view->pollEvents();
        table->Update(static_cast<float>(FRAME_INTERVAL.count()) / 1e6f);
        Present(view, table->GetMixer());
        const Clock::time_point presented = Clock::now();
        if (i > 0) {
            longest = std::max(longest, Milliseconds(presented - previous));
        }
        previous = presented;
        next += FRAME_INTERVAL;
        std::this_thread::sleep_until(next);
    }
    return longest;
}

void MeasureSampleFrames(cc::CCEGLView* view) {
    const std::string sample = std::string(BENCH_ASSET_DIR) + "/../tables/sample";
    const std::string folder =
        (fs::temp_directory_path() / ("velorin-bench-sample-" + std::to_string(::getpid())))
            .string();
    fs::remove_all(folder);
    fs::copy(sample, folder);
    RUN_TABLE run;
    std::vector<std::string> problems;
    TABLE_LIGHTING* table = nullptr;
    if (CheckTable(folder, &run, &problems)) {
        table = TABLE_LIGHTING::Load(run, &problems);
    }
    if (table == nullptr) {
        std::printf("sample table: could not be loaded (%s)\n",
                    problems.empty() ? "?" : problems.front().c_str());
        fs::remove_all(folder);
        return;
    }
    view->setFrameSize(static_cast<float>(run.width), static_cast<float>(run.height));
    glViewport(0, 0, static_cast<GLsizei>(run.width), static_cast<GLsizei>(run.height));
    table->GetMixer()->setAnchorPoint(cc::ccp(0.0f, 0.0f));
    table->GetMixer()->setPosition(cc::ccp(0.0f, 0.0f));
    double rest = 0.0, reloading = 0.0;
    for (int i = 0; i < RUNS; ++i) {
        rest = std::max(rest, LongestAtRest(view, table, 30));
        const std::string& map = run.mapPaths[static_cast<std::size_t>(i) % run.mapPaths.size()];
        const std::string other =
            run.mapPaths[static_cast<std::size_t>(i + 1) % run.mapPaths.size()];
        Reload(view, table, folder, other, fs::path(map).filename().string(), &reloading);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        table->Update(0.0f);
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
    std::vector<std::string> problems;
    TABLE_LIGHTING* table = nullptr;
    if (CheckTable(folder, &run, &problems)) {
        table = TABLE_LIGHTING::Load(run, &problems);
    }
    if (table == nullptr) {
        std::printf("%s: the table could not be loaded (%s)\n", size,
                    problems.empty() ? "?" : problems.front().c_str());
        fs::remove_all(folder);
        return;
    }
    view->setFrameSize(static_cast<float>(run.width), static_cast<float>(run.height));
    glViewport(0, 0, static_cast<GLsizei>(run.width), static_cast<GLsizei>(run.height));
    TABLE_MIXER* mixer = table->GetMixer();
    mixer->setAnchorPoint(cc::ccp(0.0f, 0.0f));
    mixer->setPosition(cc::ccp(0.0f, 0.0f));
    table->Update(0.0f);
    // Replacements alternate between two other maps of the set, so that each is a new picture.
    std::vector<double> reloads, bare;
    for (int i = 0; i < RUNS; ++i) {
        const std::string source = assets + (i % 2 == 0 ? "flasher_1.exr" : "env.exr");
        reloads.push_back(Reload(view, table, folder, source, "gi.exr"));
        // The watch settles each name once its quiet period has passed since the last change.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        table->Update(0.0f);
        bare.push_back(BareLoad(view, mixer, source));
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
