// The bare start-up the program's start-up is measured against: the same work in the same order
// with nothing else. Worker threads decode the four light maps (OpenEXR, four half floats a pixel,
// whole pictures) and the splash (libpng, RGBA) while the main thread makes the borderless window
// at the desktop's size and its OpenGL context; then the maps are uploaded into RGB16F textures,
// the splash into an RGBA texture, and the splash is drawn over black, scaled to the window's
// height, and swapped. The window then stays until the process is ended.
//
//     bare-startup ASSET_FOLDER      (e.g. build/bin/assets/2560)
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <GL/glew.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>
#include <SDL.h>
#include <png.h>

namespace {

// The position here is also the index into maps and mapTextures in main.
const char* const MAPS[4] = {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"};

// Written by one worker and read by the main thread after the join. An empty rgba means the decode
// failed, though the size may already be known by then.
struct Map {
    std::vector<half> rgba;
    int width = 0;
    int height = 0;
};

// Runs on a worker thread. Errors are caught here because an exception that leaves a thread's
// function ends the whole process.
void DecodeMap(const std::string& path, Map* map) {
    try {
        Imf::InputFile file(path.c_str(), Imf::globalThreadCount());
        const Imath::Box2i window = file.header().dataWindow();
        // Both corners of the data window are inclusive, hence the + 1: columns 0 to 2559 make a
        // width of 2560.
        map->width = window.max.x - window.min.x + 1;
        map->height = window.max.y - window.min.y + 1;
        map->rgba.resize(static_cast<std::size_t>(map->width) * map->height * 4);
        const std::size_t xStride = 4 * sizeof(half);
        const std::size_t yStride = xStride * static_cast<std::size_t>(map->width);
        // OpenEXR finds pixel (x, y) at base + x * xStride + y * yStride, with x and y in data
        // window coordinates. The base is therefore moved back so that the window's first pixel
        // lands on the first element. For a window starting at (10, 20) and 100 wide, that is 2010
        // pixels, or 16080 bytes.
        char* base = reinterpret_cast<char*>(map->rgba.data()) -
                     (static_cast<std::ptrdiff_t>(window.min.y) * map->width + window.min.x) *
                         static_cast<std::ptrdiff_t>(xStride);
        Imf::FrameBuffer frameBuffer;
        // OpenEXR fills a slice whose channel the file lacks with the slice's fill value. A file
        // without a channel called "A_fill" thus gets 1.0 in every fourth half, even if it has an
        // alpha of its own.
        const char* channels[4] = {"R", "G", "B", "A_fill"};
        for (int c = 0; c < 4; ++c) {
            frameBuffer.insert(channels[c], Imf::Slice(Imf::HALF, base + c * sizeof(half), xStride,
                                                       yStride, 1, 1, c == 3 ? 1.0 : 0.0));
        }
        file.setFrameBuffer(frameBuffer);
        file.readPixels(window.min.y, window.max.y);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bare-startup: %s: %s\n", path.c_str(), error.what());
        map->rgba.clear();
    }
}

struct Picture {
    std::vector<unsigned char> rgba;
    int width = 0;
    int height = 0;
};

// Reads the header first, then asks for RGBA and lets libpng convert whatever the file holds. If
// the header can't be read, the picture keeps its size of 0 x 0.
void DecodePicture(const std::string& path, Picture* picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        std::fprintf(stderr, "bare-startup: %s: %s\n", path.c_str(), image.message);
        return;
    }
    // Must be set before PNG_IMAGE_SIZE is used, as the size depends on the format: here 4 bytes a
    // pixel.
    image.format = PNG_FORMAT_RGBA;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "bare-startup: %s: %s\n", path.c_str(), image.message);
        picture->rgba.clear();
    }
}

// Needs a current GL context, and leaves the new texture bound. With null pixels the texture gets
// its storage but no defined contents.
GLuint Upload(GLint internalFormat, int width, int height, GLenum type, const void* pixels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Only level 0 is uploaded. The default minifying filter expects mipmaps, and without them the
    // texture would be incomplete and not sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, type, pixels);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare-startup ASSET_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // hardware_concurrency may return 0, which the clamp turns into 1. This comes before the
    // workers start, because DecodeMap reads the count when it opens its file.
    Imf::setGlobalThreadCount(
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8));
    // The workers write straight into these through pointers, so they must neither move nor go
    // away before the join.
    Map maps[4];
    Picture splash;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back(DecodeMap, folder + "/" + MAPS[i], &maps[i]);
    }
    workers.emplace_back(DecodePicture, folder + "/splash.png", &splash);

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare-startup: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Rect desktop{};
    SDL_GetDisplayBounds(0, &desktop);
    SDL_Window* window = SDL_CreateWindow("bare-startup", desktop.x, desktop.y, desktop.w,
                                          desktop.h, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr || glewInit() != GLEW_OK) {
        std::fprintf(stderr, "bare-startup: no GL window: %s\n", SDL_GetError());
        return 1;
    }

    // After the joins the decoded pixels can be read without a lock. All GL calls stay on this
    // thread, where the context is current.
    for (std::thread& worker : workers) {
        worker.join();
    }
    GLuint mapTextures[4];
    for (int i = 0; i < 4; ++i) {
        mapTextures[i] = Upload(GL_RGB16F_ARB, maps[i].width, maps[i].height, GL_HALF_FLOAT_ARB,
                                maps[i].rgba.empty() ? nullptr : maps[i].rgba.data());
        // Swapping with an empty vector gives the memory back at once, where clear() would keep
        // the capacity.
        std::vector<half>().swap(maps[i].rgba);
    }
    const GLuint splashTexture =
        Upload(GL_RGBA, splash.width, splash.height, GL_UNSIGNED_BYTE, splash.rgba.data());

    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel, with the origin at the bottom left.
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Fits the splash to the window's height and centres it, keeping its proportions. A 1000 x 720
    // splash in a 2560 x 1440 window has scale 2 and half width 1000, so it runs from x = 280 to
    // 2280. The test avoids dividing by a height of zero.
    const float scale = splash.height > 0 ? static_cast<float>(height) / splash.height : 1.0f;
    const float halfWidth = splash.width * scale * 0.5f;
    const float left = width * 0.5f - halfWidth;
    const float right = width * 0.5f + halfWidth;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, splashTexture);
    glBegin(GL_QUADS);
    // The first row of the PNG is its top and was uploaded at t = 0, so the bottom corners of the
    // quad take t = 1.
    glTexCoord2f(0, 1);
    glVertex2f(left, 0);
    glTexCoord2f(1, 1);
    glVertex2f(right, 0);
    glTexCoord2f(1, 0);
    glVertex2f(right, static_cast<float>(height));
    glTexCoord2f(0, 0);
    glVertex2f(left, static_cast<float>(height));
    glEnd();
    SDL_GL_SwapWindow(window);

    for (;;) {
        SDL_Event event;
        // SDL_WaitEvent sleeps until something arrives, so the window stays up without using the
        // processor.
        if (SDL_WaitEvent(&event) && event.type == SDL_QUIT) {
            break;
        }
    }
    // The textures belong to the context, so they are deleted while it is still current.
    glDeleteTextures(4, mapTextures);
    glDeleteTextures(1, &splashTexture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
