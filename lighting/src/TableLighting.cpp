// Loading a table's maps through the light-map loader, and its levels, sliders and flashers.
#include "lighting/TableLighting.h"

#include <GL/glew.h>

#include "HdrBandLoader.h"
#include "TableLiveReload.h"
#include "engine/extensions/CCControlSlider.h"
#include "engine/platform/PictureLimit.h"
#include "lighting/TableMixer.h"

using namespace cc;

namespace {

// The table whose flashers typed keys fire; set while one exists.
TABLE_LIGHTING* g_keyTarget = nullptr;

// The one use of the light-map loader for tables: the map at path into a half-float texture
// (one reference for the caller), or null with the reason.
CCTexture2D* LoadTableMap(const std::string& path, std::string* reason) {
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // The pixel bound comes from the platform and the side bound from the driver, so a GL context
    // must be current. The same limits word the reason below when a map is too large.
    const HDR_SIZE_LIMITS limits{MaxPicturePixels(), maxTextureSize};
    const HDR_BAND_LOAD load = LoadHdrTextureInBands(path, limits, kCCTexture2DPixelFormat_RGB16F);
    // On success the reason is left as it was, so callers look at the returned texture and not at
    // the text.
    if (load.texture != nullptr) {
        return load.texture;
    }
    switch (load.decode) {
        case HDR_TOO_LARGE:
            *reason = TableMapTooLarge(load.width, load.height, limits.maxPixels, limits.maxSide);
            break;
        case HDR_UNREADABLE:
            *reason = "is damaged (its pixels cannot be read)";
            break;
        case HDR_DECODED:
            *reason = "could not be uploaded to the graphics card";
            break;
    }
    return nullptr;
}

// The regions join in the fixed order left, middle, right: a flasher holding right and middle
// gives "middle, right". One fired by its key alone gives "none".
std::string Regions(const TABLE_LAYER_RULE& rule) {
    std::string text;
    const bool held[3] = {rule.regionLeft, rule.regionMiddle, rule.regionRight};
    const char* const names[3] = {"left", "middle", "right"};
    for (int i = 0; i < 3; ++i) {
        if (held[i]) {
            text += (text.empty() ? "" : ", ") + std::string(names[i]);
        }
    }
    return text.empty() ? "none" : text;
}

}  // namespace

// Every map is tried even after one has failed, so that one run names all the bad files. On null
// each texture loaded so far has been released.
TABLE_LIGHTING* TABLE_LIGHTING::Load(const RUN_TABLE& table, std::vector<std::string>* problems) {
    std::string problem;
    // Asked before any map is decoded, so a table the driver cannot mix costs no loading.
    if (!TABLE_MIXER::DriverCanMix(table.manifest.layers.size(), &problem)) {
        problems->push_back(table.folder + ": " + problem);
        return nullptr;
    }
    std::vector<CCTexture2D*> textures;
    bool loaded = true;
    for (const std::string& path : table.mapPaths) {
        std::string reason;
        CCTexture2D* texture = LoadTableMap(path, &reason);
        if (texture == nullptr) {
            problems->push_back(path + ": " + reason);
            loaded = false;
        } else if (static_cast<std::int64_t>(texture->getPixelsWide()) != table.width ||
                   static_cast<std::int64_t>(texture->getPixelsHigh()) != table.height) {
            // Replaced between the check and the load.
            problems->push_back(path + ": is " + std::to_string(texture->getPixelsWide()) + "x" +
                                std::to_string(texture->getPixelsHigh()) +
                                ", but the table's first map is " + std::to_string(table.width) +
                                "x" + std::to_string(table.height));
            // This texture never enters the list, so the clean-up after the loop would not reach
            // it.
            texture->release();
            loaded = false;
        } else {
            textures.push_back(texture);
        }
    }
    // A table is never built with a map short: a texture's place in the list is its layer's index
    // in the mixer, and a gap would shift the later ones.
    if (!loaded) {
        for (CCTexture2D* texture : textures) {
            texture->release();
        }
        return nullptr;
    }
    TABLE_LIGHTING* lighting = new TABLE_LIGHTING();
    // PollFolder reads the live state without a null check, so it must exist before the first
    // Update.
    lighting->StartLiveReload(table);
    lighting->mixer = new TABLE_MIXER(textures, table.manifest.gamma);
    for (CCTexture2D* texture : textures) {
        texture->release();  // the mixer keeps its own reference
    }
    for (const TABLE_LAYER_RULE& rule : table.manifest.layers) {
        LAYER layer;
        layer.rule = rule;
        // Gives the layer its starting level even when no slider is ever attached or moved.
        layer.sliderValue = rule.start;
        lighting->layers.push_back(layer);
    }
    // The table loaded last takes the typed keys, even while an earlier one still exists.
    g_keyTarget = lighting;
    return lighting;
}

