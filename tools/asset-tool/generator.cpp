// Command line and the work of generating every asset folder, one thread per folder.
#include "generator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "image_io.h"
#include "light_maps.h"
#include "ui_assets.h"

namespace assettool {

namespace fs = std::filesystem;

const std::vector<int>& assetFolderHeights() {
    static const std::vector<int> heights = {2560, 1920, 1800, 1600, 1440, 1200, 1080,
                                             1050, 900,  800,  768,  720,  600};
    return heights;
}

std::string usageText() {
    return "usage: asset-tool --out DIR [--only HEIGHT]... [--preview DIR] [--threads N]\n"
           "  --out DIR       folder that receives one sub-folder per height, icons/ and site/\n"
           "  --only HEIGHT   make only this height's folder (repeatable); one of\n"
           "                  2560 1920 1800 1600 1440 1200 1080 1050 900 800 768 720 600\n"
           "  --preview DIR   also write offline mixes of the light maps (start levels and each\n"
           "                  flasher at its peak) as PNG files into DIR\n"
           "  --threads N     worker threads (default: one per core)\n";
}

static bool parsePositive(const std::string& text, int& value) {
    if (text.empty() || text.size() > 6)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::stoi(text);
    return value > 0;
}

bool parseCommandLine(const std::vector<std::string>& args, GeneratorOptions& options,
                      std::string& error, bool& helpRequested) {
    helpRequested = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "missing value after " + a;
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            helpRequested = true;
            return true;
        } else if (a == "--out") {
            if (!value(options.outDir))
                return false;
        } else if (a == "--preview") {
            if (!value(options.previewDir))
                return false;
        } else if (a == "--only") {
            if (!value(v))
                return false;
            int h = 0;
            const auto& table = assetFolderHeights();
            if (!parsePositive(v, h) || std::find(table.begin(), table.end(), h) == table.end()) {
                error = "unknown folder height '" + v + "'";
                return false;
            }
            if (std::find(options.onlyHeights.begin(), options.onlyHeights.end(), h) ==
                options.onlyHeights.end())
                options.onlyHeights.push_back(h);
        } else if (a == "--threads") {
            if (!value(v))
                return false;
            if (!parsePositive(v, options.threads) || options.threads > 256) {
                error = "bad thread count '" + v + "'";
                return false;
            }
        } else {
            error = "unknown argument '" + a + "'";
            return false;
        }
    }
    if (options.outDir.empty()) {
        error = "--out DIR is required";
        return false;
    }
    return true;
}

namespace {

void makeFolder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir))
        throw std::runtime_error("cannot create folder " + dir.string() + ": " +
                                 (ec ? ec.message() : std::string("not a folder")));
}

