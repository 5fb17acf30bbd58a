// The one light-map loader: its decode starts when it is made (no GL needed), Step never waits
// for the decode, Finish gives the whole file's decode bit for bit in the four-channel layout, a
// load dropped mid-decode stops and frees everything, and each failure is one line for users.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <GL/glew.h>
#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <gtest/gtest.h>
#include <half.h>
#include <unistd.h>

#include "HdrDecode.h"
#include "LightMapLoad.h"
#include "LightingTestSupport.h"
#include "engine/platform/CCEGLView.h"
#include "engine/render/BandedUpload.h"
#include "engine/render/CCTexture2D.h"
#include "lighting/testing/TableFixtures.h"

using namespace cc;
namespace fs = std::filesystem;

namespace {

const HDR_SIZE_LIMITS LIMITS{16000000, 16384};

// Half floats of every kind a map can hold (large values, negatives, subnormals, zero), a
// different bit pattern in each channel of each pixel.
half TexelBits(int x, int y, int channel) {
    const unsigned bits =
        (static_cast<unsigned>(x) * 2654435761u + static_cast<unsigned>(y) * 40503u +
         static_cast<unsigned>(channel) * 977u) &
        0x7bffu;  // below the exponent of Inf and NaN
    half value;
    value.setBits(static_cast<unsigned short>(bits | ((x + y + channel) % 3 == 0 ? 0x8000u : 0u)));
    return value;
}

void WriteMap(const std::string& path, const Imath::Box2i& window, Imf::Compression compression) {
    // Every finite half goes through a float and back unchanged.
    lighting_test::WriteMapWindow(
        path, window, compression, {"R", "G", "B"},
        [](int x, int y, int c) { return static_cast<float>(TexelBits(x, y, c)); });
}

// Holds every load's worker before the bands from heldFromRow on until released; counts the
// bands taken.
struct BandGate {
    static BandGate& Get() {
        static BandGate gate;
        return gate;
    }
    static void Hook(std::int64_t firstRow) {
        BandGate& gate = Get();
        std::unique_lock<std::mutex> lock(gate.mutex);
        ++gate.bandsTaken;
        gate.furthestRow = std::max(gate.furthestRow, firstRow);
        gate.changed.notify_all();
        gate.changed.wait(lock, [&] { return gate.released || firstRow < gate.heldFromRow; });
    }
    void Hold(std::int64_t fromRow) {
        std::lock_guard<std::mutex> lock(mutex);
        heldFromRow = fromRow;
        released = false;
        bandsTaken = 0;
        furthestRow = 0;
        LIGHT_MAP_LOAD::SetBandHookForTests(&BandGate::Hook);
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    // Waits (bounded) until the workers came to the gate for this many bands.
    bool WaitForBands(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return bandsTaken >= count; });
    }
    // Waits (bounded) until a worker came to the gate for a band starting at row or below it.
    bool WaitForRow(std::int64_t row) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return furthestRow >= row; });
    }
    std::int64_t FurthestRow() {
        std::lock_guard<std::mutex> lock(mutex);
        return furthestRow;
    }
    int BandsTaken() {
        std::lock_guard<std::mutex> lock(mutex);
        return bandsTaken;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::int64_t heldFromRow = 0;
    bool released = true;
    int bandsTaken = 0;
    std::int64_t furthestRow = 0;  // the first row of the last band taken
};

class GateOff {
public:
    ~GateOff() {
        BandGate::Get().Release();
        LIGHT_MAP_LOAD::SetBandHookForTests(nullptr);
    }
};

class LightMapLoadTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("light-map-load-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

class LightMapLoadGLTest : public LightMapLoadTest {
protected:
    void SetUp() override {
        LightMapLoadTest::SetUp();
        ASSERT_NE(lighting_test::OpenTestWindow(64, 64), nullptr) << CCEGLView::lastCreationError();
        if (!(GLEW_ARB_texture_float || GLEW_ATI_texture_float)) {
            GTEST_SKIP() << "the driver lacks floating-point textures";
        }
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        CCEGLView::destroySharedOpenGLView();
        LightMapLoadTest::TearDown();
    }
};

// The texture's texels as four half floats each, bit patterns.
std::vector<unsigned short> TextureBits(CCTexture2D* texture) {
    const std::size_t count =
        static_cast<std::size_t>(texture->getPixelsWide()) * texture->getPixelsHigh() * 4;
    std::vector<unsigned short> bits(count);
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_HALF_FLOAT_ARB, bits.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return bits;
}

}  // namespace

