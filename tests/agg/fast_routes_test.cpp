// The raster device's fast routes against its general ones, byte for byte:
// the dense coverage accumulator against AGG's cell list, text mapped
// straight into the outline against the combined text path, and blend-mode
// fills composed from their coverage against the temporary bitmap and
// SetDIBits. Each scene is drawn twice, on a device with every fast route
// and on one with none, and the bitmaps must be equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "agg_scratch_p.h"
#include "blend/comp_op.h"
#include "blend/comp_op_p.h"
#include "blend/comp_op_solid_p.h"
#include "contract/CCA_FcFontMapper.h"
#include "fuzz/fuzz_common.h"
#include "raster/dense_cells_p.h"
#include "raster/mask_sink_p.h"
#include "raster/sweep_p.h"
#include "support/fake_font.h"
#include "support/test_util.h"

// The device's internal routes, reached through its friend declaration.
struct CCA_AggDeviceRoutes {
  static void Set(CCA_AggDevice& d, bool fast) {
    CCA_AggScratch* s = d.GetScratch();
    s->ctx.denseCells = fast;
    s->directText = fast;
    s->directBlend = fast;
  }
  static void Dense(CCA_AggDevice& d, bool on) { d.GetScratch()->ctx.denseCells = on; }
  static void Text(CCA_AggDevice& d, bool on) { d.GetScratch()->directText = on; }
  static void Blend(CCA_AggDevice& d, bool on) { d.GetScratch()->directBlend = on; }
};

