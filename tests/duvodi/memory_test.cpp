#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "contract/CA_Memory.h"

// Under AddressSanitizer an impossible allocation aborts by default; the
// allocator's contract is to return null, so let it. The hook must be visible
// to the sanitizer runtime, which the build's hidden default would prevent.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace {

// Far beyond any address space, so every allocator must refuse it. volatile
// keeps the compiler from judging the call at build time.
volatile size_t g_hugeSize = SIZE_MAX - 4096;

TEST(Memory, AllocatesZeroBytesAsAUsableBlock) {
  void* p = CA_AllocMemory(0);
  EXPECT_NE(p, nullptr);
  CA_FreeMemory(p);
  CA_FreeMemory(nullptr);
}

TEST(Memory, ImpossibleAllocationReturnsNull) { EXPECT_EQ(CA_AllocMemory(g_hugeSize), nullptr); }

TEST(Memory, FailedReallocKeepsTheBlock) {
  unsigned char* p = static_cast<unsigned char*>(CA_AllocMemory(16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) p[i] = static_cast<unsigned char>(i * 7);
  EXPECT_EQ(CA_ReallocMemory(p, g_hugeSize), nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], static_cast<unsigned char>(i * 7)) << i;

  unsigned char* q = static_cast<unsigned char*>(CA_ReallocMemory(p, 4096));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], static_cast<unsigned char>(i * 7)) << i;
  CA_FreeMemory(q);
}

TEST(Memory, ObjectOperatorNewReturnsNullInsteadOfThrowing) {
  EXPECT_EQ(CCA_Object::operator new(g_hugeSize), nullptr);
  EXPECT_EQ(CCA_Object::operator new[](g_hugeSize), nullptr);
  void* p = CCA_Object::operator new(24);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xAB, 24);
  CCA_Object::operator delete(p);
  CCA_Object::operator delete(nullptr);
}

}  // namespace
