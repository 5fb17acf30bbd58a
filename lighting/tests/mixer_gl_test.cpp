// The light-mixing node drawn into the engine's window under Xvfb: the mixing arithmetic read
// back pixel by pixel, texture filtering, the GL state the node leaves behind, and the generated
// light maps mixed at the start levels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <gtest/gtest.h>
#include <half.h>

#include "LightingTestSupport.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/render/CCTexture2D.h"
#include "lighting/LightLayer.h"
#include "lighting/MixerSprite.h"

using namespace cc;
namespace fs = std::filesystem;

namespace {

constexpr int WINDOW_SIZE = 128;
constexpr float CENTRE = WINDOW_SIZE / 2.0f;

struct Rgb {
    float r, g, b;
};

// A half-float RGB texture whose texel (x, y) (first row first) is colour(x, y).
CCTexture2D* MakeTexture(int width, int height, const std::function<Rgb(int, int)>& colour) {
    std::vector<half> data;
    data.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            data.push_back(half(c.r));
            data.push_back(half(c.g));
            data.push_back(half(c.b));
        }
    }
    CCTexture2D* texture = new CCTexture2D();
    EXPECT_TRUE(texture->initWithData(data.data(), kCCTexture2DPixelFormat_RGB16F, width, height,
                                      CCSize(float(width), float(height))));
    return texture;
}

CCTexture2D* MakeSolid(Rgb colour) {
    return MakeTexture(8, 8, [colour](int, int) { return colour; });
}

std::string Bytes(const std::array<unsigned char, 4>& p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) +
           ", " + std::to_string(p[3]) + ")";
}

class MixerGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = lighting_test::OpenTestWindow(WINDOW_SIZE, WINDOW_SIZE);
        ASSERT_NE(view, nullptr) << CCEGLView::lastCreationError();
        glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // Clears to a colour the node must cover completely (alpha 0 where the window keeps alpha),
    // draws the node and reads the pixel at (x, y).
    std::array<unsigned char, 4> DrawAndRead(MIXER_SPRITE* mixer, int x, int y) {
        lighting_test::ClearWindow(0.2f, 0.6f, 1.0f, 0.0f);
        lighting_test::DrawNode(mixer);
        return lighting_test::ReadPixel(x, y);
    }

    CCEGLView* view = nullptr;
    GLint alphaBits = 0;
};

}  // namespace

