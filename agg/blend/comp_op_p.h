// Internals of the compositing row adaptor: the row functions that
// BlendRowWithCompOp picks once per call, the per-pixel path they must match
// bit for bit, and the templates every variant (portable, SSE2, AVX2) builds
// its row functions from.
//
// AGG's floating-point operators are restated here from the installed AGG's
// blend_pix at cover 255, the only cover the row adaptor passes: the same
// IEEE operations on the same values in the same order, so every result has
// the same bits. Only how many pixels one operation covers, and how bytes
// become doubles and back, differ between the variants. Both sides of every
// branch are computed on every lane and one is selected; a discarded lane
// may divide by zero or hold a NaN, which never reaches a store.
//
// comp_op_avx2.cpp is built with -mavx2 (cmake/DazoSimd.cmake) and
// instantiates these templates, so everything below the declarations has
// internal linkage (an unnamed namespace): each file gets its own copies,
// compiled for that file's instruction set, and the linker never has an
// AVX2 copy to hand to a baseline caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "comp_op.h"

#if defined(__GNUC__) && (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__)))
#define DAZO_COMP_OP_X86 1
#else
#define DAZO_COMP_OP_X86 0
#endif

namespace dazo {

// One row of `count` pixels, index and formats already checked (the flags
// are true for format 7, false for format 6); `backward` as
// BlendRowWithCompOp decides it.
typedef void (*CompOpRowFunc)(uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int count,
                              const uint8_t* mask, bool backward);

enum CompOpIsa { kCompOpPortable, kCompOpSse2, kCompOpAvx2 };

// The row function of one variant for table entry `index`; null where the
// variant has none: entries 25 to 28 (our integer operators, left to the
// per-pixel path), and every entry when this build or this processor lacks
// the instruction set.
CompOpRowFunc CompOpRowFor(int index, CompOpIsa isa);
// The fastest variant's row function on this processor; null for entries
// no variant has (25 to 28) and indexes outside the table.
CompOpRowFunc BestCompOpRow(int index);
CompOpRowFunc CompOpRowPortable(int index);
#if DAZO_COMP_OP_X86
CompOpRowFunc CompOpRowSse2(int index);
CompOpRowFunc CompOpRowAvx2(int index);
#endif

// The per-pixel path, one call through CompOpTable per pixel: what every row
// function must equal. Arguments and checks as BlendRowWithCompOp.
void BlendRowWithCompOpReference(uint8_t* dst, int dstFormat, const uint8_t* src, int srcFormat, int count, int index,
                                 const uint8_t* mask);

namespace {

// ---- what a variant provides ------------------------------------------------
//
// A traits class T covers kLanes pixels per step:
//   D       kLanes doubles (one channel of the step), with + - * / as IEEE
//           operations lane by lane; M a lane mask.
//   Set(v), Min(a, b) = a < b ? a : b, Max(a, b) = a > b ? a : b (AGG's
//           sd_min / sd_max, operand order included), Sqrt, Lt, Le, Gt,
//           Select(m, a, b) = m ? a : b.
//   P       the step's pixels as bytes; Load, Store, Zero; AllOpaque and
//           AllClear: every alpha byte 255, or 0.
//   Unit<k>(p)  byte k of each pixel as double(v) / 255.0, exactly.
//   Pack(x)     each channel back to bytes as AGG's from_double does:
//               uint8(unsigned(v * 255)), truncating.
//   PremulSrc<kAlpha>, PremulDst<kAlpha>, Demul<kAlpha>, Mix<kAlpha>,
//   ClampColour, SourceOver, MaskNone, MaskFull: the integer steps of the
//   row adaptor (comp_op.cpp, BlendRow), with the alpha byte read as 255 and
//   written as 255 where kAlpha is false (format 6).
//   kOpaqueShortCuts  whether steps with all alphas 255 on one side get
//           their own instantiation of the arithmetic (BlendStep).

template <class T>
struct Px {
  typename T::D b, g, r, a;
};

template <class T>
inline Px<T> SelectPx(typename T::M m, const Px<T>& x, const Px<T>& y) {
  return {T::Select(m, x.b, y.b), T::Select(m, x.g, y.g), T::Select(m, x.r, y.r), T::Select(m, x.a, y.a)};
}

// agg::clip. For alpha, Min(1, a) then Max(0, .) is exactly its else-if
// chain, NaN included. For a colour, Max(0, Min(a, c)) could differ from the
// chain only by raising a colour cut down to a negative alpha, and the
// clipped alpha is not negative (a -0.0 passes Max unchanged).
template <class T>
inline void Clip(Px<T>& c) {
  const typename T::D zero = T::Set(0.0), one = T::Set(1.0);
  c.a = T::Max(zero, T::Min(one, c.a));
  c.r = T::Max(zero, T::Min(c.a, c.r));
  c.g = T::Max(zero, T::Min(c.a, c.g));
  c.b = T::Max(zero, T::Min(c.a, c.b));
}

// The guard `if (s.a > 0)` of the separable operators: where it fails AGG
// leaves the pixel alone, and Pack gives back the very bytes Unit read
// (trunc((v / 255.0) * 255) == v for every byte v).
template <class T>
inline void KeepUnlessSourceAlpha(Px<T>& d, const Px<T>& result, const Px<T>& s) {
  d = SelectPx<T>(T::Gt(s.a, T::Set(0.0)), result, d);
}

// Sa + Da - Sa.Da written as AGG writes it: d.a += s.a - s.a * d.a.
template <class T>
inline typename T::D UnionAlpha(const Px<T>& d, const Px<T>& s) {
  return d.a + (s.a - s.a * d.a);
}

enum CompOpKind { kKindFloat, kKindClear, kKindSource, kKindDestination, kKindSourceOver };

// ---- the operators ------------------------------------------------------------
// d: destination, s: source, both premultiplied in 0..1; the result replaces d.

// kClampInputs: AggOpClamped's clamping of each colour to its alpha
// (comp_op.cpp) comes first. kKeepsUnderClearSource: a source of alpha 0
// leaves the pixel as it is (clamped first, where kClampInputs says so).
struct OpInteger {
  static constexpr bool kClampInputs = false;
  static constexpr bool kKeepsUnderClearSource = false;
};
struct OpClear : OpInteger {  // 0
  static constexpr CompOpKind kKind = kKindClear;
};
struct OpSource : OpInteger {  // 1
  static constexpr CompOpKind kKind = kKindSource;
};
struct OpDestination : OpInteger {  // 2
  static constexpr CompOpKind kKind = kKindDestination;
};
// 3: AGG's integer blender_rgba_pre; at alpha 0 the source is all zeros and
// d + 0 - multiply(d, 0) is d.
struct OpSourceOver : OpInteger {
  static constexpr CompOpKind kKind = kKindSourceOver;
  static constexpr bool kKeepsUnderClearSource = true;
};

struct OpFloat {
  static constexpr CompOpKind kKind = kKindFloat;
  static constexpr bool kClampInputs = false;
  static constexpr bool kKeepsUnderClearSource = false;
};
// The operators that begin with AGG's `if (s.a > 0)`.
struct OpGuarded : OpFloat {
  static constexpr bool kKeepsUnderClearSource = true;
};

struct OpDestinationOver : OpFloat {  // 4
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D d1a = T::Set(1.0) - d.a;
    d.r = d.r + s.r * d1a;
    d.g = d.g + s.g * d1a;
    d.b = d.b + s.b * d1a;
    d.a = d.a + s.a * d1a;
  }
};

// 5 to 8, 10: AGG starts these from get(p, cover_full - cover), which at
// cover 255 is 0, and adds to it. Dropping the 0.0 + x would be exact too (it
// only turns -0.0 into +0.0, which no store tells apart); it is kept so that
// each line reads as AGG's does, for one add.
struct OpSourceIn : OpFloat {  // 5
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D zero = T::Set(0.0), da = d.a;
    const Px<T> x{zero + s.b * da, zero + s.g * da, zero + s.r * da, zero + s.a * da};
    d = SelectPx<T>(T::Gt(da, zero), x, d);
  }
};
struct OpDestinationIn : OpFloat {  // 6
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D zero = T::Set(0.0), sa = s.a;
    d = Px<T>{zero + d.b * sa, zero + d.g * sa, zero + d.r * sa, zero + d.a * sa};
  }
};
struct OpSourceOut : OpFloat {  // 7
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D zero = T::Set(0.0), d1a = T::Set(1.0) - d.a;
    d = Px<T>{zero + s.b * d1a, zero + s.g * d1a, zero + s.r * d1a, zero + s.a * d1a};
  }
};
struct OpDestinationOut : OpFloat {  // 8
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D zero = T::Set(0.0), s1a = T::Set(1.0) - s.a;
    d = Px<T>{zero + d.b * s1a, zero + d.g * s1a, zero + d.r * s1a, zero + d.a * s1a};
  }
};
struct OpSourceAtop : OpFloat {  // 9
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D s1a = T::Set(1.0) - s.a;
    d.r = s.r * d.a + d.r * s1a;
    d.g = s.g * d.a + d.g * s1a;
    // The installed AGG reads green, already replaced, for blue's second
    // term; used as AGG defines it.
    d.b = s.b * d.a + d.g * s1a;
  }
};
struct OpDestinationAtop : OpFloat {  // 10
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D zero = T::Set(0.0), sa = s.a, d1a = T::Set(1.0) - d.a;
    d = Px<T>{zero + (d.b * sa + s.b * d1a), zero + (d.g * sa + s.g * d1a), zero + (d.r * sa + s.r * d1a), zero + s.a};
  }
};
struct OpXor : OpFloat {  // 11
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D s1a = T::Set(1.0) - s.a, d1a = T::Set(1.0) - d.a;
    const Px<T> x{s.b * d1a + d.b * s1a, s.g * d1a + d.g * s1a, s.r * d1a + d.r * s1a,
                  s.a + d.a - T::Set(2.0) * s.a * d.a};
    d = x;
  }
};
struct OpPlus : OpGuarded {  // 12
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    Px<T> x;
    x.a = T::Min(d.a + s.a, T::Set(1.0));
    x.r = T::Min(d.r + s.r, x.a);
    x.g = T::Min(d.g + s.g, x.a);
    x.b = T::Min(d.b + s.b, x.a);
    Clip<T>(x);
    KeepUnlessSourceAlpha<T>(d, x, s);
  }
};
struct OpMinus : OpGuarded {  // 13
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D zero = T::Set(0.0);
    Px<T> x;
    x.a = UnionAlpha<T>(d, s);
    x.r = T::Max(d.r - s.r, zero);
    x.g = T::Max(d.g - s.g, zero);
    x.b = T::Max(d.b - s.b, zero);
    Clip<T>(x);
    KeepUnlessSourceAlpha<T>(d, x, s);
  }
};
struct OpMultiply : OpGuarded {  // 14
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D s1a = T::Set(1.0) - s.a, d1a = T::Set(1.0) - d.a;
    Px<T> x;
    x.r = s.r * d.r + s.r * d1a + d.r * s1a;
    x.g = s.g * d.g + s.g * d1a + d.g * s1a;
    x.b = s.b * d.b + s.b * d1a + d.b * s1a;
    x.a = UnionAlpha<T>(d, s);
    Clip<T>(x);
    KeepUnlessSourceAlpha<T>(d, x, s);
  }
};
struct OpScreen : OpGuarded {  // 15
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    Px<T> x;
    x.r = d.r + (s.r - s.r * d.r);
    x.g = d.g + (s.g - s.g * d.g);
    x.b = d.b + (s.b - s.b * d.b);
    x.a = UnionAlpha<T>(d, s);
    Clip<T>(x);
    KeepUnlessSourceAlpha<T>(d, x, s);
  }
};

