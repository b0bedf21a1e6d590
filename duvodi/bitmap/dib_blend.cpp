// The per-mode pixel formulas of the blend modes other than source-over, as
// row kernels: one template per operator, instantiated for each destination
// format, so that the mode and the format are chosen once per call and the
// row loop holds no switch.
//
// Integers where the formula allows: with bytes cs, cb (colours) and sa, da
// (alphas), every Porter-Duff result and every separable blend except soft
// light's square root is a fraction of integers below 2^51, divided once and
// rounded half up. Rounding the premultiplied values first and dividing
// again (what a byte-wise premultiplied pipeline does) would lose up to a
// level per step and leave an opaque blend off its exact round(255 * B).
#include "dib_blend_p.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "contract/CA_Color.h"
#include "contract/CA_Enums.h"
#include "dib_p.h"

namespace {

// round(num / den), halves up; num >= 0, den > 0, 2 * num + den < 2^64.
inline uint32_t RoundDiv(uint64_t num, uint64_t den) { return static_cast<uint32_t>((2 * num + den) / (2 * den)); }

template <int F>
constexpr int Bytes() {
  return F == CA_DIB_RGB24 ? 3 : 4;
}

template <int F>
inline uint32_t DstAlpha(const uint8_t* p) {
  return F == CA_DIB_ARGB32 ? p[3] : 255u;
}

template <int F>
inline void Store(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  p[0] = static_cast<uint8_t>(b);
  p[1] = static_cast<uint8_t>(g);
  p[2] = static_cast<uint8_t>(r);
  if (F == CA_DIB_RGB32) p[3] = 0xFF;
  if (F == CA_DIB_ARGB32) p[3] = static_cast<uint8_t>(a);
}

// Effective alpha of a bounded operator's source: the same floor(sa * cov /
// 255) as source-over, so that a blend over a transparent pixel gives what
// source-over gives.
inline uint32_t Scaled(uint32_t sa, uint32_t cov) { return dazo::Div255(sa * cov); }

template <class Op, int F>
void ModeRow(uint8_t* dst, int count, const uint8_t* src, const uint8_t* cov) {
  if (cov) {
    for (int i = 0; i < count; ++i) Op::template Pixel<F>(dst + i * Bytes<F>(), src + i * 4, cov[i]);
  } else {
    for (int i = 0; i < count; ++i) Op::template Pixel<F>(dst + i * Bytes<F>(), src + i * 4, 255u);
  }
}

// ---- Porter-Duff (1 to 12) -------------------------------------------------

// Each operator by its two factors, times 255: Fa weighs the source, Fb the
// destination, both functions of the alphas sa and da.
struct FClear {
  static uint32_t Fa(uint32_t, uint32_t) { return 0; }
  static uint32_t Fb(uint32_t, uint32_t) { return 0; }
};
struct FSrc {
  static uint32_t Fa(uint32_t, uint32_t) { return 255; }
  static uint32_t Fb(uint32_t, uint32_t) { return 0; }
};
struct FDstOver {
  static uint32_t Fa(uint32_t, uint32_t da) { return 255 - da; }
  static uint32_t Fb(uint32_t, uint32_t) { return 255; }
};
struct FSrcIn {
  static uint32_t Fa(uint32_t, uint32_t da) { return da; }
  static uint32_t Fb(uint32_t, uint32_t) { return 0; }
};
struct FDstIn {
  static uint32_t Fa(uint32_t, uint32_t) { return 0; }
  static uint32_t Fb(uint32_t sa, uint32_t) { return sa; }
};
struct FSrcOut {
  static uint32_t Fa(uint32_t, uint32_t da) { return 255 - da; }
  static uint32_t Fb(uint32_t, uint32_t) { return 0; }
};
struct FDstOut {
  static uint32_t Fa(uint32_t, uint32_t) { return 0; }
  static uint32_t Fb(uint32_t sa, uint32_t) { return 255 - sa; }
};
struct FSrcAtop {
  static uint32_t Fa(uint32_t, uint32_t da) { return da; }
  static uint32_t Fb(uint32_t sa, uint32_t) { return 255 - sa; }
};
struct FDstAtop {
  static uint32_t Fa(uint32_t, uint32_t da) { return 255 - da; }
  static uint32_t Fb(uint32_t sa, uint32_t) { return sa; }
};
struct FXor {
  static uint32_t Fa(uint32_t, uint32_t da) { return 255 - da; }
  static uint32_t Fb(uint32_t sa, uint32_t) { return 255 - sa; }
};

// Result premultiplied colour cs * sa * Fa + cb * da * Fb and alpha sa * Fa +
// da * Fb, with the weights wa, wb below in units of 1 / 65025. Coverage c of
// an unbounded operator folds in as Fa' = Fa * c and Fb' = Fb * c + (255 - c)
// * 255: the lerp toward the old pixel is itself a pair of factors.
template <class Fac, bool kUnboundedOp>
struct PorterDuff {
  static constexpr bool kUnbounded = kUnboundedOp;
  template <int F>
  static void Pixel(uint8_t* p, const uint8_t* s, uint32_t c) {
    uint32_t sa = s[3];
    const uint32_t da = DstAlpha<F>(p);
    uint64_t wa, wb;
    if (kUnbounded) {
      if (c == 0) return;
      wa = static_cast<uint64_t>(Fac::Fa(sa, da)) * c;
      wb = static_cast<uint64_t>(Fac::Fb(sa, da)) * c + 255u * (255u - c);
    } else {
      sa = Scaled(sa, c);
      if (sa == 0) return;
      wa = 255u * Fac::Fa(sa, da);
      wb = 255u * Fac::Fb(sa, da);
    }
    const uint64_t ws = sa * wa, wd = da * wb;  // colour weights, 1 / 16581375
    uint64_t r = s[2] * ws + p[2] * wd, g = s[1] * ws + p[1] * wd, b = s[0] * ws + p[0] * wd;
    if (F != CA_DIB_ARGB32) {
      Store<F>(p, RoundDiv(r, 16581375), RoundDiv(g, 16581375), RoundDiv(b, 16581375), 255);
      return;
    }
    const uint64_t alpha = ws + wd;  // 65025 x the result alpha byte
    const uint32_t a = RoundDiv(alpha, 65025);
    if (a == 0) {
      // No colour survives in a transparent straight pixel; keep it canonical.
      Store<F>(p, 0, 0, 0, 0);
      return;
    }
    Store<F>(p, RoundDiv(r, alpha), RoundDiv(g, alpha), RoundDiv(b, alpha), a);
  }
};

// ---- plus and minus (13, 14) -----------------------------------------------

// Premultiplied sums clamped at 1: colour min(1, Sc + Dc), alpha min(1, sa +
// da). In bytes the straight colour is min(65025, cs sa + cb da) / min(255,
// sa + da), which never exceeds 255.
struct Plus {
  static constexpr bool kUnbounded = false;
  template <int F>
  static void Pixel(uint8_t* p, const uint8_t* s, uint32_t c) {
    const uint32_t sa = Scaled(s[3], c);
    if (sa == 0) return;
    const uint32_t da = DstAlpha<F>(p);
    const uint32_t a = sa + da > 255 ? 255 : sa + da;
    auto ch = [&](uint32_t cs, uint32_t cb) {
      uint32_t v = cs * sa + cb * da;
      return RoundDiv(v > 65025 ? 65025 : v, a);
    };
    Store<F>(p, ch(s[2], p[2]), ch(s[1], p[1]), ch(s[0], p[0]), a);
  }
};

// Premultiplied destination minus source, clamped at 0; alpha sa + da - sa da
// (AGG's comp_op_rgba_minus). n = 65025 x that alpha.
struct Minus {
  static constexpr bool kUnbounded = false;
  template <int F>
  static void Pixel(uint8_t* p, const uint8_t* s, uint32_t c) {
    const uint32_t sa = Scaled(s[3], c);
    if (sa == 0) return;
    const uint32_t da = DstAlpha<F>(p);
    const uint32_t n = 255 * (sa + da) - sa * da;
    auto ch = [&](uint32_t cs, uint32_t cb) {
      uint32_t d = cb * da, v = cs * sa;
      return d > v ? RoundDiv(static_cast<uint64_t>(d - v) * 255u, n) : 0u;
    };
    Store<F>(p, ch(s[2], p[2]), ch(s[1], p[1]), ch(s[0], p[0]), RoundDiv(n, 255));
  }
};

// ---- separable blends (15 to 25) -------------------------------------------

// co = cs as (1 - ab) + cb ab (1 - as) + as ab B(cb, cs), ao = as + ab - as
// ab, colour co / ao. With B(cb, cs) = p / (255 q) in bytes and n = 65025 ao,
// the colour byte is (x q + sa da p) / (n q), x the first two terms. At sa =
// da = 255 that is p / q: round(255 B) exactly.
template <class Blend>
struct Separable {
  static constexpr bool kUnbounded = false;
  template <int F>
  static void Pixel(uint8_t* p, const uint8_t* s, uint32_t c) {
    const uint32_t sa = Scaled(s[3], c);
    if (sa == 0) return;
    const uint32_t da = DstAlpha<F>(p);
    const uint32_t n = 255 * (sa + da) - sa * da;
    Store<F>(p, Blend::Channel(s[2], p[2], sa, da, n), Blend::Channel(s[1], p[1], sa, da, n),
             Blend::Channel(s[0], p[0], sa, da, n), RoundDiv(n, 255));
  }
};

// A blend whose 255 B(cb, cs) is the fraction p / q that Fn::Eval gives.
template <class Fn>
struct Rational {
  static uint32_t Channel(uint32_t cs, uint32_t cb, uint32_t sa, uint32_t da, uint32_t n) {
    uint64_t p, q;
    Fn::Eval(cb, cs, &p, &q);
    const uint64_t x = static_cast<uint64_t>(cs) * sa * (255 - da) + static_cast<uint64_t>(cb) * da * (255 - sa);
    return RoundDiv(x * q + static_cast<uint64_t>(sa) * da * p, static_cast<uint64_t>(n) * q);
  }
};

struct BMultiply {
  static void Eval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) { *p = cb * cs, *q = 255; }
};
struct BScreen {
  static void Eval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) { *p = 255 * (cb + cs) - cb * cs, *q = 255; }
};
// Hard light with the source as the selector: multiply by 2 cs below one
// half, screen with 2 cs - 1 above. Overlay is the same with the roles
// swapped. 127.5 is no byte, so "<= one half" is "<= 127".
inline void HardLightEval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) {
  *q = 255;
  *p = cs <= 127 ? 2 * cb * cs : 65025 - 2 * (255 - cb) * (255 - cs);
}
struct BOverlay {
  static void Eval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) { HardLightEval(cs, cb, p, q); }
};
struct BHardLight {
  static void Eval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) { HardLightEval(cb, cs, p, q); }
};
struct BDarken {
  static void Eval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) { *p = cb < cs ? cb : cs, *q = 1; }
};
struct BLighten {
  static void Eval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) { *p = cb > cs ? cb : cs, *q = 1; }
};
// cb = 0 gives 0 before cs = 1 gives 1: black stays black under any dodge.
struct BColorDodge {
  static void Eval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) {
    *q = 1;
    if (cb == 0) {
      *p = 0;
    } else if (cs == 255 || cb >= 255 - cs) {
      *p = 255;
    } else {
      *p = 255 * cb, *q = 255 - cs;
    }
  }
};
// cb = 1 gives 1 before cs = 0 gives 0: white stays white under any burn.
struct BColorBurn {
  static void Eval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) {
    *q = 1;
    if (cb == 255) {
      *p = 255;
    } else if (cs == 0 || 255 - cb >= cs) {
      *p = 0;
    } else {
      *p = 255 * (cs - (255 - cb)), *q = cs;
    }
  }
};
struct BDifference {
  static void Eval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) { *p = cb > cs ? cb - cs : cs - cb, *q = 1; }
};
struct BExclusion {
  static void Eval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) { *p = 255 * (cb + cs) - 2 * cb * cs, *q = 255; }
};

