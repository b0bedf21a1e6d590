// The path pipeline below DrawPath: record walking, arcs, dashes, masks and
// the guards against hostile input.
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>

#include "agg_outline_p.h"
#include "agg_rect_fill_p.h"
#include "blend/solid_blitter.h"
#include "raster/mask_sink_p.h"
#include "raster/path_to_agg_p.h"
#include "raster/span_sink_p.h"
#include "raster/stroke_p.h"
#include "raster/sweep_p.h"
#include "support/test_util.h"

namespace {

using dazo::VertexList;

struct Collected {
  std::vector<VertexList::Vertex> v;
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
};

Collected Collect(agg::path_storage& s) {
  Collected c;
  s.rewind(0);
  double x, y;
  unsigned cmd;
  while (!agg::is_stop(cmd = s.vertex(&x, &y))) {
    c.v.push_back({x, y, cmd});
    if (agg::is_vertex(cmd)) {
      c.minX = std::min(c.minX, x); c.maxX = std::max(c.maxX, x);
      c.minY = std::min(c.minY, y); c.maxY = std::max(c.maxY, y);
    }
  }
  return c;
}

CCA_Path ArcPath(float rx, float ry, int large, int sweep) {
  CCA_Path p;
  p.MoveTo(0, 0);
  p.ArcTo(rx, ry, 0, large, sweep, 10, 0);
  return p;
}

TEST(PathToAgg, ArcCentreDirectionAndScaling) {
  struct Case { float rx, ry; int sweep; double minY, maxY; } cases[] = {
      {5, 5, 1, -5, 0},  // y grows downward: sweep 1 bulges up, through (5, -5)
      {5, 5, 0, 0, 5},   // sweep 0 through (5, 5)
      {1, 1, 1, -5, 0},  // radii too small: scaled by sqrt(25) about the midpoint
  };
  for (const Case& c : cases) {
    agg::path_storage s;
    CCA_Path p = ArcPath(c.rx, c.ry, 0, c.sweep);
    dazo::PathToAgg(s, &p, nullptr);
    Collected got = Collect(s);
    ASSERT_GT(got.v.size(), 36u) << "36 five-degree pieces";
    EXPECT_NEAR(got.minY, c.minY, 1e-3);
    EXPECT_NEAR(got.maxY, c.maxY, 1e-3);
    for (const auto& v : got.v) EXPECT_NEAR(std::hypot(v.x - 5, v.y), 5.0, 1e-3) << "on the circle about (5, 0)";
    EXPECT_NEAR(got.v.back().x, 10, 1e-4);
    EXPECT_NEAR(got.v.back().y, 0, 1e-4);
  }
}

TEST(PathToAgg, ArcDegenerateCases) {
  {
    agg::path_storage s;
    CCA_Path p;
    p.MoveTo(3, 3);
    p.ArcTo(5, 5, 0, 0, 1, 3, 3);  // end equals start: nothing
    dazo::PathToAgg(s, &p, nullptr);
    EXPECT_EQ(s.total_vertices(), 1u);
  }
  {
    agg::path_storage s;
    CCA_Path p;
    p.MoveTo(0, 0);
    p.ArcTo(0, 5, 0, 0, 1, 10, 4);  // rx = 0: a straight line to the mapped end
    CCA_Matrix m(2, 0, 0, 2, 1, 1);
    dazo::PathToAgg(s, &p, &m);
    Collected got = Collect(s);
    ASSERT_EQ(got.v.size(), 2u);
    EXPECT_EQ(got.v[1].x, 21);
    EXPECT_EQ(got.v[1].y, 9);
  }
}

TEST(PathToAgg, RecordGroupsAndCloseBits) {
  // Quadratic from (0,0) via (10,0) to (10,10): every vertex in the triangle,
  // and the record after the group is read at i + 2.
  CCA_Path p;
  p.MoveTo(0, 0);
  p.QuadTo(10, 0, 10, 10);
  p.LineTo(0, 10);
  agg::path_storage s;
  dazo::PathToAgg(s, &p, nullptr);
  Collected got = Collect(s);
  ASSERT_GE(got.v.size(), 4u);
  for (size_t i = 0; i + 1 < got.v.size(); ++i) {
    EXPECT_GE(got.v[i].x, -1e-9);
    EXPECT_LE(got.v[i].y, got.v[i].x + 1e-9);  // inside the triangle (0,0), (10,0), (10,10)
  }
  EXPECT_EQ(got.v.back().x, 0);
  EXPECT_EQ(got.v.back().y, 10);

  // A close bit on a record of type 0 still closes.
  CCA_Path q;
  q.SetPointCount(3);
  q.SetPoint(0, 0, 0, CA_PATH_MOVETO);
  q.SetPoint(1, 5, 0, CA_PATH_LINETO);
  q.SetPoint(2, 9, 9, 0x0002);
  agg::path_storage t;
  dazo::PathToAgg(t, &q, nullptr);
  Collected qt = Collect(t);
  ASSERT_EQ(qt.v.size(), 3u);
  EXPECT_TRUE(agg::is_close(qt.v[2].cmd));
}

TEST(PathToAgg, IncompleteGroupsAreDropped) {
  struct Case { int type; int count; } cases[] = {
      {CA_PATH_QUADTO, 1}, {CA_PATH_CUBICTO, 2}, {CA_PATH_ARCTO, 3}};
  for (const Case& c : cases) {
    // At index 0: no start point.
    CCA_Path atStart;
    atStart.SetPointCount(c.count + 2);
    for (int i = 0; i < c.count + 1; ++i) atStart.SetPoint(i, 5, 5, c.type);
    atStart.SetPoint(c.count + 1, 7, 7, CA_PATH_LINETO);
    agg::path_storage s1;
    dazo::PathToAgg(s1, &atStart, nullptr);
    Collected g1 = Collect(s1);
    ASSERT_EQ(g1.v.size(), 1u) << c.type;
    EXPECT_EQ(g1.v[0].x, 7);
    // Cut off by the end of the records: nothing read past them.
    CCA_Path cut;
    cut.SetPointCount(1 + c.count);
    cut.SetPoint(0, 0, 0, CA_PATH_MOVETO);
    for (int i = 1; i <= c.count; ++i) cut.SetPoint(i, 5, 5, c.type);
    agg::path_storage s2;
    dazo::PathToAgg(s2, &cut, nullptr);
    EXPECT_EQ(s2.total_vertices(), 1u) << c.type;
  }
}

TEST(PathToAgg, HugeCurvesAreBoundedAgainstTheCullBox) {
  CCA_Path p;
  p.MoveTo(0, 0);
  p.CubicTo(1e30f, -1e30f, -1e30f, 1e30f, 100, 100);
  p.QuadTo(3e38f, 3e38f, 50, 0);
  p.ArcTo(1e30f, 1e30f, 0.3f, 1, 0, 0, 50);
  agg::path_storage s;
  dazo::CullBox cull{0, 0, 200, 200};
  dazo::PathToAgg(s, &p, nullptr, &cull);
  EXPECT_LT(s.total_vertices(), 20000000u);
  Collected got = Collect(s);
  EXPECT_NEAR(got.v.back().x, 0, 1e-3);
  EXPECT_NEAR(got.v.back().y, 50, 1e-3);
}

TEST(PathIsFinite, RejectsNaNInfinityAndOverflow) {
  CCA_Path ok;
  ok.MoveTo(1, 2);
  ok.LineTo(3, 4);
  CCA_Matrix id;
  EXPECT_TRUE(dazo::PathIsFinite(&ok, &id, nullptr));
  CCA_Path nan = ok;
  nan.SetPoint(1, std::nanf(""), 4, CA_PATH_LINETO);
  EXPECT_FALSE(dazo::PathIsFinite(&nan, nullptr, nullptr));
  CCA_Path inf = ok;
  inf.SetPoint(0, 1, INFINITY, CA_PATH_MOVETO);
  EXPECT_FALSE(dazo::PathIsFinite(&inf, nullptr, nullptr));
  CCA_Matrix badM(1, 0, 0, std::nanf(""), 0, 0);
  EXPECT_FALSE(dazo::PathIsFinite(&ok, &badM, nullptr));
  CCA_Path big;
  big.MoveTo(3e38f, 0);
  CCA_Matrix scale(10, 0, 0, 10, 0, 0);
  EXPECT_FALSE(dazo::PathIsFinite(&big, &scale, nullptr)) << "mapping overflows to infinity";
}

// Coverage of a known shape, through the mask sweep.
DibPtr MaskOf(const CCA_Path& path, const CCA_Rect& box, bool evenOdd = false) {
  dazo::RasterContext ctx;
  agg::path_storage s;
  dazo::CullBox cull{double(box.left), double(box.top), double(box.right), double(box.bottom)};
  dazo::PathToAgg(s, &path, nullptr, &cull);
  VertexList v;
  dazo::StorageToVertices(v, s);
  return DibPtr(dazo::RasterizeToMask(ctx, v, box, box, evenOdd));
}

TEST(RasterizeToMask, GrayBlendRuleAndTruncatingConversion) {
  // A sliver 127/256 px wide: coverage 127. Once: ((255 - 0) * 127) >> 8 = 126;
  // a second pass over the same pixel: ((255 - 126) * 127 + 256 * 126) >> 8 = 189.
  CCA_Path sliver;
  sliver.AppendRect(0, 0, 127.0f / 256.0f, 1);
  DibPtr once = MaskOf(sliver, CCA_Rect(0, 0, 2, 1));
  ASSERT_TRUE(once);
  EXPECT_EQ(once->GetScanline(0)[0], 126);
  EXPECT_EQ(once->GetScanline(0)[1], 0);
  // Two overlapping subpaths wound the same way add their covers in one
  // sweep (non-zero), so the second pass is the mask sweep applied again.
  DibPtr m = MaskOf(sliver, CCA_Rect(0, 0, 2, 1));
  dazo::RasterContext ctx;
  agg::path_storage s;
  dazo::PathToAgg(s, &sliver, nullptr);
  VertexList v;
  dazo::StorageToVertices(v, s);
  dazo::Rasterizer& ras = ctx.ras;
  ras.reset();
  ras.clip_box(0, 0, 2, 1);
  for (const auto& vx : v.v) ras.add_vertex(vx.x, vx.y, vx.cmd);
  dazo::RasterizeToMaskSweep(ras, ctx.sl, m.get(), CCA_Rect(0, 0, 2, 1));
  EXPECT_EQ(m->GetScanline(0)[0], 189);

  // Sub-pixel conversion truncates: an edge at 128.7 / 256 px is at 128
  // units (coverage 128, mask byte 127); rounding would give 129 (byte 128).
  CCA_Path r;
  r.AppendRect(0, 0, 128.7f / 256.0f, 1);
  DibPtr t = MaskOf(r, CCA_Rect(0, 0, 3, 1));
  EXPECT_EQ(t->GetScanline(0)[0], 127);
  EXPECT_EQ(t->GetScanline(0)[1], 0);
}

TEST(RasterizeToMask, BandedSweepEqualsWhatOneSweepWouldGive) {
  // One serpentine outline across a 5000 px wide box, 700 times: about
  // 10,000 cells a turn, far beyond one sweep's limit, and a single subpath,
  // so the box is swept in bands. Every stripe row must still be full and
  // every gap row empty.
  const int W = 5000, H = 1400;
  CCA_Path p;
  p.MoveTo(-10, 0);
  for (int i = 0; i < 700; ++i) {
    p.LineTo(W + 10, 2 * i);
    p.LineTo(W + 10, 2 * i + 1);
    p.LineTo(-10, 2 * i + 1);
    p.LineTo(-10, 2 * i + 2);
  }
  DibPtr m = MaskOf(p, CCA_Rect(0, 0, W, H));
  ASSERT_TRUE(m);
  for (int y = 0; y < H; y += 7)
    for (int x = 0; x < W; x += 499)
      ASSERT_EQ(m->GetScanline(y)[x], (y % 2 == 0) ? 255 : 0) << x << "," << y;
}

// A shape of many parts is swept part by part; the result must equal one
// sweep of the whole, whatever the parts' overlaps, windings and fill rule.
// Each layout says how many groups its parts make (parts whose boxes meet
// sweep together), and the sink counts the sweeps that fill them: a group
// of small parts is one sweep of its own.
TEST(RasterizeVertices, SeparatePartsEqualOneSweep) {
  uint32_t seed = 99;
  auto rnd = [&seed](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * (seed >> 8) / 16777216.0;
  };
  // A glyph-like cluster: an outer contour of 6 to 9 sides within radius 9
  // of the centre, every third one with an inner contour the other way.
  struct Cluster {
    double cx, cy;
  };
  auto addCluster = [&](CCA_Path& p, const Cluster& c, int k) {
    const double r = rnd(4, 9);
    const int sides = 6 + k % 4;
    const bool flip = rnd(0, 1) < 0.3;  // some wound the other way
    for (int contour = 0; contour < (k % 3 == 0 ? 2 : 1); ++contour) {
      const double rr = contour ? r * 0.5 : r;
      const double dir = (contour ? -1 : 1) * (flip ? -1 : 1);
      for (int j = 0; j < sides; ++j) {
        const double a = dir * j * 6.2831853 / sides;
        const float x = static_cast<float>(c.cx + rr * std::cos(a)), y = static_cast<float>(c.cy + rr * std::sin(a));
        if (j == 0)
          p.MoveTo(x, y);
        else
          p.LineTo(x, y);
      }
      p.Close();
    }
  };
  // Cells of 25 x 24 px: clusters at their centres (jittered by up to
  // 1.5 px) keep at least 3 px apart.
  auto cell = [&](int i, int j) { return Cluster{12.5 + 25 * i + rnd(-1.5, 1.5), 12 + 24 * j + rnd(-1.5, 1.5)}; };
  struct Layout {
    const char* name;
    std::vector<Cluster> clusters;
    size_t groups;
  };
  std::vector<Layout> layouts;
  {
    Layout l{"apart", {}, 40};  // the 8 x 5 cells of the box
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 8; ++i) l.clusters.push_back(cell(i, j));
    layouts.push_back(l);
    Layout s{"apart, out of order", {}, 40};
    for (int k = 0; k < 40; ++k) s.clusters.push_back(l.clusters[(k * 17) % 40]);
    layouts.push_back(s);
  }
  {
    // Every other cell holds two overlapping clusters, listed far apart.
    Layout l{"overlapping pairs", {}, 20};
    std::vector<Cluster> second;
    for (int j = 0; j < 5; ++j)
      for (int i = (j & 1); i < 8; i += 2) {
        Cluster c = cell(i, j);
        l.clusters.push_back(Cluster{c.cx - 3, c.cy});
        second.push_back(Cluster{c.cx + 3, c.cy + 1});
      }
    l.clusters.insert(l.clusters.end(), second.begin(), second.end());
    layouts.push_back(l);
  }
  {
    // Each row a chain of clusters about 5 px apart (every cluster reaches
    // at least 3.4 px from its centre): one group a row.
    Layout l{"chained rows", {}, 5};
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 38; ++i)
        l.clusters.push_back(Cluster{8 + 5 * i + rnd(-0.5, 0.5), 12 + 24 * j + rnd(-1.5, 1.5)});
    layouts.push_back(l);
  }
  {
    // A ring of cells around the box too: the parts outside it are clamped
    // onto its edges, where they still lie apart.
    Layout l{"beyond the box", {}, 70};
    for (int j = -1; j < 6; ++j)
      for (int i = -1; i < 9; ++i) l.clusters.push_back(cell(i, j));
    layouts.push_back(l);
  }
  {
    // Clusters 5 px apart all over the box: they all meet, and the shape is
    // swept as one.
    Layout l{"one mass", {}, 1};
    for (int j = 0; j < 12; ++j)
      for (int i = 0; i < 20; ++i) l.clusters.push_back(Cluster{5.0 + 5 * i, 5.0 + 5 * j});
    layouts.push_back(l);
  }
  const CCA_Rect clip(0, 0, 200, 120);
  for (const Layout& layout : layouts) {
    for (int evenOdd = 0; evenOdd < 2; ++evenOdd) {
      SCOPED_TRACE(testing::Message() << layout.name << (evenOdd ? ", even-odd" : ", winding"));
      CCA_Path p;
      for (size_t k = 0; k < layout.clusters.size(); ++k) addCluster(p, layout.clusters[k], static_cast<int>(k));
      dazo::RasterContext ctx;
      ASSERT_TRUE(dazo::FillOutline(ctx, &p, nullptr, clip));
      const dazo::VertexList verts = ctx.verts;
      ASSERT_GE(verts.v.size(), dazo::kSplitMinVertices) << "enough vertices to be split";
      dazo::SubpathGroups plan;
      const bool splits = dazo::GroupSubpaths(verts, clip, plan);
      EXPECT_EQ(splits, layout.groups > 1);
      ASSERT_EQ(plan.Count(), layout.groups);

      DibPtr split = MakeDib(200, 120, CA_DIB_ARGB32, 0xFF204060), whole = MakeDib(200, 120, CA_DIB_ARGB32, 0xFF204060);
      struct Sink : dazo::SweepSink {
        explicit Sink(CCA_Dib* dib, const CCA_Rect& clip) : b(dib, clip, nullptr, 0xC0F0A020) {}
        dazo::SolidBlitter b;
        int sweeps = 0;
        void Sweep(dazo::Rasterizer& ras, dazo::Scanline& sl) override {
          ++sweeps;
          dazo::RenderSolidScanlines(ras, sl, b);
        }
      } a(split.get(), clip), b(whole.get(), clip);
      dazo::RasterizeVertices(ctx, verts, clip, evenOdd, dazo::kGammaIdentity, a);
      dazo::RasterizeWhole(ctx, verts, clip, evenOdd, dazo::kGammaIdentity, b);
      EXPECT_EQ(a.sweeps, static_cast<int>(layout.groups));
      EXPECT_EQ(b.sweeps, 1);
      ASSERT_EQ(std::memcmp(split->m_pBits, whole->m_pBits, 200 * 120 * 4), 0);
    }
  }
}

