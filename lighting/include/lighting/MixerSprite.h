// The node that draws the lit playfield: up to four light-map textures added per pixel on the
// graphics card, each weighted by its own intensity, clamped and gamma-corrected (0.45).
#pragma once

#include <cstdint>

#include "engine/nodes/CCNode.h"

namespace cc {
class CCGLProgram;
class CCSprite;
class CCTexture2D;
}  // namespace cc

// Sources of the mix program. The engine's program object puts its precision defines and the
// built-in matrix uniforms in front of each.
extern const char MIX_VERTEX_SHADER[];
extern const char MIX_FRAGMENT_SHADER[];
// Sampler of each slot: slot i is read from texture unit i.
extern const char* const MIX_SAMPLER_NAMES[4];

class MIXER_SPRITE : public cc::CCNode {
public:
    static constexpr std::uint32_t MAX_LAYERS = 4;

    // Made with new; the creator owns the first reference. The first texture gives the quad, the
    // content size and the anchor point. A null first texture leaves the node empty: it holds no
    // slot and draws nothing.
    explicit MIXER_SPRITE(cc::CCTexture2D* firstTexture);
    ~MIXER_SPRITE() override;

    // Fills the next free slot (retaining the texture) and sets every slot holding this texture
    // to 1.0. With all four slots filled, or for a null texture, it does nothing.
    void AddTexture(cc::CCTexture2D* texture);
    // Sets the intensity of every slot that holds this texture (pointer identity); a texture the
    // node does not hold changes nothing.
    void SetIntensity(cc::CCTexture2D* texture, float value);
    void EnableSmoothScaling();   // linear filtering on every held texture
    void DisableSmoothScaling();  // nearest-texel filtering on every held texture

    // Binds slot i on unit i, draws the quad with the mix program and leaves units 0-3 without a
    // texture and unit 0 active. Allocates nothing.
    void draw() override;
    // The mix writes every pixel of its quad with alpha 1.0 and blending off, so nothing drawn
    // beneath it shows: true once the mix program is built.
    bool coversContentBoxOpaquely() const override { return mixReady; }

    std::uint32_t GetLayerCount() const { return layerCount; }
    float GetLayerIntensity(std::uint32_t slot) const {
        return slot < MAX_LAYERS ? layerIntensities[slot] : 0.0f;
    }

protected:
    // The quad is the content rectangle: a change of the mix is redrawn in the playfield's box
    // alone, where the view can present a part of the window.
    bool drawsWithinContentBox() const override { return true; }

private:
    void BuildMixProgram();

    cc::CCTexture2D* layerTextures[MAX_LAYERS] = {};
    float layerIntensities[MAX_LAYERS] = {};
    std::uint32_t layerCount = 0;
    cc::CCSprite* baseSprite = nullptr;
    cc::CCGLProgram* mixProgram = nullptr;
    std::int32_t intensitiesLocation = -1;
    bool mixReady = false;  // the mix program compiled and linked
};
