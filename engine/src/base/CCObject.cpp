// Reference counting and the process-wide autorelease pool.
#include "engine/base/CCObject.h"

#include <algorithm>
#include <cassert>

namespace cc {

CCObject::CCObject() : m_uReference(1), m_uAutoReleaseCount(0) {}

CCObject::~CCObject() {
    // An object destroyed while the pool still holds a pending release would be released twice.
    if (m_uAutoReleaseCount > 0) {
        for (unsigned int i = 0; i < m_uAutoReleaseCount; ++i) {
            CCPoolManager::sharedPoolManager()->removeObject(this);
        }
    }
}

void CCObject::retain() {
    assert(m_uReference > 0 && "retain of a released object");
    ++m_uReference;
}

void CCObject::release() {
    assert(m_uReference > 0 && "release below zero");
    if (m_uReference == 0) {
        return;
    }
    --m_uReference;
    if (m_uReference == 0) {
        delete this;
    }
}

CCObject* CCObject::autorelease() {
    CCPoolManager::sharedPoolManager()->addObject(this);
    return this;
}

CCPoolManager* CCPoolManager::sharedPoolManager() {
    static CCPoolManager manager;
    return &manager;
}

void CCPoolManager::addObject(CCObject* object) {
    if (!object) {
        return;
    }
    m_objects.push_back(object);
    ++object->m_uAutoReleaseCount;
}

void CCPoolManager::removeObject(CCObject* object) {
    auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it != m_objects.end()) {
        m_objects.erase(it);
        if (object->m_uAutoReleaseCount > 0) {
            --object->m_uAutoReleaseCount;
        }
    }
}

void CCPoolManager::pop() {
    // Releasing may autorelease new objects (a destructor creating a temporary); those wait for
    // the next drain, so take the current batch first.
    std::vector<CCObject*> batch;
    batch.swap(m_objects);
    for (CCObject* object : batch) {
        --object->m_uAutoReleaseCount;
        object->release();
    }
}

}  // namespace cc
