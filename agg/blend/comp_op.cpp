// Compositing table, blend-mode mapping, our own operators, the row
// adaptor's per-pixel path, its portable row functions and the choice among
// the variants.
#include "comp_op.h"

#include <agg_pixfmt_rgba.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "comp_op_p.h"
#include "common/cpu.h"
#include "comp_op_solid_p.h"
#include "contract/CA_Enums.h"
#include "pixel_math_p.h"
#include "blend/span_blend_p.h"

namespace {

typedef agg::rgba8 Rgba8;
typedef agg::order_bgra Bgra;

// AGG's operators take 8-bit value and cover types; the table's signature
// takes unsigned, so every entry goes through one of these adaptors.
template <class Op>
void AggOp(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover) {
  Op::blend_pix(p, static_cast<agg::int8u>(r), static_cast<agg::int8u>(g), static_cast<agg::int8u>(b),
                static_cast<agg::int8u>(a), static_cast<agg::cover_type>(cover));
}

// Colour dodge and colour burn divide by terms that only valid premultiplied
// values keep away from zero and from overflow, and a caller may hand them a
// straight-alpha pixel whose colour exceeds its alpha. Clamping each colour
// to its alpha first makes every input valid; valid inputs pass unchanged,
// so AGG's result stands wherever it is defined. (Guarding inside the
// formulas instead would mean copying AGG's operators rather than using
// them.)
template <class Op>
void AggOpClamped(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover) {
  const uint8_t da = p[Bgra::A];
  if (p[Bgra::R] > da) p[Bgra::R] = da;
  if (p[Bgra::G] > da) p[Bgra::G] = da;
  if (p[Bgra::B] > da) p[Bgra::B] = da;
  const agg::int8u sa = static_cast<agg::int8u>(a);
  agg::int8u sr = static_cast<agg::int8u>(r), sg = static_cast<agg::int8u>(g), sb = static_cast<agg::int8u>(b);
  if (sr > sa) sr = sa;
  if (sg > sa) sg = sa;
  if (sb > sa) sb = sa;
  Op::blend_pix(p, sr, sg, sb, sa, static_cast<agg::cover_type>(cover));
}

// The cover scaling every colour operator applies first.
inline unsigned ScaleByCover(unsigned v, unsigned cover) { return (v * cover + 255) >> 8; }

// floor(v / 256) also for negative v (a right shift of a negative value is
// implementation-defined before C++20).
inline int FloorDiv256(int v) { return v >= 0 ? v >> 8 : -((-v + 255) >> 8); }

inline uint8_t ContrastChannel(int d, int s, int d2a, int s2a, int da) {
  int v = FloorDiv256((d - d2a) * ((s - s2a) * 2 + 255)) + d2a;
  if (v < 0) v = 0;
  if (v > da) v = da;
  return static_cast<uint8_t>(v);
}

struct ChannelAnd {
  static uint8_t Apply(uint8_t d, unsigned s) { return static_cast<uint8_t>(d & s); }
};
struct ChannelOr {
  static uint8_t Apply(uint8_t d, unsigned s) { return static_cast<uint8_t>(d | s); }
};
struct ChannelXor {
  static uint8_t Apply(uint8_t d, unsigned s) { return static_cast<uint8_t>(d ^ s); }
};

template <class Bit>
inline void ChannelOp(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover) {
  if (cover < 255) {
    r = ScaleByCover(r, cover);
    g = ScaleByCover(g, cover);
    b = ScaleByCover(b, cover);
    a = ScaleByCover(a, cover);
  }
  // No partial blending at all: an edge or translucent pixel is left alone.
  if (a != 255 || p[Bgra::A] != 255) return;
  p[Bgra::R] = Bit::Apply(p[Bgra::R], r);
  p[Bgra::G] = Bit::Apply(p[Bgra::G], g);
  p[Bgra::B] = Bit::Apply(p[Bgra::B], b);
}

// Format-7 pixels are stored straight; the operators expect premultiplied.
// Rounded to nearest both ways, so an opaque pixel is unchanged and a colour
// at its alpha comes back at 255.
inline void Premultiply(uint8_t* px) {
  const uint32_t a = px[3];
  for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(dazo::Div255(px[k] * a + 127));
}
inline void Demultiply(uint8_t* px) {
  const uint32_t a = px[3];
  if (a == 0) {
    px[0] = px[1] = px[2] = 0;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    uint32_t c = dazo::DivSmall(px[k] * 255u + a / 2, a);
    px[k] = static_cast<uint8_t>(c > 255 ? 255 : c);
  }
}

// One loop per pair of formats, so the alpha handling is decided once per
// row rather than per pixel; the operator itself stays one indirect call.
template <bool kDstAlpha, bool kSrcAlpha>
void BlendRow(uint8_t* dst, const uint8_t* src, int count, CompOpFunc op, const uint8_t* mask, bool backward) {
  const ptrdiff_t step = backward ? -1 : 1;
  ptrdiff_t i = backward ? count - 1 : 0;
  for (int left = count; left > 0; --left, i += step) {
    const uint32_t m = mask ? mask[i] : 255;
    if (m == 0) continue;
    const uint8_t* s = src + 4 * i;
    const uint32_t a = kSrcAlpha ? s[3] : 255;
    const uint32_t r = (s[2] * a + 255) >> 8;
    const uint32_t g = (s[1] * a + 255) >> 8;
    const uint32_t b = (s[0] * a + 255) >> 8;
    uint8_t* d = dst + 4 * i;
    uint8_t px[4] = {d[0], d[1], d[2], kDstAlpha ? d[3] : uint8_t(255)};
    if (kDstAlpha && px[3] != 255) Premultiply(px);
    op(px, r, g, b, a, 255);
    if (kDstAlpha) {
      if (px[3] != 255) Demultiply(px);
    } else {
      px[3] = 255;
    }
    if (m == 255) {
      std::memcpy(d, px, 4);
    } else {
      const uint32_t im = 255 - m;
      for (int k = 0; k < 4; ++k) d[k] = static_cast<uint8_t>(dazo::Div255(d[k] * im + px[k] * m));
      if (!kDstAlpha) d[3] = 255;
    }
  }
}

}  // namespace

