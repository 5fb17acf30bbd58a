// Fuzz harness: a table's manifest from arbitrary bytes. Reading never crashes or grows without
// bound; an accepted manifest holds only values inside the contract's ranges, and a refused one
// names at least one problem, each as a line about the manifest's file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lighting/TableManifest.h"

namespace {

// Each input is parsed once, then the verdict, the problem list and the manifest are held against
// each other. Problem lines are checked on either verdict; a refused input ends there, while an
// accepted one goes on to the manifest's own values and then to each layer. A failed check prints
// its reason and aborts, which libFuzzer reports as a crash.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "table_manifest_fuzz: %s\n", what);
        std::abort();
    }
}

// Both ends belong to the range, so a gain of 0 or a level of 1 passes; NaN and the infinities
// fail.
bool within(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The length is passed along, so NUL bytes in the input reach the parser instead of ending the
    // text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = "/fuzz/table.json";
    TABLE_MANIFEST manifest;
    std::vector<std::string> problems;
    const bool accepted = ParseTableManifest(text, path, &manifest, &problems);
    for (const std::string& problem : problems) {
        // A backward search from position 0 can match only at the start, which makes this a prefix
        // test.
        check(problem.rfind(path + ": ", 0) == 0, "a problem does not name the manifest");
        check(problem.find('\n') == std::string::npos, "a problem spans lines");
        check(problem.size() < 1024, "a problem line is unbounded");
    }
    if (!accepted) {
        check(!problems.empty(), "refused without a problem");
        return 0;
    }
    check(problems.empty(), "accepted with problems");
    check(!manifest.layers.empty() && manifest.layers.size() <= TABLE_MAX_LAYERS,
          "accepted layer count out of bounds");
    check(within(manifest.gamma, 0.01f, 10.0f), "gamma out of range");
    for (const TABLE_LAYER_RULE& layer : manifest.layers) {
        check(!layer.name.empty() && !layer.file.empty(), "a layer without name or file");
        // Slashes at both ends let one search find a ".." component anywhere: "../a" becomes
        // "/../a/" and is caught, while "a..b" passes.
        const std::string wrapped = "/" + layer.file + "/";
        check(layer.file[0] != '/' && wrapped.find("/../") == std::string::npos,
              "a file outside the table's folder");
        check(within(layer.gain, 0.0f, 1000.0f), "gain out of range");
        check(within(layer.start, 0.0f, 1.0f) && within(layer.level, 0.0f, 1.0f),
              "a level out of range");
        check(within(layer.rise, 0.001f, 1.0f) && within(layer.fall, 0.001f, 1.0f),
              "a ramp out of range");
        if (layer.kind == TABLE_LAYER_RULE::Kind::Flasher) {
            check(layer.regionLeft || layer.regionMiddle || layer.regionRight || layer.key != 0,
                  "a flasher that nothing fires");
        }
    }
    return 0;
}