// The per-channel arguments AGG's calc() functions take.
template <class T>
struct ChannelTerms {
  typename T::D da, sa, sada, d1a, s1a;
  ChannelTerms(const Px<T>& d, const Px<T>& s)
      : da(d.a), sa(s.a), sada(s.a * d.a), d1a(T::Set(1.0) - d.a), s1a(T::Set(1.0) - s.a) {}
};

// Overlay and hard light: the same two formulas, chosen by 2.Dca <= Da or by
// 2.Sca < Sa.
template <class T>
inline typename T::D OverlayFormula(typename T::M low, typename T::D dca, typename T::D sca, const ChannelTerms<T>& t) {
  const typename T::D two = T::Set(2.0);
  const typename T::D a = two * sca * dca + sca * t.d1a + dca * t.s1a;
  const typename T::D b = t.sada - two * (t.da - dca) * (t.sa - sca) + sca * t.d1a + dca * t.s1a;
  return T::Select(low, a, b);
}

struct OpOverlay : OpGuarded {  // 16
  template <class T>
  static typename T::D Calc(typename T::D dca, typename T::D sca, const ChannelTerms<T>& t) {
    return OverlayFormula<T>(T::Le(T::Set(2.0) * dca, t.da), dca, sca, t);
  }
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const ChannelTerms<T> t(d, s);
    Px<T> x{Calc<T>(d.b, s.b, t), Calc<T>(d.g, s.g, t), Calc<T>(d.r, s.r, t), UnionAlpha<T>(d, s)};
    Clip<T>(x);
    KeepUnlessSourceAlpha<T>(d, x, s);
  }
};
struct OpHardLight : OpGuarded {  // 21
  template <class T>
  static typename T::D Calc(typename T::D dca, typename T::D sca, const ChannelTerms<T>& t) {
    return OverlayFormula<T>(T::Lt(T::Set(2.0) * sca, t.sa), dca, sca, t);
  }
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const ChannelTerms<T> t(d, s);
    Px<T> x{Calc<T>(d.b, s.b, t), Calc<T>(d.g, s.g, t), Calc<T>(d.r, s.r, t), d.a + (s.a - t.sada)};
    Clip<T>(x);
    KeepUnlessSourceAlpha<T>(d, x, s);
  }
};

