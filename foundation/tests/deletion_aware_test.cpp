// Deletion-aware objects and their holders: who frees the shared record and when, the pointer and
// usage counts, and holders finding out that their object has gone.
#include "foundation/deletion_aware.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include <gtest/gtest.h>

// Live heap allocations of this test program, so the tests can see a record being freed (or
// leaked) without touching freed memory. Plain forwarding to malloc/free otherwise.
namespace {
// Tests compare this with a reading taken earlier in the same test, since the rest of the program
// allocates through the same operators. It is atomic because any thread may allocate.
std::atomic<long> liveAllocations{0};
}  // namespace

// These replace the global operators as a pair, so malloc memory freed with free is matched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // malloc(0) may return null, which the next check would take for running out of memory, so an
    // empty request asks for one byte.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    // Counted only once malloc has succeeded, so a throwing allocation leaves the count as it was.
    ++liveAllocations;
    return memory;
}
void* operator new[](std::size_t size) {
    // Going through the single-object form counts an array once, in the same place as everything
    // else.
    return ::operator new(size);
}
void operator delete(void* memory) noexcept {
    // Deleting null is legal and was never counted, so it must not lower the count.
    if (memory != nullptr) {
        --liveAllocations;
        std::free(memory);
    }
}
void operator delete[](void* memory) noexcept {
    ::operator delete(memory);
}
// The compiler may choose the sized forms by itself. They must be replaced too, or such a delete
// would bypass the count; the size is not needed by free.
void operator delete(void* memory, std::size_t) noexcept {
    ::operator delete(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    ::operator delete(memory);
}

namespace {

// Value is an ordinary member next to the inherited identity, so the tests can tell what a copy
// takes over and what it does not.
class WATCHED : public DELETION_AWARE_POINTER_OBJECT {
public:
    explicit WATCHED(int value = 0) : Value(value) {}
    int Value;
};

// Reaches the interface along two paths; virtual inheritance keeps one interface part.
class OTHER_PATH : public virtual DELETION_AWARE_POINTER_OBJECT_INTERFACE {};
// OTHER_PATH implements nothing itself. A call made through it lands in the implementation
// inherited from the other base, because both share the one virtual interface part.
class DIAMOND : public OTHER_PATH, public DELETION_AWARE_POINTER_OBJECT {};

TEST(DeletionAwareTest, NewRecordExistsUnwatchedAndUnused) {
    WATCHED object;
    const OBJECT_INFO* info = object.GetObjectInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->ObjectExists());
    EXPECT_EQ(info->PointerCount, 0u);
    EXPECT_EQ(info->GetUsageCount(), 0u);
    EXPECT_FALSE(info->IsInUse());
    // No holder is registered, yet the record may not be deleted: the object still exists, and
    // both conditions have to be met.
    EXPECT_FALSE(info->CanBeDeleted());
    const WATCHED& constant = object;
    EXPECT_EQ(constant.GetObjectInfo(), info);
}

TEST(DeletionAwareTest, DeletingAnUnwatchedObjectFreesItsRecord) {
    const long before = liveAllocations;
    WATCHED* object = new WATCHED();
    // The record is a heap block of its own, which is what allows it to outlive the object.
    EXPECT_EQ(liveAllocations, before + 2) << "the object and its record";
    delete object;
    EXPECT_EQ(liveAllocations, before);
}

// The count of live blocks goes from before + 2 to before + 1 when the object is deleted, stays
// there when the first holder leaves, and returns to before when the second one does.
TEST(DeletionAwareTest, TheLastOfTwoHoldersFreesTheOrphanedRecord) {
    const long before = liveAllocations;
    WATCHED* object = new WATCHED();
    OBJECT_INFO* info = object->GetObjectInfo();
    info->AddPointer();
    info->AddPointer();
    EXPECT_EQ(info->PointerCount, 2u);
    delete object;
    EXPECT_EQ(liveAllocations, before + 1) << "the record outlives its object";
    // Reading the record after its object has gone is valid only while a registered pointer keeps
    // it alive.
    EXPECT_FALSE(info->ObjectExists());
    EXPECT_FALSE(info->CanBeDeleted());
    EXPECT_EQ(info->RemovePointer(), 1u);
    EXPECT_EQ(liveAllocations, before + 1);
    EXPECT_FALSE(info->ObjectExists());
    // The call returns the remaining count, 0, and frees the record as it does so. From here on
    // info dangles, so only the allocation count is checked.
    EXPECT_EQ(info->RemovePointer(), 0u);
    EXPECT_EQ(liveAllocations, before);
}

TEST(DeletionAwareTest, LettingGoWhileTheObjectLivesKeepsTheRecord) {
    const long before = liveAllocations;
    WATCHED* object = new WATCHED();
    OBJECT_INFO* info = object->GetObjectInfo();
    info->AddPointer();
    // The count reaches 0 as in the test above, but the object still lives, so the record stays
    // and goes later together with the object.
    EXPECT_EQ(info->RemovePointer(), 0u);
    EXPECT_EQ(liveAllocations, before + 2);
    EXPECT_TRUE(info->ObjectExists());
    EXPECT_EQ(info->PointerCount, 0u);
    delete object;
    EXPECT_EQ(liveAllocations, before);
}

TEST(DeletionAwareTest, DeleteIfPossibleOnlyFreesAnOrphanWithoutHolders) {
    const long before = liveAllocations;
    WATCHED* object = new WATCHED();
    OBJECT_INFO* info = object->GetObjectInfo();
    // There are no holders but the object exists, so the call must do nothing.
    info->DeleteIfPossible();
    EXPECT_EQ(liveAllocations, before + 2);
    EXPECT_TRUE(info->ObjectExists());
    info->AddPointer();
    delete object;
    info->DeleteIfPossible();  // a holder is still registered
    EXPECT_EQ(liveAllocations, before + 1);
    EXPECT_FALSE(info->ObjectExists());
    EXPECT_EQ(info->RemovePointer(), 0u);
    EXPECT_EQ(liveAllocations, before);
}

TEST(DeletionAwareTest, AStandaloneRecordFollowsTheSameRules) {
    const long before = liveAllocations;
    OBJECT_INFO* info = new OBJECT_INFO();
    info->AddPointer();
    // Called by hand in place of an object's destructor. The one registered pointer keeps the
    // record from being freed at this point.
    info->ObjectDeleted();
    EXPECT_FALSE(info->CanBeDeleted());
    info->PointerCount = 0;  // as if the holder had gone without telling
    EXPECT_TRUE(info->CanBeDeleted());
    // Setting the count directly skipped RemovePointer, which would have freed the record, so it
    // has to be released explicitly.
    info->DeleteIfPossible();
    EXPECT_EQ(liveAllocations, before);
}

TEST(DeletionAwareTest, UsageCountsRiseAndFallButNeverFree) {
    WATCHED* object = new WATCHED();
    OBJECT_INFO* info = object->GetObjectInfo();
    struct Step {
        const char* name;
        std::function<void()> action;
        uint32_t usage;
    };
    // The steps run in order on one record, and each expected value builds on the step before it.
    const Step steps[] = {
        {"first use", [&] { info->IncrementUsage(); }, 1},
        {"second use", [&] { info->IncrementUsage(); }, 2},
        {"one use ends", [&] { info->DecrementUsage(); }, 1},
        {"last use ends", [&] { info->DecrementUsage(); }, 0},
        {"use again", [&] { info->IncrementUsage(); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Read after the trace message has been set up and right before the action, so that only
        // allocations made by the action show.
        const long beforeStep = liveAllocations;
        step.action();
        EXPECT_EQ(liveAllocations, beforeStep) << "usage neither allocates nor frees";
        EXPECT_EQ(info->GetUsageCount(), step.usage);
        EXPECT_EQ(info->UsageCount, step.usage);
        EXPECT_EQ(info->IsInUse(), step.usage > 0);
        EXPECT_EQ(info->PointerCount, 0u);
        EXPECT_TRUE(info->ObjectExists());
    }
    // With a pointer registered, the record survives the delete below and can still be read. The
    // last step left one use open, which DecrementUsage then ends.
    info->AddPointer();
    const long beforeDelete = liveAllocations;
    delete object;
    info->DecrementUsage();
    EXPECT_EQ(liveAllocations, beforeDelete - 1) << "usage never frees an orphaned record";
    EXPECT_FALSE(info->IsInUse());
    EXPECT_EQ(info->RemovePointer(), 0u);
    // One block went with the object and the second only now, with the last pointer.
    EXPECT_EQ(liveAllocations, beforeDelete - 2);
}

TEST(DeletionAwareTest, RecordIsReachedThroughTheInterfaceAlongEveryPath) {
    DIAMOND object;
    DELETION_AWARE_POINTER_OBJECT_INTERFACE& viaOther = static_cast<OTHER_PATH&>(object);
    DELETION_AWARE_POINTER_OBJECT_INTERFACE& viaObject =
        static_cast<DELETION_AWARE_POINTER_OBJECT&>(object);
    // Equal addresses show that there is a single interface part. Without virtual inheritance
    // DIAMOND would hold two, each reached by its own path.
    EXPECT_EQ(&viaOther, &viaObject);
    EXPECT_NE(viaOther.GetObjectInfo(), nullptr);
    EXPECT_EQ(viaOther.GetObjectInfo(), viaObject.GetObjectInfo());
}

TEST(DeletionAwareTest, ACopyIsANewObjectWithItsOwnRecord) {
    const long before = liveAllocations;
    {
        WATCHED original(5);
        DELETION_AWARE_POINTER<WATCHED> holder(&original);
        // The copy takes over Value but starts with a fresh record and no holders, although the
        // original has one holder at this moment.
        WATCHED copy(original);
        EXPECT_EQ(copy.Value, 5);
        EXPECT_NE(copy.GetObjectInfo(), original.GetObjectInfo());
        EXPECT_EQ(copy.GetObjectInfo()->PointerCount, 0u);
        const OBJECT_INFO* kept = copy.GetObjectInfo();
        // Assignment must leave the record alone as well. Taking over the original's record would
        // tie two objects to one record, and the deletion of either would then be reported for
        // both.
        copy = original;
        EXPECT_EQ(copy.GetObjectInfo(), kept) << "assignment keeps the identity";
        EXPECT_EQ(original.GetObjectInfo()->PointerCount, 1u);
    }
    // The objects lived on the stack but their records on the heap, so this shows that both
    // records were freed at the end of the scope.
    EXPECT_EQ(liveAllocations, before);
}

TEST(DeletionAwarePointerTest, HoldersAreToldOfDeletion) {
    const long before = liveAllocations;
    WATCHED* object = new WATCHED(7);
    DELETION_AWARE_POINTER<WATCHED> first(object);
    // Copying a holder registers the copy as a further pointer, hence the count of 2.
    DELETION_AWARE_POINTER<WATCHED> second(first);
    EXPECT_EQ(object->GetObjectInfo()->PointerCount, 2u);
    EXPECT_EQ(first.Get(), object);
    EXPECT_EQ(second->Value, 7);
    EXPECT_TRUE(static_cast<bool>(second));
    delete object;
    // The holders learn of the deletion from the shared record, not from the object, whose memory
    // is already gone.
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_FALSE(second.IsValid());
    EXPECT_FALSE(static_cast<bool>(second));
    first.Clear();
    EXPECT_EQ(liveAllocations, before + 1) << "second still holds the record";
    second.Clear();
    EXPECT_EQ(liveAllocations, before);
    second.Clear();  // letting go twice does nothing
    EXPECT_EQ(liveAllocations, before);
}

TEST(DeletionAwarePointerTest, CountsFollowTheHolders) {
    WATCHED* a = new WATCHED(1);
    WATCHED* b = new WATCHED(2);
    // The records are fetched once and read directly after each step. That works at a count of 0
    // too, because a and b live until the end of the test.
    const OBJECT_INFO* infoA = a->GetObjectInfo();
    const OBJECT_INFO* infoB = b->GetObjectInfo();
    {
        DELETION_AWARE_POINTER<WATCHED> holder;
        DELETION_AWARE_POINTER<WATCHED> other;
        struct Step {
            const char* name;
            std::function<void()> action;
            uint32_t countA;
            uint32_t countB;
            // What holder points to after the step. The other holder shows only through the two
            // counts.
            WATCHED* held;
        };
        // Every move must release the old record and register with the new one. After other =
        // holder, b counts 2; setting holder back to a gives 1 and 1; setting it to null leaves
        // the 1 on b that belongs to other. Setting the same object again or assigning a holder to
        // itself must change nothing.
        const Step steps[] = {
            {"empty holder", [] {}, 0, 0, nullptr},
            {"set a", [&] { holder.Set(a); }, 1, 0, a},
            {"set a again", [&] { holder.Set(a); }, 1, 0, a},
            {"assign a raw pointer b", [&] { holder = b; }, 0, 1, b},
            {"copy-assign into another holder", [&] { other = holder; }, 0, 2, b},
            {"self-assign", [&] { holder = *&holder; }, 0, 2, b},
            {"set back to a", [&] { holder.Set(a); }, 1, 1, a},
            {"set null", [&] { holder.Set(nullptr); }, 0, 1, nullptr},
            {"clear the other", [&] { other.Clear(); }, 0, 0, nullptr},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.action();
            EXPECT_EQ(infoA->PointerCount, step.countA);
            EXPECT_EQ(infoB->PointerCount, step.countB);
            EXPECT_EQ(holder.Get(), step.held);
        }
        // Gives the holder something to release when it is destroyed at the closing brace.
        holder.Set(b);
    }
    EXPECT_EQ(infoB->PointerCount, 0u) << "destroying a holder lets go";
    const long beforeDelete = liveAllocations;
    delete a;
    delete b;
    EXPECT_EQ(liveAllocations, beforeDelete - 4) << "both objects and both records";
}

TEST(DeletionAwarePointerTest, AHolderOutlivingItsObjectFreesTheRecordWhenDestroyed) {
    const long before = liveAllocations;
    {
        DELETION_AWARE_POINTER<WATCHED> holder(new WATCHED());
        // A holder only watches and does not own, so the object has to be deleted by hand.
        delete holder.Get();
        EXPECT_EQ(holder.Get(), nullptr);
        EXPECT_EQ(liveAllocations, before + 1);
        // Emptying the holder releases the orphaned record at once. In the second scope the same
        // is left to the holder's destructor.
        holder.Set(nullptr);  // a deleted object's holder may be emptied too
        EXPECT_EQ(liveAllocations, before);
    }
    {
        DELETION_AWARE_POINTER<WATCHED> holder(new WATCHED());
        delete holder.Get();
    }
    EXPECT_EQ(liveAllocations, before);
}

TEST(DeletionAwareTest, NonStackObjectsAreDestroyedThroughTheBase) {
    // Static because a member function of a local class cannot use the ordinary local variables of
    // the enclosing function.
    static int destroyed = 0;
    class DERIVED : public NON_STACK_OBJECT {
    public:
        ~DERIVED() override { ++destroyed; }
    };
    NON_STACK_OBJECT* object = new DERIVED();
    // The delete goes through a base pointer and reaches the derived destructor only because the
    // base destructor is virtual.
    delete object;
    EXPECT_EQ(destroyed, 1);
}

TEST(DeletionAwareDeathTest, UnmatchedDecrementsAssertInDebugBuilds) {
    WATCHED object;
    OBJECT_INFO* info = object.GetObjectInfo();
    // In a debug build the statement runs in a child process, so the counts in this process stay
    // at 0. With NDEBUG it runs right here and really changes them.
    EXPECT_DEBUG_DEATH(info->RemovePointer(), "without a matching AddPointer");
    EXPECT_DEBUG_DEATH(info->DecrementUsage(), "without a matching IncrementUsage");
#ifdef NDEBUG
    // Unchecked here: both counts wrapped. Put them back so the record is freed with the object.
    info->PointerCount = 0;
    info->UsageCount = 0;
#endif
    EXPECT_TRUE(info->ObjectExists());
}

}  // namespace