// A band is fed only the vertices that can reach it: runs of vertices
// wholly above or below it go in as their ends. Its coverage must be that of
// feeding every vertex, for outlines that wander in and out of the band,
// along its edges, and far beyond the box.
TEST(FeedBand, LeavingOutRunsBeyondTheBandKeepsEveryCell) {
  uint32_t seed = 7;
  auto rnd = [&seed](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * (seed >> 8) / 16777216.0;
  };
  const CCA_Rect band(0, 40, 160, 60);
  for (int iter = 0; iter < 200; ++iter) {
    VertexList verts;
    // One subpath: stretches above, inside, below and across the band, some
    // points on its edges and a pixel from them, some far outside.
    const int n = 20 + iter;
    for (int i = 0; i < n; ++i) {
      const int zone = static_cast<int>(rnd(0, 7));
      double y = zone == 0 ? rnd(-50, 38) : zone == 1 ? rnd(62, 150) : zone == 2 ? rnd(40, 60)
               : zone == 3 ? 40 + static_cast<int>(rnd(-1, 2)) : zone == 4 ? 60 + static_cast<int>(rnd(-1, 2))
               : zone == 5 ? rnd(-1e6, -1e5) : rnd(1e5, 1e6);
      // Several points in a row on one side, as a curve flattened there.
      for (int k = static_cast<int>(rnd(1, 6)); k > 0 && i < n; --k, ++i) {
        const double x = rnd(-40, 200);
        verts.add(x, y + rnd(-5, 5) * (zone < 2), i == 0 ? agg::path_cmd_move_to : agg::path_cmd_line_to);
      }
    }
    if (iter % 3 == 0) verts.close_polygon();
    const bool evenOdd = iter & 1;
    DibPtr all = MakeDib(160, 100, CA_DIB_ARGB32, 0xFF204060), fed = MakeDib(160, 100, CA_DIB_ARGB32, 0xFF204060);
    for (int pass = 0; pass < 2; ++pass) {
      dazo::Rasterizer ras(64);
      dazo::Scanline sl;
      ras.clip_box(band.left, band.top, band.right, band.bottom);
      ras.filling_rule(evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
      if (pass == 0)
        for (const auto& v : verts.v) ras.add_vertex(v.x, v.y, v.cmd);
      else
        dazo::FeedBand(ras, verts, 0, verts.v.size(), band);
      const dazo::SolidBlitter b(pass == 0 ? all.get() : fed.get(), band, nullptr, 0xC0F0A020);
      dazo::RenderSolidScanlines(ras, sl, b);
    }
    ASSERT_EQ(std::memcmp(all->m_pBits, fed->m_pBits, 160 * 100 * 4), 0) << "iteration " << iter;
  }
}

TEST(StrokeToRasterizer, DashesThatCannotAdvanceStrokeSolid) {
  CCA_Path line;
  line.MoveTo(0, 0);
  line.LineTo(1000, 0);
  enum Kind { kSolid, kDashed, kNothing };
  struct Case { std::vector<float> dash; Kind kind; } cases[] = {
      {{0}, kSolid},      {{0, 0, 0}, kSolid},    {{-2, 4}, kSolid},
      {{NAN, 1}, kSolid}, {{INFINITY}, kSolid},   {{1e-6f}, kSolid},  // 1e9 pieces
      {{3}, kDashed},     {{1, 4}, kDashed},
      {{0, 4}, kNothing},  // zero-length dashes with butt caps: nothing, and no hang
  };
  for (const Case& c : cases) {
    CCA_GraphState st;
    for (float d : c.dash) st.m_DashArray.Add(d);
    agg::path_storage s;
    dazo::PathToAgg(s, &line, nullptr);
    VertexList out;
    ASSERT_TRUE(dazo::StrokeToRasterizer(out, s, CCA_Matrix(), st));
    size_t moves = 0;
    for (const auto& v : out.v) moves += agg::is_move_to(v.cmd);
    if (c.kind == kSolid)
      EXPECT_EQ(moves, 1u) << c.dash[0];
    else if (c.kind == kDashed)
      EXPECT_GT(moves, 10u) << c.dash[0];
    else
      EXPECT_EQ(moves, 0u) << c.dash[0];
  }
}

TEST(StrokeToRasterizer, DegenerateMatrixDrawsNoStroke) {
  CCA_Path line;
  line.MoveTo(0, 0);
  line.LineTo(10, 0);
  agg::path_storage s;
  dazo::PathToAgg(s, &line, nullptr);
  CCA_GraphState st;
  VertexList out;
  EXPECT_FALSE(dazo::StrokeToRasterizer(out, s, CCA_Matrix(1, 0, 2, 0, 0, 0), st));
  EXPECT_TRUE(out.v.empty());
}

}  // namespace

