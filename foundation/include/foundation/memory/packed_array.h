// Packed arrays: elements always occupy positions 0 to count-1 with no gaps. Insertion shifts the
// later elements up and removal shifts them down, so the order is always the caller's order.
//
// PACKED_ARRAY<T>                       the abstract interface
// BUILTIN_ARRAY_BASED_PACKED_ARRAY<T,N> fixed capacity N over a block a derived class supplies
// STATIC_PACKED_ARRAY<T,N>              carries its block of N elements inside itself (no heap)
// DYNAMIC_PACKED_ARRAY<T>               grows its block on the heap as needed
//
// T is copied by plain assignment and must be default-constructible. None of the arrays owns
// anything its elements point to. Caller contracts (index < count for access, index <= count for
// insertion, room left in a fixed array) are checked by assert in debug builds only; beyond that,
// a full fixed array refuses further items rather than write past its storage.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "foundation/comparable.h"

// The index searches return when no element qualifies: the largest signed 32-bit value.
constexpr int32_t INVALID_INDEX = 0x7FFFFFFF;

template <typename T>
class PACKED_ARRAY : public NOT_EQUAL_COMPARABLE<PACKED_ARRAY<T>> {
public:
    PACKED_ARRAY() : InvalidIndex(INVALID_INDEX) {}
    virtual ~PACKED_ARRAY() {}

    virtual void InsertFirst(const T& item) { Insert(item, 0); }
    virtual void Add(const T& item) { Insert(item, GetCount()); }
    virtual uint32_t GetCount() const = 0;
    // Requires index <= GetCount().
    virtual void Insert(const T& item, uint32_t index) = 0;
    // An index at or past the last position removes the last element; an empty array is left
    // alone. The remaining elements keep their order.
    virtual void Remove(uint32_t index) = 0;
    // Forgets the elements without rewriting them.
    virtual void Clear() = 0;
    // Requires index < GetCount(). The pointer is valid until the next insertion or removal.
    virtual T* GetItem(uint32_t index) = 0;
    virtual T* GetFirst() = 0;
    // One past the last element.
    virtual T* GetEnd() = 0;
    // True when Add would find no room. Arrays that grow are never full.
    virtual bool IsFull() const { return false; }

    bool IsEmpty() const { return GetCount() == 0; }

    T& operator[](uint32_t index) { return *GetItem(index); }
    const T& operator[](uint32_t index) const { return *Mutable().GetItem(index); }
    T* begin() { return GetFirst(); }
    T* end() { return GetEnd(); }
    const T* begin() const { return Mutable().GetFirst(); }
    const T* end() const { return Mutable().GetEnd(); }

    // Exchanges the contents of two elements; nothing happens when both indices name the same one.
    void Swap(uint32_t first, uint32_t second) {
        T* firstItem = GetItem(first);
        T* secondItem = GetItem(second);
        if (firstItem == secondItem) {
            return;
        }
        T kept = *firstItem;
        *firstItem = *secondItem;
        *secondItem = kept;
    }

    // Leaves exactly count copies of item (count = 0 leaves the array empty).
    void Assign(const T& item, uint32_t count) {
        const T copy = item;  // item may be one of our own elements
        Clear();
        for (uint32_t added = 0; added < count; ++added) {
            Add(copy);
        }
    }

    // Arrays are equal when they hold equal elements in the same order, whatever their kind or
    // capacity. Inequality comes from NOT_EQUAL_COMPARABLE.
    bool operator==(const PACKED_ARRAY& other) const {
        if (GetCount() != other.GetCount()) {
            return false;
        }
        for (uint32_t index = 0; index < GetCount(); ++index) {
            if (!((*this)[index] == other[index])) {
                return false;
            }
        }
        return true;
    }

    // The following serve arrays of address ranges (elements with GetAddress, GetSize, SetSize
    // and GetEnd, such as OUR_MEMORY::MEMORY_BLOCK): the memory allocator's free list.

    // Sum of all sizes in unsigned 32-bit arithmetic (wrapping); 0 when empty.
    uint32_t GetTotalSize() const {
        uint32_t total = 0;
        for (const T& item : *this) {
            total += item.GetSize();
        }
        return total;
    }