namespace {

// A splitmix generator: the scenes are the same on every run.
class Rng {
 public:
  explicit Rng(uint64_t seed) : m_State(seed) {}
  uint64_t Next() {
    uint64_t z = (m_State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  bool Chance(int percent) { return Int(0, 99) < percent; }
  float F(double lo, double hi) { return static_cast<float>(Uniform(lo, hi)); }

 private:
  uint64_t m_State;
};

// Two devices over identical bitmaps, one on the fast routes, one on the
// general ones.
struct Pair {
  CCA_AggDevice fast, plain;
  Pair(int w, int h, CA_DibFormat format, unsigned int color) : fast(w, h, format, color), plain(w, h, format, color) {
    CCA_AggDeviceRoutes::Set(fast, true);
    CCA_AggDeviceRoutes::Set(plain, false);
  }
  bool Same() const {
    const CCA_Dib* a = fast.m_pBitmap;
    const CCA_Dib* b = plain.m_pBitmap;
    if (!a || !b) return a == b;
    const size_t row = static_cast<size_t>(a->m_nWidth) * static_cast<size_t>(a->m_nBpp) / 8;
    for (int y = 0; y < a->m_nHeight; ++y)
      if (std::memcmp(a->GetScanline(y), b->GetScanline(y), row) != 0) return false;
    return true;
  }
  // The first differing pixel, for the failure message.
  std::string FirstDifference() const {
    const CCA_Dib* a = fast.m_pBitmap;
    const CCA_Dib* b = plain.m_pBitmap;
    for (int y = 0; y < a->m_nHeight; ++y)
      for (int x = 0; x < a->m_nWidth; ++x)
        if (a->GetPixel(x, y) != b->GetPixel(x, y)) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "(%d, %d): fast %08X, plain %08X", x, y, a->GetPixel(x, y), b->GetPixel(x, y));
          return buf;
        }
    return "none";
  }
};

float Coord(Rng& r, int w, int h, bool x) {
  const int side = x ? w : h;
  if (r.Chance(4)) return r.F(-1e12, 1e12);
  if (r.Chance(6)) return r.F(-3.0 * side, 4.0 * side);
  return r.F(-4, side + 4);
}

// A path of random pieces: polygons, quadratic and cubic curves, arcs and
// rectangles, some closed, some overlapping, small and large.
CCA_Path RandomPath(Rng& r, int w, int h) {
  CCA_Path p;
  const int subpaths = r.Chance(20) ? r.Int(8, 40) : r.Int(1, 3);
  const bool small = r.Chance(60);
  for (int s = 0; s < subpaths; ++s) {
    float cx = Coord(r, w, h, true), cy = Coord(r, w, h, false);
    const float reach = small ? r.F(0.2, 24) : r.F(1, w + h);
    auto pt = [&](float& x, float& y) {
      x = cx + r.F(-reach, reach);
      y = cy + r.F(-reach, reach);
    };
    if (r.Chance(15)) {
      float x0, y0;
      pt(x0, y0);
      p.AppendRect(x0, y0, x0 + r.F(-reach, reach), y0 + r.F(-reach, reach));
      continue;
    }
    float x, y;
    pt(x, y);
    p.MoveTo(x, y);
    const int pieces = r.Int(1, 9);
    for (int k = 0; k < pieces; ++k) {
      float x1, y1, x2, y2, x3, y3;
      pt(x1, y1);
      pt(x2, y2);
      pt(x3, y3);
      switch (r.Int(0, 5)) {
        case 0:
        case 1:
          p.LineTo(x1, y1);
          break;
        case 2:
          p.QuadTo(x1, y1, x2, y2);
          break;
        case 3:
          p.CubicTo(x1, y1, x2, y2, x3, y3);
          break;
        case 4:
          p.ArcTo(r.F(0, reach), r.F(0, reach), r.F(-7, 7), r.Int(0, 1), r.Int(0, 1), x1, y1);
          break;
        default:
          p.LineTo(x1, y1);
          p.LineTo(x2, y2);
          break;
      }
      // A close bit inside a subpath: the outline goes back to its start
      // and carries on from there.
      if (r.Chance(8)) p.Close();
    }
    if (r.Chance(50)) p.Close();
  }
  return p;
}

CCA_Matrix RandomMatrix(Rng& r) {
  switch (r.Int(0, 5)) {
    case 0:
      return CCA_Matrix(r.F(0.2, 3), 0, 0, r.F(0.2, 3), r.F(-20, 20), r.F(-20, 20));
    case 1: {
      const double a = r.Uniform(0, 6.3), s = r.Uniform(0.3, 2.5);
      return CCA_Matrix(static_cast<float>(s * std::cos(a)), static_cast<float>(s * std::sin(a)),
                        static_cast<float>(-s * std::sin(a)), static_cast<float>(s * std::cos(a)), r.F(-30, 60),
                        r.F(-30, 60));
    }
    case 2:
      return CCA_Matrix(1, r.F(-1, 1), r.F(-1, 1), 1, r.F(-10, 10), r.F(-10, 10));
    case 3:
      return CCA_Matrix(0, 1, -1, 0, r.F(0, 80), r.F(-10, 10));
    case 4:
      return CCA_Matrix(r.F(-4, 4), r.F(-4, 4), r.F(-4, 4), r.F(-4, 4), r.F(-1e6, 1e6), r.F(-50, 50));
    default:
      return CCA_Matrix(1, 0, 0, 1, r.F(-0.5, 0.5), r.F(-0.5, 0.5));
  }
}

void RandomState(Rng& r, CCA_GraphState& st) {
  st.m_fLineWidth = r.Chance(20) ? r.F(0, 0.8) : r.F(0.5, 12);
  st.m_nLineCap = r.Int(0, 2);
  st.m_nLineJoin = r.Int(0, 2);
  st.m_fMiterLimit = r.F(1, 12);
  if (r.Chance(35)) {
    const int n = r.Int(1, 5);
    for (int i = 0; i < n; ++i) st.m_DashArray.Add(r.F(0.2, 9));
    st.m_fDashPhase = r.F(-10, 10);
  }
}

unsigned int RandomColor(Rng& r) {
  const unsigned int alpha = r.Chance(40) ? 0xFF : r.Chance(10) ? 0 : static_cast<unsigned int>(r.Int(1, 254));
  return (alpha << 24) | (static_cast<unsigned int>(r.Next()) & 0xFFFFFF);
}

void RandomClip(Rng& r, Pair& pair, int w, int h) {
  const int kind = r.Int(0, 9);
  if (kind < 4) return;
  if (kind < 7) {
    CCA_GRect rect(r.F(-5, w), r.F(-5, h), 0, 0);
    rect.right = rect.left + r.F(1, w + 5);
    rect.bottom = rect.top + r.F(1, h + 5);
    pair.fast.SetClip_Rect(&rect);
    pair.plain.SetClip_Rect(&rect);
    return;
  }
  // A mask clip from a path.
  CCA_Path p = RandomPath(r, w, h);
  const CA_FillMode mode = r.Chance(50) ? CA_FILL_WINDING : CA_FILL_EVENODD;
  if (kind < 9) {
    pair.fast.SetClip_PathFill(&p, nullptr, mode);
    pair.plain.SetClip_PathFill(&p, nullptr, mode);
  } else {
    CCA_GraphState st;
    RandomState(r, st);
    st.m_fLineWidth += 4;
    pair.fast.SetClip_PathStroke(&p, nullptr, &st);
    pair.plain.SetClip_PathStroke(&p, nullptr, &st);
  }
}

struct DeviceKind {
  int w, h;
  CA_DibFormat format;
  unsigned int color;
};

DeviceKind RandomDevice(Rng& r) {
  static const CA_DibFormat kFormats[] = {CA_DIB_1BPP_PAL, CA_DIB_1BPP_MASK, CA_DIB_8BPP_MASK, CA_DIB_8BPP_PAL,
                                          CA_DIB_RGB24,    CA_DIB_RGB32,     CA_DIB_ARGB32};
  DeviceKind d;
  const int size = r.Int(0, 9);
  if (size == 0) {
    d.w = 40000;
    d.h = 2;
  } else if (size < 3) {
    d.w = r.Int(1, 12);
    d.h = r.Int(1, 12);
  } else {
    d.w = r.Int(16, 300);
    d.h = r.Int(16, 200);
  }
  d.format = r.Chance(50) ? CA_DIB_ARGB32 : kFormats[r.Int(0, 6)];
  d.color = r.Chance(30) ? static_cast<unsigned int>(r.Next()) : 0xFF000000u | static_cast<unsigned int>(r.Next());
  return d;
}

// Random drawing on both devices; `blend` allows blend modes, `strokes`
// stroke passes.
void DrawRandom(Rng& r, Pair& pair, int w, int h, bool blend) {
  CCA_Path p = RandomPath(r, w, h);
  CCA_Matrix m = RandomMatrix(r);
  const CCA_Matrix* mp = r.Chance(40) ? nullptr : &m;
  CCA_GraphState st;
  RandomState(r, st);
  const CCA_GraphState* sp = r.Chance(50) ? &st : nullptr;
  const unsigned int fill = RandomColor(r), stroke = RandomColor(r);
  const CA_FillMode mode = r.Chance(50) ? CA_FILL_WINDING : CA_FILL_EVENODD;
  const CA_BlendMode bm = blend && r.Chance(60) ? static_cast<CA_BlendMode>(r.Int(0, 31)) : CA_BLEND_NORMAL;
  const int isText = r.Chance(30);
  const int a = pair.fast.DrawPath(&p, mp, sp, fill, stroke, mode, bm, isText);
  const int b = pair.plain.DrawPath(&p, mp, sp, fill, stroke, mode, bm, isText);
  EXPECT_EQ(a, b);
}

TEST(FastRoutes, RandomScenesEqualTheGeneralRoutes) {
  Rng r(20260101);
  for (int scene = 0; scene < 600; ++scene) {
    const DeviceKind d = RandomDevice(r);
    Pair pair(d.w, d.h, d.format, d.color);
    ASSERT_TRUE(pair.fast.GetBitmap());
    RandomClip(r, pair, d.w, d.h);
    const int draws = r.Int(1, 4);
    for (int k = 0; k < draws; ++k) DrawRandom(r, pair, d.w, d.h, true);
    ASSERT_TRUE(pair.Same()) << "scene " << scene << ": " << d.w << "x" << d.h << " format " << d.format
                             << ", first difference " << pair.FirstDifference();
  }
}

// ---- the dense accumulator against the cell list ---------------------------

// Coverage as a sink sees it, row by row into a bitmap-sized byte array (the
// last write wins, as a pixel is written at most once per sweep); `rows`
// says whether it takes rows from the dense accumulator.
class CoverageSink : public dazo::SweepSink {
 public:
  CoverageSink(int w, int h, bool rows) : m_W(w), m_H(h), m_Rows(rows), cov(static_cast<size_t>(w) * h, 0) {}
  void Sweep(dazo::Rasterizer& ras, dazo::Scanline& sl) override {
    if (!ras.rewind_scanlines()) return;
    sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(sl)) {
      unsigned spans = sl.num_spans();
      auto span = sl.begin();
      for (;;) {
        Put(sl.y(), span->x, span->len, span->covers);
        if (--spans == 0) break;
        ++span;
      }
    }
  }
  bool TakesRows() const override { return m_Rows; }
  void Row(int y, int x, int len, const uint8_t* covers) override {
    ++rowsSeen;
    Put(y, x, len, covers);
  }
  void Put(int y, int x, int len, const uint8_t* covers) {
    for (int i = 0; i < len; ++i) {
      const int px = x + i;
      if (covers[i] == 0) continue;
      // Coverage outside the bitmap is a fault of the sweep: kept in count.
      if (px < 0 || px >= m_W || y < 0 || y >= m_H) {
        ++outside;
        continue;
      }
      cov[static_cast<size_t>(y) * m_W + px] = covers[i];
    }
  }
  int m_W, m_H;
  bool m_Rows;
  std::vector<uint8_t> cov;
  int rowsSeen = 0, outside = 0;
};

