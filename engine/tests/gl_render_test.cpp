// Rendering in a real window: colour layers, sprites from PNG files, pixel formats, half-float
// textures through a shader, labels. Pixels are read back where the expected value is exact
// (or exact up to 8-bit rounding, as noted).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/nodes/CCLabelTTF.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCSprite.h"
#include "engine/render/CCGLProgram.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "engine/testing/test_support.h"
#include "gl_test_support.h"

using namespace cc;
using engine_gl_test::EngineGLFixture;
using engine_gl_test::Pixel;
using engine_test::TemporaryFolder;

namespace {

// Draws small scenes into a real window and compares pixels read back from it, or texels read back
// from textures, with values worked out by hand. Pictures are written as PNG files into a
// temporary folder, loaded through sprites or the texture cache, placed in a scene and drawn
// without a swap before anything is read. Other tests compare two routes to the same result:
// direct against prefetched loading, and a full visit against one that skips covered nodes. The
// texture cache, the default alpha format and the director are shared state, so changes to the
// format are undone at once.
constexpr const char* FOLDER_PREFIX = "engine_render_test";

class RenderGLTest : public EngineGLFixture {};

// 64 x 32: top half opaque red, bottom half opaque blue, the left 16 columns white at alpha 128.
std::vector<unsigned char> testPicture() {
    std::vector<unsigned char> rgba(64 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            unsigned char* p = &rgba[(y * 64 + x) * 4];
            // The white columns are chosen before the halves, so they run through all 32 rows.
            if (x < 16) {
                // The colour is stored unmultiplied: 255 beside alpha 128. Once premultiplied it
                // becomes 255 * 128 / 255 = 128, the grey that the tests expect over black.
                p[0] = p[1] = p[2] = 255;
                p[3] = 128;
            } else if (y < 16) {
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
            } else {
                p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
            }
        }
    }
    return rgba;
}

// Each channel is checked on its own, so a failure names the case once for each channel that is
// off. A tolerance of 0 demands the exact value.
void expectPixel(const char* what, const Pixel& expected, const Pixel& actual, int tolerance) {
    EXPECT_NEAR(expected.r, actual.r, tolerance) << what;
    EXPECT_NEAR(expected.g, actual.g, tolerance) << what;
    EXPECT_NEAR(expected.b, actual.b, tolerance) << what;
}

// Moves the exponent from the float bias of 127 to the half bias of 15 and keeps the top ten
// mantissa bits. For 3.0f (0x40400000) the exponent field is 128, which gives 128 - 127 + 15 = 16,
// the mantissa is 0x200, and the result is 0x4200. The value must have a half exponent within 1 to
// 30.
std::uint16_t toHalf(float value) {
    // Exact for the small integers and simple fractions used here.
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    const std::uint32_t mantissa = (bits >> 13) & 0x3FF;
    // Zero has an exponent field of 0, which would come out as -112 and spill over the other bits,
    // so only the sign is kept.
    if (value == 0.0f) {
        return static_cast<std::uint16_t>(sign);
    }
    return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) |
                                      mantissa);
}

}  // namespace

