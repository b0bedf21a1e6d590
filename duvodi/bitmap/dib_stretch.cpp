// StretchTo and Scale: separable resampling, one pass per axis, each axis
// with its own filter (bilinear to enlarge, box to shrink). Also the filter
// tables, the working-form rows and the scalar row kernels shared with
// TransformTo.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/cpu.h"
#include "contract/CCA_Dib.h"
#include "dib_p.h"
#include "resample_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- filter tables ----------------------------------------------------------

namespace {

int64_t FloorDiv(int64_t n, int64_t d) {  // d > 0
  int64_t q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}

// The taps of one output position before they are placed in the table:
// first source index, count, and (when w is not null) the weights.
int BoxTaps(int64_t S, int64_t D, int64_t u, int64_t* first, int16_t* w) {
  // Output pixel u covers source [u * S / D, (u + 1) * S / D); all in units
  // of 1 / D source pixel, so the overlaps are exact integers.
  int64_t lo = u * S, hi = (u + 1) * S;
  int64_t i0 = lo / D, i1 = (hi + D - 1) / D;
  *first = i0;
  if (w) {
    // Rounding the cumulative coverage, not each weight, makes the weights
    // sum to exactly one whatever the ratio.
    int64_t prev = 0;
    for (int64_t i = i0; i < i1; ++i) {
      int64_t end = (i + 1) * D < hi ? (i + 1) * D : hi;
      int64_t cum = ((end - lo) * dazo::kResampleWeightOne + S / 2) / S;
      w[i - i0] = static_cast<int16_t>(cum - prev);
      prev = cum;
    }
  }
  return static_cast<int>(i1 - i0);
}

int BilinearTaps(int64_t S, int64_t D, int64_t u, int64_t* first, int16_t* w) {
  // Centre (u + 0.5) * S / D - 0.5 in units of 1 / (2 D): an exact integer.
  int64_t num = (2 * u + 1) * S - D, den = 2 * D;
  int64_t pos = FloorDiv(num, den);
  if (pos < 0 || pos >= S - 1) {
    *first = pos < 0 ? 0 : S - 1;
    if (w) w[0] = static_cast<int16_t>(dazo::kResampleWeightOne);
    return 1;
  }
  *first = pos;
  if (w) {
    int64_t frac = num - pos * den;
    int64_t w1 = (frac * dazo::kResampleWeightOne + den / 2) / den;
    w[0] = static_cast<int16_t>(dazo::kResampleWeightOne - w1);
    w[1] = static_cast<int16_t>(w1);
  }
  return 2;
}

}  // namespace

bool dazo::BuildFilterAxis(dazo::FilterAxis* axis, int srcLen, int dstLen, int first, int count, bool reversed) {
  const int64_t S = srcLen, D = dstLen;
  auto taps = D > S ? BilinearTaps : BoxTaps;
  auto position = [&](int k) -> int64_t { return reversed ? first + count - 1 - k : first + k; };
  int maxTaps = 1;
  // Every entry gets the largest tap count, so that the kernels run one
  // loop shape for the whole row.
  for (int k = 0; k < count; ++k) {
    int64_t i0;
    int n = taps(S, D, position(k), &i0, nullptr);
    if (n > maxTaps) maxTaps = n;
  }
  axis->count = count;
  axis->taps = maxTaps;
  if (!axis->start.Allocate(static_cast<size_t>(count)) ||
      !axis->weights.Allocate(static_cast<size_t>(count) * static_cast<size_t>(maxTaps)))
    return false;
  std::memset(axis->weights.get(), 0, sizeof(int16_t) * static_cast<size_t>(count) * maxTaps);
  int lo = srcLen, hi = 0;
  for (int k = 0; k < count; ++k) {
    int64_t i0;
    int16_t* w = axis->weights.get() + static_cast<size_t>(k) * maxTaps;
    taps(S, D, position(k), &i0, nullptr);
    // Entries near the right end start earlier so that all taps stay inside
    // the source; their weights move right by as much.
    int64_t start = i0 < S - maxTaps ? i0 : S - maxTaps;
    taps(S, D, position(k), &i0, w + (i0 - start));
    axis->start[k] = static_cast<int32_t>(start);
    if (start < lo) lo = static_cast<int>(start);
    if (start + maxTaps > hi) hi = static_cast<int>(start + maxTaps);
  }
  axis->lo = lo;
  axis->hi = hi;
  const int pairs = axis->Pairs();
  if (!axis->pairLanes.Allocate(static_cast<size_t>(count) * pairs * 4)) return false;
  for (int k = 0; k < count; ++k) {
    const int16_t* w = axis->weights.get() + static_cast<size_t>(k) * maxTaps;
    int32_t* lanes = axis->pairLanes.get() + static_cast<size_t>(k) * pairs * 4;
    for (int p = 0; p < pairs; ++p) {
      uint32_t lo16 = static_cast<uint16_t>(w[2 * p]);
      uint32_t hi16 = 2 * p + 1 < maxTaps ? static_cast<uint16_t>(w[2 * p + 1]) : 0;
      for (int l = 0; l < 4; ++l) lanes[p * 4 + l] = static_cast<int32_t>(lo16 | hi16 << 16);
    }
  }
  return true;
}

