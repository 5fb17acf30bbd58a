// Start-up cost of the light maps, for the asset folders 600, 1080 and 2560: the four maps loaded
// through LoadHdrTexture beside the least a single-threaded loader must do (one OpenEXR read into
// a full buffer with no worker threads, then one texture upload), each sample in a fresh process
// of its own so that neither inherits the other's thread pool, heap or driver state; medians of
// several samples, taken alternately. Also the peak resident memory the load adds, beside the
// bytes the driver keeps for the textures. Prints; never fails on speed.
// Run under a display: xvfb-run -a -s "-screen 0 1920x1080x24" bench-hdr-load [samples]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <GL/glew.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <half.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/platform/CCEGLView.h"
#include "engine/render/CCTexture2D.h"
#include "lighting/LightLayer.h"

// One executable plays two parts. Started with a mode and a folder, it is a child: Sample opens a
// window, loads the four maps in the way the mode names, and prints one line of four numbers.
// Otherwise it is the parent: for each folder it has RunSample start children from the same
// binary, read their lines through a pipe and parse them, then prints a table row of medians. The
// order of the fields in that line is a contract between Sample and RunSample, so both must change
// together.
extern char** environ;

using namespace cc;

namespace {

const char* const MAP_NAMES[4] = {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"};
const char* const FOLDERS[3] = {"600", "1080", "2560"};

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the whole field name match, not just the beginning of a longer one.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            // The kernel gives these fields in kB: for "VmRSS:   2048 kB" atoll skips the blanks,
            // stops after 2048, and the result is 2097152 bytes.
            return std::atoll(line.c_str() + prefix.size()) * 1024;
        }
    }
    return -1;
}

// Lets VmHWM start again from the current resident size.
bool ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

// The reference: R, G, B as half floats into one buffer on this thread alone, one upload.
bool BareLoad(const std::string& path, GLuint* name, long long* pixels) {
    // Zero worker threads makes OpenEXR decode on the calling thread.
    Imf::InputFile file(path.c_str(), 0);
    const Imath::Box2i window = file.header().dataWindow();
    // The data window's bounds are inclusive, hence the + 1: 0 to 1919 is 1920 pixels.
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    std::unique_ptr<half[]> buffer(new half[static_cast<std::size_t>(width) * height * 3]);
    Imf::FrameBuffer frameBuffer;
    const char* channels[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        // OpenEXR finds a pixel at base + x * 6 + y * 6 * width, in the file's own coordinates, so
        // the base is moved back by the window's origin. With width 100 and origin (10, 20) it
        // moves back 12060 bytes, and pixel (10, 20) adds 60 + 12000, landing at the buffer's
        // start. Six bytes are three halves; adding c picks the channel within them.
        char* base = reinterpret_cast<char*>(buffer.get() + c) -
                     (static_cast<std::ptrdiff_t>(window.min.y) * width + window.min.x) * 6;
        frameBuffer.insert(channels[c],
                           Imf::Slice(Imf::HALF, base, 6, 6 * static_cast<std::size_t>(width)));
    }
    file.setFrameBuffer(frameBuffer);
    file.readPixels(window.min.y, window.max.y);
    glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    // Rows are packed without padding. At width 5 a row is 30 bytes, where GL's default alignment
    // of 4 would step 32 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F_ARB, width, height, 0, GL_RGB, GL_HALF_FLOAT_ARB,
                 buffer.get());
    glBindTexture(GL_TEXTURE_2D, 0);
    *pixels += static_cast<long long>(width) * height;
    return glGetError() == GL_NO_ERROR;
}

// What the driver keeps for textures of the maps' sizes: allocated, then filled band by band
// from one small zero band, so that nothing else of size grows the process.
bool DriverTextures(const std::string& path, GLuint* name, long long* pixels) {
    Imf::InputFile file(path.c_str(), 0);
    const Imath::Box2i window = file.header().dataWindow();
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    constexpr int BAND_ROWS = 16;
    const std::vector<half> zeros(static_cast<std::size_t>(width) * BAND_ROWS * 3, half(0.0f));
    glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F_ARB, width, height, 0, GL_RGB, GL_HALF_FLOAT_ARB,
                 nullptr);
    // Writing every row makes the driver back the storage with real memory, which a null upload
    // alone need not do. At height 100 the last band starts at row 96 and has 4 rows.
    for (int row = 0; row < height; row += BAND_ROWS) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, width, std::min(BAND_ROWS, height - row), GL_RGB,
                        GL_HALF_FLOAT_ARB, zeros.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    *pixels += static_cast<long long>(width) * height;
    return glGetError() == GL_NO_ERROR;
}

