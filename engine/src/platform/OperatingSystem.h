// What the engine needs of the operating system beyond SDL: paths, whole files, the per-user and
// installed folders, atomic replacement and the system's fonts. One implementation per system
// (platform/linux/, platform/windows/), chosen by the build. Paths are UTF-8 with '/' between
// folders on every system. Private to the engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/platform/CCApplication.h"

namespace cc {
namespace os {

TargetPlatform targetPlatform();
// The running program's own file.
std::string executablePath();
bool isAbsolutePath(const std::string& path);
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);
// True for anything at `path`, a dangling link included.
bool pathExists(const std::string& path);
// Creates `path` and its missing parents, private to the user; true when it is a folder after.
bool makeFolders(const std::string& path);
// Where an installed program (not a build tree) finds its assets, given the executable's folder.
std::string installedDataFolder(const std::string& executableFolder);
// The user's data folder that the program's own folder goes in.
std::string userDataBase();
// The file of a font of `family` ("" for the default sans-serif face), or "" when none is found.
std::string systemFontFile(const std::string& family);

// A binary read handle (close it with std::fclose), or null.
std::FILE* openForReading(const std::string& path);

enum class ReadResult {
    kRead,            // *content holds the whole file
    kMissing,         // nothing there (a link to nothing included)
    kNotRegularFile,  // a folder, device and the like
    kTooLarge,        // more than the limit
    kUnreadable,      // there but not readable (permission and the like); *error says why
};
// Which file a name led to when it was opened: two names give the same identity only when they
// lead to one file, whatever was renamed or replaced meanwhile.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && file == other.file;
    }
};
// Reads the regular file at `path` (following links) when it holds at most `limit` bytes. When
// the file is opened, *identity (if given) is the file read, not whatever the name leads to later.
ReadResult readWholeFile(const std::string& path, std::size_t limit, std::string* content,
                         std::string* error, FileIdentity* identity = nullptr);
// The file that writing `path` replaces: `path` itself or, where the system has symbolic links
// and `path` is one, the file it leads to (so the link stays a link).
std::string followLinks(const std::string& path);
// Writes `data` to a new file of a name no other writer uses, in `target`'s folder (the name
// begins with `target`'s), private to the user, and makes it durable before returning; its path
// goes in *written. On failure nothing is left behind and `error` says why.
bool writeFileBeside(const std::string& target, const std::string& data, std::string* written,
                     std::string* error);
// Puts `source` in place of `target` in one step: a reader sees the old file or the new one,
// never a mixture or nothing. `target` need not exist.
bool replaceFile(const std::string& source, const std::string& target, std::string* error);
enum class KeepAsideResult {
    kKept,    // the file is now (or already was) at `keptPath` too
    kGone,    // `path` no longer leads to that file (another writer replaced it): nothing done
    kTaken,   // something else is at `keptPath`: try another name
    kFailed,  // the system refused
};
// Gives the file of `identity`, when `path` still leads to it, the name `keptPath`, never
// touching a file that another writer has put at `path` meanwhile. Afterwards `path` leads to the
// kept file still (where the system can give a file a second name) or to nothing, until the next
// replacement.
KeepAsideResult keepAside(const std::string& path, const FileIdentity& identity,
                          const std::string& keptPath);
void removeFile(const std::string& path);

// The processors this process may run on, or 0 when the system cannot tell.
int usableProcessorCount();
// Zeroed pages mapped from the system, or null; freed with freePages and the same size.
void* allocatePages(std::size_t bytes);
void freePages(void* data, std::size_t bytes);
// A regular file opened for reads at any offset: *handle and its *size, or false.
bool openRandomAccess(const std::string& path, std::intptr_t* handle, std::int64_t* size);
// Up to `count` bytes at `offset`: the number read (0 at the end), or -1.
std::int64_t readAt(std::intptr_t handle, void* buffer, std::uint64_t count, std::uint64_t offset);
void closeRandomAccess(std::intptr_t handle);

// Hands the heap's free pages back to the system, so that what a large release (a picture's
// texture) gave up leaves the resident memory too.
void returnFreedMemory();

}  // namespace os
}  // namespace cc