TEST_F(MixerGLTest, MixesLayersByIntensityWithGamma) {
    // The textures of the table, by index.
    const std::vector<Rgb> colours = {
        {0.5f, 0.5f, 0.5f},        // 0: mid-grey
        {0.5f, 0.25f, 0.0f},       // 1: one value per channel
        {1.0f, 1.0f, 1.0f},        // 2: white
        {0.25f, 0.25f, 0.25f},     // 3
        {0.125f, 0.125f, 0.125f},  // 4
        {0.0f, 0.0f, 0.0f},        // 5: black
        {4.0f, 0.5f, -1.0f},       // 6: over-range and negative texels (half floats keep them)
    };
    enum Op { Add, Set };
    struct Step {
        Op op;
        int texture;
        float value;  // for Set
    };
    struct Case {
        const char* name;
        int first;  // the constructor's texture
        std::vector<Step> steps;
        std::uint32_t layers;
        std::array<int, 3> rgb;  // expected bytes, within +-1
    };
    // 255 x v^0.45: 0.5 -> 186.7, 0.25 -> 136.7, 0.375 -> 164.0, 0.625 -> 206.4, 0.875 -> 240.1.
    const std::vector<Case> cases = {
        {"zero intensity draws black", 0, {{Set, 0, 0.0f}}, 1, {0, 0, 0}},
        {"mid-grey 0.5 at (1, 0, 0, 0)",
         0,
         {{Add, 3, 0}, {Add, 4, 0}, {Add, 2, 0}, {Set, 3, 0}, {Set, 4, 0}, {Set, 2, 0}},
         4,
         {187, 187, 187}},
        {"0.25", 3, {}, 1, {137, 137, 137}},
        {"channels mix independently", 1, {}, 1, {187, 137, 0}},
        {"a new texture starts at intensity 1.0", 3, {{Add, 4, 0}}, 2, {164, 164, 164}},
        {"three layers add", 0, {{Add, 3, 0}, {Add, 4, 0}}, 3, {240, 240, 240}},
        {"intensities weight each layer",
         2,
         {{Add, 4, 0}, {Set, 2, 0.25f}, {Set, 4, 2.0f}},
         2,
         {187, 187, 187}},
        {"all four at 0.5 with (1, 1, 1, 1) saturate",
         0,
         {{Add, 0, 0}, {Add, 0, 0}, {Add, 0, 0}},
         4,
         {255, 255, 255}},
        {"over-range sum saturates", 2, {{Set, 2, 3.0f}}, 1, {255, 255, 255}},
        {"negative intensity gives black", 2, {{Set, 2, -1.0f}}, 1, {0, 0, 0}},
        {"a negative layer subtracts before the clamp",
         0,
         {{Add, 3, 0}, {Set, 3, -1.0f}},
         2,
         {137, 137, 137}},
        {"over-range and negative texels clamp per channel", 6, {}, 1, {255, 187, 0}},
        {"same texture twice: one SetIntensity sets both slots",
         0,
         {{Add, 0, 0}, {Set, 0, 0.5f}},
         2,
         {187, 187, 187}},
        {"same texture twice: second AddTexture resets both to 1.0",
         3,
         {{Set, 3, 0.5f}, {Add, 3, 0}},
         2,
         {187, 187, 187}},
        {"a texture not held changes nothing",
         0,
         {{Set, 2, 5.0f}, {Set, 5, -3.0f}},
         1,
         {187, 187, 187}},
        {"a fifth AddTexture is ignored",
         3,
         {{Add, 4, 0}, {Add, 4, 0}, {Add, 5, 0}, {Add, 2, 0}, {Set, 2, 1.0f}},
         4,
         {187, 187, 187}},
    };

    std::vector<CCTexture2D*> textures;
    for (const Rgb& c : colours) {
        textures.push_back(MakeSolid(c));
    }
    for (const Case& c : cases) {
        MIXER_SPRITE* mixer = new MIXER_SPRITE(textures[c.first]);
        for (const Step& step : c.steps) {
            if (step.op == Add) {
                mixer->AddTexture(textures[step.texture]);
            } else {
                mixer->SetIntensity(textures[step.texture], step.value);
            }
        }
        EXPECT_EQ(mixer->GetLayerCount(), c.layers) << c.name;
        mixer->setPosition(CENTRE, CENTRE);
        const std::array<unsigned char, 4> pixel =
            DrawAndRead(mixer, WINDOW_SIZE / 2, WINDOW_SIZE / 2);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(pixel[ch], c.rgb[ch], 1)
                << c.name << ": pixel " << Bytes(pixel) << ", channel " << ch;
        }
        if (alphaBits > 0) {
            EXPECT_EQ(pixel[3], 255) << c.name << ": pixel " << Bytes(pixel);
        }
        // Outside the 8 x 8 quad the clear colour stays.
        const std::array<unsigned char, 4> outside =
            lighting_test::ReadPixel(WINDOW_SIZE / 2 + 10, WINDOW_SIZE / 2);
        EXPECT_NEAR(outside[1], 153, 1) << c.name << ": outside " << Bytes(outside);
        mixer->release();
    }
    CCPoolManager::sharedPoolManager()->pop();  // the base sprites' autoreleases
    for (CCTexture2D* texture : textures) {
        EXPECT_EQ(texture->retainCount(), 1u) << "the node released what it held";
        texture->release();
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Alpha 1.0 is written whatever the sum's alpha, so the picture covers what lies beneath even
// where the window has no alpha channel to read back: drawn with blending onto white, a
// transparent result would let the white through.
TEST_F(MixerGLTest, OutputIsOpaqueOverWhatLiesBeneath) {
    CCTexture2D* black = MakeSolid({0, 0, 0});
    MIXER_SPRITE* mixer = new MIXER_SPRITE(black);
    mixer->SetIntensity(black, 0.0f);  // the sum's alpha is 0.0 too
    mixer->setPosition(CENTRE, CENTRE);
    lighting_test::ClearWindow(1, 1, 1, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    lighting_test::DrawNode(mixer);
    const std::array<unsigned char, 4> pixel =
        lighting_test::ReadPixel(WINDOW_SIZE / 2, WINDOW_SIZE / 2);
    EXPECT_EQ(pixel[0], 0) << Bytes(pixel);
    EXPECT_EQ(pixel[1], 0) << Bytes(pixel);
    EXPECT_EQ(pixel[2], 0) << Bytes(pixel);
    if (alphaBits > 0) {
        EXPECT_EQ(pixel[3], 255) << Bytes(pixel);
    }
    glDisable(GL_BLEND);
    // So the frame takes it for a cover: what lies wholly beneath it is neither drawn nor
    // cleared. A node without a texture draws nothing and covers nothing.
    EXPECT_TRUE(mixer->coversContentBoxOpaquely());
    MIXER_SPRITE* empty = new MIXER_SPRITE(nullptr);
    EXPECT_FALSE(empty->coversContentBoxOpaquely());
    empty->release();
    mixer->release();
    black->release();
}

TEST_F(MixerGLTest, LeavesUnitsEmptyAndUnitZeroActive) {
    CCTexture2D* a = MakeSolid({0.5f, 0.5f, 0.5f});
    CCTexture2D* b = MakeSolid({0.25f, 0.25f, 0.25f});
    struct Case {
        const char* name;
        std::vector<CCTexture2D*> layers;
    };
    const std::vector<Case> cases = {
        {"four layers", {a, b, a, b}},
        {"two layers", {a, b}},
        {"one layer", {a}},
    };
    for (const Case& c : cases) {
        MIXER_SPRITE* mixer = new MIXER_SPRITE(c.layers[0]);
        for (std::size_t i = 1; i < c.layers.size(); ++i) {
            mixer->AddTexture(c.layers[i]);
        }
        mixer->setPosition(CENTRE, CENTRE);
        // Start from another active unit, so that leaving unit 0 active is the node's doing.
        glActiveTexture(GL_TEXTURE2);
        DrawAndRead(mixer, 0, 0);
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(active, GL_TEXTURE0) << c.name;
        for (GLenum unit = 0; unit < 4; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            GLint bound = -1;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ(bound, 0) << c.name << ": unit " << unit;
        }
        glActiveTexture(GL_TEXTURE0);
        mixer->release();
    }
    a->release();
    b->release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MixerGLTest, TakesSizeAnchorAndReferencesFromItsTextures) {
    CCTexture2D* first = MakeTexture(6, 4, [](int, int) { return Rgb{0.5f, 0.5f, 0.5f}; });
    CCTexture2D* second = MakeSolid({0.25f, 0.25f, 0.25f});
    MIXER_SPRITE* mixer = new MIXER_SPRITE(first);
    EXPECT_EQ(mixer->getContentSize().width, 6.0f);
    EXPECT_EQ(mixer->getContentSize().height, 4.0f);
    EXPECT_EQ(mixer->getAnchorPoint().x, 0.5f);
    EXPECT_EQ(mixer->getAnchorPoint().y, 0.5f);
    EXPECT_EQ(mixer->retainCount(), 1u);
    mixer->AddTexture(second);
    mixer->AddTexture(second);
    EXPECT_EQ(second->retainCount(), 3u);  // one per slot
    EXPECT_FLOAT_EQ(mixer->GetLayerIntensity(1), 1.0f);
    EXPECT_FLOAT_EQ(mixer->GetLayerIntensity(2), 1.0f);
    mixer->AddTexture(nullptr);
    EXPECT_EQ(mixer->GetLayerCount(), 3u);

    // The quad is the first texture's 6 x 4, centred on the position.
    mixer->setPosition(CENTRE, CENTRE);
    lighting_test::ClearWindow(0, 0, 0, 0);
    lighting_test::DrawNode(mixer);
    const std::vector<unsigned char> block =
        lighting_test::ReadPixels(WINDOW_SIZE / 2 - 4, WINDOW_SIZE / 2 - 3, 8, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x <= 6 && y >= 1 && y <= 4;
            EXPECT_EQ(block[(y * 8 + x) * 4 + 1] != 0, inside)
                << "pixel (" << x << ", " << y << ")";
        }
    }
    mixer->release();
    CCPoolManager::sharedPoolManager()->pop();  // the base sprite's autorelease
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_EQ(second->retainCount(), 1u);
    first->release();
    second->release();

    // A node made without a texture is empty and draws nothing.
    MIXER_SPRITE* empty = new MIXER_SPRITE(nullptr);
    EXPECT_EQ(empty->GetLayerCount(), 0u);
    empty->setPosition(CENTRE, CENTRE);
    const std::array<unsigned char, 4> pixel = DrawAndRead(empty, WINDOW_SIZE / 2, WINDOW_SIZE / 2);
    EXPECT_NEAR(pixel[1], 153, 1) << Bytes(pixel);
    empty->release();
}

TEST_F(MixerGLTest, FilteringFollowsSmoothScaling) {
    // An 8 x 8 checker of black and white texels, on every slot.
    const auto checker = [](int x, int y) {
        const float v = (x + y) % 2 == 0 ? 1.0f : 0.0f;
        return Rgb{v, v, v};
    };
    CCTexture2D* first = MakeTexture(8, 8, checker);
    CCTexture2D* second = MakeTexture(8, 8, [](int, int) { return Rgb{0, 0, 0}; });
    MIXER_SPRITE* mixer = new MIXER_SPRITE(first);
    mixer->AddTexture(second);

    auto filterOf = [](CCTexture2D* texture, GLenum which) {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, texture->getName());
        glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
        glBindTexture(GL_TEXTURE_2D, 0);
        return value;
    };
    struct Case {
        const char* name;
        bool smooth;
        float scale;
        float offset;             // of the position, in pixels
        bool expectOnlyExtremes;  // every pixel black or white (one texel each)
    };
    const std::vector<Case> cases = {
        {"nearest at scale 1 on the pixel grid", false, 1.0f, 0.0f, true},
        {"nearest at scale 1 off the pixel grid", false, 1.0f, 0.25f, true},
        {"nearest below scale 1", false, 0.5f, 0.0f, true},
        {"linear below scale 1 blends", true, 0.5f, 0.0f, false},
        {"linear at scale 1 off the pixel grid blends", true, 1.0f, 0.25f, false},
    };
    for (const Case& c : cases) {
        if (c.smooth) {
            mixer->EnableSmoothScaling();
        } else {
            mixer->DisableSmoothScaling();
        }
        const GLint filter = c.smooth ? GL_LINEAR : GL_NEAREST;
        for (CCTexture2D* texture : {first, second}) {
            EXPECT_EQ(filterOf(texture, GL_TEXTURE_MIN_FILTER), filter) << c.name;
            EXPECT_EQ(filterOf(texture, GL_TEXTURE_MAG_FILTER), filter) << c.name;
        }
        mixer->setScale(c.scale);
        mixer->setPosition(CENTRE + c.offset, CENTRE + c.offset);
        lighting_test::ClearWindow(0, 0, 0, 0);
        lighting_test::DrawNode(mixer);
        const int size = static_cast<int>(8 * c.scale);
        const int left = WINDOW_SIZE / 2 - size / 2;
        const std::vector<unsigned char> block = lighting_test::ReadPixels(left, left, size, size);
        // Blends are looked for inside the quad only: at its edges clamp-to-edge leaves corners
        // that show one texel even when filtered linearly.
        int extremes = 0;
        int interiorExtremes = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const unsigned char v = block[(y * size + x) * 4];
                const bool extreme = v == 0 || v == 255;
                extremes += extreme ? 1 : 0;
                const bool interior = x > 0 && y > 0 && x < size - 1 && y < size - 1;
                interiorExtremes += extreme && interior ? 1 : 0;
            }
        }
        if (c.expectOnlyExtremes) {
            EXPECT_EQ(extremes, size * size) << c.name;
        } else {
            EXPECT_EQ(interiorExtremes, 0) << c.name;
        }
        if (c.scale == 1.0f && c.offset == 0.0f) {
            // One texel per pixel: the checker itself, texel (0, 0) (first row, top) top-left.
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    const int texelRow = 7 - y;  // read-back rows start at the bottom
                    const unsigned char want = (x + texelRow) % 2 == 0 ? 255 : 0;
                    EXPECT_EQ(block[(y * 8 + x) * 4], want)
                        << c.name << " pixel (" << x << ", " << y << ")";
                }
            }
        }
        if (c.smooth && c.scale == 0.5f) {
            // Each pixel samples between four texels: half white, shown as 255 x 0.5^0.45.
            for (int i = 0; i < size * size; ++i) {
                EXPECT_NEAR(block[i * 4], 187, 2) << c.name << " pixel " << i;
            }
        }
    }
    mixer->release();
    first->release();
    second->release();
}

