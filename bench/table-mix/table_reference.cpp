// The bare reference of the table-mix bench: SDL2 + GL 2.1 doing what the program does for a
// table of N layers, with nothing else around it. The work is the program's, step for step:
//   - the window: borderless, covering the screen, double-buffered RGB with no depth buffer, a
//     legacy context; 60 Hz passes (wait for events until the next is due);
//   - the maps: each read with OpenEXR in bands of rows, decoded as half-float RGBA (a padding
//     channel of 1.0) and uploaded band by band with glTexSubImage2D into an RGB16F texture
//     allocated once, as the program's light-map loader does; nearest filtering at 1:1, linear
//     when the map is fitted to the window height (more than 7.5% taller than the window);
//   - the mix: the layers at intensity 0 dropped out, one generated shader summing the active
//     layers when they fit the texture units but one (at most 64), otherwise additive passes over
//     the whole RGBA16F target (the first replacing, the rest added with GL_ONE, GL_ONE) and a last
//     pass with the clamp and the gamma; each pass's program generated for its layer count;
//   - the animation: layers 0..N-2 constant at 0.1, the last a flasher of gain 0.5 that a press
//     in the left third of the window fires, ramping up 0.5 and down 0.25 per 1/60 s of the real
//     frame time; a pass in which no intensity changed draws and presents nothing;
//   - the present ("region", the default): after one swapped and one copied whole frame, a pass
//     that changed something clears and draws the playfield's box only (scissored, widened by
//     2 pixels and clipped to the window) and copies that box to the window with
//     glXCopySubBufferMESA (taken through SDL_GL_GetProcAddress, as the program takes it). With
//     "whole" it clears, draws and swaps the whole window instead (a bare program without region
//     presents; printed apart, not the bench's headline).
// Prints "ready" once the maps are loaded and the first frames shown; runs until killed (SIGTERM
// ends it after the pass in progress) and prints "frames N seconds S" (frames presented since).
//
//   bench-table-mix-reference [region|whole] WIDTH HEIGHT MAP...
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>
#include <SDL.h>
#include <sched.h>

#include "bare_window.h"
#include "lighting/MixerSprite.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void stop(int) {
    g_stop = 1;
}

constexpr int MAX_LAYERS_PER_PASS = 64;
constexpr int BAND_ROWS = 64;
constexpr float CONSTANT_INTENSITY = 0.1f;
constexpr float FLASHER_GAIN = 0.5f;
constexpr float RISE = 0.5f, FALL = 0.25f;
constexpr float GAMMA = 0.45f;
constexpr int REGION_MARGIN = 2;

const char ACCUMULATE_VERTEX[] =
    "attribute vec4 a_position;\nattribute vec2 a_texCoord;\nattribute vec4 a_color;\n"
    "varying vec2 v_texCoord;\nvoid main()\n{\n"
    "    gl_Position = vec4(a_texCoord * 2.0 - 1.0, 0.0, 1.0);\n"
    "    v_texCoord = a_texCoord;\n}\n";

enum class Kind { Mix, Accumulate, Finish };

