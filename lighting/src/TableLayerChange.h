// A table's manifest read again whose layers name maps the table does not show yet: it waits,
// the old table on the screen, until each of those maps is decoded and uploaded, and then becomes
// the table whole at a frame boundary. Private to the table's lighting.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TableMapReload.h"
#include "lighting/TableManifest.h"

namespace cc {
class CCTexture2D;
}

struct TABLE_LAYER_CHANGE {
    struct NEW_MAP {
        std::unique_ptr<TABLE_MAP_RELOAD> load;  // while it is checked, decoded and uploaded
        cc::CCTexture2D* texture = nullptr;      // one reference, once every row is up
        bool waiting = true;                     // for a free decode
        bool failed = false;                     // until its file changes again
    };
    TABLE_LAYER_CHANGE() = default;
    // Cancels the loads and releases the textures not taken (GL current).
    ~TABLE_LAYER_CHANGE();
    TABLE_LAYER_CHANGE(const TABLE_LAYER_CHANGE&) = delete;
    TABLE_LAYER_CHANGE& operator=(const TABLE_LAYER_CHANGE&) = delete;

    // Whether `name` (a file name without its folder) is one of the maps waited for.
    bool Waits(const std::string& name) const;
    // Whether a map is still being loaded or waits for a free decode.
    bool Loading() const;

    TABLE_MANIFEST manifest;
    std::vector<std::string> mapPaths;    // full path of each new layer's map, in layer order
    std::map<std::string, NEW_MAP> maps;  // by full path: the files no layer shows now
};
