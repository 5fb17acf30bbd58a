// libcurl on Windows: linked, as the program's DLLs beside it are found at launch anyway; the
// table holds the linked functions.
#include "platform/HttpLibrary.h"

#include <mutex>

namespace cc {

namespace {

std::mutex s_mutex;
bool s_loaded = false;  // guarded by s_mutex
HttpLibrary s_table;    // filled once, under s_mutex

}  // namespace

const HttpLibrary* LoadHttpLibrary(std::string* error) {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_loaded) {
        return &s_table;
    }
    HttpLibrary table;
    table.global_init = &curl_global_init;
    table.easy_init = &curl_easy_init;
    table.easy_setopt = &curl_easy_setopt;
    table.easy_getinfo = &curl_easy_getinfo;
    table.easy_perform = &curl_easy_perform;
    table.easy_cleanup = &curl_easy_cleanup;
    table.easy_strerror = &curl_easy_strerror;
    table.multi_init = &curl_multi_init;
    table.multi_add_handle = &curl_multi_add_handle;
    table.multi_remove_handle = &curl_multi_remove_handle;
    table.multi_perform = &curl_multi_perform;
    table.multi_poll = &curl_multi_poll;
    table.multi_wakeup = &curl_multi_wakeup;
    table.multi_info_read = &curl_multi_info_read;
    table.multi_cleanup = &curl_multi_cleanup;
    table.url = &curl_url;
    table.url_set = &curl_url_set;
    table.url_get = &curl_url_get;
    table.url_cleanup = &curl_url_cleanup;
    table.free = &curl_free;
    const CURLcode initialised = table.global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) {
        *error = std::string("Could not set libcurl up: curl_global_init failed: ") +
                 curl_easy_strerror(initialised);
        return nullptr;
    }
    s_table = table;
    s_loaded = true;
    return &s_table;
}

void SetHttpLibraryFileForTesting(const std::string&) {
    // Linked here: there is no file to point elsewhere.
}

}  // namespace cc