struct OpDarken : OpGuarded {  // 17
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D d1a = T::Set(1.0) - d.a, s1a = T::Set(1.0) - s.a;
    Px<T> x;
    x.r = T::Min(s.r * d.a, d.r * s.a) + s.r * d1a + d.r * s1a;
    x.g = T::Min(s.g * d.a, d.g * s.a) + s.g * d1a + d.g * s1a;
    x.b = T::Min(s.b * d.a, d.b * s.a) + s.b * d1a + d.b * s1a;
    x.a = UnionAlpha<T>(d, s);
    Clip<T>(x);
    KeepUnlessSourceAlpha<T>(d, x, s);
  }
};
struct OpLighten : OpGuarded {  // 18
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D d1a = T::Set(1.0) - d.a, s1a = T::Set(1.0) - s.a;
    Px<T> x;
    x.r = T::Max(s.r * d.a, d.r * s.a) + s.r * d1a + d.r * s1a;
    x.g = T::Max(s.g * d.a, d.g * s.a) + s.g * d1a + d.g * s1a;
    x.b = T::Max(s.b * d.a, d.b * s.a) + s.b * d1a + d.b * s1a;
    x.a = UnionAlpha<T>(d, s);
    Clip<T>(x);
    KeepUnlessSourceAlpha<T>(d, x, s);
  }
};

