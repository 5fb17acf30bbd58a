// The bare references' window, set up as the program's view sets up its own (a GL 2.1
// compatibility context, double-buffered, 8 bits a colour, no depth buffer), borderless at the
// top left with unsynchronised swaps; and the region present, glXCopySubBufferMESA taken through
// SDL as the program takes it. Nothing of the engine: the references stay bare.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_syswm.h>

namespace bare_window {

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Deletes the context, destroys the window and quits SDL.
    void close() {
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// The window with its context current, or false with "BENCH: REASON" on stderr.
inline bool open(const char* bench, int width, int height, Window* made) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: %s\n", bench, SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    made->window = SDL_CreateWindow(bench, 0, 0, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    made->context = made->window ? SDL_GL_CreateContext(made->window) : nullptr;
    if (!made->context || glewInit() != GLEW_OK) {
        std::fprintf(stderr, "%s: no GL context: %s\n", bench, SDL_GetError());
        return false;
    }
    SDL_GL_SetSwapInterval(0);
    return true;
}

// Copies a rectangle of the back buffer to the window (x, y from the bottom left, as GL's).
struct RegionPresent {
    using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);
    CopySubBuffer copy = nullptr;
    void* display = nullptr;
    unsigned long window = 0;
    void operator()(int x, int y, int width, int height) const {
        copy(display, window, x, y, width, height);
    }
};

// The window's region present, or false with "BENCH: no glXCopySubBufferMESA on X11".
inline bool regionPresent(const char* bench, SDL_Window* window, RegionPresent* present) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    present->copy = reinterpret_cast<RegionPresent::CopySubBuffer>(
        SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    if (!present->copy || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        std::fprintf(stderr, "%s: no glXCopySubBufferMESA on X11\n", bench);
        return false;
    }
    present->display = info.info.x11.display;
    present->window = info.info.x11.window;
    return true;
}

// A compiled shader of the given kind: the engine's lines put in front of the source, as the
// engine puts them in front of every shader; on failure "BENCH: a shader did not compile" and
// the bench ends.
inline GLuint compile(const char* bench, GLenum kind, const std::string& source) {
    static const char prefix[] =
        "#define lowp\n#define mediump\n#define highp\n"
        "uniform mat4 CC_PMatrix;\nuniform mat4 CC_MVMatrix;\nuniform mat4 CC_MVPMatrix;\n";
    const GLuint shader = glCreateShader(kind);
    const char* sources[] = {prefix, source.c_str()};
    glShaderSource(shader, 2, sources, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        std::fprintf(stderr, "%s: a shader did not compile\n", bench);
        std::exit(1);
    }
    return shader;
}

// How the program fits a map to the window: a map more than 7.5% taller than the window is
// scaled to its height and filtered linearly (set here on every map); otherwise drawn 1:1 with
// nearest filtering, centred with its edges on whole pixels. Window pixels from the bottom left.
struct Fit {
    bool smooth;
    float width;
    float height;
    float left;
    float bottom;
};
template <class Maps>
Fit fitMaps(int windowWidth, int windowHeight, int mapWidth, int mapHeight, const Maps& maps) {
    const float scale = static_cast<float>(windowHeight) / static_cast<float>(mapHeight);
    const bool smooth = scale < 0.925f;
    if (smooth) {
        for (GLuint map : maps) {
            glBindTexture(GL_TEXTURE_2D, map);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
    }
    const float width = smooth ? mapWidth * scale : static_cast<float>(mapWidth);
    const float height = smooth ? mapHeight * scale : static_cast<float>(mapHeight);
    return {
        smooth, width, height,
        smooth ? (windowWidth - width) / 2 : static_cast<float>((windowWidth - mapWidth) / 2),
        smooth ? (windowHeight - height) / 2 : static_cast<float>((windowHeight - mapHeight) / 2)};
}

// A picture's quad from (left, bottom) to (right, top), white, the picture upright, in client
// arrays as the engine's sprites draw theirs: attributes 0, 1 and 2 (position, colour, texture
// coordinate, the names the engine's shaders bind). It must live while it is drawn.
struct Quad {
    Quad(float left, float bottom, float right, float top)
        : positions{left, bottom, 0, right, bottom, 0, left, top, 0, right, top, 0} {}
    void bind() const {
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    }
    float positions[12];
    float texCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    unsigned char colors[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                255, 255, 255, 255, 255, 255, 255, 255};
};

}  // namespace bare_window
