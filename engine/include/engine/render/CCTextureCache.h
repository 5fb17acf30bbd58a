// Textures loaded from files, keyed by full path. addUIImage with a null key makes an uncached
// texture.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/base/CCObject.h"

namespace cc {

class CCImage;
class CCTexture2D;

class CCTextureCache : public CCObject {
public:
    static CCTextureCache* sharedTextureCache();
    static void purgeSharedTextureCache();

    // The name is resolved through CCFileUtils. Null (and a log line naming the file) when the
    // picture cannot be found or decoded. The cache holds the texture; callers retain to keep it.
    CCTexture2D* addImage(const char* fileName);
    // Starts reading and decoding the picture on a worker thread, so that a later addImage of the
    // same name only waits for what is left of the decode and then uploads it on its own thread
    // (GL calls never leave it). addImage's result and log lines are the same as without the
    // prefetch, logged by addImage. Nothing happens for a name already cached or being prefetched.
    void prefetchImage(const char* fileName);
    // Whether a decode prefetchImage started for the name (resolved as addImage resolves it) is
    // waiting for its addImage: true from the prefetch until addImage (or the cache's purge)
    // takes it.
    bool hasPrefetch(const char* fileName) const;
    // Lets go of the name's prefetched decode if no addImage took it (waiting for it to end):
    // for a picture that turned out not to be wanted. Nothing for a name not being prefetched.
    void dropPrefetch(const char* fileName);
    // Autoreleased when key is null; otherwise cached under key.
    CCTexture2D* addUIImage(CCImage* image, const char* key);
    CCTexture2D* textureForKey(const char* key) const;
    // The cache lets go of the texture: it goes as soon as no one else holds it (then with the
    // heap's free pages handed back to the system), and a later addImage of its file decodes and
    // uploads it again. Nothing for a texture not cached.
    void removeTexture(CCTexture2D* texture);
    void removeAllTextures();

private:
    CCTextureCache();
    ~CCTextureCache() override;
    void dropPrefetches();
    std::map<std::string, CCTexture2D*> m_textures;
    // Decodes under way or finished and not yet taken, by full path.
    struct Prefetches;
    std::unique_ptr<Prefetches> m_prefetches;
};

}  // namespace cc
