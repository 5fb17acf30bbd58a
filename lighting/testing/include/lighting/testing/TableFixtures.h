// Tables for tests: small OpenEXR light maps written with OpenEXR (any channels, any size), a
// manifest, and the formula a table's picture follows, so that the checks, the mixer and the
// program can be tried on tables of any number of layers. Needs OpenEXR (the user's test links it).
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <half.h>
#include <unistd.h>

namespace lighting_test {

// value(x, y, channel index), first row on top.
using MapTexel = std::function<float(int x, int y, int channel)>;

// A map of half-float `channels` over `window` (its data and display window), value(x, y,
// channel index) at x, y counted from the window's top-left corner, first row on top.
inline void WriteMapWindow(const std::string& path, const Imath::Box2i& window,
                           Imf::Compression compression, const std::vector<std::string>& channels,
                           const MapTexel& value) {
    Imf::Header header(window, window);
    header.compression() = compression;
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    for (const std::string& name : channels) {
        header.channels().insert(name.c_str(), Imf::Channel(Imf::HALF));
    }
    std::vector<std::vector<half>> planes(
        channels.size(), std::vector<half>(static_cast<std::size_t>(width) * height));
    Imf::FrameBuffer frameBuffer;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                planes[c][static_cast<std::size_t>(y) * width + x] =
                    half(value(x, y, static_cast<int>(c)));
            }
        }
        // The slice's base is where texel (0, 0) of the file's coordinates would lie.
        char* base = reinterpret_cast<char*>(planes[c].data()) -
                     (static_cast<std::ptrdiff_t>(window.min.y) * width + window.min.x) *
                         static_cast<std::ptrdiff_t>(sizeof(half));
        frameBuffer.insert(channels[c].c_str(),
                           Imf::Slice(Imf::HALF, base, sizeof(half), sizeof(half) * width));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frameBuffer);
    file.writePixels(height);
}

// A map of width x height at (0, 0), compressed as the library does by default.
inline void WriteMap(const std::string& path, int width, int height,
                     const std::vector<std::string>& channels, const MapTexel& value) {
    WriteMapWindow(path, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(width - 1, height - 1)),
                   Imf::Header().compression(), channels, value);
}

// The texel of layer `layer` of a generated table: a different small value per layer, channel
// and position, so that a wrong layer, weight or orientation shows.
inline float TableTexel(int layer, int x, int y, int channel) {
    return 0.004f * static_cast<float>((layer * 7 + x * 3 + y * 5 + channel * 11) % 23);
}

inline void WriteTableMap(const std::string& path, int layer, int width, int height) {
    WriteMap(path, width, height, {"R", "G", "B"},
             [layer](int x, int y, int c) { return TableTexel(layer, x, y, c); });
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The whole file, empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A user data folder (XDG_DATA_HOME) whose store has seen the first-run notice already.
inline void WriteSeenStore(const std::string& dataHome) {
    std::filesystem::create_directories(dataHome + "/velorin-lighting");
    WriteText(dataHome + "/velorin-lighting/UserDefault.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<userDefaultRoot>\n"
              "    <seen_info>true</seen_info>\n</userDefaultRoot>\n");
}

// A manifest of `layers` constant layers (file "map_<i>.exr", gain 1, level 1) named "layer <i>",
// with the first `sliders` of them sliders and the last `flashers` flashers (key 'a' + i).
inline std::string ConstantTableManifest(int layers, int sliders = 0, int flashers = 0) {
    std::string text = "{\"name\": \"test table\", \"layers\": [";
    for (int i = 0; i < layers; ++i) {
        text += i == 0 ? "" : ", ";
        text += "{\"name\": \"layer " + std::to_string(i) + "\", \"file\": \"map_" +
                std::to_string(i) + ".exr\", ";
        if (i < sliders) {
            text += "\"kind\": \"slider\", \"gain\": 1.0}";
        } else if (i >= layers - flashers) {
            text += "\"kind\": \"flasher\", \"gain\": 1.0, \"regions\": [\"left\"], \"key\": \"" +
                    std::string(1, static_cast<char>('a' + (layers - 1 - i) % 26)) + "\"}";
        } else {
            text += "\"kind\": \"constant\", \"gain\": 1.0, \"level\": 1.0}";
        }
    }
    return text + "]}";
}

// The table's picture at a texel: gamma(clamp(sum of intensity x map)) in bytes, as the mixer
// computes it from the maps' half floats.
inline int ExpectedByte(const std::vector<float>& intensities, int x, int y, int channel,
                        float gamma = 0.45f) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < intensities.size(); ++i) {
        sum += intensities[i] *
               static_cast<float>(half(TableTexel(static_cast<int>(i), x, y, channel)));
    }
    const float clamped = std::min(1.0f, std::max(0.0f, sum));
    return static_cast<int>(std::lround(255.0 * std::pow(clamped, gamma)));
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class TableFolder {
public:
    TableFolder() {
        path = (std::filesystem::temp_directory_path() /
                ("velorin-table-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                   .generic_string();
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TableFolder() {
        std::error_code error;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(path, error);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
    static inline int counter = 0;
};

}  // namespace lighting_test