// Colour dodge, colour burn and soft light: a source without alpha leaves
// the pixel, a pixel without alpha takes the source as it is (AGG's
// set(p, s), unclipped), everything else goes through calc() and clip.
template <class T, class Op>
inline void ApplyWithAlphaGuards(Px<T>& d, const Px<T>& s) {
  const ChannelTerms<T> t(d, s);
  Px<T> x{Op::template Calc<T>(d.b, s.b, t), Op::template Calc<T>(d.g, s.g, t), Op::template Calc<T>(d.r, s.r, t),
          d.a + (s.a - t.sada)};
  Clip<T>(x);
  const Px<T> y = SelectPx<T>(T::Gt(d.a, T::Set(0.0)), x, s);
  KeepUnlessSourceAlpha<T>(d, y, s);
}

struct OpColorDodge : OpGuarded {  // 19
  static constexpr bool kClampInputs = true;
  template <class T>
  static typename T::D Calc(typename T::D dca, typename T::D sca, const ChannelTerms<T>& t) {
    const typename T::D one = T::Set(1.0);
    const typename T::D below = t.sada * T::Min(one, (dca / t.da) * t.sa / (t.sa - sca)) + sca * t.d1a + dca * t.s1a;
    const typename T::D full = t.sada + sca * t.d1a + dca * t.s1a;
    const typename T::D none = sca * t.d1a;
    return T::Select(T::Lt(sca, t.sa), below, T::Select(T::Gt(dca, T::Set(0.0)), full, none));
  }
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    ApplyWithAlphaGuards<T, OpColorDodge>(d, s);
  }
};
struct OpColorBurn : OpGuarded {  // 20
  static constexpr bool kClampInputs = true;
  template <class T>
  static typename T::D Calc(typename T::D dca, typename T::D sca, const ChannelTerms<T>& t) {
    const typename T::D one = T::Set(1.0);
    const typename T::D some =
        t.sada * (one - T::Min(one, (one - dca / t.da) * t.sa / sca)) + sca * t.d1a + dca * t.s1a;
    const typename T::D full = t.sada + dca * t.s1a;
    const typename T::D none = dca * t.s1a;
    return T::Select(T::Gt(sca, T::Set(0.0)), some, T::Select(T::Gt(dca, t.da), full, none));
  }
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    ApplyWithAlphaGuards<T, OpColorBurn>(d, s);
  }
};
struct OpSoftLight : OpGuarded {  // 22
  template <class T>
  static typename T::D Calc(typename T::D dca, typename T::D sca, const ChannelTerms<T>& t) {
    const typename T::D two = T::Set(2.0);
    const typename T::D dcasa = dca * t.sa;
    const typename T::D dark =
        dcasa - (t.sada - two * sca * t.da) * dcasa * (t.sada - dcasa) + sca * t.d1a + dca * t.s1a;
    const typename T::D lift = two * sca * t.da - t.sada;
    const typename T::D poly =
        dcasa + lift * ((((T::Set(16.0) * dcasa - T::Set(12.0)) * dcasa + T::Set(4.0)) * dca * t.da) - dca * t.da) +
        sca * t.d1a + dca * t.s1a;
    const typename T::D root = dcasa + lift * (T::Sqrt(dcasa) - dcasa) + sca * t.d1a + dca * t.s1a;
    return T::Select(T::Le(two * sca, t.sa), dark, T::Select(T::Le(T::Set(4.0) * dca, t.da), poly, root));
  }
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    ApplyWithAlphaGuards<T, OpSoftLight>(d, s);
  }
};