namespace {

// The hard-edged rectangle fast path paints exactly what the rasterizer with
// the threshold gamma paints: random rectangles in both windings, partly
// outside the clip box, under scales and quarter turns, both fill rules.
TEST(FillAliasedRect, EqualsTheRasterizerPixelForPixel) {
  uint32_t seed = 12345;
  auto rnd = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  const CCA_Matrix matrices[] = {CCA_Matrix(), CCA_Matrix(1.7f, 0, 0, 0.6f, 3.3f, -2.1f),
                                 CCA_Matrix(0, 1, -1, 0, 40, 0.25f), CCA_Matrix(-1, 0, 0, -2.5f, 47, 60)};
  int painted = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    float l = rnd(-10, 45), t = rnd(-10, 45), r = l + rnd(0, 20), b = t + rnd(0, 20);
    if (iter % 7 == 0) r = l + rnd(0, 0.05f);  // slivers near the threshold
    if (iter % 11 == 0) b = t + rnd(0, 0.05f);
    CCA_Path p;
    if (iter & 1) {
      p.AppendRect(l, t, r, b);
    } else {  // the other winding, as five records
      p.MoveTo(l, t);
      p.LineTo(l, b);
      p.LineTo(r, b);
      p.LineTo(r, t);
      p.LineTo(l, t);
    }
    const CCA_Matrix& m = matrices[iter % 4];
    CCA_Rect clip(static_cast<int>(rnd(0, 8)), static_cast<int>(rnd(0, 8)), 40 + static_cast<int>(rnd(0, 8)),
                  40 + static_cast<int>(rnd(0, 8)));
    bool evenOdd = iter % 3 == 0;
    DibPtr fast = MakeDib(50, 50, CA_DIB_ARGB32), slow = MakeDib(50, 50, CA_DIB_ARGB32);
    const dazo::SolidBlitter rf(fast.get(), clip, nullptr, 0xFF00FF00), rs(slow.get(), clip, nullptr, 0xFF00FF00);
    ASSERT_TRUE(dazo::FillAliasedRect(&p, &m, clip, evenOdd, rf)) << iter;
    dazo::RasterContext ctx;
    ASSERT_TRUE(dazo::FillOutline(ctx, &p, &m, clip));
    struct Sink : dazo::SweepSink {
      const dazo::SolidBlitter* r;
      void Sweep(dazo::Rasterizer& ras, dazo::Scanline& sl) override { dazo::RenderSolidScanlines(ras, sl, *r); }
    } sink;
    sink.r = &rs;
    dazo::RasterizeVertices(ctx, ctx.verts, clip, evenOdd, dazo::kGammaRectThreshold, sink);
    ASSERT_EQ(std::memcmp(fast->m_pBits, slow->m_pBits, 50 * 50 * 4), 0)
        << "iteration " << iter << ": (" << l << ", " << t << ", " << r << ", " << b << ")";
    bool any = false;
    for (int i = 0; i < 50 * 50 * 4 && !any; ++i) any = fast->m_pBits[i] != 0;
    painted += any;
  }
  EXPECT_GT(painted, 1500) << "most cases paint something";
}

}  // namespace