void dazo::RebaseFilterAxis(dazo::FilterAxis* axis, int by) {
  for (int k = 0; k < axis->count; ++k) axis->start[k] -= by;
}

// ---- scalar kernels -----------------------------------------------------------

namespace {

struct UnpremultiplyTable {
  uint8_t v[256][256];  // [alpha][premultiplied colour]
};

// One division per entry at first use instead of one per channel of every
// translucent pixel.
UnpremultiplyTable BuildUnpremultiply() {
  UnpremultiplyTable t;
  for (int p = 0; p < 256; ++p) t.v[0][p] = 0;
  for (int a = 1; a < 256; ++a)
    for (int p = 0; p < 256; ++p) {
      int c = (p * 255 + a / 2) / a;
      t.v[a][p] = static_cast<uint8_t>(c > 255 ? 255 : c);
    }
  return t;
}

const UnpremultiplyTable& Unpremultiply() {
  static const UnpremultiplyTable table = BuildUnpremultiply();
  return table;
}

inline int16_t RoundMid(int32_t sum) {
  return static_cast<int16_t>((sum + (1 << (dazo::kResampleMidShift - 1))) >> dazo::kResampleMidShift);
}

inline uint8_t RoundOut(int32_t sum) {
  int32_t v = (sum + (1 << (dazo::kResampleOutShift - 1))) >> dazo::kResampleOutShift;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

template <int C>
void HBytesScalar(int16_t* out, const uint8_t* in, const dazo::FilterAxis& axis) {
  const int taps = axis.taps;
  for (int e = 0; e < axis.count; ++e) {
    const uint8_t* p = in + static_cast<int64_t>(axis.start[e]) * C;
    const int16_t* w = axis.weights.get() + static_cast<size_t>(e) * taps;
    for (int c = 0; c < C; ++c) {
      int32_t sum = 0;
      for (int t = 0; t < taps; ++t) sum += w[t] * p[t * C + c];
      out[e * C + c] = RoundMid(sum);
    }
  }
}

template <int C>
void HMidScalar(uint8_t* out, const int16_t* in, const dazo::FilterAxis& axis) {
  const int taps = axis.taps;
  for (int e = 0; e < axis.count; ++e) {
    const int16_t* p = in + static_cast<int64_t>(axis.start[e]) * C;
    const int16_t* w = axis.weights.get() + static_cast<size_t>(e) * taps;
    for (int c = 0; c < C; ++c) {
      int32_t sum = 0;
      for (int t = 0; t < taps; ++t) sum += w[t] * p[t * C + c];
      out[e * C + c] = RoundOut(sum);
    }
  }
}

}  // namespace

void dazo::VBytesScalar(int16_t* out, const uint8_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
                        int32_t* accOut, int count) {
  for (int i = 0; i < count; ++i) {
    int32_t sum = accIn ? accIn[i] : 0;
    for (int j = 0; j < n; ++j) sum += w[j] * rows[j][i];
    if (accOut)
      accOut[i] = sum;
    else
      out[i] = RoundMid(sum);
  }
}

void dazo::VStraightScalar(int16_t* out, const uint8_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
                           int32_t* accOut, int count) {
  for (int i = 0; i < count; ++i) {
    int32_t sum = accIn ? accIn[i] : 0;
    int c = i & 3;
    for (int j = 0; j < n; ++j) {
      const uint8_t* px = rows[j] + (i - c);
      sum += w[j] * static_cast<int32_t>(c == 3 ? px[3] : dazo::MulDiv255Round(px[c], px[3]));
    }
    if (accOut)
      accOut[i] = sum;
    else
      out[i] = RoundMid(sum);
  }
}

void dazo::VMidScalar(uint8_t* out, const int16_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
                      int32_t* accOut, int count) {
  for (int i = 0; i < count; ++i) {
    int32_t sum = accIn ? accIn[i] : 0;
    for (int j = 0; j < n; ++j) sum += w[j] * rows[j][i];
    if (accOut)
      accOut[i] = sum;
    else
      out[i] = RoundOut(sum);
  }
}

void dazo::PremultiplyRowScalar(uint8_t* dst, const uint8_t* src, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* s = src + i * 4;
    uint8_t* d = dst + i * 4;
    uint32_t a = s[3];
    d[0] = static_cast<uint8_t>(dazo::MulDiv255Round(s[0], a));
    d[1] = static_cast<uint8_t>(dazo::MulDiv255Round(s[1], a));
    d[2] = static_cast<uint8_t>(dazo::MulDiv255Round(s[2], a));
    d[3] = static_cast<uint8_t>(a);
  }
}