// Outlines that stress the accumulator's arithmetic and its box: polygons
// wound either way over each other, edges on the clip box's edges and on
// pixel boundaries, slivers, points far beyond the box (saturated by the
// conversion), many subpaths (the grouped sweep), long thin strokes.
dazo::VertexList RandomOutline(Rng& r, int w, int h) {
  dazo::VertexList v;
  const int subpaths = r.Chance(25) ? r.Int(8, 300) : r.Int(1, 4);
  for (int s = 0; s < subpaths; ++s) {
    const double cx = r.Uniform(-10, w + 10), cy = r.Uniform(-10, h + 10);
    const double reach = r.Chance(70) ? r.Uniform(0.05, 12) : r.Uniform(1, 2.0 * (w + h));
    const int n = r.Int(3, 12);
    for (int k = 0; k < n; ++k) {
      double x = cx + r.Uniform(-reach, reach), y = cy + r.Uniform(-reach, reach);
      switch (r.Int(0, 9)) {
        case 0: x = std::floor(x); break;               // on a pixel boundary
        case 1: y = std::floor(y); break;
        case 2: x = r.Chance(50) ? 0 : w; break;        // on the clip box's edges
        case 3: y = r.Chance(50) ? 0 : h; break;
        case 4: x = r.Uniform(-1e12, 1e12); break;      // saturated
        case 5: y = x + r.Uniform(-0.01, 0.01); break;  // slivers along a diagonal
        default: break;
      }
      v.add(x, y, k == 0 ? agg::path_cmd_move_to : agg::path_cmd_line_to);
    }
    if (r.Chance(60)) v.close_polygon();
  }
  return v;
}

TEST(DenseCells, GammaTablesAreTheRasterizersOwn) {
  for (dazo::GammaKind kind : {dazo::kGammaIdentity, dazo::kGammaRectThreshold}) {
    dazo::RasterContext ctx;
    CoverageSink sink(4, 4, false);
    dazo::VertexList none;
    none.add(0, 0, agg::path_cmd_move_to);
    dazo::RasterizeWhole(ctx, none, CCA_Rect(0, 0, 4, 4), false, kind, sink);  // loads the table
    uint8_t table[256];
    dazo::BuildGammaTable(kind, table);
    for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(table[i], ctx.ras.apply_gamma(i)) << "kind " << kind << " entry " << i;
  }
}

// The sweeps a device makes, on outlines no path would give, through both
// sinks' paths: every pixel's coverage from the dense arrays must be the
// sorted cells', under both rules and both gamma tables, in small and large
// clip boxes (and the grouped sweep of many subpaths).
TEST(DenseCells, CoverageEqualsTheCellListOverRandomOutlines) {
  Rng r(77);
  int denseRows = 0;
  for (int iter = 0; iter < 1500; ++iter) {
    const int w = r.Chance(20) ? r.Int(200, 700) : r.Int(1, 60), h = r.Chance(20) ? r.Int(100, 400) : r.Int(1, 60);
    const CCA_Rect clip = r.Chance(30) ? CCA_Rect(r.Int(0, w / 2), r.Int(0, h / 2), w - r.Int(0, w / 3), h - r.Int(0, h / 3))
                                       : CCA_Rect(0, 0, w, h);
    if (clip.IsEmpty()) continue;
    const dazo::VertexList verts = RandomOutline(r, w, h);
    const bool evenOdd = r.Chance(50);
    const dazo::GammaKind gamma = r.Chance(20) ? dazo::kGammaRectThreshold : dazo::kGammaIdentity;
    CoverageSink dense(w, h, true), cells(w, h, false);
    dazo::RasterContext a, b;
    dazo::RasterizeVertices(a, verts, clip, evenOdd, gamma, dense);
    dazo::RasterizeVertices(b, verts, clip, evenOdd, gamma, cells);
    ASSERT_EQ(dense.cov, cells.cov) << "iteration " << iter << ", " << w << "x" << h << ", " << verts.v.size()
                                    << " vertices, even-odd " << evenOdd;
    EXPECT_EQ(dense.outside, 0);
    EXPECT_EQ(cells.outside, 0);
    denseRows += dense.rowsSeen;
  }
  EXPECT_GT(denseRows, 10000) << "the dense accumulator took most shapes";
}

// The mask sweep of the clip operations takes rows too.
TEST(DenseCells, MasksEqualTheCellList) {
  Rng r(5150);
  for (int iter = 0; iter < 300; ++iter) {
    const int w = r.Int(1, 120), h = r.Int(1, 90);
    const dazo::VertexList verts = RandomOutline(r, w, h);
    const CCA_Rect box(r.Int(-5, w / 2), r.Int(-5, h / 2), w + r.Int(-w / 2, 5), h + r.Int(-h / 2, 5));
    if (box.IsEmpty()) continue;
    const bool evenOdd = r.Chance(50);
    dazo::RasterContext a, b;
    b.denseCells = false;
    DibPtr ma(dazo::RasterizeToMask(a, verts, box, CCA_Rect(0, 0, w, h), evenOdd));
    DibPtr mb(dazo::RasterizeToMask(b, verts, box, CCA_Rect(0, 0, w, h), evenOdd));
    ASSERT_TRUE(ma && mb);
    for (int y = 0; y < ma->m_nHeight; ++y)
      ASSERT_EQ(std::memcmp(ma->GetScanline(y), mb->GetScanline(y), static_cast<size_t>(ma->m_nWidth)), 0)
          << "iteration " << iter << " row " << y;
  }
}

// A box that misses some of the shape's cells hands nothing over and
// leaves its arrays clean: the caller sweeps the cell list, and the next
// shape in the same arrays gets its own coverage only.
TEST(DenseCells, ACellOutsideTheBoxLeavesTheShapeToTheCellList) {
  dazo::DenseCells d;
  const CCA_Rect clip(0, 0, 40, 40);
  dazo::VertexList big;
  big.add(2, 2, agg::path_cmd_move_to);
  big.add(30, 3, agg::path_cmd_line_to);
  big.add(20, 25, agg::path_cmd_line_to);
  CoverageSink sink(40, 40, true);
  d.Begin(clip, 0, 0, 10, 10, false, dazo::kGammaIdentity, true);
  d.Add(big.v.data(), big.v.size(), false);
  EXPECT_FALSE(d.Finish(sink));
  EXPECT_EQ(sink.rowsSeen, 0);
  // The same arrays, a shape inside its box: exactly the cell list's.
  dazo::VertexList small;
  small.add(1.5, 1.25, agg::path_cmd_move_to);
  small.add(8.75, 2, agg::path_cmd_line_to);
  small.add(4, 9.5, agg::path_cmd_line_to);
  CoverageSink dense(40, 40, true), cells(40, 40, false);
  d.Begin(clip, 0, 0, 10, 10, false, dazo::kGammaIdentity, true);
  d.Add(small.v.data(), small.v.size(), false);
  ASSERT_TRUE(d.Finish(dense));
  dazo::RasterContext ctx;
  dazo::RasterizeWhole(ctx, small, clip, false, dazo::kGammaIdentity, cells);
  EXPECT_EQ(dense.cov, cells.cov);
}

