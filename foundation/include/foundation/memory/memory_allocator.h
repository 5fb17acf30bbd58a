// The block allocator: hands out blocks of an address range described by a free list, by best
// fit, and merges returned blocks with the free blocks they touch. It never touches the memory
// itself, so it can sub-allocate any range (a buffer, device memory, an address window).
#pragma once

#include <cstdint>

#include "foundation/memory/memory_block.h"
#include "foundation/memory/packed_array.h"

namespace OUR_MEMORY {

// The usual free list: 512 blocks inside one object, no heap.
using FREE_BLOCK_LIST = STATIC_PACKED_ARRAY<MEMORY_BLOCK, 512>;

// Fixes the search, bookkeeping and merging; a derived allocator decides which free blocks may
// serve requests and how a request is cut out of the chosen one.
class MEMORY_ALLOCATOR {
public:
    // The free list is the caller's: it must outlive the allocator, which never releases it.
    explicit MEMORY_ALLOCATOR(PACKED_ARRAY<MEMORY_BLOCK>* freeList) : FreeList(freeList) {}
    virtual ~MEMORY_ALLOCATOR() {}

    MEMORY_ALLOCATOR(const MEMORY_ALLOCATOR&) = delete;
    MEMORY_ALLOCATOR& operator=(const MEMORY_ALLOCATOR&) = delete;

    // Makes the whole managed range free again, forgetting every block handed out.
    virtual void Reset() = 0;
    // Bytes in the managed range, free or not.
    virtual uint32_t GetManagedSize() const = 0;
    // May the free block at index serve requests at all?
    virtual bool IsBlockUsable(uint32_t index) = 0;
    // Cuts the request out of the free block at index. Contract relied on by Allocate: the
    // request gets a non-zero address exactly when this succeeds (and address 0 when it fails);
    // the free block shrinks by what was taken (its address moves when taken from the front) and
    // is left with size 0 when all of it was taken.
    virtual void AllocateFromBlock(MEMORY_BLOCK& request, uint32_t index) = 0;

    // The request carries the wanted size (normally with address 0); on success it holds the
    // block handed out. False for a zero size, an empty free list or no usable block large
    // enough; the request is then left unchanged.
    bool Allocate(MEMORY_BLOCK& request);
    // Gives the block back, merging it with the free blocks it touches, and resets the caller's
    // record to NULL_BLOCK. A block with address 0 is ignored. A zero-size block gives nothing
    // back (the record is still reset). When the block touches no free block and a fixed free
    // list stays full even after sorting and merging it, the block cannot be recorded: the
    // caller's record is then left as it was, so the block is still the caller's.
    // Double frees and overlapping blocks are caller errors, asserted in debug builds only.
    void Free(MEMORY_BLOCK& block);

    uint32_t GetFreeSize() const { return FreeList->GetTotalSize(); }
    // False when the free block at index is smaller than size, else IsBlockUsable(index).
    bool CanServe(uint32_t index, uint32_t size);

    // Index of the smallest usable free block at least as large as the request; the lowest index
    // among equals. A block of size 0xFFFFFFFF is never chosen. INVALID_INDEX when none.
    int32_t FindBestBlock(const MEMORY_BLOCK& request);
    // Lowest index of the free block that ends where the given block starts, or INVALID_INDEX.
    int32_t FindBlockEndingAt(const MEMORY_BLOCK& block) const;
    // Lowest index of the free block that starts where the given block ends, or INVALID_INDEX.
    int32_t FindBlockStartingAt(const MEMORY_BLOCK& block) const;

    PACKED_ARRAY<MEMORY_BLOCK>* GetFreeList() const { return FreeList; }

protected:
    MEMORY_BLOCK& GetFreeBlock(uint32_t index) { return *FreeList->GetItem(index); }

private:
    bool OverlapsFreeBlock(const MEMORY_BLOCK& block) const;

    PACKED_ARRAY<MEMORY_BLOCK>* FreeList;  // the caller's; not owned
};

// Best fit over one range, each request cut from the front of the chosen free block. The range is
// trimmed to whole granules, so no block reaches past its end; address 0 means "no block", so a
// range starting at 0 gives up its first granule.
class BEST_FIT_ALLOCATOR : public MEMORY_ALLOCATOR {
public:
    // Empties the free list and fills it with the one block covering the range.
    BEST_FIT_ALLOCATOR(PACKED_ARRAY<MEMORY_BLOCK>* freeList, uint32_t address, uint32_t size);

    void Reset() override;
    uint32_t GetManagedSize() const override { return RangeSize; }
    // Every free block with an address serves.
    bool IsBlockUsable(uint32_t index) override;
    void AllocateFromBlock(MEMORY_BLOCK& request, uint32_t index) override;

private:
    uint32_t RangeAddress;
    uint32_t RangeSize;
};

}  // namespace OUR_MEMORY
