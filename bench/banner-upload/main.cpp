// The main thread's longest frame while a 4000 x 4000 banner arrives at the news panel: the
// banner's rows going up over frames (the panel's way), beside the whole texture made in one
// frame (addUIImage, the way before) and beside the same frames without any banner (the
// reference). Also the allocation of a 4000 x 4000 texture's storage alone, which a full-size
// upload cannot spread. Each frame is the panel's step and one director pass; medians of several
// runs. Prints; never fails on speed.
// Run under a display: xvfb-run -a -s "-screen 0 1920x1080x24" bench-banner-upload [runs]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <png.h>

#include "bench_window.h"
#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCMenu.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/render/CCImage.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "news/ModalLayer.h"
#include "news/NewsPanel.h"

using namespace cc;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int SIDE = 4000;
constexpr int FRAMES_BEFORE = 10;  // frames before the banner arrives
constexpr int FRAMES_AFTER = 20;   // frames after it is placed

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// An opaque 4000 x 4000 PNG with a gradient, as a banner server might send.
std::vector<char> BannerPng() {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(SIDE) * SIDE * 3);
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            unsigned char* p = rgb.data() + (static_cast<std::size_t>(y) * SIDE + x) * 3;
            p[0] = static_cast<unsigned char>(x * 255 / SIDE);
            p[1] = static_cast<unsigned char>(y * 255 / SIDE);
            p[2] = static_cast<unsigned char>((x ^ y) & 0xFF);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = SIDE;
    image.height = SIDE;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        return {};
    }
    std::vector<char> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
        return {};
    }
    png.resize(size);
    return png;
}

class HOST : public CCLayer {
public:
    void onMenu(CCObject*) {}
    void onResponse(CCNode*, void*) {}
    MODAL_LAYER* veil = nullptr;
    CCSprite* background = nullptr;
    CCSprite* indicator = nullptr;
    bool downloading = false;
    float angle = 0.0f;
    NEWS_PANEL panel{this,
                     {veil, background, indicator, downloading, angle},
                     {menu_selector(HOST::onMenu), menu_selector(HOST::onMenu),
                      callfuncND_selector(HOST::onResponse)}};
    ~HOST() override { CC_SAFE_RELEASE(veil); }
};

enum WAY { NO_BANNER, BANDS, ONE_GO };

struct RUN {
    double longestFrameMs = 0;
    int framesToPlace = 0;  // from the arrival to the banner in place
};

// One run of the panel's frames; the banner (decoded beforehand, as on the download's worker)
// arrives after FRAMES_BEFORE frames.
RUN Frames(WAY way, const std::vector<char>& png) {
    std::shared_ptr<NEWS_BANNER_PICTURE> picture;
    if (way != NO_BANNER) {
        std::atomic<bool> cancel{false};
        picture = DecodeNewsBanner(png, &cancel);
        if (picture->verdict != NEWS_BANNER_PICTURE::DECODED) {
            std::fprintf(stderr, "bench-banner-upload: the banner did not decode\n");
            std::exit(1);
        }
    }
    HOST* host = new HOST();
    host->init();
    host->panel.Reset();
    host->panel.SetUpVeil();
    host->panel.SetUpPanel();
    CCScene* scene = CCScene::create();
    scene->addChild(host);
    host->release();
    CCDirector* director = CCDirector::sharedDirector();
    director->runWithScene(scene);  // in place of the last run's
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    for (int i = 0; i < 5; ++i) {  // the scene in place
        view->pollEvents();
        director->mainLoop();
    }
    RUN run;
    int placedAt = -1;
    for (int frame = 0; frame < 2000; ++frame) {
        const Clock::time_point start = Clock::now();
        if (frame == FRAMES_BEFORE && way != NO_BANNER) {
            CCHttpRequest* request = new CCHttpRequest();
            request->setTag("banner");
            CCHttpResponse* response = new CCHttpResponse(request);
            request->release();
            response->setSucceed(true);
            response->setResponseCode(200);
            *response->getResponseData() = {'x'};
            if (way == BANDS) {
                response->setDecodedBody(picture);
                host->panel.TakeResponse(response);
            } else {
                // The whole texture in the response handler, as the panel made it before.
                CCTexture2D* texture =
                    CCTextureCache::sharedTextureCache()->addUIImage(picture->image, nullptr);
                CCSprite* sprite = CCSprite::createWithTexture(texture);
                sprite->setScale(NewsBannerScale(sprite->getContentSize(), 1.0f));
                host->background->addChild(sprite);
                host->background->removeChild(host->indicator, false);
                host->downloading = false;
            }
            response->release();
        }
        host->panel.Step(static_cast<float>(kFrameIntervalSeconds));
        view->pollEvents();
        director->mainLoop();
        run.longestFrameMs = std::max(run.longestFrameMs, Milliseconds(Clock::now() - start));
        if (placedAt < 0 && way != NO_BANNER && frame >= FRAMES_BEFORE && !host->downloading) {
            placedAt = frame;
            run.framesToPlace = frame - FRAMES_BEFORE + 1;
        }
        const int last = way == NO_BANNER ? FRAMES_BEFORE + FRAMES_AFTER : placedAt + FRAMES_AFTER;
        if ((way == NO_BANNER || placedAt >= 0) && frame >= last) {
            break;
        }
    }
    return run;
}