// No window, no GL context: the worker reads the header by itself, and dropping the load then
// stops the decode and frees its buffers (the sanitizer build checks the leaks).
TEST_F(LightMapLoadTest, DecodeStartsWhenTheLoadIsMadeWithoutGL) {
    const std::string path = (folder / "map.exr").string();
    WriteMap(path, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(63, 4095)), Imf::ZIP_COMPRESSION);
    GateOff gateOff;
    BandGate::Get().Hold(0);
    {
        LIGHT_MAP_LOAD load(path, LIMITS);
        ASSERT_TRUE(BandGate::Get().WaitForBands(1));
        EXPECT_TRUE(load.HeaderRead());
        EXPECT_EQ(LIGHT_MAP_LOAD::State::Decoding, load.GetState());
        EXPECT_EQ(nullptr, load.TakeTexture());
        BandGate::Get().Release();
    }
    // Dropped at the gate's release: the decode ran at most as far as its band buffers reach (a
    // quarter of the picture) and stopped.
    EXPECT_LT(BandGate::Get().FurthestRow(), 4096 / 2);
}

// Dropped with bands decoded and the worker waiting for a free band buffer (nobody uploads
// without GL): the wait ends, the decode stops, and its buffers go (the sanitizer build checks
// the leaks).
TEST_F(LightMapLoadTest, DroppedWhileItsBandBuffersAreFullStops) {
    const std::string path = (folder / "map.exr").string();
    WriteMap(path, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(63, 8191)), Imf::ZIP_COMPRESSION);
    GateOff gateOff;
    BandGate::Get().Hold(std::int64_t{1} << 40);  // counts, holds nothing
    {
        LIGHT_MAP_LOAD load(path, LIMITS);
        // Two bands decoded at least, the worker at the third.
        ASSERT_TRUE(BandGate::Get().WaitForBands(3));
        EXPECT_TRUE(load.HeaderRead());
        EXPECT_EQ(LIGHT_MAP_LOAD::State::Decoding, load.GetState());
    }
    EXPECT_LT(BandGate::Get().FurthestRow(), 8192 / 2);
}

// A load made before any GL context, to run ahead of its uploads, decodes its whole picture
// with nobody uploading (a bounded one stops at a quarter of it, above): its worker takes the
// last band, and dropping it then frees every band (the sanitizer build checks the leaks).
TEST_F(LightMapLoadTest, AheadOfTheContextTheDecodeRunsToItsLastBand) {
    const std::string path = (folder / "map.exr").string();
    const int height = 8192;
    WriteMap(path, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(63, height - 1)),
             Imf::ZIP_COMPRESSION);
    GateOff gateOff;
    BandGate::Get().Hold(std::int64_t{1} << 40);  // counts, holds nothing
    for (const int threads : {0, 1}) {
        SCOPED_TRACE(threads == 0 ? "OpenEXR's whole pool" : "one decoding thread");
        BandGate::Get().Hold(std::int64_t{1} << 40);
        LIGHT_MAP_LOAD load(path, LIMITS, kCCTexture2DPixelFormat_RGB16F,
                            LIGHT_MAP_LOAD_OPTIONS{LIGHT_MAP_LOAD::Ahead::WholePicture, threads});
        // Bands span at most two 16-line chunks for each of 8 threads.
        EXPECT_TRUE(BandGate::Get().WaitForRow(height - 256));
        EXPECT_EQ(LIGHT_MAP_LOAD::State::Decoding, load.GetState());
    }
}

