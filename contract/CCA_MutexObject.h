// A recursive lock, like the critical section it stands for on Windows: the
// thread that holds it may take it again (an array operation that calls
// another array operation must not deadlock).
#pragma once

#include <mutex>

#include "CA_Export.h"

class DUVODI_EXPORT CCA_MutexObject {
 public:
  CCA_MutexObject() = default;
  CCA_MutexObject(const CCA_MutexObject&) = delete;
  CCA_MutexObject& operator=(const CCA_MutexObject&) = delete;

  void Lock() { m_Mutex.lock(); }
  void Unlock() { m_Mutex.unlock(); }
  bool TryLock() { return m_Mutex.try_lock(); }

 private:
  std::recursive_mutex m_Mutex;
};

class CCA_MutexLock {
 public:
  explicit CCA_MutexLock(CCA_MutexObject& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
  ~CCA_MutexLock() { m_Mutex.Unlock(); }
  CCA_MutexLock(const CCA_MutexLock&) = delete;
  CCA_MutexLock& operator=(const CCA_MutexLock&) = delete;

 private:
  CCA_MutexObject& m_Mutex;
};