void comp_op_contrast(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover) {
  if (cover < 255) {
    r = ScaleByCover(r, cover);
    g = ScaleByCover(g, cover);
    b = ScaleByCover(b, cover);
    a = ScaleByCover(a, cover);
  }
  const int da = p[Bgra::A];
  const int d2a = da >> 1;
  const int s2a = static_cast<int>(a >> 1);
  p[Bgra::R] = ContrastChannel(p[Bgra::R], static_cast<int>(r), d2a, s2a, da);
  p[Bgra::G] = ContrastChannel(p[Bgra::G], static_cast<int>(g), d2a, s2a, da);
  p[Bgra::B] = ContrastChannel(p[Bgra::B], static_cast<int>(b), d2a, s2a, da);
}

void comp_op_channel_and(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover) {
  ChannelOp<ChannelAnd>(p, r, g, b, a, cover);
}
void comp_op_channel_or(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover) {
  ChannelOp<ChannelOr>(p, r, g, b, a, cover);
}
void comp_op_channel_xor(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover) {
  ChannelOp<ChannelXor>(p, r, g, b, a, cover);
}

extern const CompOpFunc CompOpTable[30] = {
    AggOp<agg::comp_op_rgba_clear<Rgba8, Bgra>>,               // 0
    AggOp<agg::comp_op_rgba_src<Rgba8, Bgra>>,                 // 1
    AggOp<agg::comp_op_rgba_dst<Rgba8, Bgra>>,                 // 2
    AggOp<agg::comp_op_rgba_src_over<Rgba8, Bgra>>,            // 3
    AggOp<agg::comp_op_rgba_dst_over<Rgba8, Bgra>>,            // 4
    AggOp<agg::comp_op_rgba_src_in<Rgba8, Bgra>>,              // 5
    AggOp<agg::comp_op_rgba_dst_in<Rgba8, Bgra>>,              // 6
    AggOp<agg::comp_op_rgba_src_out<Rgba8, Bgra>>,             // 7
    AggOp<agg::comp_op_rgba_dst_out<Rgba8, Bgra>>,             // 8
    AggOp<agg::comp_op_rgba_src_atop<Rgba8, Bgra>>,            // 9
    AggOp<agg::comp_op_rgba_dst_atop<Rgba8, Bgra>>,            // 10
    AggOp<agg::comp_op_rgba_xor<Rgba8, Bgra>>,                 // 11
    AggOp<agg::comp_op_rgba_plus<Rgba8, Bgra>>,                // 12
    AggOp<agg::comp_op_rgba_minus<Rgba8, Bgra>>,               // 13
    AggOp<agg::comp_op_rgba_multiply<Rgba8, Bgra>>,            // 14
    AggOp<agg::comp_op_rgba_screen<Rgba8, Bgra>>,              // 15
    AggOp<agg::comp_op_rgba_overlay<Rgba8, Bgra>>,             // 16
    AggOp<agg::comp_op_rgba_darken<Rgba8, Bgra>>,              // 17
    AggOp<agg::comp_op_rgba_lighten<Rgba8, Bgra>>,             // 18
    AggOpClamped<agg::comp_op_rgba_color_dodge<Rgba8, Bgra>>,  // 19
    AggOpClamped<agg::comp_op_rgba_color_burn<Rgba8, Bgra>>,   // 20
    AggOp<agg::comp_op_rgba_hard_light<Rgba8, Bgra>>,          // 21
    AggOp<agg::comp_op_rgba_soft_light<Rgba8, Bgra>>,          // 22
    AggOp<agg::comp_op_rgba_difference<Rgba8, Bgra>>,          // 23
    AggOp<agg::comp_op_rgba_exclusion<Rgba8, Bgra>>,           // 24
    comp_op_contrast,                                          // 25
    comp_op_channel_and,                                       // 26
    comp_op_channel_or,                                        // 27
    comp_op_channel_xor,                                       // 28
    nullptr,                                                   // end
};

