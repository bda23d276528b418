#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "gk/gkfreelist.h"
#include "gk/gkhandle.h"
#include "gk/gkpoolallocator.h"

namespace {

template <size_t Size>
struct Blob {
  unsigned char bytes[Size];
};

// Sizes the engine's pooled types use, with the nodes a 4 KB block gives them.
static_assert(GKFreeList<GKHandleNodeStorage>::kNodeSize == 16 &&
              GKFreeList<GKHandleNodeStorage>::kNodesPerBlock == 256);
static_assert(GKFreeList<Blob<104>>::kNodesPerBlock == 39);
static_assert(GKFreeList<Blob<24>>::kNodesPerBlock == 170);
static_assert(GKFreeList<Blob<56>>::kNodesPerBlock == 73);
static_assert(GKFreeList<Blob<2048>>::kNodesPerBlock == 2);
static_assert(GKFreeList<Blob<3>>::kNodeSize == sizeof(void*));

// Runs the body on a new thread, whose lists start empty, and waits for it.
template <class F>
void OnFreshThread(F body) {
  std::thread t(body);
  t.join();
}

// A whole first block is handed out in address order; only then is a second
// block taken.
template <class T>
void ExpectBlockOrderAndRefill() {
  using Pool = GKFreeList<T>;
  SCOPED_TRACE(testing::Message() << "node size " << Pool::kNodeSize);
  OnFreshThread([] {
    std::vector<char*> nodes;
    for (size_t i = 0; i < Pool::kNodesPerBlock; ++i) nodes.push_back(static_cast<char*>(Pool::Allocate()));
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i], nodes[0] + i * Pool::kNodeSize) << "node " << i;
    char* next = static_cast<char*>(Pool::Allocate());
    bool inFirst = next >= nodes[0] && next < nodes[0] + Pool::kNodesPerBlock * Pool::kNodeSize;
    EXPECT_FALSE(inFirst);
    // A released node is the next one handed out.
    Pool::Release(nodes[5 % nodes.size()]);
    EXPECT_EQ(Pool::Allocate(), nodes[5 % nodes.size()]);
  });
}

TEST(GKFreeList, HandsOutBlocksInAddressOrderAndRefills) {
  if (!GKFreeList<Blob<40>>::kPooled) GTEST_SKIP() << "pools pass through to the heap in this build";
  ExpectBlockOrderAndRefill<Blob<16>>();
  ExpectBlockOrderAndRefill<Blob<40>>();
  ExpectBlockOrderAndRefill<Blob<104>>();
  ExpectBlockOrderAndRefill<Blob<2048>>();
}

TEST(GKFreeList, NodeReleasedOnAnotherThreadJoinsThatThreadsList) {
  using Pool = GKFreeList<Blob<48>>;
  if (!Pool::kPooled) GTEST_SKIP() << "pools pass through to the heap in this build";
  void* fromA = nullptr;
  OnFreshThread([&] { fromA = Pool::Allocate(); });
  OnFreshThread([&] {
    char* own = static_cast<char*>(Pool::Allocate());
    Pool::Release(fromA);
    EXPECT_EQ(Pool::Allocate(), fromA);
    // Then the thread's own block carries on where it was.
    EXPECT_EQ(Pool::Allocate(), own + Pool::kNodeSize);
  });
}

// The balance counts the calling thread's takes and returns, pooled or not:
// a node returned elsewhere leaves it raised here.
TEST(GKFreeList, InUseBalanceFollowsTheCallingThread) {
  using Pool = GKFreeList<Blob<32>>;
  OnFreshThread([] {
    EXPECT_EQ(Pool::InUseOnThisThread(), 0);
    void* a = Pool::Allocate();
    void* b = Pool::Allocate();
    void* c = Pool::Allocate();
    EXPECT_EQ(Pool::InUseOnThisThread(), 3);
    Pool::Release(a);
    Pool::Release(nullptr);  // nothing to return
    EXPECT_EQ(Pool::InUseOnThisThread(), 2);
    OnFreshThread([&] {
      Pool::Release(b);
      EXPECT_EQ(Pool::InUseOnThisThread(), -1);
    });
    EXPECT_EQ(Pool::InUseOnThisThread(), 2);
    Pool::Release(c);
    EXPECT_EQ(Pool::InUseOnThisThread(), 1);
  });
}

