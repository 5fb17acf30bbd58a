// The operating-system services of the engine on Linux: posix files, the XDG data folder,
// fontconfig for fonts.
#include "platform/OperatingSystem.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <pwd.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cc {
namespace os {

namespace {

// A write may take only part of the buffer, so the loop moves on by what was taken: of 10000
// bytes, a write that takes 4096 leaves 5904, starting at data + 4096. On false, errno is still
// that of the failed write, and writeFileBeside reports it.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(fd, data, size);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// An inode number is unique only within one file system, so the device goes with it. The pair
// survives renames and is shared by hard links, which is what keepAside relies on.
FileIdentity identityOf(const struct stat& info) {
    FileIdentity identity;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

// The slash is kept so that a file directly under the root gives "/" and not an empty string:
// "/a/b" gives "/a/", and "b" gives ".".
std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

TargetPlatform targetPlatform() {
    return kTargetLinux;
}

std::string executablePath() {
    char buffer[4096];
    // readlink writes no terminator, so one byte of the buffer is held back for it.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return "./velorin-lighting";
    }
    buffer[length] = '\0';
    return buffer;
}

bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// lstat looks at the name itself, so a link whose target is gone still counts as existing, unlike
// in the two checks above, which follow links.
bool pathExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Makes each leading part in turn. For "/a/b" the parts are "" (skipped), "/a" and "/a/b"; start
// then passes the end and the loop stops. An empty path makes nothing and returns false.
bool makeFolders(const std::string& path) {
    std::string partial;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        partial = path.substr(0, slash);
        start = slash + 1;
        if (partial.empty()) {
            continue;
        }
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // EEXIST is also what mkdir reports when a plain file has the name, so only this check tells
    // that the path ended up as a folder.
    return isDirectory(path);
}

// Replaces the last folder of the path: "/usr/bin" gives "/usr/share/velorin-lighting", "/bin"
// gives "/share/velorin-lighting" and "bin" gives "./share/velorin-lighting". The argument must
// have no trailing slash, or only that slash would be cut off.
std::string installedDataFolder(const std::string& executableFolder) {
    const std::string::size_type slash = executableFolder.find_last_of('/');
    const std::string prefix = slash == std::string::npos ? "."
                               : slash == 0               ? ""
                                                          : executableFolder.substr(0, slash);
    return prefix + "/share/velorin-lighting";
}

std::string userDataBase() {
    // The XDG rules ignore a relative $XDG_DATA_HOME.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        return dataHome;
    }
    const char* home = std::getenv("HOME");
    // A relative $HOME is treated like a missing one, and the user database is asked instead.
    std::string homeFolder = home && home[0] == '/' ? home : "";
    if (homeFolder.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid())) {
            if (entry->pw_dir) {
                homeFolder = entry->pw_dir;
            }
        }
    }
    if (homeFolder.empty()) {
        homeFolder = "/tmp";
    }
    // back() needs a non-empty string, which the "/tmp" fallback above guarantees.
    if (homeFolder.back() != '/') {
        homeFolder += '/';
    }
    return homeFolder + ".local/share";
}

// fontconfig answers with the closest font it has, so the file may belong to another family than
// the one asked for. The result is empty when no file is found.
std::string systemFontFile(const std::string& family) {
    std::string file;
    FcPattern* pattern =
        FcNameParse(reinterpret_cast<const FcChar8*>(family.empty() ? "sans" : family.c_str()));
    if (!pattern) {
        return file;
    }
    // Both substitutions must come before the match: they add the configured aliases and the
    // default values that FcFontMatch compares with.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            // The path belongs to the match, so it is copied before the match is destroyed.
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

std::FILE* openForReading(const std::string& path) {
    // "e": close-on-exec, so a launched browser inherits nothing.
    return std::fopen(path.c_str(), "rbe");
}

// The content is whole only with kRead, and the error is set only with kUnreadable. The limit is
// inclusive: with a limit of 10, a file of 10 bytes is read and one of 11 gives kTooLarge. The
// identity may be null.
ReadResult readWholeFile(const std::string& path, std::size_t limit, std::string* content,
                         std::string* error, FileIdentity* identity) {
    content->clear();
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return ReadResult::kMissing;
        }
        *error = std::strerror(errno);
        return ReadResult::kUnreadable;
    }
    // Checked before the open, because opening a FIFO for reading would wait for a writer.
    if (!S_ISREG(info.st_mode)) {
        if (identity) {
            *identity = identityOf(info);
        }
        return ReadResult::kNotRegularFile;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return ReadResult::kUnreadable;
    }
    // The file opened, which may be another than the one stat saw.
    if (::fstat(fd, &info) != 0) {
        *error = std::strerror(errno);
        ::close(fd);
        return ReadResult::kUnreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadResult::kNotRegularFile;
    }
    if (identity) {
        *identity = identityOf(info);
    }
    // Bounded by what is read, not by the size stat saw: the file may grow meanwhile.
    bool tooLarge = static_cast<std::uintmax_t>(info.st_size) > limit;
    char buffer[4096];
    while (!tooLarge) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = std::strerror(errno);
            ::close(fd);
            return ReadResult::kUnreadable;
        }
        if (count == 0) {
            break;
        }
        content->append(buffer, static_cast<std::size_t>(count));
        // Checked after each block, so the content never grows past the limit by more than one
        // buffer.
        tooLarge = content->size() > limit;
    }
    ::close(fd);
    if (tooLarge) {
        content->clear();
        return ReadResult::kTooLarge;
    }
    return ReadResult::kRead;
}

