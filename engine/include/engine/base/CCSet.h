// An ordered set of objects, as touch handlers receive their touches. It retains its members.
#pragma once

#include <vector>

#include "engine/base/CCObject.h"

namespace cc {

class CCSet : public CCObject {
public:
    typedef std::vector<CCObject*>::const_iterator const_iterator;
    CCSet() {}
    ~CCSet() override;
    static CCSet* create();
    // Adds in order; an object already present is not added twice. A null entry is kept (the
    // system's touch handlers stop at the first null entry).
    void addObject(CCObject* object);
    void removeObject(CCObject* object);
    void removeAllObjects();
    bool containsObject(CCObject* object) const;
    int count() const { return static_cast<int>(m_objects.size()); }
    CCObject* anyObject() const { return m_objects.empty() ? nullptr : m_objects.front(); }
    const_iterator begin() const { return m_objects.begin(); }
    const_iterator end() const { return m_objects.end(); }

private:
    std::vector<CCObject*> m_objects;
};

}  // namespace cc
