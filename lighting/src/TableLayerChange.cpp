// A running table's manifest read again: its layers as the manifest now names them, the maps it
// adds loaded beside the frames first, then the whole table changed at once at a frame boundary
// (the mixer given the new layers, the sliders laid out again by the scene), or the old table
// kept with a notice while a new map is broken or the driver cannot mix the new count.
#include "TableLayerChange.h"

#include <algorithm>
#include <cstdio>

#include "TableLiveReload.h"
#include "engine/render/CCTexture2D.h"
#include "lighting/TableMixer.h"

using namespace cc;

namespace {

// Decodes of added maps running at once; each holds one whole map in memory while it runs.
constexpr std::size_t MAX_NEW_MAP_LOADS = 2;

// A problem line "<full path>: reason" of the manifest reader, without the folder.
std::string WithoutFolder(const std::string& line, const std::string& folder) {
    const std::string prefix = folder + "/";
    return line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line;
}

bool IsSlider(const TABLE_LAYER_RULE& rule) {
    return rule.kind == TABLE_LAYER_RULE::Kind::Slider;
}

}  // namespace

TABLE_LAYER_CHANGE::~TABLE_LAYER_CHANGE() {
    for (auto& entry : maps) {
        entry.second.load.reset();
        CC_SAFE_RELEASE(entry.second.texture);
    }
}

bool TABLE_LAYER_CHANGE::Waits(const std::string& name) const {
    for (const auto& entry : maps) {
        if (TableFileName(entry.first) == name) {
            return true;
        }
    }
    return false;
}

bool TABLE_LAYER_CHANGE::Loading() const {
    for (const auto& entry : maps) {
        if (entry.second.load != nullptr || entry.second.waiting) {
            return true;
        }
    }
    return false;
}

void TABLE_LIGHTING::ReloadManifest() {
    // Whatever an earlier version of the manifest waited for, only the file as it is now counts.
    DropLayerChange();
    TABLE_MANIFEST manifest;
    std::vector<std::string> problems;
    if (!ReadTableManifest(live->table.folder, &manifest, &problems) || manifest.layers.empty()) {
        const std::string reason =
            problems.empty() ? std::string(TABLE_MANIFEST_FILE) + ": the table has no layers"
                             : WithoutFolder(problems.front(), live->table.folder);
        live->problems[TABLE_MANIFEST_FILE] = reason + " (the old rules are kept)";
        for (const std::string& problem : problems) {
            std::fprintf(stderr, "%s\n", problem.c_str());
        }
        std::fprintf(stderr, "%s/%s: the old rules are kept\n", live->table.folder.c_str(),
                     TABLE_MANIFEST_FILE);
        return;
    }
    std::string limit;
    if (!TABLE_MIXER::DriverCanMix(manifest.layers.size(), &limit)) {
        live->problems[TABLE_MANIFEST_FILE] =
            std::string(TABLE_MANIFEST_FILE) + ": " + limit + " (the old table is kept)";
        std::fprintf(stderr, "%s/%s: %s; the old table is kept\n", live->table.folder.c_str(),
                     TABLE_MANIFEST_FILE, limit.c_str());
        return;
    }
    live->problems.erase(TABLE_MANIFEST_FILE);
    auto change = std::make_unique<TABLE_LAYER_CHANGE>();
    change->manifest = manifest;
    const std::vector<std::string>& shown = live->table.mapPaths;
    for (const TABLE_LAYER_RULE& rule : manifest.layers) {
        const std::string path = TableFullPath(live->table.folder + "/" + rule.file);
        change->mapPaths.push_back(path);
        // A map some layer shows already is taken as it is (a change of its file reloads it
        // through the table's own reload); only the others are loaded.
        if (std::find(shown.begin(), shown.end(), path) == shown.end()) {
            change->maps[path];
        }
    }
    live->change = std::move(change);
    if (live->change->maps.empty()) {
        ApplyLayerChange();
    } else {
        std::fprintf(stderr, "%s/%s: loading %s new maps before it shows\n",
                     live->table.folder.c_str(), TABLE_MANIFEST_FILE,
                     std::to_string(live->change->maps.size()).c_str());
    }
}

bool TABLE_LIGHTING::LayerChangeFileChanged(const std::string& path, bool removed) {
    if (live->change == nullptr) {
        return false;
    }
    const auto found = live->change->maps.find(path);
    if (found == live->change->maps.end()) {
        return false;
    }
    TABLE_LAYER_CHANGE::NEW_MAP& map = found->second;
    map.load.reset();
    CC_SAFE_RELEASE(map.texture);
    map.texture = nullptr;
    // Its notice, if any, stays until the file loads.
    map.waiting = !removed;
    map.failed = removed;
    if (removed) {
        live->problems[TableFileName(path)] = TableFileName(path) + ": no such file";
        std::fprintf(stderr, "Table map %s removed; the old table is kept\n", path.c_str());
    }
    return true;
}