// Single nodes are the pool's, counted in its balance; arrays are not.
TEST(GKPoolAllocator, TakesSingleNodesFromThePoolAndArraysFromTheHeap) {
  OnFreshThread([] {
    using Pool = GKFreeList<Blob<24>>;
    GKPoolAllocator<Blob<24>> allocator;
    Blob<24>* one = allocator.allocate(1);
    Blob<24>* two = allocator.allocate(1);
    EXPECT_EQ(Pool::InUseOnThisThread(), 2);
    Blob<24>* many = allocator.allocate(100);
    for (int i = 0; i < 100; ++i) many[i] = Blob<24>{{1, 2, 3}};  // the whole array is the caller's
    EXPECT_EQ(Pool::InUseOnThisThread(), 2);
    allocator.deallocate(many, 100);
    allocator.deallocate(one, 1);
    allocator.deallocate(two, 1);
    EXPECT_EQ(Pool::InUseOnThisThread(), 0);
    if (Pool::kPooled) {
      // The last node returned is the next handed out.
      EXPECT_EQ(allocator.allocate(1), two);
      allocator.deallocate(two, 1);
    }
  });
}

// What the step sets rely on: a set filled in its order is walked through
// memory in sequence, and gives every node back when it goes.
TEST(GKPoolAllocator, SetFilledInOrderLiesInAddressOrder) {
  OnFreshThread([] {
    using Set = std::set<uint64_t, std::less<>, GKPoolAllocator<uint64_t>>;
    std::vector<const uint64_t*> places;
    const uint64_t* reused = nullptr;
    {
      Set set;
      for (uint64_t i = 0; i < 1000; ++i) set.insert(i * 7);
      EXPECT_EQ(set.size(), 1000u);
      for (const uint64_t& value : set) places.push_back(&value);
      for (uint64_t i = 0; i < 1000; i += 2) set.erase(i * 7);
      set.insert(1);
      reused = &*set.find(1);
      std::vector<uint64_t> left(set.begin(), set.end());
      ASSERT_EQ(left.size(), 501u);
      EXPECT_EQ(left[0], 1u);
      for (size_t i = 1; i < left.size(); ++i) EXPECT_EQ(left[i], (2 * i - 1) * 7) << i;
    }
    if (!GKFreeList<Blob<24>>::kPooled) return;
    // An erased node is taken again before a fresh one.
    EXPECT_EQ(reused, places[998]);
    size_t inSequence = 0;
    for (size_t i = 1; i < places.size(); ++i) inSequence += places[i] > places[i - 1] ? 1 : 0;
    // A fresh block is taken every few dozen nodes, which may lie anywhere.
    EXPECT_GE(inSequence, places.size() * 9 / 10);
  });
}

// The node a handle points to (the handle's one member).
template <class T>
const void* NodeOf(const GKHandle<T>& handle) {
  static_assert(std::is_standard_layout_v<GKHandle<T>> && sizeof(GKHandle<T>) == sizeof(void*));
  return *reinterpret_cast<const void* const*>(&handle);
}

struct Tracked {
  explicit Tracked(int* deaths) : m_deaths(deaths) {}
  virtual ~Tracked() { ++*m_deaths; }
  int* m_deaths;
};

struct TrackedChild : Tracked {
  TrackedChild(int* deaths, int* childDeaths) : Tracked(deaths), m_childDeaths(childDeaths) {}
  ~TrackedChild() override { ++*m_childDeaths; }
  int* m_childDeaths;
  std::vector<int> payload = std::vector<int>(64, 7);
};