// Soft light: cs <= 1/2: cb - (1 - 2 cs) cb (1 - cb); otherwise cb + (2 cs -
// 1) (D(cb) - cb) with D(cb) = ((16 cb - 12) cb + 4) cb for cb <= 1/4 and
// sqrt(cb) above. The first two branches are fractions (denominators 65025
// and 255 * 65025); the square root is done in double.
struct BSoftLightRational {
  static void Eval(uint64_t cb, uint64_t cs, uint64_t* p, uint64_t* q) {
    if (cs <= 127) {
      *q = 65025;
      *p = 65025 * cb - (255 - 2 * cs) * cb * (255 - cb);
    } else {
      // 255 D(cb) = ((16 cb - 3060) cb + 260100) cb / 65025; the quadratic has
      // no real root, so every term stays positive.
      const uint64_t dq = ((16 * cb * cb + 260100) - 3060 * cb) * cb;  // 65025 x 255 D(cb)
      *q = 255u * 65025u;
      *p = cb * *q + (2 * cs - 255) * (dq - 65025 * cb);
    }
  }
};
struct BSoftLight {
  static uint32_t Channel(uint32_t cs, uint32_t cb, uint32_t sa, uint32_t da, uint32_t n) {
    if (cs <= 127 || cb <= 63) return Rational<BSoftLightRational>::Channel(cs, cb, sa, da, n);
    // 255 sqrt(cb / 255) = sqrt(255 cb): irrational for every cb but 255, so
    // the value never sits on a half for the rounding to split. x / n and
    // sa da / n are exact 0 and 1 at sa = da = 255, leaving the blend itself.
    const double b = cb + (2.0 * cs - 255.0) * (std::sqrt(255.0 * cb) - cb) / 255.0;
    const double x = static_cast<double>(cs) * sa * (255 - da) + static_cast<double>(cb) * da * (255 - sa);
    const double v = x / n + static_cast<double>(sa * da) / n * b + 0.5;
    return v >= 255.0 ? 255u : v <= 0.0 ? 0u : static_cast<uint32_t>(v);
  }
};

