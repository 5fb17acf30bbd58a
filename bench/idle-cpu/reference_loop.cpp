// The minimal reference for the program benches: a bare SDL2 + GL 2.1 loop that draws the
// four-map light mix the program draws, with its shaders, its light maps (half-float OpenEXR,
// RGB16F), its playfield fitting (1:1 with nearest filtering, or scaled to the window height with
// linear filtering when the map is more than 7.5% taller than the window), its window (borderless,
// covering the screen) and its 60 Hz pacing (wait for events until the next frame is due), and
// clears, draws and swaps the whole window every frame. Runs until killed (SIGTERM ends it after
// the frame in progress). A mouse press switches the first flasher's map on or off (intensity 5),
// so that press-to-screen can be timed against it. With "region" it redraws and presents only the
// map's rectangle each frame (scissored, presented with glXCopySubBufferMESA after one whole
// frame), as a program presenting regions does at best.
//
//   bench-mix-reference ASSET_FOLDER WIDTH HEIGHT [region]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <SDL.h>

#include "bare_window.h"
#include "lighting/MixerSprite.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void stop(int) {
    g_stop = 1;
}

// The map as the program loads it: R, G, B halves, first row on top, RGB16F.
GLuint loadMap(const std::string& path, int* width, int* height) {
    Imf::InputFile file(path.c_str());
    const Imath::Box2i window = file.header().dataWindow();
    *width = window.max.x - window.min.x + 1;
    *height = window.max.y - window.min.y + 1;
    std::vector<half> pixels(static_cast<std::size_t>(*width) * *height * 3);
    Imf::FrameBuffer frameBuffer;
    const char* const channels[3] = {"R", "G", "B"};
    char* base = reinterpret_cast<char*>(pixels.data()) -
                 (static_cast<std::ptrdiff_t>(window.min.y) * *width + window.min.x) * 6;
    for (int c = 0; c < 3; ++c) {
        frameBuffer.insert(channels[c], Imf::Slice(Imf::HALF, base + c * 2, 6,
                                                   static_cast<std::size_t>(6) * *width));
    }
    file.setFrameBuffer(frameBuffer);
    file.readPixels(window.min.y, window.max.y);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F_ARB, *width, *height, 0, GL_RGB, GL_HALF_FLOAT_ARB,
                 pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "region")) {
        std::fprintf(stderr, "usage: bench-mix-reference ASSET_FOLDER WIDTH HEIGHT [region]\n");
        return 2;
    }
    const bool regions = argc == 5;
    const std::string folder = argv[1];
    const int windowWidth = std::atoi(argv[2]);
    const int windowHeight = std::atoi(argv[3]);
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    bare_window::Window bare;
    if (!bare_window::open("bench-mix-reference", windowWidth, windowHeight, &bare)) {
        return 1;
    }
    SDL_Window* const window = bare.window;

    const char* const names[4] = {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"};
    GLuint maps[4];
    int mapWidth = 0, mapHeight = 0;
    for (int i = 0; i < 4; ++i) {
        maps[i] = loadMap(folder + "/" + names[i], &mapWidth, &mapHeight);
    }
    const GLuint program = glCreateProgram();
    glAttachShader(
        program, bare_window::compile("bench-mix-reference", GL_VERTEX_SHADER, MIX_VERTEX_SHADER));
    glAttachShader(program, bare_window::compile("bench-mix-reference", GL_FRAGMENT_SHADER,
                                                 MIX_FRAGMENT_SHADER));
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_color");
    glBindAttribLocation(program, 2, "a_texCoord");
    glLinkProgram(program);
    glUseProgram(program);
    for (int unit = 0; unit < 4; ++unit) {
        glUniform1i(glGetUniformLocation(program, MIX_SAMPLER_NAMES[unit]), unit);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, maps[unit]);
    }
    glActiveTexture(GL_TEXTURE0);
    const GLint intensities = glGetUniformLocation(program, "intensities");
    const bare_window::Fit fit =
        bare_window::fitMaps(windowWidth, windowHeight, mapWidth, mapHeight, maps);
    const bool smooth = fit.smooth;
    const float drawWidth = fit.width;
    const float drawHeight = fit.height;
    if (smooth) {
        glBindTexture(GL_TEXTURE_2D, maps[0]);  // unit 0 (active) holds the first map again
    }
    const float left = fit.left;
    const float bottom = fit.bottom;
    const float mvp[16] = {
        2.0f / windowWidth, 0, 0, 0, 0, 2.0f / windowHeight, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(program, "CC_MVPMatrix"), 1, GL_FALSE, mvp);
    glUniformMatrix4fv(glGetUniformLocation(program, "CC_PMatrix"), 1, GL_FALSE, mvp);
    glUniformMatrix4fv(glGetUniformLocation(program, "CC_MVMatrix"), 1, GL_FALSE, identity);
    const float right = left + drawWidth, top = bottom + drawHeight;
    const bare_window::Quad quad(left, bottom, right, top);
    quad.bind();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, windowWidth, windowHeight);

    using Clock = std::chrono::steady_clock;
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
    Clock::time_point nextFrame = Clock::now();
    // The region present: the back buffer is copied, so after one whole frame it keeps the
    // picture on the screen and each later frame redraws the map's rectangle only.
    bare_window::RegionPresent present;
    if (regions && !bare_window::regionPresent("bench-mix-reference", window, &present)) {
        return 1;
    }
    // The map's rectangle within the window (a map taller than the window is cut).
    const int regionX = std::max(0, static_cast<int>(std::floor(left)));
    const int regionY = std::max(0, static_cast<int>(std::floor(bottom)));
    const int regionW = std::min(windowWidth, static_cast<int>(std::ceil(right))) - regionX;
    const int regionH = std::min(windowHeight, static_cast<int>(std::ceil(top))) - regionY;
    float flasher = 0.0f;
    unsigned long frames = 0;
    const Clock::time_point started = Clock::now();
    while (!g_stop) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                flasher = flasher > 0.0f ? 0.0f : 5.0f;
            }
        }
        const Clock::time_point now = Clock::now();
        if (now < nextFrame) {
            const double wait = std::chrono::duration<double>(nextFrame - now).count();
            if (SDL_WaitEventTimeout(&event,
                                     std::max(1, static_cast<int>(wait * 1000.0 + 0.999))) &&
                event.type == SDL_MOUSEBUTTONDOWN) {
                flasher = flasher > 0.0f ? 0.0f : 5.0f;
            }
            continue;
        }
        nextFrame += interval;
        if (nextFrame < now) {
            nextFrame = now + interval;
        }
        const bool region = regions && frames > 0;
        if (region) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(regionX, regionY, regionW, regionH);
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUniform4f(intensities, 0.25f, 0.8f, flasher, 0.0f);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (region) {
            glDisable(GL_SCISSOR_TEST);
            present(regionX, regionY, regionW, regionH);
        } else if (regions) {
            present(0, 0, windowWidth, windowHeight);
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