// A shape whose outline was left unfinished (memory ran out between Begin
// and Finish) leaves cells and row ranges laid out for its own box: the
// next shape, in a box of another size and place, gets its own coverage
// only, and nothing is read past the arrays.
TEST(DenseCells, AShapeLeftUnfinishedDoesNotReachTheNext) {
  dazo::DenseCells d;
  const CCA_Rect clip(0, 0, 300, 300);
  dazo::VertexList wide;
  wide.add(1.5, 2.25, agg::path_cmd_move_to);
  wide.add(250.75, 3, agg::path_cmd_line_to);
  wide.add(120, 200.5, agg::path_cmd_line_to);
  d.Begin(clip, 0, 0, 255, 255, false, dazo::kGammaIdentity, true);
  d.Add(wide.v.data(), wide.v.size(), false);  // no Finish
  dazo::VertexList small;
  small.add(101.5, 101.25, agg::path_cmd_move_to);
  small.add(108.75, 102, agg::path_cmd_line_to);
  small.add(104, 109.5, agg::path_cmd_line_to);
  CoverageSink dense(300, 300, true), cells(300, 300, false);
  d.Begin(clip, 100, 100, 111, 111, true, dazo::kGammaIdentity, true);
  d.Add(small.v.data(), small.v.size(), false);
  ASSERT_TRUE(d.Finish(dense));
  dazo::RasterContext ctx;
  dazo::RasterizeWhole(ctx, small, clip, true, dazo::kGammaIdentity, cells);
  EXPECT_EQ(dense.cov, cells.cov);
}

// An outline that starts with a line-to would start where the cell list's
// clipper stood after the previous shape, which only that rasterizer knows.
TEST(DenseCells, AnOutlineWithoutAMoveToGoesToTheCellList) {
  dazo::DenseCells d;
  dazo::VertexList v;
  v.add(1, 1, agg::path_cmd_line_to);
  v.add(5, 1, agg::path_cmd_line_to);
  v.add(3, 4, agg::path_cmd_line_to);
  CoverageSink sink(8, 8, true);
  d.Begin(CCA_Rect(0, 0, 8, 8), 0, 0, 8, 8, false, dazo::kGammaIdentity, true);
  d.Add(v.v.data(), v.v.size(), false);
  EXPECT_FALSE(d.Finish(sink));
}

TEST(DenseCells, BoxLimits) {
  using dazo::DenseCells;
  EXPECT_TRUE(DenseCells::Fits(0, 0, DenseCells::kMaxWidth - 1, 0));
  EXPECT_FALSE(DenseCells::Fits(0, 0, DenseCells::kMaxWidth, 0)) << "one column too wide";
  const int rows = DenseCells::kMaxCells / 1024;
  EXPECT_TRUE(DenseCells::Fits(0, 0, 1023, rows - 1)) << "exactly the most cells";
  EXPECT_FALSE(DenseCells::Fits(0, 0, 1023, rows));
  EXPECT_TRUE(DenseCells::Fits(5, 5, 4, 4)) << "an empty box";
  EXPECT_FALSE(DenseCells::Fits(INT_MIN / 2, 0, INT_MAX / 2, 0));
}

// ---- the fuzz reproducers ---------------------------------------------------

std::string ReproducerDir() {
  std::string here = __FILE__;  // .../tests/agg/fast_routes_test.cpp
  for (int up = 0; up < 3; ++up) here = here.substr(0, here.find_last_of('/'));
  return here + "/fuzz/reproducers/fuzz_drawpath/";
}

// What fuzz_drawpath plays, on two devices at once (fast routes on one, not
// on the other): every drawing and clip operation, saves, restores and
// device copies; the bitmaps must agree after each step.
void Replay(const std::vector<uint8_t>& bytes, const std::string& name) {
  using namespace dazo_fuzz;
  Reader reader(bytes.data(), bytes.size());
  DrawCase c;
  ReadDrawCase(reader, c);
  const CA_DibFormat format = static_cast<CA_DibFormat>(c.device.format);
  std::vector<std::unique_ptr<CCA_AggDevice>> fast, plain;
  fast.emplace_back(new CCA_AggDevice(c.device.width, c.device.height, format, c.device.color));
  plain.emplace_back(new CCA_AggDevice(c.device.width, c.device.height, format, c.device.color));
  CCA_AggDeviceRoutes::Set(*fast.back(), true);
  CCA_AggDeviceRoutes::Set(*plain.back(), false);
  int step = 0;
  for (const DrawOp& op : c.ops) {
    CCA_AggDevice& f = *fast.back();
    CCA_AggDevice& p = *plain.back();
    switch (op.code) {
      case kOpDrawPath: {
        CCA_Path path;
        BuildPath(op.path, path);
        CCA_Matrix mbuf;
        const CCA_Matrix* m = BuildMatrix(op.matrix, mbuf);
        CCA_GraphState sbuf;
        const CCA_GraphState* st = BuildState(op.state, sbuf);
        const auto mode = static_cast<CA_FillMode>(op.fillMode);
        const auto blend = static_cast<CA_BlendMode>(op.blendMode);
        EXPECT_EQ(f.DrawPath(&path, m, st, op.fill, op.stroke, mode, blend, op.isText),
                  p.DrawPath(&path, m, st, op.fill, op.stroke, mode, blend, op.isText));
        break;
      }
      case kOpDrawLine:
        f.DrawLine(CCA_GPoint(op.rect.l, op.rect.t), CCA_GPoint(op.rect.r, op.rect.b), op.stroke);
        p.DrawLine(CCA_GPoint(op.rect.l, op.rect.t), CCA_GPoint(op.rect.r, op.rect.b), op.stroke);
        break;
      case kOpClipRect:
      case kOpClipPathFill:
      case kOpClipPathStroke:
        ApplyClipOp(f, op);
        ApplyClipOp(p, op);
        break;
      case kOpSave:
        f.SaveState();
        p.SaveState();
        break;
      case kOpRestore:
        f.RestoreState();
        p.RestoreState();
        break;
      case kOpCopyDevice:
        if (fast.size() < 4) {
          fast.emplace_back(new CCA_AggDevice(f));
          plain.emplace_back(new CCA_AggDevice(p));
          CCA_AggDeviceRoutes::Set(*fast.back(), true);
          CCA_AggDeviceRoutes::Set(*plain.back(), false);
        }
        break;
      default:
        break;
    }
    const CCA_Dib* a = fast.back()->m_pBitmap;
    const CCA_Dib* b = plain.back()->m_pBitmap;
    ASSERT_TRUE(a && b);
    const size_t row = static_cast<size_t>(a->m_nWidth) * static_cast<size_t>(a->m_nBpp) / 8;
    for (int y = 0; y < a->m_nHeight; ++y)
      ASSERT_EQ(std::memcmp(a->GetScanline(y), b->GetScanline(y), row), 0)
          << name << ": step " << step << " (op " << int(op.code) << "), row " << y;
    ++step;
  }
  while (!fast.empty()) fast.pop_back();  // copies first: they share the bitmap
  while (!plain.empty()) plain.pop_back();
}

