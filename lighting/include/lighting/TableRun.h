// The table a run shows when started with --table DIR: the folder checked (a readable folder),
// then the whole table checked from its manifest and its maps' headers before anything else
// happens, every problem named; the checked table kept for the scene, which loads its maps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lighting/TableManifest.h"

// A table that passed every check that needs no GL context.
struct RUN_TABLE {
    std::string folder;                 // full path, no trailing separator
    TABLE_MANIFEST manifest;            // at least one layer
    std::vector<std::string> mapPaths;  // full path of each layer's map, in layer order
    std::int64_t width = 0;             // every map's size (the first map's)
    std::int64_t height = 0;
};

// The longest side a table's map may have before a GL context says what the driver takes (the
// scene checks GL_MAX_TEXTURE_SIZE again when it loads the maps).
constexpr std::int64_t TABLE_MAP_MAX_SIDE = 16384;

// The folder as a full path, lexically normal, without a trailing separator.
std::string TableFullPath(const std::string& folder);

// True when `folder` is a folder that can be listed. Otherwise `problem` gets one line
// "<full path>: <reason>" (no such folder, a file or a FIFO rather than a folder, a symbolic link
// loop, unreadable). Nothing is ever opened but a folder: the type is asked of the file system
// first, so a FIFO is never opened.
bool CheckTableFolder(const std::string& folder, std::string* problem);

// Reads the manifest (ReadTableManifest) and checks each layer's map from its header alone: it
// exists, is an OpenEXR file, has at least one of the channels R, G and B, has the first map's
// size and is within the limits. Every problem is appended as "<full path>: <reason>"; true and
// *table filled when there is none.
bool CheckTable(const std::string& folder, RUN_TABLE* table, std::vector<std::string>* problems);

struct HDR_HEADER_INFO;
// One map's header, as CheckTable checks it: true with info filled when the file is an OpenEXR
// file whose header is sound, within the limits and with at least one of R, G and B; otherwise
// `reason` says what is wrong in one line, without the path.
bool CheckTableMapHeader(const std::string& path, HDR_HEADER_INFO* info, std::string* reason);

// The reason line for a map whose header is sound but whose size is beyond the limits.
std::string TableMapTooLarge(std::int64_t width, std::int64_t height, std::uint64_t maxPixels,
                             std::int64_t maxSide);

// The table of this run, set once by the program's entry after its checks; null for the demo.
// Main thread only.
void UseRunTable(const RUN_TABLE& table);
const RUN_TABLE* RunTable();
// For tests: the run goes back to the demo.
void ForgetRunTable();

// The scene could not build the table (a map that fails its decode, a driver that cannot mix
// it): the problems are printed on standard error and the run is to end with exit status 2
// before anything is shown.
void RefuseRunTable(const std::vector<std::string>& problems);
bool RunTableRefused();
