// Loading OpenEXR light maps into half-float textures (fixtures written here with OpenEXR), the
// engine's half-float formats, and the PNG-twin path with its RGB565 textures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <gtest/gtest.h>
#include <half.h>
#include <unistd.h>

#include "FileBytes.h"
#include "HdrDecode.h"
#include "LightingTestSupport.h"
#include "PngTwinLoader.h"
#include "engine/base/CCLog.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/render/CCImage.h"
#include "engine/render/CCTexture2D.h"
#include "engine/testing/ProcessMemory.h"
#include "engine/testing/test_support.h"
#include "lighting/LightLayer.h"

using namespace cc;
namespace fs = std::filesystem;

namespace {

using lighting_test::ReadBytes;
using lighting_test::WriteBytes;

// value(x, y, channel index) in data-window coordinates.
using TexelFunction = std::function<float(int x, int y, int channel)>;

// Writes one fixture: a scan-line file whose channels share the given type, with value asked for
// each sample in data-window coordinates. The channel argument is the position in the channels
// list, not a colour, so a caller that lists A, B, G, R gets 0 for alpha and 3 for red. The file
// is complete only when the function returns and the OutputFile is destroyed.
void WriteExr(const std::string& path, const Imath::Box2i& dataWindow,
              const std::vector<std::string>& channels, Imf::PixelType type,
              const TexelFunction& value) {
    // The display window deliberately differs from the data window: for data (10, 20)-(13, 22) it
    // is (0, 0)-(18, 27), so 19 x 28 against 4 x 3. A loader that took its size from the display
    // window would fail the size checks.
    const Imath::Box2i displayWindow(Imath::V2i(0, 0),
                                     Imath::V2i(dataWindow.max.x + 5, dataWindow.max.y + 5));
    Imf::Header header(displayWindow, dataWindow);
    for (const std::string& name : channels) {
        header.channels().insert(name.c_str(), Imf::Channel(type));
    }
    // Both corners of a Box2i belong to the window, hence the + 1: x from -3 to 1 is 5 columns.
    const int width = dataWindow.max.x - dataWindow.min.x + 1;
    const int height = dataWindow.max.y - dataWindow.min.y + 1;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // Both buffers are always filled, but the slices point into only the one that matches type.
    // They must stay alive and unresized until writePixels has run, because the frame buffer holds
    // bare pointers into them.
    std::vector<std::vector<float>> floats(channels.size(), std::vector<float>(count));
    std::vector<std::vector<half>> halves(channels.size(), std::vector<half>(count));
    Imf::FrameBuffer frameBuffer;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float v =
                    value(dataWindow.min.x + x, dataWindow.min.y + y, static_cast<int>(c));
                floats[c][y * width + x] = v;
                halves[c][y * width + x] = half(v);
            }
        }
        const std::size_t element = type == Imf::FLOAT ? sizeof(float) : sizeof(half);
        char* start = type == Imf::FLOAT ? reinterpret_cast<char*>(floats[c].data())
                                         : reinterpret_cast<char*>(halves[c].data());
        // OpenEXR finds a sample at base + x * xStride + y * yStride with absolute coordinates, so
        // base is moved back until the window's first corner lands on the first element. For
        // corner (10, 20), width 4 and half samples, that is (20 * 4 + 10) * 2 = 180 bytes before
        // start, and 10 * 2 + 20 * 8 = 180 leads back to it. A negative corner moves base forward
        // instead.
        char* base =
            start - (static_cast<std::ptrdiff_t>(dataWindow.min.y) * width + dataWindow.min.x) *
                        static_cast<std::ptrdiff_t>(element);
        frameBuffer.insert(channels[c].c_str(), Imf::Slice(type, base, element, element * width));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frameBuffer);
    // The count is in scan lines, so this one call writes the whole data window.
    file.writePixels(height);
}

// Takes inclusive corners: Window(0, 0, 3, 3) is 4 x 4 pixels, and Window(5, 5, 5, 7) is one
// column of three.
Imath::Box2i Window(int minX, int minY, int maxX, int maxY) {
    return Imath::Box2i(Imath::V2i(minX, minY), Imath::V2i(maxX, maxY));
}

// Rewrites the data window stored in an existing file's header, leaving everything else as it
// was: the way a damaged or hostile file looks to the loader.
bool PatchDataWindow(const std::string& path, int minX, int minY, int maxX, int maxY) {
    // Works on the raw bytes, because the library would not write a header with inverted or absurd
    // corners. Only the first match is changed, the file keeps its length, and when the key is not
    // found the file is left alone and the result is false.
    std::vector<char> bytes = ReadBytes(path);
    static const char key[] = "dataWindow\0box2i";
    const std::size_t keyLength = sizeof(key);  // both names with their terminating zeros
    // After the two names come a 4-byte attribute size and the 16-byte box. The bound includes
    // both, so neither the comparison nor the copy below can run past the end of the buffer.
    for (std::size_t i = 0; i + keyLength + 4 + 16 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, key, keyLength) == 0) {
            const std::int32_t corners[4] = {minX, minY, maxX,
                                             maxY};  // little-endian on disk, as here
            // Steps over the size field, which stays 16, and overwrites the corners in their
            // stored order: xMin, yMin, xMax, yMax.
            std::memcpy(bytes.data() + i + keyLength + 4, corners, sizeof(corners));
            WriteBytes(path, bytes);
            return true;
        }
    }
    return false;
}

