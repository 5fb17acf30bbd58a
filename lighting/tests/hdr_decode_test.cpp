// The decode step on light maps that are hostile in their values or in their structure: NaN and
// infinities become finite values, chunks that hold no pixels make a map unreadable on every path
// alike, and a file replaced at its path while it is read is decoded as the old or the new file,
// never a mix of the two. Fixtures written here with OpenEXR.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfTileDescriptionAttribute.h>
#include <ImfTiledOutputFile.h>
#include <gtest/gtest.h>
#include <half.h>

#include "FileBytes.h"
#include "HdrDecode.h"
#include "engine/platform/SystemResources.h"
#include "engine/testing/ProcessMemory.h"
#include "engine/testing/test_support.h"

namespace fs = std::filesystem;

namespace {

using lighting_test::ReadBytes;
using lighting_test::WriteBytes;

// Those of a 1920x1080 desktop.
const HDR_SIZE_LIMITS LIMITS{16000000, 16384};
constexpr float HALF_MAX_VALUE = 65504.0f;

template <typename T>
constexpr Imf::PixelType PixelTypeOf() {
    return std::is_same<T, float>::value ? Imf::FLOAT : Imf::HALF;
}

// A scan-line map of R, G, B in the given type, rgb holding width × height pixels first row first.
template <typename T>
void WriteMap(const std::string& path, int width, int height, Imf::Compression compression,
              const std::vector<T>& rgb) {
    Imf::Header header(width, height);
    header.compression() = compression;
    Imf::FrameBuffer frameBuffer;
    const char* const names[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        header.channels().insert(names[c], Imf::Channel(PixelTypeOf<T>()));
        frameBuffer.insert(
            names[c],
            Imf::Slice(PixelTypeOf<T>(), const_cast<char*>(reinterpret_cast<const char*>(&rgb[c])),
                       3 * sizeof(T), 3 * sizeof(T) * width));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frameBuffer);
    file.writePixels(height);
}

// The same light in tiles of tileSide × tileSide.
void WriteTiledMap(const std::string& path, int width, int height, int tileSide,
                   const std::vector<half>& rgb) {
    Imf::Header header(width, height);
    header.compression() = Imf::ZIP_COMPRESSION;
    header.setTileDescription(Imf::TileDescription(tileSide, tileSide, Imf::ONE_LEVEL));
    Imf::FrameBuffer frameBuffer;
    const char* const names[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        header.channels().insert(names[c], Imf::Channel(Imf::HALF));
        frameBuffer.insert(names[c], Imf::Slice(Imf::HALF,
                                                const_cast<char*>(reinterpret_cast<const char*>(
                                                    &rgb[static_cast<std::size_t>(c)])),
                                                6, 6 * static_cast<std::size_t>(width)));
    }
    Imf::TiledOutputFile file(path.c_str(), header);
    file.setFrameBuffer(frameBuffer);
    file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
}

std::vector<half> Solid(int width, int height, float value) {
    return std::vector<half>(static_cast<std::size_t>(width) * height * 3, half(value));
}

half FromBits(std::uint16_t bits) {
    half value;
    value.setBits(bits);
    return value;
}

// The decode's rule for one half float: NaN is 0, an infinity the largest finite half of its
// sign, and everything else as it is.
std::uint16_t Replaced(std::uint16_t bits) {
    if ((bits & 0x7C00) != 0x7C00) {
        return bits;
    }
    return (bits & 0x03FF) != 0 ? 0 : static_cast<std::uint16_t>((bits & 0x8000) | 0x7BFF);
}

// Collects a banded decode's R, G, B in bands of a few rows, in the four-channel layout the
// loader uses, from buffers filled with a NaN beforehand, so that a value the decode did not
// write cannot pass for one it did. Checks that every fourth value is exactly 1.
class BandCollector : public HDR_BAND_SINK {
public:
    HDR_BAND_LAYOUT Layout() const override { return HDR_BAND_RGBA; }
    int Begin(std::int64_t width, std::int64_t height, int) override {
        width_ = width;
        rgba.assign(static_cast<std::size_t>(width * height * 4), FromBits(0x7E5A));
        return 3;
    }
    half* TakeBand(std::int64_t firstRow, int) override {
        return rgba.data() + firstRow * width_ * 4;
    }
    void BandDone(std::int64_t, int) override {}
    std::vector<std::uint16_t> RgbBits() const {
        std::vector<std::uint16_t> bits;
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            for (int c = 0; c < 3; ++c) {
                bits.push_back(rgba[i + c].bits());
            }
            alphaWrong += rgba[i + 3].bits() != half(1.0f).bits();
        }
        return bits;
    }
    std::vector<half> rgba;
    mutable int alphaWrong = 0;

private:
    std::int64_t width_ = 0;
};

