// The sample table's layers and manifest, derived tables of any size, and the JSON writer of the
// manifest (a fixed small document, written field by field).
#include "sample_table.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace assettool {

namespace {

// What every kind of layer names: its name, its map, its kind, its gain and the table light it
// shows.
TableLayer layerOf(const char* name, const char* file, TableLayerKind kind, TableLight light,
                   double gain) {
    TableLayer layer;
    layer.name = name;
    layer.file = file;
    layer.kind = kind;
    layer.gain = gain;
    layer.light = light;
    return layer;
}

// Leaves start and squared at their struct defaults, 0.5 and true, so startLevels gives a slider
// 0.5 × 0.5 = 0.25.
TableLayer slider(const char* name, const char* file, TableLight light, double gain) {
    return layerOf(name, file, TableLayerKind::Slider, light, gain);
}

// A constant layer has no control of its own: its intensity is gain × level, fixed in the
// manifest.
TableLayer constant(const char* name, const char* file, TableLight light, double gain,
                    double level) {
    TableLayer layer = layerOf(name, file, TableLayerKind::Constant, light, gain);
    layer.level = level;
    return layer;
}

// Pass an empty list or an empty key text for a trigger the layer lacks; jsonLayer then leaves
// that field out. rise and fall are the ramps per 1/60 s.
TableLayer flasher(const char* name, const char* file, TableLight light, double gain,
                   std::vector<std::string> regions, const char* key, double rise, double fall) {
    TableLayer layer = layerOf(name, file, TableLayerKind::Flasher, light, gain);
    layer.regions = std::move(regions);
    layer.key = key;
    layer.rise = rise;
    layer.fall = fall;
    return layer;
}

// Returns the text with its surrounding quotes, so callers append the result as it stands and add
// no quotes of their own.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char character : text) {
        // char may be signed, so a UTF-8 byte such as 0xc3 could be negative. Without this cast it
        // would pass the < 0x20 test below and be escaped as a control character, with a negative
        // index into hex.
        const unsigned char byte = static_cast<unsigned char>(character);
        switch (character) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xf];
                } else {
                    out += character;  // UTF-8 passes through as it is
                }
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same double, independent of the locale.
std::string jsonNumber(double value) {
    // JSON has no notation for infinity or NaN, and to_chars would write them as words without
    // reporting an error, so they have to be stopped before the conversion.
    if (!std::isfinite(value)) {
        throw std::runtime_error("manifest value is not a finite number");
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc()) {
        throw std::runtime_error("manifest value cannot be written");
    }
    // to_chars writes no terminating zero; the text ends where result.ptr points. 0.45 comes out
    // as 0.45 and 1.0 as 1.
    return std::string(buffer, result.ptr);
}

// Writes the fields that belong to the layer's kind and leaves the others out, so a level set on a
// slider never reaches the file. light and variant are not written either: they matter to the
// baking, not to the mix.
std::string jsonLayer(const TableLayer& layer) {
    std::string out = "{\"name\": " + jsonString(layer.name) +
                      ", \"file\": " + jsonString(layer.file) + ", \"kind\": ";
    switch (layer.kind) {
        case TableLayerKind::Slider:
            out += "\"slider\", \"gain\": " + jsonNumber(layer.gain) +
                   ", \"start\": " + jsonNumber(layer.start) +
                   ", \"squared\": " + (layer.squared ? "true" : "false");
            break;
        case TableLayerKind::Constant:
            out += "\"constant\", \"gain\": " + jsonNumber(layer.gain) +
                   ", \"level\": " + jsonNumber(layer.level);
            break;
        case TableLayerKind::Flasher:
            out += "\"flasher\", \"gain\": " + jsonNumber(layer.gain);
            // Regions and key are independent and optional: the bumpers have a key but no regions,
            // the two flashers have both.
            if (!layer.regions.empty()) {
                out += ", \"regions\": [";
                for (size_t i = 0; i < layer.regions.size(); ++i) {
                    out += (i ? ", " : "") + jsonString(layer.regions[i]);
                }
                out += "]";
            }
            if (!layer.key.empty()) {
                out += ", \"key\": " + jsonString(layer.key);
            }
            out +=
                ", \"rise\": " + jsonNumber(layer.rise) + ", \"fall\": " + jsonNumber(layer.fall);
            break;
    }
    return out + "}";
}

}  // namespace

