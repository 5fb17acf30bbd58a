// A preload for the program benches: counts the program's presents (SDL_GL_SwapWindow, and
// glXCopySubBufferMESA handed out through SDL_GL_GetProcAddress) and, in the allocation build,
// every heap allocation made on the main thread, told apart by who asked: our code (the program's
// executable, which holds every layer of ours) or a library (the GL driver, SDL, X). Counting
// runs between SIGUSR1 (or the start, with $PRESENT_PROBE_FROM_START set) and SIGUSR2; SIGUSR2
// writes the figures to $PRESENT_PROBE_REPORT. Plain text, one "key value" per line. With
// $PRESENT_PROBE_NO_REGIONS set the program is refused glXCopySubBufferMESA, as on a driver
// without region presents.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
// The overrides at the end of the file call these glibc entry points directly. Looking up the real
// malloc with dlsym could itself allocate and so come back into the override. The blocks still
// come from glibc's own heap, so free needs no override.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

// Set and cleared by the signal handlers. countAllocation and notePresent test it before they
// touch the allocation figures.
std::atomic<bool> g_counting{false};
std::atomic<unsigned long> g_swaps{0};
std::atomic<unsigned long> g_regionCopies{0};
std::atomic<unsigned long> g_copiedPixels{0};
pid_t g_mainThread = 0;

#ifdef PROBE_COUNT_ALLOCATIONS
// Half open: begin is inside and end is not. An empty range, as here by default, contains nothing.
struct AddressRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};
// The executable, and the runtime libraries that only pass a request on (libc, the C++ runtime,
// the unwinder, this probe): an allocation belongs to the first caller outside the latter.
AddressRange g_executable;
std::uintptr_t g_executableBase = 0;
// Filled once by noteObject while the probe starts, then only read. Objects past the eighth are
// left out.
AddressRange g_runtime[8];
int g_runtimeCount = 0;

constexpr int kLibrarySlots = 24;
struct LibraryCount {
    char name[96];
    unsigned long count;
};
LibraryCount g_libraries[kLibrarySlots];
int g_libraryCount = 0;

// Where in our code the allocations come from: the calling address (an offset into the
// executable) of each of the first few distinct callers, for addr2line.
constexpr int kSiteSlots = 32;
// An entry is live only below g_siteCount, so setting that count to 0 forgets every site. Callers
// that come after the table is full are left out here but still count in g_ours.
struct SiteCount {
    std::uintptr_t offset;
    unsigned long count;
};
SiteCount g_sites[kSiteSlots];
int g_siteCount = 0;

void noteSite(std::uintptr_t offset) {
    for (int i = 0; i < g_siteCount; ++i) {
        if (g_sites[i].offset == offset) {
            ++g_sites[i].count;
            return;
        }
    }
    if (g_siteCount < kSiteSlots) {
        g_sites[g_siteCount++] = {offset, 1};
    }
}

unsigned long g_ours = 0;
unsigned long g_others = 0;
// Our allocations since the last present. notePresent folds them into the worst-frame figures and
// starts again from zero, so those made after the last present are in g_ours but in neither frame
// figure.
unsigned long g_oursThisFrame = 0;
unsigned long g_oursWorstFrame = 0;
unsigned long g_framesWithOurs = 0;
// Set while countAllocation does its own work: backtrace and dladdr may allocate, and without the
// flag those calls would be counted or recurse without end.
thread_local bool t_inside = false;

bool contains(const AddressRange& range, std::uintptr_t address) {
    return address >= range.begin && address < range.end;
}

// Callback of dl_iterate_phdr, run once for each loaded object. It takes the span from the lowest
// to the highest address of the object's loadable segments. Returning 0 keeps the iteration going.
int noteObject(dl_phdr_info* info, size_t, void*) {
    std::uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) {
            continue;
        }
        const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        low = begin < low ? begin : low;
        high = begin + header.p_memsz > high ? begin + header.p_memsz : high;
    }
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    // The loader reports the executable first and with an empty name. The test on end lets only
    // the first nameless object take the place; a later one falls through and matches no runtime
    // name.
    if (name[0] == '\0' && g_executable.end == 0) {
        g_executable = {low, high};
        g_executableBase = info->dlpi_addr;
        return 0;
    }
    const char* runtimeNames[] = {"libc.so", "libstdc++", "libgcc_s", "libm.so", "-probe.so"};
    for (const char* runtime : runtimeNames) {
        if (std::strstr(name, runtime) && g_runtimeCount < 8) {
            g_runtime[g_runtimeCount++] = {low, high};
        }
    }
    return 0;
}