int BlendModeToCompOp(int mode) {
  if (mode >= 1 && mode <= 29) return mode - 1;
  if (mode == 30) return 14;  // HSB shares multiply's entry
  return 3;                   // source-over
}

namespace dazo {

void BlendRowWithCompOpReference(uint8_t* dst, int dstFormat, const uint8_t* src, int srcFormat, int count, int index,
                                 const uint8_t* mask) {
  if (!dst || !src || count < 1 || index < 0 || index > 28) return;
  if ((dstFormat != CA_DIB_RGB32 && dstFormat != CA_DIB_ARGB32) ||
      (srcFormat != CA_DIB_RGB32 && srcFormat != CA_DIB_ARGB32))
    return;
  const CompOpFunc op = CompOpTable[index];
  // Overlapping rows of one bitmap: walking away from the overlap reads every
  // source pixel before it is overwritten.
  const bool backward = reinterpret_cast<uintptr_t>(dst) > reinterpret_cast<uintptr_t>(src);
  const bool dstAlpha = dstFormat == CA_DIB_ARGB32, srcAlpha = srcFormat == CA_DIB_ARGB32;
  if (dstAlpha && srcAlpha)
    BlendRow<true, true>(dst, src, count, op, mask, backward);
  else if (dstAlpha)
    BlendRow<true, false>(dst, src, count, op, mask, backward);
  else if (srcAlpha)
    BlendRow<false, true>(dst, src, count, op, mask, backward);
  else
    BlendRow<false, false>(dst, src, count, op, mask, backward);
}

namespace {

// Format 7's round trip as two 64 KiB tables, [alpha][colour]. Built on
// first use rather than as constants: 128 KiB of initialised data would sit
// in every copy of the library whether or not a blend mode is ever used.
struct AlphaTables {
  uint8_t premul[256][256];
  uint8_t demul[256][256];
  AlphaTables() {
    for (uint32_t a = 0; a < 256; ++a)
      for (uint32_t c = 0; c < 256; ++c) {
        uint8_t px[4] = {static_cast<uint8_t>(c), 0, 0, static_cast<uint8_t>(a)};
        Premultiply(px);
        premul[a][c] = px[0];
        px[0] = static_cast<uint8_t>(c);
        Demultiply(px);
        demul[a][c] = px[0];
      }
  }
};
const AlphaTables& Tables() {
  static const AlphaTables tables;
  return tables;
}

// double(v) / 255.0 for every byte, divided once by the compiler.
struct UnitTable {
  double v[256];
};
constexpr UnitTable MakeUnitTable() {
  UnitTable t{};
  for (int v = 0; v < 256; ++v) t.v[v] = double(v) / 255.0;
  return t;
}
constexpr UnitTable kUnit = MakeUnitTable();

// One pixel per step, in plain C++: the variant of processors without SSE2
// or AVX2, and a check on the templates that does not depend on any
// instruction set. The pixel travels as one 32-bit word (blue in the low
// byte, whatever the byte order of the processor): kept as four bytes in
// memory, each byte written on its own and the four read back as one stalls
// the processor on every pixel.
struct Portable {
  static constexpr int kLanes = 1;
  static constexpr bool kOpaqueShortCuts = false;
  typedef double D;
  typedef bool M;
  typedef uint32_t P;