TABLE_LIGHTING::TABLE_LIGHTING() = default;

TABLE_LIGHTING::~TABLE_LIGHTING() {
    // A newer table may have taken the keys already; the older one must not clear its claim.
    if (g_keyTarget == this) {
        g_keyTarget = nullptr;
    }
    CC_SAFE_RELEASE(mixer);
}

// The results are indexes into all layers, as AttachSlider takes them, not positions among the
// sliders.
std::vector<std::size_t> TABLE_LIGHTING::SliderLayers() const {
    std::vector<std::size_t> sliders;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].rule.kind == TABLE_LAYER_RULE::Kind::Slider) {
            sliders.push_back(i);
        }
    }
    return sliders;
}

// The index is not checked here and must be below the number of layers.
void TABLE_LIGHTING::AttachSlider(std::size_t layer, CCControlSlider* slider) {
    layers[layer].slider = slider;
}

void TABLE_LIGHTING::sliderValueChanged(CCObject* sender, CCControlEvent event) {
    (void)event;
    for (LAYER& layer : layers) {
        // The null test keeps a null sender from matching the layers that have no slider.
        if (layer.slider != nullptr && layer.slider == sender) {
            // The raw position is kept; Update squares it where the rule asks for that.
            layer.sliderValue = layer.slider->getValue();
        }
    }
}

void TABLE_LIGHTING::Update(float dt) {
    // Runs before the levels, so that whatever it swaps in gets its intensities in this same call.
    PollFolder(std::chrono::steady_clock::now());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        LAYER& layer = layers[i];
        switch (layer.rule.kind) {
            case TABLE_LAYER_RULE::Kind::Slider:
                layer.level =
                    layer.rule.squared ? SliderLevel(layer.sliderValue) : layer.sliderValue;
                break;
            case TABLE_LAYER_RULE::Kind::Constant:
                layer.level = layer.rule.level;
                break;
            case TABLE_LAYER_RULE::Kind::Flasher:
                // The ramp is stored back because each step continues from the last; Press and
                // PressKey only switch it on.
                layer.ramp = FlasherRampStep(layer.ramp, layer.rule.rise, layer.rule.fall, dt);
                layer.level = layer.ramp.level;
                break;
        }
        // The gain is applied last and may lift the result above 1: gain 3 at level 0.5 sets 1.5.
        mixer->SetIntensity(i, layer.rule.gain * layer.level);
    }
}

void TABLE_LIGHTING::Press(float x, float width) {
    const FLASHER_CHOICE thirds = FlashersForPress(x, width);
    // FlashersForPress: the left third fires the first, the right third the second, the middle
    // third both.
    const bool left = thirds.first && !thirds.second;
    // At most one of the three flags is true, and a press that chooses neither flasher fires
    // nothing.
    const bool right = thirds.second && !thirds.first;
    const bool middle = thirds.first && thirds.second;
    for (LAYER& layer : layers) {
        if (layer.rule.kind == TABLE_LAYER_RULE::Kind::Flasher &&
            ((left && layer.rule.regionLeft) || (middle && layer.rule.regionMiddle) ||
             (right && layer.rule.regionRight))) {
            // The level is not reset here, so a press during a fall leaves it for the next Update
            // to step from.
            layer.ramp.on = true;
        }
    }
}

void TABLE_LIGHTING::PressKey(unsigned character) {
    // Manifest keys are stored in lower case, so a typed 'F' (70) becomes 'f' (102) before it is
    // compared.
    if (character >= 'A' && character <= 'Z') {
        character += 'a' - 'A';
    }
    for (LAYER& layer : layers) {
        // Zero means the flasher has no key; without this test character 0 would fire each such
        // flasher.
        if (layer.rule.kind == TABLE_LAYER_RULE::Kind::Flasher && layer.rule.key != 0 &&
            static_cast<unsigned char>(layer.rule.key) == character) {
            layer.ramp.on = true;
        }
    }
}

// The demo's third layer, for example, gives: Flasher "flasher 1": key none, regions left, middle.
std::vector<std::string> TABLE_LIGHTING::FiringLines() const {
    std::vector<std::string> lines;
    for (const LAYER& layer : layers) {
        if (layer.rule.kind != TABLE_LAYER_RULE::Kind::Flasher) {
            continue;
        }
        const std::string key = layer.rule.key != 0 ? std::string(1, layer.rule.key) : "none";
        lines.push_back("Flasher \"" + layer.rule.name + "\": key " + key + ", regions " +
                        Regions(layer.rule));
    }
    return lines;
}

void PressTableKey(unsigned character) {
    // Keys typed while no table exists are dropped.
    if (g_keyTarget != nullptr) {
        g_keyTarget->PressKey(character);
    }
}
