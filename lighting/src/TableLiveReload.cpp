// A running table's live reload: settled changes of its folder become maps loaded again beside
// the frames and swapped in whole, a manifest read again (TableLayerChange.cpp), and a one-line
// notice on the window while a file or the folder is broken.
#include "TableLiveReload.h"

#include <algorithm>
#include <cstdio>

#include <GL/glew.h>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLabelTTF.h"
#include "engine/platform/PassRequest.h"
#include "engine/platform/PictureLimit.h"
#include "engine/render/CCTexture2D.h"
#include "lighting/TableMixer.h"

using namespace cc;

namespace {

using Clock = std::chrono::steady_clock;

// Decodes running at once; each holds one whole map in memory while it runs.
constexpr std::size_t MAX_LOADS_IN_FLIGHT = 2;
// The part of the frame interval a frame spends uploading reloaded rows.
constexpr double UPLOAD_SHARE_OF_FRAME = 0.5;

}  // namespace

std::string TableFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void TABLE_LIGHTING::StartLiveReload(const RUN_TABLE& table) {
    live = std::make_unique<LIVE_RELOAD>(table);
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    live->limits = HDR_SIZE_LIMITS{MaxPicturePixels(), maxTextureSize};
    // The frame loop sleeps between its passes: the folder's news and the reloads' finished work
    // each ask for a pass at once, so that a new map shows without waiting for the next
    // scheduled one. A writer's stream of writes asks at most twice a frame interval.
    const double interval = CCDirector::sharedDirector()->getAnimationInterval();
    live->watch.WakeOnNews(
        &RequestPass,
        std::chrono::milliseconds(static_cast<int>(interval > 0.0 ? interval * 500.0 : 8.0)));
}

void TABLE_LIGHTING::AttachNotice(CCLabelTTF* label) {
    live->label = label;
    ShowNotice();
}

const std::string& TABLE_LIGHTING::GetNotice() const {
    return live->shown;
}

bool TABLE_LIGHTING::IsReloading() const {
    return !live->loads.empty() || !live->waiting.empty() ||
           (live->change != nullptr && live->change->Loading());
}

int TABLE_LIGHTING::GetReloadCount() const {
    return live->reloads;
}

void TABLE_LIGHTING::PollFolder(Clock::time_point now) {
    const double interval = CCDirector::sharedDirector()->getAnimationInterval();
    PollFolder(now, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        interval > 0.0 ? interval * UPLOAD_SHARE_OF_FRAME : 0.004)));
}

void TABLE_LIGHTING::PollFolder(Clock::time_point now, Clock::duration uploadBudget) {
    ApplyChanges(now);
    StepMapLoads(now + uploadBudget);
    StepLayerChange(now + uploadBudget);
}

void TABLE_LIGHTING::ApplyChanges(Clock::time_point now) {
    for (const FOLDER_CHANGE& change : live->watch.TakeSettledChanges(now)) {
        switch (change.kind) {
            case FOLDER_CHANGE::kFolderProblem:
                live->folderProblem = change.reason;
                break;
            case FOLDER_CHANGE::kFolderBack:
            case FOLDER_CHANGE::kEverything:
                // Anything may differ: the manifest and every map are read again.
                live->folderProblem.clear();
                ReloadManifest();
                for (const std::string& path : live->table.mapPaths) {
                    StartMapLoad(path);
                }
                break;
            case FOLDER_CHANGE::kChanged:
            case FOLDER_CHANGE::kRemoved: {
                if (change.name == TABLE_MANIFEST_FILE) {
                    ReloadManifest();
                    break;
                }
                const std::string path = TableFullPath(live->table.folder + "/" + change.name);
                if (LayerChangeFileChanged(path, change.kind == FOLDER_CHANGE::kRemoved)) {
                    break;  // a map the changed manifest adds
                }
                const auto& paths = live->table.mapPaths;
                if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
                    break;  // not a map of the table
                }
                if (change.kind == FOLDER_CHANGE::kRemoved) {
                    live->loads.erase(path);
                    live->waiting.erase(
                        std::remove(live->waiting.begin(), live->waiting.end(), path),
                        live->waiting.end());
                    live->problems[change.name] = change.name + ": no such file";
                    std::fprintf(stderr, "Table map %s removed; the old map is kept\n",
                                 path.c_str());
                } else {
                    StartMapLoad(path);
                }
                break;
            }
        }
    }
    ShowNotice();
}

void TABLE_LIGHTING::StartMapLoad(const std::string& path) {
    // A newer change replaces a load in flight: only the file as it is now counts.
    live->loads.erase(path);
    if (std::find(live->waiting.begin(), live->waiting.end(), path) == live->waiting.end()) {
        live->waiting.push_back(path);
    }
}

void TABLE_LIGHTING::StepMapLoads(Clock::time_point deadline) {
    while (live->loads.size() < MAX_LOADS_IN_FLIGHT && !live->waiting.empty()) {
        const std::string path = live->waiting.front();
        live->waiting.pop_front();
        live->loads[path] = std::make_unique<TABLE_MAP_RELOAD>(
            path, live->table.width, live->table.height, live->limits, &RequestPass);
    }
    for (auto it = live->loads.begin(); it != live->loads.end();) {
        TABLE_MAP_RELOAD& load = *it->second;
        const std::string name = TableFileName(load.GetPath());
        const TABLE_MAP_RELOAD::State state = load.Step(deadline);
        if (state == TABLE_MAP_RELOAD::State::Done) {
            CCTexture2D* texture = load.TakeTexture();
            for (std::size_t i = 0; i < live->table.mapPaths.size(); ++i) {
                if (live->table.mapPaths[i] == load.GetPath()) {
                    mixer->SetLayerTexture(i, texture);
                }
            }
            texture->release();  // the mixer holds its own reference
            live->problems.erase(name);
            ++live->reloads;
            std::fprintf(stderr, "Reloaded %s\n", load.GetPath().c_str());
        } else if (state == TABLE_MAP_RELOAD::State::Failed) {
            live->problems[name] = name + ": " + load.Problem();
            std::fprintf(stderr, "%s: %s; the old map is kept\n", load.GetPath().c_str(),
                         load.Problem().c_str());
        } else {
            ++it;
            continue;
        }
        it = live->loads.erase(it);
    }
    // Work left over once the budget ran out is done by the next pass, asked for at once; work
    // that becomes ready later asks for its own.
    for (const auto& load : live->loads) {
        if (load.second->HasWorkReady()) {
            RequestPass();
            break;
        }
    }
    ShowNotice();
}

void TABLE_LIGHTING::ShowNotice() {
    std::string text;
    if (!live->folderProblem.empty()) {
        text =
            live->table.folder + ": " + live->folderProblem + " \u2014 the table keeps what it has";
    } else if (!live->problems.empty()) {
        const std::string& first = live->problems.begin()->second;
        const std::string& name = live->problems.begin()->first;
        const bool manifest = name == TABLE_MANIFEST_FILE;
        const bool added = live->change != nullptr && live->change->Waits(name);
        text = first + (manifest ? ""
                        : added  ? " \u2014 the old table is kept"
                                 : " \u2014 the old map is kept");
        if (live->problems.size() > 1) {
            text += " (and " + std::to_string(live->problems.size() - 1) + " more)";
        }
    }
    if (text == live->shown) {
        return;
    }
    live->shown = text;
    if (text.empty()) {
        std::fprintf(stderr, "Table notice cleared\n");
    } else {
        std::fprintf(stderr, "Table notice: %s\n", text.c_str());
    }
    if (live->label != nullptr) {
        live->label->setString(text.c_str());
        live->label->setVisible(!text.empty());
    }
}
