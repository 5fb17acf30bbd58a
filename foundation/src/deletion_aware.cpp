// The freeing rules of the deletion-aware object records.
#include "foundation/deletion_aware.h"

#include <cassert>

uint32_t OBJECT_INFO::RemovePointer() {
    assert(PointerCount > 0 && "RemovePointer without a matching AddPointer");
    --PointerCount;
    const uint32_t remaining = PointerCount;
    // A record whose object still exists is the object's to free.
    if (!Exists && remaining == 0) {
        delete this;
    }
    return remaining;
}

void OBJECT_INFO::ObjectDeleted() {
    Exists = false;
    if (PointerCount == 0) {
        delete this;
    }
}

void OBJECT_INFO::DeleteIfPossible() {
    if (CanBeDeleted()) {
        delete this;
    }
}

void OBJECT_INFO::DecrementUsage() {
    assert(UsageCount > 0 && "DecrementUsage without a matching IncrementUsage");
    --UsageCount;
}

DELETION_AWARE_POINTER_OBJECT::DELETION_AWARE_POINTER_OBJECT() : ObjectInfo(nullptr) {
    ObjectInfo.Set(new OBJECT_INFO());
}

DELETION_AWARE_POINTER_OBJECT::DELETION_AWARE_POINTER_OBJECT(const DELETION_AWARE_POINTER_OBJECT&)
    : DELETION_AWARE_POINTER_OBJECT_INTERFACE(), ObjectInfo(nullptr) {
    ObjectInfo.Set(new OBJECT_INFO());
}

DELETION_AWARE_POINTER_OBJECT::~DELETION_AWARE_POINTER_OBJECT() {
    ObjectInfo.Get()->ObjectDeleted();
}
