// A block of a managed address range: a start address and a size. Addresses are plain numbers;
// nothing here reads or writes the memory they may describe.
#pragma once

#include <cstdint>

#include "foundation/comparable.h"

namespace OUR_MEMORY {

// Sizes given to the address-and-size constructor are rounded up to a multiple of this.
constexpr uint32_t BLOCK_GRANULARITY = 32;

class MEMORY_BLOCK : public NOT_EQUAL_COMPARABLE<MEMORY_BLOCK> {
public:
    // No block: address 0 and the largest size (equal to NULL_BLOCK).
    constexpr MEMORY_BLOCK() : Address(0), Size(0xFFFFFFFF) {}
    // The size is rounded up to BLOCK_GRANULARITY in unsigned 32-bit arithmetic, so a size within
    // 31 bytes of 4 GiB wraps to 0.
    constexpr MEMORY_BLOCK(uint32_t address, uint32_t size)
        : Address(address), Size(RoundUpToGranularity(size)) {}

    constexpr uint32_t GetAddress() const { return Address; }
    constexpr uint32_t GetSize() const { return Size; }
    // One past the last byte; 0 for a block without an address.
    constexpr uint32_t GetEnd() const { return Address == 0 ? 0 : Address + Size; }
    constexpr bool Contains(uint32_t address) const {
        return Address != 0 && Address <= address && address - Address < Size;
    }

    // Stored as given, without rounding: allocators move and resize free blocks with these.
    void SetAddress(uint32_t address) { Address = address; }
    void SetSize(uint32_t size) { Size = size; }

    constexpr bool operator==(const MEMORY_BLOCK& other) const {
        return Address == other.Address && Size == other.Size;
    }

private:
    static constexpr uint32_t RoundUpToGranularity(uint32_t size) {
        return (size + (BLOCK_GRANULARITY - 1)) / BLOCK_GRANULARITY * BLOCK_GRANULARITY;
    }

    uint32_t Address;  // 0 means no block
    uint32_t Size;
};

static_assert(sizeof(MEMORY_BLOCK) == 8, "free lists count on two 32-bit fields per block");

constexpr MEMORY_BLOCK NULL_BLOCK{};

// Exchanges the contents of two blocks; nothing happens when both name the same block.
inline void SwapBlocks(MEMORY_BLOCK& first, MEMORY_BLOCK& second) {
    if (&first == &second) {
        return;
    }
    const MEMORY_BLOCK kept = first;
    first = second;
    second = kept;
}

}  // namespace OUR_MEMORY
