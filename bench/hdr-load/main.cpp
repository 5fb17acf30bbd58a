// Start-up cost of the light maps: the four maps of the 2560 folder loaded through LoadHdrTexture,
// beside the least any loader must do (one OpenEXR read into a buffer and one texture upload),
// measured in the same run, alternating, best of several rounds. Prints; never fails on speed.
// Run under a display: xvfb-run -a -s "-screen 0 1920x1080x24" bench-hdr-load [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>
#include <half.h>

#include "engine/platform/CCEGLView.h"
#include "engine/render/CCTexture2D.h"
#include "lighting/LightLayer.h"

using namespace cc;

namespace {

const char* const MAP_NAMES[4] = {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The reference: read R, G, B as half floats into one buffer and upload it once.
bool BareLoad(const std::string& path, GLuint* name) {
    Imf::InputFile file(path.c_str(), Imf::globalThreadCount());
    const Imath::Box2i window = file.header().dataWindow();
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    std::unique_ptr<half[]> pixels(new half[static_cast<std::size_t>(width) * height * 3]);
    Imf::FrameBuffer frameBuffer;
    const char* channels[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        char* base = reinterpret_cast<char*>(pixels.get() + c) -
                     (static_cast<std::ptrdiff_t>(window.min.y) * width + window.min.x) * 6;
        frameBuffer.insert(channels[c],
                           Imf::Slice(Imf::HALF, base, 6, 6 * static_cast<std::size_t>(width)));
    }
    file.setFrameBuffer(frameBuffer);
    file.readPixels(window.min.y, window.max.y);
    glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F_ARB, width, height, 0, GL_RGB, GL_HALF_FLOAT_ARB,
                 pixels.get());
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* root = std::getenv("VELORIN_ASSET_DIR");
    const std::string folder =
        std::string(root != nullptr ? root : VELORIN_DEFAULT_ASSET_DIR) + "/2560/";

    CCEGLView* view = CCEGLView::sharedOpenGLView();
    if (view == nullptr) {
        std::fprintf(stderr, "bench-hdr-load: no GL window: %s\n", CCEGLView::lastCreationError());
        return 1;
    }

    double bestLoader = 1e30, bestBare = 1e30;
    long long pixelsPerRound = 0;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which runs first, so the file cache favours neither.
        for (int pass = 0; pass < 2; ++pass) {
            const bool loaderPass = (pass == 0) == (round % 2 == 0);
            glFinish();
            const auto start = std::chrono::steady_clock::now();
            std::vector<CCTexture2D*> textures;
            std::vector<GLuint> names;
            long long pixels = 0;
            for (const char* map : MAP_NAMES) {
                const std::string path = folder + map;
                if (loaderPass) {
                    CCTexture2D* texture =
                        LoadHdrTexture(path.c_str(), kCCTexture2DPixelFormat_RGB16F);
                    if (texture == nullptr) {
                        std::fprintf(stderr, "bench-hdr-load: cannot load %s\n", path.c_str());
                        return 1;
                    }
                    pixels +=
                        static_cast<long long>(texture->getPixelsWide()) * texture->getPixelsHigh();
                    textures.push_back(texture);
                } else {
                    GLuint name = 0;
                    try {
                        if (!BareLoad(path, &name)) {
                            std::fprintf(stderr, "bench-hdr-load: upload of %s failed\n",
                                         path.c_str());
                            return 1;
                        }
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "bench-hdr-load: %s: %s\n", path.c_str(), e.what());
                        return 1;
                    }
                    names.push_back(name);
                }
            }
            glFinish();
            const double elapsed = Seconds(std::chrono::steady_clock::now() - start);
            if (loaderPass) {
                bestLoader = std::min(bestLoader, elapsed);
                pixelsPerRound = pixels;
            } else {
                bestBare = std::min(bestBare, elapsed);
            }
            for (CCTexture2D* texture : textures) {
                texture->release();
            }
            glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
        }
    }

    std::printf("hdr-load: four light maps of %s (%lld pixels), best of %d rounds\n",
                folder.c_str(), pixelsPerRound, rounds);
    std::printf("  LoadHdrTexture            %8.1f ms\n", bestLoader * 1000.0);
    std::printf("  bare read + glTexImage2D  %8.1f ms  (reference)\n", bestBare * 1000.0);
    std::printf("  ratio                     %8.3f    (goal <= 1.10)\n", bestLoader / bestBare);
    CCEGLView::destroySharedOpenGLView();
    return 0;
}