TEST_F(RenderGLTest, ColourLayerAndPngSpriteLandWhereExpected) {
    const TemporaryFolder folder(FOLDER_PREFIX);
    const std::string& dir = folder.path;
    const std::string path = dir + "/picture.png";
    ASSERT_TRUE(engine_gl_test::writePng(path, 64, 32, testPicture(), true));

    CCScene* scene = CCScene::create();
    CCLayerColor* green = CCLayerColor::create(ccc4(0, 255, 0, 255), 50, 40);
    ASSERT_NE(nullptr, green);
    // A layer is placed by its bottom-left corner, so this one covers x 10..60 and y 20..60; the
    // cases below probe just inside and just outside these edges.
    green->setPosition(10, 20);
    scene->addChild(green);
    CCSprite* sprite = CCSprite::create(path.c_str());
    ASSERT_NE(nullptr, sprite);
    EXPECT_FLOAT_EQ(64, sprite->getContentSize().width);
    EXPECT_FLOAT_EQ(32, sprite->getContentSize().height);
    EXPECT_TRUE(sprite->getTexture()->hasPremultipliedAlpha());
    // The colours already carry their alpha, so the source factor must be one. Multiplying by
    // alpha again would turn the white columns into about 64 over black instead of 128.
    EXPECT_EQ(CC_GL_ONE, sprite->getBlendFunc().src);
    EXPECT_EQ(CC_GL_ONE_MINUS_SRC_ALPHA, sprite->getBlendFunc().dst);
    sprite->setPosition(200, 120);  // centre anchor: covers x 168..232, y 104..136
    scene->addChild(sprite, 1);
    CCDirector::sharedDirector()->runWithScene(scene);
    // The pixels have to be read before a swap, because the content of the back buffer is
    // undefined after one.
    drawWithoutSwap(scene);

    struct Case {
        const char* name;
        int x, y;
        Pixel expected;
        int tolerance;
    };
    // Window y grows upwards, while the picture's first row is its top. With the sprite at x
    // 168..232, picture columns 0..15 land on x 168..183, so x = 175 hits the white part; y = 130
    // lies above the centre at 120 and hits the red half.
    const Case cases[] = {
        {"layer inside", 30, 40, {0, 255, 0}, 0},
        {"layer bottom-left texel", 10, 20, {0, 255, 0}, 0},
        {"left of layer", 8, 40, {0, 0, 0}, 0},
        {"above layer", 30, 61, {0, 0, 0}, 0},
        {"sprite top half is the picture's top rows (red)", 210, 130, {255, 0, 0}, 0},
        {"sprite bottom half is blue", 210, 110, {0, 0, 255}, 0},
        {"half-transparent white over black: premultiplied", 175, 120, {128, 128, 128}, 2},
        {"right of sprite", 234, 120, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        expectPixel(c.name, c.expected, readPixel(c.x, c.y), c.tolerance);
    }
    // A director pass draws and presents the same frame without GL errors.
    EXPECT_TRUE(CCDirector::sharedDirector()->mainLoop());
    EXPECT_EQ(GL_NO_ERROR, static_cast<int>(glGetError()));
}

TEST_F(RenderGLTest, MissingOrBrokenPictureGivesNullAndNamesTheFile) {
    engine_test::LogCapture log;
    const std::vector<std::string>& lines = log.lines;
    const TemporaryFolder folder(FOLDER_PREFIX);
    const std::string& dir = folder.path;
    const std::string broken = dir + "/broken.png";
    FILE* f = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // The eight signature bytes are correct, so a check of the signature alone would accept the
    // file; the failure has to come from what follows it.
    std::fputs("\x89PNG\r\n\x1a\n garbage", f);
    std::fclose(f);
    EXPECT_EQ(nullptr, CCSprite::create("no-such-picture.png"));
    EXPECT_EQ(nullptr, CCSprite::create(broken.c_str()));
    EXPECT_EQ(nullptr, CCSprite::create(""));
    EXPECT_EQ(nullptr, CCSprite::createWithTexture(nullptr));
    bool namedMissing = false, namedBroken = false;
    // The number and wording of the log lines are left open; it is enough that each file name
    // turns up in some line.
    for (const std::string& line : lines) {
        namedMissing |= line.find("no-such-picture.png") != std::string::npos;
        namedBroken |= line.find("broken.png") != std::string::npos;
    }
    EXPECT_TRUE(namedMissing);
    EXPECT_TRUE(namedBroken);
}

// What addImage gave: the texture's size and pixels (empty when null) and the lines it logged,
// each marked with whether it was logged on the calling thread.
struct CacheResult {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    std::vector<std::string> lines;
    // Combined by "and" with each line's thread, so it stays true when nothing is logged.
    bool allLinesOnThisThread = true;
};

// Loads one picture from an emptied cache, with or without prefetching, and reads the texture back
// as RGBA so that both ways can be compared byte by byte. The listener is in place before the
// prefetch starts, so a line logged from a worker would be recorded as well.
CacheResult AddImageAndRead(const std::string& path, bool prefetchFirst) {
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    // Without this the second call for a path would get the texture the first call left in the
    // cache, and no loading would be compared.
    cache->removeAllTextures();
    CacheResult result;
    const std::thread::id caller = std::this_thread::get_id();
    SetLogListener([&result, caller](const std::string& line) {
        result.lines.push_back(line);
        result.allLinesOnThisThread &= std::this_thread::get_id() == caller;
    });
    if (prefetchFirst) {
        cache->prefetchImage(path.c_str());
        cache->prefetchImage(path.c_str());  // a second prefetch of the same name adds nothing
    }
    CCTexture2D* texture = cache->addImage(path.c_str());
    // The listener holds a reference to the local result, so it must be gone before the function
    // returns.
    SetLogListener({});
    if (texture != nullptr) {
        result.width = static_cast<int>(texture->getPixelsWide());
        result.height = static_cast<int>(texture->getPixelsHigh());
        result.rgba.resize(static_cast<std::size_t>(result.width) * result.height * 4);
        glBindTexture(GL_TEXTURE_2D, texture->getName());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL converts to RGBA whatever the storage is and fills a missing alpha with 255, so a
        // texture stored as RGB can equal one stored with padding.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, result.rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return result;
}

TEST_F(RenderGLTest, APrefetchedPictureGivesTheSameTextureAndLogLinesOnTheCallingThread) {
    const TemporaryFolder folder(FOLDER_PREFIX);
    const std::string dir = folder.path;
    ASSERT_TRUE(engine_gl_test::writePng(dir + "/alpha.png", 64, 32, testPicture(), true));
    std::vector<unsigned char> rgb(48 * 20 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        // The value wraps at 256 and steps by 7, so neighbouring bytes differ and swapped channels
        // or shifted rows would show.
        rgb[i] = static_cast<unsigned char>(i * 7);
    }
    ASSERT_TRUE(engine_gl_test::writePng(dir + "/opaque.png", 48, 20, rgb, false));
    // A PNG cut off inside its pixel data: the decoder logs its own line before addImage's.
    const std::string whole = engine_test::readFile(dir + "/opaque.png");
    FILE* f = std::fopen((dir + "/truncated.png").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(whole.data(), 1, whole.size() / 2, f);
    std::fclose(f);

    struct Case {
        const char* name;
        std::string path;
        int width, height;  // 0 when no texture is made
        std::size_t lines;  // lines logged
    };
    // The counts in the last column belong to the direct load; the prefetched load is then held to
    // the very same lines.
    const Case cases[] = {
        {"picture with alpha", dir + "/alpha.png", 64, 32, 0},
        {"opaque picture", dir + "/opaque.png", 48, 20, 0},
        {"truncated picture", dir + "/truncated.png", 0, 0, 2},
        {"missing picture", dir + "/missing.png", 0, 0, 1},
    };
    for (const Case& c : cases) {
        const CacheResult direct = AddImageAndRead(c.path, false);
        const CacheResult prefetched = AddImageAndRead(c.path, true);
        EXPECT_EQ(c.width, direct.width) << c.name;
        EXPECT_EQ(c.height, direct.height) << c.name;
        EXPECT_EQ(c.lines, direct.lines.size()) << c.name;
        EXPECT_EQ(direct.width, prefetched.width) << c.name;
        EXPECT_EQ(direct.height, prefetched.height) << c.name;
        // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of byte values.
        EXPECT_TRUE(direct.rgba == prefetched.rgba) << c.name;
        EXPECT_EQ(direct.lines, prefetched.lines) << c.name;
        // Lines about a failed decoding must come out on the thread that calls addImage, even when
        // the picture was prefetched.
        EXPECT_TRUE(prefetched.allLinesOnThisThread) << c.name;
    }
}

TEST_F(RenderGLTest, DefaultAlphaFormatRGB565AndOpaqueRGB888) {
    const TemporaryFolder folder(FOLDER_PREFIX);
    const std::string& dir = folder.path;
    const std::string withAlpha = dir + "/alpha.png";
    const std::string opaque = dir + "/opaque.png";
    ASSERT_TRUE(engine_gl_test::writePng(withAlpha, 64, 32, testPicture(), true));
    // A row is 5 * 3 = 15 bytes, not a multiple of four. An upload that assumed GL's default row
    // alignment of 4 would look for the second row at byte 16 instead of 15 and shift the colours.
    std::vector<unsigned char> rgb(5 * 3 * 3);
    for (int i = 0; i < 15; ++i) {
        rgb[i * 3 + 0] = 0, rgb[i * 3 + 1] = 255, rgb[i * 3 + 2] = 255;  // cyan, odd width
    }
    ASSERT_TRUE(engine_gl_test::writePng(opaque, 5, 3, rgb, false));

    EXPECT_EQ(kCCTexture2DPixelFormat_RGBA8888, CCTexture2D::defaultAlphaPixelFormat());
    // The default is a static setting shared by all textures, so it is changed only around this
    // one creation. It is put back before the assertion, since a failing ASSERT leaves the test at
    // once and would carry RGB565 into later tests.
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGB565);
    CCSprite* sprite565 = CCSprite::create(withAlpha.c_str());
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    ASSERT_NE(nullptr, sprite565);
    EXPECT_EQ(kCCTexture2DPixelFormat_RGB565, sprite565->getTexture()->getPixelFormat());
    EXPECT_STREQ("RGB565", sprite565->getTexture()->stringForFormat());
    CCSprite* spriteRgb = CCSprite::create(opaque.c_str());
    ASSERT_NE(nullptr, spriteRgb);
    // The default format concerns pictures with alpha only: it is RGBA8888 again by now, and this
    // picture still gets RGB888.
    EXPECT_EQ(kCCTexture2DPixelFormat_RGB888, spriteRgb->getTexture()->getPixelFormat());

    CCScene* scene = CCScene::create();
    sprite565->setPosition(100, 100);  // x 68..132, y 84..116
    spriteRgb->setPosition(250, 100);
    spriteRgb->setScale(10);  // 50 x 30 around (250, 100)
    scene->addChild(sprite565);
    scene->addChild(spriteRgb);
    CCDirector::sharedDirector()->runWithScene(scene);
    drawWithoutSwap(scene);
    // 5-6-5 keeps pure red and blue exact; the 565 texture has no alpha, so the premultiplied
    // white at alpha 128 shows as its colour value 128, rounded to 5 bits (and expanded back).
    expectPixel("565 red", {255, 0, 0}, readPixel(110, 110), 0);
    expectPixel("565 blue", {0, 0, 255}, readPixel(110, 90), 0);
    // In five bits 128 becomes 16 of 31, which expands to about 132, within the tolerance of 5.
    expectPixel("565 premultiplied white", {128, 128, 128}, readPixel(72, 100), 5);
    expectPixel("RGB888 odd width", {0, 255, 255}, readPixel(250, 100), 0);
    // The sprite covers x 225..275 and y 85..115 at ten pixels a texel, so this point lies in the
    // last column of the top row.
    expectPixel("RGB888 odd width, right edge", {0, 255, 255}, readPixel(272, 112), 0);
}

// A prefetched picture without alpha is padded on the worker and uploaded into four-channel
// storage as it is (no conversion by the driver); on the screen it is the same opaque picture.
TEST_F(RenderGLTest, APrefetchedOpaquePictureUploadsWithoutConversion) {
    const TemporaryFolder folder(FOLDER_PREFIX);
    const std::string opaque = folder.path + "/opaque-prefetched.png";
    std::vector<unsigned char> rgb(5 * 3 * 3);
    for (int i = 0; i < 15; ++i) {
        rgb[i * 3 + 0] = 0, rgb[i * 3 + 1] = 255, rgb[i * 3 + 2] = 255;  // cyan, odd width
    }
    ASSERT_TRUE(engine_gl_test::writePng(opaque, 5, 3, rgb, false));
    // The sprite must be created from the same path, as the cache matches a prefetched picture by
    // its name.
    CCTextureCache::sharedTextureCache()->prefetchImage(opaque.c_str());
    CCSprite* sprite = CCSprite::create(opaque.c_str());
    ASSERT_NE(nullptr, sprite);
    CCTexture2D* texture = sprite->getTexture();
    // The same kind of picture loaded without a prefetch is RGB888, as the test above shows; the
    // padding makes the difference.
    EXPECT_EQ(kCCTexture2DPixelFormat_RGBA8888, texture->getPixelFormat());
    EXPECT_FALSE(texture->hasPremultipliedAlpha()) << "blended as an RGB888 texture is";
    GLint internalFormat = 0;
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    // Asks the driver for the storage it holds, independent of the pixel format the texture object
    // reports.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    std::vector<unsigned char> texels(5 * 3 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(GL_RGBA, internalFormat);
    // The file has no fourth byte, so the padding supplies it, and it has to be 255 in each of the
    // 15 texels for the picture to stay opaque.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(255, texels[i * 4 + 3]) << "texel " << i;
    }

    CCScene* scene = CCScene::create();
    sprite->setPosition(250, 100);
    sprite->setScale(10);  // 50 x 30 around (250, 100)
    scene->addChild(sprite);
    CCDirector::sharedDirector()->runWithScene(scene);
    drawWithoutSwap(scene);
    expectPixel("padded odd width", {0, 255, 255}, readPixel(250, 100), 0);
    expectPixel("padded odd width, right edge", {0, 255, 255}, readPixel(272, 112), 0);
}

namespace {

// A colour layer that counts its drawings.
class CountingLayer : public CCLayerColor {
public:
    // autorelease gives up the reference that new created, so a layer lives on through the scene
    // it is added to. The counts below are read through plain pointers, which is valid while the
    // scene holds the layers.
    static CountingLayer* create(const ccColor4B& colour, float x, float y, float w, float h) {
        CountingLayer* layer = new CountingLayer();
        layer->initWithColor(colour, w, h);
        layer->setPosition(x, y);
        layer->autorelease();
        return layer;
    }
    // The count goes up only when the visit really reaches the drawing, so a node that was skipped
    // keeps its old number; the base class still paints the layer.
    void draw() override {
        ++draws;
        CCLayerColor::draw();
    }
    int draws = 0;
};

// Reads the back buffer, so it has to run after a drawing and before the next swap. The rows come
// bottom first, which does not matter when two such readings are compared.
std::vector<unsigned char> readWindow(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace

// Which engine nodes count as opaque covers: full opacity, no alpha in the texture, a blend that
// keeps an opaque colour, the engine's own program.
TEST_F(RenderGLTest, OpaqueCoversAreTheFullyOpaqueLayersAndSprites) {
    const TemporaryFolder folder(FOLDER_PREFIX);
    const std::string withAlpha = folder.path + "/alpha.png";
    const std::string opaque = folder.path + "/opaque.png";
    ASSERT_TRUE(engine_gl_test::writePng(withAlpha, 64, 32, testPicture(), true));
    // One file would give both sprites the same cached texture, and the two pixel formats could
    // not be tested side by side.
    const std::string withAlpha565 = folder.path + "/alpha565.png";  // cached apart
    ASSERT_TRUE(engine_gl_test::writePng(withAlpha565, 64, 32, testPicture(), true));
    ASSERT_TRUE(engine_gl_test::writePng(opaque, 4, 2, std::vector<unsigned char>(24, 200), false));
    auto layer = [](unsigned char alpha) {
        return CCLayerColor::create(ccc4(10, 20, 30, alpha), 50, 50);
    };
    CCLayerColor* additiveLayer = layer(255);
    // Adding to what is already there lets the background shine through even at alpha 255, so an
    // opaque colour alone does not make a cover.
    additiveLayer->setBlendFunc(ccBlendFunc{CC_GL_ONE, CC_GL_ONE});
    CCSprite* faded = CCSprite::create(opaque.c_str());
    // One step below full opacity already disqualifies the sprite; there is no rounding up.
    faded->setOpacity(254);
    CCSprite* additive = CCSprite::create(opaque.c_str());
    additive->setBlendFunc(ccBlendFunc{CC_GL_ONE, CC_GL_ONE});
    CCSprite* ownProgram = CCSprite::create(opaque.c_str());
    // This program comes from the engine's own cache and still rules the sprite out, because it is
    // not the one a sprite draws with by default.
    ownProgram->setShaderProgram(CCShaderCache::sharedShaderCache()->positionColor());
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGB565);
    // RGB565 stores no alpha, so sampling gives 1 and the background's share becomes 1 - 1 = 0.
    // The sprite covers although its picture file has transparent parts.
    CCSprite* alphaDropped = CCSprite::create(withAlpha565.c_str());
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    struct Case {
        const char* name;
        CCNode* node;
        bool covers;
    };
    const Case cases[] = {
        {"opaque colour layer", layer(255), true},
        {"colour layer at alpha 254", layer(254), false},
        {"additive colour layer", additiveLayer, false},
        {"sprite of a picture without alpha", CCSprite::create(opaque.c_str()), true},
        {"sprite of a picture with alpha", CCSprite::create(withAlpha.c_str()), false},
        {"opaque sprite at opacity 254", faded, false},
        {"additive opaque sprite", additive, false},
        {"opaque sprite drawn by another program", ownProgram, false},
        {"picture with alpha stored as RGB565", alphaDropped, true},
        {"empty sprite", CCSprite::create(), false},
    };
    for (const Case& c : cases) {
        ASSERT_NE(nullptr, c.node) << c.name;
        EXPECT_EQ(c.covers, c.node->coversContentBoxOpaquely()) << c.name;
    }
}

// Drawings wholly beneath an opaque sprite are skipped, the picture is the one a full visit
// draws, pixel for pixel.
TEST_F(RenderGLTest, SkippingCoveredDrawingsLeavesThePictureUnchanged) {
    const TemporaryFolder folder(FOLDER_PREFIX);
    const std::string opaque = folder.path + "/opaque.png";
    std::vector<unsigned char> rgb(20 * 10 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<unsigned char>(i * 7);
    }
    ASSERT_TRUE(engine_gl_test::writePng(opaque, 20, 10, rgb, false));
    CCScene* scene = CCScene::create();
    CountingLayer* beneath = CountingLayer::create(ccc4(0, 0, 255, 255), 20, 20, 40, 40);
    // Spans x 190..230 while the cover ends at x = 210, so it sticks out by 20 and must still be
    // drawn. The layer beneath, at 20..60 both ways, lies wholly inside the cover.
    CountingLayer* beside = CountingLayer::create(ccc4(0, 255, 0, 255), 190, 20, 40, 40);
    scene->addChild(beneath);
    scene->addChild(beside);
    CCSprite* cover = CCSprite::create(opaque.c_str());
    ASSERT_NE(nullptr, cover);
    cover->setScale(10);
    cover->setPosition(110, 60);  // x 10..210, y 10..110
    scene->addChild(cover, 1);
    // Lies above the cover and is half transparent, so it neither gets skipped nor hides anything
    // itself.
    CountingLayer* veil = CountingLayer::create(ccc4(255, 0, 0, 128), 0, 0, 100, 100);
    scene->addChild(veil, 2);
    CCDirector::sharedDirector()->runWithScene(scene);

    // A full visit comes first: it gives the reference picture and brings each layer's count to 1.
    drawWithoutSwap(scene);
    const std::vector<unsigned char> whole = readWindow(kWidth, kHeight);
    EXPECT_EQ(1, beneath->draws);

    // visitUncovered only draws nodes, so the projection and the clearing that belong to a frame
    // are done by hand. Without the clear, the old picture would remain and hide a missing
    // drawing.
    CCDirector::sharedDirector()->setProjection(kCCDirectorProjection2D);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The rectangle is the whole window and the transform the identity, so the covered areas are
    // judged in window coordinates.
    scene->visitUncovered(CCAffineTransformIdentity, 0, 0, kWidth, kHeight);
    glFinish();
    EXPECT_EQ(GL_NO_ERROR, static_cast<int>(glGetError()));
    EXPECT_TRUE(whole == readWindow(kWidth, kHeight)) << "the picture changed";
    // Still 1 from the full visit, while the layer beside the cover and the veil each move on to
    // 2.
    EXPECT_EQ(1, beneath->draws) << "drawn beneath the opaque sprite";
    EXPECT_EQ(2, beside->draws);
    EXPECT_EQ(2, veil->draws);

    // The director's frame judges the same way.
    CCDirector::sharedDirector()->drawScene();
    // The third drawing adds one to the layer beside the cover and again nothing to the one
    // beneath it.
    EXPECT_EQ(1, beneath->draws);
    EXPECT_EQ(3, beside->draws);
}

TEST_F(RenderGLTest, FormatNamesAndSizes) {
    struct Case {
        const char* name;
        CCTexture2DPixelFormat format;
        const char* text;
        unsigned int bits;
    };
    // The bits count a whole texel, not a channel: RGB16F has 3 * 16 = 48. The two float formats
    // are spelled with a small f in their text.
    const Case cases[] = {
        {"RGBA8888", kCCTexture2DPixelFormat_RGBA8888, "RGBA8888", 32},
        {"RGB888", kCCTexture2DPixelFormat_RGB888, "RGB888", 24},
        {"RGB565", kCCTexture2DPixelFormat_RGB565, "RGB565", 16},
        {"A8", kCCTexture2DPixelFormat_A8, "A8", 8},
        {"I8", kCCTexture2DPixelFormat_I8, "I8", 8},
        {"AI88", kCCTexture2DPixelFormat_AI88, "AI88", 16},
        {"RGBA4444", kCCTexture2DPixelFormat_RGBA4444, "RGBA4444", 16},
        {"RGB5A1", kCCTexture2DPixelFormat_RGB5A1, "RGB5A1", 16},
        {"RGB16F", kCCTexture2DPixelFormat_RGB16F, "RGB16f", 48},
        {"RGBA16F", kCCTexture2DPixelFormat_RGBA16F, "RGBA16f", 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.text, CCTexture2D::stringForFormat(c.format));
        EXPECT_EQ(c.bits, CCTexture2D::bitsPerPixelForFormat(c.format));
        // Every one uploads: a 2 x 2 and an odd 3 x 1 picture.
        std::vector<unsigned char> zeros(64, 0);
        // The largest upload is RGBA16F at 2 x 2, which takes 4 * 8 = 32 bytes, so 64 zero bytes
        // are enough for every format here.
        CCTexture2D* square = new CCTexture2D();
        EXPECT_TRUE(square->initWithData(zeros.data(), c.format, 2, 2, CCSize(2, 2)));
        EXPECT_EQ(c.format, square->getPixelFormat());
        EXPECT_NE(0u, square->getName());
        // The texture was made with new and never autoreleased, so the test has to give up the
        // reference itself.
        square->release();
        CCTexture2D* odd = new CCTexture2D();
        EXPECT_TRUE(odd->initWithData(zeros.data(), c.format, 3, 1, CCSize(3, 1)));
        odd->release();
    }
    // One object takes three refused calls in a row: a compressed format, null data and a width of
    // zero. Each must return false.
    CCTexture2D* compressed = new CCTexture2D();
    std::vector<unsigned char> zeros(64, 0);
    EXPECT_FALSE(
        compressed->initWithData(zeros.data(), kCCTexture2DPixelFormat_PVRTC4, 4, 4, CCSize(4, 4)));
    EXPECT_FALSE(
        compressed->initWithData(nullptr, kCCTexture2DPixelFormat_RGBA8888, 4, 4, CCSize(4, 4)));
    EXPECT_FALSE(compressed->initWithData(zeros.data(), kCCTexture2DPixelFormat_RGBA8888, 0, 4,
                                          CCSize(0, 4)));
    compressed->release();
}

TEST_F(RenderGLTest, HalfFloatTextureKeepsValuesAboveOne) {
    // A 1 x 1 and a 2 x 2 texture of (3.0, 2.0, 1.0): over range, so only a float format keeps
    // them. The shader divides by 4: 0.75, 0.5, 0.25 of 255 (±1 for rounding).
    CCGLProgram* program = new CCGLProgram();
    // The vertex source uses CC_MVPMatrix without declaring it, so the call has to supply the
    // engine's uniform declarations along with the source.
    ASSERT_TRUE(program->initWithVertexShaderByteArray(
        "attribute vec4 a_position;\nattribute vec2 a_texCoord;\nattribute vec4 a_color;\n"
        "varying mediump vec2 v_texCoord;\n"
        "void main() { gl_Position = CC_MVPMatrix * a_position; v_texCoord = a_texCoord; }\n",
        "varying mediump vec2 v_texCoord;\nuniform sampler2D u_texture;\n"
        "void main() { gl_FragColor = vec4(texture2D(u_texture, v_texCoord).rgb / 4.0, 1.0); }\n"));
    // Attribute locations bound by name take effect at the next link, so these calls must come
    // before link; the uniforms are looked up after it, as they have locations only in a linked
    // program.
    program->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
    program->addAttribute(kCCAttributeNameColor, kCCVertexAttrib_Color);
    program->addAttribute(kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords);
    ASSERT_TRUE(program->link());
    program->updateUniforms();

    CCScene* scene = CCScene::create();
    const int sizes[] = {1, 2};
    for (int i = 0; i < 2; ++i) {
        const int n = sizes[i];
        std::vector<std::uint16_t> halves;
        for (int p = 0; p < n * n; ++p) {
            halves.push_back(toHalf(3.0f));
            halves.push_back(toHalf(2.0f));
            halves.push_back(toHalf(1.0f));
        }
        CCTexture2D* texture = new CCTexture2D();
        ASSERT_TRUE(texture->initWithData(halves.data(), kCCTexture2DPixelFormat_RGB16F, n, n,
                                          CCSize(n, n)));
        EXPECT_STREQ("RGB16f", texture->stringForFormat());
        EXPECT_FALSE(texture->hasPremultipliedAlpha());
        CCSprite* sprite = CCSprite::createWithTexture(texture);
        // The sprite keeps its own reference to the texture, so the one from new can go; the
        // program is released in the same way once both sprites use it.
        texture->release();
        sprite->setShaderProgram(program);
        // Dividing by n makes both sprites 20 x 20 pixels on the screen, centred at x = 50 and x =
        // 150.
        sprite->setScale(20.0f / n);
        sprite->setPosition(50 + 100 * i, 100);
        scene->addChild(sprite);
    }
    program->release();
    CCDirector::sharedDirector()->runWithScene(scene);
    drawWithoutSwap(scene);
    // A format that clamped to 1.0 would give 1.0 / 4 in each channel, a uniform 64, so the
    // differing channels prove that 3.0 and 2.0 survived.
    expectPixel("1x1 RGB16F", {191, 128, 64}, readPixel(50, 100), 1);
    expectPixel("2x2 RGB16F", {191, 128, 64}, readPixel(150, 100), 1);
}

TEST_F(RenderGLTest, ProgramErrorsGoToTheLog) {
    engine_test::LogCapture log;
    const std::vector<std::string>& lines = log.lines;
    CCGLProgram* program = new CCGLProgram();
    EXPECT_FALSE(program->initWithVertexShaderByteArray(
        "void main() { this is not glsl; }", "void main() { gl_FragColor = vec4(1.0); }"));
    // The compiler's message stays available on the program after the failure, besides going to
    // the log.
    EXPECT_FALSE(program->getLog().empty());
    // Clears the failed attempt so that the same object can be given new sources.
    program->reset();
    // The fragment stage calls an undeclared function, which every compiler rejects.
    EXPECT_FALSE(program->initWithVertexShaderByteArray(
        "void main() { gl_Position = vec4(0.0); }", "void main() { gl_FragColor = missing(); }"));
    program->release();
    // Stops the test here if lines are missing, since the next two checks index into the list. The
    // vertex failure was provoked first, so it has to be the first line.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(std::string::npos, lines[0].find("vertex"));
    EXPECT_NE(std::string::npos, lines[1].find("fragment"));
    for (const std::string& line : lines) {
        EXPECT_EQ(std::string::npos, line.find('\n')) << "one line per log call: " << line;
    }
    // The engine's own programs find their built-in uniforms.
    CCGLProgram* sprites = CCShaderCache::sharedShaderCache()->positionTextureColor();
    ASSERT_NE(nullptr, sprites);
    EXPECT_GE(sprites->getUniformLocationForName("CC_MVPMatrix"), 0);
    // An unknown name gives -1, the value GL itself uses, and a found uniform gives 0 or more.
    EXPECT_EQ(-1, sprites->getUniformLocationForName("no_such_uniform"));
    ASSERT_NE(nullptr, CCShaderCache::sharedShaderCache()->positionColor());
}

TEST_F(RenderGLTest, LabelRendersWhiteTextWithFallbackFont) {
    CCLabelTTF* label = CCLabelTTF::create("Hello", "Marker Felt", 32);
    ASSERT_NE(nullptr, label);
    // Only lower bounds are checked, because the exact size depends on the font that ends up being
    // used.
    EXPECT_GT(label->getContentSize().width, 30);
    EXPECT_GT(label->getContentSize().height, 20);
    ASSERT_NE(nullptr, label->getTexture());
    CCScene* scene = CCScene::create();
    label->setPosition(160, 120);
    scene->addChild(label);
    CCDirector::sharedDirector()->runWithScene(scene);
    drawWithoutSwap(scene);
    // Somewhere inside the label's box there is fully covered (white) glyph ink, and it is grey
    // (r = g = b): the text is white.
    const CCRect box = label->boundingBox();
    int brightest = 0;
    bool grey = true;
    // Walks each whole pixel of the label's box. Black background and smoothed glyph edges have
    // equal channels too, so the grey check can hold for every pixel and not just for full ink.
    for (int y = static_cast<int>(box.getMinY()); y < static_cast<int>(box.getMaxY()); ++y) {
        for (int x = static_cast<int>(box.getMinX()); x < static_cast<int>(box.getMaxX()); ++x) {
            const Pixel p = readPixel(x, y);
            brightest = std::max(brightest, p.r);
            grey = grey && p.r == p.g && p.g == p.b;
        }
    }
    EXPECT_GE(brightest, 250);
    EXPECT_TRUE(grey);
    const float before = label->getContentSize().width;
    // The size has to follow the new text at once, without another drawing in between.
    label->setString("Hello, world");
    EXPECT_GT(label->getContentSize().width, before);
    // An empty text is valid and shrinks the label to zero width instead of keeping the old size.
    label->setString("");
    EXPECT_FLOAT_EQ(0, label->getContentSize().width);
}
