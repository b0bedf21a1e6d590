// TransformTo: a bitmap under an affine matrix, inverse-mapped and sampled
// bilinearly with its edge pixels repeated, each sample scaled by how much
// of its result pixel the image's own parallelogram covers; an integer box
// prefilter runs first where the matrix shrinks by more than 2 along an
// axis. The filter only ever sees image pixels, so an enlarged image keeps
// its colour and opacity right up to its edge, and the coverage alone draws
// that edge, anti-aliased, where the matrix puts it.
//
// Each result row is cleared where the parallelogram does not reach,
// sampled tap by tap (clamped) and scaled by its coverage over the band
// along the image's edges, and sampled without tests or coverage over the
// run between, where every tap lies inside and every pixel is wholly
// covered (dazo::SampleInteriorRun and FullRun work that run out exactly),
// which is nearly all of a large result. Formats 3, 6 and 7 are read in
// place. Every path gives the bytes of the plain one
// (dazo::TransformDibReference), which the tests hold it to.
//
// TransformWindowTo runs the same rows over a window of a larger image:
// coverage and positions are the full image's, the taps are read from the
// window (clamped to it as well), so a window holding TransformReach gives
// the full image's bytes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "contract/CCA_Dib.h"
#include "common/cpu.h"
#include "dib_p.h"
#include "resample_p.h"

// ---- scalar samplers ---------------------------------------------------------

