// A table of the user's own on the screen: its maps loaded into the table mixer, the level of
// each layer (slider, constant or flasher), the sliders' values, and the presses and keys that
// fire its flashers. The scene layer holds one and places its sliders.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CCObject.h"
#include "lighting/SceneRules.h"
#include "lighting/TableRun.h"

namespace cc {
class CCControlSlider;
class CCLabelTTF;
typedef unsigned int CCControlEvent;
}  // namespace cc

class TABLE_MIXER;

class TABLE_LIGHTING : public cc::CCObject {
public:
    // Loads every map of the table (a current GL context needed) and makes the mixer. Null, with
    // every problem appended as "<full path>: <reason>", when a map fails its decode or the driver
    // cannot mix as many layers. The caller owns the one reference. While it lives, the table's
    // keys reach it through PressTableKey.
    static TABLE_LIGHTING* Load(const RUN_TABLE& table, std::vector<std::string>* problems);
    ~TABLE_LIGHTING() override;

    // The mixer node (the table holds a reference; the scene adds it as its playfield).
    TABLE_MIXER* GetMixer() const { return mixer; }
    std::size_t GetLayerCount() const { return layers.size(); }
    const TABLE_LAYER_RULE& GetRule(std::size_t layer) const { return layers[layer].rule; }
    float GetLevel(std::size_t layer) const { return layers[layer].level; }
    // Slider layers in layer order; the scene makes one slider for each.
    std::vector<std::size_t> SliderLayers() const;
    // The slider of a slider layer (a child of the scene layer, which keeps it alive; never
    // stored beyond the scene layer's life). Its value starts at the layer's start value.
    void AttachSlider(std::size_t layer, cc::CCControlSlider* slider);
    cc::CCControlSlider* GetSlider(std::size_t layer) const { return layers[layer].slider; }
    float GetSliderValue(std::size_t layer) const { return layers[layer].sliderValue; }
    // The value-changed handler of the sliders.
    void sliderValueChanged(cc::CCObject* sender, cc::CCControlEvent event);

    // The one-line notice on the window (a child of the scene layer, which keeps it alive):
    // empty and hidden while nothing is wrong; else it names the first map, manifest or folder
    // problem of the live reload and what the table keeps meanwhile.
    void AttachNotice(cc::CCLabelTTF* label);
    const std::string& GetNotice() const;
    // Whether a changed map, or a map a changed manifest adds, is still being decoded or
    // uploaded.
    bool IsReloading() const;
    // How many maps and manifests have been reloaded and swapped in since Load.
    int GetReloadCount() const;
    // After Update: true once after a manifest changed which layers have sliders (added,
    // removed, renamed or of another kind), for the scene to lay its sliders out again. `dropped`
    // gets the sliders of layers that have none any more, for the scene to remove; the sliders of
    // slider layers that remain stay attached with their values, and the new slider layers have
    // none yet (their values start at their start values).
    bool TakeLayoutChange(std::vector<cc::CCControlSlider*>* dropped);

    // Per frame, first: the table's folder is read for settled changes; a changed map is loaded
    // again beside the frames (decoded on a worker, uploaded in bands within a part of the frame
    // interval) and swapped in whole once complete; a changed manifest becomes the table once
    // the maps it adds are loaded the same way: the layers that still exist (by name) take their
    // new rules, keeping slider positions and levels, added layers start at their start values,
    // removed ones let go of their maps. Then slider values and constants become levels,
    // flashers ramp, and each layer's gain x level becomes its intensity in the mixer.
    void Update(float dt);
    // The reload part of Update at a given clock reading, for tests.
    void PollFolder(std::chrono::steady_clock::time_point now);
    // The same with `uploadBudget` for the reloads' GL work in place of the frame's share (zero:
    // a frame too busy for any; the decodes go on beside), for tests.
    void PollFolder(std::chrono::steady_clock::time_point now,
                    std::chrono::steady_clock::duration uploadBudget);
    // A press at view x in a window `width` points wide fires every flasher whose region holds
    // it: the left third, the right third, or the middle third with both bounds.
    void Press(float x, float width);
    // A typed character fires every flasher with that key (letters in either case).
    void PressKey(unsigned character);
    // One line per flasher: its name, key and regions (what stderr shows at start).
    std::vector<std::string> FiringLines() const;
    // The table's name, layer count, map size and folder in one line (what stderr shows at
    // start and when a changed manifest becomes the table).
    std::string Summary() const;

private:
    struct LAYER {
        TABLE_LAYER_RULE rule;
        float level = 0.0f;
        float sliderValue = 0.0f;
        FLASHER_RAMP ramp;
        cc::CCControlSlider* slider = nullptr;
    };
    struct LIVE_RELOAD;  // the folder watch, the loads in flight and the problems shown
    TABLE_LIGHTING();
    void StartLiveReload(const RUN_TABLE& table);
    void ApplyChanges(std::chrono::steady_clock::time_point now);
    void StartMapLoad(const std::string& path);
    void StepMapLoads(std::chrono::steady_clock::time_point deadline);
    void ReloadManifest();
    void ShowNotice();
    // The manifest waiting for its new maps (TableLayerChange.cpp): a settled change of one of
    // them (true when `path` is one), their loads stepped until `deadline`, and the change made
    // the table once all are up.
    bool LayerChangeFileChanged(const std::string& path, bool removed);
    void StepLayerChange(std::chrono::steady_clock::time_point deadline);
    void ApplyLayerChange();
    void DropLayerChange();

    std::vector<LAYER> layers;
    std::unique_ptr<LIVE_RELOAD> live;
    TABLE_MIXER* mixer = nullptr;  // the table holds its creation reference
    // Since the last TakeLayoutChange: whether the slider layers changed, and the sliders of
    // layers that lost theirs (children of the scene layer until it removes them).
    bool layoutChanged = false;
    std::vector<cc::CCControlSlider*> droppedSliders;
};

// A character typed in the window: fires the flashers of the table on the screen, if any.
void PressTableKey(unsigned character);