  static D Set(double v) { return v; }
  static D Min(D a, D b) { return a < b ? a : b; }
  static D Max(D a, D b) { return a > b ? a : b; }
  static D Sqrt(D a) { return std::sqrt(a); }
  static M Lt(D a, D b) { return a < b; }
  static M Le(D a, D b) { return a <= b; }
  static M Gt(D a, D b) { return a > b; }
  static D Select(M m, D a, D b) { return m ? a : b; }

  static uint32_t Byte(P p, int k) { return (p >> (8 * k)) & 0xFF; }
  static P Word(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | (g << 8) | (r << 16) | (a << 24); }
  static P Load(const uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }
  static void Store(uint8_t* p, P x) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(Byte(x, k));
  }
  static P Zero() { return 0; }
  static bool AllOpaque(P p) { return Byte(p, 3) == 255; }
  static bool AllClear(P p) { return Byte(p, 3) == 0; }
  static bool MaskNone(const uint8_t* m) { return m[0] == 0; }
  static bool MaskFull(const uint8_t* m) { return m[0] == 255; }

  template <int k>
  static D Unit(P p) {
    return kUnit.v[Byte(p, k)];
  }
  // AGG's from_double: uround truncates under AGG_QIFIST, and the 8-bit
  // value type keeps the low byte.
  static uint32_t FromUnit(D v) { return static_cast<uint8_t>(static_cast<unsigned>(v * 255)); }
  static P Pack(const Px<Portable>& x) { return Word(FromUnit(x.b), FromUnit(x.g), FromUnit(x.r), FromUnit(x.a)); }

  template <bool kAlpha>
  static P PremulSrc(P s) {
    // At alpha 255, (c * 255 + 255) >> 8 is c.
    if (!kAlpha) return s | 0xFF000000u;
    const uint32_t a = Byte(s, 3);
    return Word((Byte(s, 0) * a + 255) >> 8, (Byte(s, 1) * a + 255) >> 8, (Byte(s, 2) * a + 255) >> 8, a);
  }
  template <bool kAlpha>
  static P PremulDst(P d) {
    if (!kAlpha) return d | 0xFF000000u;
    const uint32_t a = Byte(d, 3);
    if (a == 255) return d;
    const uint8_t* t = Tables().premul[a];
    return Word(t[Byte(d, 0)], t[Byte(d, 1)], t[Byte(d, 2)], a);
  }
  template <bool kAlpha>
  static P Demul(P x) {
    if (!kAlpha) return x | 0xFF000000u;
    const uint32_t a = Byte(x, 3);
    if (a == 255) return x;
    const uint8_t* t = Tables().demul[a];
    return Word(t[Byte(x, 0)], t[Byte(x, 1)], t[Byte(x, 2)], a);
  }
  static P ClampColour(P p) {
    const uint32_t a = Byte(p, 3);
    const auto c = [a](uint32_t v) { return v > a ? a : v; };
    return Word(c(Byte(p, 0)), c(Byte(p, 1)), c(Byte(p, 2)), a);
  }
  // AGG's blender_rgba_pre at cover 255 (mult_cover(v, 255) is v): each byte,
  // alpha included, becomes d + s - multiply(d, sa), kept to 8 bits;
  // AGG's multiply(x, y) = (t + (t >> 8)) >> 8 with t = x * y + 128 is
  // MulDiv255Round.
  static P SourceOver(P d, P s) {
    const uint32_t a = Byte(s, 3);
    const auto c = [a, d, s](int k) { return (Byte(d, k) + Byte(s, k) - MulDiv255Round(Byte(d, k), a)) & 0xFF; };
    return Word(c(0), c(1), c(2), c(3));
  }
  template <bool kAlpha>
  static P Mix(P orig, P x, const uint8_t* mask) {
    const uint32_t m = mask[0], im = 255 - m;
    const auto c = [m, im, orig, x](int k) { return Div255(Byte(orig, k) * im + Byte(x, k) * m); };
    return Word(c(0), c(1), c(2), kAlpha ? c(3) : 255);
  }
};

}  // namespace