namespace {

// Bilinear weights from the 7 fraction bits below the integer part of a
// 32.32 position.
inline uint32_t Frac(int64_t pos) {
  return static_cast<uint32_t>(pos >> (dazo::kSamplePosBits - dazo::kSampleFracBits)) & (dazo::kSampleOne - 1);
}

// One colour tap in the working form.
inline void LoadTap(const uint8_t* p, dazo::TapForm form, uint8_t* t) {
  std::memcpy(t, p, 4);
  if (form == dazo::TapForm::kOpaqueX)
    t[3] = 255;
  else if (form == dazo::TapForm::kStraight && t[3] != 255)
    dazo::PremultiplyRowScalar(t, t, 1);
}

template <int C>
inline void Blend(uint8_t* o, const uint8_t (*t)[C], uint32_t fx, uint32_t fy) {
  uint32_t w00 = (dazo::kSampleOne - fx) * (dazo::kSampleOne - fy), w10 = fx * (dazo::kSampleOne - fy);
  uint32_t w01 = (dazo::kSampleOne - fx) * fy, w11 = fx * fy;
  for (int c = 0; c < C; ++c) {
    uint32_t s = t[0][c] * w00 + t[1][c] * w10 + t[2][c] * w01 + t[3][c] * w11;
    o[c] = static_cast<uint8_t>((s + (1u << (2 * dazo::kSampleFracBits - 1))) >> (2 * dazo::kSampleFracBits));
  }
}

inline int64_t ClampTap(int64_t t, int last) { return t < 0 ? 0 : t > last ? last : t; }

// One sample at the 32.32 position (pu, pv), every tap clamped to the
// image. Where both taps of an axis clamp to the same pixel the weights of
// that axis still sum to exactly one, so the edge pixel comes out as it is.
template <int C>
inline void ClampedSample(uint8_t* o, const dazo::SampleImage& img, int64_t pu, int64_t pv) {
  const int64_t x = pu >> dazo::kSamplePosBits, y = pv >> dazo::kSamplePosBits;
  const int64_t x0 = ClampTap(x, img.width - 1), x1 = ClampTap(x + 1, img.width - 1);
  const uint8_t* r0 = img.bits + ClampTap(y, img.height - 1) * img.pitch;
  const uint8_t* r1 = img.bits + ClampTap(y + 1, img.height - 1) * img.pitch;
  uint8_t t[4][C];
  if (C == 4) {
    LoadTap(r0 + x0 * 4, img.form, t[0]);
    LoadTap(r0 + x1 * 4, img.form, t[1]);
    LoadTap(r1 + x0 * 4, img.form, t[2]);
    LoadTap(r1 + x1 * 4, img.form, t[3]);
  } else {
    t[0][0] = r0[x0];
    t[1][0] = r0[x1];
    t[2][0] = r1[x0];
    t[3][0] = r1[x1];
  }
  Blend<C>(o, t, Frac(pu), Frac(pv));
}

template <int C>
void SampleClamped(uint8_t* out, int count, const dazo::SampleImage& img, int64_t u, int64_t v, int64_t du,
                   int64_t dv) {
  uint64_t uu = static_cast<uint64_t>(u), vv = static_cast<uint64_t>(v);
  for (int i = 0; i < count; ++i, uu += static_cast<uint64_t>(du), vv += static_cast<uint64_t>(dv))
    ClampedSample<C>(out + i * C, img, static_cast<int64_t>(uu), static_cast<int64_t>(vv));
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

// Distribution function of the sum of two uniforms on [-a, a] and [-b, b]
// (a >= b, a > 0) at x: the quadratic ramps of width 2b at either end, the
// line between. The ramps are written as (d / a) (d / b) / 8 with d <= 2b,
// so that neither extreme half-widths nor a tiny b overflow or lose the
// value.
double SumOfUniformsCdf(double a, double b, double r, double x) {
  if (x <= -r) return 0;
  if (x >= r) return 1;
  if (b > 0) {
    if (x < b - a) {
      const double d = x + r;
      return (d / a) * (d / b) * 0.125;
    }
    if (x > a - b) {
      const double d = r - x;
      return 1 - (d / a) * (d / b) * 0.125;
    }
  }
  return (x + a) / (2 * a);
}

}  // namespace

dazo::SlabCover::SlabCover(double p, double q, double length) : len(length) {
  a = 0.5 * std::fabs(p);
  b = 0.5 * std::fabs(q);
  if (a < b) std::swap(a, b);
  r = a + b;
}

double dazo::SlabCover::Of(double c) const {
  if (Full(c)) return 1;
  // Also every case with r == 0 (then one of the two tests holds), so that
  // the distribution function below always has a > 0.
  if (None(c)) return 0;
  const double f = SumOfUniformsCdf(a, b, r, len - c) - SumOfUniformsCdf(a, b, r, -c);
  return f < 0 ? 0 : f > 1 ? 1 : f;
}

// The band's sampler as a row function, which the tests hold the interior
// kernels to.
void dazo::SampleClampedC4(uint8_t* out, int count, const dazo::SampleImage& img, int64_t u, int64_t v, int64_t du,
                           int64_t dv) {
  SampleClamped<4>(out, count, img, u, v, du, dv);
}

void dazo::SampleClampedC1(uint8_t* out, int count, const dazo::SampleImage& img, int64_t u, int64_t v, int64_t du,
                           int64_t dv) {
  SampleClamped<1>(out, count, img, u, v, du, dv);
}

void dazo::SampleInteriorRun(const dazo::SampleImage& img, int count, int64_t u, int64_t v, int64_t du, int64_t dv,
                             int* first, int* end) {
  int64_t f = 0, e = count > 0 ? count : 0;
  if (img.width < 2 || img.height < 2) {
    e = 0;
  } else {
    NarrowRun(u, du, 0, static_cast<int64_t>(img.width - 1) << dazo::kSamplePosBits, &f, &e);
    NarrowRun(v, dv, 0, static_cast<int64_t>(img.height - 1) << dazo::kSamplePosBits, &f, &e);
  }
  *first = static_cast<int>(f);
  *end = static_cast<int>(e);
}

bool dazo::SampleInteriorC4Scalar(uint8_t* out, int count, const dazo::SampleImage& img, int64_t u, int64_t v,
                                  int64_t du, int64_t dv) {
  uint8_t all = 255;
  uint64_t uu = static_cast<uint64_t>(u), vv = static_cast<uint64_t>(v);
  for (int i = 0; i < count; ++i, uu += static_cast<uint64_t>(du), vv += static_cast<uint64_t>(dv)) {
    const uint8_t* p = img.bits + static_cast<int64_t>(vv >> dazo::kSamplePosBits) * img.pitch +
                       static_cast<int64_t>(uu >> dazo::kSamplePosBits) * 4;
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

void dazo::SampleInteriorC1Scalar(uint8_t* out, int count, const dazo::SampleImage& img, int64_t u, int64_t v,
                                  int64_t du, int64_t dv) {
  uint64_t uu = static_cast<uint64_t>(u), vv = static_cast<uint64_t>(v);
  for (int i = 0; i < count; ++i, uu += static_cast<uint64_t>(du), vv += static_cast<uint64_t>(dv)) {
    const uint8_t* p = img.bits + static_cast<int64_t>(vv >> dazo::kSamplePosBits) * img.pitch +
                       static_cast<int64_t>(uu >> dazo::kSamplePosBits);
    const uint8_t t[4][1] = {{p[0]}, {p[1]}, {p[img.pitch]}, {p[img.pitch + 1]}};
    Blend<1>(out + i, t, Frac(static_cast<int64_t>(uu)), Frac(static_cast<int64_t>(vv)));
  }
}

const dazo::InteriorKernels& dazo::InteriorKernelsFor(const dazo::ResampleKernels& k) {
  // Masks (one byte a tap) keep the scalar loop in every set: SSE2 has no
  // byte shuffle to share lanes between samples, and no AVX2 form of it has
  // been written yet.
  static const dazo::InteriorKernels scalar = {dazo::SampleInteriorC4Scalar, dazo::SampleInteriorC1Scalar};
#if defined(DAZO_RESAMPLE_HAVE_AVX2)
  static const dazo::InteriorKernels avx2 = {dazo::SampleInteriorC4Avx2, dazo::SampleInteriorC1Scalar};
  if (dazo::CpuTierOfProcessor() >= dazo::CpuTier::kAvx2 && &k == &dazo::ResampleKernelsAvx2Table()) return avx2;
#endif
#if defined(DAZO_RESAMPLE_HAVE_SSE2)
  static const dazo::InteriorKernels sse2 = {dazo::SampleInteriorC4Sse2, dazo::SampleInteriorC1Scalar};
  if (&k == &dazo::ResampleKernelsSse2()) return sse2;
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
// from nearly singular matrices, or far out in a huge windowed image) are
// sampled pixel by pixel in double.
constexpr double kFixedLimit = 1073741824.0;  // 2^30
constexpr double kFixedOne = 4294967296.0;    // 2^32

// Largest side of the full image of a windowed transform. Positions of
// pixels the image covers then stay within 2^28 + 2 of it, far inside the
// 32.32 range together with the window's offset.
constexpr int kMaxFullSide = 1 << 28;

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
constexpr int64_t kFracHalf = int64_t{1} << (dazo::kSamplePosBits - dazo::kSampleFracBits - 1);

// How far (in tap units) a first tap may lie from the floor of the exact
// sample position: the half step above plus the fixed-point rounding of
// positions and steps, far below this.
constexpr double kTapSlack = 1.0 / 64;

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

// Prefilter factor of one axis: the integer box width that brings a shrink
// by more than 2 back to between 1 and 2.
int BoxFactor(double unit, int len) {
  if (!(unit < 0.5)) return 1;
  // The tolerance keeps a float factor such as 1.0f / 3 (a little above a
  // third) from giving a box of 2.
  double k = std::floor(1.0 / unit + 1.0 / 1024);
  return k >= len ? len : static_cast<int>(k);
}

// The geometry of an image of w x h pixels under a matrix, shared by the
// transform and by TransformReach so that both see the same box and
// coverage.
struct Mapping {
  double ia, ib, ic, id, ie, iff;  // device to source: u = ia X + ic Y + ie, v = ib X + id Y + iff
  CCA_Rect box;                    // whole-pixel box of the mapped image, before any clip
  int kx, ky;                      // box prefilter factors
  dazo::SlabCover cu, cv;          // coverage along source x and y
};

bool MapImage(const CCA_Matrix* matrix, int w, int h, Mapping* g) {
  CCA_Matrix m = matrix ? *matrix : CCA_Matrix();
  if (!m.IsFinite()) return false;
  const double a = m.a, b = m.b, c = m.c, d = m.d, e = m.e, f = m.f;
  const double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return false;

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
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return false;
  double bx0 = std::floor(x0 + kBoxSnap), bx1 = std::ceil(x1 - kBoxSnap);
  double by0 = std::floor(y0 + kBoxSnap), by1 = std::ceil(y1 - kBoxSnap);
  if (bx1 <= bx0) bx0 = std::floor(x0), bx1 = std::ceil(x1);
  if (by1 <= by0) by0 = std::floor(y0), by1 = std::ceil(y1);
  if (bx1 <= bx0) bx1 = bx0 + 1;
  if (by1 <= by0) by1 = by0 + 1;
  g->box = CCA_Rect(ClampToInt(bx0), ClampToInt(by0), ClampToInt(bx1), ClampToInt(by1));

  g->ia = d / det;
  g->ib = -b / det;
  g->ic = -c / det;
  g->id = a / det;
  g->ie = -(e * g->ia + f * g->ic);
  g->iff = -(e * g->ib + f * g->id);
  g->kx = BoxFactor(std::hypot(a, b), w);
  g->ky = BoxFactor(std::hypot(c, d), h);
  g->cu = dazo::SlabCover(g->ia, g->ic, w);
  g->cv = dazo::SlabCover(g->ib, g->id, h);
  return true;
}

// The coverage of one result row. Every path takes a pixel's source
// coordinates from U and V, one expression evaluated the same way
// everywhere, so that the run of wholly covered pixels the fast path finds
// is exactly the pixels whose coverage byte the plain path computes as 255.
struct RowCover {
  const Mapping* g;
  double u0, v0;  // source coordinates of the centre of the anchor column's pixel
  double U(int64_t col) const { return u0 + g->ia * static_cast<double>(col); }
  double V(int64_t col) const { return v0 + g->ib * static_cast<double>(col); }
  bool Full(int64_t col) const { return g->cu.Full(U(col)) && g->cv.Full(V(col)); }
  // Coverage quantised to a byte: 255 exactly where the square lies wholly
  // inside, 0 where it lies wholly outside.
  uint8_t Byte(int64_t col) const {
    const double u = U(col), v = V(col);
    if (g->cu.Full(u) && g->cv.Full(v)) return 255;
    return static_cast<uint8_t>(std::floor(g->cu.Of(u) * g->cv.Of(v) * 255 + 0.5));
  }
};

// Narrows [*first, *end) (columns counted from the anchor) to the pixels
// rc wholly covers. Full is monotone along each coordinate and each
// coordinate moves monotonically along the row, so those pixels are one
// run; its ends are estimated by solving the four linear conditions and then
// moved until the predicate itself holds just inside and fails just
// outside. The estimate is off by a column at most, but nothing rests on
// that: every column added is tested, and the columns between two that pass
// pass too.
void FullRun(const RowCover& rc, int64_t* first, int64_t* end) {
  const int64_t c0 = *first, c1 = *end;
  if (c0 >= c1) return;
  double lo = static_cast<double>(c0), hi = static_cast<double>(c1 - 1);
  auto axis = [&](double p0, double dp, const dazo::SlabCover& s) {
    if (dp == 0) {
      if (!s.Full(p0)) hi = lo - 1;
      return;
    }
    double a = (s.r - p0) / dp, b = (s.len - s.r - p0) / dp;
    if (dp < 0) std::swap(a, b);
    lo = std::fmax(lo, a);
    hi = std::fmin(hi, b);
  };
  axis(rc.u0, rc.g->ia, rc.g->cu);
  axis(rc.v0, rc.g->ib, rc.g->cv);
  int64_t s = c0, e = c0;
  if (lo <= hi) {
    s = static_cast<int64_t>(std::ceil(lo));
    e = static_cast<int64_t>(std::floor(hi)) + 1;
  }
  while (s < e && !rc.Full(s)) ++s;
  while (e > s && !rc.Full(e - 1)) --e;
  if (s < e) {
    while (s > c0 && rc.Full(s - 1)) --s;
    while (e < c1 && rc.Full(e)) ++e;
  }
  *first = s;
  *end = e;
}

// count result pixels from column col of a row, through the clamped
// sampler, each scaled by its coverage; pixels the image does not reach
// (coverage byte 0) are cleared without reading the image.
template <int C>
void EdgeSamples(uint8_t* out, int count, const dazo::SampleImage& img, int64_t u, int64_t v, int64_t du, int64_t dv,
                 const RowCover& rc, int64_t col) {
  uint64_t uu = static_cast<uint64_t>(u), vv = static_cast<uint64_t>(v);
  for (int i = 0; i < count; ++i, uu += static_cast<uint64_t>(du), vv += static_cast<uint64_t>(dv)) {
    uint8_t* o = out + i * C;
    const uint32_t cov = rc.Byte(col + i);
    if (cov == 0) {
      std::memset(o, 0, C);
      continue;
    }
    ClampedSample<C>(o, img, static_cast<int64_t>(uu), static_cast<int64_t>(vv));
    if (cov != 255)
      for (int c = 0; c < C; ++c) o[c] = static_cast<uint8_t>(dazo::MulDiv255Round(o[c], cov));
  }
}

using EdgeFn = void (*)(uint8_t* out, int count, const dazo::SampleImage& img, int64_t u, int64_t v, int64_t du,
                        int64_t dv, const RowCover& rc, int64_t col);

// Box-averaged (kx by ky) working-form copy of the source. A partial block
// at the right or bottom edge averages the pixels it has: how far the image
// reaches is the coverage's business, and counting the rest of the block as
// transparent would fade the edge a second time.
bool BoxReduce(const dazo::WorkingRows& rows, const CCA_Dib& src, int kx, int ky, uint8_t* bits, int64_t pitch, int rw,
               int rh) {
  const int C = rows.Channels(), w = src.m_nWidth, h = src.m_nHeight;
  dazo::Scratch<uint32_t> acc;
  dazo::Scratch<uint8_t> scratch;
  if (!acc.Allocate(static_cast<size_t>(w) * C) || !scratch.Allocate(static_cast<size_t>(w) * C)) return false;
  for (int q = 0; q < rh; ++q) {
    std::memset(acc.get(), 0, sizeof(uint32_t) * static_cast<size_t>(w) * C);
    const int y0 = q * ky, y1 = h - y0 > ky ? y0 + ky : h;
    for (int y = y0; y < y1; ++y) {
      // A column sum is at most 255 * ky <= 255 * 65535: fits 32 bits.
      const uint8_t* p = rows.Row(y, 0, w, scratch.get());
      for (int i = 0; i < w * C; ++i) acc[static_cast<size_t>(i)] += p[i];
    }
    uint8_t* out = bits + q * pitch;
    for (int p = 0; p < rw; ++p) {
      const int x0 = p * kx, x1 = w - x0 > kx ? x0 + kx : w;
      // Sums reach 255 * 65535^2, past 32 bits: the block mean rounded to
      // nearest in 64-bit integers, (2 s + n) / 2n.
      const uint64_t n = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
      for (int c = 0; c < C; ++c) {
        uint64_t s = 0;
        for (int x = x0; x < x1; ++x) s += acc[static_cast<size_t>(x) * C + c];
        out[p * C + c] = static_cast<uint8_t>((2 * s + n) / (2 * n));
      }
    }
  }
  return true;
}

struct DibFree {
  void operator()(CCA_Dib* d) const { delete d; }
};

// The tap form of a bitmap that is sampled in place.
dazo::TapForm InPlaceForm(int format) {
  return format == CA_DIB_ARGB32  ? dazo::TapForm::kStraight
         : format == CA_DIB_RGB32 ? dazo::TapForm::kOpaqueX
                                  : dazo::TapForm::kWorking;
}

// One row's columns [xs, xe) on the fast path (col: the first one's column
// from the anchor): the run whose taps are all inside the image and whose
// pixels are wholly covered through the interior kernel, the bands on
// either side through the clamped sampler and the coverage, and only what
// may be translucent unpremultiplied (0 stays 0, and a result of alpha 255
// is its own straight form).
void SampleRow(uint8_t* o, int n, const dazo::SampleImage& img, int64_t u, int64_t v, int64_t du, int64_t dv, int C,
               const dazo::ResampleKernels& k, const dazo::InteriorKernels& in, const RowCover& rc, int64_t col) {
  int ta, tb;
  dazo::SampleInteriorRun(img, n, u, v, du, dv, &ta, &tb);
  int64_t fa = col + ta, fb = col + tb;
  FullRun(rc, &fa, &fb);
  int a = static_cast<int>(fa - col), b = static_cast<int>(fb - col);
  if (b <= a) a = b = 0;
  const EdgeFn edge = C == 1 ? EdgeSamples<1> : EdgeSamples<4>;
  if (a > 0) edge(o, a, img, u, v, du, dv, rc, col);
  bool opaque = true;
  if (b > a) {
    const int64_t ua = u + a * du, va = v + a * dv;
    if (C == 1)
      in.c1(o + a, b - a, img, ua, va, du, dv);
    else
      opaque = in.c4(o + a * 4, b - a, img, ua, va, du, dv);
  }
  if (b < n) edge(o + b * C, n - b, img, u + b * du, v + b * dv, du, dv, rc, col + b);
  if (C == 4) {
    if (a > 0) k.unpremultiply(o, o, a);
    if (!opaque) k.unpremultiply(o + a * 4, o + a * 4, b - a);
    if (b < n) k.unpremultiply(o + b * 4, o + b * 4, n - b);
  }
}

// The source as the sampler reads it (img): formats 3, 6 and 7 in place,
// every tap converted to the working form as it is read (format 7 not when
// the result is much larger, kCopyRatio); the others, and any source the
// matrix shrinks a lot, as a copy in the working form (held by `image`),
// box-reduced by kx x ky where needed. The copy of a large image, and the
// fresh memory it takes, cost more than reading the bitmap itself with
// per-tap conversion; and a clipped result reads only a part of the source,
// while the copy converts all of it. bw x bh is the result's size. False
// when the copy cannot be made.
bool SourceForSampling(const CCA_Dib& src, const dazo::WorkingRows& rows, int kx, int ky, bool reference, int64_t bw,
                       int64_t bh, dazo::Scratch<uint8_t>& image, dazo::SampleImage& img) {
  const int sw = src.m_nWidth, sh = src.m_nHeight, C = rows.Channels();
  const int iw = (sw + kx - 1) / kx, ih = (sh + ky - 1) / ky;  // the sampled image
  const int format = src.m_Format;
  const bool inPlace = !reference && kx == 1 && ky == 1 &&
                       (format == CA_DIB_8BPP_MASK || format == CA_DIB_RGB32 ||
                        (format == CA_DIB_ARGB32 && static_cast<double>(bw) * bh < kCopyRatio * sw * sh));
  img = {src.m_pBits, src.m_nPitch, sw, sh, InPlaceForm(format)};
  if (inPlace) return true;
  const int64_t pitch = static_cast<int64_t>(iw) * C;
  if (!image.Allocate(static_cast<size_t>(pitch) * static_cast<size_t>(ih))) return false;
  uint8_t* bits = image.get();
  if (kx == 1 && ky == 1) {
    for (int y = 0; y < sh; ++y) {
      uint8_t* dst = bits + y * pitch;
      const uint8_t* p = rows.Row(y, 0, sw, dst);
      if (p != dst) std::memcpy(dst, p, static_cast<size_t>(sw) * C);
    }
  } else if (!BoxReduce(rows, src, kx, ky, bits, pitch, iw, ih)) {
    return false;
  }
  img = {bits, pitch, iw, ih, dazo::TapForm::kWorking};
  return true;
}

// The rows of a transformed result, one at a time: device (X, Y) to source
// through the inverse, then to the reduced copy (divide by the box factors),
// then to tap units, pixel centres at +0.5. A window's taps are the full
// image's moved by its origin, exactly, in fixed point.
struct RowSampler {
  const Mapping& g;
  const dazo::SampleImage& img;
  const dazo::ResampleKernels& k;
  const dazo::InteriorKernels& in;
  EdgeFn edge;
  int C, kx, ky;
  int w, h;               // the full image the matrix maps
  int fw, fh;             // the same in the sampled image's units
  int64_t shiftU, shiftV; // a window's origin in fixed point
  int64_t anchor, offset; // the unclipped box's left column; the first result column from it
  int64_t wholeWidth, bw; // the unclipped box's width; the result's
  bool reference;

  // Row y of the result, at device row top + y, into target.
  void Row(uint8_t* target, int top, int y) const {
    const double ia = g.ia, ib = g.ib, ic = g.ic, id = g.id, ie = g.ie, iff = g.iff;
    const double du = ia / kx, dv = ib / ky;
    const double Xa = static_cast<double>(anchor) + 0.5;
    const double Yc = top + y + 0.5;
    const RowCover rc = {&g, ia * Xa + ic * Yc + ie, ib * Xa + id * Yc + iff};
    const double u0 = rc.u0 / kx - 0.5, v0 = rc.v0 / ky - 0.5;
    // Decided on the whole row of the unclipped box, so that a clipped
    // result has exactly the pixels of the whole one.
    const double uEnd = u0 + du * static_cast<double>(wholeWidth - 1);
    const double vEnd = v0 + dv * static_cast<double>(wholeWidth - 1);
    if (std::fabs(u0) < kFixedLimit && std::fabs(uEnd) < kFixedLimit && std::fabs(v0) < kFixedLimit &&
        std::fabs(vEnd) < kFixedLimit && std::fabs(du) < kFixedLimit && std::fabs(dv) < kFixedLimit)
      FixedRow(target, rc, u0, v0, du, dv);
    else
      FarRow(target, rc, u0, v0, du, dv);
  }

 private:
  // A row whose positions all lie inside the fixed-point range.
  void FixedRow(uint8_t* target, const RowCover& rc, double u0, double v0, double du, double dv) const {
    const int64_t DU = ToFixed(du), DV = ToFixed(dv);
    const int64_t U = ToFixed(u0) + kFracHalf + offset * DU - shiftU;
    const int64_t V = ToFixed(v0) + kFracHalf + offset * DV - shiftV;
    if (reference) {
      edge(target, static_cast<int>(bw), img, U, V, DU, DV, rc, offset);
      if (C == 4) k.unpremultiply(target, target, static_cast<int>(bw));
      return;
    }
    // Only the columns the parallelogram can reach go to the samplers
    // (coverage is 0 wherever a pixel centre's coordinate lies r or more
    // outside the image); the rest of the box (a good part of it under a
    // rotation) is cleared. The range is widened by far more than the
    // rounding of the coordinates, and the samplers still work out every
    // pixel's coverage themselves: the result is what sampling every
    // column would give.
    int64_t xs = 0, xe = bw;
    const double mu = 1e-6 * (1 + std::fabs(rc.u0) + std::fabs(g.ia) * static_cast<double>(offset + bw));
    const double mv = 1e-6 * (1 + std::fabs(rc.v0) + std::fabs(g.ib) * static_cast<double>(offset + bw));
    ColumnRange(rc.U(offset), g.ia, -g.cu.r - mu, w + g.cu.r + mu, &xs, &xe);
    ColumnRange(rc.V(offset), g.ib, -g.cv.r - mv, h + g.cv.r + mv, &xs, &xe);
    if (xs >= xe) {
      std::memset(target, 0, static_cast<size_t>(bw) * C);
      return;
    }
    std::memset(target, 0, static_cast<size_t>(xs) * C);
    std::memset(target + xe * C, 0, static_cast<size_t>(bw - xe) * C);
    SampleRow(target + xs * C, static_cast<int>(xe - xs), img, U + xs * DU, V + xs * DV, DU, DV, C, k, in, rc,
              offset + xs);
  }

  // A row reaching beyond the fixed-point range: pixel by pixel, positions
  // held near the image.
  void FarRow(uint8_t* target, const RowCover& rc, double u0, double v0, double du, double dv) const {
    for (int x = 0; x < bw; ++x) {
      const int64_t col = offset + x;
      uint8_t* o = target + x * C;
      const uint32_t cov = rc.Byte(col);
      if (cov == 0) {
        std::memset(o, 0, static_cast<size_t>(C));
        continue;
      }
      // Positions past the image's edge by more than a pixel give the
      // same clamped taps as one pixel past it: held there, they stay
      // far inside the fixed-point range.
      const double pu = std::fmin(std::fmax(u0 + du * static_cast<double>(col), -2.0), fw + 1.0);
      const double pv = std::fmin(std::fmax(v0 + dv * static_cast<double>(col), -2.0), fh + 1.0);
      edge(o, 1, img, ToFixed(pu) + kFracHalf - shiftU, ToFixed(pv) + kFracHalf - shiftV, 0, 0, rc, col);
    }
    if (C == 4) k.unpremultiply(target, target, static_cast<int>(bw));
  }
};

CCA_Dib* Transform(const CCA_Dib& src, const CCA_Matrix* matrix, CCA_Point& origin, const CCA_Rect* clip,
                   const dazo::ResampleKernels& k, bool reference, const dazo::TransformWindow* window) {
  // A bitmap whose fields disagree is refused before anything reads it.
  if (!src.IsValid()) return nullptr;
  // The image the matrix maps (w x h), and where the bitmap's own pixels
  // sit in it.
  const int sw = src.m_nWidth, sh = src.m_nHeight;
  int w = sw, h = sh, ox = 0, oy = 0;
  if (window) {
    w = window->fullWidth;
    h = window->fullHeight;
    ox = window->x;
    oy = window->y;
    if (w <= 0 || h <= 0 || w > kMaxFullSide || h > kMaxFullSide || ox < 0 || oy < 0 ||
        static_cast<int64_t>(ox) + sw > w || static_cast<int64_t>(oy) + sh > h)
      return nullptr;
  }
  Mapping g;
  if (!MapImage(matrix, w, h, &g)) return nullptr;
  const int kx = g.kx, ky = g.ky;
  // Blocks aligned to the full image would need the pixels of blocks cut by
  // the window's edges; the windowed form is for matrices that do not
  // shrink that much.
  if (window && (kx != 1 || ky != 1)) return nullptr;
  CCA_Rect box = g.box;
  // Sample positions are stepped from the unclipped box's left column, so
  // that a clipped result has exactly the pixels of the whole one.
  const int64_t anchor = box.left, wholeWidth = static_cast<int64_t>(box.right) - box.left;
  if (clip && !box.IntersectRect(*clip)) return nullptr;
  if (box.IsEmpty()) return nullptr;
  const int64_t bw = static_cast<int64_t>(box.right) - box.left, bh = static_cast<int64_t>(box.bottom) - box.top;
  if (bw > CCA_Dib::kMaxSide || bh > CCA_Dib::kMaxSide) return nullptr;

  dazo::WorkingRows rows;
  if (!rows.Init(src, true, k)) return nullptr;
  const int C = rows.Channels();

  dazo::Scratch<uint8_t> image;
  dazo::SampleImage img;
  if (!SourceForSampling(src, rows, kx, ky, reference, bw, bh, image, img)) return nullptr;

  std::unique_ptr<CCA_Dib, DibFree> out(new CCA_Dib);
  if (!out || !dazo::CreateUnfilled(out.get(), static_cast<int>(bw), static_cast<int>(bh),
                                    C == 1 ? CA_DIB_8BPP_MASK : CA_DIB_ARGB32))
    return nullptr;

  const dazo::InteriorKernels& in = dazo::InteriorKernelsFor(k);
  if (std::fabs(g.ic) < kFixedLimit && std::fabs(g.id) < kFixedLimit)
    img.ahead = static_cast<int64_t>(std::llround(kAheadRows * g.id / ky)) * img.pitch +
                static_cast<int64_t>(std::llround(kAheadRows * g.ic / kx)) * C;
  const RowSampler sampler{g, img, k, in, C == 1 ? EdgeSamples<1> : EdgeSamples<4>, C, kx, ky, w, h,
                           (w + kx - 1) / kx, (h + ky - 1) / ky, static_cast<int64_t>(ox) << dazo::kSamplePosBits,
                           static_cast<int64_t>(oy) << dazo::kSamplePosBits, anchor, box.left - anchor,
                           wholeWidth, bw, reference};
  for (int y = 0; y < bh; ++y) sampler.Row(out->GetScanline(y), box.top, y);
  origin = CCA_Point(box.left, box.top);
  return out.release();
}

// Sutherland-Hodgman: the part of the convex polygon (pu, pv)[0 .. n) where
// s * coordinate <= s * bound (coordinate: u for axis 0, v for axis 1).
// Room for n + 1 points in each array.
int ClipConvex(double* pu, double* pv, int n, int axis, double s, double bound) {
  double qu[8], qv[8];
  int m = 0;
  auto dist = [&](int i) { return s * ((axis == 0 ? pu[i] : pv[i]) - bound); };
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const double di = dist(i), dj = dist(j);
    if (di <= 0) qu[m] = pu[i], qv[m] = pv[i], ++m;
    if ((di < 0 && dj > 0) || (di > 0 && dj < 0)) {
      const double t = di / (di - dj);
      qu[m] = pu[i] + (pu[j] - pu[i]) * t;
      qv[m] = pv[i] + (pv[j] - pv[i]) * t;
      ++m;
    }
  }
  std::copy(qu, qu + m, pu);
  std::copy(qv, qv + m, pv);
  return m;
}

CCA_Rect Reach(const CCA_Matrix& matrix, int w, int h, const CCA_Rect& clip) {
  Mapping g;
  if (w <= 0 || h <= 0 || !MapImage(&matrix, w, h, &g)) return CCA_Rect();
  CCA_Rect box = g.box;
  if (!box.IntersectRect(clip)) return CCA_Rect();
  // The centres of the result pixels inside the clip fill a parallelogram
  // in source space; only those of pixels the image covers at all read
  // anything (the rest are cleared without a look at the image), and their
  // coordinates lie less than r from the image.
  const double X[4] = {box.left + 0.5, box.right - 0.5, box.right - 0.5, box.left + 0.5};
  const double Y[4] = {box.top + 0.5, box.top + 0.5, box.bottom - 0.5, box.bottom - 0.5};
  double pu[8], pv[8];
  for (int i = 0; i < 4; ++i) {
    pu[i] = g.ia * X[i] + g.ic * Y[i] + g.ie;
    pv[i] = g.ib * X[i] + g.id * Y[i] + g.iff;
  }
  const double eu = 1e-6 * (1 + w + g.cu.r), ev = 1e-6 * (1 + h + g.cv.r);
  int n = 4;
  n = ClipConvex(pu, pv, n, 0, -1, -g.cu.r - eu);
  if (n) n = ClipConvex(pu, pv, n, 0, 1, w + g.cu.r + eu);
  if (n) n = ClipConvex(pu, pv, n, 1, -1, -g.cv.r - ev);
  if (n) n = ClipConvex(pu, pv, n, 1, 1, h + g.cv.r + ev);
  if (n == 0) return CCA_Rect();
  double u0 = pu[0], u1 = pu[0], v0 = pv[0], v1 = pv[0];
  for (int i = 1; i < n; ++i) {
    u0 = std::fmin(u0, pu[i]);
    u1 = std::fmax(u1, pu[i]);
    v0 = std::fmin(v0, pv[i]);
    v1 = std::fmax(v1, pv[i]);
  }
  // A sample at coordinate p reads taps floor(p / k - 0.5) and one more
  // (to within kTapSlack), clamped to the (reduced) image; a reduced pixel
  // stands for a block of k source pixels.
  auto taps = [](double lo, double hi, int k, int len, int* first, int* end) {
    const int n = (len + k - 1) / k;
    const double a = std::floor(lo / k - 0.5 - kTapSlack), b = std::floor(hi / k - 0.5 + kTapSlack) + 1;
    const int64_t ta = a < 0 ? 0 : a > n - 1 ? n - 1 : static_cast<int64_t>(a);
    const int64_t tb = b < 0 ? 0 : b > n - 1 ? n - 1 : static_cast<int64_t>(b);
    *first = static_cast<int>(ta * k);
    *end = static_cast<int>(std::min<int64_t>((tb + 1) * k, len));
  };
  int x0, x1, y0, y1;
  taps(u0, u1, g.kx, w, &x0, &x1);
  taps(v0, v1, g.ky, h, &y0, &y1);
  return CCA_Rect(x0, y0, x1, y1);
}

}  // namespace

CCA_Dib* dazo::TransformDib(const CCA_Dib& src, const CCA_Matrix* matrix, CCA_Point& origin, const CCA_Rect* clip,
                            const dazo::ResampleKernels& k, const dazo::TransformWindow* window) {
  return Transform(src, matrix, origin, clip, k, false, window);
}

CCA_Dib* dazo::TransformDibReference(const CCA_Dib& src, const CCA_Matrix* matrix, CCA_Point& origin,
                                     const CCA_Rect* clip) {
  return Transform(src, matrix, origin, clip, dazo::ResampleKernelsScalar(), true, nullptr);
}

CCA_Dib* CCA_Dib::TransformTo(const CCA_Matrix* matrix, CCA_Point& origin, const CCA_Rect* clip) const {
  if (!IsValid()) return nullptr;
  return dazo::TransformDib(*this, matrix, origin, clip, dazo::ResampleKernelsBest());
}

CCA_Rect CCA_Dib::TransformReach(const CCA_Matrix& m, int width, int height, const CCA_Rect& clip) {
  return Reach(m, width, height, clip);
}

CCA_Dib* CCA_Dib::TransformWindowTo(const CCA_Matrix* matrix, int fullWidth, int fullHeight, CCA_Point windowOrigin,
                                    CCA_Point& origin, const CCA_Rect* clip) const {
  if (!IsValid()) return nullptr;
  const dazo::TransformWindow window = {fullWidth, fullHeight, windowOrigin.x, windowOrigin.y};
  return dazo::TransformDib(*this, matrix, origin, clip, dazo::ResampleKernelsBest(), &window);
}
