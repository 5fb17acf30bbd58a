// Command line and the work of generating every asset folder and table, spread over threads: one
// job per folder and one per table layer.
#include "generator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "image_io.h"
#include "light_maps.h"
#include "sample_table.h"
#include "shell/AssetHeights.h"
#include "ui_assets.h"

namespace assettool {

namespace fs = std::filesystem;

// Built once, on first use, and then shared. It keeps the table's descending order, which
// generateAssets relies on to queue the tallest folder first.
const std::vector<int>& assetFolderHeights() {
    static const std::vector<int> heights(std::begin(ASSET_HEIGHTS), std::end(ASSET_HEIGHTS));
    return heights;
}

// The heights and limits are put in from the constants that parseCommandLine checks against, so
// the help cannot drift from what is accepted.
std::string usageText() {
    std::string heights;
    for (int height : assetFolderHeights()) {
        heights += (heights.empty() ? "" : " ") + std::to_string(height);
    }
    return "usage: asset-tool [--out DIR] [--only HEIGHT]... [--preview DIR] [--threads N]\n"
           "                  [--sample-table DIR] [--table-layers N --table-out DIR\n"
           "                  [--table-height H]]\n"
           "  --out DIR       folder that receives one sub-folder per height, icons/ and site/\n"
           "  --only HEIGHT   make only this height's folder (repeatable); one of\n"
           "                  " +
           heights +
           "\n"
           "  --preview DIR   also write offline mixes of the light maps (start levels and each\n"
           "                  flasher at its peak) as PNG files into DIR; with --sample-table\n"
           "                  also the sample table at its start and with every flasher lit\n"
           "  --threads N     worker threads (default: one per core)\n"
           "  --sample-table DIR\n"
           "                  write the sample table: the demo table's 16 lights baked one by\n"
           "                  one at the 1080 folder's size, and its manifest table.json\n"
           "  --table-layers N --table-out DIR [--table-height H]\n"
           "                  write a table of N layers (1 to " +
           std::to_string(MAX_TABLE_LAYERS) +
           ") derived from the sample table's\n"
           "                  lights into DIR, its maps H high (" +
           std::to_string(MIN_TABLE_HEIGHT) + " to " + std::to_string(MAX_TABLE_HEIGHT) +
           ", default " + std::to_string(SAMPLE_TABLE_HEIGHT) +
           ")\n"
           "  At least one of --out, --sample-table and --table-out is required.\n";
}

// Accepts one to six decimal digits, with no sign or space. Six digits end at 999999, so stoi
// cannot overflow. Text refused by the checks leaves value untouched, but "0" stores 0 before
// returning false.
static bool parsePositive(const std::string& text, int& value) {
    if (text.empty() || text.size() > 6) {
        return false;
    }
    for (char digit : text) {
        if (digit < '0' || digit > '9') {
            return false;
        }
    }
    value = std::stoi(text);
    return value > 0;
}

// Expects the arguments without the program's name, since the first entry is already read as an
// option. Options are filled in as they are read, so after a false return they may be partly set;
// error then holds the reason.
bool parseCommandLine(const std::vector<std::string>& args, GeneratorOptions& options,
                      std::string& error, bool& helpRequested) {
    helpRequested = false;
    bool tableHeightGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        // Advances the loop's own index, so the value is not read again as an option. An empty
        // value counts as missing, which lets an empty folder name mean "not given" everywhere
        // below.
        auto takeValue = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "missing value after " + argument;
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string value;
        if (argument == "--help" || argument == "-h") {
            // Help wins over whatever follows it and skips the checks after the loop, so the
            // options may be incomplete and must not be used for generating.
            helpRequested = true;
            return true;
        } else if (argument == "--out") {
            if (!takeValue(options.outDir)) {
                return false;
            }
        } else if (argument == "--preview") {
            if (!takeValue(options.previewDir)) {
                return false;
            }
        } else if (argument == "--only") {
            if (!takeValue(value)) {
                return false;
            }
            int height = 0;
            const auto& table = assetFolderHeights();
            if (!parsePositive(value, height) ||
                std::find(table.begin(), table.end(), height) == table.end()) {
                error = "unknown folder height '" + value + "'";
                return false;
            }
            // A repeated height is kept once; "--only 720 --only 720" leaves a single entry.
            if (std::find(options.onlyHeights.begin(), options.onlyHeights.end(), height) ==
                options.onlyHeights.end()) {
                options.onlyHeights.push_back(height);
            }
        } else if (argument == "--sample-table") {
            if (!takeValue(options.sampleTableDir)) {
                return false;
            }
        } else if (argument == "--table-out") {
            if (!takeValue(options.tableOutDir)) {
                return false;
            }
        } else if (argument == "--table-layers") {
            if (!takeValue(value)) {
                return false;
            }
            // Zero is refused by parsePositive, so a layer count above zero later means that the
            // option was given.
            if (!parsePositive(value, options.tableLayers) ||
                options.tableLayers > MAX_TABLE_LAYERS) {
                error = "bad layer count '" + value + "' (1 to " +
                        std::to_string(MAX_TABLE_LAYERS) + ")";
                return false;
            }
        } else if (argument == "--table-height") {
            if (!takeValue(value)) {
                return false;
            }
            if (!parsePositive(value, options.tableHeight) ||
                options.tableHeight < MIN_TABLE_HEIGHT || options.tableHeight > MAX_TABLE_HEIGHT) {
                error = "bad table height '" + value + "' (" + std::to_string(MIN_TABLE_HEIGHT) +
                        " to " + std::to_string(MAX_TABLE_HEIGHT) + ")";
                return false;
            }
            // The height's value alone cannot tell a given height from the default, so the later
            // check needs this flag.
            tableHeightGiven = true;
        } else if (argument == "--threads") {
            if (!takeValue(value)) {
                return false;
            }
            if (!parsePositive(value, options.threads) || options.threads > 256) {
                error = "bad thread count '" + value + "'";
                return false;
            }
        } else {
            error = "unknown argument '" + argument + "'";
            return false;
        }
    }
    // True when just one of the two is present. The combinations are checked after the loop
    // because the options may come in any order.
    if ((options.tableLayers > 0) != !options.tableOutDir.empty()) {
        error = "--table-layers N and --table-out DIR go together";
        return false;
    }
    if (tableHeightGiven && options.tableLayers == 0) {
        error = "--table-height goes with --table-layers N and --table-out DIR";
        return false;
    }
    // The options --only and --preview do not count here, since on their own they produce nothing.
    if (options.outDir.empty() && options.sampleTableDir.empty() && options.tableOutDir.empty()) {
        error =
            "--out DIR is required (or --sample-table DIR, or --table-layers N with "
            "--table-out DIR)";
        return false;
    }
    return true;
}

