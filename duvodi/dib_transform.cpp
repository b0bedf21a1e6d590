// TransformTo: a bitmap under an affine matrix, inverse-mapped and sampled
// bilinearly against a transparent surround, with an integer box prefilter
// where the matrix shrinks by more than 2 along an axis.
//
// Each result row is cleared where no sample reaches the image, sampled
// with a test of every tap where samples straddle an edge, and sampled
// without tests over the run between (CA_SampleInteriorRun works that run
// out exactly), which is nearly all of a large result. Formats 3, 6 and 7
// are read in place. Every path gives the bytes of the plain one
// (CA_TransformDibReference), which the tests hold it to.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "contract/CCA_Dib.h"
#include "dib_p.h"
#include "resample_p.h"

// ---- scalar samplers ---------------------------------------------------------

namespace {

// Bilinear weights from the 7 fraction bits below the integer part of a
// 32.32 position.
inline uint32_t Frac(int64_t pos) {
  return static_cast<uint32_t>(pos >> (kSamplePosBits - kSampleFracBits)) & (kSampleOne - 1);
}

// One colour tap in the working form.
inline void LoadTap(const uint8_t* p, CA_TapForm form, uint8_t* t) {
  std::memcpy(t, p, 4);
  if (form == CA_TapForm::kOpaqueX)
    t[3] = 255;
  else if (form == CA_TapForm::kStraight && t[3] != 255)
    CA_PremultiplyRowScalar(t, t, 1);
}

template <int C>
inline void Blend(uint8_t* o, const uint8_t (*t)[C], uint32_t fx, uint32_t fy) {
  uint32_t w00 = (kSampleOne - fx) * (kSampleOne - fy), w10 = fx * (kSampleOne - fy);
  uint32_t w01 = (kSampleOne - fx) * fy, w11 = fx * fy;
  for (int c = 0; c < C; ++c) {
    uint32_t s = t[0][c] * w00 + t[1][c] * w10 + t[2][c] * w01 + t[3][c] * w11;
    o[c] = static_cast<uint8_t>((s + (1u << (2 * kSampleFracBits - 1))) >> (2 * kSampleFracBits));
  }
}

template <int C>
void SampleScalar(uint8_t* out, int count, const CA_SampleImage& img, int64_t u, int64_t v, int64_t du,
                  int64_t dv) {
  // First taps -1 .. width - 1 (height - 1) reach the image; further out
  // all four taps are outside, and the sample is transparent. Positions
  // step in unsigned arithmetic: a lone sample may come with a step whose
  // multiples leave the 64-bit range, and the wrapped value is not used.
  const uint64_t spanX = static_cast<uint64_t>(img.width), spanY = static_cast<uint64_t>(img.height);
  uint64_t uu = static_cast<uint64_t>(u), vv = static_cast<uint64_t>(v);
  for (int i = 0; i < count; ++i, uu += static_cast<uint64_t>(du), vv += static_cast<uint64_t>(dv)) {
    const int64_t pu = static_cast<int64_t>(uu), pv = static_cast<int64_t>(vv);
    int64_t x = pu >> kSamplePosBits, y = pv >> kSamplePosBits;
    uint8_t* o = out + i * C;
    if (static_cast<uint64_t>(x + 1) > spanX || static_cast<uint64_t>(y + 1) > spanY) {
      std::memset(o, 0, C);
      continue;
    }
    // The four taps, 0 outside the image.
    uint8_t t[4][C];
    for (int k = 0; k < 4; ++k) {
      int64_t tx = x + (k & 1), ty = y + (k >> 1);
      bool in = img.border || (tx >= 0 && ty >= 0 && tx < img.width && ty < img.height);
      if (!in)
        std::memset(t[k], 0, C);
      else if (C == 4)
        LoadTap(img.bits + ty * img.pitch + tx * 4, img.form, t[k]);
      else
        t[k][0] = img.bits[ty * img.pitch + tx];
    }
    Blend<C>(o, t, Frac(pu), Frac(pv));
  }
}

// Samples i of [0, n) where lo <= p + i * dp < hi, intersected with
// [*first, *end). Exact integer bounds: |p| < 2^63 - 2^49 and lo, hi in
// [0, 2^48] keep every difference in range.
void NarrowRun(int64_t p, int64_t dp, int64_t lo, int64_t hi, int64_t* first, int64_t* end) {
  auto ceilDiv = [](int64_t a, int64_t d) { return a / d + (a % d != 0); };  // a >= 0, d > 0
  int64_t f, e;
  if (dp == 0) {
    f = 0;
    e = p >= lo && p < hi ? *end : 0;
  } else if (dp > 0) {
    f = p >= lo ? 0 : ceilDiv(lo - p, dp);
    e = p >= hi ? 0 : ceilDiv(hi - p, dp);
  } else {
    const int64_t q = -dp;
    e = p < lo ? 0 : (p - lo) / q + 1;
    f = p < hi ? 0 : (p - hi) / q + 1;
  }
  if (f > *first) *first = f;
  if (e < *end) *end = e;
  if (*end < *first) *first = *end;
}

}  // namespace