// One answer of each decode path for a file.
struct Decoded {
    const char* path;
    HDR_DECODE_RESULT result;
    std::vector<std::uint16_t> rgb;  // R, G, B bits when decoded
};

std::vector<Decoded> DecodeEveryWay(const std::string& path) {
    std::vector<Decoded> answers;
    const std::vector<char> bytes = ReadBytes(path);
    for (int fromBytes = 0; fromBytes < 2; ++fromBytes) {
        HDR_PIXEL_BUFFER pixels;
        const HDR_DECODE_RESULT result =
            fromBytes ? DecodeHdrBytes(bytes.data(), bytes.size(), LIMITS, &pixels)
                      : DecodeHdrFile(path.c_str(), LIMITS, &pixels);
        Decoded whole{fromBytes ? "whole, from bytes" : "whole, from the file", result, {}};
        EXPECT_EQ(pixels.rgb != nullptr, result == HDR_DECODED) << whole.path;
        if (pixels.rgb != nullptr) {
            for (std::int64_t i = 0; i < pixels.width * pixels.height * 3; ++i) {
                whole.rgb.push_back(pixels.rgb[static_cast<std::size_t>(i)].bits());
            }
        }
        answers.push_back(whole);

        BandCollector sink;
        const HDR_DECODE_RESULT banded =
            fromBytes
                ? DecodeHdrBytesInBands(bytes.data(), bytes.size(), LIMITS, &sink, nullptr, nullptr)
                : DecodeHdrFileInBands(path.c_str(), LIMITS, &sink, nullptr, nullptr);
        Decoded bands{fromBytes ? "in bands, from bytes" : "in bands, from the file", banded, {}};
        if (banded == HDR_DECODED) {
            bands.rgb = sink.RgbBits();
            EXPECT_EQ(sink.alphaWrong, 0) << bands.path;
        }
        answers.push_back(bands);
    }
    return answers;
}

// Where a scan-line or tiled file's first chunk starts: the offset table of chunkCount entries
// ends there, and its first entry is that position.
std::size_t FirstChunkOffset(const std::vector<char>& bytes, std::size_t chunkCount) {
    for (std::size_t at = 8; at + 8 <= bytes.size(); ++at) {
        std::uint64_t value = 0;
        std::memcpy(&value, bytes.data() + at, 8);  // little-endian on disk, as here
        if (value == at + 8 * chunkCount) {
            return static_cast<std::size_t>(value);
        }
    }
    return 0;
}

// The offset of the chunk with this index, from the table before the first chunk.
std::size_t ChunkOffset(const std::vector<char>& bytes, std::size_t chunkCount, std::size_t index) {
    const std::size_t first = FirstChunkOffset(bytes, chunkCount);
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + first - 8 * chunkCount + 8 * index, 8);
    return static_cast<std::size_t>(value);
}

