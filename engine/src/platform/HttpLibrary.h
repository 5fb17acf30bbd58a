// The libcurl functions the HTTP client uses, reached through one table. On Linux the library is
// not linked: it is opened on the first call of LoadHttpLibrary (the HTTP client's worker makes
// it when its first request comes), so the program's start-up never loads it and the ~30
// libraries it brings along. On Windows the table holds the linked functions.
#pragma once

#include <string>

#include <curl/curl.h>

namespace cc {

struct HttpLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_free) free = nullptr;
};

// The table, with curl_global_init done, loaded on the first successful call; every later call
// returns the same table at once. Null when the library or one of its functions cannot be had,
// with *error naming the library and the reason; a later call tries again. Any thread; a call
// waits while another thread loads. The table and the library stay until the process ends.
const HttpLibrary* LoadHttpLibrary(std::string* error);

// Tests only: the file the next load opens in place of libcurl's ("" restores it), and the table
// forgotten so that the next call loads again. Never while a client is running.
void SetHttpLibraryFileForTesting(const std::string& file);

}  // namespace cc
