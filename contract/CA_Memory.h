// The base library's allocator. Every CCA_Object (bitmaps, paths, regions,
// fonts) lives in this heap, so that a caller on another runtime can free
// what the library allocated.
#pragma once

#include <cstddef>

#include "CA_Export.h"

DUVODI_EXPORT void* CA_AllocMemory(size_t size);             // null on failure
DUVODI_EXPORT void* CA_ReallocMemory(void* p, size_t size);  // null on failure, p left as it was
DUVODI_EXPORT void CA_FreeMemory(void* p);
// Bytes allocated through the functions above and not yet freed, and the
// most that were at one time since the last CA_ResetMemoryPeak: how much a
// drawing call costs in memory, measured rather than guessed (tests and
// diagnostics). Counted as the blocks the system allocator hands out.
DUVODI_EXPORT size_t CA_MemoryInUse();
DUVODI_EXPORT size_t CA_MemoryPeak();
DUVODI_EXPORT void CA_ResetMemoryPeak();

class DUVODI_EXPORT CCA_Object {
 public:
  // Returns null instead of throwing: callers of the base library test every
  // allocation, and a new-expression with a noexcept allocator then yields
  // null without running the constructor.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  static void* operator new[](size_t size) noexcept;
  static void operator delete[](void* p) noexcept;
};
