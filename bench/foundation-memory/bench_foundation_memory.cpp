// Allocate/free throughput of the best-fit block allocator with 16, 128 and 512 free blocks,
// beside a std::map of free ranges doing the same best-fit work, and packed-array insertion and
// removal beside std::vector. Run: bin/bench_foundation_memory
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/memory/memory_allocator.h"
#include "foundation/memory/packed_array.h"
#include "foundation/testing/free_range_model.h"

using namespace OUR_MEMORY;

namespace {

constexpr uint32_t RANGE_ADDRESS = 0x100000;
constexpr uint32_t PIECE = 64;

// Best fit over a std::map of free ranges, merging on free: the reference.
class MAP_ALLOCATOR {
public:
    // Start of the allocated bytes, or 0 when no free range can hold them.
    uint32_t Allocate(uint32_t size) {
        const auto best = freeRanges.BestFit(size);
        if (best == freeRanges.Ranges.end()) {
            return 0;
        }
        const uint32_t address = best->first;
        freeRanges.TakeFront(address, size);
        return address;
    }
    void Free(uint32_t address, uint32_t size) { freeRanges.Give(address, size); }
    size_t GetCount() const { return freeRanges.Ranges.size(); }

private:
    FREE_RANGE_MODEL freeRanges;
};

// A range of 2 x freeBlocks pieces with every other piece in use leaves freeBlocks isolated free
// blocks; each iteration allocates one piece and frees it again, so the count stays put.
void BM_BlockAllocatorAllocateFree(benchmark::State& state) {
    const uint32_t freeBlocks = static_cast<uint32_t>(state.range(0));
    FREE_BLOCK_LIST list;
    BEST_FIT_ALLOCATOR allocator(&list, RANGE_ADDRESS, 2 * freeBlocks * PIECE);
    std::vector<MEMORY_BLOCK> pieces;
    for (uint32_t i = 0; i < 2 * freeBlocks; ++i) {
        MEMORY_BLOCK piece(0, PIECE);
        allocator.Allocate(piece);
        pieces.push_back(piece);
    }
    for (uint32_t i = 0; i < pieces.size(); i += 2) {
        allocator.Free(pieces[i]);
    }
    for (auto _ : state) {
        MEMORY_BLOCK request(0, PIECE);
        benchmark::DoNotOptimize(allocator.Allocate(request));
        allocator.Free(request);
    }
    state.counters["free_blocks"] = static_cast<double>(list.GetCount());
    state.SetItemsProcessed(2 * state.iterations());
}

void BM_MapAllocatorAllocateFree(benchmark::State& state) {
    const uint32_t freeBlocks = static_cast<uint32_t>(state.range(0));
    MAP_ALLOCATOR allocator;
    for (uint32_t i = 0; i < freeBlocks; ++i) {
        allocator.Free(RANGE_ADDRESS + 2 * i * PIECE, PIECE);  // isolated pieces: nothing merges
    }
    for (auto _ : state) {
        const uint32_t address = allocator.Allocate(PIECE);
        benchmark::DoNotOptimize(address);
        allocator.Free(address, PIECE);
    }
    state.counters["free_blocks"] = static_cast<double>(allocator.GetCount());
    state.SetItemsProcessed(2 * state.iterations());
}

BENCHMARK(BM_BlockAllocatorAllocateFree)->Arg(16)->Arg(128)->Arg(512);
BENCHMARK(BM_MapAllocatorAllocateFree)->Arg(16)->Arg(128)->Arg(512);

// Insert into and remove from a packed array of count elements at the front, the middle or the
// back (range(1): 0, 1, 2), through the array interface as the allocator uses it.
uint32_t Position(int64_t where, uint32_t count) {
    return where == 0 ? 0 : where == 1 ? count / 2 : count;
}

void BM_PackedArrayInsertRemove(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    STATIC_PACKED_ARRAY<MEMORY_BLOCK, 512> storage;
    PACKED_ARRAY<MEMORY_BLOCK>& array = storage;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        array.Add(MEMORY_BLOCK(RANGE_ADDRESS + i * PIECE, PIECE));
    }
    const uint32_t position = Position(state.range(1), array.GetCount());
    const MEMORY_BLOCK item(0x42000, PIECE);
    for (auto _ : state) {
        array.Insert(item, position);
        array.Remove(position);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2 * state.iterations());
}

void BM_VectorInsertRemove(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    std::vector<MEMORY_BLOCK> array;
    array.reserve(512);
    for (uint32_t i = 0; i + 1 < count; ++i) {
        array.push_back(MEMORY_BLOCK(RANGE_ADDRESS + i * PIECE, PIECE));
    }
    const uint32_t position = Position(state.range(1), static_cast<uint32_t>(array.size()));
    const MEMORY_BLOCK item(0x42000, PIECE);
    for (auto _ : state) {
        array.insert(array.begin() + position, item);
        array.erase(array.begin() + position);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2 * state.iterations());
}

BENCHMARK(BM_PackedArrayInsertRemove)->ArgsProduct({{16, 128, 512}, {0, 1, 2}});
BENCHMARK(BM_VectorInsertRemove)->ArgsProduct({{16, 128, 512}, {0, 1, 2}});

}  // namespace

BENCHMARK_MAIN();
