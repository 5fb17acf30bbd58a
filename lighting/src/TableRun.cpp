// Checking a table of the user's own before anything else happens, and keeping it for the scene.
#include "lighting/TableRun.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "HdrDecode.h"
#include "engine/platform/PictureLimit.h"

namespace {

namespace fs = std::filesystem;

// The first four bytes of every OpenEXR file.
constexpr unsigned char EXR_MAGIC[4] = {0x76, 0x2f, 0x31, 0x01};

// A function-local static is built on the first call, so the slot exists whenever it is needed.
// Callers get a reference and replace or reset the table through it. Nothing here locks it or the
// flag below.
std::unique_ptr<RUN_TABLE>& RunTableSlot() {
    static std::unique_ptr<RUN_TABLE> table;
    return table;
}

// Kept apart from the slot because an empty slot alone can't tell a refused table from one that
// was never given.
bool& RefusedFlag() {
    static bool refused = false;
    return refused;
}

std::string Size(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// Goes from the cheapest test to the dearest and stops at the first failure, with *reason holding
// a phrase that CheckTable puts after the path. Only the header is read, so damage in the pixels
// does not show here.
bool CheckTableMapHeader(const std::string& path, HDR_HEADER_INFO* info, std::string* reason) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before the error code, since a missing file may set that too and would then get the
    // vaguer message.
    if (status.type() == fs::file_type::not_found) {
        *reason = "no such file";
        return false;
    }
    if (error) {
        *reason = "cannot be reached (" + error.message() + ")";
        return false;
    }
    // Links are followed, so a link to a regular file passes. A FIFO must be turned away before
    // the open below, which could wait for a writer.
    if (status.type() != fs::file_type::regular) {
        *reason = "is not a regular file";
        return false;
    }
    unsigned char magic[4] = {};
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            *reason = "cannot be read";
            return false;
        }
        file.read(reinterpret_cast<char*>(magic), sizeof magic);
        // The count catches a file shorter than four bytes, including an empty one.
        if (file.gcount() != static_cast<std::streamsize>(sizeof magic) ||
            !std::equal(magic, magic + 4, EXR_MAGIC)) {
            *reason = "not an OpenEXR file";
            return false;
        }
    }
    const HDR_SIZE_LIMITS limits{cc::MaxPicturePixels(), TABLE_MAP_MAX_SIDE};
    switch (ReadHdrHeader(path.c_str(), limits, info)) {
        case HDR_DECODED:
            break;
        // The message relies on the width and height that the reader has left in info even though
        // it refused the map.
        case HDR_TOO_LARGE:
            *reason = TableMapTooLarge(info->width, info->height, limits.maxPixels, limits.maxSide);
            return false;
        case HDR_UNREADABLE:
            *reason = "is damaged (its OpenEXR header cannot be read)";
            return false;
    }
    bool colour = false;
    std::string found;
    for (const std::string& channel : info->channels) {
        // One exact match is enough: a map with only G passes, while one with Y and Z fails with
        // "channels found: Y, Z".
        colour = colour || channel == "R" || channel == "G" || channel == "B";
        found += (found.empty() ? "" : ", ") + channel;
    }
    if (!colour) {
        *reason = "has none of the R, G and B channels (channels found: " +
                  (found.empty() ? std::string("none") : found) + ")";
        return false;
    }
    return true;
}

// Makes the path absolute and tidies it as text, without resolving links: "maps/../t/" from /home
// becomes "/home/t".
std::string TableFullPath(const std::string& folder) {
    std::error_code error;
    fs::path path = fs::absolute(fs::u8path(folder), error);
    if (error) {
        path = fs::u8path(folder);
    }
    // '/' between folders on every system, as the engine's paths are.
    std::string text = path.lexically_normal().generic_u8string();
    // Stopping at one character keeps the root "/" from becoming empty.
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) {
        text.pop_back();
    }
    return text;
}