// ---- the raster device's own operators (26 to 29) --------------------------

// floor(v / 256) also for negative v.
inline int FloorDiv256(int v) { return v >= 0 ? v >> 8 : -((-v + 255) >> 8); }

// The device's contrast, step for step as its table runs it on a straight
// pixel: source premultiplied as (c * a + 255) >> 8, destination
// premultiplied rounding to nearest, each channel pushed away from half the
// destination alpha by floor((d - da/2) ((s - sa/2) 2 + 255) / 256) + da/2
// within 0..da, and the destination back to straight alpha. With a = da =
// 255 every conversion is the identity.
struct Contrast {
  static constexpr bool kUnbounded = false;
  template <int F>
  static void Pixel(uint8_t* p, const uint8_t* s, uint32_t c) {
    const uint32_t sa = Scaled(s[3], c);
    if (sa == 0) return;
    const int da = static_cast<int>(DstAlpha<F>(p));
    const int d2a = da >> 1, s2a = static_cast<int>(sa >> 1);
    uint32_t out[3];
    for (int k = 0; k < 3; ++k) {
      int d = p[k];
      if (da != 255) d = static_cast<int>(dazo::Div255(static_cast<uint32_t>(d * da + 127)));
      const int sp = static_cast<int>((s[k] * sa + 255) >> 8);
      int v = FloorDiv256((d - d2a) * ((sp - s2a) * 2 + 255)) + d2a;
      v = v < 0 ? 0 : v > da ? da : v;
      if (da == 0) {
        v = 0;
      } else if (da != 255) {
        v = (v * 255 + da / 2) / da;
        if (v > 255) v = 255;
      }
      out[k] = static_cast<uint32_t>(v);
    }
    Store<F>(p, out[2], out[1], out[0], static_cast<uint32_t>(da));
  }
};