void CA_SampleC4Scalar(uint8_t* out, int count, const CA_SampleImage& img, int64_t u, int64_t v, int64_t du,
                       int64_t dv) {
  SampleScalar<4>(out, count, img, u, v, du, dv);
}

void CA_SampleC1Scalar(uint8_t* out, int count, const CA_SampleImage& img, int64_t u, int64_t v, int64_t du,
                       int64_t dv) {
  SampleScalar<1>(out, count, img, u, v, du, dv);
}

void CA_SampleInteriorRun(const CA_SampleImage& img, int count, int64_t u, int64_t v, int64_t du, int64_t dv,
                          int* first, int* end) {
  int64_t f = 0, e = count > 0 ? count : 0;
  if (img.width < 2 || img.height < 2) {
    e = 0;
  } else {
    NarrowRun(u, du, 0, static_cast<int64_t>(img.width - 1) << kSamplePosBits, &f, &e);
    NarrowRun(v, dv, 0, static_cast<int64_t>(img.height - 1) << kSamplePosBits, &f, &e);
  }
  *first = static_cast<int>(f);
  *end = static_cast<int>(e);
}

bool CA_SampleInteriorC4Scalar(uint8_t* out, int count, const CA_SampleImage& img, int64_t u, int64_t v,
                               int64_t du, int64_t dv) {
  uint8_t all = 255;
  uint64_t uu = static_cast<uint64_t>(u), vv = static_cast<uint64_t>(v);
  for (int i = 0; i < count; ++i, uu += static_cast<uint64_t>(du), vv += static_cast<uint64_t>(dv)) {
    const uint8_t* p = img.bits + static_cast<int64_t>(vv >> kSamplePosBits) * img.pitch +
                       static_cast<int64_t>(uu >> kSamplePosBits) * 4;
    uint8_t t[4][4];
    LoadTap(p, img.form, t[0]);
    LoadTap(p + 4, img.form, t[1]);
    LoadTap(p + img.pitch, img.form, t[2]);
    LoadTap(p + img.pitch + 4, img.form, t[3]);
    all &= t[0][3] & t[1][3] & t[2][3] & t[3][3];
    Blend<4>(out + i * 4, t, Frac(static_cast<int64_t>(uu)), Frac(static_cast<int64_t>(vv)));
  }
  return all == 255;
}

void CA_SampleInteriorC1Scalar(uint8_t* out, int count, const CA_SampleImage& img, int64_t u, int64_t v,
                               int64_t du, int64_t dv) {
  uint64_t uu = static_cast<uint64_t>(u), vv = static_cast<uint64_t>(v);
  for (int i = 0; i < count; ++i, uu += static_cast<uint64_t>(du), vv += static_cast<uint64_t>(dv)) {
    const uint8_t* p = img.bits + static_cast<int64_t>(vv >> kSamplePosBits) * img.pitch +
                       static_cast<int64_t>(uu >> kSamplePosBits);
    const uint8_t t[4][1] = {{p[0]}, {p[1]}, {p[img.pitch]}, {p[img.pitch + 1]}};
    Blend<1>(out + i, t, Frac(static_cast<int64_t>(uu)), Frac(static_cast<int64_t>(vv)));
  }
}

const CA_InteriorKernels& CA_InteriorKernelsFor(const CA_ResampleKernels& k) {
  // Masks (one byte a tap) keep the scalar loop in every set: SSE2 has no
  // byte shuffle to share lanes between samples, and no AVX2 form of it has
  // been written yet.
  static const CA_InteriorKernels scalar = {CA_SampleInteriorC4Scalar, CA_SampleInteriorC1Scalar};
#if defined(CA_RESAMPLE_HAVE_AVX2)
  static const CA_InteriorKernels avx2 = {CA_SampleInteriorC4Avx2, CA_SampleInteriorC1Scalar};
  if (CA_CpuHasAvx2() && &k == &CA_ResampleKernelsAvx2Table()) return avx2;
#endif
#if defined(CA_RESAMPLE_HAVE_SSE2)
  static const CA_InteriorKernels sse2 = {CA_SampleInteriorC4Sse2, CA_SampleInteriorC1Scalar};
  if (&k == &CA_ResampleKernelsSse2()) return sse2;
#endif
  return scalar;
}