// Every saved reproducer of the drawing fuzzer, the named ones (the
// hostile overlaps, dashes and huge curves the sweep has met) and any added
// since.
TEST(FastRoutes, FuzzReproducersEqualTheGeneralRoutes) {
  const char* expected[] = {"agg_area_overflow_overlapping_pieces", "agg_cover_overflow_overlapping_pieces",
                            "banded_sweep_refeeds_every_vertex", "dense_outline_slow_sweep",
                            "huge_curve_stroke_67s", "wide_round_capped_dashes_45m_vertices"};
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(ReproducerDir()))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const char* name : expected)
    ASSERT_NE(std::find(names.begin(), names.end(), name), names.end()) << "missing reproducer " << name;
  for (const std::string& name : names) {
    std::ifstream in(ReproducerDir() + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Replay(bytes, name);
    if (HasFatalFailure()) return;
  }
}

// ---- text ---------------------------------------------------------------

// A font of hand-made outlines, glyph g being outlines[g - 1]; it records
// what it is asked.
class ShapeFont : public CCA_Font {
 public:
  std::vector<CCA_Path> outlines;
  std::vector<unsigned int> asked;
  unsigned int GetGlyphIndex(unsigned int code) override { return code <= outlines.size() ? code : 0; }
  int GetGlyphAdvance(unsigned int) override { return 600; }
  CCA_Path* GetGlyphOutline(unsigned int glyph, int, int) override {
    asked.push_back(glyph);
    if (glyph == 0 || glyph > outlines.size()) return nullptr;
    return new CCA_Path(outlines[glyph - 1]);
  }
};

// Glyph-like outlines in font-size units: contours of lines and quadratic
// and cubic curves, inner contours wound the other way, close bits on some.
CCA_Path RandomGlyph(Rng& r) {
  CCA_Path p;
  const int contours = r.Int(1, 3);
  for (int c = 0; c < contours; ++c) {
    const float cx = r.F(0.1, 0.6), cy = r.F(-0.7, -0.1), rad = r.F(0.05, 0.45);
    const int n = r.Int(3, 7);
    const float dir = c % 2 ? -1.f : 1.f;
    auto at = [&](double t, float scale, float& x, float& y) {
      x = cx + scale * rad * static_cast<float>(std::cos(dir * t));
      y = cy + scale * rad * static_cast<float>(std::sin(dir * t));
    };
    float x, y;
    at(0, 1, x, y);
    p.MoveTo(x, y);
    for (int k = 1; k <= n; ++k) {
      const double t = 6.2831853 * k / n, tm = 6.2831853 * (k - 0.5) / n;
      float ex, ey, mx, my, m2x, m2y;
      at(t, 1, ex, ey);
      at(tm, r.F(0.6, 1.5), mx, my);
      at(tm + 0.3, r.F(0.6, 1.5), m2x, m2y);
      switch (r.Int(0, 2)) {
        case 0: p.LineTo(ex, ey); break;
        case 1: p.QuadTo(mx, my, ex, ey); break;
        default: p.CubicTo(mx, my, m2x, m2y, ex, ey); break;
      }
    }
    if (r.Chance(60)) p.Close();
  }
  return p;
}

// Runs of glyphs drawn by DrawNormalText with the text route and with the
// combined path: glyphs that overlap (both rules), runs under matrices,
// clip boxes and masks, every format, glyphs culled at the edges, fonts
// asked the same way.
TEST(FastRoutes, TextRunsEqualTheCombinedPath) {
  Rng r(314);
  ShapeFont font;
  for (int g = 0; g < 12; ++g) font.outlines.push_back(RandomGlyph(r));
  for (int scene = 0; scene < 300; ++scene) {
    const DeviceKind d = RandomDevice(r);
    if (d.w > 2000) continue;
    Pair pair(d.w, d.h, d.format, d.color);
    RandomClip(r, pair, d.w, d.h);
    std::vector<CA_CharInfo> run;
    const int count = r.Int(0, 60);
    const float size = r.Chance(10) ? r.F(40, 200) : r.F(3, 30);
    for (int i = 0; i < count; ++i) {
      CA_CharInfo c = Char(0, static_cast<unsigned int>(r.Int(0, 13)), r.F(-20, d.w + 20), r.F(-10, d.h + 30));
      if (r.Chance(30)) {  // a character of its own, turned or slanted
        c.b = r.F(-0.5, 0.5);
        c.c = r.F(-0.5, 0.5);
      }
      if (r.Chance(5)) c.glyphIndex |= 0x80000000u;
      run.push_back(c);
    }
    CCA_Matrix m = RandomMatrix(r);
    const CCA_Matrix* mp = r.Chance(50) ? nullptr : &m;
    const unsigned int fill = RandomColor(r);
    const CA_FillMode mode = r.Chance(50) ? CA_FILL_WINDING : CA_FILL_EVENODD;
    font.asked.clear();
    EXPECT_EQ(pair.fast.DrawNormalText(count, run.data(), &font, size, mp, 0, 0, nullptr, fill, 0, mode,
                                       CA_BLEND_NORMAL),
              1);
    const std::vector<unsigned int> askedFast = font.asked;
    font.asked.clear();
    pair.plain.DrawNormalText(count, run.data(), &font, size, mp, 0, 0, nullptr, fill, 0, mode, CA_BLEND_NORMAL);
    ASSERT_EQ(askedFast, font.asked) << "scene " << scene << ": the fonts are asked alike";
    ASSERT_TRUE(pair.Same()) << "scene " << scene << ", first difference " << pair.FirstDifference();
  }
}