// While the worker is held before its later bands, Step does what is ready (the texture, the
// first band) and returns; the load completes once the worker may go on.
TEST_F(LightMapLoadGLTest, StepNeverWaitsForTheDecode) {
    const std::string path = (folder / "map.exr").string();
    WriteMap(path, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(63, 4095)), Imf::ZIP_COMPRESSION);
    GateOff gateOff;
    BandGate::Get().Hold(1);  // every band after the first
    LIGHT_MAP_LOAD load(path, LIMITS);
    ASSERT_TRUE(BandGate::Get().WaitForBands(2));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(LIGHT_MAP_LOAD::State::Decoding,
                  load.Step(LIGHT_MAP_LOAD::Clock::time_point::max()));
    }
    EXPECT_EQ(nullptr, load.TakeTexture());
    // A deadline already passed starts nothing.
    EXPECT_EQ(LIGHT_MAP_LOAD::State::Decoding, load.Step(LIGHT_MAP_LOAD::Clock::now()));
    BandGate::Get().Release();
    EXPECT_EQ(LIGHT_MAP_LOAD::State::Done, load.Finish());
    CCTexture2D* texture = load.TakeTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(nullptr, load.TakeTexture()) << "one reference, handed out once";
    EXPECT_EQ(64u, texture->getPixelsWide());
    EXPECT_EQ(4096u, texture->getPixelsHigh());
    EXPECT_EQ(1u, texture->retainCount());
    texture->release();
}

// Finish's texture holds exactly the whole-file decode, alpha 1.0, bit for bit, whether the
// main thread Steps with small budgets or finishes at once.
TEST_F(LightMapLoadGLTest, FinishGivesTheWholeFileDecodeBitForBit) {
    struct Case {
        const char* name;
        Imf::Compression compression;
        Imath::Box2i window;
        bool stepFirst;
        LIGHT_MAP_LOAD::Ahead ahead = LIGHT_MAP_LOAD::Ahead::Bounded;
        int threads = 0;
    };
    const std::vector<Case> cases = {
        {"ZIP, the whole picture ahead, one thread, finished at once", Imf::ZIP_COMPRESSION,
         Imath::Box2i(Imath::V2i(3, 5), Imath::V2i(3 + 40, 5 + 2999)), false,
         LIGHT_MAP_LOAD::Ahead::WholePicture, 1},
        {"PIZ, the whole picture ahead, stepped", Imf::PIZ_COMPRESSION,
         Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(99, 1999)), true,
         LIGHT_MAP_LOAD::Ahead::WholePicture, 0},
        {"ZIPS, two threads, stepped", Imf::ZIPS_COMPRESSION,
         Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(77, 1200)), true, LIGHT_MAP_LOAD::Ahead::Bounded,
         2},
        {"ZIP, offset window, finished at once", Imf::ZIP_COMPRESSION,
         Imath::Box2i(Imath::V2i(3, 5), Imath::V2i(3 + 40, 5 + 2999)), false},
        {"PIZ, stepped", Imf::PIZ_COMPRESSION, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(99, 1999)),
         true},
        {"uncompressed, odd width, stepped", Imf::NO_COMPRESSION,
         Imath::Box2i(Imath::V2i(-4, -9), Imath::V2i(12, 800)), true},
        {"one row", Imf::ZIPS_COMPRESSION, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(200, 0)),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / "map.exr").string();
        WriteMap(path, c.window, c.compression);
        HDR_PIXEL_BUFFER whole;
        ASSERT_EQ(HDR_DECODED, DecodeHdrFile(path.c_str(), LIMITS, &whole));

        LIGHT_MAP_LOAD load(path, LIMITS, kCCTexture2DPixelFormat_RGB16F,
                            LIGHT_MAP_LOAD_OPTIONS{c.ahead, c.threads});
        if (c.stepFirst) {
            while (load.Step(LIGHT_MAP_LOAD::Clock::now() + std::chrono::microseconds(200)) ==
                   LIGHT_MAP_LOAD::State::Decoding) {
                std::this_thread::yield();
            }
        }
        ASSERT_EQ(LIGHT_MAP_LOAD::State::Done, load.Finish());
        EXPECT_EQ("", load.Problem());
        CCTexture2D* texture = load.TakeTexture();
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(kCCTexture2DPixelFormat_RGB16F, texture->getPixelFormat());
        EXPECT_EQ(whole.width, load.Width());
        EXPECT_EQ(whole.height, load.Height());
        const std::vector<unsigned short> bits = TextureBits(texture);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        const half one(1.0f);
        int wrong = 0;
        const std::size_t pixels = static_cast<std::size_t>(whole.width * whole.height);
        for (std::size_t i = 0; i < pixels && wrong < 5; ++i) {
            for (int ch = 0; ch < 4; ++ch) {
                const unsigned short want = ch < 3 ? whole.rgb[i * 3 + ch].bits() : one.bits();
                if (bits[i * 4 + ch] != want && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << i << " channel " << ch << ": bits " << std::hex
                                  << bits[i * 4 + ch] << ", expected " << want;
                }
            }
        }
        texture->release();
    }
}