namespace {

// An existing folder is not an error. The second test catches a path that does not lead to a
// folder, and a failure is thrown so that it ends the whole run with a message.
void makeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        throw std::runtime_error("cannot create folder " + folder.string() + ": " +
                                 (error ? error.message() : std::string("not a folder")));
    }
}

// Pictures identical in every folder, encoded once.
struct SharedPictures {
    // File name and encoded bytes. Filled before the threads start and only read afterwards, so
    // the folder jobs share it without a lock.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

SharedPictures encodeSharedPictures(const Font& font) {
    SharedPictures shared;
    shared.files.push_back({"sliderTrack-hd.png", encodePng(makeSliderTrack(), true)});
    shared.files.push_back({"sliderProgress-hd.png", encodePng(makeSliderProgress(), true)});
    shared.files.push_back({"sliderThumb-hd.png", encodePng(makeSliderThumb(), true)});
    shared.files.push_back({"activity-indicator.png", encodePng(makeActivityIndicator(), true)});
    shared.files.push_back({"btn_logo_zarim.png", encodePng(makeLogoButton(font), true)});
    shared.files.push_back({"btn_facebook_zarim.png", encodePng(makeShareButton(), true)});
    shared.files.push_back({"btn_twitter_zarim.png", encodePng(makeBubbleButton(), true)});
    shared.files.push_back({"btn_info_zarim.png", encodePng(makeInfoButton(), true)});
    shared.files.push_back({"bg_news_zarim.png", encodePng(makeNewsBackground(font), true)});
    return shared;
}

// The whole job for one height. It writes only into its own folder and to previews named after its
// height, so jobs for different heights do not collide.
void writeFolder(int height, const fs::path& outDir, const fs::path& previewDir,
                 const SharedPictures& shared, const std::string& fontPath) {
    // Opened by the job itself, so no Font object is shared between threads.
    Font font(fontPath);
    fs::path folder = outDir / std::to_string(height);
    makeFolder(folder);
    for (const auto& file : shared.files) {
        writeBytes((folder / file.first).string(), file.second);
    }

    writePng((folder / "splash.png").string(), makeSplash(height, font), false);

    LightMaps maps = renderLightMaps(height, font);
    // Pointers, not copies, so that the loop changes the maps themselves.
    const std::pair<const char*, FloatRgb*> named[4] = {{"env", &maps.env},
                                                        {"gi", &maps.gi},
                                                        {"flasher_1", &maps.flasher1},
                                                        {"flasher_2", &maps.flasher2}};
    for (const auto& map : named) {
        // Done in place before anything is written, so the EXR, the PNG and the preview mixes
        // below all come from the same rounded values.
        quantizeToHalf(*map.second);
        writeExr((folder / (std::string(map.first) + ".exr")).string(), *map.second);
        writePngRgb((folder / (std::string(map.first) + ".png")).string(), *map.second);
    }
    if (!previewDir.empty()) {
        std::string base = (previewDir / ("mix_" + std::to_string(height))).string();
        // The flashers are off here; each of the next two mixes raises one flasher to its peak and
        // leaves the other at 0.
        writePngRgb(base + "_start.png",
                    mixLightMaps(maps, START_ENV_INTENSITY, START_GI_INTENSITY, 0, 0));
        writePngRgb(
            base + "_flasher1.png",
            mixLightMaps(maps, START_ENV_INTENSITY, START_GI_INTENSITY, FLASHER_PEAK_INTENSITY, 0));
        writePngRgb(
            base + "_flasher2.png",
            mixLightMaps(maps, START_ENV_INTENSITY, START_GI_INTENSITY, 0, FLASHER_PEAK_INTENSITY));
    }
}

// These files do not depend on a folder height, so a single job writes them once per run.
void writeCommonFolders(const fs::path& outDir, const std::string& fontPath) {
    Font font(fontPath);
    fs::path icons = outDir / "icons" / "102";
    makeFolder(icons);
    for (int size : {16, 24, 32, 48, 96, 256}) {
        writePng((icons / ("icon_" + std::to_string(size) + ".png")).string(), makeIcon(size, font),
                 true);
    }
    writeTextFile((icons / "icon.svg").string(), makeIconSvg());
    fs::path site = outDir / "site";
    makeFolder(site);
    writePng((site / "img_news_zarim.png").string(), makeNewsBanner(font), false);
    writeTextFile((site / "velorin_news_link.html").string(), newsPageHtml());
    writeTextFile((site / "home.html").string(), homePageHtml());
    writeTextFile((site / "facebook.html").string(), facebookPageHtml());
    writeTextFile((site / "twitter.html").string(), twitterPageHtml());
}

// One table being written. Its layers share one albedo, drawn by the first job that needs it; each
// layer job then adds only its own light.
struct TableWork {
    fs::path folder;
    int height = 0;
    TableManifest manifest;
    std::string fontPath;
    bool keepMaps = false;  // for the previews
    // One slot per layer when keepMaps is set, otherwise empty. It is sized before the threads
    // start, and a layer job writes only its own slot, so no lock is needed.
    std::vector<FloatRgb> maps;

