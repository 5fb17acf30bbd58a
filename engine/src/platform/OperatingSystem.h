// What the engine needs of the operating system beyond SDL: paths, whole files, the per-user and
// installed folders, atomic replacement and the system's fonts. One implementation per system
// (platform/linux/, platform/windows/), chosen by the build. Paths are UTF-8 with '/' between
// folders on every system. Private to the engine.
#pragma once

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
// Writes `data` to a new file `path` (replacing one that is there), private to the user, and
// makes it durable before returning. On failure the file is removed and `error` says why.
bool writeFileDurably(const std::string& path, const std::string& data, std::string* error);
// Puts `source` in place of `target` in one step: a reader sees the old file or the new one,
// never a mixture or nothing. `target` need not exist.
bool replaceFile(const std::string& source, const std::string& target, std::string* error);
// Renames `source` to `target` only when nothing is at `target` yet.
bool renameWithoutReplacing(const std::string& source, const std::string& target);
void removeFile(const std::string& path);

}  // namespace os
}  // namespace cc
