// libcurl on Linux, opened when the HTTP client's first request is made instead of at launch: the
// program does not link it, so the dynamic loader neither maps it and its ~30 dependencies before
// main nor searches them for every symbol the GL driver looks up while the window is made.
#include "platform/HttpLibrary.h"

#include <mutex>

#include <dlfcn.h>

namespace cc {

namespace {

// The soname the library's users are built against (the Debian package depends on its package).
const char* const CURL_LIBRARY = "libcurl.so.4";

struct LoaderState {
    std::mutex mutex;
    std::string file = CURL_LIBRARY;  // guarded by mutex
    bool loaded = false;              // guarded by mutex; while true, `table` does not change
    HttpLibrary table;
};

LoaderState& loaderState() {
    static LoaderState state;
    return state;
}

std::string lastLoaderError() {
    const char* text = dlerror();
    return text ? text : "unknown reason";
}

template <typename Function>
bool bind(void* handle, const char* name, Function* slot) {
    dlerror();  // a null symbol is told from a failed look-up by dlerror alone
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        return false;
    }
    *slot = reinterpret_cast<Function>(symbol);
    return true;
}

// Every function of the table, or false at the first that is missing (dlerror says which).
bool bindAll(void* handle, HttpLibrary* table) {
#define VELORIN_BIND_CURL(member) bind(handle, "curl_" #member, &table->member)
    return VELORIN_BIND_CURL(global_init) && VELORIN_BIND_CURL(easy_init) &&
           VELORIN_BIND_CURL(easy_setopt) && VELORIN_BIND_CURL(easy_getinfo) &&
           VELORIN_BIND_CURL(easy_perform) && VELORIN_BIND_CURL(easy_cleanup) &&
           VELORIN_BIND_CURL(easy_strerror) && VELORIN_BIND_CURL(multi_init) &&
           VELORIN_BIND_CURL(multi_add_handle) && VELORIN_BIND_CURL(multi_remove_handle) &&
           VELORIN_BIND_CURL(multi_perform) && VELORIN_BIND_CURL(multi_poll) &&
           VELORIN_BIND_CURL(multi_wakeup) && VELORIN_BIND_CURL(multi_info_read) &&
           VELORIN_BIND_CURL(multi_cleanup) && VELORIN_BIND_CURL(url) &&
           VELORIN_BIND_CURL(url_set) && VELORIN_BIND_CURL(url_get) &&
           VELORIN_BIND_CURL(url_cleanup) && VELORIN_BIND_CURL(free);
#undef VELORIN_BIND_CURL
}

}  // namespace

const HttpLibrary* LoadHttpLibrary(std::string* error) {
    LoaderState& state = loaderState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.loaded) {
        return &state.table;
    }
    const std::string prefix = "Could not load " + state.file + ": ";
    // RTLD_LOCAL: its symbols never take part in the look-ups of libraries loaded later. A handle
    // that fails below is kept open, not closed: what the library has started (its TLS
    // libraries' set-up) is not undone mid-run, and the next attempt gets the same handle.
    void* handle = dlopen(state.file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        *error = prefix + lastLoaderError();
        return nullptr;
    }
    HttpLibrary table;
    if (!bindAll(handle, &table)) {
        *error = prefix + lastLoaderError();
        return nullptr;
    }
    const CURLcode initialised = table.global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) {
        *error = prefix + "curl_global_init failed: " + table.easy_strerror(initialised);
        return nullptr;
    }
    state.table = table;
    state.loaded = true;
    return &state.table;
}

void SetHttpLibraryFileForTesting(const std::string& file) {
    LoaderState& state = loaderState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.file = file.empty() ? CURL_LIBRARY : file;
    state.loaded = false;
}

}  // namespace cc
