// The block allocator: block records, best-fit allocation, merging frees, the full-list case,
// and a long randomized run checked step by step against a simple model of the free ranges.
#include "foundation/memory/memory_allocator.h"

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/testing/free_range_model.h"
#include "memory_block_printer.h"

using namespace OUR_MEMORY;

namespace {

// A block with its size stored as given (the constructor rounds).
MEMORY_BLOCK Exact(uint32_t address, uint32_t size) {
    // The size is set separately because the constructor would turn a size such as 0xFFFFFFFF into
    // 0.
    MEMORY_BLOCK block(address, 0);
    block.SetSize(size);
    return block;
}

// Copies the list into a vector, so that comparisons cover both the contents and the order of the
// blocks.
std::vector<MEMORY_BLOCK> Blocks(const PACKED_ARRAY<MEMORY_BLOCK>& list) {
    return std::vector<MEMORY_BLOCK>(list.begin(), list.end());
}

void Load(PACKED_ARRAY<MEMORY_BLOCK>& list, const std::vector<MEMORY_BLOCK>& blocks) {
    // The blocks go in exactly in the given order and without merging. The cases below rely on
    // this when they name an index or place touching blocks side by side.
    list.Clear();
    for (const MEMORY_BLOCK& block : blocks) {
        list.Add(block);
    }
}

// Accepts every block (unless told to refuse some) and takes requests from the front of the
// chosen block; remembers which blocks it was asked about.
class TEST_ALLOCATOR : public MEMORY_ALLOCATOR {
public:
    explicit TEST_ALLOCATOR(PACKED_ARRAY<MEMORY_BLOCK>* list) : MEMORY_ALLOCATOR(list) {}

    // Does nothing, so the blocks that a test has loaded stay in the list.
    void Reset() override {}
    uint32_t GetManagedSize() const override { return 0; }
    bool IsBlockUsable(uint32_t index) override {
        // Noted before the answer is given, so refused blocks appear as well, in the order of
        // asking.
        Asked.push_back(index);
        return Refused.count(index) == 0;
    }
    void AllocateFromBlock(MEMORY_BLOCK& request, uint32_t index) override {
        MEMORY_BLOCK& block = GetFreeBlock(index);
        // The address must be handed over before the block's start moves. For a block at 0x1000 of
        // 256 bytes and a request of 64, the request gets 0x1000 and the block becomes 0x1040 with
        // 192 bytes. An exact fit leaves an empty block here, which Allocate is expected to take
        // out of the list.
        request.SetAddress(block.GetAddress());
        block.SetAddress(block.GetAddress() + request.GetSize());
        block.SetSize(block.GetSize() - request.GetSize());
    }

