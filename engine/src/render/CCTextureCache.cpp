// Textures loaded from files, kept by full path.
#include "engine/render/CCTextureCache.h"

#include <future>
#include <utility>
#include <vector>

#include "base/DeferredLog.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/EngineTeardown.h"
#include "engine/render/CCImage.h"
#include "engine/render/CCTexture2D.h"
#include "platform/OperatingSystem.h"

namespace cc {

namespace {
CCTextureCache* g_textureCache = nullptr;

// A picture read and decoded from its full path, with what the decode logged.
struct DecodedPicture {
    bool found = false;
    CCImage* image = nullptr;  // decoded, one reference for the taker; null when not decoded
    std::vector<std::string> logLines;
};

// Thread-safe: reads the file system and decodes, touching no shared engine state. The lines the
// decode logs are kept for the taker to log. Prefetched pictures (the large ones) are padded to
// four bytes a pixel on the worker when they have no alpha, and premultiplied there when they
// have, so that their upload on the main thread is a copy instead of the driver's conversion
// (or the texture's premultiplication) pixel by pixel.
DecodedPicture DecodePicture(const std::string& path, bool padOpaque) {
    DecodedPicture picture;
    DeferredLogLines deferred;
    picture.found = CCFileUtils::sharedFileUtils()->isFileExist(path);
    if (picture.found) {
        CCImage* image = new CCImage();
        image->setPadOpaquePixels(padOpaque);
        if (image->initWithImageFile(path.c_str(), CCImage::kFmtPng)) {
            if (padOpaque) {
                image->premultiplyAlpha();  // on the worker too
            }
            picture.image = image;
        } else {
            image->release();
        }
    }
    picture.logLines = std::move(deferred.lines);
    return picture;
}
}  // namespace

struct CCTextureCache::Prefetches {
    std::map<std::string, std::future<DecodedPicture>> byPath;
};

CCTextureCache::CCTextureCache() : m_prefetches(std::make_unique<Prefetches>()) {}

CCTextureCache* CCTextureCache::sharedTextureCache() {
    if (!g_textureCache) {
        g_textureCache = new CCTextureCache();
        RegisterTeardown(TeardownStage::kTextures, &CCTextureCache::purgeSharedTextureCache);
    }
    return g_textureCache;
}

void CCTextureCache::purgeSharedTextureCache() {
    CC_SAFE_RELEASE_NULL(g_textureCache);
}

CCTextureCache::~CCTextureCache() {
    removeAllTextures();
}

CCTexture2D* CCTextureCache::addImage(const char* fileName) {
    if (!fileName || !*fileName) {
        CCLog("CCTextureCache: no file name given");
        return nullptr;
    }
    const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(fileName);
    auto found = m_textures.find(path);
    if (found != m_textures.end()) {
        return found->second;
    }
    DecodedPicture picture;
    auto prefetch = m_prefetches->byPath.find(path);
    if (prefetch != m_prefetches->byPath.end()) {
        picture = prefetch->second.get();
        m_prefetches->byPath.erase(prefetch);
    } else {
        picture = DecodePicture(path, false);
    }
    LogDeferredLines(picture.logLines);
    CCTexture2D* texture = nullptr;
    if (!picture.found) {
        CCLog("CCTextureCache: picture \"%s\" not found", fileName);
    } else if (picture.image == nullptr) {
        CCLog("CCTextureCache: picture \"%s\" (%s) could not be decoded", fileName, path.c_str());
    } else {
        texture = new CCTexture2D();
        if (texture->initWithImage(picture.image)) {
            m_textures[path] = texture;  // the cache keeps the creation reference
        } else {
            CCLog("CCTextureCache: no texture could be made from \"%s\"", fileName);
            CC_SAFE_RELEASE_NULL(texture);
        }
        picture.image->release();
    }
    return texture;
}

void CCTextureCache::prefetchImage(const char* fileName) {
    if (!fileName || !*fileName) {
        return;
    }
    // Resolved here: the search paths belong to this thread.
    const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(fileName);
    if (m_textures.count(path) != 0 || m_prefetches->byPath.count(path) != 0) {
        return;
    }
    m_prefetches->byPath.emplace(path, std::async(std::launch::async, DecodePicture, path, true));
}

bool CCTextureCache::hasPrefetch(const char* fileName) const {
    if (!fileName || !*fileName) {
        return false;
    }
    return m_prefetches->byPath.count(
               CCFileUtils::sharedFileUtils()->fullPathForFilename(fileName)) != 0;
}

void CCTextureCache::dropPrefetch(const char* fileName) {
    if (!fileName || !*fileName) {
        return;
    }
    auto prefetch =
        m_prefetches->byPath.find(CCFileUtils::sharedFileUtils()->fullPathForFilename(fileName));
    if (prefetch != m_prefetches->byPath.end()) {
        DecodedPicture picture = prefetch->second.get();
        CC_SAFE_RELEASE(picture.image);
        m_prefetches->byPath.erase(prefetch);
    }
}

void CCTextureCache::dropPrefetches() {
    // Each wait ends when its decode does; the decoded pictures are not wanted any more.
    for (auto& entry : m_prefetches->byPath) {
        DecodedPicture picture = entry.second.get();
        CC_SAFE_RELEASE(picture.image);
    }
    m_prefetches->byPath.clear();
}

CCTexture2D* CCTextureCache::addUIImage(CCImage* image, const char* key) {
    if (key) {
        auto found = m_textures.find(key);
        if (found != m_textures.end()) {
            return found->second;
        }
    }
    if (!image) {
        return nullptr;
    }
    CCTexture2D* texture = new CCTexture2D();
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    if (key) {
        m_textures[key] = texture;
    } else {
        texture->autorelease();
    }
    return texture;
}

CCTexture2D* CCTextureCache::textureForKey(const char* key) const {
    if (!key) {
        return nullptr;
    }
    auto found = m_textures.find(key);
    if (found == m_textures.end()) {
        found = m_textures.find(CCFileUtils::sharedFileUtils()->fullPathForFilename(key));
    }
    return found == m_textures.end() ? nullptr : found->second;
}

void CCTextureCache::removeTexture(CCTexture2D* texture) {
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it) {
        if (it->second == texture) {
            m_textures.erase(it);
            const bool last = texture->retainCount() == 1;
            texture->release();
            if (last) {
                os::returnFreedMemory();
            }
            return;
        }
    }
}

void CCTextureCache::removeAllTextures() {
    dropPrefetches();
    std::map<std::string, CCTexture2D*> textures;
    textures.swap(m_textures);
    for (auto& entry : textures) {
        entry.second->release();
    }
}

}  // namespace cc
