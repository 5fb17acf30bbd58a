// Reading a table's rules: the manifest through nlohmann-json, each key checked against the
// contract, or the demo's rules for a folder of the demo's four maps.
#include "lighting/TableManifest.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "engine/base/QuotedText.h"
#include "lighting/SceneRules.h"

namespace {

using nlohmann::json;

// The order is shared with the gains and names in DemoTableManifest: the first two become sliders,
// the last two flashers.
const char* const DEMO_MAP_FILES[4] = {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"};

// Thrown by the parse callback when the document nests deeper than the bound, so that nothing
// deeper is ever built.
struct TooDeep {};

// A value as it may be quoted in a problem: at most 60 characters.
std::string shown(const std::string& text) {
    return cc::QuotedText(text, 60);
}

// The library's message without its prefix ("[json.exception...] parse error at line 1, column
// 2: "), control characters shown as '?'.
std::string errorDetail(const nlohmann::json::exception& error, const char* after) {
    // The first cut goes past the bracketed prefix, the second past the first ": " that follows
    // the given marker. If either is not found, the text is kept from the last place that was, so
    // a changed wording of the library still gives a message.
    std::string detail = error.what();
    std::size_t start = detail.find("] ");
    start = start == std::string::npos ? 0 : start + 2;
    if (*after != '\0') {
        const std::size_t at = detail.find(after, start);
        const std::size_t colon = at == std::string::npos ? at : detail.find(": ", at);
        start = colon == std::string::npos ? start : colon + 2;
    }
    // Takes at most 300 bytes of the message, since the library may quote parts of the document in
    // it.
    return cc::QuotedText(detail.substr(start, 300));
}

// The line and column (both from 1) of a byte offset, for syntax errors.
void lineAndColumn(const std::string& text, std::size_t offset, std::size_t* line,
                   std::size_t* column) {
    *line = 1;
    *column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++*line;
            *column = 1;
        } else {
            ++*column;
        }
    }
}

// Gathers problems instead of stopping at the first, so that one reading of a manifest can report
// several mistakes. The typed readers leave the target as it was when the key is absent or its
// value is refused, which is why callers set defaults before they call.
class MANIFEST_CHECK {
public:
    MANIFEST_CHECK(const std::string& path, std::vector<std::string>* problems)
        : m_path(path), m_problems(problems) {}

    void problem(const std::string& where, const std::string& reason) {
        // An empty place means the document itself. Otherwise a line reads like "<path>: layer 2
        // ('gi'): 'gain' must be a number".
        m_problems->push_back(m_path + ": " + (where.empty() ? "" : where + ": ") + reason);
        m_failed = true;
    }
    bool failed() const { return m_failed; }

    // A number within [low, high]; absent keeps *value.
    void number(const json& object, const char* key, const std::string& where, double low,
                double high, float* value) {
        const auto found = object.find(key);
        // Absence is not a problem here; a caller that needs the key checks for that itself.
        if (found == object.end()) {
            return;
        }
        if (!found->is_number()) {
            problem(where, std::string("'") + key + "' must be a number");
            return;
        }
        const double read = found->get<double>();
        // Both bounds are allowed values. A NaN would compare false with each of them, so
        // finiteness is tested on its own.
        if (!std::isfinite(read) || read < low || read > high) {
            char range[96];
            std::snprintf(range, sizeof range, "'%s' must be from %g to %g", key, low, high);
            problem(where, range);
            return;
        }
        *value = static_cast<float>(read);
    }

    // A string; absent keeps *value. Returns whether the key was there (and a string).
    bool string(const json& object, const char* key, const std::string& where, std::string* value) {
        const auto found = object.find(key);
        if (found == object.end()) {
            // False stands for an absent key and for a wrong type alike. Only the second has been
            // reported, so callers with a required key look it up again to tell the two apart.
            return false;
        }
        if (!found->is_string()) {
            problem(where, std::string("'") + key + "' must be a string");
            return false;
        }
        *value = found->get<std::string>();
        return true;
    }