void TABLE_LIGHTING::StepLayerChange(std::chrono::steady_clock::time_point deadline) {
    if (live->change == nullptr) {
        return;
    }
    std::map<std::string, TABLE_LAYER_CHANGE::NEW_MAP>& maps = live->change->maps;
    std::size_t inFlight = 0;
    for (const auto& entry : maps) {
        inFlight += entry.second.load != nullptr ? 1 : 0;
    }
    for (auto& entry : maps) {
        if (inFlight >= MAX_NEW_MAP_LOADS) {
            break;
        }
        if (entry.second.waiting) {
            entry.second.waiting = false;
            entry.second.load = std::make_unique<TABLE_MAP_RELOAD>(
                entry.first, live->table.width, live->table.height, live->limits);
            ++inFlight;
        }
    }
    bool complete = true;
    for (auto& entry : maps) {
        TABLE_LAYER_CHANGE::NEW_MAP& map = entry.second;
        if (map.load != nullptr) {
            const std::string name = TableFileName(entry.first);
            const TABLE_MAP_RELOAD::State state = map.load->Step(deadline);
            if (state == TABLE_MAP_RELOAD::State::Done) {
                map.texture = map.load->TakeTexture();
                map.load.reset();
                live->problems.erase(name);
            } else if (state == TABLE_MAP_RELOAD::State::Failed) {
                map.failed = true;
                live->problems[name] = name + ": " + map.load->Problem();
                std::fprintf(stderr, "%s: %s; the old table is kept\n", entry.first.c_str(),
                             map.load->Problem().c_str());
                map.load.reset();
            }
        }
        complete = complete && map.texture != nullptr;
    }
    if (complete) {
        ApplyLayerChange();
    }
    ShowNotice();
}

void TABLE_LIGHTING::ApplyLayerChange() {
    const TABLE_LAYER_CHANGE& change = *live->change;
    std::vector<LAYER> before = std::move(layers);
    const std::vector<std::string> pathsBefore = live->table.mapPaths;
    layers.clear();
    std::vector<CCTexture2D*> textures;
    for (std::size_t i = 0; i < change.manifest.layers.size(); ++i) {
        const TABLE_LAYER_RULE& rule = change.manifest.layers[i];
        LAYER layer;
        layer.rule = rule;
        layer.sliderValue = rule.start;
        // A layer that still exists by name keeps what the user set: its slider and the
        // slider's value while it stays a slider, its ramp while it stays a flasher. A renamed
        // layer is a new one.
        for (LAYER& old : before) {
            if (old.rule.name != rule.name) {
                continue;
            }
            if (IsSlider(old.rule) && IsSlider(rule)) {
                layer.sliderValue = old.sliderValue;
                layer.slider = old.slider;
                old.slider = nullptr;
            }
            if (old.rule.kind == TABLE_LAYER_RULE::Kind::Flasher &&
                rule.kind == TABLE_LAYER_RULE::Kind::Flasher) {
                layer.ramp = old.ramp;
            }
            break;  // the level follows from these in Update, before the next draw
        }
        const std::string& path = change.mapPaths[i];
        const auto loaded = change.maps.find(path);
        if (loaded != change.maps.end()) {
            textures.push_back(loaded->second.texture);
        } else {
            const auto shown = std::find(pathsBefore.begin(), pathsBefore.end(), path);
            textures.push_back(mixer->GetLayerTexture(
                static_cast<std::size_t>(std::distance(pathsBefore.begin(), shown))));
        }
        layers.push_back(layer);
    }
    // The sliders stand by their order among the slider layers: any change of that order moves
    // them.
    std::vector<std::string> slidersBefore, slidersAfter;
    for (const LAYER& layer : before) {
        if (IsSlider(layer.rule)) {
            slidersBefore.push_back(layer.rule.name);
        }
        if (layer.slider != nullptr) {
            droppedSliders.push_back(layer.slider);
        }
    }
    for (const LAYER& layer : layers) {
        if (IsSlider(layer.rule)) {
            slidersAfter.push_back(layer.rule.name);
        }
    }
    layoutChanged = layoutChanged || slidersBefore != slidersAfter;

    // The textures of removed layers go with the mixer's references; so do their reloads.
    mixer->SetLayers(textures);
    mixer->SetGamma(change.manifest.gamma);
    live->table.manifest = change.manifest;
    live->table.mapPaths = change.mapPaths;
    const std::vector<std::string>& paths = live->table.mapPaths;
    auto gone = [&paths](const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) == paths.end();
    };
    for (auto it = live->loads.begin(); it != live->loads.end();) {
        it = gone(it->first) ? live->loads.erase(it) : std::next(it);
    }
    live->waiting.erase(std::remove_if(live->waiting.begin(), live->waiting.end(), gone),
                        live->waiting.end());
    for (auto it = live->problems.begin(); it != live->problems.end();) {
        const std::string& name = it->first;
        const bool shownFile = std::any_of(paths.begin(), paths.end(), [&name](const auto& path) {
            return TableFileName(path) == name;
        });
        it = name != TABLE_MANIFEST_FILE && !shownFile ? live->problems.erase(it) : std::next(it);
    }
    live->change.reset();

    ++live->reloads;
    std::fprintf(stderr, "Reloaded %s/%s\n", live->table.folder.c_str(), TABLE_MANIFEST_FILE);
    std::fprintf(stderr, "%s\n", Summary().c_str());
    for (const std::string& line : FiringLines()) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void TABLE_LIGHTING::DropLayerChange() {
    if (live->change == nullptr) {
        return;
    }
    for (const auto& entry : live->change->maps) {
        live->problems.erase(TableFileName(entry.first));
    }
    live->change.reset();
}

std::string TABLE_LIGHTING::Summary() const {
    return "Table \"" + live->table.manifest.name + "\": " + std::to_string(layers.size()) +
           " layers of " + std::to_string(live->table.width) + "x" +
           std::to_string(live->table.height) + " from " + live->table.folder;
}

bool TABLE_LIGHTING::TakeLayoutChange(std::vector<CCControlSlider*>* dropped) {
    if (!layoutChanged && droppedSliders.empty()) {
        return false;
    }
    *dropped = std::move(droppedSliders);
    droppedSliders.clear();
    layoutChanged = false;
    return true;
}