    // Ascending by address, stable (equal addresses are never exchanged): an exchange sort that
    // stops after a pass without exchanges.
    void SortByAddress() {
        if (GetCount() < 2) {
            return;
        }
        for (uint32_t last = GetCount() - 1; last + 1 > 1; --last) {
            bool exchanged = false;
            for (uint32_t j = 0; j < last; ++j) {
                if (GetItem(j)->GetAddress() > GetItem(j + 1)->GetAddress()) {
                    Swap(j, j + 1);
                    exchanged = true;
                }
            }
            if (!exchanged) {
                break;
            }
        }
    }

    // Joins each element with its successor in list order when the first ends where the second
    // starts. Working from the back lets a run of touching blocks collapse in one pass; only list
    // neighbours are joined, so sort by address first.
    void MergeAdjacentBlocks() {
        if (GetCount() < 2) {
            return;
        }
        for (uint32_t next = GetCount() - 1; next > 0; --next) {
            T* block = GetItem(next - 1);
            const T* following = GetItem(next);
            if (block->GetEnd() == following->GetAddress()) {
                block->SetSize(block->GetSize() + following->GetSize());
                Remove(next);
            }
        }
    }

protected:
    PACKED_ARRAY(const PACKED_ARRAY&) = default;
    PACKED_ARRAY& operator=(const PACKED_ARRAY&) = default;

    // Signed, as every search result is.
    int32_t InvalidIndex;

    // Remove over a block of `count` elements: the elements after index move down one place and
    // the count drops by one (Remove's contract above).
    static void RemoveFromBlock(T* elements, uint32_t& count, uint32_t index) {
        if (count == 0) {
            return;
        }
        for (uint32_t j = index; j < count - 1; ++j) {
            elements[j] = elements[j + 1];
        }
        --count;
    }

private:
    PACKED_ARRAY& Mutable() const { return const_cast<PACKED_ARRAY&>(*this); }
};

// A packed array of at most N elements over a contiguous block of N elements. The block is not
// owned: a derived class supplies it with SetElements before the array is used.
template <typename T, uint32_t N>
class BUILTIN_ARRAY_BASED_PACKED_ARRAY : public PACKED_ARRAY<T> {
public:
    BUILTIN_ARRAY_BASED_PACKED_ARRAY() : Elements(nullptr), Count(0) {}
    ~BUILTIN_ARRAY_BASED_PACKED_ARRAY() override {}

    // Copying would leave two arrays sharing one block of elements.
    BUILTIN_ARRAY_BASED_PACKED_ARRAY(const BUILTIN_ARRAY_BASED_PACKED_ARRAY&) = delete;
    BUILTIN_ARRAY_BASED_PACKED_ARRAY& operator=(const BUILTIN_ARRAY_BASED_PACKED_ARRAY&) = delete;

    uint32_t GetCount() const override { return Count; }
    void Insert(const T& item, uint32_t index) override { InsertIntoArray(item, index); }

    void Remove(uint32_t index) override {
        PACKED_ARRAY<T>::RemoveFromBlock(Elements, Count, index);
    }

    void Clear() override { Count = 0; }

    T* GetItem(uint32_t index) override {
        assert(index < Count && "packed array index past the count");
        return Elements + index;
    }
    T* GetFirst() override { return Elements; }
    T* GetEnd() override { return Elements + Count; }
    bool IsFull() const override { return Count >= N; }

    // At capacity the item is dropped silently.
    virtual void AddIfNotFull(const T& item) {
        if (Count < N) {
            this->Insert(item, Count);
        }
    }

    // Exactly N copies of item.
    virtual void Fill(const T& item) {
        const T copy = item;  // item may be one of our own elements
        this->Clear();
        for (uint32_t added = 0; added < N; ++added) {
            this->Add(copy);
        }
    }