// The file with one more attribute right after the version field, declaring a value of
// declaredSize bytes that the file does not hold.
std::vector<char> WithAttributeDeclaring(const std::vector<char>& good, const char* name,
                                         const char* type, std::int32_t declaredSize) {
    // The first 8 bytes are the magic number and the version field, and the attributes begin
    // straight after them. good must hold at least that much.
    std::vector<char> bytes(good.begin(), good.begin() + 8);
    bytes.insert(bytes.end(), name, name + std::strlen(name) + 1);
    bytes.insert(bytes.end(), type, type + std::strlen(type) + 1);
    const char* size = reinterpret_cast<const char*>(&declaredSize);  // little-endian, as here
    bytes.insert(bytes.end(), size, size + sizeof declaredSize);
    // No value bytes are added for the new attribute, so a reader that believes declaredSize takes
    // the original attributes and pixels for the value and still runs out of file.
    bytes.insert(bytes.end(), good.begin() + 8, good.end());
    return bytes;
}

// A float copy of a texture's RGB texels, tightly packed, so that tests can compare single
// channels by position.
struct Texels {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;  // first row first
    float At(int x, int y, int c) const {
        // The index is not checked against the size, so callers compare width and height first. In
        // a texture 4 wide, texel (1, 2) red is (2 * 4 + 1) * 3 + 0 = 27.
        return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c];
    }
};

// Takes the size from GL rather than from the texture object, so the result shows what was really
// uploaded. Reading half floats back as GL_FLOAT loses nothing, which is what allows exact
// comparisons. The 2D binding is left at 0.
Texels ReadTexture(CCTexture2D* texture) {
    Texels texels;
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    texels.width = width;
    texels.height = height;
    texels.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    // A row of three floats per texel is a multiple of 12 bytes, so alignment 4 adds no padding
    // and the rows fit the packed vector exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, texels.rgb.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// Asks GL for the format it holds for level 0, which checks the upload itself and not just the
// format the texture object reports.
GLint InternalFormat(CCTexture2D* texture) {
    GLint format = 0;
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    return format;
}

// Gives each GL test an open window, an empty GL error queue and a temporary folder of its own.
// Decoder tests that need no GL use plain TEST instead.
class HdrTextureGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no GL call is made when the
        // window could not be opened.
        ASSERT_NE(lighting_test::OpenTestWindow(64, 64), nullptr) << CCEGLView::lastCreationError();
        // glGetError hands back one recorded error per call, so it is called until none is left.
        // Otherwise an error from opening the window would be blamed on the test's final check.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // A listener may capture a test's local variables by reference. Removing it here covers a test
    // that returned early at a failed ASSERT before removing it itself.
    void TearDown() override { SetLogListener({}); }

    engine_test::TemporaryFolder folder{"hdr-texture-test"};
};

}  // namespace