// The four generated 1080 light maps at the start levels, in a 1920 x 1080 window: the picture is
// checked against the same mix computed here from the files, and saved to $VELORIN_MIX_SCREENSHOT
// (or /tmp/mix.png) to be looked at.
TEST(MixerRealMapsGLTest, MixesTheGeneratedLightMapsAtStartLevels) {
    const char* assetRoot = std::getenv("VELORIN_ASSET_DIR");
    ASSERT_NE(assetRoot, nullptr);
    const fs::path folder = fs::path(assetRoot) / "1080";
    const char* names[4] = {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"};
    const float intensities[4] = {0.625f, 1.25f, 0.0f, 0.0f};
    for (const char* name : names) {
        ASSERT_TRUE(fs::exists(folder / name))
            << (folder / name) << " (built by the assets target)";
    }

    const int width = 1920, height = 1080;
    ASSERT_NE(lighting_test::OpenTestWindow(width, height), nullptr)
        << CCEGLView::lastCreationError();
    CCTexture2D* textures[4] = {};
    for (int i = 0; i < 4; ++i) {
        textures[i] =
            LoadHdrTexture((folder / names[i]).string().c_str(), kCCTexture2DPixelFormat_RGB16F);
        ASSERT_NE(textures[i], nullptr) << names[i];
    }
    const int mapWidth = static_cast<int>(textures[0]->getPixelsWide());
    const int mapHeight = static_cast<int>(textures[0]->getPixelsHigh());
    ASSERT_EQ(mapHeight, height);
    ASSERT_LE(mapWidth, width);
    MIXER_SPRITE* mixer = new MIXER_SPRITE(textures[0]);
    for (int i = 1; i < 4; ++i) {
        mixer->AddTexture(textures[i]);
    }
    for (int i = 0; i < 4; ++i) {
        mixer->SetIntensity(textures[i], intensities[i]);
    }
    // At scale 1 with nearest filtering, on the pixel grid: texel (x, y) of the maps shows at
    // window pixel (left + x, y from the top).
    const int left = (width - mapWidth) / 2;
    mixer->DisableSmoothScaling();
    mixer->setPosition(left + mapWidth / 2.0f, height / 2.0f);
    lighting_test::ClearWindow(0, 0, 0, 1);
    lighting_test::DrawNode(mixer);
    std::vector<unsigned char> pixels = lighting_test::ReadPixels(0, 0, width, height);

    // Top row first for the PNG.
    std::vector<unsigned char> topDown(pixels.size());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::copy(pixels.begin() + (height - 1 - y) * row, pixels.begin() + (height - y) * row,
                  topDown.begin() + y * row);
    }
    const char* shotPath = std::getenv("VELORIN_MIX_SCREENSHOT");
    EXPECT_TRUE(
        lighting_test::WritePng(shotPath ? shotPath : "/tmp/mix.png", width, height, topDown));

    // The same mix computed here from the files, at a grid of texels.
    std::vector<std::vector<half>> maps;
    for (int i = 0; i < 4; ++i) {
        Imf::InputFile file((folder / names[i]).string().c_str());
        const Imath::Box2i window = file.header().dataWindow();
        ASSERT_EQ(window.max.x - window.min.x + 1, mapWidth) << names[i];
        ASSERT_EQ(window.max.y - window.min.y + 1, mapHeight) << names[i];
        std::vector<half> rgb(static_cast<std::size_t>(mapWidth) * mapHeight * 3);
        Imf::FrameBuffer frameBuffer;
        const char* channels[3] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c) {
            char* base = reinterpret_cast<char*>(rgb.data() + c) -
                         (static_cast<std::ptrdiff_t>(window.min.y) * mapWidth + window.min.x) * 6;
            frameBuffer.insert(channels[c], Imf::Slice(Imf::HALF, base, 6, 6 * mapWidth));
        }
        file.setFrameBuffer(frameBuffer);
        file.readPixels(window.min.y, window.max.y);
        maps.push_back(std::move(rgb));
    }
    int checked = 0, lit = 0;
    for (int ty = 3; ty < mapHeight; ty += 97) {
        for (int tx = 2; tx < mapWidth; tx += 41) {
            const int py = height - 1 - ty;  // read-back rows start at the bottom
            for (int c = 0; c < 3; ++c) {
                float sum = 0;
                for (int i = 0; i < 4; ++i) {
                    sum += float(maps[i][(static_cast<std::size_t>(ty) * mapWidth + tx) * 3 + c]) *
                           intensities[i];
                }
                const float expected = 255.0f * std::pow(std::clamp(sum, 0.0f, 1.0f), 0.45f);
                const int got = pixels[(static_cast<std::size_t>(py) * width + left + tx) * 4 + c];
                EXPECT_NEAR(got, expected, 1.5)
                    << "texel (" << tx << ", " << ty << ") channel " << c;
                ++checked;
                lit += got > 40 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(lit, checked / 4) << "most of the table should be visibly lit";
    // Outside the playfield the window stays as cleared.
    EXPECT_EQ(pixels[(static_cast<std::size_t>(height / 2) * width + 10) * 4], 0);

    mixer->release();
    for (CCTexture2D* texture : textures) {
        texture->release();
    }
}

// In the running scene, what changes the mix marks it for a redraw, once: a new intensity, a new
// layer, a change of filtering; the intensity it already has (the lighting step hands every
// intensity over each frame) marks nothing, so a resting table stays at rest.
TEST_F(MixerGLTest, NewIntensitiesLayersAndFilteringMarkTheSceneTheSameIntensityNothing) {
    CCTexture2D* first = MakeSolid({0.5f, 0.5f, 0.5f});
    CCTexture2D* second = MakeSolid({0.25f, 0.25f, 0.25f});
    MIXER_SPRITE* mixer = new MIXER_SPRITE(first);
    mixer->AddTexture(second);
    CCScene* scene = CCScene::create();
    scene->addChild(mixer);
    CCDirector* director = CCDirector::sharedDirector();
    director->runWithScene(scene);
    struct Case {
        const char* name;
        std::function<void()> change;
        bool marks;
    };
    const Case cases[] = {
        {"new intensity of the first layer", [&] { mixer->SetIntensity(first, 0.25f); }, true},
        {"the same intensity again", [&] { mixer->SetIntensity(first, 0.25f); }, false},
        {"new intensity of the second layer", [&] { mixer->SetIntensity(second, 0.0f); }, true},
        {"the second's again", [&] { mixer->SetIntensity(second, 0.0f); }, false},
        {"a texture that is no layer", [&] { mixer->SetIntensity(nullptr, 0.5f); }, false},
        {"smooth scaling", [&] { mixer->EnableSmoothScaling(); }, true},
        {"nearest filtering", [&] { mixer->DisableSmoothScaling(); }, true},
        {"a layer added", [&] { mixer->AddTexture(second); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        director->drawScene();  // whatever was marked is drawn
        ASSERT_FALSE(director->needsRedraw());
        c.change();
        EXPECT_EQ(c.marks, director->needsRedraw());
    }
    mixer->release();
    CCDirector::purgeSharedDirector();
    first->release();
    second->release();
}