// Outlines whose records reach into their neighbours' in the combined path
// (a curve as the first record, a curve cut off at the end, arcs) and
// values that are not finite: the text route must still give the combined
// path's pixels, or its nothing.
TEST(FastRoutes, TextRunsOfOutlinesThatDoNotStandAlone) {
  ShapeFont font;
  CCA_Path square;
  square.AppendRect(0.1f, -0.6f, 0.5f, -0.1f);
  CCA_Path leadingCurve;  // a quadratic at record 0: starts at the previous glyph's last point
  leadingCurve.SetPointCount(4);
  leadingCurve.SetPoint(0, 0.3f, -0.9f, CA_PATH_QUADTO);
  leadingCurve.SetPoint(1, 0.6f, -0.2f, CA_PATH_LINETO);
  leadingCurve.SetPoint(2, 0.1f, -0.3f, CA_PATH_LINETO);
  leadingCurve.SetPoint(3, 0.2f, -0.7f, CA_PATH_LINETO);
  CCA_Path cutCubic;  // a cubic missing its end: takes the next glyph's first records
  cutCubic.MoveTo(0.1f, -0.1f);
  cutCubic.LineTo(0.5f, -0.2f);
  cutCubic.SetPointCount(4);
  cutCubic.SetPoint(2, 0.7f, -0.8f, CA_PATH_CUBICTO);
  cutCubic.SetPoint(3, 0.2f, -0.9f, CA_PATH_CUBICTO);
  CCA_Path arc;
  arc.MoveTo(0.1f, -0.3f);
  arc.ArcTo(0.2f, 0.15f, 0.3f, 0, 1, 0.5f, -0.3f);
  arc.Close();
  CCA_Path huge;
  huge.AppendRect(0, -3e38f, 3e38f, 0);
  // Outlines that stand alone but do not open with a move-to: lines that
  // carry on from the previous glyph's last point, and a record of no type
  // whose close bit closes the previous glyph's last contour.
  CCA_Path leadingLine;
  leadingLine.SetPointCount(3);
  leadingLine.SetPoint(0, 0.6f, -0.7f, CA_PATH_LINETO);
  leadingLine.SetPoint(1, 0.2f, -0.1f, CA_PATH_LINETO);
  leadingLine.SetPoint(2, 0.5f, -0.3f, CA_PATH_LINETO);
  CCA_Path closeFirst;
  closeFirst.SetPointCount(1);
  closeFirst.SetPoint(0, 0.3f, -0.3f, CA_PATH_CLOSE);
  closeFirst.MoveTo(0.2f, -0.2f);
  closeFirst.LineTo(0.4f, -0.6f);
  closeFirst.LineTo(0.1f, -0.5f);
  CCA_Path open;  // a contour left open: the next glyph's lines continue it
  open.MoveTo(0.1f, -0.1f);
  open.LineTo(0.6f, -0.2f);
  open.LineTo(0.3f, -0.8f);
  font.outlines = {square, leadingCurve, cutCubic, arc, huge, leadingLine, closeFirst, open};
  struct Case {
    std::vector<unsigned int> glyphs;
    float size;
  } cases[] = {{{1, 2, 1}, 20},    {{2, 1, 1}, 20}, {{1, 3, 1, 1}, 20}, {{1, 1, 3}, 20},    {{3, 2}, 20},
               {{1, 4, 1, 4}, 25}, {{1, 1, 5}, 20}, {{5}, 1e30f},       {{1, 1}, 1e38f},    {{}, 20},
               {{6, 1, 6}, 20},    {{8, 6, 1}, 20}, {{8, 7, 8, 6}, 20}, {{1, 8, 8, 7}, 30}, {{8, 6, 6, 8, 7, 1}, 12}};
  for (const Case& c : cases)
    for (CA_DibFormat format : {CA_DIB_RGB24, CA_DIB_ARGB32})
      for (CA_FillMode mode : {CA_FILL_WINDING, CA_FILL_EVENODD}) {
        Pair pair(120, 60, format, 0xFF102030);
        std::vector<CA_CharInfo> run;
        for (size_t i = 0; i < c.glyphs.size(); ++i)
          run.push_back(Char(0, c.glyphs[i], 8.0f + 9.0f * static_cast<float>(i), 40));
        const int n = static_cast<int>(run.size());
        pair.fast.DrawNormalText(n, run.data(), &font, c.size, nullptr, 0, 0, nullptr, 0xC0FFA000, 0, mode,
                                 CA_BLEND_NORMAL);
        pair.plain.DrawNormalText(n, run.data(), &font, c.size, nullptr, 0, 0, nullptr, 0xC0FFA000, 0, mode,
                                  CA_BLEND_NORMAL);
        ASSERT_TRUE(pair.Same()) << "glyphs " << c.glyphs.size() << " size " << c.size << ", first difference "
                                 << pair.FirstDifference();
      }
}

// Prose in a real font, glyphs overlapping under even-odd and set close
// enough to share pixels: the run the benchmark draws, in small.
TEST(FastRoutes, FreeTypeTextEqualsTheCombinedPath) {
  std::unique_ptr<CCA_FTFont> font(CCA_FcFontMapper::OpenFamily("DejaVu Sans"));
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
  const wchar_t* text = L"Sphinx of black quartz, judge my vow! 0123456789 @&%";
  for (float size : {6.f, 12.f, 31.f}) {
    for (CA_FillMode mode : {CA_FILL_WINDING, CA_FILL_EVENODD}) {
      Pair pair(600, 80, CA_DIB_ARGB32, 0xFFFFFFFF);
      std::vector<CA_CharInfo> run;
      float pen = 2;
      for (const wchar_t* p = text; *p; ++p) {
        CA_CharInfo c = Char(static_cast<unsigned int>(*p), font->GetGlyphIndex(static_cast<unsigned int>(*p)), pen, 50);
        pen += static_cast<float>(font->GetGlyphAdvance(c.glyphIndex)) * size / 1000 * 0.7f;  // overlapping
        run.push_back(c);
      }
      const int n = static_cast<int>(run.size());
      pair.fast.DrawNormalText(n, run.data(), font.get(), size, nullptr, 0, 0, nullptr, 0xFF000000, 0, mode,
                               CA_BLEND_NORMAL);
      pair.plain.DrawNormalText(n, run.data(), font.get(), size, nullptr, 0, 0, nullptr, 0xFF000000, 0, mode,
                                CA_BLEND_NORMAL);
      ASSERT_TRUE(pair.Same()) << "size " << size << ", first difference " << pair.FirstDifference();
    }
  }
}

// A device that overrides DrawPath sees the run as one path, as before.
struct CountingDevice : CCA_AggDevice {
  CountingDevice() : CCA_AggDevice(60, 40, CA_DIB_ARGB32, 0) {}
  int DrawPath(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state, unsigned int fill,
               unsigned int stroke, CA_FillMode mode, CA_BlendMode blend, int isText) override {
    ++calls;
    records = path->GetPointCount();
    return CCA_AggDevice::DrawPath(path, matrix, state, fill, stroke, mode, blend, isText);
  }
  int SetDIBits(const CCA_Dib* dib, CCA_Point point, CA_BlendMode blend) override {
    ++placed;
    return CCA_AggDevice::SetDIBits(dib, point, blend);
  }
  int calls = 0, records = 0, placed = 0;
};