bool CheckTableFolder(const std::string& folder, std::string* problem) {
    const std::string full = TableFullPath(folder);
    std::error_code error;
    const fs::file_status status = fs::status(fs::u8path(full), error);
    if (status.type() == fs::file_type::not_found) {
        *problem = full + ": no such folder";
        return false;
    }
    if (error) {
        // A symbolic link loop, a path through something that is not a folder, no permission.
        *problem = full + ": cannot be reached (" + error.message() + ")";
        return false;
    }
    switch (status.type()) {
        case fs::file_type::directory:
            break;
        case fs::file_type::regular:
            *problem = full + ": is a file, not a folder";
            return false;
        case fs::file_type::fifo:
            *problem = full + ": is a FIFO, not a folder";
            return false;
        default:
            *problem = full + ": is not a folder";
            return false;
    }
    // Opening the listing shows whether the folder can be read, which its status does not tell.
    fs::directory_iterator listing(fs::u8path(full), error);
    if (error) {
        *problem = full + ": cannot be read (" + error.message() + ")";
        return false;
    }
    return true;
}

std::string TableMapTooLarge(std::int64_t width, std::int64_t height, std::uint64_t maxPixels,
                             std::int64_t maxSide) {
    // The side limit is named first, even when both are exceeded. Past this test the pixel limit
    // is taken as the cause, so call this only for a map that breaks one of them.
    if (width > maxSide || height > maxSide) {
        return "is " + Size(width, height) + ", beyond the limit of " + std::to_string(maxSide) +
               " pixels a side";
    }
    return "is " + Size(width, height) + ", beyond the limit of " + std::to_string(maxPixels) +
           " pixels";
}

// Works on a local copy, so *table changes only when every check passes. Problems are appended to
// what the list already holds.
bool CheckTable(const std::string& folder, RUN_TABLE* table, std::vector<std::string>* problems) {
    RUN_TABLE checked;
    checked.folder = TableFullPath(folder);
    if (!ReadTableManifest(checked.folder, &checked.manifest, problems)) {
        return false;
    }
    if (checked.manifest.layers.empty()) {
        problems->push_back(checked.folder + "/" + TABLE_MANIFEST_FILE +
                            ": the table has no layers");
        return false;
    }
    bool sound = true;
    std::string firstPath;
    for (const TABLE_LAYER_RULE& layer : checked.manifest.layers) {
        const std::string path = TableFullPath(checked.folder + "/" + layer.file);
        // Added before the check, so that mapPaths keeps the same order and indexes as the layers.
        checked.mapPaths.push_back(path);
        HDR_HEADER_INFO info;
        std::string reason;
        if (!CheckTableMapHeader(path, &info, &reason)) {
            problems->push_back(path + ": " + reason);
            sound = false;
            // Carries on so that one run reports every bad map.
            continue;
        }
        // The first map that passes sets the size. If layer 0 is damaged, layer 1 is 640x480 and
        // layer 2 is 320x240, layers 0 and 2 are reported, the latter against layer 1.
        if (firstPath.empty()) {
            firstPath = path;
            checked.width = info.width;
            checked.height = info.height;
        } else if (info.width != checked.width || info.height != checked.height) {
            problems->push_back(path + ": is " + Size(info.width, info.height) +
                                ", but the table's first map " + firstPath + " is " +
                                Size(checked.width, checked.height));
            sound = false;
        }
    }
    if (sound) {
        *table = std::move(checked);
    }
    return sound;
}

// Stores a copy and destroys the previous table, so pointers obtained earlier from RunTable()
// dangle.
void UseRunTable(const RUN_TABLE& table) {
    RunTableSlot() = std::make_unique<RUN_TABLE>(table);
    RefusedFlag() = false;
}

// Null until a table is used and again after ForgetRunTable(). The slot keeps ownership, so
// callers must not delete it.
const RUN_TABLE* RunTable() {
    return RunTableSlot().get();
}

void ForgetRunTable() {
    RunTableSlot().reset();
    RefusedFlag() = false;
}

// Leaves any stored table in place. The flag holds until UseRunTable() or ForgetRunTable() clears
// it, even if the list is empty.
void RefuseRunTable(const std::vector<std::string>& problems) {
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "%s\n", problem.c_str());
    }
    std::fflush(stderr);
    RefusedFlag() = true;
}

bool RunTableRefused() {
    return RefusedFlag();
}
