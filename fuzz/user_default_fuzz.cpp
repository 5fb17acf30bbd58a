// Fuzz harness: the user-defaults store over an arbitrary file. Load, read, set, flush, reload:
// a rejected file is kept aside byte for byte, every accepted entry survives the flush exactly,
// and a value set by the program reads back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include <tinyxml2.h>

#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCUserDefault.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "user_default_fuzz: %s\n", what);
        std::abort();
    }
}

// The folder of the store, once per process: $XDG_DATA_HOME points at a private folder, removed
// when the process ends normally.
const std::string& storeFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/user-default-fuzz-XXXXXX";
        check(mkdtemp(pattern) != nullptr, "no temporary folder");
        setenv("XDG_DATA_HOME", pattern, 1);
        static std::string root;
        root = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        });
        const std::string path = std::string(pattern) + "/velorin-lighting/";
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// The names of the root's child elements, as the store's own parse would see them.
std::map<std::string, int> keysOf(const std::string& content) {
    std::map<std::string, int> keys;
    tinyxml2::XMLDocument document(false, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(content.data(), content.size()) == tinyxml2::XML_SUCCESS &&
        document.RootElement() != nullptr) {
        for (const tinyxml2::XMLElement* entry = document.RootElement()->FirstChildElement(); entry;
             entry = entry->NextSiblingElement()) {
            keys[entry->Name()] = 1;
        }
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = storeFolder();
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first bytes give the program's own value; the rest is the file.
    const std::size_t valueLength = size > 0 ? data[0] % 16 : 0;
    std::string value = input.substr(size > 0 ? 1 : 0, valueLength);
    for (char& c : value) {
        c = c == '\0' ? ' ' : c;  // a value with NUL is refused by contract
    }
    const std::string content = input.substr(std::min(size, 1 + valueLength));
    const std::string file = folder + "UserDefault.xml";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    cc::CCUserDefault::purgeSharedUserDefault();
    cc::CCFileUtils::purgeFileUtils();
    cc::CCUserDefault* store = cc::CCUserDefault::sharedUserDefault();
    std::map<std::string, std::string> before;
    for (const auto& key : keysOf(content)) {
        const std::string stored = store->getStringForKey(key.first.c_str(), "\x01unset");
        if (stored != "\x01unset") {
            before[key.first] = stored;
        }
    }
    store->getBoolForKey("seen_info", false);
    store->setStringForKey("fuzz_value", value);
    // The store refuses a value that would take it past the 64 KiB a load accepts; a file that
    // was read holds values that fit, and written back each byte takes at most five ("&#61;"),
    // so a value of at most 15 bytes is refused only beside a file of more than a fifth of that.
    const bool valueSet = store->getStringForKey("fuzz_value", "\x01unset") == value;
    check(valueSet || content.size() * 5 + 256 > 64 * 1024, "a set value reads back");
    check(store->flush(), "flush fails in a writable folder");

    const bool keptAside = fs::exists(file + ".corrupt");
    if (keptAside) {
        check(readFile(file + ".corrupt") == content, "the rejected file is kept byte for byte");
        check(before.empty(), "a rejected file gave values");
    }
    cc::CCUserDefault::purgeSharedUserDefault();
    store = cc::CCUserDefault::sharedUserDefault();
    check(!valueSet || store->getStringForKey("fuzz_value", "\x01unset") == value,
          "the set value survives the flush");
    for (const auto& entry : before) {
        if (entry.first == "fuzz_value") {
            continue;
        }
        check(store->getStringForKey(entry.first.c_str(), "\x01unset") == entry.second,
              "an accepted entry survives the flush exactly");
    }
    cc::CCUserDefault::purgeSharedUserDefault();
    return 0;
}
