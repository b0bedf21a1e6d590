// The vertical stretch kernels and the premultiplying load as one template
// over a vector width (common/simd_p.h): dib_stretch_sse2.cpp instantiates
// them with Sse2, dib_stretch_avx2.cpp with Avx2. Each computes the same
// integer sums as its scalar reference and rounds them the same way, so the
// results are equal bit for bit (integer addition reassociates freely).
//
// All weighted sums go through pmaddwd: two neighbouring rows are
// interleaved lane by lane with their two weights, which is why the weights
// are 14-bit and the intermediate values at most 32640 (both fit the signed
// 16-bit operands).
#pragma once

#include <cstdint>
#include <cstring>

#include "common/simd_p.h"
#include "dib_p.h"
#include "resample_p.h"

namespace dazo {
namespace {

// Two adjacent weights as one (w0, w1) lane pair, repeated.
template <class W>
inline typename W::V WeightPair(const int16_t* w) {
  uint32_t pair;
  std::memcpy(&pair, w, 4);
  return W::Set32(pair);
}
// A single weight paired with 0, for an odd last tap.
template <class W>
inline typename W::V WeightSingle(int16_t w) {
  return W::Set32(static_cast<uint16_t>(w));
}

template <class W>
inline bool OpaquePixels(typename W::V v) {
  return (W::MoveMask8(W::CmpEq8(v, W::Set32(0xFFFFFFFFu))) & W::kAlphaBits) == W::kAlphaBits;
}

// Straight B, G, R, A pixels premultiplied, the scalar rounding (c * a / 255
// rounded to nearest).
template <class W>
inline typename W::V Premultiply(typename W::V v) {
  using V = typename W::V;
  const V zero = W::Zero();
  const V keepRgb = W::Set64(0x0000FFFFFFFFFFFFull);
  const V alpha255 = W::Set64(0x00FF000000000000ull);
  V out[2];
  for (int h = 0; h < 2; ++h) {
    V c = h == 0 ? W::UnpackLo8(v, zero) : W::UnpackHi8(v, zero);
    // The alpha lane is multiplied by 255 so that it comes back unchanged.
    V a = W::Or(W::And(W::Broadcast16Of4(c), keepRgb), alpha255);
    out[h] = W::MulDiv255Round(c, a);
  }
  return W::PackUs16(out[0], out[1]);  // in-lane unpack and pack: order kept
}

// A register of straight-alpha pixels in the premultiplied form; opaque
// ones (most pixels of most images) are their own.
template <class W>
inline typename W::V LoadStraight(const uint8_t* p) {
  const typename W::V v = W::Load(p);
  return OpaquePixels<W>(v) ? v : Premultiply<W>(v);
}

// Adds the products of rows a and b (weights wp) for a register of bytes to
// four registers of 32-bit sums (in the order the unpacks leave them).
template <class W>
inline void VBytesPair(typename W::V* acc, typename W::V a, typename W::V b, typename W::V wp) {
  const typename W::V zero = W::Zero();
  const typename W::V lo = W::UnpackLo8(a, b), hi = W::UnpackHi8(a, b);
  acc[0] = W::Add32(acc[0], W::Madd16(W::UnpackLo8(lo, zero), wp));
  acc[1] = W::Add32(acc[1], W::Madd16(W::UnpackHi8(lo, zero), wp));
  acc[2] = W::Add32(acc[2], W::Madd16(W::UnpackLo8(hi, zero), wp));
  acc[3] = W::Add32(acc[3], W::Madd16(W::UnpackHi8(hi, zero), wp));
}

// The byte-to-intermediate vertical pass; kStraight: format-7 rows in
// straight alpha, premultiplied as they are read.
template <class W, bool kStraight>
void VBytes(int16_t* out, const uint8_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
            int32_t* accOut, int count) {
  using V = typename W::V;
  constexpr int kB = W::kBytes, kN = W::kPixels;
  auto load = [](const uint8_t* p) { return kStraight ? LoadStraight<W>(p) : W::Load(p); };
  const V zero = W::Zero();
  const V round = W::Set32(1u << (kResampleMidShift - 1));
  const int pairs = n / 2;
  V wp[kResampleMaxGather / 2 + 1];
  for (int j = 0; j < pairs; ++j) wp[j] = WeightPair<W>(w + 2 * j);
  const V wlast = n & 1 ? WeightSingle<W>(w[n - 1]) : zero;
  int i = 0;
  for (; i + kB <= count; i += kB) {
    V acc[4] = {zero, zero, zero, zero};
    for (int j = 0; j < pairs; ++j) VBytesPair<W>(acc, load(rows[2 * j] + i), load(rows[2 * j + 1] + i), wp[j]);
    if (n & 1) {
      const V a = load(rows[n - 1] + i);
      VBytesPair<W>(acc, a, a, wlast);
    }
    W::InOrder4(acc);
    if (accIn)
      for (int q = 0; q < 4; ++q) acc[q] = W::Add32(acc[q], W::Load(accIn + i + q * kN));
    if (accOut) {
      for (int q = 0; q < 4; ++q) W::Store(accOut + i + q * kN, acc[q]);
    } else {
      for (int q = 0; q < 4; ++q) acc[q] = W::template Srai32<kResampleMidShift>(W::Add32(acc[q], round));
      W::Store(out + i, W::Packs32InOrder(acc[0], acc[1]));
      W::Store(out + i + kB / 2, W::Packs32InOrder(acc[2], acc[3]));
    }
  }
  if (i < count) {
    const uint8_t* tail[kResampleMaxGather];
    for (int j = 0; j < n; ++j) tail[j] = rows[j] + i;
    (kStraight ? VStraightScalar : VBytesScalar)(out + i, tail, w, n, accIn ? accIn + i : nullptr,
                                                 accOut ? accOut + i : nullptr, count - i);
  }
}

template <class W>
inline void VMidPair(typename W::V* acc, typename W::V a, typename W::V b, typename W::V wp) {
  acc[0] = W::Add32(acc[0], W::Madd16(W::UnpackLo16(a, b), wp));
  acc[1] = W::Add32(acc[1], W::Madd16(W::UnpackHi16(a, b), wp));
}

// The intermediate-to-byte vertical pass. Partial sums (accIn, accOut: the
// chunked windows of shrinks of more than 15 times along y, which run
// vertical-first and so rarely come here) are the narrowest width's:
// a wider one hands them to it.
template <class W>
void VMid(uint8_t* out, const int16_t* const* rows, const int16_t* w, int n, const int32_t* accIn, int32_t* accOut,
          int count) {
  using V = typename W::V;
  constexpr int kB = W::kBytes, kE = W::kBytes / 2;  // output bytes, int16 elements per register
  const V zero = W::Zero();
  const V round = W::Set32(1u << (kResampleOutShift - 1));
  const int pairs = n / 2;
  V wp[kResampleMaxGather / 2 + 1];
  for (int j = 0; j < pairs; ++j) wp[j] = WeightPair<W>(w + 2 * j);
  const V wlast = n & 1 ? WeightSingle<W>(w[n - 1]) : zero;
  auto finish = [&](V* acc, int i) {
    for (int q = 0; q < 4; ++q) acc[q] = W::template Srai32<kResampleOutShift>(W::Add32(acc[q], round));
    W::Store(out + i, W::PackUs16InOrder(W::Packs32(acc[0], acc[1]), W::Packs32(acc[2], acc[3])));
  };
  // Every row pair's products of a register's two halves.
  auto accumulate = [&](V* acc, int i) {
    for (int j = 0; j < pairs; ++j) {
      VMidPair<W>(acc, W::Load(rows[2 * j] + i), W::Load(rows[2 * j + 1] + i), wp[j]);
      VMidPair<W>(acc + 2, W::Load(rows[2 * j] + i + kE), W::Load(rows[2 * j + 1] + i + kE), wp[j]);
    }
    if (n & 1) {
      const V a = W::Load(rows[n - 1] + i), b = W::Load(rows[n - 1] + i + kE);
      VMidPair<W>(acc, a, a, wlast);
      VMidPair<W>(acc + 2, b, b, wlast);
    }
  };
  int i = 0;
  if (n == 2 && !accIn && !accOut) {
    // The bilinear case, which every enlargement runs over every output
    // row: two rows, no partial sums.
    const int16_t *r0 = rows[0], *r1 = rows[1];
    for (; i + kB <= count; i += kB) {
      V acc[4] = {zero, zero, zero, zero};
      VMidPair<W>(acc, W::Load(r0 + i), W::Load(r1 + i), wp[0]);
      VMidPair<W>(acc + 2, W::Load(r0 + i + kE), W::Load(r1 + i + kE), wp[0]);
      finish(acc, i);
    }
  } else if (!accIn && !accOut) {
    for (; i + kB <= count; i += kB) {
      V acc[4] = {zero, zero, zero, zero};
      accumulate(acc, i);
      finish(acc, i);
    }
  } else if constexpr (kB == 16) {
    // One 16-byte register's sums are in memory order already.
    for (; i + kB <= count; i += kB) {
      V acc[4];
      for (int q = 0; q < 4; ++q) acc[q] = accIn ? W::Load(accIn + i + q * 4) : zero;
      accumulate(acc, i);
      if (accOut) {
        for (int q = 0; q < 4; ++q) W::Store(accOut + i + q * 4, acc[q]);
      } else {
        finish(acc, i);
      }
    }
  }
  if (i < count) {
    const int16_t* tail[kResampleMaxGather];
    for (int j = 0; j < n; ++j) tail[j] = rows[j] + i;
    if constexpr (kB == 16)
      VMidScalar(out + i, tail, w, n, accIn ? accIn + i : nullptr, accOut ? accOut + i : nullptr, count - i);
    else
      ResampleKernelsSse2().vMid(out + i, tail, w, n, accIn ? accIn + i : nullptr, accOut ? accOut + i : nullptr,
                                 count - i);
  }
}

}  // namespace
}  // namespace dazo
