// Compositing table, blend-mode mapping, our own operators and the row
// adaptor.
#include "comp_op.h"

#include <agg_pixfmt_rgba.h>

#include <cstddef>
#include <cstring>

#include "contract/CA_Enums.h"
#include "pixel_math_p.h"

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

void BlendRowWithCompOp(uint8_t* dst, int dstFormat, const uint8_t* src, int srcFormat, int count, int index,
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