    void boolean(const json& object, const char* key, const std::string& where, bool* value) {
        const auto found = object.find(key);
        if (found == object.end()) {
            return;
        }
        if (!found->is_boolean()) {
            problem(where, std::string("'") + key + "' must be true or false");
            return;
        }
        *value = found->get<bool>();
    }

    void onlyKeys(const json& object, const std::string& where,
                  std::initializer_list<const char*> allowed) {
        // Goes through the whole object and reports each stranger, so that a misspelt optional key
        // such as "gian" is not silently passed over with its default in force.
        for (auto item = object.begin(); item != object.end(); ++item) {
            bool known = false;
            for (const char* key : allowed) {
                known = known || item.key() == key;
            }
            if (!known) {
                problem(where, "unknown key '" + shown(item.key()) + "'");
            }
        }
    }

private:
    std::string m_path;
    std::vector<std::string>* m_problems;
    // Kept apart from the list, which belongs to the caller and may already hold problems from
    // elsewhere.
    bool m_failed = false;
};

// A map's file: a relative path inside the table's folder.
std::string fileProblem(const std::string& file) {
    // The checks run in order and the first that fails gives the answer; an empty result means the
    // path is accepted. Only the text is judged, not whether the file exists.
    if (file.empty()) {
        return "'file' is empty";
    }
    // A leading '/' would make the path absolute. Backslashes and colons are refused on every
    // platform, as they can mean folders and drives on Windows.
    if (file[0] == '/' || file.find('\\') != std::string::npos ||
        file.find(':') != std::string::npos) {
        return "'file' must be a path inside the table's folder, with '/' between folders";
    }
    std::size_t start = 0;
    // The comparison includes the size itself so that a trailing slash is caught: "maps/" gives
    // the part "maps", then an empty part at position 5, and is refused. "a/b" gives "a" and "b"
    // and ends with start at 4.
    while (start <= file.size()) {
        const std::size_t end = std::min(file.find('/', start), file.size());
        const std::string part = file.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return "'file' must be a path inside the table's folder (no empty, '.' or '..' parts)";
        }
        start = end + 1;
    }
    // Read as unsigned, because the bytes of UTF-8 letters could otherwise be negative and count
    // as control characters.
    for (unsigned char c : file) {
        if (c < 0x20 || c == 0x7F) {
            return "'file' holds a control character";
        }
    }
    return "";
}

