// Resampling machinery behind CCA_Dib::StretchTo, Scale and TransformTo:
// per-axis filter tables, the working pixel forms, and the row kernels in a
// scalar reference form and, on x86-64, SSE2 and AVX2 forms that must equal
// it bit for bit.
//
// Working pixels. Colour bitmaps are filtered as 4 bytes B, G, R, A with
// premultiplied alpha (format 6 carries its X byte along and the result
// overwrites it; formats 5, 1 and 4 are widened to that form row by row);
// masks as one coverage byte. Filtering straight alpha would let the colour
// of transparent pixels bleed into their neighbours as dark fringes.
//
// Fixed point. Filter weights of one output position are 14-bit (they sum to
// exactly 1 << 14, so a constant input stays exactly constant). The first
// pass of a stretch keeps 7 fractional bits: intermediate values are
// value * 128 rounded, at most 255 * 128 = 32640, which fits a signed 16-bit
// lane, so both passes run on pmaddwd without widening. Every rounding is
// "add half, shift right", monotone in its input; with non-negative weights a
// premultiplied colour therefore never ends up above its alpha.
//
// TransformTo. A result pixel is the bilinear sample at its centre's
// inverse-mapped position, taps clamped to the image (the edge pixels
// repeated), times the fraction of the pixel that the image's own
// parallelogram (the rectangle (0, 0) to (width, height) mapped by the
// matrix) covers, quantised to a byte that is exactly 255 wherever the pixel
// lies wholly inside. Sampling against a transparent surround instead would
// fade every enlarged image over one source pixel at its edges, and a page
// of one-pixel image masks would come out striped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/div255_p.h"
#include "contract/CA_Memory.h"
#include "contract/CCA_Dib.h"