// Counts under the file name without its folder. When all the slots are taken a new library is
// dropped, though g_others has already counted it, so the library lines of a report can add up to
// less than allocations_libraries.
void noteLibrary(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    for (int i = 0; i < g_libraryCount; ++i) {
        if (std::strncmp(g_libraries[i].name, name, sizeof g_libraries[i].name - 1) == 0) {
            ++g_libraries[i].count;
            return;
        }
    }
    if (g_libraryCount < kLibrarySlots) {
        // Copies at most 95 characters. The array is static and so starts zeroed, which leaves the
        // last byte as the terminator. The comparison above stops at 95 too, so a longer name
        // still finds its own entry.
        std::strncpy(g_libraries[g_libraryCount].name, name, sizeof g_libraries[0].name - 1);
        g_libraries[g_libraryCount].count = 1;
        ++g_libraryCount;
    }
}

// Walks the stack outwards from the allocation and charges it to the first caller outside the
// runtime ranges. With frames in this probe, then libstdc++, then the executable, the executable
// is charged.
void countAllocation() {
    // The cheap flag is tested first, so that with counting off no system call is made. The thread
    // test keeps the plain, non-atomic counters to one thread.
    if (!g_counting.load(std::memory_order_relaxed) || t_inside ||
        static_cast<pid_t>(syscall(SYS_gettid)) != g_mainThread) {
        return;
    }
    t_inside = true;
    void* frames[32];
    const int depth = backtrace(frames, 32);
    const char* library = "(unknown: no unwind information)";
    bool ours = false;
    // Frame 0 lies in this function itself, so the search starts at its caller.
    for (int i = 1; i < depth; ++i) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(frames[i]);
        bool runtime = false;
        for (int r = 0; r < g_runtimeCount; ++r) {
            runtime = runtime || contains(g_runtime[r], address);
        }
        if (runtime) {
            continue;
        }
        if (contains(g_executable, address)) {
            ours = true;
            // A return address points just after the call, which may already belong to the next
            // source line. One byte less falls inside the call: return address 0x5051 with base
            // 0x4000 gives offset 0x1050.
            noteSite(address - 1 - g_executableBase);
        } else {
            // Libraries are named at the time of the call, so one loaded after the probe started
            // is found too.
            Dl_info info;
            library = dladdr(frames[i], &info) && info.dli_fname ? info.dli_fname
                                                                 : "(unknown: generated code)";
        }
        break;
    }
    if (ours) {
        ++g_ours;
        ++g_oursThisFrame;
    } else {
        ++g_others;
        noteLibrary(library);
    }
    t_inside = false;
}
#endif

// Closes a frame. Both kinds of present come through here before the real call is made. With
// frames of 0, 3 and 1 allocations of ours, the worst frame is 3 and frames_with_ours is 2.
void notePresent() {
#ifdef PROBE_COUNT_ALLOCATIONS
    if (g_counting.load(std::memory_order_relaxed)) {
        g_oursWorstFrame = g_oursThisFrame > g_oursWorstFrame ? g_oursThisFrame : g_oursWorstFrame;
        g_framesWithOurs += g_oursThisFrame > 0 ? 1 : 0;
    }
    g_oursThisFrame = 0;
#endif
}

// Async-signal-safe report writing: no stdio, no allocation.
void writeLine(int fd, const char* key, unsigned long value);
#ifdef PROBE_COUNT_ALLOCATIONS
void writeSite(int fd, std::uintptr_t offset, unsigned long count) {
    char key[32] = "site:0x";
    int at = 7;
    bool started = false;
    for (int shift = 60; shift >= 0; shift -= 4) {
        const int digit = static_cast<int>((offset >> shift) & 0xf);
        // Skips leading zeros but always writes the last digit, so offset 0 gives "site:0x0" and
        // 0x1a2b gives "site:0x1a2b". At most 16 digits follow the 7 characters of prefix, which
        // fits the 32 bytes.
        if (digit || started || shift == 0) {
            key[at++] = "0123456789abcdef"[digit];
            started = true;
        }
    }
    key[at] = '\0';
    writeLine(fd, key, count);
}
#endif
void writeLine(int fd, const char* key, unsigned long value) {
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are written back in reverse: 305 is stored as 5, 0, 3. The
    // loop runs at least once, so that 0 still prints a digit.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    char line[160];
    std::size_t length = 0;
    // The key is cut at 120 characters, which leaves room in the 160 for the space, up to 20
    // digits and the newline. Spaces in the key become underscores, so that each line splits into
    // exactly two fields.
    for (const char* k = key; *k && length < 120; ++k) {
        line[length++] = *k == ' ' ? '_' : *k;
    }
    line[length++] = ' ';
    while (n > 0) {
        line[length++] = digits[--n];
    }
    line[length++] = '\n';
    ssize_t written = write(fd, line, length);
    (void)written;
}

void startCounting(int) {
    g_swaps = 0;
    g_regionCopies = 0;
    g_copiedPixels = 0;
#ifdef PROBE_COUNT_ALLOCATIONS
    g_ours = g_others = g_oursThisFrame = g_oursWorstFrame = g_framesWithOurs = 0;
    for (int i = 0; i < g_libraryCount; ++i) {
        // Only the count is cleared. The name keeps its slot for the next run, and stopCounting
        // skips entries that are still at zero.
        g_libraries[i].count = 0;
    }
    g_siteCount = 0;
#endif
    // Set last, so that nothing is added to the allocation figures while they are being cleared.
    g_counting = true;
}