    // Makes the object impossible to copy or move, which is why the tables are held through
    // unique_ptr.
    std::once_flag albedoDrawn;
    Image albedo;

    // The first caller draws while others wait, and later callers get the finished picture at
    // once. If drawing throws, the flag stays unset and the next caller tries again. After that
    // the albedo is only read.
    const Image& sharedAlbedo() {
        std::call_once(albedoDrawn, [this] {
            Font font(fontPath);
            albedo = renderTableAlbedo(height, font);
        });
        return albedo;
    }
    // Runs on a worker thread, in no fixed order with the other layers; index selects both the
    // layer and its slot in maps.
    void writeLayer(size_t index) {
        const TableLayer& layer = manifest.layers[index];
        const Image& base = sharedAlbedo();
        Font font(fontPath);
        FloatRgb map = renderTableLayer(layer, base, font);
        // Rounded before writing and keeping, so the previews mix the same values as the EXR file
        // holds.
        quantizeToHalf(map);
        writeExr((folder / layer.file).string(), map);
        if (keepMaps) {
            // The map is given away only after its file is written, as it is empty from here on.
            maps[index] = std::move(map);
        }
    }
    // Needs only the manifest, not the pictures, so it may run before the layer files exist.
    void writeManifest() const {
        writeTextFile((folder / "table.json").string(), tableManifestJson(manifest));
    }
};

// Reads all the kept maps, so it may be called only for a table with keepMaps set and after its
// layer jobs have finished.
void writeTablePreviews(const TableWork& table, const fs::path& previewDir) {
    const std::string base = (previewDir / "sample_table").string();
    std::vector<double> levels = startLevels(table.manifest);
    writePngRgb(base + "_start.png", mixTable(table.manifest, table.maps, levels));
    for (size_t layer = 0; layer < levels.size(); ++layer) {
        if (table.manifest.layers[layer].kind == TableLayerKind::Flasher) {
            // Only flashers are raised; the other layers stay at their start levels from the first
            // mix.
            levels[layer] = 1.0;
        }
    }
    writePngRgb(base + "_flashers.png", mixTable(table.manifest, table.maps, levels));
}

}  // namespace

