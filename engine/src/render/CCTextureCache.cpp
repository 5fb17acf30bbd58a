// Textures loaded from files, kept by full path.
#include "engine/render/CCTextureCache.h"

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/render/CCImage.h"
#include "engine/render/CCTexture2D.h"

namespace cc {

namespace {
CCTextureCache* g_textureCache = nullptr;
}  // namespace

CCTextureCache* CCTextureCache::sharedTextureCache() {
    if (!g_textureCache) {
        g_textureCache = new CCTextureCache();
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
    CCImage* image = new CCImage();
    CCTexture2D* texture = nullptr;
    if (!CCFileUtils::sharedFileUtils()->isFileExist(path)) {
        CCLog("CCTextureCache: picture \"%s\" not found", fileName);
    } else if (!image->initWithImageFile(path.c_str())) {
        CCLog("CCTextureCache: picture \"%s\" (%s) could not be decoded", fileName, path.c_str());
    } else {
        texture = new CCTexture2D();
        if (texture->initWithImage(image)) {
            m_textures[path] = texture;  // the cache keeps the creation reference
        } else {
            CCLog("CCTextureCache: no texture could be made from \"%s\"", fileName);
            CC_SAFE_RELEASE_NULL(texture);
        }
    }
    image->release();
    return texture;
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

void CCTextureCache::removeAllTextures() {
    std::map<std::string, CCTexture2D*> textures;
    textures.swap(m_textures);
    for (auto& entry : textures) {
        entry.second->release();
    }
}

}  // namespace cc