// Each case writes a file, loads it, and checks three views of the result: the texture object's
// size and format, the format GL holds, and the texels. The expected function is separate from the
// written one because ignored, missing or reordered channels make the two differ.
TEST_F(HdrTextureGLTest, LoadsExactlyTheDataWindowAsHalfFloats) {
    // R = x, G = y, B = x + y: small integers, exact in half floats, that say where a texel came
    // from.
    const TexelFunction coordinates = [](int x, int y, int c) {
        // Index 3 stands for alpha here. Its 0.3 matches none of the colour values, so alpha read
        // into a colour channel would show up as a mismatch.
        return c == 0 ? float(x) : c == 1 ? float(y) : c == 2 ? float(x + y) : 0.3f;
    };
    const TexelFunction constant = [](int, int, int c) {
        // Values above 1 show that nothing clamps the light to the 0 to 1 range, and all three are
        // exact in half floats, so the 32-bit case can also be compared with !=.
        return c == 0 ? 4.0f : c == 1 ? 0.5f : 1000.0f;
    };
    struct Case {
        const char* name;
        Imath::Box2i window;
        std::vector<std::string> channels;
        Imf::PixelType type;
        TexelFunction value;
        TexelFunction expected;  // in data-window coordinates
    };
    const TexelFunction black = [](int, int, int) { return 0.0f; };
    const std::vector<Case> cases = {
        {"data window at (10, 20)",
         Window(10, 20, 13, 22),
         {"R", "G", "B"},
         Imf::HALF,
         coordinates,
         coordinates},
        {"data window at the origin, power of two",
         Window(0, 0, 3, 3),
         {"R", "G", "B"},
         Imf::HALF,
         coordinates,
         coordinates},
        {"negative data window corner",
         Window(-3, -2, 1, 0),
         {"R", "G", "B"},
         Imf::HALF,
         [](int x, int y, int c) { return c == 0   ? float(x)
                                          : c == 1 ? float(y)
                                                   : 1.0f; },
         [](int x, int y, int c) { return c == 0   ? float(x)
                                          : c == 1 ? float(y)
                                                   : 1.0f; }},
        {"one pixel wide (odd row length)",
         Window(5, 5, 5, 7),
         {"R", "G", "B"},
         Imf::HALF,
         coordinates,
         coordinates},
        {"only luminance Y reads black",
         Window(0, 0, 5, 2),
         {"Y"},
         Imf::HALF,
         [](int, int, int) { return 0.7f; },
         black},
        {"alpha channel is ignored",
         Window(10, 20, 13, 22),
         {"A", "B", "G", "R"},
         Imf::HALF,
         [&coordinates](int x, int y, int c) {
             // Reverses the list order: position 3 (R) asks coordinates for 0, and position 0 (A)
             // asks for 3, which gives 0.3.
             return coordinates(x, y, 3 - c);
         },  // channels listed A, B, G, R
         [&coordinates](int x, int y, int c) { return c == 3 ? 0.3f : coordinates(x, y, c); }},
        {"missing G reads 0.0",
         Window(0, 0, 2, 2),
         {"R", "B"},
         Imf::HALF,
         [](int, int, int c) { return c == 0 ? 2.0f : 3.0f; },
         [](int, int, int c) { return c == 0   ? 2.0f
                                      : c == 1 ? 0.0f
                                               : 3.0f; }},
        {"32-bit float channels become half floats",
         Window(0, 0, 2, 1),
         {"R", "G", "B"},
         Imf::FLOAT,
         constant,
         constant},
    };

    for (const Case& c : cases) {
        const std::string path = folder.file(std::string(c.name) + ".exr");
        WriteExr(path, c.window, c.channels, c.type, c.value);
        CCTexture2D* texture = LoadHdrTexture(path.c_str(), kCCTexture2DPixelFormat_RGB16F);
        ASSERT_NE(texture, nullptr) << c.name;
        const int width = c.window.max.x - c.window.min.x + 1;
        const int height = c.window.max.y - c.window.min.y + 1;
        EXPECT_EQ(texture->getPixelsWide(), unsigned(width)) << c.name;
        EXPECT_EQ(texture->getPixelsHigh(), unsigned(height)) << c.name;
        EXPECT_EQ(texture->getContentSize().width, float(width)) << c.name;
        EXPECT_EQ(texture->getContentSize().height, float(height)) << c.name;
        EXPECT_EQ(texture->getPixelFormat(), kCCTexture2DPixelFormat_RGB16F) << c.name;
        // The loader hands over one reference, which this test owns and gives back at the end of
        // the loop body.
        EXPECT_EQ(texture->retainCount(), 1u) << c.name;
        EXPECT_EQ(InternalFormat(texture), GL_RGB16F_ARB) << c.name;

        const Texels texels = ReadTexture(texture);
        // These must be fatal: the loop below indexes the texels by the expected size, and a
        // smaller texture would be read past its end.
        ASSERT_EQ(texels.width, width) << c.name;
        ASSERT_EQ(texels.height, height) << c.name;
        int mismatches = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    // Texel (0, 0) belongs to the window's minimum corner. For the window at (10,
                    // 20), texel (1, 2) must hold R = 11, G = 22, B = 33.
                    const float want = c.expected(c.window.min.x + x, c.window.min.y + y, ch);
                    // The counter goes up for each mismatch, but only the first three are printed,
                    // which keeps a wholly wrong texture from flooding the output. The total is
                    // checked after the loops.
                    if (texels.At(x, y, ch) != want && ++mismatches <= 3) {
                        ADD_FAILURE()
                            << c.name << ": texel (" << x << ", " << y << ") channel " << ch
                            << " is " << texels.At(x, y, ch) << ", expected " << want;
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << c.name;
        texture->release();
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Runs two groups through the loader: broken files, which must give null without a log line or an
// exception, and sound headers of too large a size, which must give null with exactly one line.
// The same bytes undamaged are loaded at the end.
TEST_F(HdrTextureGLTest, DamagedOrHostileFilesGiveNullSilently) {
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    ASSERT_GT(maxTextureSize, 0);

    const std::string good = folder.file("good.exr");
    WriteExr(good, Window(0, 0, 15, 15), {"R", "G", "B"}, Imf::HALF,
             [](int x, int, int) { return float(x); });
    const std::vector<char> goodBytes = ReadBytes(good);
    // The cases below cut the file at byte 40 and insert after byte 8, so the fixture has to be
    // comfortably longer than both.
    ASSERT_GT(goodBytes.size(), 100u);

    struct Case {
        const char* name;
        std::function<std::string()> make;  // returns the name handed to the loader
    };
    // Starts from a fresh copy of the good bytes under a new name, so good.exr stays intact for
    // the last checks. Only the window in the header changes; the pixel data is still that of 16 x
    // 16. The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    auto patched = [&](const char* file, int minX, int minY, int maxX, int maxY) {
        const std::string path = folder.file(file);
        WriteBytes(path, goodBytes);
        EXPECT_TRUE(PatchDataWindow(path, minX, minY, maxX, maxY)) << file;
        return path;
    };
    const std::vector<Case> cases = {
        {"missing file", [&] { return folder.file("absent.exr"); }},
        {"name the file utilities cannot find",
         [] { return std::string("no-such-light-map.exr"); }},
        {"empty file",
         [&] {
             WriteBytes(folder.file("empty.exr"), {});
             return folder.file("empty.exr");
         }},
        {"not an OpenEXR file",
         [&] {
             const std::string text = "this is not a light map\n";
             WriteBytes(folder.file("text.exr"), std::vector<char>(text.begin(), text.end()));
             return folder.file("text.exr");
         }},
        {"truncated to half its size",
         [&] {
             WriteBytes(
                 folder.file("half.exr"),
                 std::vector<char>(goodBytes.begin(), goodBytes.begin() + goodBytes.size() / 2));
             return folder.file("half.exr");
         }},
        {"truncated inside the header",
         [&] {
             WriteBytes(folder.file("header.exr"),
                        std::vector<char>(goodBytes.begin(), goodBytes.begin() + 40));
             return folder.file("header.exr");
         }},
        {"inverted data window", [&] { return patched("inverted.exr", 10, 10, 0, 0); }},
        {"inverted in y only", [&] { return patched("inverted-y.exr", 0, 10, 15, 9); }},
        {"huge data window", [&] { return patched("huge.exr", 0, 0, 1 << 30, 1 << 30); }},
        {"extreme corners",
         [&] { return patched("extreme.exr", -2147483647, -2147483647, 2147483646, 2147483646); }},
        {"string attribute declaring 1.87 GB",
         [&] {
             WriteBytes(folder.file("string-bomb.exr"),
                        WithAttributeDeclaring(goodBytes, "comment", "string", 1870000000));
             return folder.file("string-bomb.exr");
         }},
        {"multipart type attribute declaring 2.09 GB",
         [&] {
             std::vector<char> bytes =
                 WithAttributeDeclaring(goodBytes, "type", "string", 2090000000);
             // The version field is little-endian in bytes 4 to 7, so byte 5 holds bits 8 to 15
             // and 0x10 there is bit 12 of the whole field.
             bytes[5] |= 0x10;  // version flags: multi-part
             WriteBytes(folder.file("type-bomb.exr"), bytes);
             return folder.file("type-bomb.exr");
         }},
    };

    std::vector<std::string> lines;
    SetLogListener([&lines](const std::string& line) { lines.push_back(line); });
    for (const Case& c : cases) {
        // The file is made before lines is cleared, so anything logged while preparing it is not
        // counted against the loader.
        const std::string name = c.make();
        lines.clear();
        CCTexture2D* texture = nullptr;
        EXPECT_NO_THROW(texture = LoadHdrTexture(name.c_str(), kCCTexture2DPixelFormat_RGB16F))
            << c.name;
        EXPECT_EQ(texture, nullptr) << c.name;
        EXPECT_TRUE(lines.empty())
            << c.name << ": logged \"" << (lines.empty() ? "" : lines.front()) << "\"";
        // Reached with a texture only when the expectation above has failed; the release keeps
        // that failure from also leaking into the following cases.
        if (texture != nullptr) {
            texture->release();
        }
    }
    EXPECT_EQ(LoadHdrTexture(nullptr, kCCTexture2DPixelFormat_RGB16F), nullptr);

    // Sound headers of maps larger than the desktop can show, or wider than a texture may be,
    // are refused before decoding with one line naming the file and its size.
    struct Oversize {
        const char* name;
        std::function<std::string()> make;
        std::string size;  // as the line gives it
    };
    // The expected text depends on the machine, because the side is capped by both
    // GL_MAX_TEXTURE_SIZE and 16384.
    const std::string side = std::to_string(std::min(maxTextureSize, 16384));
    // At 6 bytes per texel, 16384 x 5461 comes to 536,838,144 bytes, just below 512 MiB
    // (536,870,912), so that case is about a size that a byte count near that mark would let
    // through. The first two files have only their header enlarged, so a refusal has to come from
    // the header and not from decoding.
    const std::vector<Oversize> oversize = {
        {"16384x5461, under the byte limit", [&] { return patched("bomb.exr", 0, 0, 16383, 5460); },
         "16384x5461"},
        {"over the byte limit within the GL size",
         [&] {
             // Corners are inclusive, so a maximum of side - 1 gives exactly side pixels each way.
             return patched("bytes.exr", 0, 0, std::min(maxTextureSize, 16384) - 1,
                            std::min(maxTextureSize, 16384) - 1);
         },
         side + "x" + side},
        {"wider than GL_MAX_TEXTURE_SIZE",
         [&] {
             const std::string path = folder.file("wide.exr");
             // A maximum x of maxTextureSize makes the map one column wider than GL allows. With a
             // single row it is small enough to be written for real instead of patched.
             WriteExr(path, Window(0, 0, maxTextureSize, 0), {"R", "G", "B"}, Imf::HALF,
                      [](int, int, int) { return 1.0f; });
             return path;
         },
         std::to_string(maxTextureSize + 1) + "x1"},
    };
    for (const Oversize& c : oversize) {
        const std::string name = c.make();
        lines.clear();
        CCTexture2D* texture = LoadHdrTexture(name.c_str(), kCCTexture2DPixelFormat_RGB16F);
        EXPECT_EQ(texture, nullptr) << c.name;
        // Fatal, because the next check reads lines[0].
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], "Light map \"" + name + "\" of " + c.size +
                                " pixels is larger than this desktop can show; not loaded")
            << c.name;
        if (texture != nullptr) {
            texture->release();
        }
    }
    // The listener refers to the local vector lines, so it goes before the test ends. The PVRTC4
    // check below is expected to log, and its line is not part of what is checked.
    SetLogListener({});

    // A file that reads but whose upload the texture refuses gives null too, not a texture
    // without pixels (the texture logs its own refusal).
    EXPECT_EQ(LoadHdrTexture(good.c_str(), kCCTexture2DPixelFormat_PVRTC4), nullptr);

    // The same bytes undamaged load, so the cases above fail for their damage alone.
    CCTexture2D* texture = LoadHdrTexture(good.c_str(), kCCTexture2DPixelFormat_RGB16F);
    ASSERT_NE(texture, nullptr);
    texture->release();
}

