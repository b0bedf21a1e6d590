// A growable array of plain values with its own lock. The growth rule is part
// of the contract (saved-state stacks and dash arrays rely on how much memory
// a resize takes), so SetSize follows it step by step.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "CA_Memory.h"
#include "CCA_MutexObject.h"

template <class T>
class CCA_SyncArray {
  static_assert(std::is_trivially_copyable<T>::value,
                "CCA_SyncArray moves its elements with realloc and memcpy");

 public:
  explicit CCA_SyncArray(int growBy = 0)
      : m_pData(nullptr), m_nSize(0), m_nUnitSize(static_cast<int>(sizeof(T))), m_nCapacity(0),
        m_nGrowBy(growBy < 0 ? 0 : growBy) {}

  // A copy builds its own lock and owns its own elements.
  CCA_SyncArray(const CCA_SyncArray& other) : CCA_SyncArray(0) { Copy(other); }
  CCA_SyncArray& operator=(const CCA_SyncArray& other) {
    if (this != &other) Copy(other);
    return *this;
  }

  ~CCA_SyncArray() { CA_FreeMemory(m_pData); }

  int GetSize() const { return m_nSize; }
  int GetCapacity() const { return m_pData ? m_nCapacity : 0; }
  int GetGrowBy() const { return m_nGrowBy; }

  // Nonzero on success; 0 when memory runs out, the array then as it was.
  int SetSize(int newSize, int growBy = -1) {
    CCA_MutexLock lock(m_Mutex);
    if (growBy != -1) m_nGrowBy = growBy < 0 ? 0 : growBy;
    if (newSize <= 0) {
      CA_FreeMemory(m_pData);
      m_pData = nullptr;
      m_nSize = m_nCapacity = 0;
      return 1;
    }
    if (!m_pData) {
      T* data = static_cast<T*>(AllocElements(nullptr, newSize));
      if (!data) return 0;
      std::memset(static_cast<void*>(data), 0, static_cast<size_t>(newSize) * sizeof(T));
      m_pData = data;
      m_nSize = m_nCapacity = newSize;
      return 1;
    }
    if (newSize > m_nCapacity) {
      int step = m_nGrowBy;
      if (step == 0) {
        step = m_nSize / 8;
        if (step < 4) step = 4;
        if (step > 1024) step = 1024;
      }
      // capacity + step computed wide: a capacity near INT_MAX must not wrap.
      int64_t grown = static_cast<int64_t>(m_nCapacity) + step;
      int64_t capacity = newSize > grown ? newSize : grown;
      if (capacity > INT_MAX) capacity = newSize;
      T* data = static_cast<T*>(AllocElements(m_pData, static_cast<int>(capacity)));
      if (!data) return 0;
      std::memset(static_cast<void*>(data + m_nSize), 0,
                  static_cast<size_t>(newSize - m_nSize) * sizeof(T));
      m_pData = data;
      m_nSize = newSize;
      m_nCapacity = static_cast<int>(capacity);
      return 1;
    }
    if (newSize > m_nSize)
      std::memset(static_cast<void*>(m_pData + m_nSize), 0,
                  static_cast<size_t>(newSize - m_nSize) * sizeof(T));
    m_nSize = newSize;
    return 1;
  }

  // Index of the new element, or -1 when the array cannot grow.
  int Add(const T& element) {
    CCA_MutexLock lock(m_Mutex);
    int index = m_nSize;
    if (index == INT_MAX || !SetSize(index + 1, -1)) return -1;
    m_pData[index] = element;
    return index;
  }

  int Copy(const CCA_SyncArray& other) {
    if (this == &other) return 1;
    CCA_MutexLock lock(m_Mutex);
    CCA_MutexLock otherLock(const_cast<CCA_MutexObject&>(other.m_Mutex));
    if (!SetSize(other.m_nSize, other.m_nGrowBy)) return 0;
    if (m_nSize > 0)
      std::memcpy(static_cast<void*>(m_pData), other.m_pData,
                  static_cast<size_t>(m_nSize) * sizeof(T));
    return 1;
  }

  void RemoveAt(int index) {
    CCA_MutexLock lock(m_Mutex);
    if (index < 0 || index >= m_nSize) return;
    int after = m_nSize - index - 1;
    if (after > 0)
      std::memmove(static_cast<void*>(m_pData + index), m_pData + index + 1,
                   static_cast<size_t>(after) * sizeof(T));
    --m_nSize;
  }

  void RemoveAll() { SetSize(0); }

  T& operator[](int index) { return m_pData[index]; }
  const T& operator[](int index) const { return m_pData[index]; }
  T* GetData() const { return m_pData; }

 private:
  static void* AllocElements(void* old, int count) {
    if (count <= 0 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(T)) return nullptr;
    size_t bytes = static_cast<size_t>(count) * sizeof(T);
    return old ? CA_ReallocMemory(old, bytes) : CA_AllocMemory(bytes);
  }

  // Field order is part of the contract: lock, data, size, unit size,
  // capacity, grow-by.
  CCA_MutexObject m_Mutex;
  T* m_pData;
  int m_nSize;
  int m_nUnitSize;
  int m_nCapacity;
  int m_nGrowBy;
};
