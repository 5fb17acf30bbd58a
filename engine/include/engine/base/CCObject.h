// Reference-counted base object of the engine, the autorelease pool and the member-function
// handler types that nodes, menus, sliders and the HTTP client call back through.
#pragma once

#include <vector>

namespace cc {

class CCObject;
class CCNode;
class CCEvent;

// Contract: `new` gives one reference to the creator; `autorelease` hands one reference to the
// current pool, which releases it when the pool is drained (once per main-loop pass, after
// drawing).
class CCObject {
public:
    CCObject();
    virtual ~CCObject();

    void retain();
    void release();  // deletes the object when the count reaches zero
    CCObject* autorelease();
    unsigned int retainCount() const { return m_uReference; }
    bool isSingleReference() const { return m_uReference == 1; }

    // Not copyable: ownership of engine objects is by reference count only.
    CCObject(const CCObject&) = delete;
    CCObject& operator=(const CCObject&) = delete;

protected:
    unsigned int m_uReference;
    unsigned int m_uAutoReleaseCount;
    friend class CCPoolManager;
};

// The one autorelease pool stack of the process (main thread only).
class CCPoolManager {
public:
    static CCPoolManager* sharedPoolManager();
    void addObject(CCObject* object);
    void removeObject(CCObject* object);  // drops one pending autorelease of the object
    // Releases every object added since the last drain, once per addition.
    void pop();
    unsigned int pendingCount() const { return static_cast<unsigned int>(m_objects.size()); }

private:
    std::vector<CCObject*> m_objects;
};

// The end of a create function: `object`, just made with `new`, is handed to the pool and
// returned when `initialised`; otherwise it is deleted and null is returned. Call it as
// `T* t = new T(); return AutoreleasedIfInitialised(t, t->init...(...));`.
template <class T>
T* AutoreleasedIfInitialised(T* object, bool initialised) {
    if (!initialised) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

typedef void (CCObject::*SEL_SCHEDULE)(float);
typedef void (CCObject::*SEL_MenuHandler)(CCObject*);
typedef void (CCObject::*SEL_CallFuncND)(CCNode*, void*);

#define schedule_selector(_SELECTOR) (cc::SEL_SCHEDULE)(&_SELECTOR)
#define menu_selector(_SELECTOR) (cc::SEL_MenuHandler)(&_SELECTOR)
#define callfuncND_selector(_SELECTOR) (cc::SEL_CallFuncND)(&_SELECTOR)

#define CC_SAFE_RELEASE(p)  \
    do {                    \
        if (p) {            \
            (p)->release(); \
        }                   \
    } while (0)
#define CC_SAFE_RELEASE_NULL(p) \
    do {                        \
        if (p) {                \
            (p)->release();     \
            (p) = nullptr;      \
        }                       \
    } while (0)
#define CC_SAFE_RETAIN(p)  \
    do {                   \
        if (p) {           \
            (p)->retain(); \
        }                  \
    } while (0)
#define CC_SAFE_DELETE(p) \
    do {                  \
        delete (p);       \
        (p) = nullptr;    \
    } while (0)

}  // namespace cc