struct OpDifference : OpGuarded {  // 23
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D two = T::Set(2.0);
    Px<T> x;
    x.r = d.r + (s.r - two * T::Min(s.r * d.a, d.r * s.a));
    x.g = d.g + (s.g - two * T::Min(s.g * d.a, d.g * s.a));
    x.b = d.b + (s.b - two * T::Min(s.b * d.a, d.b * s.a));
    x.a = UnionAlpha<T>(d, s);
    Clip<T>(x);
    KeepUnlessSourceAlpha<T>(d, x, s);
  }
};
struct OpExclusion : OpGuarded {  // 24
  template <class T>
  static void Apply(Px<T>& d, const Px<T>& s) {
    const typename T::D two = T::Set(2.0), d1a = T::Set(1.0) - d.a, s1a = T::Set(1.0) - s.a;
    Px<T> x;
    x.r = (s.r * d.a + d.r * s.a - two * s.r * d.r) + s.r * d1a + d.r * s1a;
    x.g = (s.g * d.a + d.g * s.a - two * s.g * d.g) + s.g * d1a + d.g * s1a;
    x.b = (s.b * d.a + d.b * s.a - two * s.b * d.b) + s.b * d1a + d.b * s1a;
    x.a = UnionAlpha<T>(d, s);
    Clip<T>(x);
    KeepUnlessSourceAlpha<T>(d, x, s);
  }
};