// A tiny file declaring a huge attribute is refused from its header: it costs a few times its
// own size, not the gigabytes it declares (the general reader would zero-fill them first).
TEST(HdrDecodeTest, TinyFilesDeclaringHugeAttributesCostLittle) {
    // Plain TEST without the fixture: the decoder is called directly and no GL context is needed.
    // Each damaged header goes in both as a file and as bytes, and the process's memory peaks are
    // compared around the whole loop.
    engine_test::TemporaryFolder folder{"hdr-texture-test"};
    const std::string good = folder.file("good.exr");
    WriteExr(good, Window(0, 0, 15, 15), {"R", "G", "B"}, Imf::HALF,
             [](int x, int y, int c) { return float(x + y + c); });
    const std::vector<char> goodBytes = ReadBytes(good);
    // The first number limits pixels and the second limits the side. Both are far above the 16 x
    // 16 fixture, so a refusal here comes from the damage and not from the size.
    const HDR_SIZE_LIMITS limits{16000000, 16384};

    struct Case {
        const char* name;
        std::vector<char> bytes;
    };
    std::vector<char> multipart = WithAttributeDeclaring(goodBytes, "type", "string", 2090000000);
    multipart[5] |= 0x10;  // version flags: multi-part
    // For the case one byte past the size of goodBytes, what follows the inserted size field is
    // goodBytes without its first 8 bytes. A declared size of goodBytes.size() + 1 therefore
    // overshoots what is left by 9 bytes, a near miss beside the gigabyte cases.
    std::vector<Case> cases = {
        {"string attribute of 1.87 GB",
         WithAttributeDeclaring(goodBytes, "comment", "string", 1870000000)},
        {"multipart type attribute of 2.09 GB", multipart},
        {"attribute one byte longer than the file",
         WithAttributeDeclaring(goodBytes, "comment", "string",
                                static_cast<std::int32_t>(goodBytes.size()) + 1)},
        {"negative attribute size", WithAttributeDeclaring(goodBytes, "comment", "string", -5)},
    };
    // Found by fuzzing: the core library and the general reader read this damaged header
    // differently, and the latter would allocate (not touch) a 2 GB block for a
    // 22-million-pixel line; the address-space peak shows it.
    static const char kSplitReading[] =
        "\x76\x2f\x31\x01\x02\x00\x00\x00\x63\x68\x61\x6e\x6e\x65\x6c\x73\x00\x63\x68\x6c\x69\x73"
        "\x74\x00\x37\x00\x00\x00\x42\x2d\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01"
        "\x00\x00\x00\x47\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x52"
        "\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x63\x6e\x00\x63"
        "\x6f\x6d\x70\x6e\x00\x01\x00\x00\x00\x03\x64\x61\x74\x61\x57\x69\x6e\x64\x6f\x77\x00\x62"
        "\x6f\x78\x32\x69\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x2b\x01\x54\x01\x00"
        "\x00\x00\x00\x00\x73\x00\x90";
    // The length comes from sizeof because the bytes contain zeros, at which strlen would stop.
    // The - 1 drops the zero the compiler appends to the literal.
    cases.push_back({"a header the two readers read differently",
                     std::vector<char>(kSplitReading, kSplitReading + sizeof kSplitReading - 1)});
    // Both starting peaks are read after the fixtures are built, so the cost of writing them is
    // not counted as the decoder's.
    const long before = engine_test::peakResidentKilobytes();
    const long virtualBefore = engine_test::peakReservedKilobytes();
    // A reading of zero would mean that reserved memory could not be measured here, and the
    // comparison after the loop would say nothing.
    ASSERT_GT(virtualBefore, 0);
    for (const Case& c : cases) {
        const std::string path = folder.file("bomb.exr");
        WriteBytes(path, c.bytes);
        HDR_PIXEL_BUFFER pixels;
        EXPECT_EQ(DecodeHdrFile(path.c_str(), limits, &pixels), HDR_UNREADABLE) << c.name;
        // A refused file must leave no pixels behind. The same buffer then goes into the in-memory
        // call, so that call also has to cope with a buffer already used for a failed decode.
        EXPECT_EQ(pixels.rgb, nullptr) << c.name;
        EXPECT_EQ(DecodeHdrBytes(c.bytes.data(), c.bytes.size(), limits, &pixels), HDR_UNREADABLE)
            << c.name;
    }
    // The readings are in kilobytes, so this allows 64 MiB of resident growth, far below the 1.87
    // GB a single case declares.
    EXPECT_LT(engine_test::peakResidentKilobytes() - before, 64 * 1024)
        << "kilobytes of peak growth";
    // Resident memory alone would miss a block that is allocated but never touched, so reserved
    // address space is checked too, with a wider allowance of 256 MiB.
    EXPECT_LT(engine_test::peakReservedKilobytes() - virtualBefore, 256 * 1024)
        << "kilobytes of reserved-memory peak growth";

    // The same file without the extra attribute decodes, from its path and from memory alike.
    for (int fromMemory = 0; fromMemory < 2; ++fromMemory) {
        HDR_PIXEL_BUFFER pixels;
        const HDR_DECODE_RESULT result =
            fromMemory ? DecodeHdrBytes(goodBytes.data(), goodBytes.size(), limits, &pixels)
                       : DecodeHdrFile(good.c_str(), limits, &pixels);
        // Fatal, together with the two size checks, because the last line indexes into the decoded
        // pixels.
        ASSERT_EQ(result, HDR_DECODED);
        ASSERT_EQ(pixels.width, 16);
        ASSERT_EQ(pixels.height, 16);
        // The index is (3 * 16 + 5) * 3 + 2 = 161, and the fixture wrote x + y + c there: 5 + 3 +
        // 2 = 10.
        EXPECT_EQ(float(pixels.rgb[(3 * 16 + 5) * 3 + 2]), 10.0f);  // x 5, y 3, blue
    }
}