// Goes on after most problems, so the rule may be half filled when it returns; it counts only if
// the check has not failed. Reading stops early only for a layer that is not an object or has no
// usable kind.
void readLayer(const json& layer, std::size_t index, MANIFEST_CHECK& check,
               TABLE_LAYER_RULE* rule) {
    // People count layers from 1, so index 0 is called "layer 1". Once a name is read it is added,
    // and later problems of the layer carry both.
    std::string where = "layer " + std::to_string(index + 1);
    if (!layer.is_object()) {
        check.problem(where, "must be an object");
        return;
    }
    if (check.string(layer, "name", where, &rule->name)) {
        where += " ('" + shown(rule->name) + "')";
    }
    // Catches an absent name and an empty one alike.
    if (rule->name.empty()) {
        check.problem(where, "needs a 'name'");
    }
    if (check.string(layer, "file", where, &rule->file)) {
        const std::string problem = fileProblem(rule->file);
        if (!problem.empty()) {
            check.problem(where, problem);
        }
    } else if (layer.find("file") == layer.end()) {
        // Reached only when the key is absent; a file of the wrong type has already been reported
        // by the string reader.
        check.problem(where, "needs a 'file'");
    }
    std::string kind;
    if (!check.string(layer, "kind", where, &kind)) {
        if (layer.find("kind") == layer.end()) {
            check.problem(where, "needs a 'kind' (slider, constant or flasher)");
        }
        // Without a kind there is no telling which other keys belong, so nothing further is
        // checked.
        return;
    }
    // Read before the kinds part, because each of them takes a gain.
    check.number(layer, "gain", where, 0.0, 1000.0, &rule->gain);
    if (kind == "slider") {
        rule->kind = TABLE_LAYER_RULE::Kind::Slider;
        // Must come before the number is read, which leaves this value in place when the manifest
        // gives no start.
        rule->start = INITIAL_SLIDER_VALUE;
        check.onlyKeys(layer, where, {"name", "file", "kind", "gain", "start", "squared"});
        check.number(layer, "start", where, 0.0, 1.0, &rule->start);
        check.boolean(layer, "squared", where, &rule->squared);
    } else if (kind == "constant") {
        rule->kind = TABLE_LAYER_RULE::Kind::Constant;
        check.onlyKeys(layer, where, {"name", "file", "kind", "gain", "level"});
        check.number(layer, "level", where, 0.0, 1.0, &rule->level);
    } else if (kind == "flasher") {
        rule->kind = TABLE_LAYER_RULE::Kind::Flasher;
        // Defaults for both ramp steps, kept when the manifest leaves them out.
        rule->rise = RISE_PER_FRAME;
        rule->fall = FALL_PER_FRAME;
        check.onlyKeys(layer, where,
                       {"name", "file", "kind", "gain", "regions", "key", "rise", "fall"});
        // Unlike gain, start and level, the two ramp steps may not be 0.
        check.number(layer, "rise", where, 0.001, 1.0, &rule->rise);
        check.number(layer, "fall", where, 0.001, 1.0, &rule->fall);
        // Set once the regions or the key have a problem of their own, so that the check at the
        // end does not add that the flasher has nothing to fire it.
        bool firingProblem = false;
        const auto regions = layer.find("regions");
        if (regions != layer.end()) {
            if (!regions->is_array()) {
                check.problem(where, "'regions' must be a list of \"left\", \"middle\", \"right\"");
                firingProblem = true;
            } else {
                for (const json& region : *regions) {
                    // A non-string becomes an empty name, which matches no region and is reported
                    // below.
                    const std::string name = region.is_string() ? region.get<std::string>() : "";
                    bool* flag = name == "left"     ? &rule->regionLeft
                                 : name == "middle" ? &rule->regionMiddle
                                 : name == "right"  ? &rule->regionRight
                                                    : nullptr;
                    // Must run before the flag is set further down; afterwards a region named for
                    // the first time would look like a repeat.
                    firingProblem = firingProblem || flag == nullptr || *flag;
                    if (flag == nullptr) {
                        check.problem(where,
                                      "'regions' holds " +
                                          (region.is_string() ? "'" + shown(name) + "'"
                                                              : std::string("a non-string")) +
                                          "; only \"left\", \"middle\" and \"right\" are "
                                          "regions");
                    } else if (*flag) {
                        check.problem(where, "'regions' names '" + name + "' twice");
                    } else {
                        *flag = true;
                    }
                }
            }
        }
        std::string key;
        // The string reader below reports this case but returns the same false as for an absent
        // key, so it is noted here first.
        firingProblem = firingProblem || (layer.contains("key") && !layer["key"].is_string());
        if (check.string(layer, "key", where, &key)) {
            // Any length but one byte gives 0, which is no letter or digit and so is refused. That
            // covers an empty key, "ab", and a letter such as "é" that takes two bytes in UTF-8.
            const unsigned char c = key.size() == 1 ? static_cast<unsigned char>(key[0]) : 0;
            // The bound to ASCII keeps the answer the same in every locale.
            if (c < 0x80 && std::isalnum(c)) {
                // Stored in lower case to match PressKey, which folds typed capitals the same way.
                rule->key = static_cast<char>(std::tolower(c));
            } else {
                check.problem(where,
                              "'key' must be a single letter or digit, not '" + shown(key) + "'");
                firingProblem = true;
            }
        }
        // An empty 'regions' list with no key ends here too: it is a valid list, but it sets no
        // flag.
        if (!rule->regionLeft && !rule->regionMiddle && !rule->regionRight && rule->key == 0 &&
            !firingProblem) {
            check.problem(where, "a flasher needs 'regions' or a 'key' to fire it");
        }
    } else {
        check.problem(where, "unknown kind '" + shown(kind) + "' (slider, constant or flasher)");
        // With the kind unknown, the keys of all three kinds are let through, so that only keys no
        // kind has are reported beside it.
        check.onlyKeys(layer, where,
                       {"name", "file", "kind", "gain", "start", "squared", "level", "regions",
                        "key", "rise", "fall"});
    }
}

}  // namespace

