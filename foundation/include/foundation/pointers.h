// Pointer holders: SAFE_POINTER refers to an object without owning it; AUTO_POINTER owns it and
// deletes it. Set, Clear and Assign are virtual, so the owning variant changes what clearing means
// while sharing the rest. T must have a virtual destructor wherever an object is deleted.
#pragma once

template <typename T>
class SAFE_POINTER {
public:
    explicit SAFE_POINTER(T* object = nullptr) : pointer(object) {}
    virtual ~SAFE_POINTER() { pointer = nullptr; }

    virtual T* Set(T* object) {
        pointer = object;
        return pointer;
    }
    virtual void Clear() { pointer = nullptr; }
    // Assigning the object already held keeps it: clearing first would delete it in an owning
    // holder and leave a dangling pointer behind.
    virtual T* Assign(T* object) {
        if (object == pointer) {
            return Set(object);
        }
        Clear();
        return Set(object);
    }

    T* Get() const { return pointer; }
    bool IsValid() const { return pointer != nullptr; }
    void Delete() {
        if (pointer != nullptr) {
            delete pointer;
            pointer = nullptr;
        }
    }

    SAFE_POINTER(const SAFE_POINTER&) = delete;
    SAFE_POINTER& operator=(const SAFE_POINTER&) = delete;

protected:
    T* pointer;
};

template <typename T>
class AUTO_POINTER : public SAFE_POINTER<T> {
public:
    explicit AUTO_POINTER(T* object = nullptr) : SAFE_POINTER<T>(object) {}
    ~AUTO_POINTER() override { this->Delete(); }

    void Clear() override { this->Delete(); }
};