// Pictures identical in every folder, encoded once.
struct SharedPictures {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

SharedPictures encodeSharedPictures(const Font& font) {
    SharedPictures s;
    s.files.push_back({"sliderTrack-hd.png", encodePng(makeSliderTrack(), true)});
    s.files.push_back({"sliderProgress-hd.png", encodePng(makeSliderProgress(), true)});
    s.files.push_back({"sliderThumb-hd.png", encodePng(makeSliderThumb(), true)});
    s.files.push_back({"activity-indicator.png", encodePng(makeActivityIndicator(), true)});
    s.files.push_back({"btn_logo_zarim.png", encodePng(makeLogoButton(font), true)});
    s.files.push_back({"btn_facebook_zarim.png", encodePng(makeShareButton(), true)});
    s.files.push_back({"btn_twitter_zarim.png", encodePng(makeBubbleButton(), true)});
    s.files.push_back({"btn_info_zarim.png", encodePng(makeInfoButton(), true)});
    s.files.push_back({"bg_news_zarim.png", encodePng(makeNewsBackground(font), true)});
    return s;
}

void writeFolder(int height, const fs::path& outDir, const fs::path& previewDir,
                 const SharedPictures& shared, const std::string& fontPath) {
    Font font(fontPath);
    fs::path dir = outDir / std::to_string(height);
    makeFolder(dir);
    for (const auto& f : shared.files)
        writeBytes((dir / f.first).string(), f.second);

    writePng((dir / "splash.png").string(), makeSplash(height, font), false);

    LightMaps maps = renderLightMaps(height, font);
    const std::pair<const char*, FloatRgb*> named[4] = {{"env", &maps.env},
                                                        {"gi", &maps.gi},
                                                        {"flasher_1", &maps.flasher1},
                                                        {"flasher_2", &maps.flasher2}};
    for (const auto& n : named) {
        quantizeToHalf(*n.second);
        writeExr((dir / (std::string(n.first) + ".exr")).string(), *n.second);
        writePngRgb((dir / (std::string(n.first) + ".png")).string(), *n.second);
    }
    if (!previewDir.empty()) {
        std::string base = (previewDir / ("mix_" + std::to_string(height))).string();
        writePngRgb(base + "_start.png",
                    mixLightMaps(maps, kStartEnvIntensity, kStartGiIntensity, 0, 0));
        writePngRgb(
            base + "_flasher1.png",
            mixLightMaps(maps, kStartEnvIntensity, kStartGiIntensity, kFlasherPeakIntensity, 0));
        writePngRgb(
            base + "_flasher2.png",
            mixLightMaps(maps, kStartEnvIntensity, kStartGiIntensity, 0, kFlasherPeakIntensity));
    }
}

void writeCommonFolders(const fs::path& outDir, const std::string& fontPath) {
    Font font(fontPath);
    fs::path icons = outDir / "icons" / "102";
    makeFolder(icons);
    for (int size : {16, 24, 32, 48, 96, 256})
        writePng((icons / ("icon_" + std::to_string(size) + ".png")).string(), makeIcon(size, font),
                 true);
    fs::path site = outDir / "site";
    makeFolder(site);
    writePng((site / "img_news_zarim.png").string(), makeNewsBanner(font), false);
    writeTextFile((site / "velorin_news_link.html").string(), newsPageHtml());
    writeTextFile((site / "home.html").string(), homePageHtml());
    writeTextFile((site / "facebook.html").string(), facebookPageHtml());
    writeTextFile((site / "twitter.html").string(), twitterPageHtml());
}

}  // namespace

void generateAssets(const GeneratorOptions& options) {
    const std::string fontPath = findFontFile();
    fs::path outDir(options.outDir);
    fs::path previewDir(options.previewDir);
    makeFolder(outDir);
    if (!previewDir.empty())
        makeFolder(previewDir);

    std::vector<int> heights;
    for (int h : assetFolderHeights())  // tallest first: the longest jobs start first
        if (options.onlyHeights.empty() ||
            std::find(options.onlyHeights.begin(), options.onlyHeights.end(), h) !=
                options.onlyHeights.end())
            heights.push_back(h);

    SharedPictures shared;
    {
        Font font(fontPath);
        shared = encodeSharedPictures(font);
    }

    std::vector<std::function<void()>> jobs;
    for (int h : heights)
        jobs.push_back([&, h] { writeFolder(h, outDir, previewDir, shared, fontPath); });
    jobs.push_back([&] { writeCommonFolders(outDir, fontPath); });

    unsigned threads = options.threads > 0 ? static_cast<unsigned>(options.threads)
                                           : std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, static_cast<unsigned>(jobs.size()));

    std::atomic<size_t> next{0};
    std::mutex errorMutex;
    std::string firstError;
    auto worker = [&] {
        for (;;) {
            size_t i = next.fetch_add(1);
            if (i >= jobs.size())
                return;
            try {
                jobs[i]();
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (firstError.empty())
                    firstError = e.what();
                next = jobs.size();  // stop handing out further work
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    if (!firstError.empty())
        throw std::runtime_error(firstError);
}

}  // namespace assettool