// A sound zlib stream of the bytes, in stored deflate blocks (no compression library needed).
std::vector<char> ZlibStream(const std::vector<char>& raw) {
    std::vector<char> out = {0x78, 0x01, 0x01};  // header; one final stored block
    const std::size_t length = raw.size();
    out.push_back(static_cast<char>(length & 0xFF));
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(~length & 0xFF));
    out.push_back(static_cast<char>((~length >> 8) & 0xFF));
    out.insert(out.end(), raw.begin(), raw.end());
    std::uint32_t a = 1, b = 0;
    for (char byte : raw) {
        a = (a + static_cast<unsigned char>(byte)) % 65521u;
        b = (b + a) % 65521u;
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((adler >> shift) & 0xFF));
    }
    return out;
}

void SetInt32(std::vector<char>* bytes, std::size_t at, std::int32_t value) {
    std::memcpy(bytes->data() + at, &value, 4);
}

}  // namespace

// NaN would stay NaN however small the layer's intensity (0 × NaN is NaN) and black out the mix;
// an infinity times 0 is NaN too. The decode gives NaN as 0 and an infinity as ±65504, keeps
// every finite value (negative ones and -0 included), and a 32-bit float beyond the half range,
// finite as it is, is the largest half as well. Every path alike, for several compressions.
TEST(HdrDecodeValuesTest, NanAndInfinitiesBecomeFiniteAndFiniteValuesStay) {
    engine_test::TemporaryFolder folder{"hdr-decode-test"};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct HalfCase {
        const char* name;
        std::uint16_t bits;
        float expected;
    };
    const std::vector<HalfCase> halfCases = {
        {"quiet NaN", 0x7E00, 0.0f},
        {"negative NaN", 0xFE00, 0.0f},
        {"signalling NaN", 0x7C01, 0.0f},
        {"NaN of the largest payload", 0xFFFF, 0.0f},
        {"+Inf", 0x7C00, HALF_MAX_VALUE},
        {"-Inf", 0xFC00, -HALF_MAX_VALUE},
        {"largest half", 0x7BFF, HALF_MAX_VALUE},
        {"most negative half", 0xFBFF, -HALF_MAX_VALUE},
        {"negative value", half(-3.5f).bits(), -3.5f},
        {"over-range value", half(4.0f).bits(), 4.0f},
        {"smallest subnormal", 0x0001, float(FromBits(0x0001))},
        {"negative zero", 0x8000, -0.0f},
    };
    struct FloatCase {
        const char* name;
        float value;
        float expected;
    };
    const std::vector<FloatCase> floatCases = {
        {"NaN", nan, 0.0f},
        {"+Inf", inf, HALF_MAX_VALUE},
        {"-Inf", -inf, -HALF_MAX_VALUE},
        {"1e6, finite, beyond half", 1.0e6f, HALF_MAX_VALUE},
        {"-1e6", -1.0e6f, -HALF_MAX_VALUE},
        {"the largest float", std::numeric_limits<float>::max(), HALF_MAX_VALUE},
        {"65520, the first value rounding past the largest half", 65520.0f, HALF_MAX_VALUE},
        {"65504", 65504.0f, HALF_MAX_VALUE},
        {"negative value", -2.25f, -2.25f},
        {"value in range", 4.0f, 4.0f},
    };
    // One case per column, the same in every row and in R and G; B holds 0.5. Rows enough for
    // several chunks and several bands.
    const int height = 37;
    std::vector<half> halves;
    std::vector<float> floats;
    for (int y = 0; y < height; ++y) {
        for (const HalfCase& c : halfCases) {
            halves.insert(halves.end(), {FromBits(c.bits), FromBits(c.bits), half(0.5f)});
        }
        for (const FloatCase& c : floatCases) {
            floats.insert(floats.end(), {c.value, c.value, 0.5f});
        }
    }
    // Every NaN and infinity a half can hold, whatever a decode might use as a marker of its own.
    std::vector<half> everyNan;
    for (std::uint32_t bits = 0x7C00; bits <= 0x7FFF; ++bits) {
        everyNan.insert(everyNan.end(), {FromBits(static_cast<std::uint16_t>(bits)),
                                         FromBits(static_cast<std::uint16_t>(bits | 0x8000))});
    }
    everyNan.resize(64 * 22 * 3, half(0.25f));

    struct Expectation {
        const char* name;
        std::string path;
        std::vector<std::uint16_t> rgb;
    };
    std::vector<Expectation> files;
    for (const Imf::Compression compression :
         {Imf::NO_COMPRESSION, Imf::ZIP_COMPRESSION, Imf::PIZ_COMPRESSION}) {
        const std::string suffix = std::to_string(static_cast<int>(compression)) + ".exr";
        // A file of one case a column (`values`, made above from `cases`): each decodes to its
        // case's expected value in R and G and to 0.5 in B, in every row.
        const auto addColumnsFile = [&](const char* name, const std::string& file,
                                        const auto& cases, const auto& values) {
            Expectation expectation{name, folder.file(file), {}};
            WriteMap(expectation.path, static_cast<int>(cases.size()), height, compression, values);
            for (int y = 0; y < height; ++y) {
                for (const auto& c : cases) {
                    const std::uint16_t bits = half(c.expected).bits();
                    expectation.rgb.insert(expectation.rgb.end(), {bits, bits, half(0.5f).bits()});
                }
            }
            files.push_back(expectation);
        };
        addColumnsFile("half channels", "half-" + suffix, halfCases, halves);
        addColumnsFile("float channels", "float-" + suffix, floatCases, floats);
        Expectation nanFile{"every NaN and infinity", folder.file("every-nan-" + suffix), {}};
        WriteMap(nanFile.path, 64, 22, compression, everyNan);
        for (const half& value : everyNan) {
            nanFile.rgb.push_back(Replaced(value.bits()));
        }
        files.push_back(nanFile);
    }

    for (const Expectation& file : files) {
        for (const Decoded& answer : DecodeEveryWay(file.path)) {
            SCOPED_TRACE(std::string(file.name) + ", " + file.path + ", " + answer.path);
            ASSERT_EQ(answer.result, HDR_DECODED);
            ASSERT_EQ(answer.rgb.size(), file.rgb.size());
            int wrong = 0;
            for (std::size_t i = 0; i < file.rgb.size(); ++i) {
                if (answer.rgb[i] != file.rgb[i] && ++wrong <= 3) {
                    ADD_FAILURE() << "value " << i << " (channel " << i % 3 << ") has bits 0x"
                                  << std::hex << answer.rgb[i] << ", expected 0x" << file.rgb[i];
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A chunk whose header declares no data, or less than its lines hold, or whose sound stream
// inflates to less, leaves pixels that nothing of the file wrote (the general reader fills them
// from whatever its buffers held before): such a map is unreadable, from its path and from its
// bytes, whole and in bands alike, where it used to be "decoded".
TEST(HdrDecodeValuesTest, ChunksThatLeavePixelsUnwrittenAreUnreadableOnEveryPath) {
    engine_test::TemporaryFolder folder{"hdr-decode-test"};
    struct Case {
        const char* name;
        Imf::Compression compression;
        int width, height;
        std::size_t chunks;
        std::size_t damagedChunk;
        int declaredSize;  // the chunk's packed size after the damage
        bool cutAfterHeader;
        bool tiled;
        // When not empty: the chunk's data instead, with declaredSize ignored.
        std::vector<char> data = {};
    };
    const std::vector<Case> cases = {
        {"4x4 ZIP cut after its chunk header", Imf::ZIP_COMPRESSION, 4, 4, 1, 0, 0, true, false},
        {"4x4 ZIP declaring 0 bytes, its data left behind", Imf::ZIP_COMPRESSION, 4, 4, 1, 0, 0,
         false, false},
        {"the last line of a 4x4 uncompressed map declaring 0 bytes", Imf::NO_COMPRESSION, 4, 4, 4,
         3, 0, true, false},
        {"a line of a 4x4 uncompressed map declaring half its bytes", Imf::NO_COMPRESSION, 4, 4, 4,
         1, 12, false, false},
        {"the last line of a 4x4 RLE map cut after its chunk header", Imf::RLE_COMPRESSION, 4, 4, 4,
         3, 0, true, false},
        {"4x4 PIZ cut after its chunk header", Imf::PIZ_COMPRESSION, 4, 4, 1, 0, 0, true, false},
        {"4x4 PXR24 cut after its chunk header", Imf::PXR24_COMPRESSION, 4, 4, 1, 0, 0, true,
         false},
        {"4x4 B44 cut after its chunk header", Imf::B44_COMPRESSION, 4, 4, 1, 0, 0, true, false},
        {"the last of 40 one-line chunks declaring 0 bytes", Imf::ZIPS_COMPRESSION, 4, 40, 40, 39,
         0, true, false},
        {"a middle chunk of 40 declaring 0 bytes", Imf::ZIPS_COMPRESSION, 4, 40, 40, 17, 0, false,
         false},
        {"a tile of 4 declaring 0 bytes", Imf::ZIP_COMPRESSION, 8, 8, 4, 3, 0, true, true},
        {"4x4 ZIP whose sound stream inflates to 10 of its 96 bytes", Imf::ZIP_COMPRESSION, 4, 4, 1,
         0, 0, true, false, ZlibStream(std::vector<char>(10, '\0'))},
        {"the last tile of 4 inflating to 10 bytes", Imf::ZIP_COMPRESSION, 8, 8, 4, 3, 0, true,
         true, ZlibStream(std::vector<char>(10, '\0'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string good = folder.file("good.exr");
        const std::vector<half> light = Solid(c.width, c.height, 0.75f);
        if (c.tiled) {
            WriteTiledMap(good, c.width, c.height, 4, light);
        } else {
            WriteMap(good, c.width, c.height, c.compression, light);
        }
        // The undamaged file decodes, on every path: the damage alone makes the difference.
        for (const Decoded& answer : DecodeEveryWay(good)) {
            ASSERT_EQ(answer.result, HDR_DECODED) << answer.path;
        }
        std::vector<char> bytes = ReadBytes(good);
        const std::size_t chunk = ChunkOffset(bytes, c.chunks, c.damagedChunk);
        ASSERT_GT(chunk, 0u);
        // A tile's header holds four coordinates before the size, a scan-line block's one.
        const std::size_t sizeField = chunk + (c.tiled ? 16 : 4);
        ASSERT_LE(sizeField + 4, bytes.size());
        SetInt32(&bytes, sizeField,
                 c.data.empty() ? c.declaredSize : static_cast<std::int32_t>(c.data.size()));
        if (c.cutAfterHeader) {
            bytes.resize(sizeField + 4);
        }
        bytes.insert(bytes.end(), c.data.begin(), c.data.end());
        const std::string damaged = folder.file("damaged.exr");
        WriteBytes(damaged, bytes);
        for (const Decoded& answer : DecodeEveryWay(damaged)) {
            EXPECT_EQ(answer.result, HDR_UNREADABLE) << answer.path;
        }
    }
}

#ifndef _WIN32
// (Windows refuses to replace a file that is open, so there no file changes under a load; the
// loads themselves open the file once everywhere.)
// Files swapped at the path by atomic renames while loads run: every load reads one open file for
// its header check and its pixels, so each gives the answer of one of the files — a map's own
// pixels, or unreadable for the one whose header declares a huge attribute — and the huge
// attribute is never allocated (the check refuses it before the general reader sees it).
TEST(HdrDecodeValuesTest, AFileReplacedWhileLoadsRunIsReadWholeAsTheOldOrTheNew) {
    engine_test::TemporaryFolder folder{"hdr-decode-test"};
    // Two sound maps of different sizes and light, and a copy of the first with a 256 MB
    // attribute its 1 KB do not hold.
    const std::string small = folder.file("small.exr");
    const std::string large = folder.file("large.exr");
    WriteMap(small, 16, 16, Imf::ZIP_COMPRESSION, Solid(16, 16, 1.0f));
    WriteMap(large, 24, 8, Imf::ZIP_COMPRESSION, Solid(24, 8, 2.0f));
    const std::vector<char> smallBytes = ReadBytes(small);
    std::vector<char> bomb(smallBytes.begin(), smallBytes.begin() + 8);
    const char name[] = "comment";
    const char type[] = "string";
    const std::int32_t declared = 256 * 1024 * 1024;
    bomb.insert(bomb.end(), name, name + sizeof name);
    bomb.insert(bomb.end(), type, type + sizeof type);
    bomb.insert(bomb.end(), reinterpret_cast<const char*>(&declared),
                reinterpret_cast<const char*>(&declared) + 4);
    bomb.insert(bomb.end(), smallBytes.begin() + 8, smallBytes.end());
    const std::vector<std::vector<char>> versions = {smallBytes, ReadBytes(large), bomb};
    {
        HDR_PIXEL_BUFFER pixels;
        const std::string path = folder.file("bomb.exr");
        WriteBytes(path, bomb);
        ASSERT_EQ(DecodeHdrFile(path.c_str(), LIMITS, &pixels), HDR_UNREADABLE);
    }

    const std::string target = folder.file("map.exr");
    WriteBytes(target, versions[0]);
    const long residentBefore = engine_test::peakResidentKilobytes();
    std::atomic<bool> stop{false};
    std::atomic<int> renames{0};
    std::thread swapper([&] {
        for (int i = 0; !stop.load(); ++i) {
            const std::string next = folder.file("next-" + std::to_string(i % 2) + ".exr");
            WriteBytes(next, versions[static_cast<std::size_t>(i) % versions.size()]);
            std::error_code error;
            fs::rename(next, target, error);  // may be refused while a reader holds the file
            if (!error) {
                ++renames;
            }
        }
    });
    int answers[3] = {0, 0, 0};  // small, large, unreadable
    int mixed = 0;
    // Loads go on until the file has changed under them many times and each kind of file was
    // read, bounded.
    const int minimumLoads = 2000;
    const int minimumRenames = 1000;
    const int maximumLoads = 200000;
    auto enough = [&](int done) {
        return done >= minimumLoads && renames.load() >= minimumRenames && answers[0] > 0 &&
               answers[1] > 0 && answers[2] > 0;
    };
    int loads = 0;
    for (int i = 0; i < maximumLoads && !enough(i); ++i, ++loads) {
        std::int64_t width = 0, height = 0;
        HDR_DECODE_RESULT result;
        std::vector<half> rgb;
        if (i % 2 == 0) {
            HDR_PIXEL_BUFFER pixels;
            result = DecodeHdrFile(target.c_str(), LIMITS, &pixels);
            width = pixels.width;
            height = pixels.height;
            if (result == HDR_DECODED) {
                rgb.assign(pixels.rgb.get(), pixels.rgb.get() + width * height * 3);
            }
        } else {
            BandCollector sink;
            result = DecodeHdrFileInBands(target.c_str(), LIMITS, &sink, &width, &height);
            for (std::size_t p = 0; p < sink.rgba.size(); p += 4) {
                rgb.insert(rgb.end(), sink.rgba.begin() + static_cast<std::ptrdiff_t>(p),
                           sink.rgba.begin() + static_cast<std::ptrdiff_t>(p) + 3);
            }
        }
        auto all = [&rgb](float value) {
            for (const half& h : rgb) {
                if (h.bits() != half(value).bits()) {
                    return false;
                }
            }
            return true;
        };
        if (result == HDR_DECODED && width == 16 && height == 16 && rgb.size() == 16 * 16 * 3 &&
            all(1.0f)) {
            ++answers[0];
        } else if (result == HDR_DECODED && width == 24 && height == 8 &&
                   rgb.size() == 24 * 8 * 3 && all(2.0f)) {
            ++answers[1];
        } else if (result == HDR_UNREADABLE) {
            ++answers[2];
        } else {
            ++mixed;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_TRUE(enough(loads)) << loads << " loads, " << renames.load() << " renames, answers "
                               << answers[0] << " / " << answers[1] << " / " << answers[2];
    EXPECT_EQ(mixed, 0) << "loads that were neither file's answer";
    // An unreadable answer from a file that was a sound map when its header was checked (the
    // general reader opened the bomb that had replaced it) would have taken the 256 MB. Under
    // AddressSanitizer the freed buffers of thousands of loads stay in its quarantine (up to
    // 256 MB), so the peak says nothing there; the build without sanitizers checks it.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(engine_test::peakResidentKilobytes() - residentBefore, 64 * 1024)
        << "kilobytes of peak growth";
#else
    (void)residentBefore;
#endif
}

#endif

// The decode from a file already open reads that file, whatever lies at its path by then: a
// reloading caller opens once and decodes what it opened.
TEST(HdrDecodeValuesTest, DecodesTheOpenFileNotWhatLiesAtItsPathLater) {
    engine_test::TemporaryFolder folder{"hdr-decode-test"};
    const std::string path = folder.file("map.exr");
    const std::string other = folder.file("other.exr");
    WriteMap(path, 4, 4, Imf::ZIP_COMPRESSION, Solid(4, 4, 1.0f));
    WriteMap(other, 8, 2, Imf::ZIP_COMPRESSION, Solid(8, 2, 3.0f));
    for (int banded = 0; banded < 2; ++banded) {
        SCOPED_TRACE(banded ? "in bands" : "whole");
        cc::RandomAccessFile file;
        ASSERT_TRUE(file.open(path));
        const std::string kept = folder.file("kept.exr");
        fs::copy_file(path, kept, fs::copy_options::overwrite_existing);
        // Replaced after it was opened, where the system allows it (Windows refuses to replace
        // a file that is open; then nothing can change under the decode anyway).
        std::error_code refused;
        fs::rename(other, path, refused);
#ifndef _WIN32
        ASSERT_FALSE(refused) << refused.message();
#endif
        std::int64_t width = 0, height = 0;
        std::vector<half> rgb;
        HDR_DECODE_RESULT result;
        if (banded) {
            BandCollector sink;
            result = DecodeHdrOpenFileInBands(file, LIMITS, &sink, &width, &height);
            for (std::size_t p = 0; p < sink.rgba.size(); p += 4) {
                rgb.push_back(sink.rgba[p]);
            }
        } else {
            HDR_PIXEL_BUFFER pixels;
            result = DecodeHdrOpenFile(file, LIMITS, &pixels);
            width = pixels.width;
            height = pixels.height;
            if (pixels.rgb) {
                rgb.assign(pixels.rgb.get(), pixels.rgb.get() + width * height * 3);
            }
        }
        EXPECT_EQ(result, HDR_DECODED);
        EXPECT_EQ(width, 4);
        EXPECT_EQ(height, 4);
        ASSERT_FALSE(rgb.empty());
        EXPECT_EQ(float(rgb.front()), 1.0f);
        // Back as it was for the other way round.
        if (!refused) {
            fs::rename(path, other);
            fs::rename(kept, path);
        } else {
            fs::remove(kept);
        }
    }
    // A file that is not open decodes as nothing.
    cc::RandomAccessFile closed;
    HDR_PIXEL_BUFFER pixels;
    EXPECT_EQ(DecodeHdrOpenFile(closed, LIMITS, &pixels), HDR_UNREADABLE);
    EXPECT_EQ(pixels.rgb, nullptr);
}
