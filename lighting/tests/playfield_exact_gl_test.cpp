// The playfield at scale 1 shows one texel per pixel: the scene layer fits the mixing node to a
// desktop of each asset folder's height at the widths users have, the picture is drawn into an
// offscreen framebuffer of the desktop's size and every playfield pixel is compared with the mix of
// its own texel. The same for hand-made maps of odd width and height.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <gtest/gtest.h>
#include <half.h>
#include <unistd.h>

#include "LightingTestSupport.h"
#include "engine/base/CCObject.h"
#include "engine/nodes/CCDirector.h"
#include "engine/platform/CCEGLView.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "lighting/HelloWorld.h"
#include "lighting/LightLayer.h"
#include "lighting/MixerSprite.h"

using namespace cc;
namespace fs = std::filesystem;

namespace {

const char* const ASSET_FOLDERS[] = {"2560", "1920", "1800", "1600", "1440", "1200", "1080",
                                     "1050", "900",  "800",  "768",  "720",  "600"};
const char* const MAP_NAMES[4] = {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"};
// Every map counts, none saturates most of the table.
const float INTENSITIES[4] = {0.625f, 1.25f, 0.5f, 0.75f};

struct Aspect {
    const char* name;
    double widthPerHeight;
};
const Aspect DESKTOP_ASPECTS[] = {{"4:3", 4.0 / 3.0},     {"5:4", 5.0 / 4.0},
                                  {"16:10", 16.0 / 10.0}, {"16:9", 16.0 / 9.0},
                                  {"21:9", 21.0 / 9.0},   {"portrait 9:16", 9.0 / 16.0}};

class PLAYFIELD_PROBE : public HelloWorld {
public:
    using HelloWorld::mixer;
    using HelloWorld::visibleSize;

    // The state init leaves before the lighting is built, without the rest of the scene.
    void PrepareLayer() { CCLayer::init(); }
};

// R, G, B half floats of a whole file, first row first.
struct HalfImage {
    int width = 0, height = 0;
    std::vector<half> rgb;
};

HalfImage ReadExr(const std::string& path) {
    HalfImage image;
    Imf::InputFile file(path.c_str());
    const Imath::Box2i window = file.header().dataWindow();
    image.width = window.max.x - window.min.x + 1;
    image.height = window.max.y - window.min.y + 1;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    Imf::FrameBuffer frameBuffer;
    const char* channels[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        char* base = reinterpret_cast<char*>(image.rgb.data() + c) -
                     (static_cast<std::ptrdiff_t>(window.min.y) * image.width + window.min.x) * 6;
        frameBuffer.insert(channels[c], Imf::Slice(Imf::HALF, base, 6, 6 * image.width));
    }
    file.setFrameBuffer(frameBuffer);
    file.readPixels(window.min.y, window.max.y);
    return image;
}

void WriteExr(const std::string& path, const HalfImage& image) {
    Imf::Header header(image.width, image.height);
    const char* channels[3] = {"R", "G", "B"};
    Imf::FrameBuffer frameBuffer;
    for (int c = 0; c < 3; ++c) {
        header.channels().insert(channels[c], Imf::Channel(Imf::HALF));
        frameBuffer.insert(
            channels[c],
            Imf::Slice(Imf::HALF,
                       const_cast<char*>(reinterpret_cast<const char*>(image.rgb.data() + c)), 6,
                       6 * image.width));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frameBuffer);
    file.writePixels(image.height);
}

// The mixing formula per texel, in bytes (255 x clamp(sum)^0.45), first row first.
std::vector<float> ExpectedMix(const std::vector<HalfImage>& maps,
                               const std::vector<float>& intensities) {
    const std::size_t values = maps[0].rgb.size();
    std::vector<float> expected(values);
    for (std::size_t i = 0; i < values; ++i) {
        float sum = 0;
        for (std::size_t m = 0; m < maps.size(); ++m) {
            sum += float(maps[m].rgb[i]) * intensities[m];
        }
        expected[i] = 255.0f * std::pow(std::clamp(sum, 0.0f, 1.0f), 0.45f);
    }
    return expected;
}

// An RGBA8 framebuffer of the desktop's size, bound while it lives: the director's projection
// and the viewport cover it exactly, so one point is one of its pixels whatever the screen's size.
class DesktopFramebuffer {
public:
    DesktopFramebuffer(int width, int height) : width_(width), height_(height) {
        CCEGLView* view = CCEGLView::sharedOpenGLView();
        view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                      kResolutionShowAll);
        CCDirector::sharedDirector()->setProjection(kCCDirectorProjection2D);
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, width, height);
    }
    ~DesktopFramebuffer() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &colour_);
        glDeleteFramebuffers(1, &framebuffer_);
    }
    DesktopFramebuffer(const DesktopFramebuffer&) = delete;
    DesktopFramebuffer& operator=(const DesktopFramebuffer&) = delete;

    bool Complete() const { return complete_; }
    // Columns [left, left + width) of every row, top row first, RGBA.
    std::vector<unsigned char> ReadColumns(int left, int width) const {
        std::vector<unsigned char> bottomUp(static_cast<std::size_t>(width) * height_ * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(left, 0, width, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        std::vector<unsigned char> topDown(bottomUp.size());
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < height_; ++y) {
            std::copy(bottomUp.begin() + (height_ - 1 - y) * row,
                      bottomUp.begin() + (height_ - y) * row, topDown.begin() + y * row);
        }
        return topDown;
    }

private:
    int width_, height_;
    GLuint framebuffer_ = 0, colour_ = 0;
    bool complete_ = false;
};