// A load dropped in the middle of its decode, with its texture allocated and some bands up,
// stops the worker and lets go of everything (the sanitizer build checks the leaks).
TEST_F(LightMapLoadGLTest, DroppedMidDecodeStopsAndFreesEverything) {
    const std::string path = (folder / "map.exr").string();
    WriteMap(path, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(63, 8191)), Imf::ZIP_COMPRESSION);
    GateOff gateOff;
    BandGate::Get().Hold(1);
    {
        LIGHT_MAP_LOAD load(path, LIMITS);
        ASSERT_TRUE(BandGate::Get().WaitForBands(2));
        EXPECT_EQ(LIGHT_MAP_LOAD::State::Decoding,
                  load.Step(LIGHT_MAP_LOAD::Clock::time_point::max()));
        BandGate::Get().Release();
        // The decode goes on only as far as its band buffers reach until the main thread
        // uploads: dropping now ends it there.
    }
    EXPECT_LT(BandGate::Get().FurthestRow(), 8192 / 2);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Every failure: Failed, no texture, no GL error, and the reason as one line without the path.
TEST_F(LightMapLoadGLTest, FailuresNameTheirReasonInOneLine) {
    const std::string good = (folder / "good.exr").string();
    WriteMap(good, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(40, 5999)), Imf::ZIP_COMPRESSION);
    std::ifstream in(good, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string cut = (folder / "cut.exr").string();
    {
        std::ofstream out(cut, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    }
    const std::string text = (folder / "text.exr").string();
    std::ofstream(text) << "these are not the pixels you are looking for\n";
    const std::string header = (folder / "header.exr").string();
    {
        std::ofstream out(header, std::ios::binary);
        out.write(bytes.data(), 40);
    }
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    const std::string wide = (folder / "wide.exr").string();
    WriteMap(wide, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(maxSide, 0)), Imf::ZIP_COMPRESSION);
    const std::string maxText = std::to_string(maxSide);
    const std::string wideText = std::to_string(maxSide + 1) + "x1";

    struct Case {
        const char* name;
        std::string path;
        HDR_SIZE_LIMITS limits;
        HDR_DECODE_RESULT result;
        std::string problem;
        std::int64_t width, height;
    };
    const std::vector<Case> cases = {
        {"missing", (folder / "missing.exr").string(), LIMITS, HDR_UNREADABLE,
         "cannot be opened (missing or unreadable)", 0, 0},
        {"not an OpenEXR file", text, LIMITS, HDR_UNREADABLE, "is not an OpenEXR file", 0, 0},
        {"header cut short", header, LIMITS, HDR_UNREADABLE,
         "is damaged (its header cannot be read)", 0, 0},
        {"pixels cut short", cut, LIMITS, HDR_UNREADABLE,
         "is damaged (41x6000, its pixels cannot all be read)", 41, 6000},
        {"beyond the pixel limit",
         good,
         {200000, 16384},
         HDR_TOO_LARGE,
         "is 41x6000 pixels, beyond the limit of 200000 pixels and 16384 per side",
         41,
         6000},
        {"beyond the side limit",
         good,
         {16000000, 5999},
         HDR_TOO_LARGE,
         "is 41x6000 pixels, beyond the limit of 16000000 pixels and 5999 per side",
         41,
         6000},
        {"beyond the driver",
         wide,
         {16000000, 1 << 30},
         HDR_TOO_LARGE,
         "is " + wideText + " pixels, beyond the graphics driver's largest texture side (" +
             maxText + ")",
         maxSide + 1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LIGHT_MAP_LOAD load(c.path, c.limits);
        EXPECT_EQ(LIGHT_MAP_LOAD::State::Failed, load.Finish());
        EXPECT_EQ(LIGHT_MAP_LOAD::State::Failed,
                  load.Step(LIGHT_MAP_LOAD::Clock::time_point::max()));
        EXPECT_EQ(nullptr, load.TakeTexture());
        EXPECT_EQ(c.result, load.DecodeResult());
        EXPECT_EQ(c.problem, load.Problem());
        EXPECT_EQ(c.width, load.Width());
        EXPECT_EQ(c.height, load.Height());
        EXPECT_EQ(std::string::npos, load.Problem().find('\n'));
        EXPECT_EQ(std::string::npos, load.Problem().find(folder.string()));
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    }
}

// The engine's banded upload: a picture in memory, a few rows per piece of work, the texture
// handed out only when every row is up, equal to the picture.
TEST_F(LightMapLoadGLTest, BandedUploadHandsOutOnlyCompleteTextures) {
    const unsigned width = 700;
    const unsigned height = 3001;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>((i * 31 + i / 4097) & 0xff);
    }
    const std::vector<unsigned char> original = pixels;
    BANDED_UPLOAD upload(std::move(pixels), kCCTexture2DPixelFormat_RGBA8888, width, height,
                         kCCTexture2DPixelFormat_RGBA8888);
    EXPECT_FALSE(upload.Step(BANDED_UPLOAD::Clock::now())) << "a passed deadline starts nothing";
    EXPECT_EQ(nullptr, upload.TakeTexture());
    int steps = 0;
    // Short budgets, so that the picture goes up over several calls.
    while (!upload.Step(BANDED_UPLOAD::Clock::now() + std::chrono::microseconds(500))) {
        ASSERT_FALSE(upload.Failed());
        EXPECT_FALSE(upload.Complete());
        EXPECT_EQ(nullptr, upload.TakeTexture());
        ASSERT_LT(++steps, 100000);
    }
    EXPECT_TRUE(upload.Complete());
    CCTexture2D* texture = upload.TakeTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(nullptr, upload.TakeTexture());
    EXPECT_EQ(width, texture->getPixelsWide());
    EXPECT_EQ(kCCTexture2DPixelFormat_RGBA8888, texture->getPixelFormat());
    std::vector<unsigned char> back(original.size());
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_TRUE(back == original);
    texture->release();

    // Pixels that do not fill their size fail at once; no texture is made.
    BANDED_UPLOAD short_(std::vector<unsigned char>(10), kCCTexture2DPixelFormat_RGBA8888, 4, 4,
                         kCCTexture2DPixelFormat_RGBA8888);
    EXPECT_FALSE(short_.Step(BANDED_UPLOAD::Clock::time_point::max()));
    EXPECT_TRUE(short_.Failed());
    EXPECT_EQ(nullptr, short_.TakeTexture());
}