// Works in three stages: folders and shared data are prepared on the calling thread, the jobs run
// on the pool, and the sample previews are written at the end. The first failure is thrown as a
// runtime_error; files written by then stay on disk.
void generateAssets(const GeneratorOptions& options) {
    const std::string fontPath = findFontFile();
    fs::path outDir(options.outDir);
    fs::path previewDir(options.previewDir);
    if (!outDir.empty()) {
        makeFolder(outDir);
    }
    if (!previewDir.empty()) {
        makeFolder(previewDir);
    }

    std::vector<int> heights;
    for (int height : assetFolderHeights()) {  // tallest first: the longest jobs start first
        // Without an output folder the list stays empty, so no folder job is queued.
        if (outDir.empty()) {
            break;
        }
        if (options.onlyHeights.empty() ||
            std::find(options.onlyHeights.begin(), options.onlyHeights.end(), height) !=
                options.onlyHeights.end()) {
            heights.push_back(height);
        }
    }

    // The sample table, then the derived one; each folder is made before any job starts.
    std::vector<std::unique_ptr<TableWork>> tables;
    // Must be called before the jobs are queued, since they take pointers to the tables made here.
    // Making the folder at this point reports a bad path before any rendering is done.
    auto addTable = [&](const std::string& folder, int height, TableManifest manifest,
                        bool keepMaps) {
        auto table = std::make_unique<TableWork>();
        table->folder = folder;
        table->height = height;
        table->manifest = std::move(manifest);
        table->fontPath = fontPath;
        table->keepMaps = keepMaps;
        table->maps.resize(keepMaps ? table->manifest.layers.size() : 0);
        makeFolder(table->folder);
        tables.push_back(std::move(table));
    };
    const bool samplePreviews = !options.sampleTableDir.empty() && !previewDir.empty();
    // The sample table has to be added first, because the previews at the end take it from the
    // front of the list.
    if (!options.sampleTableDir.empty()) {
        addTable(options.sampleTableDir, SAMPLE_TABLE_HEIGHT, sampleTableManifest(),
                 samplePreviews);
    }
    if (options.tableLayers > 0) {
        addTable(options.tableOutDir, options.tableHeight,
                 derivedTableManifest(options.tableLayers), false);
    }

    SharedPictures shared;
    // Encoded on the calling thread before the pool exists, and skipped when no folder would
    // receive the pictures.
    if (!outDir.empty()) {
        Font font(fontPath);
        shared = encodeSharedPictures(font);
    }

    // The tallest folder is the longest job and starts first; the tables' albedos next, so that
    // their layer jobs, queued last, seldom wait for them.
    std::vector<std::function<void()>> jobs;
    auto addFolderJob = [&](int height) {
        // The height is captured by value because the parameter is gone when the job runs. The
        // rest is captured by reference, which holds because the threads are joined before this
        // function's locals go away.
        jobs.push_back([&, height] { writeFolder(height, outDir, previewDir, shared, fontPath); });
    };
    if (!heights.empty()) {
        addFolderJob(heights.front());
    }
    for (auto& table : tables) {
        // The pointer stays valid because the list owns the table through unique_ptr until this
        // function returns.
        TableWork* work = table.get();
        jobs.push_back([work] { work->sharedAlbedo(); });
    }
    // Starts at 1, as the front height is already queued.
    for (size_t i = 1; i < heights.size(); ++i) {
        addFolderJob(heights[i]);
    }
    if (!outDir.empty()) {
        jobs.push_back([&] { writeCommonFolders(outDir, fontPath); });
    }
    for (auto& table : tables) {
        TableWork* work = table.get();
        for (size_t layer = 0; layer < work->manifest.layers.size(); ++layer) {
            jobs.push_back([work, layer] { work->writeLayer(layer); });
        }
        jobs.push_back([work] { work->writeManifest(); });
    }

    // The library may report 0 cores when it cannot tell, so at least one is assumed.
    unsigned threads = options.threads > 0 ? static_cast<unsigned>(options.threads)
                                           : std::max(1u, std::thread::hardware_concurrency());
    // More threads than jobs would find nothing to do. A run with only a 4-layer table has 6 jobs:
    // the albedo, 4 layers and the manifest, so 16 cores still give 6 threads.
    threads = std::min<unsigned>(threads, static_cast<unsigned>(jobs.size()));

    // Index of the next job to hand out; jobs start in the order of the list but may finish in
    // another.
    std::atomic<size_t> next{0};
    std::mutex errorMutex;
    std::string firstError;
    auto worker = [&] {
        for (;;) {
            // The atomic step gives an index to one worker only. The counter may run past the end,
            // as workers add to it once more before they stop.
            size_t job = next.fetch_add(1);
            if (job >= jobs.size()) {
                return;
            }
            try {
                // Caught inside the loop because an exception leaving a thread's function would
                // end the program.
                jobs[job]();
            } catch (const std::exception& error) {
                std::lock_guard<std::mutex> lock(errorMutex);
                // Several jobs can fail at about the same time; only the first message to arrive
                // is kept.
                if (firstError.empty()) {
                    firstError = error.what();
                }
                // Jobs already running are not interrupted, so they still complete and may write
                // their files.
                next = jobs.size();  // stop handing out further work
            }
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too: with 4 threads, 3 are created here.
    for (unsigned started = 1; started < threads; ++started) {
        pool.emplace_back(worker);
    }
    worker();
    // Once all are joined, firstError and the kept maps can be read without a lock.
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (!firstError.empty()) {
        throw std::runtime_error(firstError);
    }
    // Reached only when no job failed, so every slot of the sample table's maps is filled.
    if (samplePreviews) {
        writeTablePreviews(*tables.front(), previewDir);
    }
}

}  // namespace assettool
