// Textures loaded from files, keyed by full path. addUIImage with a null key makes an uncached
// texture.
#pragma once

#include <map>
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
    // Autoreleased when key is null; otherwise cached under key.
    CCTexture2D* addUIImage(CCImage* image, const char* key);
    CCTexture2D* textureForKey(const char* key) const;
    void removeAllTextures();

private:
    CCTextureCache() {}
    ~CCTextureCache() override;
    std::map<std::string, CCTexture2D*> m_textures;
};

}  // namespace cc