TEST(GKHandle, CountsReferencesAndDeletesOnceThroughTheVirtualDestructor) {
  int deaths = 0, childDeaths = 0;
  {
    GKHandle<Tracked> a(new TrackedChild(&deaths, &childDeaths));
    EXPECT_EQ(a.Count(), 1);
    GKHandle<Tracked> b = a;
    GKHandle<Tracked> c;
    GKHandle<Tracked>::Assign(c, b);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(c.Get(), a.Get());

    // Dropping one reference empties that handle only.
    b.Release();
    EXPECT_FALSE(b);
    EXPECT_EQ(a.Count(), 2);
    c.Reset();
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(deaths, 0);

    // Self-assignment with a single reference keeps the object.
    GKHandle<Tracked>::Assign(a, a);
    a = *&a;
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(deaths, 0);

    a.Release();
    EXPECT_FALSE(a);
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(childDeaths, 1);
    a.Release();  // an empty handle releases nothing
  }
  EXPECT_EQ(deaths, 1);
}

TEST(GKHandle, AssignReplacesAndMovesWithoutCounting) {
  int deaths = 0;
  GKHandle<Tracked> first(new Tracked(&deaths));
  GKHandle<Tracked> second(new Tracked(&deaths));
  Tracked* secondObject = second.Get();
  first = second;  // the first object's last reference goes
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(first.Get(), secondObject);
  EXPECT_EQ(second.Count(), 2);

  GKHandle<Tracked> moved = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_EQ(moved.Count(), 2);
  moved.Reset(new Tracked(&deaths));
  EXPECT_EQ(moved.Count(), 1);
  EXPECT_EQ(second.Count(), 1);
  GKHandle<Tracked> empty;
  second = empty;
  EXPECT_EQ(deaths, 2);
  EXPECT_FALSE(second);
  GKHandle<Tracked> nothing(nullptr);  // a node without an object
  EXPECT_EQ(nothing.Count(), 1);
}

TEST(GKHandle, LastReleaseOnAnotherThreadReturnsTheNodeThere) {
  int deaths = 0;
  GKHandle<Tracked> made(new Tracked(&deaths));
  const void* node = NodeOf(made);
  OnFreshThread([&] {
    GKHandle<Tracked> taken = std::move(made);
    taken.Release();
    EXPECT_EQ(deaths, 1);
    GKHandle<Tracked> next(new Tracked(&deaths));
    if (GKFreeList<GKHandleNodeStorage>::kPooled) {
      EXPECT_EQ(NodeOf(next), node);
    }
  });
  EXPECT_EQ(deaths, 2);
}

struct PooledRecord : GKPooled<PooledRecord> {
  virtual ~PooledRecord() = default;
  double values[5] = {1, 2, 3, 4, 5};
};

struct BiggerRecord : PooledRecord {
  double more[40] = {};
};

TEST(GKPooled, NewAndDeleteUseThePoolOfTheirSize) {
  OnFreshThread([] {
    PooledRecord* a = new PooledRecord;
    PooledRecord* b = new PooledRecord;
    EXPECT_EQ(b->values[4], 5);
    if (GKFreeList<PooledRecord>::kPooled) {
      EXPECT_EQ(reinterpret_cast<char*>(b), reinterpret_cast<char*>(a) + GKFreeList<PooledRecord>::kNodeSize);
    }
    delete a;
    PooledRecord* c = new PooledRecord;
    if (GKFreeList<PooledRecord>::kPooled) {
      EXPECT_EQ(c, a);
    }
    // A larger derived class goes to the heap and comes back through its size.
    PooledRecord* big = new BiggerRecord;
    static_cast<BiggerRecord*>(big)->more[39] = 1;
    delete big;
    delete b;
    delete c;
  });
}

}  // namespace