// Resolves links in the last part of the path only; links among its folders stay. A link to a
// missing file gives the missing file's name.
std::string followLinks(const std::string& path) {
    std::string current = path;
    // As many links as the kernel follows in one path.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        // A length that fills the buffer may mean a cut-off target, so the link itself is returned
        // instead.
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            return current;
        }
        target.resize(static_cast<std::size_t>(length));
        // A relative target counts from the folder that holds the link: "/a/b" leading to "c"
        // becomes "/a/c".
        if (target[0] != '/') {
            const std::string::size_type slash = current.find_last_of('/');
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) +
                     target;
        }
        current = target;
    }
    return current;
}

// The new file lies in the target's folder, so the later rename stays within one file system. On
// success the caller owns the file named in written, to be passed to replaceFile or removed; on
// failure it is already removed.
bool writeFileBeside(const std::string& target, const std::string& data, std::string* written,
                     std::string* error) {
    // mkostemp picks a name no other file has and creates it 0600, so concurrent writers never
    // share (or truncate) each other's file.
    std::string name = target + ".tmp-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Synced before any rename, so that after a crash the target's name cannot lead to data that
    // never reached the disk.
    const bool complete = writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    // Saved now because close may overwrite errno. The close comes first in the condition below,
    // so it runs even when the write failed.
    const int writeError = errno;
    if (::close(fd) != 0 || !complete) {
        *error = std::strerror(complete ? errno : writeError);
        ::unlink(name.c_str());
        return false;
    }
    *written = name;
    return true;
}

// rename swaps the name in one step: a reader opening the target finds either the old file or the
// new one, never a gap.
bool replaceFile(const std::string& source, const std::string& target, std::string* error) {
    if (::rename(source.c_str(), target.c_str()) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    // The rename itself is durable only once the folder is synced.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// After kKept by a hard link, the file still has its name at path as well; after the rename
// further down, it has only keptPath. kGone means path no longer leads to the expected file, and
// kTaken that keptPath belongs to another.
KeepAsideResult keepAside(const std::string& path, const FileIdentity& identity,
                          const std::string& keptPath) {
    // A second name for whatever `path` leads to at this instant, then a look at which file that
    // was: the store's name is never without a file, and a file another writer has put there is
    // only given an extra name for a moment, never moved.
    if (::link(path.c_str(), keptPath.c_str()) == 0) {
        struct stat info;
        if (::lstat(keptPath.c_str(), &info) == 0 && identityOf(info) == identity) {
            return KeepAsideResult::kKept;
        }
        ::unlink(keptPath.c_str());
        return KeepAsideResult::kGone;
    }
    const int linkError = errno;
    struct stat info;
    if (linkError == ENOENT) {
        return KeepAsideResult::kGone;
    }
    if (linkError == EEXIST) {
        // Kept by another process that found the same file unreadable.
        return ::lstat(keptPath.c_str(), &info) == 0 && identityOf(info) == identity
                   ? KeepAsideResult::kKept
                   : KeepAsideResult::kTaken;
    }
    // A file system without hard links: a rename, after a look at what is there (a writer that
    // replaces the file between the look and the rename has its file renamed; only there).
    if (::lstat(path.c_str(), &info) != 0 || !(identityOf(info) == identity)) {
        return KeepAsideResult::kGone;
    }
    // RENAME_NOREPLACE makes the call fail with EEXIST where a plain rename would overwrite a file
    // already kept.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, keptPath.c_str(), RENAME_NOREPLACE) == 0) {
        return KeepAsideResult::kKept;
    }
    return errno == EEXIST ? KeepAsideResult::kTaken : KeepAsideResult::kFailed;
}

void removeFile(const std::string& path) {
    ::unlink(path.c_str());
}

// Counts the processors this thread may run on, which can be fewer than the machine has, for
// instance under taskset. The fallback may return 0 when the number is unknown.
int usableProcessorCount() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return CPU_COUNT(&cores);
    }
    return static_cast<int>(std::thread::hardware_concurrency());
}

// The pages come zero-filled. mmap reports failure, including for zero bytes, with MAP_FAILED,
// which is not null, so it is translated here. freePages needs the same size again.
void* allocatePages(std::size_t bytes) {
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return data == MAP_FAILED ? nullptr : data;
}

void freePages(void* data, std::size_t bytes) {
    ::munmap(data, bytes);
}

// The handle and size are set only on success, and the handle must then go to closeRandomAccess.
// The size is the one at opening.
bool openRandomAccess(const std::string& path, std::intptr_t* handle, std::int64_t* size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    *handle = fd;
    *size = static_cast<std::int64_t>(info.st_size);
    return true;
}

// pread takes its own offset and leaves the descriptor's position alone, so reads through one
// handle do not disturb each other. The result may be less than count, is 0 at the end of the file
// and negative on failure.
std::int64_t readAt(std::intptr_t handle, void* buffer, std::uint64_t count, std::uint64_t offset) {
    // off_t is signed, so a larger offset would turn negative in the cast below.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        return -1;
    }
    ssize_t read;
    do {
        read = ::pread(static_cast<int>(handle), buffer, count, static_cast<off_t>(offset));
    } while (read < 0 && errno == EINTR);
    return read;
}

void closeRandomAccess(std::intptr_t handle) {
    ::close(static_cast<int>(handle));
}

// Every arena's free pages (glibc keeps freed memory for reuse otherwise).
void returnFreedMemory() {
    // The argument is the slack to leave at the top of the main heap: none.
    malloc_trim(0);
}

}  // namespace os
}  // namespace cc
