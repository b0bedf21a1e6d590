#include "contract/CA_Memory.h"

#include <cstdlib>

void* CA_AllocMemory(size_t size) {
  // malloc(0) may return null, which callers would read as a failure.
  return std::malloc(size ? size : 1);
}

void* CA_ReallocMemory(void* p, size_t size) {
  // realloc leaves p valid when it fails, which is what callers rely on.
  return std::realloc(p, size ? size : 1);
}

void CA_FreeMemory(void* p) { std::free(p); }

void* CCA_Object::operator new(size_t size) noexcept { return CA_AllocMemory(size); }
void CCA_Object::operator delete(void* p) noexcept { CA_FreeMemory(p); }
void* CCA_Object::operator new[](size_t size) noexcept { return CA_AllocMemory(size); }
void CCA_Object::operator delete[](void* p) noexcept { CA_FreeMemory(p); }
