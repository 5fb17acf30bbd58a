// What a running table keeps for its live reload: the watch on its folder, the maps being loaded
// again, a changed manifest waiting for the maps it adds and the problems the notice names.
// Private to the table's lighting.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TableLayerChange.h"
#include "TableMapReload.h"
#include "engine/platform/FolderWatch.h"
#include "lighting/TableLighting.h"
#include "lighting/TableRun.h"

// The file name of a map's or the manifest's path, as the notice names it.
std::string TableFileName(const std::string& path);

struct TABLE_LIGHTING::LIVE_RELOAD {
    explicit LIVE_RELOAD(const RUN_TABLE& table_) : table(table_), watch(table_.folder) {}

    RUN_TABLE table;  // the folder, size and the map of each layer as shown now
    cc::FOLDER_WATCH watch;
    HDR_SIZE_LIMITS limits{0, 0};
    // Loads in flight by full path, and paths waiting for a free decode (a burst of many changed
    // maps decodes a few at a time, not all at once).
    std::map<std::string, std::unique_ptr<TABLE_MAP_RELOAD>> loads;
    std::deque<std::string> waiting;
    // What is wrong now, one line each, by the name the notice gives: a map's or the manifest's
    // file name, or the folder's full path.
    std::map<std::string, std::string> problems;
    std::string folderProblem;        // while the folder cannot be watched
    std::string shown;                // the notice's text now
    cc::CCLabelTTF* label = nullptr;  // kept alive by the scene layer; null without a scene
    std::unique_ptr<TABLE_LAYER_CHANGE> change;  // a manifest waiting for its new maps
    int reloads = 0;
};