void dazo::UnpremultiplyRowScalar(uint8_t* dst, const uint8_t* src, int count) {
  const UnpremultiplyTable& t = Unpremultiply();
  for (int i = 0; i < count; ++i) {
    const uint8_t* s = src + i * 4;
    uint8_t* d = dst + i * 4;
    uint8_t a = s[3];
    if (a == 255) {
      if (d != s) std::memcpy(d, s, 4);
      continue;
    }
    const uint8_t* row = t.v[a];
    d[0] = row[s[0]];
    d[1] = row[s[1]];
    d[2] = row[s[2]];
    d[3] = a;
  }
}

void dazo::HBytesC1Scalar(int16_t* out, const uint8_t* in, const dazo::FilterAxis& axis) {
  HBytesScalar<1>(out, in, axis);
}
void dazo::HMidC1Scalar(uint8_t* out, const int16_t* in, const dazo::FilterAxis& axis) { HMidScalar<1>(out, in, axis); }

int dazo::CreateUnfilled(CCA_Dib* dib, int width, int height, CA_DibFormat format) {
  int64_t pitch = CCA_Dib::DefaultPitch(width, format);
  if (pitch <= 0 || width <= 0 || height <= 0 || width > CCA_Dib::kMaxSide || height > CCA_Dib::kMaxSide) return 0;
  if (pitch > INT64_MAX / height || static_cast<uint64_t>(pitch * height) > SIZE_MAX) return 0;
  uint8_t* bits = static_cast<uint8_t*>(CA_AllocMemory(static_cast<size_t>(pitch * height)));
  if (!bits) return 0;
  if (!dib->Create(width, height, format, bits, pitch)) {
    CA_FreeMemory(bits);
    return 0;
  }
  // Create over given memory leaves it to the caller; this memory came from
  // the same allocator Create uses for its own rows, so the bitmap can own
  // it and Release frees it like those. Zeroing every result first, only to
  // overwrite it, cost a tenth of a large stretch.
  dib->m_bOwnBits = 1;
  const int64_t rowBytes = (static_cast<int64_t>(width) * CCA_Dib::FormatBpp(format) + 7) / 8;
  if (pitch > rowBytes)
    for (int y = 0; y < height; ++y)
      std::memset(dib->GetScanline(y) + rowBytes, 0, static_cast<size_t>(pitch - rowBytes));
  return 1;
}

bool dazo::RowOpaque(const uint8_t* px, int count) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
  for (; i + 4 <= count; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i * 4));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)) & 0x8888) != 0x8888) return false;
  }
#endif
  for (; i < count; ++i)
    if (px[i * 4 + 3] != 0xFF) return false;
  return true;
}