// The caller's limits decide, from the header alone: the side and the pixel count, each one past
// its bound, with the size reported.
TEST(HdrDecodeTest, LimitsRefuseFromTheHeaderAndReportTheSize) {
    engine_test::TemporaryFolder folder{"hdr-texture-test"};
    const std::string path = folder.file("map.exr");
    // This map is 40 x 20, so 800 pixels with a longer side of 40, which are the numbers the cases
    // below sit on or just under.
    WriteExr(path, Window(0, 0, 39, 19), {"R", "G", "B"}, Imf::HALF,
             [](int, int, int) { return 1.0f; });
    struct Case {
        const char* name;
        HDR_SIZE_LIMITS limits;
        HDR_DECODE_RESULT expected;
    };
    // Both limits are inclusive: {800, 40} still decodes. Lowering one at a time to 799 pixels or
    // a side of 39 shows that each is enough for a refusal by itself.
    const Case cases[] = {
        {"exactly at both bounds", {800, 40}, HDR_DECODED},
        {"one pixel too many", {799, 40}, HDR_TOO_LARGE},
        {"one column too wide", {800, 39}, HDR_TOO_LARGE},
    };
    for (const Case& c : cases) {
        HDR_PIXEL_BUFFER pixels;
        EXPECT_EQ(DecodeHdrFile(path.c_str(), c.limits, &pixels), c.expected) << c.name;
        // The size is filled in for refused maps too, which is what lets a caller name it in a
        // message. Only rgb tells whether there are pixels.
        EXPECT_EQ(pixels.width, 40) << c.name;
        EXPECT_EQ(pixels.height, 20) << c.name;
        EXPECT_EQ(pixels.rgb != nullptr, c.expected == HDR_DECODED) << c.name;
    }
}

