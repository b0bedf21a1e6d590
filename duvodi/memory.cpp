/*
 * Heap wrappers that keep a running total of bytes in use and its peak. Blocks are counted by the
 * usable size malloc reports, which may exceed the request, so freeing needs no stored size.
 * CCA_Object's operators go through the same counters.
 */
#include "contract/CA_Memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<size_t> g_inUse{0};
std::atomic<size_t> g_peak{0};

void Count(void* p) {
  const size_t n = malloc_usable_size(p);
  const size_t now = g_inUse.fetch_add(n, std::memory_order_relaxed) + n;
  size_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
  // has recorded one at least as high.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void Uncount(void* p) { g_inUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed); }

}  // namespace

void* CA_AllocMemory(size_t size) {
  // malloc(0) may return null, which callers would read as a failure.
  void* p = std::malloc(size ? size : 1);
  if (p) Count(p);
  return p;
}

void* CA_ReallocMemory(void* p, size_t size) {
  // realloc leaves p valid when it fails, which is what callers rely on.
  size_t before = p ? malloc_usable_size(p) : 0;
  void* q = std::realloc(p, size ? size : 1);
  if (!q) return nullptr;
  // Uses the size read before realloc, since p may be gone by now. Subtracting before Count keeps
  // the old block out of the peak.
  g_inUse.fetch_sub(before, std::memory_order_relaxed);
  Count(q);
  return q;
}

void CA_FreeMemory(void* p) {
  if (!p) return;
  Uncount(p);
  std::free(p);
}

size_t CA_MemoryInUse() { return g_inUse.load(std::memory_order_relaxed); }
size_t CA_MemoryPeak() { return g_peak.load(std::memory_order_relaxed); }
void CA_ResetMemoryPeak() { g_peak.store(g_inUse.load(std::memory_order_relaxed), std::memory_order_relaxed); }

// Being noexcept, a null result makes the new expression yield null without running the
// constructor.
void* CCA_Object::operator new(size_t size) noexcept { return CA_AllocMemory(size); }
void CCA_Object::operator delete(void* p) noexcept { CA_FreeMemory(p); }
void* CCA_Object::operator new[](size_t size) noexcept { return CA_AllocMemory(size); }
void CCA_Object::operator delete[](void* p) noexcept { CA_FreeMemory(p); }