// True only if no problem at all was found. On false the manifest has been reset and may hold some
// of the layers, so the caller must not use it.
bool ParseTableManifest(const std::string& text, const std::string& path, TABLE_MANIFEST* manifest,
                        std::vector<std::string>* problems) {
    MANIFEST_CHECK check(path, problems);
    *manifest = TABLE_MANIFEST();
    // Tested before parsing, so that an oversized text costs no work.
    if (text.size() > TABLE_MANIFEST_MAX_BYTES) {
        check.problem("", "larger than " + std::to_string(TABLE_MANIFEST_MAX_BYTES / 1024) +
                              " KiB; a manifest is a few lines of text");
        return false;
    }
    json document;
    try {
        // Bounded nesting: the callback sees each value's depth before it is kept.
        document = json::parse(text, [](int depth, json::parse_event_t, json&) {
            if (depth > TABLE_MANIFEST_MAX_DEPTH) {
                throw TooDeep();
            }
            // True tells the parser to keep the value; nothing is filtered out, the callback only
            // watches the depth.
            return true;
        });
    } catch (const json::parse_error& error) {
        std::size_t line = 0, column = 0;
        // The library counts bytes from 1, so byte 3 is offset 2. Zero is kept as it is, because
        // subtracting from it would wrap round to a huge offset.
        lineAndColumn(text, error.byte == 0 ? 0 : error.byte - 1, &line, &column);
        // The library's own position is cut from its message, since the line and column are
        // already given here.
        check.problem("", "syntax error at line " + std::to_string(line) + ", column " +
                              std::to_string(column) + ": " + errorDetail(error, "column "));
        return false;
    } catch (const TooDeep&) {
        check.problem("",
                      "nested deeper than " + std::to_string(TABLE_MANIFEST_MAX_DEPTH) + " levels");
        return false;
    } catch (const json::exception& error) {
        // This handler takes the base class of the library's exceptions and has to stay after the
        // one for syntax errors, or those would lose their line and column.
        check.problem("", "cannot be read: " + errorDetail(error, ""));
        return false;
    }
    // A bare list or number is valid JSON too, and the key lookups below need an object.
    if (!document.is_object()) {
        check.problem("", "must be an object with a 'layers' list");
        return false;
    }
    check.onlyKeys(document, "", {"name", "gamma", "layers"});
    check.string(document, "name", "", &manifest->name);
    check.number(document, "gamma", "", 0.01, 10.0, &manifest->gamma);
    const auto layers = document.find("layers");
    // The order of the tests matters: the iterator may only be followed once it is known not to be
    // the end.
    if (layers == document.end() || !layers->is_array() || layers->empty()) {
        check.problem("", "needs a 'layers' list with at least one layer");
        return false;
    }
    // Refused as a whole before a layer is read, rather than cut to the first ones.
    if (layers->size() > TABLE_MAX_LAYERS) {
        check.problem("", "has " + std::to_string(layers->size()) + " layers; at most " +
                              std::to_string(TABLE_MAX_LAYERS) + " are shown");
        return false;
    }
    std::set<std::string> names;
    for (std::size_t i = 0; i < layers->size(); ++i) {
        TABLE_LAYER_RULE rule;
        readLayer((*layers)[i], i, check, &rule);
        // The insertion fails when the name is already there. Empty names are left out, as
        // readLayer has reported them. The comparison is exact, so "Env" and "env" are two names.
        if (!rule.name.empty() && !names.insert(rule.name).second) {
            check.problem("layer " + std::to_string(i + 1),
                          "the name '" + shown(rule.name) + "' is used by an earlier layer");
        }
        // Added even when it has problems; the failed check then turns the whole manifest down.
        manifest->layers.push_back(rule);
    }
    return !check.failed();
}