TEST_F(HdrTextureGLTest, FindsLightMapsThroughTheSearchPaths) {
    const std::string path = folder.file("searched.exr");
    WriteExr(path, Window(0, 0, 2, 2), {"R", "G", "B"}, Imf::HALF,
             [](int, int, int) { return 0.5f; });
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    // Only the file's folder is added and the load below passes the bare name, so it can succeed
    // only by way of the search paths.
    files->addSearchPath(fs::path(path).parent_path().string().c_str());
    CCTexture2D* texture = LoadHdrTexture("searched.exr", kCCTexture2DPixelFormat_RGB16F);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 3u);
    texture->release();
    CCFileUtils::purgeFileUtils();  // drops the added folder again
}

// Checks the two half-float formats at each level: enum value, name, bits per pixel, GL's internal
// format, default sampling state, and a full round trip of the texels.
TEST_F(HdrTextureGLTest, HalfFloatFormatsAreKnownToTheTextureClass) {
    struct Case {
        const char* name;
        CCTexture2DPixelFormat format;
        const char* formatName;
        unsigned int bits;
        GLint internalFormat;
        int channels;
    };
    const std::vector<Case> cases = {
        {"RGB16F", kCCTexture2DPixelFormat_RGB16F, "RGB16f", 48, GL_RGB16F_ARB, 3},
        {"RGBA16F", kCCTexture2DPixelFormat_RGBA16F, "RGBA16f", 64, GL_RGBA16F_ARB, 4},
    };
    // Pins the numeric values, so a format inserted ahead of these in the enum is noticed.
    EXPECT_EQ(int(kCCTexture2DPixelFormat_RGB16F), 10);
    EXPECT_EQ(int(kCCTexture2DPixelFormat_RGBA16F), 11);
    for (const Case& c : cases) {
        EXPECT_STREQ(CCTexture2D::stringForFormat(c.format), c.formatName) << c.name;
        EXPECT_EQ(CCTexture2D::bitsPerPixelForFormat(c.format), c.bits) << c.name;

        // Sizes with and without powers of two: rows of 3 texels are not a multiple of four
        // bytes, so a wrong unpack alignment shifts every row after the first.
        // A power-of-two width of 1 has rows of 6 or 8 bytes: only the latter are whole words.
        const std::vector<std::pair<int, int>> sizes = {{4, 2}, {3, 3}, {1, 5}, {1, 4}, {2, 2}};
        // For RGB16F, widths 3 and 1 give rows of 18 and 6 bytes, which alignment 4 would round up
        // to 20 and 8, while widths 4 and 2 give 24 and 12 and need no padding. Several rows are
        // needed for a shift to become visible.
        for (const auto& size : sizes) {
            const int width = size.first, height = size.second;
            std::vector<half> data;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    for (int ch = 0; ch < c.channels; ++ch) {
                        // Each element of a texel gets its own value and each texel its own whole
                        // number, up to 64.75 in the 1 x 5 size. All are exact in half floats, so
                        // a shifted row or swapped channel cannot pass the exact comparison below.
                        data.push_back(half(float(y * 16 + x) + 0.25f * ch));
                    }
                }
            }
            CCTexture2D* texture = new CCTexture2D();
            ASSERT_TRUE(
                texture->initWithData(data.data(), c.format, width, height, CCSize(width, height)))
                << c.name << " " << width << "x" << height;
            EXPECT_STREQ(texture->stringForFormat(), c.formatName) << c.name;
            EXPECT_EQ(texture->bitsPerPixelForFormat(), c.bits) << c.name;
            EXPECT_FALSE(texture->hasPremultipliedAlpha()) << c.name;
            EXPECT_EQ(InternalFormat(texture), c.internalFormat) << c.name;
            std::vector<float> back(static_cast<std::size_t>(width) * height * c.channels);
            glBindTexture(GL_TEXTURE_2D, texture->getName());
            GLint minFilter = 0, wrapS = 0;
            // Linear filtering without mipmaps matters because only level 0 is uploaded: a mipmap
            // filter would leave the texture incomplete.
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
            EXPECT_EQ(minFilter, GL_LINEAR) << c.name;
            EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE) << c.name;
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glGetTexImage(GL_TEXTURE_2D, 0, c.channels == 3 ? GL_RGB : GL_RGBA, GL_FLOAT,
                          back.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            // Stops at the first wrong element, whose index divided by width * channels gives the
            // row where the shift began.
            for (std::size_t i = 0; i < back.size(); ++i) {
                ASSERT_EQ(back[i], float(data[i]))
                    << c.name << " " << width << "x" << height << " element " << i;
            }
            texture->release();
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The PNG-twin loader the light layers use when HDR_LIGHT_MAPS is false (built either way): a
// picture with alpha becomes a 16-bit RGB565 texture and the default alpha format comes back.
TEST_F(HdrTextureGLTest, PngTwinWithAlphaBecomesRgb565) {
    // 3 x 2 opaque pixels (alpha channel present, all 255): red, green, blue / white, black, grey.
    // Rows of 3 x 2 bytes are not a multiple of four, so the upload needs unpack alignment 1.
    const std::vector<unsigned char> rgba = {255, 0, 0,   255, 0,   255, 0,   255,
                                             0,   0, 255, 255, 255, 255, 255, 255,
                                             0,   0, 0,   255, 128, 128, 128, 255};
    const std::string path = folder.file("twin.png");
    ASSERT_TRUE(lighting_test::WritePng(path, 3, 2, rgba));

    CCSprite* sprite = LoadPngTwinSprite(path.c_str());
    ASSERT_NE(sprite, nullptr);
    // The test takes its own reference to the sprite and returns it at the end. The texture
    // pointer is borrowed from the sprite, so it is not released here and must not be used after
    // the sprite is.
    sprite->retain();
    CCTexture2D* texture = sprite->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelFormat(), kCCTexture2DPixelFormat_RGB565);
    EXPECT_EQ(texture->bitsPerPixelForFormat(), 16u);
    // The default alpha format is state shared by the whole texture class. If the loader left it
    // at RGB565, later pictures with alpha would silently lose precision and their alpha.
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);

    std::vector<unsigned short> back(6);
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    // A row is 3 * 2 = 6 bytes. With alignment 4 the second row would start at byte 8 and end at
    // 14, past the 12 bytes of back.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, back.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Red takes the top 5 bits, green the middle 6 and blue the low 5. Grey 128 becomes 16, 32 and
    // 16, so 0x8000 + 0x0400 + 0x0010 = 0x8410.
    const unsigned short expected[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(back[i], expected[i]) << "texel " << i;
    }
    sprite->release();
}