// Bitwise on the colour bytes, only where a fully covered opaque source meets
// an opaque pixel: no partial form exists for a translucent or edge pixel,
// so those are left alone.
template <class Bit>
struct Channel {
  static constexpr bool kUnbounded = false;
  template <int F>
  static void Pixel(uint8_t* p, const uint8_t* s, uint32_t c) {
    if (Scaled(s[3], c) != 255 || DstAlpha<F>(p) != 255) return;
    Store<F>(p, Bit::Apply(p[2], s[2]), Bit::Apply(p[1], s[1]), Bit::Apply(p[0], s[0]), 255);
  }
};
struct BitAnd {
  static uint32_t Apply(uint32_t d, uint32_t s) { return d & s; }
};
struct BitOr {
  static uint32_t Apply(uint32_t d, uint32_t s) { return d | s; }
};
struct BitXor {
  static uint32_t Apply(uint32_t d, uint32_t s) { return d ^ s; }
};

// ---- hue / saturation / brightness (30) -----------------------------------

struct Hsb {
  static constexpr bool kUnbounded = false;
  template <int F>
  static void Pixel(uint8_t* p, const uint8_t* s, uint32_t c) {
    const uint32_t sa = Scaled(s[3], c);
    if (sa == 0) return;
    const uint32_t source = (sa << 24) | (dazo::Load32(s) & 0xFFFFFFu);
    const uint32_t backdrop = F == CA_DIB_ARGB32 ? dazo::Load32(p)
                                                 : 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) |
                                                       (static_cast<uint32_t>(p[1]) << 8) | p[0];
    uint32_t out;
    if (!CompositeHSBColor(source, backdrop, &out)) return;
    Store<F>(p, (out >> 16) & 0xFF, (out >> 8) & 0xFF, out & 0xFF, out >> 24);
  }
};