const dazo::ResampleKernels& dazo::ResampleKernelsScalar() {
  static const dazo::ResampleKernels k = [] {
    dazo::ResampleKernels t;
    t.premultiply = dazo::PremultiplyRowScalar;
    t.unpremultiply = dazo::UnpremultiplyRowScalar;
    t.hBytesC4 = HBytesScalar<4>;
    t.hBytesC1 = HBytesScalar<1>;
    t.hMidC4 = HMidScalar<4>;
    t.hMidC1 = HMidScalar<1>;
    t.vBytes = dazo::VBytesScalar;
    t.vStraight = dazo::VStraightScalar;
    t.vMid = dazo::VMidScalar;
    return t;
  }();
  return k;
}

const dazo::ResampleKernels& dazo::ResampleKernelsBest() {
  static const dazo::ResampleKernels* best = [] {
    const dazo::CpuTier tier = dazo::CpuActiveTier();
    (void)tier;
#if defined(DAZO_RESAMPLE_HAVE_AVX2)
    if (tier >= dazo::CpuTier::kAvx2) return &dazo::ResampleKernelsAvx2Table();
#endif
#if defined(DAZO_RESAMPLE_HAVE_SSE2)
    if (tier >= dazo::CpuTier::kSse2) return &dazo::ResampleKernelsSse2();
#endif
    return &dazo::ResampleKernelsScalar();
  }();
  return *best;
}

// ---- working rows ---------------------------------------------------------------

bool dazo::WorkingRows::Init(const CCA_Dib& src, bool opaqueX, const dazo::ResampleKernels& k) {
  src_ = &src;
  k_ = &k;
  opaqueX_ = opaqueX;
  switch (src.m_Format) {
    case CA_DIB_1BPP_MASK:
    case CA_DIB_8BPP_MASK:
      channels_ = 1;
      direct_ = src.m_Format == CA_DIB_8BPP_MASK;
      return true;
    case CA_DIB_1BPP_PAL:
    case CA_DIB_8BPP_PAL: {
      channels_ = 4;
      direct_ = false;
      int entries = src.m_Format == CA_DIB_1BPP_PAL ? 2 : 256;
      for (int i = 0; i < entries; ++i) {
        // An index past the palette reads as 0, as GetPixel has it.
        uint32_t c = src.GetPaletteEntry(i);
        uint8_t px[4];
        dazo::Store32(px, c);
        dazo::PremultiplyRowScalar(px, px, 1);
        palette_[i] = dazo::Load32(px);
      }
      return true;
    }
    case CA_DIB_RGB24:
      channels_ = 4;
      direct_ = false;
      return true;
    case CA_DIB_RGB32:
      channels_ = 4;
      direct_ = !opaqueX;
      return true;
    case CA_DIB_ARGB32:
      channels_ = 4;
      direct_ = false;
      return true;
    default:
      return false;
  }
}

const uint8_t* dazo::WorkingRows::Row(int y, int lo, int hi, uint8_t* scratch) const {
  const uint8_t* row = src_->GetScanline(y);
  int n = hi - lo;
  switch (src_->m_Format) {
    case CA_DIB_8BPP_MASK:
      return row + lo;
    case CA_DIB_1BPP_MASK:
      for (int i = 0; i < n; ++i) {
        int x = lo + i;
        scratch[i] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFF : 0x00;
      }
      return scratch;
    case CA_DIB_1BPP_PAL:
      for (int i = 0; i < n; ++i) {
        int x = lo + i;
        dazo::Store32(scratch + i * 4, palette_[(row[x >> 3] >> (7 - (x & 7))) & 1]);
      }
      return scratch;
    case CA_DIB_8BPP_PAL:
      for (int i = 0; i < n; ++i) dazo::Store32(scratch + i * 4, palette_[row[lo + i]]);
      return scratch;
    case CA_DIB_RGB24: dazo::Row24To32(scratch, row + static_cast<int64_t>(lo) * 3, n); return scratch;
    case CA_DIB_RGB32:
      if (!opaqueX_) return row + static_cast<int64_t>(lo) * 4;
      dazo::Row32ToOpaque32(scratch, row + static_cast<int64_t>(lo) * 4, n);
      return scratch;
    default: {
      // Opaque rows (most of a photo) are their own premultiplied form.
      const uint8_t* p = row + static_cast<int64_t>(lo) * 4;
      if (dazo::RowOpaque(p, n)) return p;
      k_->premultiply(scratch, p, n);
      return scratch;
    }
  }
}