// Project goes through LoadHdrTexture, Bare through BareLoad and Textures through DriverTextures;
// of a Textures sample the parent uses just the retained bytes.
enum class Mode { Project, Bare, Textures };

// One sample in this process: prints "milliseconds peak-added-bytes retained-bytes pixels".
int Sample(Mode mode, const std::string& folder) {
    const bool project = mode == Mode::Project;
    // The window brings the GL context that the loads need. It is made before the baseline is
    // read, so its time and memory are not counted.
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    if (view == nullptr) {
        std::fprintf(stderr, "bench-hdr-load: no GL window: %s\n", CCEGLView::lastCreationError());
        return 1;
    }
    // Finishes pending GL work from the set-up, so that it does not run into the timed part.
    glFinish();
    const long long before = StatusBytes("VmRSS");
    const bool peakReset = ResetPeakResident();
    // Textures and names are held until the figures are taken, so the retained bytes cover all
    // four maps.
    std::vector<CCTexture2D*> textures;
    std::vector<GLuint> names;
    long long pixels = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const char* map : MAP_NAMES) {
        const std::string path = folder + "/" + map;
        if (project) {
            CCTexture2D* texture = LoadHdrTexture(path.c_str(), kCCTexture2DPixelFormat_RGB16F);
            if (texture == nullptr) {
                std::fprintf(stderr, "bench-hdr-load: cannot load %s\n", path.c_str());
                return 1;
            }
            pixels += static_cast<long long>(texture->getPixelsWide()) * texture->getPixelsHigh();
            textures.push_back(texture);
        } else {
            GLuint name = 0;
            // OpenEXR reports a missing or broken file by throwing, whereas LoadHdrTexture's
            // failure shows as null.
            try {
                const bool loaded = mode == Mode::Bare ? BareLoad(path, &name, &pixels)
                                                       : DriverTextures(path, &name, &pixels);
                if (!loaded) {
                    std::fprintf(stderr, "bench-hdr-load: upload of %s failed\n", path.c_str());
                    return 1;
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "bench-hdr-load: %s: %s\n", path.c_str(), e.what());
                return 1;
            }
            names.push_back(name);
        }
    }
    // Uploads may still be queued in the driver; waiting here puts their completion inside the
    // measured time.
    glFinish();
    const double elapsed = Milliseconds(std::chrono::steady_clock::now() - start);
    // Growth over the baseline: 80 MB before and a peak of 200 MB give 120 MB. It is -1 when the
    // peak could not be reset, as an older peak would say nothing about the load.
    const long long peak = peakReset ? StatusBytes("VmHWM") - before : -1;
    const long long retained = StatusBytes("VmRSS") - before;
    std::printf("%.3f %lld %lld %lld\n", elapsed, peak, retained, pixels);
    // Textures go while the context still exists, before the view is destroyed. In Project mode
    // the list of names is empty and the delete does nothing.
    for (CCTexture2D* texture : textures) {
        texture->release();
    }
    glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    CCEGLView::destroySharedOpenGLView();
    return 0;
}

// One child's line as parsed: the memory figures are bytes over that child's own baseline, and
// pixels is the sum over its four maps.
struct Measurement {
    double milliseconds = 0;
    long long peakAdded = 0, retained = 0, pixels = 0;
};

// Runs this program again for one sample; false when it fails.
bool RunSample(const char* self, Mode mode, const std::string& folder, Measurement* out) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe, while its stderr stays the parent's, so its error
    // messages still reach the terminal.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string modeArgument = mode == Mode::Project ? "--project"
                               : mode == Mode::Bare  ? "--bare"
                                                     : "--textures";
    std::string folderArgument = folder;
    std::string selfArgument = self;
    char* argv[] = {selfArgument.data(), modeArgument.data(), folderArgument.data(), nullptr};
    pid_t child = 0;
    // /proc/self/exe finds the running binary whatever argv[0] holds, and environ hands on the
    // display setting that the child's window needs.
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading: while it is open, read never reports
    // end of file and the loop below would hang.
    close(pipeEnds[1]);
    std::string output;
    char chunk[256];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    // Waiting comes after the pipe is drained, so a child cannot be stuck writing to a full pipe
    // while the parent waits for it.
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(output.c_str(), "%lf %lld %lld %lld", &out->milliseconds, &out->peakAdded,
                       &out->retained, &out->pixels) == 4;
}