// ---- TransformTo -----------------------------------------------------------------

namespace {

// Mapped corners this close above (below) an integer count as on it when the
// box is rounded outward. Single-precision coefficients put corners that are
// integers in exact arithmetic a few millionths off (a rotation by 90 degrees
// through cosf, a scale of 0.8f); rounding those outward would add a row or
// column whose coverage is below 1/1000 of a pixel, transparent after
// rounding anyway.
constexpr double kBoxSnap = 1.0 / 1024;

// Positions further out than this leave the 32.32 stepping; such rows (only
// from nearly singular matrices) are sampled pixel by pixel in double.
constexpr double kFixedLimit = 1073741824.0;  // 2^30
constexpr double kFixedOne = 4294967296.0;    // 2^32

// A format-7 source is sampled in place unless the result has this many
// times as many pixels as the source: then premultiplying each pixel once,
// into a copy, costs less than premultiplying translucent taps sample by
// sample (an opaque source gains nothing either way).
constexpr double kCopyRatio = 4;

// Result rows ahead whose source lines the AVX2 interior kernel
// prefetches. Along a rotated row the taps walk diagonally through the
// source and keep meeting lines that no earlier row read; for a large
// source those come from memory, as it has left the cache by the next call.
// At the same column, a row a few rows on reads where this one reads
// shifted by that many inverse row steps: prefetching there has its lines
// in the cache in time. On the 2000 x 2000 rotation this took about 1 ms
// off 9; 4 to 8 rows did alike.
constexpr double kAheadRows = 6;

// The samplers keep the 7 fraction bits below the integer part and drop
// the rest; half a step added to the start rounds every position to the
// nearest 1/128 instead, halving the worst position error.
constexpr int64_t kFracHalf = int64_t{1} << (kSamplePosBits - kSampleFracBits - 1);

int64_t ToFixed(double v) { return static_cast<int64_t>(std::floor(v * kFixedOne + 0.5)); }

int ClampToInt(double v) {
  if (v < INT_MIN) return INT_MIN;
  if (v > INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

// Narrows [*xs, *xe) to the columns X (integers) where lo <= p0 + dp * X <
// hi may hold, rounding outward.
void ColumnRange(double p0, double dp, double lo, double hi, int64_t* xs, int64_t* xe) {
  if (dp == 0) {
    if (!(p0 >= lo && p0 < hi)) *xe = *xs;
    return;
  }
  double a = (lo - p0) / dp, b = (hi - p0) / dp;
  if (dp < 0) std::swap(a, b);
  // Outside the row anyway: compare before converting to an integer.
  if (a > static_cast<double>(*xs)) *xs = a >= static_cast<double>(*xe) ? *xe : static_cast<int64_t>(std::floor(a));
  if (b < static_cast<double>(*xe)) {
    int64_t end = b <= static_cast<double>(*xs) ? *xs : static_cast<int64_t>(std::ceil(b)) + 1;
    if (end < *xe) *xe = end;
  }
}

// Box-averaged (kx by ky) working-form copy of the source into the interior
// of the bordered image. Pixels past the source's right and bottom edges
// count as transparent, so a partial block at the edge is partly
// transparent, as the area it stands for is.
bool BoxReduce(const CA_WorkingRows& rows, const CCA_Dib& src, int kx, int ky, uint8_t* interior, int64_t pitch,
               int rw, int rh) {
  const int C = rows.Channels(), w = src.m_nWidth, h = src.m_nHeight;
  CA_Scratch<uint32_t> acc;
  CA_Scratch<uint8_t> scratch;
  if (!acc.Allocate(static_cast<size_t>(w) * C) || !scratch.Allocate(static_cast<size_t>(w) * C)) return false;
  // Sums reach 255 * kx * ky: far past 32 bits for extreme factors, exact in
  // double (below 2^53) and rounded the same way everywhere.
  const double inv = 1.0 / (static_cast<double>(kx) * ky);
  for (int q = 0; q < rh; ++q) {
    std::memset(acc.get(), 0, sizeof(uint32_t) * static_cast<size_t>(w) * C);
    int y1 = (q + 1) * ky < h ? (q + 1) * ky : h;
    for (int y = q * ky; y < y1; ++y) {
      // A column sum is at most 255 * ky <= 255 * 65535: fits 32 bits.
      const uint8_t* p = rows.Row(y, 0, w, scratch.get());
      for (int i = 0; i < w * C; ++i) acc[static_cast<size_t>(i)] += p[i];
    }
    uint8_t* out = interior + q * pitch;
    for (int p = 0; p < rw; ++p) {
      int x0 = p * kx, x1 = x0 + kx < w ? x0 + kx : w;
      for (int c = 0; c < C; ++c) {
        uint64_t s = 0;
        for (int x = x0; x < x1; ++x) s += acc[static_cast<size_t>(x) * C + c];
        out[p * C + c] = static_cast<uint8_t>(std::floor(static_cast<double>(s) * inv + 0.5));
      }
    }
  }
  return true;
}

// Prefilter factor of one axis: the integer box width that brings a shrink
// by more than 2 back to between 1 and 2.
int BoxFactor(double unit, int len) {
  if (!(unit < 0.5)) return 1;
  // The tolerance keeps a float factor such as 1.0f / 3 (a little above a
  // third) from giving a box of 2.
  double k = std::floor(1.0 / unit + 1.0 / 1024);
  return k >= len ? len : static_cast<int>(k);
}

struct DibFree {
  void operator()(CCA_Dib* d) const { delete d; }
};

// The tap form of a bitmap that is sampled in place.
CA_TapForm InPlaceForm(int format) {
  return format == CA_DIB_ARGB32 ? CA_TapForm::kStraight
                                 : format == CA_DIB_RGB32 ? CA_TapForm::kOpaqueX : CA_TapForm::kWorking;
}

// One row's columns [xs, xe) on the fast path: the run whose taps are all
// inside the image through the interior kernel, the edges on either side
// through the tested sampler, and only what may be translucent
// unpremultiplied (0 stays 0, and a result of alpha 255 is its own
// straight form).
void SampleRow(uint8_t* o, int n, const CA_SampleImage& img, int64_t u, int64_t v, int64_t du, int64_t dv, int C,
               const CA_ResampleKernels& k, const CA_InteriorKernels& in) {
  int a, b;
  CA_SampleInteriorRun(img, n, u, v, du, dv, &a, &b);
  auto sample = C == 1 ? k.sampleC1 : k.sampleC4;
  if (a > 0) sample(o, a, img, u, v, du, dv);
  bool opaque = true;
  if (b > a) {
    const int64_t ua = u + a * du, va = v + a * dv;
    if (C == 1)
      in.c1(o + a, b - a, img, ua, va, du, dv);
    else
      opaque = in.c4(o + a * 4, b - a, img, ua, va, du, dv);
  }
  if (b < n) sample(o + b * C, n - b, img, u + b * du, v + b * dv, du, dv);
  if (C == 4) {
    if (a > 0) k.unpremultiply(o, o, a);
    if (!opaque) k.unpremultiply(o + a * 4, o + a * 4, b - a);
    if (b < n) k.unpremultiply(o + b * 4, o + b * 4, n - b);
  }
}

CCA_Dib* Transform(const CCA_Dib& src, const CCA_Matrix* matrix, CCA_Point& origin, const CCA_Rect* clip,
                   const CA_ResampleKernels& k, bool reference) {
  const int w = src.m_nWidth, h = src.m_nHeight;
  if (!src.m_pBits || w <= 0 || h <= 0) return nullptr;
  CCA_Matrix m = matrix ? *matrix : CCA_Matrix();
  if (!m.IsFinite()) return nullptr;
  const double a = m.a, b = m.b, c = m.c, d = m.d, e = m.e, f = m.f;
  const double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return nullptr;

  // Whole-pixel box of the mapped corners.
  const double xs[4] = {e, a * w + e, c * h + e, a * w + c * h + e};
  const double ys[4] = {f, b * w + f, d * h + f, b * w + d * h + f};
  double x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
  for (int i = 1; i < 4; ++i) {
    x0 = std::fmin(x0, xs[i]);
    x1 = std::fmax(x1, xs[i]);
    y0 = std::fmin(y0, ys[i]);
    y1 = std::fmax(y1, ys[i]);
  }
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return nullptr;
  double bx0 = std::floor(x0 + kBoxSnap), bx1 = std::ceil(x1 - kBoxSnap);
  double by0 = std::floor(y0 + kBoxSnap), by1 = std::ceil(y1 - kBoxSnap);
  if (bx1 <= bx0) bx0 = std::floor(x0), bx1 = std::ceil(x1);
  if (by1 <= by0) by0 = std::floor(y0), by1 = std::ceil(y1);
  if (bx1 <= bx0) bx1 = bx0 + 1;
  if (by1 <= by0) by1 = by0 + 1;
  CCA_Rect box(ClampToInt(bx0), ClampToInt(by0), ClampToInt(bx1), ClampToInt(by1));
  // Sample positions are stepped from the unclipped box's left column, so
  // that a clipped result has exactly the pixels of the whole one.
  const int64_t anchor = box.left, fullWidth = static_cast<int64_t>(box.right) - box.left;
  if (clip && !box.IntersectRect(*clip)) return nullptr;
  if (box.IsEmpty()) return nullptr;
  const int64_t bw = static_cast<int64_t>(box.right) - box.left, bh = static_cast<int64_t>(box.bottom) - box.top;
  if (bw > CCA_Dib::kMaxSide || bh > CCA_Dib::kMaxSide) return nullptr;

  CA_WorkingRows rows;
  if (!rows.Init(src, true, k)) return nullptr;
  const int C = rows.Channels();

  // The source as the sampler reads it: formats 3, 6 and 7 in place, every
  // tap converted to the working form as it is read (format 7 not when the
  // result is much larger, kCopyRatio); the others, and any source the
  // matrix shrinks a lot, as a copy in the working form, box-reduced where
  // needed, inside a one-pixel transparent border. The copy of a large
  // image, and the fresh memory it takes, cost more than reading the bitmap
  // itself with edge tests and per-tap conversion; and a clipped result
  // reads only a part of the source, while the copy converts all of it.
  const int kx = BoxFactor(std::hypot(a, b), w), ky = BoxFactor(std::hypot(c, d), h);
  const int rw = (w + kx - 1) / kx, rh = (h + ky - 1) / ky;
  const int format = src.m_Format;
  const bool inPlace = !reference && kx == 1 && ky == 1 &&
                       (format == CA_DIB_8BPP_MASK || format == CA_DIB_RGB32 ||
                        (format == CA_DIB_ARGB32 && static_cast<double>(bw) * bh < kCopyRatio * w * h));
  CA_Scratch<uint8_t> image;
  CA_SampleImage img = {src.m_pBits, src.m_nPitch, w, h, false, InPlaceForm(format)};
  if (!inPlace) {
    const int64_t pitch = (static_cast<int64_t>(rw) + 2) * C;
    if (!image.Allocate(static_cast<size_t>(pitch) * (static_cast<size_t>(rh) + 2))) return nullptr;
    uint8_t* bits = image.get();
    std::memset(bits, 0, static_cast<size_t>(pitch));
    std::memset(bits + (static_cast<int64_t>(rh) + 1) * pitch, 0, static_cast<size_t>(pitch));
    for (int y = 1; y <= rh; ++y) {
      std::memset(bits + y * pitch, 0, static_cast<size_t>(C));
      std::memset(bits + y * pitch + (static_cast<int64_t>(rw) + 1) * C, 0, static_cast<size_t>(C));
    }
    uint8_t* interior = bits + pitch + C;
    if (kx == 1 && ky == 1) {
      for (int y = 0; y < h; ++y) {
        uint8_t* dst = interior + y * pitch;
        const uint8_t* p = rows.Row(y, 0, w, dst);
        if (p != dst) std::memcpy(dst, p, static_cast<size_t>(w) * C);
      }
    } else if (!BoxReduce(rows, src, kx, ky, interior, pitch, rw, rh)) {
      return nullptr;
    }
    img = {interior, pitch, rw, rh, true, CA_TapForm::kWorking};
  }

  std::unique_ptr<CCA_Dib, DibFree> out(new CCA_Dib);
  if (!out || !CA_CreateUnfilled(out.get(), static_cast<int>(bw), static_cast<int>(bh),
                                 C == 1 ? CA_DIB_8BPP_MASK : CA_DIB_ARGB32))
    return nullptr;

  // Device (X, Y) to source through the inverse, then to the reduced copy
  // (divide by the box factors), then to tap units: pixel centres at +0.5.
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  const double ie = -(e * ia + f * ic), iff = -(e * ib + f * id);
  const double du = ia / kx, dv = ib / ky;
  const int64_t offset = box.left - anchor;  // first result column, from the anchor
  const double Xa = static_cast<double>(anchor) + 0.5;
  const CA_InteriorKernels& in = CA_InteriorKernelsFor(k);
  if (std::fabs(ic) < kFixedLimit && std::fabs(id) < kFixedLimit)
    img.ahead = static_cast<int64_t>(std::llround(kAheadRows * id / ky)) * img.pitch +
                static_cast<int64_t>(std::llround(kAheadRows * ic / kx)) * C;
  auto sample = C == 1 ? k.sampleC1 : k.sampleC4;
  for (int y = 0; y < bh; ++y) {
    const double Yc = box.top + y + 0.5;
    const double u0 = (ia * Xa + ic * Yc + ie) / kx - 0.5;
    const double v0 = (ib * Xa + id * Yc + iff) / ky - 0.5;
    // Decided on the whole row of the unclipped box, for the same reason.
    const double uEnd = u0 + du * static_cast<double>(fullWidth - 1), vEnd = v0 + dv * static_cast<double>(fullWidth - 1);
    uint8_t* target = out->GetScanline(y);
    if (std::fabs(u0) < kFixedLimit && std::fabs(uEnd) < kFixedLimit && std::fabs(v0) < kFixedLimit &&
        std::fabs(vEnd) < kFixedLimit && std::fabs(du) < kFixedLimit && std::fabs(dv) < kFixedLimit) {
      // Only the columns whose samples can reach the image go to the
      // sampler; the rest of the box (a good part of it under a rotation)
      // is cleared. The range is widened by half a source pixel on each side
      // of the exact one, far more than the rounding of the fixed-point
      // positions, and the sampler still tests every position itself: the
      // result is what sampling every column would give.
      const double u = u0 + du * static_cast<double>(offset), v = v0 + dv * static_cast<double>(offset);
      int64_t xs = 0, xe = bw;
      ColumnRange(u, du, -1.5, rw + 0.5, &xs, &xe);
      ColumnRange(v, dv, -1.5, rh + 0.5, &xs, &xe);
      const int64_t DU = ToFixed(du), DV = ToFixed(dv);
      const int64_t U = ToFixed(u0) + kFracHalf + offset * DU, V = ToFixed(v0) + kFracHalf + offset * DV;
      if (xs >= xe) {
        std::memset(target, 0, static_cast<size_t>(bw) * C);
        continue;
      }
      std::memset(target, 0, static_cast<size_t>(xs) * C);
      std::memset(target + xe * C, 0, static_cast<size_t>(bw - xe) * C);
      const int n = static_cast<int>(xe - xs);
      if (reference) {
        sample(target + xs * C, n, img, U + xs * DU, V + xs * DV, DU, DV);
        if (C == 4) k.unpremultiply(target, target, static_cast<int>(bw));
      } else {
        SampleRow(target + xs * C, n, img, U + xs * DU, V + xs * DV, DU, DV, C, k, in);
      }
    } else {
      for (int x = 0; x < bw; ++x) {
        double pu = u0 + du * static_cast<double>(offset + x), pv = v0 + dv * static_cast<double>(offset + x);
        if (pu > -3 && pu < rw + 1 && pv > -3 && pv < rh + 1)
          sample(target + x * C, 1, img, ToFixed(pu) + kFracHalf, ToFixed(pv) + kFracHalf, 0, 0);
        else
          std::memset(target + x * C, 0, static_cast<size_t>(C));
      }
      if (C == 4) k.unpremultiply(target, target, static_cast<int>(bw));
    }
  }
  origin = CCA_Point(box.left, box.top);
  return out.release();
}

}  // namespace

CCA_Dib* CA_TransformDib(const CCA_Dib& src, const CCA_Matrix* matrix, CCA_Point& origin, const CCA_Rect* clip,
                         const CA_ResampleKernels& k) {
  return Transform(src, matrix, origin, clip, k, false);
}

CCA_Dib* CA_TransformDibReference(const CCA_Dib& src, const CCA_Matrix* matrix, CCA_Point& origin,
                                  const CCA_Rect* clip) {
  return Transform(src, matrix, origin, clip, CA_ResampleKernelsScalar(), true);
}

CCA_Dib* CCA_Dib::TransformTo(const CCA_Matrix* matrix, CCA_Point& origin, const CCA_Rect* clip) const {
  return CA_TransformDib(*this, matrix, origin, clip, CA_ResampleKernelsBest());
}