class PlayfieldExactGLTest : public testing::Test {
protected:
    void SetUp() override {
        view = lighting_test::OpenTestWindow(64, 64);
        ASSERT_NE(view, nullptr) << CCEGLView::lastCreationError();
        if (!(GLEW_ARB_texture_float || GLEW_ATI_texture_float) || !GLEW_VERSION_2_0 ||
            !GLEW_ARB_framebuffer_object) {
            GTEST_SKIP() << "the driver lacks floating-point textures or framebuffer objects";
        }
    }
    void TearDown() override {
        CCPoolManager::sharedPoolManager()->pop();
        CCDirector::purgeSharedDirector();
        CCTextureCache::purgeSharedTextureCache();
        CCEGLView::destroySharedOpenGLView();
        if (!tempDir.empty()) {
            fs::remove_all(tempDir);
        }
    }

    // Fits a mixer of these textures to a desktop of width x height through the scene layer,
    // draws it and compares every pixel of the playfield rows and columns that show with the
    // expected mix of its own texel (+-1 of 255). The playfield's left edge is the floor of its
    // centred position; its top edge likewise, counted from the top.
    void CheckExact(const std::string& what, const std::vector<CCTexture2D*>& textures,
                    const std::vector<float>& intensities, const std::vector<float>& expected,
                    int desktopW, int desktopH) {
        SCOPED_TRACE(what + " at " + std::to_string(desktopW) + "x" + std::to_string(desktopH));
        const int mapW = static_cast<int>(textures[0]->getPixelsWide());
        const int mapH = static_cast<int>(textures[0]->getPixelsHigh());
        DesktopFramebuffer target(desktopW, desktopH);
        ASSERT_TRUE(target.Complete());

        PLAYFIELD_PROBE* layer = new PLAYFIELD_PROBE();
        layer->PrepareLayer();
        layer->visibleSize = CCSize(static_cast<float>(desktopW), static_cast<float>(desktopH));
        layer->mixer = new MIXER_SPRITE(textures[0]);
        for (std::size_t i = 1; i < textures.size(); ++i) {
            layer->mixer->AddTexture(textures[i]);
        }
        for (std::size_t i = 0; i < textures.size(); ++i) {
            layer->mixer->SetIntensity(textures[i], intensities[i]);
        }
        layer->fitToWindow(desktopW, desktopH);
        ASSERT_FLOAT_EQ(1.0f, layer->mixer->getScale()) << "the playfield is not at scale 1";
        layer->addChild(layer->mixer);

        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        layer->visit();
        glFinish();
        ASSERT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());

        const int left = static_cast<int>(std::floor((desktopW - mapW) / 2.0));
        const int top = static_cast<int>(std::floor((desktopH - mapH) / 2.0));
        // One column beyond each side of the playfield where the desktop has it: the cleared
        // colour there shows that the playfield ends where it should.
        const int readLeft = std::max(0, left - 1);
        const int readRight = std::min(desktopW, left + mapW + 1);
        const std::vector<unsigned char> pixels =
            target.ReadColumns(readLeft, readRight - readLeft);
        const int readW = readRight - readLeft;