    virtual uint32_t GetCapacity() const { return N; }

protected:
    // Inserting into a full array is a caller error (test IsFull first); it asserts in debug
    // builds and the item is refused otherwise, so nothing is ever written past the block.
    virtual void InsertIntoArray(const T& item, uint32_t index) {
        assert(Count < N && "insertion into a full packed array");
        assert(index <= Count && "packed array insertion past the count");
        if (Count >= N) {
            return;
        }
        // Copied first: item may refer to an element that the shift below overwrites.
        const T copy = item;
        ++Count;
        for (uint32_t i = Count - 1; i > index; --i) {
            Elements[i] = Elements[i - 1];
        }
        Elements[index] = copy;
    }

    void SetElements(T* block) { Elements = block; }
    T* GetElements() const { return Elements; }
    void SetCount(uint32_t count) { Count = count; }

private:
    T* Elements;  // the derived class's block of N elements; not owned
    uint32_t Count;
};

// A complete fixed-capacity array in one object: its N elements are a member, so it needs no
// heap. Copies copy the elements into the copy's own storage.
template <typename T, uint32_t N>
class STATIC_PACKED_ARRAY : public BUILTIN_ARRAY_BASED_PACKED_ARRAY<T, N> {
public:
    // The storage elements are default-constructed (members after bases) before the array points
    // at them.
    STATIC_PACKED_ARRAY() { this->SetElements(Storage); }
    ~STATIC_PACKED_ARRAY() override {}

    STATIC_PACKED_ARRAY(const STATIC_PACKED_ARRAY& other)
        : BUILTIN_ARRAY_BASED_PACKED_ARRAY<T, N>() {
        this->SetElements(Storage);
        CopyFrom(other);
    }
    STATIC_PACKED_ARRAY& operator=(const STATIC_PACKED_ARRAY& other) {
        if (this != &other) {
            CopyFrom(other);
        }
        return *this;
    }

private:
    void CopyFrom(const STATIC_PACKED_ARRAY& other) {
        for (uint32_t index = 0; index < N; ++index) {
            Storage[index] = other.Storage[index];
        }
        this->SetCount(other.GetCount());
    }

    T Storage[N];
};

// A packed array without a fixed capacity: its block lives on the heap and doubles when full.
template <typename T>
class DYNAMIC_PACKED_ARRAY : public PACKED_ARRAY<T> {
public:
    DYNAMIC_PACKED_ARRAY() : Count(0) {}
    explicit DYNAMIC_PACKED_ARRAY(uint32_t capacity) : Storage(capacity), Count(0) {}
    ~DYNAMIC_PACKED_ARRAY() override {}

    DYNAMIC_PACKED_ARRAY(const DYNAMIC_PACKED_ARRAY&) = default;
    DYNAMIC_PACKED_ARRAY& operator=(const DYNAMIC_PACKED_ARRAY&) = default;

    uint32_t GetCount() const override { return Count; }

    void Insert(const T& item, uint32_t index) override {
        assert(index <= Count && "packed array insertion past the count");
        // Copied first: item may refer to an element that growing or shifting overwrites.
        const T copy = item;
        if (Count == Storage.size()) {
            Reserve(Count < MINIMUM_GROWTH ? MINIMUM_GROWTH : Count * 2);
        }
        ++Count;
        for (uint32_t i = Count - 1; i > index; --i) {
            Storage[i] = Storage[i - 1];
        }
        Storage[index] = copy;
    }

    void Remove(uint32_t index) override {
        PACKED_ARRAY<T>::RemoveFromBlock(Storage.data(), Count, index);
    }

    void Clear() override { Count = 0; }

    T* GetItem(uint32_t index) override {
        assert(index < Count && "packed array index past the count");
        return Storage.data() + index;
    }
    T* GetFirst() override { return Storage.data(); }
    T* GetEnd() override { return Storage.data() + Count; }

    uint32_t GetCapacity() const { return static_cast<uint32_t>(Storage.size()); }
    // Makes room for at least capacity elements; never shrinks.
    void Reserve(uint32_t capacity) {
        if (capacity > Storage.size()) {
            Storage.resize(capacity);
        }
    }

private:
    static constexpr uint32_t MINIMUM_GROWTH = 8;

    std::vector<T> Storage;  // Storage.size() is the capacity
    uint32_t Count;
};