// ---- StretchTo ---------------------------------------------------------------

namespace {

// Rows of one vertical window are gathered this many at a time; a window of
// more taps (a shrink by more than about 15) adds its chunks up in a 32-bit
// row. Bounding the gather bounds the row cache, whatever the ratio.
constexpr int kGather = dazo::kResampleMaxGather;

int StretchFormat(int format) {
  switch (format) {
    case CA_DIB_1BPP_MASK:
    case CA_DIB_8BPP_MASK:
      return CA_DIB_8BPP_MASK;
    case CA_DIB_1BPP_PAL:
    case CA_DIB_8BPP_PAL:
    case CA_DIB_ARGB32:
      return CA_DIB_ARGB32;
    case CA_DIB_RGB24:
      return CA_DIB_RGB24;
    case CA_DIB_RGB32:
      return CA_DIB_RGB32;
    default:
      return 0;
  }
}

// A working row (premultiplied B, G, R, A, or coverage) into a row of the
// result's format.
void EmitRow(uint8_t* dst, const uint8_t* work, int count, int format, const dazo::ResampleKernels& k) {
  switch (format) {
    case CA_DIB_ARGB32:
      k.unpremultiply(dst, work, count);
      break;
    case CA_DIB_RGB32: dazo::Row32ToOpaque32(dst, work, count); break;
    case CA_DIB_RGB24: dazo::Row32To24(dst, work, count); break;
    default:
      if (dst != work) std::memcpy(dst, work, static_cast<size_t>(count));
      break;
  }
}

// The span of taps with a nonzero weight (the table pads every entry to the
// same tap count).
void NonzeroTaps(const int16_t* w, int taps, int* t0, int* t1) {
  int a = 0, b = taps;
  while (a < b && w[a] == 0) ++a;
  while (b > a && w[b - 1] == 0) --b;
  *t0 = a;
  *t1 = b;
}

// A few source-derived rows keyed by row index, slot y % size. A vertical
// window asks for consecutive rows, chunks of at most `size` of them, so a
// chunk never evicts its own rows, and the row a window shares with the next
// one is still there when the next asks for it.
template <class T>
struct RowCache {
  int size = 0;
  size_t rowElems = 0;
  dazo::Scratch<T> buf;
  int tags[kGather];
  const T* ptrs[kGather];
  bool Init(int slots, size_t elems, bool withBuffer) {
    size = slots;
    rowElems = elems;
    for (int i = 0; i < kGather; ++i) {
      tags[i] = -1;
      ptrs[i] = nullptr;
    }
    return !withBuffer || buf.Allocate(static_cast<size_t>(slots) * elems);
  }
  T* Slot(int y) const { return buf.get() ? buf.get() + static_cast<size_t>(y % size) * rowElems : nullptr; }
};

bool StretchVerticalFirst(const dazo::WorkingRows& rows, dazo::FilterAxis& ax, const dazo::FilterAxis& ay, CCA_Dib& out,
                          bool flipRows, const dazo::ResampleKernels& k) {
  const int C = rows.Channels();
  const int lo = ax.lo, hi = ax.hi;
  const size_t span = static_cast<size_t>(hi - lo) * C;
  dazo::RebaseFilterAxis(&ax, lo);
  dazo::Scratch<int16_t> mid;
  dazo::Scratch<uint8_t> work;
  dazo::Scratch<int32_t> acc;
  RowCache<uint8_t> cache;
  int slots = ay.taps < kGather ? ay.taps : kGather;
  const bool straight = rows.Straight();
  if (!mid.Allocate(span) || !work.Allocate(static_cast<size_t>(out.m_nWidth) * C) ||
      (ay.taps > kGather && !acc.Allocate(span)) || !cache.Init(slots, span, !rows.Direct() && !straight))
    return false;
  const uint8_t* rp[kGather];
  for (int e = 0; e < ay.count; ++e) {
    const int16_t* w = ay.weights.get() + static_cast<size_t>(e) * ay.taps;
    int t0, t1;
    NonzeroTaps(w, ay.taps, &t0, &t1);
    for (int c = t0; c < t1;) {
      int g = t1 - c < kGather ? t1 - c : kGather;
      for (int j = 0; j < g; ++j) {
        int y = ay.start[e] + c + j;
        if (straight) {
          rp[j] = rows.StraightRow(y, lo);
          continue;
        }
        int s = y % cache.size;
        if (cache.tags[s] != y) {
          cache.ptrs[s] = rows.Row(y, lo, hi, cache.Slot(y));
          cache.tags[s] = y;
        }
        rp[j] = cache.ptrs[s];
      }
      bool last = c + g == t1;
      (straight ? k.vStraight : k.vBytes)(mid.get(), rp, w + c, g, c == t0 ? nullptr : acc.get(),
                                          last ? nullptr : acc.get(), static_cast<int>(span));
      c += g;
    }
    uint8_t* dst = out.GetScanline(flipRows ? out.m_nHeight - 1 - e : e);
    if (C == 1) {
      k.hMidC1(dst, mid.get(), ax);
    } else {
      uint8_t* target = out.m_Format == CA_DIB_RGB24 ? work.get() : dst;
      k.hMidC4(target, mid.get(), ax);
      EmitRow(dst, target, out.m_nWidth, out.m_Format, k);
    }
  }
  return true;
}

bool StretchHorizontalFirst(const dazo::WorkingRows& rows, dazo::FilterAxis& ax, const dazo::FilterAxis& ay,
                            CCA_Dib& out, bool flipRows, const dazo::ResampleKernels& k) {
  const int C = rows.Channels();
  const int lo = ax.lo, hi = ax.hi;
  const size_t rowElems = static_cast<size_t>(out.m_nWidth) * C;
  dazo::RebaseFilterAxis(&ax, lo);
  dazo::Scratch<uint8_t> scratch;
  dazo::Scratch<uint8_t> work;
  dazo::Scratch<int32_t> acc;
  RowCache<int16_t> cache;
  int slots = ay.taps < kGather ? ay.taps : kGather;
  if ((!rows.Direct() && !scratch.Allocate(static_cast<size_t>(hi - lo) * C)) || !work.Allocate(rowElems) ||
      (ay.taps > kGather && !acc.Allocate(rowElems)) || !cache.Init(slots, rowElems, true))
    return false;
  const int16_t* rp[kGather];
  for (int e = 0; e < ay.count; ++e) {
    const int16_t* w = ay.weights.get() + static_cast<size_t>(e) * ay.taps;
    int t0, t1;
    NonzeroTaps(w, ay.taps, &t0, &t1);
    uint8_t* dst = out.GetScanline(flipRows ? out.m_nHeight - 1 - e : e);
    // 32-bit results are finished in place; only 24-bit ones need a row of
    // working pixels first.
    uint8_t* target = out.m_Format == CA_DIB_RGB24 ? work.get() : dst;
    for (int c = t0; c < t1;) {
      int g = t1 - c < kGather ? t1 - c : kGather;
      for (int j = 0; j < g; ++j) {
        int y = ay.start[e] + c + j;
        int s = y % cache.size;
        if (cache.tags[s] != y) {
          int16_t* slot = cache.Slot(y);
          const uint8_t* src = rows.Row(y, lo, hi, scratch.get());
          if (C == 1)
            k.hBytesC1(slot, src, ax);
          else
            k.hBytesC4(slot, src, ax);
          cache.ptrs[s] = slot;
          cache.tags[s] = y;
        }
        rp[j] = cache.ptrs[s];
      }
      bool last = c + g == t1;
      k.vMid(target, rp, w + c, g, c == t0 ? nullptr : acc.get(), last ? nullptr : acc.get(),
             static_cast<int>(rowElems));
      c += g;
    }
    if (C == 4) EmitRow(dst, target, out.m_nWidth, out.m_Format, k);
  }
  return true;
}

struct DibFree {
  void operator()(CCA_Dib* d) const { delete d; }
};

// Same size on both axes: every filter is the identity there, so the result
// is a converted (and maybe mirrored) copy. Copying also keeps translucent
// format-7 pixels exact, which a trip through 8-bit premultiplied alpha
// would not.
CCA_Dib* StretchSameSize(const CCA_Dib& src, const CCA_Rect& r, bool mx, bool my, int format) {
  const int W = src.m_nWidth, H = src.m_nHeight;
  CCA_Rect area(mx ? W - r.right : r.left, my ? H - r.bottom : r.top, mx ? W - r.left : r.right,
                my ? H - r.top : r.bottom);
  CCA_Dib* copy = src.CloneConvert(static_cast<CA_DibFormat>(format), &area);
  if (!copy) return nullptr;
  if (format == CA_DIB_RGB32)
    for (int y = 0; y < copy->m_nHeight; ++y)
      dazo::Row32ToOpaque32(copy->GetScanline(y), copy->GetScanline(y), copy->m_nWidth);
  if (!mx && !my) return copy;
  CCA_Dib* flipped = copy->FlipImage(mx, my, nullptr);
  delete copy;
  return flipped;
}

}  // namespace