        long long wrong = 0, compared = 0;
        std::string firstWrong;
        for (int py = 0; py < desktopH; ++py) {
            const int ty = py - top;
            for (int px = readLeft; px < readRight; ++px) {
                const int tx = px - left;
                const unsigned char* got =
                    &pixels[(static_cast<std::size_t>(py) * readW + (px - readLeft)) * 4];
                const bool inside = tx >= 0 && tx < mapW && ty >= 0 && ty < mapH;
                for (int c = 0; c < 3; ++c) {
                    const float want =
                        inside ? expected[(static_cast<std::size_t>(ty) * mapW + tx) * 3 + c] : 0;
                    if (std::fabs(static_cast<float>(got[c]) - want) > 1.0f) {
                        if (wrong++ == 0) {
                            firstWrong = "pixel (" + std::to_string(px) + ", " +
                                         std::to_string(py) + ") channel " + std::to_string(c) +
                                         ": " + std::to_string(got[c]) + ", expected " +
                                         std::to_string(want);
                        }
                    }
                }
                compared += inside ? 1 : 0;
            }
        }
        EXPECT_EQ(0, wrong) << "of " << compared << " playfield pixels; first: " << firstWrong;
        EXPECT_GT(compared, static_cast<long long>(std::min(mapW, desktopW - 2)) *
                                std::min(mapH, desktopH) / 2);
        layer->release();  // and with it the mixer, whose creation reference the layer holds
    }

    CCEGLView* view = nullptr;
    fs::path tempDir;
};

}  // namespace

TEST_F(PlayfieldExactGLTest, GeneratedMapsOfEveryFolderShowOneTexelPerPixel) {
    const char* assetRoot = std::getenv("VELORIN_ASSET_DIR");
    ASSERT_NE(assetRoot, nullptr);
    const std::vector<float> intensities(INTENSITIES, INTENSITIES + 4);
    for (const char* folder : ASSET_FOLDERS) {
        std::vector<HalfImage> maps;
        std::vector<CCTexture2D*> textures;
        for (const char* name : MAP_NAMES) {
            const fs::path path = fs::path(assetRoot) / folder / name;
            ASSERT_TRUE(fs::exists(path)) << path << " (built by the assets target)";
            maps.push_back(ReadExr(path.string()));
            CCTexture2D* texture =
                LoadHdrTexture(path.string().c_str(), kCCTexture2DPixelFormat_RGB16F);
            ASSERT_NE(texture, nullptr) << path;
            textures.push_back(texture);
        }
        const std::vector<float> expected = ExpectedMix(maps, intensities);
        const int height = std::atoi(folder);
        ASSERT_EQ(height, maps[0].height) << folder;
        for (const Aspect& aspect : DESKTOP_ASPECTS) {
            const int width = static_cast<int>(std::lround(height * aspect.widthPerHeight));
            CheckExact(std::string("folder ") + folder + ", " + aspect.name, textures, intensities,
                       expected, width, height);
        }
        for (CCTexture2D* texture : textures) {
            texture->release();
        }
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_F(PlayfieldExactGLTest, HandMadeMapsOfOddSizeShowOneTexelPerPixel) {
    // Neighbouring texels differ by far more than the tolerance, so a pixel that shows the
    // texel next to its own cannot pass.
    struct Case {
        const char* name;
        int mapW, mapH;
        int desktopW, desktopH;
    };
    const std::vector<Case> cases = {
        {"odd width, even desktop", 301, 400, 640, 400},
        {"odd width, odd desktop", 301, 400, 641, 401},
        {"odd width and height, taller desktop", 301, 403, 640, 420},
        {"odd height, desktop cropping it", 300, 403, 639, 380},
        {"even map, odd desktop", 300, 400, 641, 411},
    };
    tempDir = fs::temp_directory_path() / ("playfield-exact-" + std::to_string(::getpid()));
    fs::create_directories(tempDir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HalfImage image;
        image.width = c.mapW;
        image.height = c.mapH;
        image.rgb.resize(static_cast<std::size_t>(c.mapW) * c.mapH * 3);
        for (int y = 0; y < c.mapH; ++y) {
            for (int x = 0; x < c.mapW; ++x) {
                half* texel = &image.rgb[(static_cast<std::size_t>(y) * c.mapW + x) * 3];
                texel[0] = half(static_cast<float>((x * 7) % 8) / 8.0f);
                texel[1] = half(static_cast<float>((y * 5) % 8) / 8.0f);
                texel[2] = half(static_cast<float>((x + y) % 2) * 0.5f);
            }
        }
        const fs::path path =
            tempDir / (std::to_string(c.mapW) + "x" + std::to_string(c.mapH) + ".exr");
        WriteExr(path.string(), image);
        CCTexture2D* texture =
            LoadHdrTexture(path.string().c_str(), kCCTexture2DPixelFormat_RGB16F);
        ASSERT_NE(texture, nullptr) << path;
        ASSERT_EQ(c.mapW, static_cast<int>(texture->getPixelsWide()));
        const std::vector<float> expected = ExpectedMix({image}, {1.0f});
        CheckExact(c.name, {texture}, {1.0f}, expected, c.desktopW, c.desktopH);
        texture->release();
    }
}