// The order of the layers is part of the contract: mixTable pairs maps and levels with them by
// position, and derivedTableManifest finds a light by its index modulo the layer count.
TableManifest sampleTableManifest() {
    // At the start the sliders stand at 0.5 (level 0.25): the environment gives 0.625 and each
    // general-illumination string 1.25, as the demo's sliders do; the slingshots and inserts,
    // lit by the demo's illumination there, shine at about the same 1.25. Bumpers and domes
    // rest dark until fired; at full they add like the demo's flashers.
    using L = TableLight;
    TableManifest manifest;
    manifest.name = "Velorin sample table";
    manifest.gamma = 0.45;
    // The constants come to the same intensity by different routes: 5.0 × 0.25, 2.5 × 0.5 and 1.25
    // × 1.0 are each 1.25.
    manifest.layers = {
        slider("environment", "env.exr", L::Environment, 2.5),
        slider("GI left string", "gi_left.exr", L::GiLeft, 5.0),
        slider("GI right string", "gi_right.exr", L::GiRight, 5.0),
        slider("GI playfield", "gi_playfield.exr", L::GiPlayfield, 5.0),
        constant("slingshots", "slingshots.exr", L::Slingshots, 5.0, 0.25),
        flasher("bumper 1", "bumper_1.exr", L::Bumper1, 4.0, {}, "1", 1.0, 0.15),
        flasher("bumper 2", "bumper_2.exr", L::Bumper2, 4.0, {}, "2", 1.0, 0.15),
        flasher("bumper 3", "bumper_3.exr", L::Bumper3, 4.0, {}, "3", 1.0, 0.15),
        constant("top lane inserts", "inserts_top_lanes.exr", L::TopLaneInserts, 1.25, 1.0),
        constant("arc inserts", "inserts_arc.exr", L::ArcInserts, 1.25, 1.0),
        constant("centre arrows", "arrows_centre.exr", L::CentreArrows, 1.25, 1.0),
        constant("left orbit arrows", "arrows_left_orbit.exr", L::LeftOrbitArrows, 2.5, 0.5),
        constant("right orbit arrows", "arrows_right_orbit.exr", L::RightOrbitArrows, 2.5, 0.5),
        constant("inlane inserts", "inserts_inlanes.exr", L::InlaneInserts, 1.25, 1.0),
        flasher("left flasher", "flasher_1.exr", L::Flasher1, 5.0, {"left", "middle"}, "a", 0.5,
                0.25),
        flasher("right flasher", "flasher_2.exr", L::Flasher2, 5.0, {"middle", "right"}, "d", 0.5,
                0.25),
    };
    return manifest;
}

// Walks the sample's layers round and round until the count is reached. With fewer than sixteen
// layers the result is just the first ones of the sample, at their full gain.
TableManifest derivedTableManifest(int layers) {
    if (layers < 1 || layers > MAX_TABLE_LAYERS) {
        throw std::runtime_error("a table has 1 to " + std::to_string(MAX_TABLE_LAYERS) +
                                 " layers, not " + std::to_string(layers));
    }
    const TableManifest sample = sampleTableManifest();
    const int lights = static_cast<int>(sample.layers.size());
    TableManifest manifest;
    manifest.name = "Velorin sample table, " + std::to_string(layers) + " layers";
    manifest.gamma = sample.gamma;
    // Each light appears about layers / 16 times; its copies share its share of the light.
    const double gainScale = layers > lights ? static_cast<double>(lights) / layers : 1.0;
    for (int index = 0; index < layers; ++index) {
        // A copy, so the changes below leave the sample as it is for the next round. Index 17
        // gives layer 17 % 16 = 1, the left GI string, with variant 17 / 16 = 1.
        TableLayer layer = sample.layers[index % lights];
        layer.variant = index / lights;
        // With 32 layers the factor is 0.5 and two copies add up to the original gain. With 20 it
        // is 0.8: the first four lights, present twice, total 1.6 times their gain and the other
        // twelve 0.8 times.
        layer.gain *= gainScale;
        if (layer.variant > 0) {
            // The untinted original counts as bulb 1, so variant 1 is called bulb 2.
            const std::string number = std::to_string(layer.variant + 1);
            layer.name += " (bulb " + number + ")";
            // Cuts the last four characters, which must be the .exr ending: gi_left.exr becomes
            // gi_left_2.exr. The number keeps copies of one light from sharing a file.
            layer.file = layer.file.substr(0, layer.file.size() - 4) + "_" + number + ".exr";
        }
        manifest.layers.push_back(layer);
    }
    return manifest;
}

