// Ownership rules of the two pointer holders, checked with a type that counts its live instances
// and its deletions.
#include "foundation/pointers.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The constructor raises live and the destructor lowers it, so live shows leaks and deleted shows
// how many destructors ran. Instances on the stack count as well. Make instances with the default
// constructor only: a copy would not raise live but would still lower it when destroyed.
class COUNTED {
public:
    static int live;
    static int deleted;
    COUNTED() { ++live; }
    virtual ~COUNTED() {
        --live;
        ++deleted;
    }
};
int COUNTED::live = 0;
int COUNTED::deleted = 0;

// Deletion through the base's virtual destructor must reach the derived part.
class DERIVED_COUNTED : public COUNTED {
public:
    // Counted apart from the base's counters: if only the base destructor ran, deleted would rise
    // and this would not.
    static int derivedDeleted;
    ~DERIVED_COUNTED() override { ++derivedDeleted; }
};
int DERIVED_COUNTED::derivedDeleted = 0;

// Rows write this as {live, deleted}, so {1, 1} means that one object survived and another was
// deleted.
struct Outcome {
    int live;     // instances still alive after the steps (and after the holder is gone)
    int deleted;  // deletions during the steps
};

// The holder is a local of the steps function. It is therefore already destroyed when the counters
// are read, and its destructor's effect is part of the expected outcome.
struct OwnershipCase {
    std::string name;
    // Makes the objects and acts on a holder; puts the objects it expects to outlive the holder
    // into survivors, so that the test can free them.
    std::function<void(std::vector<COUNTED*>& survivors)> steps;
    Outcome expected;
};

class PointersTest : public ::testing::Test {
protected:
    // The counters are static and would otherwise carry over from the previous test.
    void SetUp() override {
        COUNTED::live = 0;
        COUNTED::deleted = 0;
        DERIVED_COUNTED::derivedDeleted = 0;
    }
};

TEST_F(PointersTest, OwnershipTable) {
    const std::vector<OwnershipCase> cases = {
        {"safe destructor leaves the object alive",
         [](std::vector<COUNTED*>& survivors) {
             survivors.push_back(new COUNTED());
             // The holder only borrows the object; survivors keeps the pointer so that the loop
             // below can free it.
             SAFE_POINTER<COUNTED> holder(survivors[0]);
         },
         {1, 0}},
        {"auto destructor deletes exactly once",
         [](std::vector<COUNTED*>& survivors) {
             AUTO_POINTER<COUNTED> holder(new COUNTED());
             (void)survivors;
         },
         {0, 1}},
        {"safe Clear leaves the object alive",
         [](std::vector<COUNTED*>& survivors) {
             survivors.push_back(new COUNTED());
             SAFE_POINTER<COUNTED> holder(survivors[0]);
             holder.Clear();
         },
         {1, 0}},
        {"auto Clear deletes, destructor then does nothing",
         [](std::vector<COUNTED*>& survivors) {
             AUTO_POINTER<COUNTED> holder(new COUNTED());
             // Clear must also forget the pointer, or the destructor at the end of the scope would
             // delete the object a second time.
             holder.Clear();
             (void)survivors;
         },
         {0, 1}},
        {"auto Assign B deletes A and keeps B until destruction",
         [](std::vector<COUNTED*>& survivors) {
             AUTO_POINTER<COUNTED> holder(new COUNTED());
             // The first deletion happens here, the second when the holder goes out of scope,
             // hence {0, 2}.
             holder.Assign(new COUNTED());
             (void)survivors;
         },
         {0, 2}},
        {"safe Assign B leaves A and B alive",
         [](std::vector<COUNTED*>& survivors) {
             survivors.push_back(new COUNTED());
             survivors.push_back(new COUNTED());
             SAFE_POINTER<COUNTED> holder(survivors[0]);
             holder.Assign(survivors[1]);
         },
         {2, 0}},
        {"auto Set B leaves A undeleted and unowned",
         [](std::vector<COUNTED*>& survivors) {
             survivors.push_back(new COUNTED());
             AUTO_POINTER<COUNTED> holder(survivors[0]);
             // Set replaces the pointer without deleting the old object, unlike Assign. The first
             // object must therefore be freed through survivors, while the destructor deletes the
             // new one, giving {1, 1}.
             holder.Set(new COUNTED());
         },
         {1, 1}},
        {"safe Delete deletes, a second Delete does nothing",
         [](std::vector<COUNTED*>& survivors) {
             SAFE_POINTER<COUNTED> holder(new COUNTED());
             holder.Delete();
             // Does nothing because the first Delete left the holder empty; a pointer that was
             // kept would be deleted twice.
             holder.Delete();
             (void)survivors;
         },
         {0, 1}},
        {"auto Assign of the held object keeps it",
         [](std::vector<COUNTED*>& survivors) {
             COUNTED* object = new COUNTED();
             AUTO_POINTER<COUNTED> holder(object);
             // Assign has to notice that the pointer is the same. Deleting first would leave the
             // holder with a dead object, which its destructor would delete again.
             holder.Assign(object);
             (void)survivors;
         },
         {0, 1}},
        {"auto Assign null deletes the held object",
         [](std::vector<COUNTED*>& survivors) {
             AUTO_POINTER<COUNTED> holder(new COUNTED());
             // The holder is empty afterwards, so its destructor adds no second deletion.
             holder.Assign(nullptr);
             (void)survivors;
         },
         {0, 1}},
        {"clearing and deleting empty holders does nothing",
         [](std::vector<COUNTED*>& survivors) {
             SAFE_POINTER<COUNTED> safe;
             AUTO_POINTER<COUNTED> owning;
             safe.Clear();
             safe.Delete();
             owning.Clear();
             owning.Delete();
             (void)survivors;
         },
         {0, 0}},
    };
    for (const OwnershipCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // SetUp runs once for the whole table, and freeing the survivors of one row raises
        // deleted. Each row therefore needs its own reset.
        COUNTED::live = 0;
        COUNTED::deleted = 0;
        std::vector<COUNTED*> survivors;
        testCase.steps(survivors);
        // The counters are read before the survivors are freed, because the loop below changes
        // both.
        EXPECT_EQ(testCase.expected.live, COUNTED::live);
        EXPECT_EQ(testCase.expected.deleted, COUNTED::deleted);
        // The survivors list must name exactly the objects still alive, or the cleanup would leak
        // one or delete one twice.
        EXPECT_EQ(COUNTED::live, static_cast<int>(survivors.size()));
        for (COUNTED* object : survivors) {
            delete object;
        }
        EXPECT_EQ(0, COUNTED::live);
    }
}