TEST(FastRoutes, DerivedDevicesSeeTheCallsTheyOverride) {
  FakeFont font({'A', 'B'});
  const CA_CharInfo run[2] = {Char('A', 1, 10, 30), Char('B', 2, 30, 30)};
  CountingDevice dev;
  dev.DrawNormalText(2, run, &font, 20, nullptr, 0, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL);
  EXPECT_EQ(dev.calls, 1);
  EXPECT_EQ(dev.records, 8) << "the combined path of two squares";
  CCA_Path r;
  r.AppendRect(5, 5, 20, 15);
  dev.DrawPath(&r, nullptr, nullptr, 0xFF00FF00, 0, CA_FILL_WINDING, CA_BLEND_MULTIPLY, 0);
  EXPECT_EQ(dev.placed, 1) << "the blend detour places its temporary through SetDIBits";
  // The base class's own text route draws what the derived device drew.
  CCA_AggDevice base(60, 40, CA_DIB_ARGB32, 0);
  base.DrawNormalText(2, run, &font, 20, nullptr, 0, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL);
  base.DrawPath(&r, nullptr, nullptr, 0xFF00FF00, 0, CA_FILL_WINDING, CA_BLEND_MULTIPLY, 0);
  EXPECT_EQ(std::memcmp(base.m_pBitmap->m_pBits, dev.m_pBitmap->m_pBits, 60 * 40 * 4), 0);
}

TEST(FastRoutes, TextRunsHoldNoMemoryAfterTheCall) {
  ShapeFont font;
  Rng r(8);
  for (int g = 0; g < 6; ++g) font.outlines.push_back(RandomGlyph(r));
  CCA_AggDevice dev(200, 60, CA_DIB_ARGB32, 0xFFFFFFFF);
  std::vector<CA_CharInfo> run;
  for (int i = 0; i < 40; ++i) run.push_back(Char(0, static_cast<unsigned int>(1 + i % 6), 5.0f * i, 40));
  dev.DrawNormalText(40, run.data(), &font, 14, nullptr, 0, 0, nullptr, 0xFF000000, 0, CA_FILL_EVENODD,
                     CA_BLEND_NORMAL);  // the device's buffers are made
  const size_t before = CA_MemoryInUse();
  dev.DrawNormalText(40, run.data(), &font, 14, nullptr, 0, 0, nullptr, 0xFF000000, 0, CA_FILL_EVENODD,
                     CA_BLEND_NORMAL);
  EXPECT_EQ(CA_MemoryInUse(), before) << "every outline the font made is gone";
}

// ---- blend-mode fills -----------------------------------------------------

// Every entry of the table, on both 32-bit formats, over pages that are
// opaque and plain, opaque and varied, partly translucent (format 7) or with
// fourth bytes that are not 255 (format 6), with and without a mask clip:
// hard-edged rectangles, anti-aliased shapes, strokes alone, fills with
// strokes, translucent colours, shapes that reach beyond the device.
TEST(FastRoutes, BlendModeFillsEqualSetDIBitsOfTheTemporary) {
  Rng r(2718);
  for (int mode = 1; mode <= 31; ++mode)
    for (CA_DibFormat format : {CA_DIB_RGB32, CA_DIB_ARGB32})
      for (int page = 0; page < 4; ++page)
        for (int shape = 0; shape < 6; ++shape) {
          const int w = 48, h = 40;
          Pair pair(w, h, format, 0xFF5A7896);
          for (CCA_AggDevice* dev : {&pair.fast, &pair.plain}) {
            Rng pr(static_cast<uint64_t>(mode * 100 + page * 10 + shape));
            uint8_t* bits = dev->m_pBitmap->m_pBits;
            for (int i = 0; i < w * h; ++i) {
              uint8_t* p = bits + 4 * i;
              if (page >= 1) {
                const uint32_t v = static_cast<uint32_t>(pr.Next());
                p[0] = static_cast<uint8_t>(v);
                p[1] = static_cast<uint8_t>(v >> 8);
                p[2] = static_cast<uint8_t>(v >> 16);
              }
              if (page >= 2 && pr.Chance(30)) p[3] = static_cast<uint8_t>(pr.Int(0, 254));
            }
            if (page == 3) {
              DibPtr mask = MakeMask(w, h, 255);
              for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) mask->GetScanline(y)[x] = static_cast<uint8_t>((x * 37 + y * 11) % 256);
              dev->m_pClipRegion->IntersectMaskF(0, 0, mask.get());
            }
          }
          CCA_Path p;
          CCA_GraphState st;
          st.m_fLineWidth = 2.5f;
          unsigned int fill = 0xC0336699u, stroke = 0;
          const CCA_GraphState* sp = nullptr;
          switch (shape) {
            case 0: p.AppendRect(r.F(-5, 20), r.F(-5, 15), r.F(25, 55), r.F(20, 45)); break;
            case 1: p = RandomPath(r, w, h); break;
            case 2: p = RandomPath(r, w, h); fill = 0; stroke = 0xFFE04010u; sp = &st; break;
            case 3: p = RandomPath(r, w, h); stroke = 0x80FFFFFFu; sp = &st; break;
            case 4: p.AppendRect(3.5f, 4.25f, 30.75f, 22.5f); fill = 0x01FFFFFFu; break;
            default: p = RandomPath(r, w, h); fill = 0xFF000000u | static_cast<unsigned int>(r.Next()); break;
          }
          const auto bm = static_cast<CA_BlendMode>(mode);
          EXPECT_EQ(pair.fast.DrawPath(&p, nullptr, sp, fill, stroke, CA_FILL_EVENODD, bm, shape == 1),
                    pair.plain.DrawPath(&p, nullptr, sp, fill, stroke, CA_FILL_EVENODD, bm, shape == 1));
          ASSERT_TRUE(pair.Same()) << "mode " << mode << " format " << format << " page " << page << " shape "
                                   << shape << ", first difference " << pair.FirstDifference();
        }
}

