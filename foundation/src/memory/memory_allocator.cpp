// The block allocator's search, bookkeeping and merging, and the best-fit front-cutting policy.
#include "foundation/memory/memory_allocator.h"

#include <cassert>

// The library's packed arrays of blocks, compiled once here.
template class PACKED_ARRAY<OUR_MEMORY::MEMORY_BLOCK>;
template class BUILTIN_ARRAY_BASED_PACKED_ARRAY<OUR_MEMORY::MEMORY_BLOCK, 512>;
template class STATIC_PACKED_ARRAY<OUR_MEMORY::MEMORY_BLOCK, 512>;

namespace OUR_MEMORY {

bool MEMORY_ALLOCATOR::Allocate(MEMORY_BLOCK& request) {
    if (request.GetSize() == 0) {
        return false;
    }
    if (FreeList->IsEmpty()) {
        return false;
    }
    const int32_t best = FindBestBlock(request);
    if (best == INVALID_INDEX) {
        // Judged here rather than by the request's address, which the caller may have left set.
        return false;
    }
    const uint32_t index = static_cast<uint32_t>(best);
    AllocateFromBlock(request, index);
    if (GetFreeBlock(index).GetSize() == 0) {
        FreeList->Remove(index);
    }
    return request.GetAddress() != 0;
}

void MEMORY_ALLOCATOR::Free(MEMORY_BLOCK& block) {
    if (block.GetAddress() == 0) {
        return;
    }
    assert(!OverlapsFreeBlock(block) && "freeing a block that is already (partly) free");
    const uint32_t size = block.GetSize();
    if (size == 0) {
        block = NULL_BLOCK;
        return;
    }
    const int32_t before = FindBlockEndingAt(block);
    const int32_t after = FindBlockStartingAt(block);
    if (before == INVALID_INDEX && after == INVALID_INDEX) {
        if (FreeList->IsFull()) {
            // Neighbours that were added apart may still be joined to make room.
            FreeList->SortByAddress();
            FreeList->MergeAdjacentBlocks();
            if (FreeList->IsFull()) {
                return;
            }
        }
        FreeList->Add(block);
    } else if (before == INVALID_INDEX) {
        MEMORY_BLOCK& following = GetFreeBlock(static_cast<uint32_t>(after));
        following.SetAddress(following.GetAddress() - size);
        following.SetSize(following.GetSize() + size);
    } else if (after == INVALID_INDEX) {
        MEMORY_BLOCK& preceding = GetFreeBlock(static_cast<uint32_t>(before));
        preceding.SetSize(preceding.GetSize() + size);
    } else {
        MEMORY_BLOCK& preceding = GetFreeBlock(static_cast<uint32_t>(before));
        const MEMORY_BLOCK& following = GetFreeBlock(static_cast<uint32_t>(after));
        preceding.SetSize(preceding.GetSize() + following.GetSize() + size);
        FreeList->Remove(static_cast<uint32_t>(after));
    }
    block = NULL_BLOCK;
}

bool MEMORY_ALLOCATOR::CanServe(uint32_t index, uint32_t size) {
    if (GetFreeBlock(index).GetSize() < size) {
        return false;
    }
    return IsBlockUsable(index);
}

int32_t MEMORY_ALLOCATOR::FindBestBlock(const MEMORY_BLOCK& request) {
    const uint32_t wanted = request.GetSize();
    int32_t best = INVALID_INDEX;
    uint32_t bestSize = 0xFFFFFFFF;
    // The policy is asked about every block that is large enough, in index order.
    for (uint32_t index = 0; index < FreeList->GetCount(); ++index) {
        const uint32_t size = GetFreeBlock(index).GetSize();
        if (size >= wanted && IsBlockUsable(index) && size < bestSize) {
            best = static_cast<int32_t>(index);
            bestSize = size;
        }
    }
    return best;
}

int32_t MEMORY_ALLOCATOR::FindBlockEndingAt(const MEMORY_BLOCK& block) const {
    for (uint32_t index = 0; index < FreeList->GetCount(); ++index) {
        if (FreeList->GetItem(index)->GetEnd() == block.GetAddress()) {
            return static_cast<int32_t>(index);
        }
    }
    return INVALID_INDEX;
}

int32_t MEMORY_ALLOCATOR::FindBlockStartingAt(const MEMORY_BLOCK& block) const {
    for (uint32_t index = 0; index < FreeList->GetCount(); ++index) {
        if (FreeList->GetItem(index)->GetAddress() == block.GetEnd()) {
            return static_cast<int32_t>(index);
        }
    }
    return INVALID_INDEX;
}

bool MEMORY_ALLOCATOR::OverlapsFreeBlock(const MEMORY_BLOCK& block) const {
    const uint64_t start = block.GetAddress();
    const uint64_t end = start + block.GetSize();
    for (const MEMORY_BLOCK& free : *static_cast<const PACKED_ARRAY<MEMORY_BLOCK>*>(FreeList)) {
        const uint64_t freeStart = free.GetAddress();
        const uint64_t freeEnd = freeStart + free.GetSize();
        if (start < freeEnd && freeStart < end) {
            return true;
        }
    }
    return false;
}

BEST_FIT_ALLOCATOR::BEST_FIT_ALLOCATOR(PACKED_ARRAY<MEMORY_BLOCK>* freeList, uint32_t address,
                                       uint32_t size)
    : MEMORY_ALLOCATOR(freeList), RangeAddress(address), RangeSize(size) {
    if (RangeAddress == 0) {
        // Address 0 means "no block": give up the first granule.
        const uint32_t skipped = RangeSize < BLOCK_GRANULARITY ? RangeSize : BLOCK_GRANULARITY;
        RangeAddress += skipped;
        RangeSize -= skipped;
    }
    // The range ends at 4 GiB at the latest, trimmed to whole granules.
    const uint64_t room = (uint64_t{1} << 32) - RangeAddress;
    if (RangeSize > room) {
        RangeSize = static_cast<uint32_t>(room);
    }
    RangeSize -= RangeSize % BLOCK_GRANULARITY;
    BEST_FIT_ALLOCATOR::Reset();
}

void BEST_FIT_ALLOCATOR::Reset() {
    GetFreeList()->Clear();
    if (RangeSize > 0) {
        MEMORY_BLOCK whole(RangeAddress, 0);
        whole.SetSize(RangeSize);
        GetFreeList()->Add(whole);
    }
}

bool BEST_FIT_ALLOCATOR::IsBlockUsable(uint32_t index) {
    return GetFreeBlock(index).GetAddress() != 0;
}

void BEST_FIT_ALLOCATOR::AllocateFromBlock(MEMORY_BLOCK& request, uint32_t index) {
    MEMORY_BLOCK& block = GetFreeBlock(index);
    const uint32_t size = request.GetSize();
    if (block.GetSize() < size || block.GetAddress() == 0) {
        request.SetAddress(0);
        return;
    }
    request.SetAddress(block.GetAddress());
    block.SetAddress(block.GetAddress() + size);
    block.SetSize(block.GetSize() - size);
}

}  // namespace OUR_MEMORY