// Mix: `layers` samplers weighted, clamp and gamma, placed by the matrix. Accumulate: weighted
// sum only, over the whole target. Finish: the target on unit 1 through clamp and gamma.
GLuint makeProgram(Kind kind, int layers, const float* mvp) {
    std::string fragment = "varying vec2 v_texCoord;\n";
    std::string sum = "    vec4 sum = vec4(0.0);\n";
    if (kind == Kind::Finish) {
        fragment += "uniform sampler2D layer1;\n";
        sum = "    vec4 sum = texture2D(layer1, v_texCoord);\n";
    } else {
        if (layers > 0) {
            fragment += "uniform float intensities[" + std::to_string(layers) + "];\n";
        }
        for (int i = 1; i <= layers; ++i) {
            fragment += "uniform sampler2D layer" + std::to_string(i) + ";\n";
            sum += "    sum += texture2D(layer" + std::to_string(i) +
                   ", v_texCoord) * intensities[" + std::to_string(i - 1) + "];\n";
        }
    }
    fragment += "uniform float gamma;\nvoid main()\n{\n" + sum;
    fragment += kind == Kind::Accumulate
                    ? "    gl_FragColor = sum;\n}\n"
                    : "    vec4 c = pow(clamp(sum, 0.0, 1.0), vec4(gamma, gamma, gamma, 1.0));\n"
                      "    c.a = 1.0;\n    gl_FragColor = c;\n}\n";
    const GLuint program = glCreateProgram();
    glAttachShader(program, bare_window::compile(
                                "bench-table-mix-reference", GL_VERTEX_SHADER,
                                kind == Kind::Accumulate ? ACCUMULATE_VERTEX : MIX_VERTEX_SHADER));
    glAttachShader(program,
                   bare_window::compile("bench-table-mix-reference", GL_FRAGMENT_SHADER, fragment));
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_color");
    glBindAttribLocation(program, 2, "a_texCoord");
    glLinkProgram(program);
    glUseProgram(program);
    const int samplers = kind == Kind::Finish ? 1 : layers;
    for (int i = 1; i <= samplers; ++i) {
        glUniform1i(glGetUniformLocation(program, ("layer" + std::to_string(i)).c_str()), i);
    }
    if (kind != Kind::Accumulate) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glUniform1f(glGetUniformLocation(program, "gamma"), GAMMA);
        glUniformMatrix4fv(glGetUniformLocation(program, "CC_MVPMatrix"), 1, GL_FALSE, mvp);
        glUniformMatrix4fv(glGetUniformLocation(program, "CC_PMatrix"), 1, GL_FALSE, mvp);
        glUniformMatrix4fv(glGetUniformLocation(program, "CC_MVMatrix"), 1, GL_FALSE, identity);
    }
    return program;
}

// A half-float texture of the given internal format and size, storage only, sampled nearest
// and clamped at its edges, left bound to the active unit's 2D target.
GLuint halfFloatTexture(GLint internalFormat, int width, int height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, GL_HALF_FLOAT_ARB,
                 nullptr);
    return texture;
}

