// The ordered, retaining object set that touch handlers receive.
#include "engine/base/CCSet.h"

#include <algorithm>

namespace cc {

CCSet::~CCSet() {
    removeAllObjects();
}

CCSet* CCSet::create() {
    CCSet* set = new CCSet();
    set->autorelease();
    return set;
}

void CCSet::addObject(CCObject* object) {
    if (object && containsObject(object)) {
        return;
    }
    m_objects.push_back(object);
    CC_SAFE_RETAIN(object);
}

void CCSet::removeObject(CCObject* object) {
    auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it != m_objects.end()) {
        m_objects.erase(it);
        CC_SAFE_RELEASE(object);
    }
}

// Released from a list of their own (a release may reach this set again); the storage comes
// back afterwards, so a set that is filled and emptied over and over allocates only once.
void CCSet::removeAllObjects() {
    std::vector<CCObject*> objects;
    objects.swap(m_objects);
    for (CCObject* object : objects) {
        CC_SAFE_RELEASE(object);
    }
    if (m_objects.empty()) {
        objects.clear();
        m_objects.swap(objects);
    }
}

bool CCSet::containsObject(CCObject* object) const {
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

}  // namespace cc
