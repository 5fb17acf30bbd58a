// Packed arrays: element order after insertion and removal, capacity limits, the block-list
// operations of the allocator's free list, and the debug checks of the caller contracts.
#include "foundation/memory/packed_array.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/memory/memory_block.h"
#include "memory_block_printer.h"

using OUR_MEMORY::MEMORY_BLOCK;

namespace {

// The tests write eight-character literals such as "abcdefgh" and "bbbbbbbb" to mean a full array,
// so changing this value means changing those strings too.
constexpr uint32_t SMALL_CAPACITY = 8;
using SMALL_ARRAY = STATIC_PACKED_ARRAY<char, SMALL_CAPACITY>;
using LIBRARY_ARRAY = STATIC_PACKED_ARRAY<MEMORY_BLOCK, 512>;

// Copies from begin() to end(), so only the counted elements appear. Old values that remain in
// storage behind the count don't show, and an empty array gives an empty string.
std::string Contents(const PACKED_ARRAY<char>& array) {
    return std::string(array.begin(), array.end());
}

// Clears first, so the result does not depend on what the array held. For a fixed array the text
// must not be longer than the capacity, because Add on a full one is a contract violation.
void FillWith(PACKED_ARRAY<char>& array, const std::string& text) {
    array.Clear();
    for (char c : text) {
        array.Add(c);
    }
}

// One row of the order table. The operation takes the base type, so the same row can run against
// fixed and growing arrays.
struct OrderCase {
    const char* name;
    const char* initial;
    std::function<void(PACKED_ARRAY<char>&)> operation;
    const char* expected;
};

// Built on the first call and shared by both order tests. Rows that pass an own element, such as
// a.Insert(a[1], 0) on "abc", require the value from before the call: "babc". Reading a[1] after
// the shift would find 'a' there and give "aabc".
const std::vector<OrderCase>& OrderCases() {
    static const std::vector<OrderCase> cases = {
        {"add three then insert first", "",
         [](PACKED_ARRAY<char>& a) {
             a.Add('a');
             a.Add('b');
             a.Add('c');
             // The array holds "abc" at this point, so all three elements have to move up one
             // place before 'd' goes to index 0.
             a.InsertFirst('d');
         },
         "dabc"},
        {"insert in the middle", "abc", [](PACKED_ARRAY<char>& a) { a.Insert('x', 1); }, "axbc"},
        {"insert at the count appends", "abc", [](PACKED_ARRAY<char>& a) { a.Insert('x', 3); },
         "abcx"},
        {"insert at 0 into empty", "", [](PACKED_ARRAY<char>& a) { a.Insert('x', 0); }, "x"},
        {"remove index 1 keeps order", "dabc", [](PACKED_ARRAY<char>& a) { a.Remove(1); }, "dbc"},
        {"remove first", "abc", [](PACKED_ARRAY<char>& a) { a.Remove(0); }, "bc"},
        {"remove last", "abc", [](PACKED_ARRAY<char>& a) { a.Remove(2); }, "ab"},
        {"remove past the end drops the last", "abc", [](PACKED_ARRAY<char>& a) { a.Remove(7); },
         "ab"},
        {"remove from empty changes nothing", "", [](PACKED_ARRAY<char>& a) { a.Remove(0); }, ""},
        {"remove the only element", "a", [](PACKED_ARRAY<char>& a) { a.Remove(0); }, ""},
        {"swap same index changes nothing", "abc", [](PACKED_ARRAY<char>& a) { a.Swap(1, 1); },
         "abc"},
        {"swap first and last", "abc", [](PACKED_ARRAY<char>& a) { a.Swap(0, 2); }, "cba"},
        {"assign three copies over contents", "abcde",
         [](PACKED_ARRAY<char>& a) { a.Assign('v', 3); }, "vvv"},
        {"assign zero copies empties", "abc", [](PACKED_ARRAY<char>& a) { a.Assign('v', 0); }, ""},
        {"assign an own element", "abc", [](PACKED_ARRAY<char>& a) { a.Assign(a[2], 2); }, "cc"},
        {"clear then add", "abc",
         [](PACKED_ARRAY<char>& a) {
             a.Clear();
             // The old 'a' is still in slot 0 after Clear; this Add has to overwrite it and count
             // one element, not append a fourth.
             a.Add('z');
         },
         "z"},
        {"insert an own element that the shift moves", "abc",
         [](PACKED_ARRAY<char>& a) { a.Insert(a[1], 0); }, "babc"},
        {"insert first an own last element", "abc",
         [](PACKED_ARRAY<char>& a) { a.InsertFirst(a[2]); }, "cabc"},
        {"add an own element", "abc", [](PACKED_ARRAY<char>& a) { a.Add(a[0]); }, "abca"},
    };
    return cases;
}

// ARRAY must be default-constructible and usable as a PACKED_ARRAY<char>. Each row gets a fresh
// array, so storage left by one row can't influence the next.
template <typename ARRAY>
void RunOrderCases() {
    for (const OrderCase& c : OrderCases()) {
        SCOPED_TRACE(c.name);
        ARRAY array;
        FillWith(array, c.initial);
        c.operation(array);
        EXPECT_EQ(Contents(array), c.expected);
        // Count and emptiness are derived from the expected text, so a row can't state a count
        // that disagrees with its contents.
        EXPECT_EQ(array.GetCount(), std::string(c.expected).size());
        EXPECT_EQ(array.IsEmpty(), std::string(c.expected).empty());
    }
}

// The longest text in the table has five characters, so no row reaches the capacity of eight and
// the contract checks stay out of play.
TEST(PackedArrayTest, OrderAfterInsertionAndRemovalInStaticArray) {
    RunOrderCases<SMALL_ARRAY>();
}

// The same rows on storage that grows. Adding an own element matters here, since the source
// element must still be readable if Add has to enlarge the storage.
TEST(PackedArrayTest, OrderAfterInsertionAndRemovalInDynamicArray) {
    RunOrderCases<DYNAMIC_PACKED_ARRAY<char>>();
}

TEST(PackedArrayTest, NewLibraryArrayIsEmptyWithCapacity512) {
    LIBRARY_ARRAY array;
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(array.GetCapacity(), 512u);
    EXPECT_TRUE(array.IsEmpty());
    EXPECT_FALSE(array.IsFull());
    EXPECT_EQ(array.GetFirst(), array.GetEnd());
    // 512 blocks of 8 bytes make 4096 bytes. The two size checks together show that the elements
    // lie inside the object itself, with less than 64 bytes for everything else.
    EXPECT_GE(sizeof(array), 4096u);
    EXPECT_LT(sizeof(array), 4096u + 64u);
}

TEST(PackedArrayTest, FillGivesExactlyCapacityAndAddIfNotFullThenDrops) {
    LIBRARY_ARRAY array;
    // One element goes in before Fill, so the test also shows that Fill overwrites index 0 and
    // ends at 512 elements, not 513.
    array.Add(MEMORY_BLOCK(0x9000, 32));
    const MEMORY_BLOCK x(0x1000, 64);
    array.Fill(x);
    EXPECT_EQ(array.GetCount(), 512u);
    EXPECT_TRUE(array.IsFull());
    for (uint32_t i = 0; i < 512; ++i) {
        ASSERT_EQ(array[i], x) << "element " << i;
    }
    // A full array drops the item silently: the count stays at 512 and the last slot keeps its old
    // value.
    array.AddIfNotFull(MEMORY_BLOCK(0x2000, 32));
    EXPECT_EQ(array.GetCount(), 512u);
    EXPECT_EQ(array[511], x);
}

TEST(PackedArrayTest, AddIfNotFullAddsUpToCapacity) {
    SMALL_ARRAY array;
    // Tries eleven letters, 'a' to 'k'. IsFull must turn true after the eighth, at i = 7, and stay
    // true while the last three are dropped.
    for (uint32_t i = 0; i < SMALL_CAPACITY + 3; ++i) {
        array.AddIfNotFull(static_cast<char>('a' + i));
        EXPECT_EQ(array.IsFull(), i + 1 >= SMALL_CAPACITY) << "after " << i + 1 << " adds";
    }
    EXPECT_EQ(Contents(array), "abcdefgh");
}

TEST(PackedArrayTest, FillAnOwnElement) {
    SMALL_ARRAY array;
    FillWith(array, "abc");
    // Fill writes up to the capacity, not just over the three counted elements, and its source
    // lies in the range being overwritten. All eight slots must still get 'b'.
    array.Fill(array[1]);
    EXPECT_EQ(Contents(array), "bbbbbbbb");
}

TEST(PackedArrayTest, ClearAndRemoveLeaveStorageBehindTheCount) {
    SMALL_ARRAY array;
    FillWith(array, "abc");
    array.Clear();
    array.Add('z');
    EXPECT_EQ(Contents(array), "z");
    // Clear only resets the count, so storage now reads 'z', 'b', 'c'. The raw pointer from
    // GetFirst() is used because GetItem asserts on an index past the count in debug builds.
    EXPECT_EQ(array.GetFirst()[1], 'b');
    EXPECT_EQ(array.GetFirst()[2], 'c');

    FillWith(array, "abc");
    array.Remove(0);
    EXPECT_EQ(Contents(array), "bc");
    // Remove moves "bc" down by one and leaves the last slot alone, so storage reads 'b', 'c', 'c'
    // with a count of two.
    EXPECT_EQ(array.GetFirst()[2], 'c');
}

TEST(PackedArrayTest, AccessorsAgree) {
    SMALL_ARRAY array;
    FillWith(array, "abc");
    // The const reference selects the const index operator, which must reach the same element as
    // the mutable one.
    const PACKED_ARRAY<char>& constant = array;
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(array.GetItem(i), array.GetFirst() + i);
        EXPECT_EQ(&array[i], array.GetItem(i));
        EXPECT_EQ(&constant[i], array.GetItem(i));
    }
    EXPECT_EQ(array.GetEnd(), array.GetFirst() + 3);
    array[1] = 'q';
    EXPECT_EQ(Contents(array), "aqc");
}