// The map into an RGB16F texture allocated once, filled band by band from RGBA half rows.
GLuint loadMap(const std::string& path, int* width, int* height) {
    Imf::InputFile file(path.c_str());
    const Imath::Box2i window = file.header().dataWindow();
    *width = window.max.x - window.min.x + 1;
    *height = window.max.y - window.min.y + 1;
    const GLuint texture = halfFloatTexture(GL_RGB16F_ARB, *width, *height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::size_t rowBytes = static_cast<std::size_t>(*width) * 8;
    std::vector<half> band(static_cast<std::size_t>(*width) * BAND_ROWS * 4);
    const char* const channels[3] = {"R", "G", "B"};
    for (int first = window.min.y; first <= window.max.y; first += BAND_ROWS) {
        const int last = std::min(window.max.y, first + BAND_ROWS - 1);
        char* base = reinterpret_cast<char*>(band.data()) -
                     static_cast<std::ptrdiff_t>(first) * static_cast<std::ptrdiff_t>(rowBytes) -
                     static_cast<std::ptrdiff_t>(window.min.x) * 8;
        Imf::FrameBuffer frameBuffer;
        for (int c = 0; c < 3; ++c) {
            frameBuffer.insert(channels[c], Imf::Slice(Imf::HALF, base + c * 2, 8, rowBytes));
        }
        frameBuffer.insert("A", Imf::Slice(Imf::HALF, base + 6, 8, rowBytes, 1, 1, 1.0));
        file.setFrameBuffer(frameBuffer);
        file.readPixels(first, last);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first - window.min.y, *width, last - first + 1,
                        GL_RGBA, GL_HALF_FLOAT_ARB, band.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void bindLayers(GLuint program, const std::vector<GLuint>& maps, const std::vector<float>& weights,
                const std::vector<int>& active, std::size_t first, int count) {
    glUseProgram(program);
    float passWeights[MAX_LAYERS_PER_PASS];
    for (int i = 0; i < count; ++i) {
        passWeights[i] = weights[static_cast<std::size_t>(active[first + i])];
    }
    if (count > 0) {
        glUniform1fv(glGetUniformLocation(program, "intensities"), count, passWeights);
    }
    for (int i = 0; i < count; ++i) {
        glActiveTexture(GL_TEXTURE1 + i);
        glBindTexture(GL_TEXTURE_2D, maps[static_cast<std::size_t>(active[first + i])]);
    }
    glActiveTexture(GL_TEXTURE0);
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    bool regions = true;
    if (argc > 1 && (std::strcmp(argv[1], "region") == 0 || std::strcmp(argv[1], "whole") == 0)) {
        regions = std::strcmp(argv[1], "region") == 0;
        ++next;
    }
    if (argc - next < 3) {
        std::fprintf(stderr,
                     "usage: bench-table-mix-reference [region|whole] WIDTH HEIGHT MAP...\n");
        return 2;
    }
    const int windowWidth = std::atoi(argv[next]);
    const int windowHeight = std::atoi(argv[next + 1]);
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    bare_window::Window bare;
    if (!bare_window::open("bench-table-mix-reference", windowWidth, windowHeight, &bare)) {
        return 1;
    }
    SDL_Window* const window = bare.window;
    bare_window::RegionPresent present;
    if (regions && !bare_window::regionPresent("bench-table-mix-reference", window, &present)) {
        return 1;
    }

    // The decode's threads, as many as the program's loader starts.
    Imf::setGlobalThreadCount(std::min(usableCores(), 8));
    std::vector<GLuint> maps;
    int mapWidth = 0, mapHeight = 0;
    for (int i = next + 2; i < argc; ++i) {
        maps.push_back(loadMap(argv[i], &mapWidth, &mapHeight));
    }
    const int layers = static_cast<int>(maps.size());
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    const int perPass = std::min(static_cast<int>(units) - 1, MAX_LAYERS_PER_PASS);
    std::vector<float> weights(maps.size(), CONSTANT_INTENSITY);
    weights.back() = 0.0f;  // the flasher at rest

    const bare_window::Fit fit =
        bare_window::fitMaps(windowWidth, windowHeight, mapWidth, mapHeight, maps);
    const float drawWidth = fit.width;
    const float drawHeight = fit.height;
    const float left = fit.left;
    const float bottom = fit.bottom;
    const float right = left + drawWidth, top = bottom + drawHeight;
    // The playfield's box in window pixels, as the program's damage region makes it.
    const int regionX = std::max(0, static_cast<int>(std::floor(left)) - REGION_MARGIN);
    const int regionY = std::max(0, static_cast<int>(std::floor(bottom)) - REGION_MARGIN);
    const int regionW =
        std::min(windowWidth, static_cast<int>(std::ceil(right)) + REGION_MARGIN) - regionX;
    const int regionH =
        std::min(windowHeight, static_cast<int>(std::ceil(top)) + REGION_MARGIN) - regionY;

    const float mvp[16] = {
        2.0f / windowWidth, 0, 0, 0, 0, 2.0f / windowHeight, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    const bare_window::Quad quad(left, bottom, right, top);
    quad.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    // Programs per kind and layer count, made on first use; the target once it is needed.
    std::vector<GLuint> mixPrograms(static_cast<std::size_t>(perPass) + 1, 0);
    std::vector<GLuint> accumulatePrograms(static_cast<std::size_t>(perPass) + 1, 0);
    GLuint finish = 0, target = 0, framebuffer = 0;
    std::vector<int> active;
    active.reserve(maps.size());

    auto drawMix = [&](bool region) {
        active.clear();
        for (int i = 0; i < layers; ++i) {
            if (weights[static_cast<std::size_t>(i)] != 0.0f) {
                active.push_back(i);
            }
        }
        const int count = static_cast<int>(active.size());
        if (region) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(regionX, regionY, regionW, regionH);
        }
        glViewport(0, 0, windowWidth, windowHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (count <= perPass) {
            GLuint& program = mixPrograms[static_cast<std::size_t>(count)];
            if (program == 0) {
                program = makeProgram(Kind::Mix, count, mvp);
            }
            bindLayers(program, maps, weights, active, 0, count);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        } else {
            if (framebuffer == 0) {
                target = halfFloatTexture(GL_RGBA16F_ARB, mapWidth, mapHeight);
                glGenFramebuffers(1, &framebuffer);
                glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target,
                                       0);
                finish = makeProgram(Kind::Finish, 1, mvp);
            }
            // The passes cover the whole target, outside the window's scissor.
            glDisable(GL_SCISSOR_TEST);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glViewport(0, 0, mapWidth, mapHeight);
            for (int first = 0; first < count; first += perPass) {
                const int passLayers = std::min(perPass, count - first);
                GLuint& program = accumulatePrograms[static_cast<std::size_t>(passLayers)];
                if (program == 0) {
                    program = makeProgram(Kind::Accumulate, passLayers, mvp);
                }
                bindLayers(program, maps, weights, active, static_cast<std::size_t>(first),
                           passLayers);
                if (first == 0) {
                    glDisable(GL_BLEND);
                } else {
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_ONE, GL_ONE);
                }
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }
            glDisable(GL_BLEND);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, windowWidth, windowHeight);
            if (region) {
                glEnable(GL_SCISSOR_TEST);
            }
            glUseProgram(finish);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, target);
            glActiveTexture(GL_TEXTURE0);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        if (region) {
            glDisable(GL_SCISSOR_TEST);
        }
    };

    // The first frames: one swapped, then (regions) one copied whole, after which the back
    // buffer holds the window's picture and a region copy is enough.
    drawMix(false);
    SDL_GL_SwapWindow(window);
    if (regions) {
        drawMix(false);
        present(0, 0, windowWidth, windowHeight);
    }
    std::printf("ready\n");  // the maps are loaded, the first frames shown
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
    Clock::time_point nextFrame = Clock::now();
    Clock::time_point lastPass = nextFrame;
    bool flasherOn = false;
    float flasherLevel = 0.0f;
    unsigned long frames = 0;
    const Clock::time_point started = Clock::now();
    auto take = [&](const SDL_Event& event) {
        if (event.type == SDL_MOUSEBUTTONDOWN && event.button.x < windowWidth / 3) {
            flasherOn = true;
        }
    };
    while (!g_stop) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            take(event);
        }
        const Clock::time_point now = Clock::now();
        if (now < nextFrame) {
            const double wait = std::chrono::duration<double>(nextFrame - now).count();
            if (SDL_WaitEventTimeout(&event,
                                     std::max(1, static_cast<int>(wait * 1000.0 + 0.999)))) {
                take(event);
            }
            continue;
        }
        nextFrame += interval;
        if (nextFrame < now) {
            nextFrame = now + interval;
        }
        // The flasher's ramp over the real time since the last pass.
        const float steps = std::chrono::duration<float>(now - lastPass).count() / 0.016666668f;
        lastPass = now;
        if (flasherOn) {
            flasherLevel += RISE * steps;
            if (flasherLevel > 1.0f) {
                flasherLevel = 1.0f;
                flasherOn = false;
            }
        } else {
            flasherLevel = std::max(0.0f, flasherLevel - FALL * steps);
        }
        const float intensity = FLASHER_GAIN * flasherLevel;
        if (intensity == weights.back()) {
            continue;  // nothing changed: nothing drawn, nothing presented
        }
        weights.back() = intensity;
        drawMix(regions);
        if (regions) {
            present(regionX, regionY, regionW, regionH);
        } else {
            SDL_GL_SwapWindow(window);
        }
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("frames %lu seconds %.3f\n", frames, seconds);
    bare.close();
    return 0;
}