namespace dazo {

constexpr int kResampleWeightBits = 14;
constexpr int kResampleWeightOne = 1 << kResampleWeightBits;
constexpr int kResampleMidBits = 7;
// Shift and rounding term from a weighted sum of bytes to the intermediate
// form, and from a weighted sum of intermediate values back to bytes.
constexpr int kResampleMidShift = kResampleWeightBits - kResampleMidBits;  // 7
constexpr int kResampleOutShift = kResampleWeightBits + kResampleMidBits;  // 21

// Bilinear sampling of TransformTo: 7-bit fractions of a pixel, the two
// 1-D weights (128 - f, f) multiply to 14 bits.
constexpr int kSampleFracBits = 7;
constexpr int kSampleOne = 1 << kSampleFracBits;
// Sample positions are 32.32 fixed point.
constexpr int kSamplePosBits = 32;

// Rows a vertical pass gathers at once (n <= this in the vertical kernels).
constexpr int kResampleMaxGather = 16;

#if defined(__GNUC__) || defined(__clang__)
#define DAZO_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define DAZO_ALWAYS_INLINE inline
#endif

// A buffer from the base library's allocator; null after a failed Allocate,
// so that every caller can turn an allocation failure into a null result.
template <class T>
class Scratch {
 public:
  Scratch() = default;
  ~Scratch() { CA_FreeMemory(p_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  bool Allocate(size_t count) {
    CA_FreeMemory(p_);
    p_ = nullptr;
    if (count == 0) count = 1;
    if (count > SIZE_MAX / sizeof(T)) return false;
    p_ = static_cast<T*>(CA_AllocMemory(count * sizeof(T)));
    return p_ != nullptr;
  }
  // Always inlined, so that no out-of-line copy exists: the files built with
  // -mavx2 call them, and members cannot be given internal linkage
  // (cmake/DazoSimd.cmake).
  DAZO_ALWAYS_INLINE T* get() const { return p_; }
  DAZO_ALWAYS_INLINE T& operator[](size_t i) const { return p_[i]; }

 private:
  T* p_ = nullptr;
};

// The filter of one axis for a run of output positions. Entry k reads source
// positions start[k] .. start[k] + taps - 1 with weights[k * taps ..]; unused
// taps have weight 0. Every entry lies inside the source (start + taps <= the
// source length), so kernels may read all taps without bounds tests.
struct FilterAxis {
  int count = 0;
  int taps = 0;
  int lo = 0, hi = 0;  // source positions any entry reads: [lo, hi)
  Scratch<int32_t> start;
  Scratch<int16_t> weights;
  // The same weights as the vector kernels take them: for entry k and tap
  // pair p (taps 2p and 2p + 1, the second 0 past the last tap), the two
  // 16-bit weights as one 32-bit word, repeated four times, at
  // pairLanes[(k * Pairs() + p) * 4]. One 16-byte load then replaces a
  // broadcast per pair and output pixel.
  Scratch<int32_t> pairLanes;
  DAZO_ALWAYS_INLINE int Pairs() const { return (taps + 1) / 2; }
  DAZO_ALWAYS_INLINE const int32_t* PairLanes(int k) const { return pairLanes.get() + static_cast<size_t>(k) * Pairs() * 4; }
};

// Entries for the unmirrored output positions first .. first + count - 1 of
// a stretch from srcLen to dstLen (both > 0), in that order or, when
// reversed, from the last to the first. Enlarging (dstLen > srcLen):
// bilinear on pixel centres, edges clamped; otherwise the box filter over the
// covered source pixels. false when memory runs out.
bool BuildFilterAxis(FilterAxis* axis, int srcLen, int dstLen, int first, int count, bool reversed);
// Subtracts `by` from every start (rows handed to the kernels begin at lo).
void RebaseFilterAxis(FilterAxis* axis, int by);

// Inputs of the bilinear sampler: an image, pixel (x, y) at bits + y *
// pitch + x * channels. Taps outside the image repeat its edge pixels (a
// tap's column is clamped to [0, width - 1], its row to [0, height - 1]):
// how far the image reaches is the coverage's business, not the filter's,
// so the filter must not fade the edge towards a transparent surround.
//
// form says what a colour tap's 4 bytes are: already the working form
// (premultiplied), format 7's straight alpha (premultiplied per tap, as
// PremultiplyRowScalar would), or format 6's pixel whose fourth byte
// reads as 255. Sampling format 6 and 7 bitmaps in place saves the
// premultiplied copy of the whole source, most of which a clipped or
// rotated result never reads; a tap of alpha 255 needs no work in either
// form. Masks are always kWorking.
enum class TapForm : uint8_t { kWorking, kStraight, kOpaqueX };

struct SampleImage {
  const uint8_t* bits;
  int64_t pitch;
  int width, height;
  TapForm form;
  // Bytes from a sample's first tap to the first tap of the same sample a
  // few result rows further on, where the interior kernels may prefetch; 0
  // for none. Only a hint: the address need not lie in the image.
  int64_t ahead = 0;
};

// The row kernels. Counts are pixels for the C4/C1 kernels and elements for
// the flat vertical ones.
struct ResampleKernels {
  // Straight to premultiplied and back, B, G, R, A pixels. premultiply:
  // c * a / 255 rounded to nearest; unpremultiply: min(255, round(p * 255 /
  // a)), all zero for a = 0. dst may equal src.
  void (*premultiply)(uint8_t* dst, const uint8_t* src, int count);
  void (*unpremultiply)(uint8_t* dst, const uint8_t* src, int count);
  // Horizontal passes, one output pixel per axis entry: bytes to the
  // intermediate form, and the intermediate form to bytes.
  void (*hBytesC4)(int16_t* out, const uint8_t* in, const FilterAxis& axis);
  void (*hBytesC1)(int16_t* out, const uint8_t* in, const FilterAxis& axis);
  void (*hMidC4)(uint8_t* out, const int16_t* in, const FilterAxis& axis);
  void (*hMidC1)(uint8_t* out, const int16_t* in, const FilterAxis& axis);
  // Vertical passes over n rows of count elements with weights w[0 .. n):
  // sum = (accIn ? accIn[i] : 0) + sum of w[j] * rows[j][i]; stored whole in
  // accOut when it is not null (a window split into chunks), otherwise
  // rounded into out. accIn may equal accOut.
  void (*vBytes)(int16_t* out, const uint8_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
                 int32_t* accOut, int count);
  // vBytes over rows of straight-alpha B, G, R, A pixels, premultiplied on
  // the way in (count a multiple of 4): a shrink of a format-7 bitmap reads
  // its rows once, from memory, instead of once to premultiply and again to
  // filter.
  void (*vStraight)(int16_t* out, const uint8_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
                    int32_t* accOut, int count);
  void (*vMid)(uint8_t* out, const int16_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
               int32_t* accOut, int count);
};

const ResampleKernels& ResampleKernelsScalar();
// The fastest set this processor runs: AVX2, else SSE2 on x86-64, else the
// scalar one. All give the same results.
const ResampleKernels& ResampleKernelsBest();

// Scalar kernels, exposed so that the SSE2 set can fall back to them for the
// forms it does not speed up.
void PremultiplyRowScalar(uint8_t* dst, const uint8_t* src, int count);
void UnpremultiplyRowScalar(uint8_t* dst, const uint8_t* src, int count);
void VBytesScalar(int16_t* out, const uint8_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
                  int32_t* accOut, int count);
void VStraightScalar(int16_t* out, const uint8_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
                     int32_t* accOut, int count);
void VMidScalar(uint8_t* out, const int16_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
                int32_t* accOut, int count);
void HBytesC1Scalar(int16_t* out, const uint8_t* in, const FilterAxis& axis);
void HMidC1Scalar(uint8_t* out, const int16_t* in, const FilterAxis& axis);

// A byte scaled by a coverage or alpha byte, rounded to nearest, is
// common/div255_p.h's MulDiv255Round (exact there for every pair of bytes,
// and the same in 16-bit SIMD lanes; a of 255 gives c back, so wholly
// covered pixels keep their sample).

// TransformTo's bilinear sampler with the edge taps repeated: count samples
// starting at the 32.32 position (u, v), stepping by (du, dv), in
// pixel-index units (pixel centres at integers): the first tap is
// (floor(u), floor(v)), and every tap is clamped to the image. The result
// is premultiplied whatever the image's tap form. Positions step in
// unsigned arithmetic: a lone sample may come with a step whose multiples
// leave the 64-bit range, and the wrapped value is not used.
void SampleClampedC4(uint8_t* out, int count, const SampleImage& img, int64_t u, int64_t v, int64_t du, int64_t dv);
void SampleClampedC1(uint8_t* out, int count, const SampleImage& img, int64_t u, int64_t v, int64_t du, int64_t dv);

// How much of a result pixel the image's parallelogram covers, along one
// source axis. Over the pixel square the source coordinate is c + p s + q t,
// s and t uniform in [-1/2, 1/2] (p, q: the inverse matrix's coefficients of
// device x and y for that coordinate; c: its value at the pixel centre), and
// the image spans [0, len] of it. The fraction of the square inside is
// F(len - c) - F(-c), F the distribution function of p s + q t, a sum of
// two uniforms: quadratic, linear, quadratic (linear alone when q or p is
// 0, an axis-aligned image). TransformTo multiplies the fractions of the
// two axes: exact for axis-aligned images and along the edges of rotated
// ones, close at their corners.
struct SlabCover {
  double len = 0;
  double a = 0, b = 0;  // the half-widths of the two uniforms, a >= b
  double r = 0;         // a + b: how far from c the square reaches
  SlabCover() = default;
  SlabCover(double p, double q, double length);
  // The square lies wholly inside: Of gives exactly 1. Each comparison, as
  // evaluated in floating point, is monotone in c, so the c where it holds
  // form one interval: along a row, where c moves one way, the wholly
  // covered pixels are one run.
  bool Full(double c) const { return c - r >= 0 && c + r <= len; }
  // The square lies wholly outside: Of gives exactly 0.
  bool None(double c) const { return c + r <= 0 || c - r >= len; }
  double Of(double c) const;
};

// TransformTo's interior: samples of a row whose four taps all lie inside
// the image proper (first tap 0 .. width - 2, 0 .. height - 2), which is
// nearly every sample of a large result. There the kernels read taps
// without a test; the samples near the edges, and those the image does not
// wholly cover, go to SampleClampedC4 / C1 and the coverage.
//
// Of count samples from (u, v) stepping (du, dv), the interior ones are
// exactly [*first, *end): the first taps move linearly along a row, so the
// samples with taps inside are one run. Empty runs give *first == *end.
void SampleInteriorRun(const SampleImage& img, int count, int64_t u, int64_t v, int64_t du, int64_t dv, int* first,
                       int* end);
// count interior samples (every tap inside the image, as above), the same
// bytes SampleClampedC4 / C1 would write. The C4 forms return true when
// every tap had alpha 255: the samples are then opaque (weights sum to
// exactly one), and unpremultiplying them would change nothing.
using InteriorC4Fn = bool (*)(uint8_t* out, int count, const SampleImage& img, int64_t u, int64_t v, int64_t du,
                              int64_t dv);
using InteriorC1Fn = void (*)(uint8_t* out, int count, const SampleImage& img, int64_t u, int64_t v, int64_t du,
                              int64_t dv);
struct InteriorKernels {
  InteriorC4Fn c4;
  InteriorC1Fn c1;
};
bool SampleInteriorC4Scalar(uint8_t* out, int count, const SampleImage& img, int64_t u, int64_t v, int64_t du,
                            int64_t dv);
void SampleInteriorC1Scalar(uint8_t* out, int count, const SampleImage& img, int64_t u, int64_t v, int64_t du,
                            int64_t dv);
#if defined(__SSE2__)
#define DAZO_RESAMPLE_HAVE_SSE2 1
const ResampleKernels& ResampleKernelsSse2();
bool SampleInteriorC4Sse2(uint8_t* out, int count, const SampleImage& img, int64_t u, int64_t v, int64_t du,
                          int64_t dv);
#endif

// Create without zeroing the pixels, for results whose every pixel is
// written next (the row padding is zeroed). 0 as Create.
int CreateUnfilled(CCA_Dib* dib, int width, int height, CA_DibFormat format);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The AVX2 set (the stretch passes in AVX2, the rest SSE2), built with
// -mavx2 in its own file. Call only where dazo::CpuTierOfProcessor()
// (common/cpu.h) reports AVX2.
#define DAZO_RESAMPLE_HAVE_AVX2 1
const ResampleKernels& ResampleKernelsAvx2Table();
// Built with -mavx2 in dib_transform_avx2.cpp.
bool SampleInteriorC4Avx2(uint8_t* out, int count, const SampleImage& img, int64_t u, int64_t v, int64_t du,
                          int64_t dv);
#endif

// The interior kernels that go with a kernel set: the scalar ones with the
// scalar set, the SSE2 or AVX2 ones with theirs.
const InteriorKernels& InteriorKernelsFor(const ResampleKernels& k);

// Whether every alpha byte of count B, G, R, A pixels is 255.
bool RowOpaque(const uint8_t* px, int count);

// The operations with an explicit kernel set, so that tests can run the
// scalar and the SSE2 forms side by side.
CCA_Dib* StretchDib(const CCA_Dib& src, int width, int height, const CCA_Rect* clip, const ResampleKernels& k);
// Where the bitmap handed to a transform sits: its pixels are the window at
// (x, y) of a fullWidth x fullHeight image (TransformWindowTo).
struct TransformWindow {
  int fullWidth, fullHeight;
  int x, y;
};
// TransformTo, or with window TransformWindowTo (null: the bitmap is the
// whole image).
CCA_Dib* TransformDib(const CCA_Dib& src, const CCA_Matrix* matrix, CCA_Point& origin, const CCA_Rect* clip,
                      const ResampleKernels& k, const TransformWindow* window = nullptr);
// TransformTo the plain way, the reference the fast one is tested against:
// the whole source copied into a premultiplied image, every pixel of the
// result's box sampled by the scalar clamped sampler and scaled by its
// coverage, and every row unpremultiplied by the scalar kernel.
CCA_Dib* TransformDibReference(const CCA_Dib& src, const CCA_Matrix* matrix, CCA_Point& origin, const CCA_Rect* clip);

// Source rows in the working form: 4 premultiplied bytes per pixel for
// colour formats, one coverage byte for masks. Row returns the pixels of
// columns [lo, hi) of row y, either written into scratch (room for hi - lo
// working pixels) or, where the bitmap's own bytes already are the working
// form, straight from the bitmap.
class WorkingRows {
 public:
  // opaqueX: format 6's fourth byte must read as alpha 255 (a stretch does
  // not care: its result overwrites that byte).
  bool Init(const CCA_Dib& src, bool opaqueX, const ResampleKernels& k);
  int Channels() const { return channels_; }
  // Whether Row may hand out the bitmap's own bytes for every row, so that
  // no scratch rows are needed.
  bool Direct() const { return direct_; }
  // Format 7: rows may go to the filter in straight alpha, for a kernel that
  // premultiplies as it reads (vStraight); then Row is not needed.
  bool Straight() const { return src_->m_Format == CA_DIB_ARGB32; }
  const uint8_t* StraightRow(int y, int lo) const { return src_->GetScanline(y) + static_cast<int64_t>(lo) * 4; }
  const uint8_t* Row(int y, int lo, int hi, uint8_t* scratch) const;

 private:
  const CCA_Dib* src_ = nullptr;
  const ResampleKernels* k_ = nullptr;
  int channels_ = 4;
  bool direct_ = false;
  bool opaqueX_ = false;
  uint32_t palette_[256] = {};  // premultiplied entries, as stored little-endian
};

}  // namespace dazo
