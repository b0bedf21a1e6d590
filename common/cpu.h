// The instruction-set tier the pixel loops run at, asked once by every
// dispatcher (the bitmap rows, the resampling kernels, the span blender and
// the compositing table), so that all of them agree and one switch lowers
// them all.
#pragma once

namespace dazo {

// Ordered: a tier includes the ones below it.
enum class CpuTier : int { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// What the processor and the operating system support, as far as this
// build has kernels for it (SSE2 where the compiler's baseline has it, AVX2
// on x86 with GCC or Clang). Asked of the processor once.
CpuTier CpuTierOfProcessor();

// The tier the dispatchers choose from: the processor's, lowered by the
// environment variable DAZO_CPU (scalar, sse2 or avx2) in a build with the
// option DAZO_CPU_OVERRIDE. Read once per library; a value that names no
// tier, or one above the processor's, changes nothing.
CpuTier CpuActiveTier();

// The override's rule on its own, for tests: `name` lowers `processor` to
// the tier it names; null, an unknown name or a higher tier leave it.
CpuTier CpuTierLowered(CpuTier processor, const char* name);

// "scalar", "sse2" or "avx2".
const char* CpuTierName(CpuTier tier);

}  // namespace dazo