// ---- the row driver -------------------------------------------------------------

// kOpaque: every alpha byte of p is known to be 255, and 255 / 255.0 is
// exactly 1.
template <class T, bool kOpaque>
inline Px<T> Unpack(const typename T::P& p) {
  return {T::template Unit<0>(p), T::template Unit<1>(p), T::template Unit<2>(p),
          kOpaque ? T::Set(1.0) : T::template Unit<3>(p)};
}

template <class T, class Op, bool kDstOpaque, bool kSrcOpaque>
inline typename T::P Compose(const typename T::P& d, const typename T::P& s) {
  if constexpr (Op::kKind == kKindClear) {
    return T::Zero();
  } else if constexpr (Op::kKind == kKindSource) {
    return s;
  } else if constexpr (Op::kKind == kKindDestination) {
    return d;
  } else if constexpr (Op::kKind == kKindSourceOver) {
    return T::SourceOver(d, s);
  } else {
    Px<T> x, y;
    if constexpr (Op::kClampInputs) {
      x = Unpack<T, kDstOpaque>(T::ClampColour(d));
      y = Unpack<T, kSrcOpaque>(T::ClampColour(s));
    } else {
      x = Unpack<T, kDstOpaque>(d);
      y = Unpack<T, kSrcOpaque>(s);
    }
    Op::Apply(x, y);
    return T::Pack(x);
  }
}

// A step whose alphas are all 255 on one side (format 6, or opaque format-7
// pixels, the common case on either side) takes an instantiation of the
// arithmetic with that alpha the constant 1, which the compiler then
// simplifies; every operation still sees the same values. Variants without
// kOpaqueShortCuts keep one instantiation, for size.
template <class T, class Op>
inline typename T::P ComposeStep(const typename T::P& d, bool dstAlpha, const typename T::P& s, bool srcAlpha) {
  if constexpr (Op::kKind == kKindFloat && T::kOpaqueShortCuts) {
    const bool dOpaque = !dstAlpha || T::AllOpaque(d), sOpaque = !srcAlpha || T::AllOpaque(s);
    if (dOpaque) return sOpaque ? Compose<T, Op, true, true>(d, s) : Compose<T, Op, true, false>(d, s);
    return sOpaque ? Compose<T, Op, false, true>(d, s) : Compose<T, Op, false, false>(d, s);
  } else {
    return Compose<T, Op, false, false>(d, s);
  }
}

// kLanes pixels: every load of the step comes before its store, so stepping
// in the per-pixel path's direction reads every pixel, source and
// destination, as it was before the call, just as that path does on
// overlapping rows. A step whose source alphas are all 0 skips an operator
// that keeps the pixel there (the parts of a shape's bounding box outside
// the shape).
template <class T, class Op>
inline void BlendStep(uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, const uint8_t* mask) {
  typedef typename T::P P;
  if (mask && T::MaskNone(mask)) return;
  const P orig = T::Load(dst), raw = T::Load(src);
  const P s = srcAlpha ? T::template PremulSrc<true>(raw) : T::template PremulSrc<false>(raw);
  const P d = dstAlpha ? T::template PremulDst<true>(orig) : T::template PremulDst<false>(orig);
  P out;
  if (Op::kKeepsUnderClearSource && srcAlpha && T::AllClear(s))
    out = Op::kClampInputs ? T::ClampColour(d) : d;
  else
    out = ComposeStep<T, Op>(d, dstAlpha, s, srcAlpha);
  out = dstAlpha ? T::template Demul<true>(out) : T::template Demul<false>(out);
  if (mask && !T::MaskFull(mask))
    out = dstAlpha ? T::template Mix<true>(orig, out, mask) : T::template Mix<false>(orig, out, mask);
  T::Store(dst, out);
}

// Flattened so that each row function is one loop with the whole step
// inlined: left to its own judgement the compiler keeps the step and even
// the byte-to-double conversions as calls, and every call passes the
// channels through memory.
#if defined(__GNUC__)
#define DAZO_COMP_OP_FLATTEN __attribute__((flatten))
#else
#define DAZO_COMP_OP_FLATTEN
#endif