// Built in code without going through the parser, so the values here must keep the contract by
// themselves.
TABLE_MANIFEST DemoTableManifest() {
    TABLE_MANIFEST manifest;
    manifest.name = "Velorin demo table";
    const float gains[4] = {ENV_GAIN, GI_GAIN, FLASHER_GAIN, FLASHER_GAIN};
    const char* const names[4] = {"env", "gi", "flasher 1", "flasher 2"};
    for (int i = 0; i < 4; ++i) {
        TABLE_LAYER_RULE rule;
        rule.name = names[i];
        rule.file = DEMO_MAP_FILES[i];
        rule.gain = gains[i];
        // Set for all four layers, though Update uses the ramp steps of flashers only.
        rule.rise = RISE_PER_FRAME;
        rule.fall = FALL_PER_FRAME;
        if (i < 2) {
            rule.kind = TABLE_LAYER_RULE::Kind::Slider;
            rule.start = INITIAL_SLIDER_VALUE;
            rule.squared = true;
        } else {
            // A press in the middle third fires both; the left third the first, the right the
            // second.
            rule.kind = TABLE_LAYER_RULE::Kind::Flasher;
            // Layer 2 ends with left and middle, layer 3 with right and middle. No keys are given.
            rule.regionMiddle = true;
            (i == 2 ? rule.regionLeft : rule.regionRight) = true;
        }
        manifest.layers.push_back(rule);
    }
    return manifest;
}

// The demo's rules stand in only when there is no manifest at all. One that exists but cannot be
// used is a failure, so a broken manifest never turns into the demo table.
bool ReadTableManifest(const std::string& folder, TABLE_MANIFEST* manifest,
                       std::vector<std::string>* problems) {
    const std::string path = folder + "/" + TABLE_MANIFEST_FILE;
    std::error_code error;
    // The form with an error code does not throw. It follows symbolic links, so a link to a
    // regular file is accepted.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        // No manifest: the demo's four maps make a table with the demo's rules.
        std::string missing;
        // Looks for all four before giving up, so that the problem lists each missing file, as in
        // "gi.exr, flasher_2.exr".
        for (const char* file : DEMO_MAP_FILES) {
            if (!std::filesystem::exists(folder + "/" + file, error)) {
                missing += missing.empty() ? file : std::string(", ") + file;
            }
        }
        if (!missing.empty()) {
            problems->push_back(folder + ": no " + TABLE_MANIFEST_FILE +
                                ", and not the demo's four maps (missing " + missing + ")");
            return false;
        }
        *manifest = DemoTableManifest();
        return true;
    }
    // Also met when the status could not be read for another reason, such as a folder without
    // permission. A named pipe stops here too, before opening it could block.
    if (status.type() != std::filesystem::file_type::regular) {
        problems->push_back(path + ": not a regular file");
        return false;
    }
    // Binary mode keeps line ends untranslated, so the bytes counted are those of the file.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        problems->push_back(path + ": cannot be read");
        return false;
    }
    // One byte beyond the bound tells a manifest that is too large.
    std::string text(TABLE_MANIFEST_MAX_BYTES + 1, '\0');
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read with the end and fail flags set, which is the
    // normal case. The count gives the true length, and only the bad flag is taken as an error.
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (file.bad()) {
        problems->push_back(path + ": cannot be read");
        return false;
    }
    // A text that filled the extra byte is one over the bound and is turned down there.
    return ParseTableManifest(text, path, manifest, problems);
}