// ---- the table -------------------------------------------------------------

struct ModeEntry {
  dazo::DibModeKernel k[3];  // destination formats 5, 6, 7
};

template <class Op>
constexpr ModeEntry Entry() {
  return {{{ModeRow<Op, CA_DIB_RGB24>, Op::kUnbounded},
           {ModeRow<Op, CA_DIB_RGB32>, Op::kUnbounded},
           {ModeRow<Op, CA_DIB_ARGB32>, Op::kUnbounded}}};
}

// Constant-initialised, like the source-over kernels: usable from another
// file's static initialiser.
constexpr ModeEntry kModes[31] = {
    {},                                      // 0: source-over, dib_p.h
    Entry<PorterDuff<FClear, true>>(),       // 1 clear
    Entry<PorterDuff<FSrc, true>>(),         // 2 source
    {},                                      // 3 destination: no kernel, nothing changes
    {},                                      // 4: source-over, dib_p.h
    Entry<PorterDuff<FDstOver, false>>(),    // 5 destination-over
    Entry<PorterDuff<FSrcIn, true>>(),       // 6 source-in
    Entry<PorterDuff<FDstIn, true>>(),       // 7 destination-in
    Entry<PorterDuff<FSrcOut, true>>(),      // 8 source-out
    Entry<PorterDuff<FDstOut, false>>(),     // 9 destination-out
    Entry<PorterDuff<FSrcAtop, false>>(),    // 10 source-atop
    Entry<PorterDuff<FDstAtop, true>>(),     // 11 destination-atop
    Entry<PorterDuff<FXor, false>>(),        // 12 xor
    Entry<Plus>(),                           // 13
    Entry<Minus>(),                          // 14
    Entry<Separable<Rational<BMultiply>>>(),    // 15
    Entry<Separable<Rational<BScreen>>>(),      // 16
    Entry<Separable<Rational<BOverlay>>>(),     // 17
    Entry<Separable<Rational<BDarken>>>(),      // 18
    Entry<Separable<Rational<BLighten>>>(),     // 19
    Entry<Separable<Rational<BColorDodge>>>(),  // 20
    Entry<Separable<Rational<BColorBurn>>>(),   // 21
    Entry<Separable<Rational<BHardLight>>>(),   // 22
    Entry<Separable<BSoftLight>>(),             // 23
    Entry<Separable<Rational<BDifference>>>(),  // 24
    Entry<Separable<Rational<BExclusion>>>(),   // 25
    Entry<Contrast>(),                          // 26
    Entry<Channel<BitAnd>>(),                   // 27
    Entry<Channel<BitOr>>(),                    // 28
    Entry<Channel<BitXor>>(),                   // 29
    Entry<Hsb>(),                               // 30
};

}  // namespace

const dazo::DibModeKernel* dazo::DibSelectModeKernel(int format, int mode) {
  if (mode < 1 || mode > 30 || mode == CA_BLEND_SRC_OVER) return nullptr;
  if (format < CA_DIB_RGB24 || format > CA_DIB_ARGB32) return nullptr;
  return &kModes[mode].k[format - CA_DIB_RGB24];
}