CompOpRowFunc CompOpRowPortable(int index) { return RowFuncFor<Portable>(index); }

CompOpRowFunc CompOpRowFor(int index, CompOpIsa isa) {
  switch (isa) {
    case kCompOpPortable:
      return CompOpRowPortable(index);
#if DAZO_COMP_OP_X86
    case kCompOpSse2:
      return CompOpRowSse2(index);
    case kCompOpAvx2:
      return CpuTierOfProcessor() >= CpuTier::kAvx2 ? CompOpRowAvx2(index) : nullptr;
#else
    case kCompOpSse2:
    case kCompOpAvx2:
      return nullptr;
#endif
  }
  return nullptr;
}

CompOpRowFunc BestCompOpRow(int index) {
  // The tier every dispatcher chooses by (lowered by DAZO_CPU in builds
  // that allow it), so that the compositing rows run at the same tier as
  // the span and bitmap loops.
  const CpuTier tier = CpuActiveTier();
  CompOpRowFunc row = nullptr;
  if (tier >= CpuTier::kAvx2) row = CompOpRowFor(index, kCompOpAvx2);
  if (!row && tier >= CpuTier::kSse2) row = CompOpRowFor(index, kCompOpSse2);
  if (!row) row = CompOpRowFor(index, kCompOpPortable);
  return row;
}

}  // namespace dazo

void BlendRowWithCompOp(uint8_t* dst, int dstFormat, const uint8_t* src, int srcFormat, int count, int index,
                        const uint8_t* mask, dazo::SolidRunCache* cache) {
  if (!dst || !src || count < 1 || index < 0 || index > 28) return;
  if ((dstFormat != CA_DIB_RGB32 && dstFormat != CA_DIB_ARGB32) ||
      (srcFormat != CA_DIB_RGB32 && srcFormat != CA_DIB_ARGB32))
    return;
  const bool dstAlpha = dstFormat == CA_DIB_ARGB32, srcAlpha = srcFormat == CA_DIB_ARGB32;
  // Chosen once per row, not cached: the processor check is a load and a
  // bit test.
  dazo::CompOpRowFunc row = dazo::BestCompOpRow(index);
  if (!row) {
    dazo::BlendRowWithCompOpReference(dst, dstFormat, src, srcFormat, count, index, mask);
    return;
  }
  const bool backward = reinterpret_cast<uintptr_t>(dst) > reinterpret_cast<uintptr_t>(src);
  if (cache) {
    if (dazo::BlendSolidRuns(*cache, dst, dstAlpha, src, srcAlpha, count, index, mask, row, backward)) return;
  } else {
    dazo::SolidRunCache rowCache;  // tables for this row only
    if (dazo::BlendSolidRuns(rowCache, dst, dstAlpha, src, srcAlpha, count, index, mask, row, backward)) return;
  }
  row(dst, dstAlpha, src, srcAlpha, count, mask, backward);
}