// Whole steps in the per-pixel path's direction, then the last
// count % kLanes pixels through copies, so that nothing outside the row is
// read or written (lanes past the row hold zeros and are never stored). One
// call site for the step keeps one inlined copy of it.
template <class T, class Op>
DAZO_COMP_OP_FLATTEN void BlendRowKernel(uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int count,
                                         const uint8_t* mask, bool backward) {
  constexpr ptrdiff_t kN = T::kLanes;
  uint8_t tailDst[4 * kN], tailSrc[4 * kN], tailMask[kN];
  const ptrdiff_t steps = count / kN, tail = count % kN;
  // The tail is the row's end going forwards and its start going backwards.
  const ptrdiff_t tailAt = backward ? 0 : steps * kN, first = backward ? count - kN : 0;
  const ptrdiff_t step = backward ? -kN : kN;
  for (ptrdiff_t k = 0; k <= steps; ++k) {
    uint8_t* d;
    const uint8_t* s;
    const uint8_t* m;
    if (k < steps) {
      const ptrdiff_t i = first + k * step;
      d = dst + 4 * i;
      s = src + 4 * i;
      m = mask ? mask + i : nullptr;
    } else {
      if (tail == 0) break;
      std::memset(tailDst, 0, sizeof tailDst);
      std::memset(tailSrc, 0, sizeof tailSrc);
      std::memset(tailMask, 0, sizeof tailMask);
      std::memcpy(tailDst, dst + 4 * tailAt, 4 * static_cast<size_t>(tail));
      std::memcpy(tailSrc, src + 4 * tailAt, 4 * static_cast<size_t>(tail));
      if (mask) std::memcpy(tailMask, mask + tailAt, static_cast<size_t>(tail));
      d = tailDst;
      s = tailSrc;
      m = mask ? tailMask : nullptr;
    }
    BlendStep<T, Op>(d, dstAlpha, s, srcAlpha, m);
    if (k == steps) std::memcpy(dst + 4 * tailAt, tailDst, 4 * static_cast<size_t>(tail));
  }
}

// The row functions of one variant, by table index.
template <class T>
inline CompOpRowFunc RowFuncFor(int index) {
  switch (index) {
    case 0:
      return BlendRowKernel<T, OpClear>;
    case 1:
      return BlendRowKernel<T, OpSource>;
    case 2:
      return BlendRowKernel<T, OpDestination>;
    case 3:
      return BlendRowKernel<T, OpSourceOver>;
    case 4:
      return BlendRowKernel<T, OpDestinationOver>;
    case 5:
      return BlendRowKernel<T, OpSourceIn>;
    case 6:
      return BlendRowKernel<T, OpDestinationIn>;
    case 7:
      return BlendRowKernel<T, OpSourceOut>;
    case 8:
      return BlendRowKernel<T, OpDestinationOut>;
    case 9:
      return BlendRowKernel<T, OpSourceAtop>;
    case 10:
      return BlendRowKernel<T, OpDestinationAtop>;
    case 11:
      return BlendRowKernel<T, OpXor>;
    case 12:
      return BlendRowKernel<T, OpPlus>;
    case 13:
      return BlendRowKernel<T, OpMinus>;
    case 14:
      return BlendRowKernel<T, OpMultiply>;
    case 15:
      return BlendRowKernel<T, OpScreen>;
    case 16:
      return BlendRowKernel<T, OpOverlay>;
    case 17:
      return BlendRowKernel<T, OpDarken>;
    case 18:
      return BlendRowKernel<T, OpLighten>;
    case 19:
      return BlendRowKernel<T, OpColorDodge>;
    case 20:
      return BlendRowKernel<T, OpColorBurn>;
    case 21:
      return BlendRowKernel<T, OpHardLight>;
    case 22:
      return BlendRowKernel<T, OpSoftLight>;
    case 23:
      return BlendRowKernel<T, OpDifference>;
    case 24:
      return BlendRowKernel<T, OpExclusion>;
    default:
      return nullptr;
  }
}

}  // namespace
}  // namespace dazo
