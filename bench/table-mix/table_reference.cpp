// The bare reference of the table-mix bench: SDL2 + GL 2.1 mixing a table's maps as the program's
// table mixer does, with nothing else: each map read with OpenEXR into an RGB16F texture, one
// generated shader summing up to the texture units but one, and beyond that additive passes into
// an RGBA16F target and a last pass with the clamp and the gamma. A borderless window covering
// the screen, the playfield centred at scale 1 with nearest filtering, 60 Hz pacing; every frame
// changes one layer's intensity (as a flasher does), clears, mixes and swaps. Runs until killed
// (SIGTERM ends it after the frame in progress) and prints "frames N seconds S".
//
//   bench-table-mix-reference WIDTH HEIGHT MAP...
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <SDL.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void stop(int) {
    g_stop = 1;
}

GLuint compile(GLenum kind, const std::string& source) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        std::fprintf(stderr, "bench-table-mix-reference: a shader did not compile\n");
        std::exit(1);
    }
    return shader;
}

// layers samplers on units 1..layers; accumulate: no clamp or gamma, positions from the texture
// coordinates (the whole target); finish: the target on unit 1 through clamp and gamma.
GLuint makeProgram(int layers, bool accumulate, bool finish) {
    std::string vertex =
        "attribute vec4 a_position;\nattribute vec2 a_texCoord;\nuniform mat4 mvp;\n"
        "varying vec2 v_texCoord;\nvoid main()\n{\n";
    vertex += accumulate ? "    gl_Position = vec4(a_texCoord * 2.0 - 1.0, 0.0, 1.0);\n"
                         : "    gl_Position = mvp * a_position;\n";
    vertex += "    v_texCoord = a_texCoord;\n}\n";
    std::string fragment = "varying vec2 v_texCoord;\n";
    if (layers > 0) {
        fragment += "uniform float intensities[" + std::to_string(layers) + "];\n";
    }
    for (int i = 1; i <= layers; ++i) {
        fragment += "uniform sampler2D layer" + std::to_string(i) + ";\n";
    }
    fragment += "void main()\n{\n    vec4 sum = vec4(0.0);\n";
    for (int i = 1; i <= layers; ++i) {
        fragment += "    sum += texture2D(layer" + std::to_string(i) + ", v_texCoord)" +
                    (finish ? "" : " * intensities[" + std::to_string(i - 1) + "]") + ";\n";
    }
    fragment += accumulate
                    ? "    gl_FragColor = sum;\n}\n"
                    : "    vec4 c = pow(clamp(sum, 0.0, 1.0), vec4(0.45, 0.45, 0.45, 1.0));\n"
                      "    c.a = 1.0;\n    gl_FragColor = c;\n}\n";
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragment));
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 2, "a_texCoord");
    glLinkProgram(program);
    glUseProgram(program);
    for (int i = 1; i <= layers; ++i) {
        glUniform1i(glGetUniformLocation(program, ("layer" + std::to_string(i)).c_str()), i);
    }
    return program;
}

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

void bindLayers(GLuint program, const std::vector<GLuint>& maps, const std::vector<float>& weights,
                std::size_t first, int count) {
    glUseProgram(program);
    glUniform1fv(glGetUniformLocation(program, "intensities"), count, weights.data() + first);
    for (int i = 0; i < count; ++i) {
        glActiveTexture(GL_TEXTURE1 + i);
        glBindTexture(GL_TEXTURE_2D, maps[first + i]);
    }
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench-table-mix-reference WIDTH HEIGHT MAP...\n");
        return 2;
    }
    const int windowWidth = std::atoi(argv[1]);
    const int windowHeight = std::atoi(argv[2]);
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench-table-mix-reference: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("bench-table-mix-reference", 0, 0, windowWidth, windowHeight,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context || glewInit() != GLEW_OK) {
        std::fprintf(stderr, "bench-table-mix-reference: no GL context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);

    std::vector<GLuint> maps;
    int mapWidth = 0, mapHeight = 0;
    for (int i = 3; i < argc; ++i) {
        maps.push_back(loadMap(argv[i], &mapWidth, &mapHeight));
    }
    const int layers = static_cast<int>(maps.size());
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    const int perPass = std::min(units - 1, 64);
    std::vector<float> weights(maps.size(), 0.1f);

    const float left = static_cast<float>((windowWidth - mapWidth) / 2);
    const float bottom = static_cast<float>((windowHeight - mapHeight) / 2);
    const float mvp[16] = {
        2.0f / windowWidth, 0, 0, 0, 0, 2.0f / windowHeight, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    const float right = left + mapWidth, top = bottom + mapHeight;
    const float positions[] = {left, bottom, 0, right, bottom, 0, left, top, 0, right, top, 0};
    const float texCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glDisable(GL_DEPTH_TEST);

    const bool onePass = layers <= perPass;
    GLuint single = 0, finish = 0, full = 0, rest = 0, target = 0, framebuffer = 0;
    if (onePass) {
        single = makeProgram(layers, false, false);
        glUniformMatrix4fv(glGetUniformLocation(single, "mvp"), 1, GL_FALSE, mvp);
    } else {
        full = makeProgram(perPass, true, false);
        if (layers % perPass != 0) {
            rest = makeProgram(layers % perPass, true, false);
        }
        finish = makeProgram(1, false, true);
        glUniformMatrix4fv(glGetUniformLocation(finish, "mvp"), 1, GL_FALSE, mvp);
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F_ARB, mapWidth, mapHeight, 0, GL_RGBA,
                     GL_HALF_FLOAT_ARB, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    using Clock = std::chrono::steady_clock;
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
    Clock::time_point nextFrame = Clock::now();
    unsigned long frames = 0;
    const Clock::time_point started = Clock::now();
    while (!g_stop) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        const Clock::time_point now = Clock::now();
        if (now < nextFrame) {
            const double wait = std::chrono::duration<double>(nextFrame - now).count();
            SDL_WaitEventTimeout(&event, std::max(1, static_cast<int>(wait * 1000.0 + 0.999)));
            continue;
        }
        nextFrame += interval;
        if (nextFrame < now) {
            nextFrame = now + interval;
        }
        weights.back() = 0.1f + 0.05f * static_cast<float>(frames % 8);  // the flasher moves
        glViewport(0, 0, windowWidth, windowHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (onePass) {
            bindLayers(single, maps, weights, 0, layers);
            glDisable(GL_BLEND);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glViewport(0, 0, mapWidth, mapHeight);
            for (int first = 0; first < layers; first += perPass) {
                const int count = std::min(perPass, layers - first);
                bindLayers(count == perPass ? full : rest, maps, weights,
                           static_cast<std::size_t>(first), count);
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
            glUseProgram(finish);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, target);
            glActiveTexture(GL_TEXTURE0);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        SDL_GL_SwapWindow(window);
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("frames %lu seconds %.3f\n", frames, seconds);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
