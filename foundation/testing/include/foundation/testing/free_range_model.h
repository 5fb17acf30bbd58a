// A plain model of a best-fit allocator's free list: free ranges by start address (address ->
// size), always merged. The allocator tests check the real free list against it, and the memory
// bench times it as the reference allocator.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>

class FREE_RANGE_MODEL {
public:
    FREE_RANGE_MODEL() = default;
    FREE_RANGE_MODEL(uint32_t address, uint32_t size) { Ranges[address] = size; }

    // The first of the smallest free ranges that can hold size bytes, or Ranges.end().
    std::map<uint32_t, uint32_t>::const_iterator BestFit(uint32_t size) const {
        auto best = Ranges.end();
        for (auto range = Ranges.begin(); range != Ranges.end(); ++range) {
            if (range->second >= size && (best == Ranges.end() || range->second < best->second)) {
                best = range;
            }
        }
        return best;
    }
    // The size of the best-fitting free range, or 0 when none can hold size bytes.
    uint32_t BestFitSize(uint32_t size) const {
        const auto best = BestFit(size);
        return best == Ranges.end() ? 0 : best->second;
    }
    bool StartsRangeOfSize(uint32_t address, uint32_t size) const {
        const auto found = Ranges.find(address);
        return found != Ranges.end() && found->second == size;
    }
    // Takes size bytes from the front of the free range that starts at address.
    void TakeFront(uint32_t address, uint32_t size) {
        const uint32_t rangeSize = Ranges.at(address);
        Ranges.erase(address);
        if (rangeSize > size) {
            Ranges[address + size] = rangeSize - size;
        }
    }
    // Returns a range to the free list, merged with the free ranges it touches.
    void Give(uint32_t address, uint32_t size) {
        auto next = Ranges.lower_bound(address);
        if (next != Ranges.end() && next->first == address + size) {
            size += next->second;
            next = Ranges.erase(next);
        }
        if (next != Ranges.begin()) {
            auto previous = std::prev(next);
            if (previous->first + previous->second == address) {
                previous->second += size;
                return;
            }
        }
        Ranges[address] = size;
    }
    uint32_t Total() const {
        uint32_t total = 0;
        for (const auto& range : Ranges) {
            total += range.second;
        }
        return total;
    }

    std::map<uint32_t, uint32_t> Ranges;
};