void stopCounting(int) {
    // Cleared first, so that the allocation figures hold still while they are written.
    g_counting = false;
    const char* path = std::getenv("PRESENT_PROBE_REPORT");
    if (!path) {
        return;
    }
    // Written beside the report and renamed onto it once whole, so that a reader never sees half
    // of it: the report's existence means it is complete.
    char part[4096];
    const std::size_t length = std::strlen(path);
    // sizeof ".part" includes the terminating zero, so the longest path accepted is 4090
    // characters. The second copy below brings that zero along.
    if (length + sizeof ".part" > sizeof part) {
        return;
    }
    std::memcpy(part, path, length);
    std::memcpy(part + length, ".part", sizeof ".part");
    const int fd = open(part, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return;
    }
    writeLine(fd, "swaps", g_swaps);
    writeLine(fd, "region_copies", g_regionCopies);
    writeLine(fd, "copied_pixels", g_copiedPixels);
#ifdef PROBE_COUNT_ALLOCATIONS
    writeLine(fd, "allocations_ours", g_ours);
    writeLine(fd, "allocations_ours_worst_frame", g_oursWorstFrame);
    writeLine(fd, "frames_with_ours", g_framesWithOurs);
    writeLine(fd, "allocations_libraries", g_others);
    for (int i = 0; i < g_libraryCount; ++i) {
        if (g_libraries[i].count > 0) {
            char key[120] = "library:";
            std::size_t at = std::strlen(key);
            for (const char* c = g_libraries[i].name; *c && at + 1 < sizeof key; ++c) {
                key[at++] = *c;
            }
            key[at] = '\0';
            writeLine(fd, key, g_libraries[i].count);
        }
    }
    for (int i = 0; i < g_siteCount; ++i) {
        writeSite(fd, g_sites[i].offset, g_sites[i].count);
    }
#endif
    close(fd);
    rename(part, path);
}

// Runs when the preload is loaded, before main, on the thread that becomes the main one. The
// address ranges and the unwinder must be ready before counting can begin, so the signal handlers
// and the start from the environment come last.
__attribute__((constructor)) void startProbe() {
    g_mainThread = static_cast<pid_t>(syscall(SYS_gettid));
#ifdef PROBE_COUNT_ALLOCATIONS
    dl_iterate_phdr(noteObject, nullptr);
    void* warm[4];
    t_inside = true;
    backtrace(warm, 4);  // loads the unwinder now, not inside a counted allocation
    t_inside = false;
#endif
    signal(SIGUSR1, startCounting);
    signal(SIGUSR2, stopCounting);
    if (std::getenv("PRESENT_PROBE_FROM_START")) {
        startCounting(0);
    }
}

using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);
CopySubBuffer g_realCopySubBuffer = nullptr;

void countedCopySubBuffer(void* display, unsigned long drawable, int x, int y, int w, int h) {
    g_regionCopies.fetch_add(1, std::memory_order_relaxed);
    // The cast comes before the multiplication, so the product is formed as unsigned long and not
    // as int. A copy of 1920 x 1080 adds 2073600.
    g_copiedPixels.fetch_add(static_cast<unsigned long>(w) * h, std::memory_order_relaxed);
    notePresent();
    g_realCopySubBuffer(display, drawable, x, y, w, h);
}

}  // namespace

extern "C" {

void SDL_GL_SwapWindow(void* window) {
    using Swap = void (*)(void*);
    // RTLD_NEXT finds the next definition after this library, which is SDL's own; a plain lookup
    // could find this function again. The static keeps the result, so the search is made once.
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    g_swaps.fetch_add(1, std::memory_order_relaxed);
    notePresent();
    real(window);
}

void* SDL_GL_GetProcAddress(const char* name) {
    using Lookup = void* (*)(const char*);
    static Lookup real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress"));
    void* function = real(name);
    if (std::strcmp(name, "glXCopySubBufferMESA") == 0 && std::getenv("PRESENT_PROBE_NO_REGIONS")) {
        return nullptr;  // as a driver without region presents
    }
    if (function && std::strcmp(name, "glXCopySubBufferMESA") == 0) {
        // Stored before the wrapper is handed out, so the wrapper has a real function to call.
        g_realCopySubBuffer = reinterpret_cast<CopySubBuffer>(function);
        return reinterpret_cast<void*>(countedCopySubBuffer);
    }
    return function;
}

#ifdef PROBE_COUNT_ALLOCATIONS
// Like the other overrides, it counts the request before it is met, so a failed allocation counts
// as well.
void* malloc(size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}
// Every call counts as one allocation, whether the block grows, shrinks or stays in place.
void* realloc(void* p, size_t size) {
    countAllocation();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    countAllocation();
    void* p = __libc_memalign(alignment, size);
    // posix_memalign reports failure by its return value, and leaves *out as it was.
    if (!p) {
        return 12;  // ENOMEM
    }
    *out = p;
    return 0;
}
#endif
}
