#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "contract/CCA_MutexObject.h"
#include "contract/CCA_SyncArray.h"

namespace {

// Capacity after growing an automatic array from (size == capacity == from)
// to one element more: the step is size / 8 clamped to 4..1024.
TEST(SyncArray, AutomaticGrowthStep) {
  struct Case {
    int from, wantCapacity;
  };
  const Case cases[] = {
      {1, 5}, {8, 12}, {32, 36}, {40, 45}, {80, 90}, {8192, 9216}, {10000, 11024},
  };
  for (const Case& c : cases) {
    CCA_SyncArray<float> a;
    ASSERT_EQ(a.SetSize(c.from), 1);
    EXPECT_EQ(a.GetCapacity(), c.from) << "first allocation is exact";
    ASSERT_EQ(a.SetSize(c.from + 1), 1);
    EXPECT_EQ(a.GetSize(), c.from + 1);
    EXPECT_EQ(a.GetCapacity(), c.wantCapacity) << "from " << c.from;
  }
}

TEST(SyncArray, StepComesFromTheCurrentSizeAndNeverUndershootsTheRequest) {
  CCA_SyncArray<int> a;
  a.SetSize(40);
  a.SetSize(41);
  ASSERT_EQ(a.GetCapacity(), 45);
  a.SetSize(10);  // within capacity: no reallocation
  EXPECT_EQ(a.GetCapacity(), 45);
  a.SetSize(46);  // step from size 10 is 4, not from the requested 46
  EXPECT_EQ(a.GetCapacity(), 49);
  a.SetSize(200);  // a jump past capacity + step takes exactly the request
  EXPECT_EQ(a.GetCapacity(), 200);
}

TEST(SyncArray, ExplicitGrowBy) {
  CCA_SyncArray<double> a(7);
  EXPECT_EQ(a.GetGrowBy(), 7);
  a.SetSize(3);
  a.SetSize(4);
  EXPECT_EQ(a.GetCapacity(), 10);
  a.SetSize(11, 100);  // the argument replaces the grow-by first
  EXPECT_EQ(a.GetGrowBy(), 100);
  EXPECT_EQ(a.GetCapacity(), 110);
  a.SetSize(111, 0);  // back to automatic: the step from size 11 is 4
  EXPECT_EQ(a.GetCapacity(), 114);
}

TEST(SyncArray, NewElementsAreZeroEvenWithinCapacity) {
  CCA_SyncArray<int> a;
  a.SetSize(5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(a[i], 0);
    a[i] = i + 1;
  }
  a.SetSize(2);
  a.SetSize(5);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 2);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(a[i], 0) << i;
  a.SetSize(60);  // reallocation zeroes from the old size on
  for (int i = 5; i < 60; ++i) EXPECT_EQ(a[i], 0) << i;
  EXPECT_EQ(a[1], 2);
}

TEST(SyncArray, SizeZeroFreesTheData) {
  CCA_SyncArray<int> a;
  a.SetSize(10);
  ASSERT_NE(a.GetData(), nullptr);
  EXPECT_EQ(a.SetSize(0), 1);
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetCapacity(), 0);
  a.SetSize(3);  // starts over with an exact allocation
  EXPECT_EQ(a.GetCapacity(), 3);
  a.SetSize(-4);
  EXPECT_EQ(a.GetData(), nullptr);
}

TEST(SyncArray, AddReturnsTheIndex) {
  CCA_SyncArray<void*> a;
  int x = 0, y = 0;
  EXPECT_EQ(a.Add(&x), 0);
  EXPECT_EQ(a.GetCapacity(), 1);
  EXPECT_EQ(a.Add(&y), 1);
  EXPECT_EQ(a.GetCapacity(), 5);  // step 4 from size 1
  for (int i = 2; i < 100; ++i) EXPECT_EQ(a.Add(nullptr), i);
  EXPECT_EQ(a[0], &x);
  EXPECT_EQ(a[1], &y);
  EXPECT_EQ(a.GetSize(), 100);
}

TEST(SyncArray, CopyTakesElementsAndGrowBy) {
  CCA_SyncArray<float> src(9);
  for (int i = 0; i < 6; ++i) src.Add(static_cast<float>(i) * 1.5f);
  CCA_SyncArray<float> dst;
  dst.Add(42);
  ASSERT_EQ(dst.Copy(src), 1);
  EXPECT_EQ(dst.GetSize(), 6);
  EXPECT_EQ(dst.GetGrowBy(), 9);
  EXPECT_NE(dst.GetData(), src.GetData());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], static_cast<float>(i) * 1.5f);

  CCA_SyncArray<float> copied(src);
  src[0] = -1;
  EXPECT_EQ(copied[0], 0);
  CCA_SyncArray<float> empty;
  copied = empty;
  EXPECT_EQ(copied.GetSize(), 0);
  EXPECT_EQ(copied.GetData(), nullptr);
  EXPECT_EQ(src.Copy(src), 1);
  EXPECT_EQ(src.GetSize(), 6);
}

TEST(SyncArray, RemoveAtShiftsTheRest) {
  CCA_SyncArray<int> a;
  for (int i = 0; i < 5; ++i) a.Add(i * 10);
  a.RemoveAt(1);
  ASSERT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 20);
  EXPECT_EQ(a[2], 30);
  EXPECT_EQ(a[3], 40);
  a.RemoveAt(3);  // the last one: nothing moves
  ASSERT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a[2], 30);
  a.RemoveAt(-1);
  a.RemoveAt(3);
  EXPECT_EQ(a.GetSize(), 3);
  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
}

TEST(MutexObject, IsRecursiveAndExcludesOtherThreads) {
  CCA_MutexObject m;
  m.Lock();
  ASSERT_TRUE(m.TryLock());  // the owner takes it again
  {
    CCA_MutexLock nested(m);
  }
  std::atomic<bool> otherGotIt{true};
  std::thread([&] {
    otherGotIt = m.TryLock();
    if (otherGotIt) m.Unlock();
  }).join();
  EXPECT_FALSE(otherGotIt);
  m.Unlock();
  m.Unlock();
  std::thread([&] {
    otherGotIt = m.TryLock();
    if (otherGotIt) m.Unlock();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

}  // namespace