TEST_F(PointersTest, SetAndAssignReturnTheStoredPointer) {
    COUNTED* a = new COUNTED();
    COUNTED* b = new COUNTED();
    SAFE_POINTER<COUNTED> safe;
    EXPECT_EQ(a, safe.Set(a));
    EXPECT_EQ(a, safe.Get());
    EXPECT_EQ(b, safe.Assign(b));
    EXPECT_EQ(b, safe.Get());

    AUTO_POINTER<COUNTED> owning;
    // Ownership starts here. The safe holder deletes nothing on destruction, so having passed
    // through it leaves both objects for this holder to take over.
    EXPECT_EQ(a, owning.Assign(a));
    EXPECT_EQ(b, owning.Assign(b));  // deletes a
    EXPECT_EQ(b, owning.Get());
    EXPECT_EQ(1, COUNTED::live);
    // Set gives up b without deleting it, which makes the explicit delete that follows the only
    // one.
    owning.Set(nullptr);  // b no longer owned
    delete b;
    EXPECT_EQ(0, COUNTED::live);
}

TEST_F(PointersTest, IsValidFollowsTheHeldPointer) {
    SAFE_POINTER<COUNTED> safe;
    AUTO_POINTER<COUNTED> owning;
    EXPECT_FALSE(safe.IsValid());
    EXPECT_FALSE(owning.IsValid());
    EXPECT_EQ(nullptr, safe.Get());

    COUNTED object;
    // A stack object can be held here because this holder deletes only on an explicit Delete.
    // Clear below just drops the pointer.
    safe.Set(&object);
    EXPECT_TRUE(safe.IsValid());
    safe.Clear();
    EXPECT_FALSE(safe.IsValid());

    owning.Set(new COUNTED());
    EXPECT_TRUE(owning.IsValid());
    owning.Clear();
    EXPECT_FALSE(owning.IsValid());
    EXPECT_EQ(nullptr, owning.Get());
}

TEST_F(PointersTest, ClearThroughTheBaseDeletesForAnOwningHolder) {
    // Clear and Assign are virtual: a caller holding the base sees the owning behaviour.
    AUTO_POINTER<COUNTED> owning(new COUNTED());
    SAFE_POINTER<COUNTED>& asBase = owning;
    asBase.Clear();
    EXPECT_EQ(0, COUNTED::live);
    EXPECT_EQ(1, COUNTED::deleted);

    // The first Assign finds an empty holder and deletes nothing; the second deletes the object
    // from the first. With the earlier Clear that makes two deletions and one live object, which
    // the holder's destructor frees at the end of the test.
    asBase.Assign(new COUNTED());
    asBase.Assign(new COUNTED());
    EXPECT_EQ(1, COUNTED::live);
    EXPECT_EQ(2, COUNTED::deleted);
}

TEST_F(PointersTest, DeletionGoesThroughTheVirtualDestructor) {
    { AUTO_POINTER<COUNTED> owning(new DERIVED_COUNTED()); }
    EXPECT_EQ(1, DERIVED_COUNTED::derivedDeleted);
    SAFE_POINTER<COUNTED> safe(new DERIVED_COUNTED());
    // The safe holder deletes only on request, but its Delete also goes through COUNTED's virtual
    // destructor, so the derived count rises to two.
    safe.Delete();
    EXPECT_EQ(2, DERIVED_COUNTED::derivedDeleted);
    EXPECT_EQ(0, COUNTED::live);
}

TEST_F(PointersTest, DestroyingAHolderThroughTheBaseRunsTheOwningDestructor) {
    SAFE_POINTER<COUNTED>* holder = new AUTO_POINTER<COUNTED>(new COUNTED());
    // The static type is the base, so this relies on the holder's own virtual destructor. Without
    // one the behaviour would be undefined.
    delete holder;
    EXPECT_EQ(0, COUNTED::live);
    EXPECT_EQ(1, COUNTED::deleted);
}

}  // namespace