// Takes a copy, so the caller's order is kept. The list must not be empty; an even count gives the
// upper middle value, so 1, 2, 3, 4 gives 3.
template <typename T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const char* root = std::getenv("VELORIN_ASSET_DIR");
    const std::string assets = root != nullptr ? root : VELORIN_DEFAULT_ASSET_DIR;
    // The form in which RunSample starts a child; the folder it passes is already the full path.
    if (argc == 3) {
        const std::string mode = argv[1];
        if (mode == "--project") {
            return Sample(Mode::Project, argv[2]);
        }
        if (mode == "--bare") {
            return Sample(Mode::Bare, argv[2]);
        }
        if (mode == "--textures") {
            return Sample(Mode::Textures, argv[2]);
        }
    }
    // Text that is not a number reads as 0 and is raised to 1, so the medians have at least one
    // value.
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    cpu_set_t cores;
    CPU_ZERO(&cores);
    // The affinity mask can allow fewer cores than the machine has, and it is the allowed ones
    // that bound the loader's threads.
    const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0
                           ? CPU_COUNT(&cores)
                           : static_cast<int>(std::thread::hardware_concurrency());
    std::printf(
        "hdr-load: the four light maps, median of %d fresh processes each, %d of %u cores\n",
        samples, usable, std::thread::hardware_concurrency());
    std::printf("  %-6s %10s %10s %7s %11s %11s %11s %8s %11s\n", "folder", "project", "bare 1-thr",
                "ratio", "peak added", "bare peak", "driver tex", "peak/tex", "retained");
    for (const char* folder : FOLDERS) {
        const std::string path = assets + "/" + folder;
        std::vector<double> project, bare;
        std::vector<long long> peaks, retained, barePeaks, textureBytes;
        long long pixels = 0;
        for (int i = 0; i < samples; ++i) {
            // Alternate which runs first, so the file cache favours neither.
            for (int pass = 0; pass < 2; ++pass) {
                // Round 0 runs project then bare, round 1 bare then project, and so on.
                const bool projectPass = (pass == 0) == (i % 2 == 0);
                Measurement m;
                if (!RunSample(argv[0], projectPass ? Mode::Project : Mode::Bare, path, &m)) {
                    std::fprintf(stderr, "bench-hdr-load: a sample of folder %s failed\n", folder);
                    return 1;
                }
                if (projectPass) {
                    project.push_back(m.milliseconds);
                    peaks.push_back(m.peakAdded);
                    retained.push_back(m.retained);
                    pixels = m.pixels;
                } else {
                    bare.push_back(m.milliseconds);
                    barePeaks.push_back(m.peakAdded);
                }
            }
            // The texture sample runs once a round, after both timed ones, and supplies the driver
            // bytes that the peak is divided by.
            Measurement driver;
            if (!RunSample(argv[0], Mode::Textures, path, &driver)) {
                std::fprintf(stderr, "bench-hdr-load: the texture sample of %s failed\n", folder);
                return 1;
            }
            textureBytes.push_back(driver.retained);
        }
        const double driverBytes = static_cast<double>(Median(textureBytes));
        const double projectMs = Median(project), bareMs = Median(bare);
        const long long peak = Median(peaks);
        // A ratio below 1 means the project's loader is faster: 300 ms against 600 ms gives 0.500.
        // MB here are millions of bytes.
        std::printf(
            "  %-6s %7.1f ms %7.1f ms %7.3f %8.1f MB %8.1f MB %8.1f MB %8.3f %8.1f MB"
            "  (%.1f Mpx, driver %.2f B/px)\n",
            folder, projectMs, bareMs, projectMs / bareMs, peak / 1e6, Median(barePeaks) / 1e6,
            driverBytes / 1e6, static_cast<double>(peak) / driverBytes, Median(retained) / 1e6,
            pixels / 1e6, driverBytes / static_cast<double>(pixels));
    }
    // The goals are printed for the reader to compare; no figure is tested against them, and the
    // exit code stays 0.
    std::printf(
        "  goals at 2560: ratio <= 0.5 on 4 or more cores (never above 1.0 on 2);\n"
        "  peak added <= driver texture bytes + 10%% (peak/tex <= 1.10)\n");
    return 0;
}