double StorageAllocationMs() {
    const Clock::time_point start = Clock::now();
    CCTexture2D* texture = new CCTexture2D();
    texture->initWithStorage(kCCTexture2DPixelFormat_RGBA8888, SIDE, SIDE);
    const double ms = Milliseconds(Clock::now() - start);
    texture->release();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (bench_window::open("bench-banner-upload", 1280, 720) == nullptr) {
        return 1;
    }
    // The panel's own pictures, so that every frame draws it and turns its indicator.
    const char* root = std::getenv("VELORIN_ASSET_DIR");
    CCFileUtils::sharedFileUtils()->setResourceRoot(root != nullptr ? root
                                                                    : VELORIN_DEFAULT_ASSET_DIR);
    CCFileUtils::sharedFileUtils()->addSearchPath("720");
    const std::vector<char> png = BannerPng();
    if (png.empty()) {
        std::fprintf(stderr, "bench-banner-upload: no PNG\n");
        return 1;
    }
    std::vector<double> decodeMs;
    for (int i = 0; i < runs; ++i) {
        std::atomic<bool> cancel{false};
        const Clock::time_point start = Clock::now();
        DecodeNewsBanner(png, &cancel);
        decodeMs.push_back(Milliseconds(Clock::now() - start));
    }
    std::vector<double> reference, bands, oneGo, frames, storage;
    for (int i = 0; i < runs; ++i) {
        // Taken alternately, so that a busy moment on the machine touches all of them alike.
        reference.push_back(Frames(NO_BANNER, png).longestFrameMs);
        const RUN banded = Frames(BANDS, png);
        bands.push_back(banded.longestFrameMs);
        frames.push_back(banded.framesToPlace);
        oneGo.push_back(Frames(ONE_GO, png).longestFrameMs);
        storage.push_back(StorageAllocationMs());
    }
    const double frameMs = kFrameIntervalSeconds * 1000.0;
    std::printf("bench-banner-upload: %d x %d opaque PNG banner (%zu bytes), %d runs, medians\n",
                SIDE, SIDE, png.size(), runs);
    std::printf("  worker: decode and rows reduced to the banner area       %8.1f ms\n",
                Median(decodeMs));
    std::printf("  longest frame, no banner (reference)                     %8.2f ms\n",
                Median(reference));
    std::printf(
        "  longest frame, banner in bands (now)                     %8.2f ms  (%.2fx "
        "reference, %.2f frame intervals), placed %g frames after arrival\n",
        Median(bands), Median(bands) / Median(reference), Median(bands) / frameMs, Median(frames));
    std::printf(
        "  longest frame, whole texture in one frame (before)       %8.2f ms  (%.2fx "
        "reference, %.2f frame intervals)\n",
        Median(oneGo), Median(oneGo) / Median(reference), Median(oneGo) / frameMs);
    std::printf(
        "  storage of a %d x %d RGBA8888 texture alone             %8.2f ms  (%.2f frame "
        "intervals)\n",
        SIDE, SIDE, Median(storage), Median(storage) / frameMs);
    CCHttpClient::destroyInstance();
    return 0;
}
