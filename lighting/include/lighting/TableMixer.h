// The node that draws a table's lit playfield: any number of light maps added per pixel on the
// graphics card, each weighted by its own intensity, the sum clamped and raised to the table's
// gamma — the demo mixer's formula over every layer. Up to LayersPerPass() layers are mixed in
// one pass by a program generated for their count; beyond that the layers are added in passes
// into a half-float target and one last pass clamps and applies the gamma.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/nodes/CCNode.h"

namespace cc {
class CCGLProgram;
class CCSprite;
class CCTexture2D;
}  // namespace cc

class TABLE_MIXER : public cc::CCNode {
public:
    // Needs a current GL context. Made with new; the creator owns the first reference. Retains
    // every texture; all are expected to have the first one's size, which gives the quad, the
    // content size and the anchor point (the centre). Every intensity starts at 1.0.
    TABLE_MIXER(const std::vector<cc::CCTexture2D*>& textures, float gamma);
    ~TABLE_MIXER() override;

    // Layers one pass can mix on this driver: its fragment texture units but one (unit 0 is the
    // engine sprite's own), at most MAX_LAYERS_PER_PASS.
    static constexpr int MAX_LAYERS_PER_PASS = 64;
    static int LayersPerPass();
    // Whether this driver can mix `layers` layers: within one pass always; beyond, only with
    // framebuffer objects and half-float render targets. Otherwise `problem` names the limit.
    static bool DriverCanMix(std::size_t layers, std::string* problem);

    std::size_t GetLayerCount() const { return layerTextures.size(); }
    // A layer whose intensity is 0 drops out of the sum and costs nothing.
    void SetIntensity(std::size_t layer, float value);
    float GetIntensity(std::size_t layer) const;
    // Replaces a layer's map by a texture of the same size (retained; the old one released), as
    // of the next draw. Between frames only: a draw shows the old map or the new one whole.
    void SetLayerTexture(std::size_t layer, cc::CCTexture2D* texture);
    cc::CCTexture2D* GetLayerTexture(std::size_t layer) const { return layerTextures[layer]; }
    // Replaces every layer at once by `textures` (at least one, all of the first map's size;
    // each retained, the old ones released), every intensity 1.0, as of the next draw: a table
    // whose layers were added, removed or reordered. Between frames only. The caller has
    // checked DriverCanMix for the new count.
    void SetLayers(const std::vector<cc::CCTexture2D*>& textures);
    // The gamma of the next draws.
    void SetGamma(float value);
    float GetGamma() const { return gamma; }
    void EnableSmoothScaling();   // linear filtering on every layer
    void DisableSmoothScaling();  // nearest-texel filtering on every layer

    // The number of passes the last draw took (1 when everything fitted one pass), for tests.
    int GetLastPassCount() const { return lastPassCount; }

    // Leaves every unit it used without a texture and unit 0 active.
    void draw() override;

protected:
    bool drawsWithinContentBox() const override { return true; }

private:
    enum class PassKind { Mix, Accumulate, Finish };
    // The program of a kind for `layers` layers, made on first use.
    cc::CCGLProgram* Program(PassKind kind, int layers);
    void BindLayers(const std::uint32_t* layers, int count, cc::CCGLProgram* program);
    void UnbindUnits(int count);
    bool PrepareAccumulation();

    std::vector<cc::CCTexture2D*> layerTextures;
    std::vector<float> layerIntensities;
    std::vector<std::uint32_t> activeLayers;  // reserved once: draw allocates nothing
    float gamma;
    cc::CCSprite* baseSprite = nullptr;
    // Per kind, indexed by the layer count; null until made. The node holds their references.
    std::vector<cc::CCGLProgram*> mixPrograms;
    std::vector<cc::CCGLProgram*> accumulatePrograms;
    cc::CCGLProgram* finishProgram = nullptr;
    unsigned int accumulationTexture = 0;
    unsigned int accumulationFramebuffer = 0;
    int lastPassCount = 0;
    bool smoothScaling = true;  // the filtering a replaced layer's texture gets
};