    std::vector<uint32_t> Asked;
    // Holds positions in the free list, not addresses, so the numbers refer to other blocks once
    // one has been removed.
    std::set<uint32_t> Refused;
};

TEST(MemoryBlockTest, ConstructionRoundsTheSizeUp) {
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t expected;
    };
    // Sizes go up to the next multiple of 32. For 0xFFFFFFE1 that multiple would be 2^32, which
    // does not fit in 32 bits and becomes 0.
    const Case cases[] = {
        {"100 to 128", 100, 128},
        {"32 stays", 32, 32},
        {"0 stays", 0, 0},
        {"1 to 32", 1, 32},
        {"33 to 64", 33, 64},
        {"largest multiple stays", 0xFFFFFFE0, 0xFFFFFFE0},
        {"past the largest multiple wraps to 0", 0xFFFFFFE1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MEMORY_BLOCK block(0x1000, c.size);
        EXPECT_EQ(block.GetAddress(), 0x1000u);
        EXPECT_EQ(block.GetSize(), c.expected);
    }
    EXPECT_EQ(BLOCK_GRANULARITY, 32u);
}

TEST(MemoryBlockTest, DefaultBlockIsTheNullBlock) {
    const MEMORY_BLOCK block;
    EXPECT_EQ(block.GetAddress(), 0u);
    // This size is not a multiple of 32, so no block made by the rounding constructor can equal
    // the null block.
    EXPECT_EQ(block.GetSize(), 0xFFFFFFFFu);
    EXPECT_EQ(block, NULL_BLOCK);
    EXPECT_EQ(NULL_BLOCK.GetAddress(), 0u);
    EXPECT_EQ(NULL_BLOCK.GetSize(), 0xFFFFFFFFu);
}

TEST(MemoryBlockTest, EndAndContains) {
    struct Case {
        const char* name;
        MEMORY_BLOCK block;
        uint32_t address;
        bool contains;
        uint32_t end;
    };
    // The end is address plus size and lies just outside the block: 0x1000 + 64 gives 0x1040.
    // Address 0 means that the block has no address, so such a block contains nothing, not even
    // address 0, and its end is 0.
    const Case cases[] = {
        {"first byte", {0x1000, 64}, 0x1000, true, 0x1040},
        {"last byte", {0x1000, 64}, 0x103F, true, 0x1040},
        {"end is outside", {0x1000, 64}, 0x1040, false, 0x1040},
        {"before the start", {0x1000, 64}, 0x0FFF, false, 0x1040},
        {"no address contains nothing", {0, 64}, 0x10, false, 0},
        {"no address at 0", {0, 64}, 0, false, 0},
        {"null block", NULL_BLOCK, 0x1000, false, 0},
        {"empty block", {0x1000, 0}, 0x1000, false, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.block.Contains(c.address), c.contains);
        EXPECT_EQ(c.block.GetEnd(), c.end);
    }
}

TEST(MemoryBlockTest, EqualityAndSwap) {
    const MEMORY_BLOCK a(0x1000, 64);
    // 50 is rounded up to 64 on construction, so the two blocks have the same address and size.
    EXPECT_TRUE(a == MEMORY_BLOCK(0x1000, 50));
    EXPECT_FALSE(a != MEMORY_BLOCK(0x1000, 50));
    EXPECT_TRUE(a != MEMORY_BLOCK(0x1000, 96));
    EXPECT_TRUE(a != MEMORY_BLOCK(0x2000, 64));

    MEMORY_BLOCK first(0x1000, 64);
    MEMORY_BLOCK second(0x2000, 32);
    SwapBlocks(first, second);
    EXPECT_EQ(first, MEMORY_BLOCK(0x2000, 32));
    EXPECT_EQ(second, MEMORY_BLOCK(0x1000, 64));
    // Swapping a block with itself must not lose its contents.
    SwapBlocks(first, first);
    EXPECT_EQ(first, MEMORY_BLOCK(0x2000, 32));
}

// The request is checked in refused cases too, because a caller may go on using the record it
// passed in.
struct AllocateCase {
    const char* name;
    std::vector<MEMORY_BLOCK> freeBlocks;
    MEMORY_BLOCK request;
    bool served;
    MEMORY_BLOCK requestAfter;
    std::vector<MEMORY_BLOCK> freeAfter;
};

TEST(MemoryAllocatorTest, AllocateByBestFit) {
    const MEMORY_BLOCK big(0x1000, 256);
    const MEMORY_BLOCK small1(0x2000, 64);
    const MEMORY_BLOCK small2(0x3000, 64);
    // Requests are rounded when the table is built: 300 becomes 320 and does not fit in 256, 90
    // becomes 96 and fits exactly, and 0xFFFFFFF0 wraps to 0. The lists are compared in order, so
    // taking out a used-up block must also keep the others in sequence.
    const AllocateCase cases[] = {
        {"zero size is refused", {big}, {0, 0}, false, {0, 0}, {big}},
        {"empty list", {}, {0, 64}, false, {0, 64}, {}},
        {"best fit takes the small block at index 1",
         {big, small1, small2},
         {0, 64},
         true,
         {0x2000, 64},
         {big, small2}},
        {"nothing large enough leaves the request unchanged",
         {big, small1, small2},
         {0, 300},
         false,
         {0, 300},
         {big, small1, small2}},
        {"a stale address does not turn a refusal into success",
         {small1},
         {0x8000, 128},
         false,
         {0x8000, 128},
         {small1}},
        {"exact fit removes the block", {small1}, {0, 64}, true, {0x2000, 64}, {}},
        {"split at the front", {big}, {0, 64}, true, {0x1000, 64}, {{0x1040, 192}}},
        {"size rounded up to the granularity", {big}, {0, 1}, true, {0x1000, 32}, {{0x1020, 224}}},
        {"tie goes to the lowest index",
         {{0x1000, 128}, {0x2000, 96}, {0x3000, 96}},
         {0, 90},
         true,
         {0x2000, 96},
         {{0x1000, 128}, {0x3000, 96}}},
        {"smallest beats earlier larger",
         {{0x1000, 512}, {0x2000, 256}, {0x3000, 128}},
         {0, 100},
         true,
         {0x3000, 128},
         {{0x1000, 512}, {0x2000, 256}}},
        {"a block of size 0xFFFFFFFF is never chosen",
         {Exact(0x1000, 0xFFFFFFFF)},
         {0, 64},
         false,
         {0, 64},
         {Exact(0x1000, 0xFFFFFFFF)}},
        {"a size wrapped to 0 is refused", {big}, {0, 0xFFFFFFF0}, false, {0, 0}, {big}},
        {"default request is never served", {big}, NULL_BLOCK, false, NULL_BLOCK, {big}},
    };
    for (const AllocateCase& c : cases) {
        SCOPED_TRACE(c.name);
        FREE_BLOCK_LIST list;
        Load(list, c.freeBlocks);
        TEST_ALLOCATOR allocator(&list);
        MEMORY_BLOCK request = c.request;
        // The returned value alone tells success. The stale address case shows why the address in
        // the request cannot be used for that.
        EXPECT_EQ(allocator.Allocate(request), c.served);
        EXPECT_EQ(request, c.requestAfter);
        EXPECT_EQ(Blocks(list), c.freeAfter);
    }
}

TEST(MemoryAllocatorTest, PolicyIsAskedAboutEveryLargeEnoughBlockInOrder) {
    FREE_BLOCK_LIST list;
    Load(list, {{0x1000, 32}, {0x2000, 256}, {0x3000, 64}, {0x4000, 128}, {0x5000, 64}});
    TEST_ALLOCATOR allocator(&list);
    // Index 2 would be an exact fit, so refusing it forces the search to go on to the equal block
    // at index 4.
    allocator.Refused = {2};
    MEMORY_BLOCK request(0, 64);
    ASSERT_TRUE(allocator.Allocate(request));
    // Index 0 has only 32 bytes and is not asked about. The search does not stop at a good fit, so
    // all the others are.
    EXPECT_EQ(allocator.Asked, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(request.GetAddress(), 0x5000u) << "the refused equal-size block is skipped";

    allocator.Asked.clear();
    // The exact fit above removed the block at 0x5000, which leaves the indexes 0 to 3, all of
    // them refused now.
    allocator.Refused = {0, 1, 2, 3};
    MEMORY_BLOCK refused(0, 64);
    EXPECT_FALSE(allocator.Allocate(refused));
    EXPECT_EQ(refused, MEMORY_BLOCK(0, 64));
}

TEST(MemoryAllocatorTest, CanServe) {
    FREE_BLOCK_LIST list;
    Load(list, {{0x1000, 64}, {0x2000, 128}});
    TEST_ALLOCATOR allocator(&list);
    allocator.Refused = {1};
    struct Case {
        const char* name;
        uint32_t index;
        uint32_t size;
        bool expected;
        bool asked;
    };
    // The size is compared first, and the policy is asked only about blocks that are large enough.
    // The size is a plain number here and is not rounded, so 65 is too much for a block of 64.
    const Case cases[] = {
        {"too small, policy not asked", 0, 65, false, false},
        {"exact size and usable", 0, 64, true, true},
        {"large enough but refused", 1, 64, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of questions grows with each call, so it is emptied to count those of this
        // case alone.
        allocator.Asked.clear();
        EXPECT_EQ(allocator.CanServe(c.index, c.size), c.expected);
        EXPECT_EQ(allocator.Asked.size(), c.asked ? 1u : 0u);
    }
}

TEST(MemoryAllocatorTest, FindBlocksTouchingAGivenBlock) {
    FREE_BLOCK_LIST list;
    Load(list, {{0x3000, 64}, {0x1000, 64}, {0x1000, 64}, {0x2040, 32}});
    TEST_ALLOCATOR allocator(&list);
    const MEMORY_BLOCK middle(0x1040, 0x1000);  // from 0x1040 to 0x2040
    // Both index 1 and index 2 end at 0x1040, and the lower index is returned.
    EXPECT_EQ(allocator.FindBlockEndingAt(middle), 1);
    EXPECT_EQ(allocator.FindBlockStartingAt(middle), 3);
    const MEMORY_BLOCK lonely(0x5000, 64);
    EXPECT_EQ(allocator.FindBlockEndingAt(lonely), INVALID_INDEX);
    EXPECT_EQ(allocator.FindBlockStartingAt(lonely), INVALID_INDEX);
    // The first three blocks all have 64 bytes; again the lowest index wins.
    EXPECT_EQ(allocator.FindBestBlock(MEMORY_BLOCK(0, 64)), 0);
    EXPECT_EQ(allocator.FindBestBlock(MEMORY_BLOCK(0, 4096)), INVALID_INDEX);
}

struct FreeCase {
    const char* name;
    std::vector<MEMORY_BLOCK> freeBlocks;
    MEMORY_BLOCK block;
    std::vector<MEMORY_BLOCK> freeAfter;
    // NULL_BLOCK when the memory was taken back or there was none to take; otherwise the record as
    // it was passed in.
    MEMORY_BLOCK recordAfter;
};

// Frees each case's block into a fresh LIST holding the case's free blocks and checks the list and
// what is left of the caller's record.
template <typename LIST, std::size_t COUNT>
void ExpectFrees(const FreeCase (&cases)[COUNT]) {
    for (const FreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        LIST list;
        Load(list, c.freeBlocks);
        TEST_ALLOCATOR allocator(&list);
        // Free changes the record it is given, so it works on a copy of the constant case.
        MEMORY_BLOCK block = c.block;
        allocator.Free(block);
        EXPECT_EQ(Blocks(list), c.freeAfter);
        EXPECT_EQ(block, c.recordAfter);
    }
}

TEST(MemoryAllocatorTest, FreeMergesWithTouchingBlocks) {
    // When a gap closes, the lower block grows in place and the upper one leaves the list: 64 + 64
    // + 64 bytes from 0x1000 become one block of 192. If the upper block stood first, its removal
    // moves the others forward by one, as the expected order shows.
    const FreeCase cases[] = {
        {"touching nothing appends",
         {{0x1000, 64}},
         {0x3000, 64},
         {{0x1000, 64}, {0x3000, 64}},
         NULL_BLOCK},
        {"into an empty list", {}, {0x3000, 64}, {{0x3000, 64}}, NULL_BLOCK},
        {"merges with the block before", {{0x1000, 64}}, {0x1040, 64}, {{0x1000, 128}}, NULL_BLOCK},
        {"merges with the block after", {{0x1080, 64}}, {0x1040, 64}, {{0x1040, 128}}, NULL_BLOCK},
        {"fills the gap between two blocks",
         {{0x1000, 64}, {0x5000, 32}, {0x1080, 64}},
         {0x1040, 64},
         {{0x1000, 192}, {0x5000, 32}},
         NULL_BLOCK},
        {"fills a gap whose upper block comes first",
         {{0x1080, 64}, {0x5000, 32}, {0x1000, 64}},
         {0x1040, 64},
         {{0x5000, 32}, {0x1000, 192}},
         NULL_BLOCK},
        {"address 0 changes nothing", {{0x1000, 64}}, {0, 64}, {{0x1000, 64}}, {0, 64}},
        {"null block changes nothing", {{0x1000, 64}}, NULL_BLOCK, {{0x1000, 64}}, NULL_BLOCK},
        {"zero size gives nothing back", {{0x1000, 64}}, {0x3000, 0}, {{0x1000, 64}}, NULL_BLOCK},
    };
    ExpectFrees<FREE_BLOCK_LIST>(cases);
}

TEST(MemoryAllocatorTest, FreeIntoAFullListNeverWritesPastIt) {
    using TINY_LIST = STATIC_PACKED_ARRAY<MEMORY_BLOCK, 4>;
    // The list has four places and each case starts with all of them taken. In the second case the
    // blocks at 0x1000 and 0x1020 are joined, which frees one place, and the list ends up sorted
    // by address. In the third case the block grows the one at 0x2000 from 32 to 96 bytes and
    // needs no new place. If nothing can be joined, the caller's record stays intact, so the block
    // is not lost.
    const FreeCase cases[] = {
        {"no room: the caller keeps the block",
         {{0x1000, 32}, {0x2000, 32}, {0x3000, 32}, {0x4000, 32}},
         {0x6000, 64},
         {{0x1000, 32}, {0x2000, 32}, {0x3000, 32}, {0x4000, 32}},
         {0x6000, 64}},
        {"room made by merging neighbours the owner added apart",
         {{0x4000, 32}, {0x1000, 32}, {0x3000, 32}, {0x1020, 32}},
         {0x6000, 64},
         {{0x1000, 64}, {0x3000, 32}, {0x4000, 32}, {0x6000, 64}},
         NULL_BLOCK},
        {"a touching block still merges into a full list",
         {{0x1000, 32}, {0x2000, 32}, {0x3000, 32}, {0x4000, 32}},
         {0x2020, 64},
         {{0x1000, 32}, {0x2000, 96}, {0x3000, 32}, {0x4000, 32}},
         NULL_BLOCK},
    };
    ExpectFrees<TINY_LIST>(cases);
}

TEST(MemoryAllocatorTest, FreeSizeIsTheListTotal) {
    FREE_BLOCK_LIST list;
    TEST_ALLOCATOR allocator(&list);
    EXPECT_EQ(allocator.GetFreeSize(), 0u);
    // 100 is rounded up to 128, and 64 + 128 gives 192.
    Load(list, {{0x1000, 64}, {0x2000, 100}});
    EXPECT_EQ(allocator.GetFreeSize(), 192u);
}

TEST(MemoryAllocatorTest, AllocatorLeavesTheListToItsOwner) {
    FREE_BLOCK_LIST list;
    {
        // The allocator is gone at the end of this scope, but the list must still hold the rest of
        // the range, from 0x10040 on.
        BEST_FIT_ALLOCATOR allocator(&list, 0x10000, 0x1000);
        MEMORY_BLOCK block(0, 64);
        ASSERT_TRUE(allocator.Allocate(block));
    }
    EXPECT_EQ(Blocks(list), (std::vector<MEMORY_BLOCK>{{0x10040, 0x1000 - 64}}));
}

TEST(BestFitAllocatorTest, RangeBecomesOneFreeBlockOfWholeGranules) {
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t size;
        std::vector<MEMORY_BLOCK> freeBlocks;
        uint32_t managed;
    };
    // A range is rounded down, unlike a block: 100 bytes give 96, since the rest is not the
    // allocator's to hand out. At address 0 the first granule is dropped because address 0 stands
    // for no address. The last range would run past 2^32 and is cut to the 0x1000 bytes below it.
    const Case cases[] = {
        {"whole granules", 0x10000, 0x1000, {Exact(0x10000, 0x1000)}, 0x1000},
        {"partial granule trimmed", 0x10000, 100, {Exact(0x10000, 96)}, 96},
        {"starting at 0 gives up one granule", 0, 0x1000, {Exact(32, 0x1000 - 32)}, 0x1000 - 32},
        {"less than a granule at 0", 0, 20, {}, 0},
        {"empty", 0x10000, 0, {}, 0},
        {"ends at 4 GiB at the latest", 0xFFFFF000, 0x2000, {Exact(0xFFFFF000, 0x1000)}, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FREE_BLOCK_LIST list;
        list.Add(MEMORY_BLOCK(0x500, 32));  // forgotten by the allocator's reset
        BEST_FIT_ALLOCATOR allocator(&list, c.address, c.size);
        EXPECT_EQ(Blocks(list), c.freeBlocks);
        EXPECT_EQ(allocator.GetManagedSize(), c.managed);
        EXPECT_EQ(allocator.GetFreeSize(), c.managed);
    }
}

TEST(BestFitAllocatorTest, ResetForgetsBlocksInUse) {
    FREE_BLOCK_LIST list;
    BEST_FIT_ALLOCATOR allocator(&list, 0x10000, 0x1000);
    MEMORY_BLOCK a(0, 100);
    MEMORY_BLOCK b(0, 200);
    ASSERT_TRUE(allocator.Allocate(a));
    ASSERT_TRUE(allocator.Allocate(b));
    // The requests take 128 and 224 bytes after rounding, which leaves 4096 - 352 = 3744.
    EXPECT_EQ(allocator.GetFreeSize(), 0x1000u - 128 - 224);
    // The whole range is free again, although a and b still carry their old addresses. Those
    // records must not be freed after this.
    allocator.Reset();
    EXPECT_EQ(Blocks(list), (std::vector<MEMORY_BLOCK>{Exact(0x10000, 0x1000)}));
}

TEST(BestFitAllocatorTest, BlocksWithoutAnAddressAreNotUsable) {
    FREE_BLOCK_LIST list;
    BEST_FIT_ALLOCATOR allocator(&list, 0x10000, 0x100);
    // The block without an address matches the request exactly and stands first, so it would win
    // over the 256-byte range if it were usable.
    list.InsertFirst(Exact(0, 64));
    MEMORY_BLOCK request(0, 64);
    ASSERT_TRUE(allocator.Allocate(request));
    EXPECT_EQ(request.GetAddress(), 0x10000u);
    EXPECT_EQ(Blocks(list), (std::vector<MEMORY_BLOCK>{Exact(0, 64), Exact(0x10040, 0xC0)}));
}

TEST(MemoryAllocatorDeathTest, FreeingAFreeBlockAssertsInDebugBuilds) {
    FREE_BLOCK_LIST list;
    BEST_FIT_ALLOCATOR allocator(&list, 0x10000, 0x1000);
    MEMORY_BLOCK block(0, 64);
    ASSERT_TRUE(allocator.Allocate(block));
#ifndef NDEBUG
    // Free turns the caller's record into the null block, and freeing that does nothing. Only a
    // copy made beforehand can attempt a second free of the same memory.
    MEMORY_BLOCK copy = block;
    allocator.Free(block);
    EXPECT_DEATH(allocator.Free(copy), "already");
    // Runs from 0x10020 to 0x10060, inside the free range but not at its start, so comparing start
    // addresses would not be enough to notice it.
    MEMORY_BLOCK overlapping(0x10020, 64);
    EXPECT_DEATH(allocator.Free(overlapping), "already");
#else
    GTEST_SKIP() << "the overlap check exists in debug builds only";
#endif
}

// Checks the list on its own terms first and then against the model. A failed assertion returns
// only from this function, so the caller has to look for it.
void ExpectListMatchesModel(const PACKED_ARRAY<MEMORY_BLOCK>& list, const FREE_RANGE_MODEL& model,
                            uint32_t freeSize, uint32_t liveSize, uint32_t managed) {
    // The map sorts the blocks by address, whatever their order in the list, so overlaps show in
    // one pass and the result can be compared directly with the model's ranges.
    std::map<uint32_t, uint32_t> ranges;
    for (const MEMORY_BLOCK& block : list) {
        ASSERT_NE(block.GetAddress(), 0u);
        ASSERT_GT(block.GetSize(), 0u) << "empty blocks stay out of the free list";
        ASSERT_EQ(block.GetSize() % BLOCK_GRANULARITY, 0u);
        ASSERT_TRUE(ranges.emplace(block.GetAddress(), block.GetSize()).second)
            << "two free blocks start at " << block.GetAddress();
    }
    uint64_t previousEnd = 0;
    for (const auto& range : ranges) {
        // An equal value would mean two touching blocks that were not merged, and a smaller one an
        // overlap, so the start must be strictly greater than the previous end.
        ASSERT_GT(range.first, previousEnd)
            << "free blocks overlap or were left unmerged at " << range.first;
        // Added in 64 bits, because the end of a range at the top of the address space does not
        // fit in 32.
        previousEnd = uint64_t{range.first} + range.second;
    }
    ASSERT_EQ(ranges, model.Ranges);
    ASSERT_EQ(freeSize, model.Total());
    // Each byte of the range is either free or held by a live block, so nothing was lost or
    // counted twice.
    ASSERT_EQ(freeSize + liveSize, managed);
}

// Applies the same random steps to the allocator and to the model and compares the two after every
// step. The list type is a parameter, so fixed and growing lists go through the same run.
template <typename LIST>
void RunModel(uint32_t seed, uint32_t steps, uint32_t maximumRequest) {
    constexpr uint32_t RANGE_ADDRESS = 0x100000;
    constexpr uint32_t RANGE_SIZE = 0x40000;
    LIST list;
    BEST_FIT_ALLOCATOR allocator(&list, RANGE_ADDRESS, RANGE_SIZE);
    FREE_RANGE_MODEL model(RANGE_ADDRESS, RANGE_SIZE);
    std::vector<MEMORY_BLOCK> live;
    uint32_t liveSize = 0;
    std::mt19937 random(seed);
    uint32_t served = 0;
    uint32_t refused = 0;
    for (uint32_t step = 0; step < steps; ++step) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " step " << step);
        // Allocation is chosen 55 times in 100, so the range slowly fills until requests are
        // refused. With nothing live it must be chosen, since the other branch takes a random
        // number modulo the count of live blocks.
        const bool allocate = live.empty() || random() % 100 < 55;
        if (allocate) {
            // Gives 1 to maximumRequest bytes, never 0, before the constructor rounds up.
            MEMORY_BLOCK request(0, random() % maximumRequest + 1);
            // Asked with the rounded size. A result of 0 means that no free range is large enough,
            // so Allocate must refuse.
            const uint32_t best = model.BestFitSize(request.GetSize());
            const bool ok = allocator.Allocate(request);
            ASSERT_EQ(ok, best != 0);
            if (ok) {
                // Several ranges may share the best size. The model does not know their order in
                // the list, so a cut from the front of any of them is accepted.
                ASSERT_TRUE(model.StartsRangeOfSize(request.GetAddress(), best))
                    << "not cut from the front of a best-fitting block";
                model.TakeFront(request.GetAddress(), request.GetSize());
                live.push_back(request);
                liveSize += request.GetSize();
                ++served;
            } else {
                ++refused;
            }
        } else {
            const size_t chosen = random() % live.size();
            // Copied before the last live block moves into its place. The order of the live blocks
            // does not matter, so removal needs no shifting.
            MEMORY_BLOCK block = live[chosen];
            live[chosen] = live.back();
            live.pop_back();
            // The model and the live total must be updated before Free, which clears the address
            // and size from the record.
            model.Give(block.GetAddress(), block.GetSize());
            liveSize -= block.GetSize();
            allocator.Free(block);
            // A cleared record also shows that the list had room for the block or could merge it.
            ASSERT_EQ(block, NULL_BLOCK);
        }
        ExpectListMatchesModel(list, model, allocator.GetFreeSize(), liveSize, RANGE_SIZE);
        // Without this check the run would go on after a mismatch and bury the first failure under
        // those that follow from it.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    // The run must have exercised both outcomes, or it proved little.
    EXPECT_GT(served, steps / 4);
    // With no refusal, the answer for a range without enough room would have gone untested.
    EXPECT_GT(refused, 0u);
    // Sorting and merging a complete free list finds nothing left to join.
    const std::vector<MEMORY_BLOCK> before = Blocks(list);
    // Sorting first puts blocks that touch in memory next to each other in the list, where merging
    // could join them.
    list.SortByAddress();
    list.MergeAdjacentBlocks();
    EXPECT_EQ(list.GetCount(), before.size());
}

TEST(MemoryAllocatorModelTest, RandomRunsMatchTheModelWithAFixedList) {
    // Three fixed seeds give three different but repeatable sequences; a failure names its seed
    // and step.
    for (uint32_t seed : {1u, 2u, 3u}) {
        RunModel<FREE_BLOCK_LIST>(seed, 6000, 4096);
    }
}

TEST(MemoryAllocatorModelTest, RandomRunsWithSmallRequestsMatchTheModelWithAGrowingList) {
    // Small requests need many more steps to fill the range. They average about 316 bytes after
    // rounding, so 0x40000 bytes hold some 830 blocks. Allocations lead frees by about one in ten
    // steps, so filling takes roughly 8300 of the 20000 steps.
    RunModel<DYNAMIC_PACKED_ARRAY<MEMORY_BLOCK>>(7, 20000, 600);
}

}  // namespace