#if !HDR_LIGHT_MAPS
// The light layer itself on the PNG-twin path.
TEST_F(HdrTextureGLTest, LightLayerLoadsPngTwinAsRgb565) {
    // All four channels are 200, so this picture is partly transparent, unlike the opaque one in
    // the test above.
    const std::vector<unsigned char> rgba(4 * 4 * 4, 200);
    const std::string path = folder.file("layer-twin.png");
    ASSERT_TRUE(lighting_test::WritePng(path, 4, 4, rgba));
    LIGHT_LAYER layer(path.c_str());
    ASSERT_NE(layer.GetTexture(), nullptr);
    EXPECT_EQ(layer.GetTexture()->getPixelFormat(), kCCTexture2DPixelFormat_RGB565);
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);

    // A twin that cannot be found leaves the layer without a texture, and the default alpha format
    // has to be back in place on that path as well.
    LIGHT_LAYER missing("no-such-twin.png");
    EXPECT_EQ(missing.GetTexture(), nullptr);
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
}

// The generated twins: RGB565 where the picture has alpha, the engine's own choice otherwise.
TEST_F(HdrTextureGLTest, LightLayerLoadsTheGeneratedTwins) {
    const char* assetRoot = std::getenv("VELORIN_ASSET_DIR");
    // The test needs the asset folder from the environment and fails, rather than being skipped,
    // when the variable is not set.
    ASSERT_NE(assetRoot, nullptr);
    for (const char* name : {"env.png", "gi.png", "flasher_1.png", "flasher_2.png"}) {
        const std::string path = (fs::path(assetRoot) / "1080" / name).string();
        // The picture is opened a second time, independently of the layer, to learn whether it has
        // alpha and how wide it is. The expected format therefore follows the asset itself and is
        // not fixed per name.
        CCImage* image = new CCImage();
        ASSERT_TRUE(image->initWithImageFile(path.c_str())) << path;
        const CCTexture2DPixelFormat expected =
            image->hasAlpha() ? kCCTexture2DPixelFormat_RGB565 : kCCTexture2DPixelFormat_RGB888;
        LIGHT_LAYER layer(path.c_str());
        ASSERT_NE(layer.GetTexture(), nullptr) << path;
        EXPECT_EQ(layer.GetTexture()->getPixelFormat(), expected) << path;
        // The height is fixed at 1080 to match the asset folder, while the width may differ from
        // picture to picture and is taken from the image.
        EXPECT_EQ(layer.GetTexture()->getPixelsHigh(), 1080u) << path;
        EXPECT_EQ(layer.GetTexture()->getPixelsWide(), unsigned(image->getWidth())) << path;
        EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888) << path;
        image->release();
    }
}
#else
// The light layer itself on the OpenEXR path: it holds the loaded texture through its sprite.
TEST_F(HdrTextureGLTest, LightLayerHoldsItsHdrTexture) {
    const std::string path = folder.file("layer.exr");
    WriteExr(path, Window(0, 0, 7, 3), {"R", "G", "B"}, Imf::HALF,
             [](int, int, int) { return 0.5f; });
    LIGHT_LAYER layer(path.c_str());
    ASSERT_NE(layer.sprite, nullptr);
    ASSERT_NE(layer.GetTexture(), nullptr);
    // The layer's texture must be the very object its sprite draws, not a second copy of the map.
    EXPECT_EQ(layer.GetTexture(), layer.sprite->getTexture());
    EXPECT_EQ(layer.GetTexture()->getPixelFormat(), kCCTexture2DPixelFormat_RGB16F);
    EXPECT_EQ(layer.GetTexture()->getPixelsWide(), 8u);
    // Pops the autorelease pool first, so that references still waiting in it are gone and the
    // counts below show only lasting owners.
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(layer.sprite->retainCount(), 1u);        // the layer's own reference
    EXPECT_EQ(layer.GetTexture()->retainCount(), 1u);  // the sprite's; the loader's was released
}
#endif