// Hard-edged rectangles in a blend mode are composed from the runs the
// rule paints: rectangles of every size down to slivers (a single column
// or row, edge cells only), either winding, under scales and quarter turns,
// reaching past the clip box and the device, with rectangle and mask
// clips, on pages with translucent pixels (format 7) and fourth bytes other
// than 255 (format 6, down to words of 0), for every blend mode.
TEST(FastRoutes, BlendModeRectanglesEqualSetDIBitsOfTheTemporary) {
  Rng r(1618);
  const CCA_Matrix matrices[] = {CCA_Matrix(), CCA_Matrix(1.7f, 0, 0, 0.6f, 3.3f, -2.1f),
                                 CCA_Matrix(0, 1, -1, 0, 40, 0.25f), CCA_Matrix(-1, 0, 0, -2.5f, 47, 60)};
  for (int iter = 0; iter < 1500; ++iter) {
    const CA_DibFormat format = r.Chance(50) ? CA_DIB_RGB32 : CA_DIB_ARGB32;
    const int w = 40, h = 36;
    Pair pair(w, h, format, 0xFF000000u | static_cast<unsigned int>(r.Next()));
    // Plain, varied, partly translucent, or all bytes 0 (in format 6 a
    // pixel word of 0 is opaque black, whose bytes tables must take too).
    const int page = r.Int(0, 3);
    const uint64_t pageSeed = r.Next();
    for (CCA_AggDevice* dev : {&pair.fast, &pair.plain}) {
      Rng pr(pageSeed);
      uint8_t* bits = dev->m_pBitmap->m_pBits;
      if (page == 3) std::memset(bits, 0, static_cast<size_t>(4 * w * h));
      for (int i = 0; page > 0 && page < 3 && i < w * h; ++i) {
        const uint32_t v = static_cast<uint32_t>(pr.Next());
        std::memcpy(bits + 4 * i, &v, 3);
        if (page == 2 && pr.Chance(25)) bits[4 * i + 3] = static_cast<uint8_t>(pr.Int(0, 254));
      }
    }
    if (r.Chance(30)) {
      CCA_GRect clip(r.F(-3, 20), r.F(-3, 20), r.F(15, 44), r.F(15, 40));
      pair.fast.SetClip_Rect(&clip);
      pair.plain.SetClip_Rect(&clip);
    } else if (r.Chance(25)) {
      CCA_Path disc;
      disc.MoveTo(20, 2);
      disc.CubicTo(44, 2, 44, 34, 20, 34);
      disc.CubicTo(-4, 34, -4, 2, 20, 2);
      pair.fast.SetClip_PathFill(&disc, nullptr, CA_FILL_WINDING);
      pair.plain.SetClip_PathFill(&disc, nullptr, CA_FILL_WINDING);
    }
    float x = r.F(-8, 42), y = r.F(-8, 38);
    float rw = r.Chance(20) ? r.F(0, 1.2) : r.F(0, 30), rh = r.Chance(20) ? r.F(0, 1.2) : r.F(0, 30);
    CCA_Path p;
    if (r.Chance(50)) {
      p.AppendRect(x, y, x + rw, y + rh);
    } else {
      p.MoveTo(x, y);
      p.LineTo(x, y + rh);
      p.LineTo(x + rw, y + rh);
      p.LineTo(x + rw, y);
      if (r.Chance(50)) p.LineTo(x, y);
    }
    const CCA_Matrix* m = r.Chance(40) ? nullptr : &matrices[r.Int(0, 3)];
    const unsigned int fill = RandomColor(r) | 0x01000000u;
    const auto mode = static_cast<CA_FillMode>(r.Int(0, 1));
    const auto bm = static_cast<CA_BlendMode>(r.Int(1, 31));
    EXPECT_EQ(pair.fast.DrawPath(&p, m, nullptr, fill, 0, mode, bm, 0),
              pair.plain.DrawPath(&p, m, nullptr, fill, 0, mode, bm, 0));
    ASSERT_TRUE(pair.Same()) << "iteration " << iter << " mode " << bm << " format " << format << ", first difference "
                             << pair.FirstDifference();
  }
}

// One colour drawn again and again keeps its table in the device from call
// to call (and tables for other colours come and go): every call still
// gives the general route's bytes.
TEST(FastRoutes, BlendTablesKeptBetweenCallsGiveTheSameBytes) {
  Rng r(99);
  Pair pair(64, 64, CA_DIB_ARGB32, 0xFF808080);
  const unsigned int colours[] = {0xC0FF0000u, 0xC000FF00u, 0xFF0000FFu};
  for (int k = 0; k < 200; ++k) {
    CCA_Path p;
    const float x = r.F(-4, 60), y = r.F(-4, 60);
    if (k % 2)
      p.AppendRect(x, y, x + r.F(1, 12), y + r.F(1, 12));
    else
      p = RandomPath(r, 64, 64);
    const unsigned int c = colours[k % 7 == 0 ? 2 : k % 2];
    const auto bm = k % 3 ? CA_BLEND_MULTIPLY : CA_BLEND_SCREEN;
    pair.fast.DrawPath(&p, nullptr, nullptr, c, 0, CA_FILL_WINDING, bm, 0);
    pair.plain.DrawPath(&p, nullptr, nullptr, c, 0, CA_FILL_WINDING, bm, 0);
    ASSERT_TRUE(pair.Same()) << "call " << k << ", first difference " << pair.FirstDifference();
  }
}

// Rows of any length, short ones too, whose colours repeat from row to row
// and from call to call, over opaque and translucent pixels and masks, the
// cache shared as the blend route shares it: the per-pixel path's bytes for
// every entry.
TEST(FastRoutes, ShortRowsThroughKeptTablesEqualThePerPixelPath) {
  Rng r(4242);
  dazo::SolidRunCache cache;
  for (int index = 0; index < 29; ++index)
    for (int rowNo = 0; rowNo < 60; ++rowNo) {
      const bool dstAlpha = r.Chance(50), srcAlpha = r.Chance(50);
      const int count = r.Int(1, 24);
      std::vector<uint8_t> dst(4 * count), src(4 * count), mask(count);
      const uint32_t colours[] = {0xC0336699u, 0x80FF0000u, 0xFF20E0A0u, 0x00000000u};
      const uint32_t plainPixel = r.Chance(50) ? 0xFF404040u : 0xFF000000u | static_cast<uint32_t>(r.Next());
      for (int i = 0; i < count; ++i) {
        const uint32_t s = r.Chance(10) ? static_cast<uint32_t>(r.Next()) : colours[(rowNo / 6 + (i > count / 2)) % 4];
        uint32_t d = r.Chance(70) ? plainPixel : 0xFF000000u | static_cast<uint32_t>(r.Next());
        if (r.Chance(10)) d = static_cast<uint32_t>(r.Next());  // translucent
        std::memcpy(&src[4 * i], &s, 4);
        std::memcpy(&dst[4 * i], &d, 4);
        mask[i] = static_cast<uint8_t>(r.Chance(70) ? 255 : r.Int(0, 255));
      }
      const uint8_t* m = rowNo % 3 == 0 ? mask.data() : nullptr;
      const int df = dstAlpha ? CA_DIB_ARGB32 : CA_DIB_RGB32, sf = srcAlpha ? CA_DIB_ARGB32 : CA_DIB_RGB32;
      cache.expectPixels = rowNo % 5 == 0 ? 1 << 20 : count;
      std::vector<uint8_t> want = dst, got = dst;
      dazo::BlendRowWithCompOpReference(want.data(), df, src.data(), sf, count, index, m);
      BlendRowWithCompOp(got.data(), df, src.data(), sf, count, index, m, &cache);
      ASSERT_EQ(got, want) << "entry " << index << " row " << rowNo << " count " << count;
    }
}

}  // namespace