// Rows outside the texture or a texture without storage are refused.
TEST_F(LightMapLoadGLTest, UploadRowsStaysInsideTheStorage) {
    CCTexture2D* texture = new CCTexture2D();
    const std::vector<unsigned char> row(16 * 4 * 4, 7);
    EXPECT_FALSE(texture->uploadRows(0, 1, row.data(), kCCTexture2DPixelFormat_RGBA8888));
    ASSERT_TRUE(texture->initWithStorage(kCCTexture2DPixelFormat_RGBA8888, 16, 4));
    EXPECT_EQ(16.0f, texture->getContentSize().width);
    EXPECT_TRUE(texture->uploadRows(0, 4, row.data(), kCCTexture2DPixelFormat_RGBA8888));
    EXPECT_TRUE(texture->uploadRows(3, 1, row.data(), kCCTexture2DPixelFormat_RGBA8888));
    EXPECT_FALSE(texture->uploadRows(3, 2, row.data(), kCCTexture2DPixelFormat_RGBA8888));
    EXPECT_FALSE(texture->uploadRows(5, 0, row.data(), kCCTexture2DPixelFormat_RGBA8888));
    EXPECT_FALSE(texture->uploadRows(0, 1, nullptr, kCCTexture2DPixelFormat_RGBA8888));
    EXPECT_FALSE(texture->uploadRows(0, 1, row.data(), kCCTexture2DPixelFormat_PVRTC4));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    texture->release();
}