// Throws when a gain, level or other written number is not finite, because jsonNumber does. The
// last layer gets no comma, as JSON allows none before the closing bracket.
std::string tableManifestJson(const TableManifest& manifest) {
    std::string out = "{\n  \"name\": " + jsonString(manifest.name) +
                      ",\n  \"gamma\": " + jsonNumber(manifest.gamma) + ",\n  \"layers\": [\n";
    for (size_t i = 0; i < manifest.layers.size(); ++i) {
        out += "    " + jsonLayer(manifest.layers[i]) +
               (i + 1 < manifest.layers.size() ? ",\n" : "\n");
    }
    return out + "  ]\n}\n";
}

Color variantTint(int variant) {
    if (variant <= 0) {
        return rgb(1, 1, 1);
    }
    // Hues a golden angle apart never repeat; the tint is pale and keeps the luminance at 1.
    const float hue = std::fmod(variant * 0.618034f, 1.0f);
    const float turn = 6.2831853f;
    // Three cosines a third of a turn apart turn the hue into channels between 0 and 1; hue 0
    // would give red 1 and green and blue 0.25.
    Color colour =
        rgb(0.5f + 0.5f * std::cos(turn * hue), 0.5f + 0.5f * std::cos(turn * (hue - 1 / 3.0f)),
            0.5f + 0.5f * std::cos(turn * (hue - 2 / 3.0f)));
    // Each channel is now 0.4 + 0.6 × its old value, so at least 0.4. The weights below sum to 1,
    // which keeps the luminance at 0.4 or more and the division away from zero.
    colour = lerp(rgb(1, 1, 1), colour, 0.6f);
    const float luminance = 0.2126f * colour.r + 0.7152f * colour.g + 0.0722f * colour.b;
    // Channels may end above 1: variant 1 comes out at about (0.76, 1.01, 1.57), a bluish tint.
    return colour / luminance;
}

FloatRgb renderTableLayer(const TableLayer& layer, const Image& albedo, const Font& font) {
    FloatRgb map = renderTableLight(layer.light, albedo, font);
    if (layer.variant > 0) {
        const Color tint = variantTint(layer.variant);
        const float channels[3] = {tint.r, tint.g, tint.b};
        for (size_t i = 0; i < map.values.size(); ++i) {
            // The values are interleaved as R, G, B, so the index modulo 3 picks the channel. The
            // gain is not baked in here; mixTable applies it.
            map.values[i] *= channels[i % 3];
        }
    }
    return map;
}

// Gives one level per layer in manifest order, the form mixTable asks for.
std::vector<double> startLevels(const TableManifest& manifest) {
    std::vector<double> levels;
    for (const TableLayer& layer : manifest.layers) {
        switch (layer.kind) {
            case TableLayerKind::Slider:
                levels.push_back(layer.squared ? layer.start * layer.start : layer.start);
                break;
            case TableLayerKind::Constant:
                levels.push_back(layer.level);
                break;
            case TableLayerKind::Flasher:
                levels.push_back(0.0);
                break;
        }
    }
    return levels;
}

FloatRgb mixTable(const TableManifest& manifest, const std::vector<FloatRgb>& maps,
                  const std::vector<double>& levels) {
    FloatRgb out;
    // Checked before maps[0] is touched. The maps' sizes are not compared: each must hold as many
    // values as the first, whose size drives the loops below.
    if (maps.empty() || maps.size() != manifest.layers.size() || levels.size() != maps.size()) {
        throw std::runtime_error("a mix needs one map and one level per layer");
    }
    out.width = maps[0].width;
    out.height = maps[0].height;
    out.values.assign(maps[0].values.size(), 0.0f);
    for (size_t layer = 0; layer < maps.size(); ++layer) {
        // A resting flasher has level 0 and so adds nothing, whatever its gain.
        const float intensity = static_cast<float>(manifest.layers[layer].gain * levels[layer]);
        for (size_t i = 0; i < out.values.size(); ++i) {
            out.values[i] += maps[layer].values[i] * intensity;
        }
    }
    const float gamma = static_cast<float>(manifest.gamma);
    for (float& value : out.values) {
        // Clamping comes after the whole sum, so overlapping lights add up in linear light first.
        // It also comes before pow, which gives NaN for a negative base with a fractional
        // exponent. With gamma 0.45, a sum of 0.25 becomes about 0.54.
        value = std::pow(clamp01(value), gamma);
    }
    return out;
}

}  // namespace assettool