// The left side is a fixed array and the right side a growing one, compared through the base type.
// Equality therefore depends on count and elements, not on capacity or kind of storage. The prefix
// row fails if the counts are not compared.
TEST(PackedArrayTest, EqualityComparesElementsInOrder) {
    struct Case {
        const char* name;
        const char* left;
        const char* right;
        bool equal;
    };
    const Case cases[] = {
        {"both empty", "", "", true},         {"same elements", "abc", "abc", true},
        {"other order", "abc", "acb", false}, {"prefix", "ab", "abc", false},
        {"one differs", "abc", "abd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SMALL_ARRAY left;
        DYNAMIC_PACKED_ARRAY<char> right;
        FillWith(left, c.left);
        FillWith(right, c.right);
        const PACKED_ARRAY<char>& l = left;
        const PACKED_ARRAY<char>& r = right;
        EXPECT_EQ(l == r, c.equal);
        EXPECT_EQ(l != r, !c.equal);
        // Swapping the sides puts the longer array of the prefix row on the left, so a comparison
        // that runs only over the left count is caught in one of the two directions.
        EXPECT_EQ(r == l, c.equal);
    }
}

TEST(PackedArrayTest, CopiesOfAStaticArrayOwnTheirStorage) {
    SMALL_ARRAY original;
    FillWith(original, "abc");
    SMALL_ARRAY copy(original);
    // Different first addresses show that the copy does not point into the original. The writes
    // that follow would otherwise change both arrays.
    EXPECT_NE(copy.GetFirst(), original.GetFirst());
    copy[0] = 'x';
    copy.Add('d');
    EXPECT_EQ(Contents(original), "abc");
    EXPECT_EQ(Contents(copy), "xbcd");

    SMALL_ARRAY assigned;
    assigned = copy;
    assigned.Remove(0);
    EXPECT_EQ(Contents(assigned), "bcd");
    EXPECT_EQ(Contents(copy), "xbcd");
    // Self-assignment must leave the contents as they were.
    assigned = assigned;
    EXPECT_EQ(Contents(assigned), "bcd");
}

TEST(PackedArrayTest, DynamicArrayGrowsAndKeepsOrder) {
    DYNAMIC_PACKED_ARRAY<uint32_t> array;
    for (uint32_t i = 0; i < 1000; ++i) {
        array.Add(i);
    }
    // After this, index i holds i - 1 and there are 1001 elements. Remove(500) then takes out the
    // value 499, so index 499 still holds 498 while index 500 holds 500. That is the switch at 500
    // in the loop below.
    array.InsertFirst(5000);
    array.Remove(500);
    ASSERT_EQ(array.GetCount(), 1000u);
    EXPECT_GE(array.GetCapacity(), 1000u);
    EXPECT_FALSE(array.IsFull());
    EXPECT_EQ(array[0], 5000u);
    for (uint32_t i = 1; i < 1000; ++i) {
        ASSERT_EQ(array[i], i < 500 ? i - 1 : i) << "element " << i;
    }
}

// Copies the counted blocks into a vector so that a whole list is compared at once. On a mismatch,
// PrintTo shows each block's address and size in hexadecimal.
std::vector<MEMORY_BLOCK> Blocks(const PACKED_ARRAY<MEMORY_BLOCK>& array) {
    return std::vector<MEMORY_BLOCK>(array.begin(), array.end());
}

// A block with its size stored as given (MEMORY_BLOCK's constructor rounds).
MEMORY_BLOCK Exact(uint32_t address, uint32_t size) {
    // Starts from size 0 and then sets the size directly, which bypasses the constructor's
    // rounding.
    MEMORY_BLOCK block(address, 0);
    block.SetSize(size);
    return block;
}

TEST(PackedArrayTest, BlockListOperations) {
    struct Case {
        const char* name;
        std::vector<MEMORY_BLOCK> blocks;
        std::function<void(PACKED_ARRAY<MEMORY_BLOCK>&)> operation;
        std::vector<MEMORY_BLOCK> expected;
    };
    // Sorting has to come first, because the merge looks only at neighbours in the list. Here
    // 0x100 + 0x100 reaches 0x200 and so on up to 0x400, which leaves the single block {0x100,
    // 0x300}.
    const auto sortThenMerge = [](PACKED_ARRAY<MEMORY_BLOCK>& a) {
        a.SortByAddress();
        a.MergeAdjacentBlocks();
    };
    const auto sort = [](PACKED_ARRAY<MEMORY_BLOCK>& a) { a.SortByAddress(); };
    const auto merge = [](PACKED_ARRAY<MEMORY_BLOCK>& a) { a.MergeAdjacentBlocks(); };
    // The sort must be stable: of two blocks at 0x200, the one of 64 stays before the one of 32.
    // Addresses compare as unsigned, since 0x80000000 read as signed would be negative and sort
    // first. In the gap row the first run ends at 0x400, short of 0x500, so a second block starts
    // there and grows to 0x100 + 0x40 = 0x140.
    const Case cases[] = {
        {"sort then merge three touching blocks",
         {{0x300, 0x100}, {0x100, 0x100}, {0x200, 0x100}},
         sortThenMerge,
         {{0x100, 0x300}}},
        {"sort an empty list", {}, sort, {}},
        {"sort one block", {{0x300, 0x100}}, sort, {{0x300, 0x100}}},
        {"sort reversed",
         {{0x400, 32}, {0x300, 32}, {0x200, 32}, {0x100, 32}},
         sort,
         {{0x100, 32}, {0x200, 32}, {0x300, 32}, {0x400, 32}}},
        {"sort keeps equal addresses in order",
         {{0x200, 64}, {0x100, 96}, {0x200, 32}, {0x100, 32}},
         sort,
         {{0x100, 96}, {0x100, 32}, {0x200, 64}, {0x200, 32}}},
        {"sort compares addresses unsigned",
         {{0x80000000, 32}, {0x100, 32}},
         sort,
         {{0x100, 32}, {0x80000000, 32}}},
        {"merge joins only list neighbours",
         {{0x200, 0x100}, {0x100, 0x100}},
         merge,
         {{0x200, 0x100}, {0x100, 0x100}}},
        {"merge a run and keep a gap",
         {{0x100, 0x100}, {0x200, 0x100}, {0x300, 0x100}, {0x500, 0x100}, {0x600, 0x40}},
         merge,
         {{0x100, 0x300}, {0x500, 0x140}}},
        {"merge an empty list", {}, merge, {}},
        {"merge one block", {{0x100, 0x100}}, merge, {{0x100, 0x100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LIBRARY_ARRAY array;
        for (const MEMORY_BLOCK& block : c.blocks) {
            array.Add(block);
        }
        c.operation(array);
        EXPECT_EQ(Blocks(array), c.expected);
    }
}

TEST(PackedArrayTest, TotalSizeSumsAndWraps) {
    struct Case {
        const char* name;
        std::vector<MEMORY_BLOCK> blocks;
        uint32_t expected;
    };
    // The constructor rounds 100 up to 128, which is why one block sums to 128. In the last row
    // 0xFFFFFFE0 + 0x40 is 0x100000020, and the 32-bit total keeps 0x20.
    const Case cases[] = {
        {"empty", {}, 0},
        {"one", {{0x100, 100}}, 128},
        {"several", {{0x100, 64}, {0x1000, 32}, {0x2000, 256}}, 352},
        {"wraps at 32 bits", {Exact(0x100, 0xFFFFFFE0), Exact(0x1000, 0x40)}, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DYNAMIC_PACKED_ARRAY<MEMORY_BLOCK> array;
        for (const MEMORY_BLOCK& block : c.blocks) {
            array.Add(block);
        }
        EXPECT_EQ(array.GetTotalSize(), c.expected);
    }
}

TEST(PackedArrayTest, InvalidIndexIsTheLargestSigned32BitValue) {
    // The marker is positive, so a test for a negative index does not detect it; code has to
    // compare with INVALID_INDEX.
    EXPECT_EQ(INVALID_INDEX, 0x7FFFFFFF);
    EXPECT_EQ(INVALID_INDEX, INT32_MAX);
}

// In debug builds the caller contracts assert; otherwise a full fixed array refuses the item, so
// nothing is written past its storage. Either way the array is left as it was.
TEST(PackedArrayDeathTest, InsertingIntoAFullFixedArray) {
    struct Case {
        const char* name;
        std::function<void(SMALL_ARRAY&)> operation;
    };
    const Case cases[] = {
        {"Add", [](SMALL_ARRAY& a) { a.Add('x'); }},
        {"InsertFirst", [](SMALL_ARRAY& a) { a.InsertFirst('x'); }},
        {"Insert", [](SMALL_ARRAY& a) { a.Insert('x', 3); }},
        {"Assign past capacity", [](SMALL_ARRAY& a) { a.Assign('x', SMALL_CAPACITY + 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SMALL_ARRAY array;
        FillWith(array, "abcdefgh");
        ASSERT_TRUE(array.IsFull());
        // In debug builds the operation runs in a child process that must die with this message,
        // so the array here is untouched. With NDEBUG it runs in this process, and the checks
        // below see its real effect.
        EXPECT_DEBUG_DEATH(c.operation(array), "full packed array");
#ifdef NDEBUG
        // Assign does change a full array in this build: nine copies are asked for, eight are
        // stored and the ninth is dropped. The other three operations leave the contents alone.
        if (std::string(c.name) == "Assign past capacity") {
            EXPECT_EQ(Contents(array), "xxxxxxxx");
            continue;
        }
#endif
        EXPECT_EQ(Contents(array), "abcdefgh");
    }
}

TEST(PackedArrayDeathTest, IndexPastTheCountAssertsInDebugBuilds) {
    SMALL_ARRAY array;
    FillWith(array, "abc");
    // Index 3 is within the capacity of eight but past the three counted elements, so the limit is
    // the count and not the storage.
    EXPECT_DEBUG_DEATH(array.GetItem(3), "index past the count");
    DYNAMIC_PACKED_ARRAY<char> dynamic;
    FillWith(dynamic, "abc");
    EXPECT_DEBUG_DEATH(dynamic.GetItem(5), "index past the count");
#ifndef NDEBUG
    // Inserting at the count itself is a legal append, so for three elements 4 is the first bad
    // position. These two checks exist only where assertions are compiled in, as EXPECT_DEATH
    // fails if the statement survives.
    EXPECT_DEATH(array.Insert('x', 5), "insertion past the count");
    EXPECT_DEATH(dynamic.Insert('x', 4), "insertion past the count");
#endif
}

}  // namespace
