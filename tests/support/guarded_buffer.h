// Pixel memory between two guard bands, for bitmaps and masks built by hand
// over caller memory. Under AddressSanitizer the bands are poisoned, so a
// read into them stops the test; without it a write into them still shows
// in GuardsIntact.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define DAZO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAZO_TEST_ASAN 1
#endif
#endif
#ifdef DAZO_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xA5;

  explicit GuardedBuffer(size_t size, uint8_t fill = 0x3C)
      : m_Bytes(size + 2 * kGuard, kGuardByte), m_nSize(size) {
    std::fill(m_Bytes.begin() + kGuard, m_Bytes.end() - kGuard, fill);
    Poison(true);
  }
  ~GuardedBuffer() { Poison(false); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* Pixels() { return m_Bytes.data() + kGuard; }
  std::vector<uint8_t> Contents() const {
    return std::vector<uint8_t>(m_Bytes.begin() + kGuard, m_Bytes.begin() + kGuard + m_nSize);
  }
  bool GuardsIntact() {
    Poison(false);
    bool intact = true;
    for (size_t i = 0; i < kGuard; ++i)
      intact &= m_Bytes[i] == kGuardByte && m_Bytes[kGuard + m_nSize + i] == kGuardByte;
    Poison(true);
    return intact;
  }

 private:
  void Poison(bool on) {
#ifdef DAZO_TEST_ASAN
    if (on) {
      ASAN_POISON_MEMORY_REGION(m_Bytes.data(), kGuard);
      ASAN_POISON_MEMORY_REGION(m_Bytes.data() + kGuard + m_nSize, kGuard);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(m_Bytes.data(), m_Bytes.size());
    }
#else
    (void)on;
#endif
  }

  std::vector<uint8_t> m_Bytes;
  size_t m_nSize;
};