CCA_Dib* dazo::StretchDib(const CCA_Dib& src, int width, int height, const CCA_Rect* clip,
                          const dazo::ResampleKernels& k) {
  if (!src.IsValid() || width == 0 || height == 0) return nullptr;
  const int64_t W = std::llabs(static_cast<long long>(width)), H = std::llabs(static_cast<long long>(height));
  if (W > CCA_Dib::kMaxSide || H > CCA_Dib::kMaxSide) return nullptr;
  const int format = StretchFormat(src.m_Format);
  if (format == 0) return nullptr;
  CCA_Rect r(0, 0, static_cast<int>(W), static_cast<int>(H));
  if (clip && !r.IntersectRect(*clip)) return nullptr;
  if (r.IsEmpty()) return nullptr;
  const bool mx = width < 0, my = height < 0;
  if (W == src.m_nWidth && H == src.m_nHeight) return StretchSameSize(src, r, mx, my, format);

  dazo::WorkingRows rows;
  if (!rows.Init(src, false, k)) return nullptr;
  const int cw = r.right - r.left, ch = r.bottom - r.top;
  dazo::FilterAxis ax, ay;
  if (!dazo::BuildFilterAxis(&ax, src.m_nWidth, static_cast<int>(W), mx ? static_cast<int>(W) - r.right : r.left, cw,
                             mx) ||
      !dazo::BuildFilterAxis(&ay, src.m_nHeight, static_cast<int>(H), my ? static_cast<int>(H) - r.bottom : r.top, ch,
                             false))
    return nullptr;
  std::unique_ptr<CCA_Dib, DibFree> out(new CCA_Dib);
  if (!out || !dazo::CreateUnfilled(out.get(), cw, ch, static_cast<CA_DibFormat>(format))) return nullptr;
  // The pass that filters fewer rows along x goes first: shrinking rows
  // first would run the gather-heavy horizontal pass over every source row,
  // enlarging them first runs it over each source row once instead of over
  // every output row.
  bool ok = H < src.m_nHeight ? StretchVerticalFirst(rows, ax, ay, *out, my, k)
                              : StretchHorizontalFirst(rows, ax, ay, *out, my, k);
  return ok ? out.release() : nullptr;
}

CCA_Dib* CCA_Dib::StretchTo(int width, int height, const CCA_Rect* clip) const {
  return dazo::StretchDib(*this, width, height, clip, dazo::ResampleKernelsBest());
}

int CCA_Dib::ScaledSize(int width, int height, float sx, float sy, int* w, int* h) {
  if (!std::isfinite(sx) || !std::isfinite(sy)) return 0;
  // int times float is exact in double; std::round rounds halves away from
  // zero.
  const double W = std::round(static_cast<double>(width) * sx);
  const double H = std::round(static_cast<double>(height) * sy);
  if (W == 0 || H == 0 || std::fabs(W) > kMaxSide || std::fabs(H) > kMaxSide) return 0;
  *w = static_cast<int>(W);
  *h = static_cast<int>(H);
  return 1;
}

CCA_Dib* CCA_Dib::Scale(float sx, float sy, const CCA_Rect* clip) const {
  int w, h;
  if (!IsValid() || !ScaledSize(m_nWidth, m_nHeight, sx, sy, &w, &h)) return nullptr;
  return StretchTo(w, h, clip);
}
