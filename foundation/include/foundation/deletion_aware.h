// Deletion-aware objects: code may keep pointers to an object that someone else can delete at
// any moment and find out afterwards that it has gone, instead of following a dangling address.
// Each such object creates an OBJECT_INFO record that outlives it; holders register with the
// record and ask it whether the object still exists. The last party to let go frees the record.
#pragma once

#include <cstdint>

#include "foundation/pointers.h"

// The record shared by one object and its registered holders. Created with new by the object;
// freed by the object's deletion when no holder is registered, else by the last holder's
// RemovePointer. Not to be deleted by anyone else.
class OBJECT_INFO {
public:
    OBJECT_INFO() : Exists(true), PointerCount(0), UsageCount(0) {}

    OBJECT_INFO(const OBJECT_INFO&) = delete;
    OBJECT_INFO& operator=(const OBJECT_INFO&) = delete;

    bool ObjectExists() const { return Exists; }
    void AddPointer() { ++PointerCount; }
    // Unregisters one holder and returns how many remain. Frees the record when its object is gone
    // and this was the last holder: the caller must not touch the record afterwards. Each call
    // must match an earlier AddPointer (asserted in debug builds).
    uint32_t RemovePointer();
    // Called once by the object's destructor. Frees the record at once when nobody watches.
    void ObjectDeleted();
    bool CanBeDeleted() const { return !Exists && PointerCount == 0; }
    void DeleteIfPossible();

    // A counter for the record's users; it never frees the record. Each DecrementUsage must match
    // an earlier IncrementUsage (asserted in debug builds).
    void IncrementUsage() { ++UsageCount; }
    void DecrementUsage();
    bool IsInUse() const { return UsageCount > 0; }
    uint32_t GetUsageCount() const { return UsageCount; }

    bool Exists;
    uint32_t PointerCount;
    uint32_t UsageCount;

private:
    ~OBJECT_INFO() = default;  // only the freeing rules above end a record
};

class DELETION_AWARE_POINTER_OBJECT_INTERFACE {
public:
    virtual ~DELETION_AWARE_POINTER_OBJECT_INTERFACE() {}
    virtual OBJECT_INFO* GetObjectInfo() = 0;
    virtual const OBJECT_INFO* GetObjectInfo() const = 0;
};

// Base of objects that holders may watch. Virtual inheritance of the interface keeps one shared
// interface part in classes that reach it along several paths.
class DELETION_AWARE_POINTER_OBJECT : public virtual DELETION_AWARE_POINTER_OBJECT_INTERFACE {
public:
    DELETION_AWARE_POINTER_OBJECT();
    // A copy is a new object with a record of its own; holders of the original do not watch it.
    DELETION_AWARE_POINTER_OBJECT(const DELETION_AWARE_POINTER_OBJECT& other);
    // Assignment changes contents, not identity: the record stays.
    DELETION_AWARE_POINTER_OBJECT& operator=(const DELETION_AWARE_POINTER_OBJECT&) { return *this; }
    // Tells the record that the object is gone; the record may outlive it.
    ~DELETION_AWARE_POINTER_OBJECT() override;

    OBJECT_INFO* GetObjectInfo() override { return ObjectInfo.Get(); }
    const OBJECT_INFO* GetObjectInfo() const override { return ObjectInfo.Get(); }

private:
    // Never deletes the record: its freeing follows OBJECT_INFO's rules.
    SAFE_POINTER<OBJECT_INFO> ObjectInfo;
};

// Base for objects that live on the heap and are destroyed through a base pointer.
class NON_STACK_OBJECT {
public:
    NON_STACK_OBJECT() {}
    virtual ~NON_STACK_OBJECT() {}
};

// Holds a pointer to a deletion-aware object without keeping it alive. Get() returns null once the
// object has been deleted, however that happened. T derives from
// DELETION_AWARE_POINTER_OBJECT_INTERFACE. Not for use across threads.
template <typename T>
class DELETION_AWARE_POINTER {
public:
    explicit DELETION_AWARE_POINTER(T* object = nullptr) : Object(nullptr) { Set(object); }
    DELETION_AWARE_POINTER(const DELETION_AWARE_POINTER& other) : Object(nullptr) {
        Set(other.Get());
    }
    DELETION_AWARE_POINTER& operator=(const DELETION_AWARE_POINTER& other) {
        if (this != &other) {
            Set(other.Get());
        }
        return *this;
    }
    DELETION_AWARE_POINTER& operator=(T* object) {
        Set(object);
        return *this;
    }
    ~DELETION_AWARE_POINTER() { Clear(); }

    // Watches object (or nothing, for null), letting go of the previous one first.
    void Set(T* object) {
        if (object == Get() && object != nullptr) {
            return;
        }
        Clear();
        if (object == nullptr) {
            return;
        }
        OBJECT_INFO* info = object->GetObjectInfo();
        info->AddPointer();
        Object = object;
        Info.Set(info);
    }

    // Lets go; the record is never touched again by this holder.
    void Clear() {
        if (Info.IsValid()) {
            Info.Get()->RemovePointer();
            Info.Clear();
        }
        Object = nullptr;
    }

    // The object, or null when there is none or it has been deleted.
    T* Get() const {
        if (!Info.IsValid() || !Info.Get()->ObjectExists()) {
            return nullptr;
        }
        return Object;
    }
    bool IsValid() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return IsValid(); }

private:
    T* Object;                       // meaningful only while Info says the object exists
    SAFE_POINTER<OBJECT_INFO> Info;  // registered with; released by Clear
};
