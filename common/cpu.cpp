#include "common/cpu.h"

#include <cstdlib>
#include <cstring>

namespace dazo {

namespace {

CpuTier AskProcessor() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  // libgcc's check covers the operating system's support for the 256-bit
  // registers (XGETBV), not only the CPUID bit. The init call makes it safe
  // from a static initialiser that runs before libgcc's own.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return CpuTier::kAvx2;
#endif
#if defined(__SSE2__)
  return CpuTier::kSse2;
#else
  return CpuTier::kScalar;
#endif
}

}  // namespace

CpuTier CpuTierOfProcessor() {
  static const CpuTier tier = AskProcessor();
  return tier;
}

CpuTier CpuTierLowered(CpuTier processor, const char* name) {
  if (!name) return processor;
  CpuTier asked;
  if (std::strcmp(name, "scalar") == 0)
    asked = CpuTier::kScalar;
  else if (std::strcmp(name, "sse2") == 0)
    asked = CpuTier::kSse2;
  else if (std::strcmp(name, "avx2") == 0)
    asked = CpuTier::kAvx2;
  else
    return processor;
  return asked < processor ? asked : processor;
}

CpuTier CpuActiveTier() {
#if defined(DAZO_CPU_OVERRIDE)
  static const CpuTier tier = CpuTierLowered(CpuTierOfProcessor(), std::getenv("DAZO_CPU"));
  return tier;
#else
  return CpuTierOfProcessor();
#endif
}

const char* CpuTierName(CpuTier tier) {
  switch (tier) {
    case CpuTier::kScalar: return "scalar";
    case CpuTier::kSse2: return "sse2";
    case CpuTier::kAvx2: return "avx2";
  }
  return "scalar";
}

}  // namespace dazo
