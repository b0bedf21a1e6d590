// The sweep part by part: shapes of many separate parts swept group by
// group, glyph runs straight from their mapped records, and small fills
// straight from the path, all through the dense accumulator where it takes
// them.
//
// Built with the sweep's flags (-fwrapv, CMakeLists.txt): parts fed
// straight to the rasterizer make their cells here.
#include <algorithm>
#include <climits>
#include <limits>
#include <vector>

#include "dense_cells_p.h"
#include "path_to_agg_p.h"
#include "sweep_p.h"

namespace dazo {

bool FillStraight(RasterContext& ctx, const CCA_Path* path, const CCA_Matrix* matrix, const CCA_Rect& clipBox,
                  bool evenOdd, GammaKind gamma, SweepSink& sink) {
  if (!ctx.denseCells || !sink.TakesRows() || clipBox.IsEmpty()) return false;
  const int n = path->GetPointCount();
  const CA_PathPoint* P = path->GetPoints();
  // The mapped points' bounds: every vertex of the outline lies within
  // them (curves within their control points; arcs, which reach beyond
  // their end points, are left to the vertex list).
  if (n < 1) return true;  // nothing to fill
  float fx1 = std::numeric_limits<float>::infinity(), fy1 = fx1, fx2 = -fx1, fy2 = -fx1;
  int arcs = 0;
  auto extend = [&](float x, float y) {
    fx1 = x < fx1 ? x : fx1;
    fx2 = x > fx2 ? x : fx2;
    fy1 = y < fy1 ? y : fy1;
    fy2 = y > fy2 ? y : fy2;
  };
  if (matrix) {
    for (int i = 0; i < n; ++i) {
      arcs |= (P[i].flags & 0xFF00) == CA_PATH_ARCTO;
      float x = P[i].x, y = P[i].y;
      matrix->TransformPoint(x, y);
      extend(x, y);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      arcs |= (P[i].flags & 0xFF00) == CA_PATH_ARCTO;
      extend(P[i].x, P[i].y);
    }
  }
  if (arcs) return false;
  const double x1 = fx1, y1 = fy1, x2 = fx2, y2 = fy2;
  const DenseBox b = DenseBoxOf(clipBox, PixelBoxOf(clipBox, x1, y1, x2, y2));
  if (!DenseCells::Fits(b.x1, b.y1, b.x2, b.y2)) return false;
  DenseCells& d = ctx.Dense();
  d.Begin(clipBox, b.x1, b.y1, b.x2, b.y2, evenOdd, gamma, InsideClip(clipBox, x1, y1, x2, y2));
  sink.Expect(b.x1, b.y1, b.x2, b.y2);
  CullBox cull{double(clipBox.left), double(clipBox.top), double(clipBox.right), double(clipBox.bottom)};
  DenseStream stream(d);
  PathToAgg(stream, path, matrix, &cull);
  stream.close_polygon();
  return d.Finish(sink);
}

namespace {

using Subpath = SubpathGroups::Subpath;

// The first phase: shapes that sweep in one go, with few vertices (whole)
// or in a box the dense accumulator takes whole.
bool SweptInOne(RasterContext& ctx, const VertexList& verts, const CCA_Rect& clipBox, bool evenOdd, GammaKind gamma,
                SweepSink& sink) {
  if (verts.v.size() < kSplitMinVertices) {
    RasterizeWhole(ctx, verts, clipBox, evenOdd, gamma, sink);
    return true;
  }
  return DenseWhole(ctx, verts, clipBox, evenOdd, gamma, sink);
}

// Each subpath's vertex range and extent in pixels: PixelOf never
// decreases, so the pixel of the least coordinate is the least pixel.
void BoxSubpaths(const VertexList& verts, const CCA_Rect& clipBox, std::vector<Subpath>& subs,
                 std::vector<PixelBox>& boxes) {
  const size_t n = verts.v.size();
  const std::vector<VertexList::Part>& parts = verts.Parts();
  subs.resize(parts.size());
  boxes.resize(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    const VertexList::Part& p = parts[i];
    Subpath& sp = subs[i];
    sp.first = p.first;
    sp.last = i + 1 < parts.size() ? parts[i + 1].first : n;
    if (p.x1 > p.x2) {
      boxes[i] = PixelBox{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
      sp.inside = true;
      continue;
    }
    boxes[i] = PixelBoxOf(clipBox, p.x1, p.y1, p.x2, p.y2);
    sp.inside = InsideClip(clipBox, p.x1, p.y1, p.x2, p.y2);
  }
}

// What one group holds: its subpaths are items [begin, end) of the
// groups' order, its vertices their sum, its pixels the union of their
// boxes, and `inside` whether all lie inside the clip box.
struct Group {
  size_t begin, end;
  size_t vertices = 0;
  int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
  bool inside = true;
  Group(const SubpathGroups& plan, size_t gi) : begin(plan.groups.starts[gi]), end(plan.groups.starts[gi + 1]) {
    for (size_t k = begin; k < end; ++k) {
      const size_t i = plan.groups.order[k];
      const Subpath& sp = plan.subs[i];
      const PixelBox& b = plan.boxes[i];
      vertices += sp.last - sp.first;
      inside = inside && sp.inside;
      x1 = std::min(x1, b.x1); y1 = std::min(y1, b.y1);
      x2 = std::max(x2, b.x2); y2 = std::max(y2, b.y2);
    }
  }
};

// The group through the dense accumulator, when the sink and the box suit
// it; false, with nothing swept, otherwise.
bool DenseGroup(RasterContext& ctx, const VertexList& verts, const SubpathGroups& plan, const Group& g,
                const CCA_Rect& clipBox, bool evenOdd, GammaKind gamma, SweepSink& sink) {
  const DenseBox box = DenseBoxOf(clipBox, g.x1, g.y1, g.x2, g.y2);
  if (!UsesDense(ctx, sink, box)) return false;
  DenseCells& d = ctx.Dense();
  d.Begin(clipBox, box.x1, box.y1, box.x2, box.y2, evenOdd, gamma, g.inside);
  sink.Expect(box.x1, box.y1, box.x2, box.y2);
  for (size_t k = g.begin; k < g.end; ++k) {
    const Subpath& sp = plan.subs[plan.groups.order[k]];
    d.Add(verts.v.data() + sp.first, sp.last - sp.first, true);
  }
  return d.Finish(sink);
}

// The group fed straight from the list to one sweep of the cell list.
void FeedGroup(RasterContext& ctx, const VertexList& verts, const SubpathGroups& plan, const Group& g,
               const CCA_Rect& clipBox, bool evenOdd, GammaKind gamma, SweepSink& sink) {
  SetupRasterizer(ctx.ras, ctx.thresholdGamma, clipBox, evenOdd, gamma);
  for (size_t k = g.begin; k < g.end; ++k) {
    const Subpath& sp = plan.subs[plan.groups.order[k]];
    // Each subpath opens with a move-to, so parts fed one after another
    // never join.
    const VertexList::Vertex& v0 = verts.v[sp.first];
    ctx.ras.add_vertex(v0.x, v0.y, agg::is_vertex(v0.cmd) ? unsigned(agg::path_cmd_move_to) : v0.cmd);
    for (size_t j = sp.first + 1; j < sp.last; ++j) ctx.ras.add_vertex(verts.v[j].x, verts.v[j].y, verts.v[j].cmd);
  }
  sink.Sweep(ctx.ras, ctx.sl);
}

// The group gathered into a list of its own (`gathered`, reused from group
// to group) and swept like a whole shape, in bands where it needs them.
void GatherGroup(RasterContext& ctx, const VertexList& verts, const SubpathGroups& plan, const Group& g,
                 const CCA_Rect& clipBox, bool evenOdd, GammaKind gamma, SweepSink& sink, VertexList& gathered) {
  gathered.clear();
  for (size_t k = g.begin; k < g.end; ++k) {
    const Subpath& sp = plan.subs[plan.groups.order[k]];
    for (size_t j = sp.first; j < sp.last; ++j) {
      unsigned cmd = j == sp.first && agg::is_vertex(verts.v[j].cmd) ? unsigned(agg::path_cmd_move_to)
                                                                      : verts.v[j].cmd;
      gathered.add(verts.v[j].x, verts.v[j].y, cmd);
    }
  }
  RasterizeWhole(ctx, gathered, clipBox, evenOdd, gamma, sink);
}

// The last phase, once per group: a group the dense accumulator takes goes
// there; otherwise, when it fits one sweep by the crude bound, it is fed
// straight from the list, and else gathered and swept like a whole shape.
void SweepGroup(RasterContext& ctx, const VertexList& verts, const SubpathGroups& plan, size_t gi,
                const CCA_Rect& clipBox, bool evenOdd, GammaKind gamma, SweepSink& sink, VertexList& gathered) {
  const Group g(plan, gi);
  if (DenseGroup(ctx, verts, plan, g, clipBox, evenOdd, gamma, sink)) return;
  double crude = static_cast<double>(g.vertices) * ((g.x2 - g.x1 + 1) + 2.0 * (g.y2 - g.y1 + 1) + 12);
  if (crude <= kCellsPerSweep)
    FeedGroup(ctx, verts, plan, g, clipBox, evenOdd, gamma, sink);
  else
    GatherGroup(ctx, verts, plan, g, clipBox, evenOdd, gamma, sink, gathered);
}

}  // namespace

bool GroupSubpaths(const VertexList& verts, const CCA_Rect& clipBox, SubpathGroups& out) {
  BoxSubpaths(verts, clipBox, out.subs, out.boxes);
  return out.subs.size() >= 8 && GroupByBoxes(out.boxes, out.groups) && out.groups.starts.size() >= 3;
}

// Shapes of many separate parts (a run of glyphs, a map of small polygons)
// are swept part by part: where the pixel boxes of two groups of subpaths
// do not meet, no pixel gets coverage from both, and a closed outline adds
// nothing to the accumulated cover beyond its own box, so each group swept
// alone gives every pixel exactly the coverage of the whole sweep, while
// AGG sorts far shorter rows of cells.
void RasterizeVertices(RasterContext& ctx, const VertexList& verts, const CCA_Rect& clipBox, bool evenOdd,
                       GammaKind gamma, SweepSink& sink) {
  if (clipBox.IsEmpty() || verts.v.empty()) return;
  if (SweptInOne(ctx, verts, clipBox, evenOdd, gamma, sink)) return;
  SubpathGroups plan;
  if (!GroupSubpaths(verts, clipBox, plan)) {
    RasterizeWhole(ctx, verts, clipBox, evenOdd, gamma, sink);
    return;
  }
  VertexList gathered;
  for (size_t gi = 0; gi < plan.Count(); ++gi)
    SweepGroup(ctx, verts, plan, gi, clipBox, evenOdd, gamma, sink, gathered);
}

bool RasterizeMappedRun(RasterContext& ctx, const MappedRun& run, const CCA_Rect& clipBox, bool evenOdd,
                        SweepSink& sink) {
  if (!ctx.denseCells || !sink.TakesRows()) return false;
  for (const MappedRun::Item& it : run.items)
    if (static_cast<double>(it.x2) - it.x1 > kExactRange || static_cast<double>(it.y2) - it.y1 > kExactRange)
      return false;  // huge curves are bounded against the clip box in the run's order
  if (clipBox.IsEmpty()) return true;
  std::vector<PixelBox> boxes(run.items.size());
  for (size_t i = 0; i < run.items.size(); ++i) {
    const MappedRun::Item& it = run.items[i];
    boxes[i] = it.count == 0 || it.x1 > it.x2
                   ? PixelBox{INT_MAX, INT_MAX, INT_MIN, INT_MIN}
                   : PixelBoxOf(clipBox, it.x1, it.y1, it.x2, it.y2);
  }
  BoxGroups groups;
  if (!GroupByBoxes(boxes, groups)) {
    // Too many boxes open at once: the items' outline as one list.
    ctx.verts.clear();
    for (const MappedRun::Item& it : run.items)
      MappedRecordsToVertices(ctx.verts, run.records + it.first, run.points + it.first, static_cast<int>(it.count),
                              nullptr);
    ctx.verts.close_polygon();
    RasterizeVertices(ctx, ctx.verts, clipBox, evenOdd, kGammaIdentity, sink);
    return true;
  }
  auto walk = [&](auto& storage, const MappedRun::Item& it) {
    MappedRecordsToVertices(storage, run.records + it.first, run.points + it.first, static_cast<int>(it.count),
                            nullptr);
  };
  for (size_t gi = 0; gi + 1 < groups.starts.size(); ++gi) {
    const size_t g = groups.starts[gi], end = groups.starts[gi + 1];
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
    bool inside = true;
    for (size_t k = g; k < end; ++k) {
      const size_t i = groups.order[k];
      const MappedRun::Item& it = run.items[i];
      const PixelBox& b = boxes[i];
      if (b.x1 > b.x2) continue;
      inside = inside && InsideClip(clipBox, it.x1, it.y1, it.x2, it.y2);
      x1 = std::min(x1, b.x1); y1 = std::min(y1, b.y1);
      x2 = std::max(x2, b.x2); y2 = std::max(y2, b.y2);
    }
    if (x1 > x2) continue;  // items without points draw nothing
    const DenseBox box = DenseBoxOf(clipBox, x1, y1, x2, y2);
    if (DenseCells::Fits(box.x1, box.y1, box.x2, box.y2)) {
      DenseCells& d = ctx.Dense();
      d.Begin(clipBox, box.x1, box.y1, box.x2, box.y2, evenOdd, kGammaIdentity, inside);
      sink.Expect(box.x1, box.y1, box.x2, box.y2);
      DenseStream stream(d);
      for (size_t k = g; k < end; ++k) walk(stream, run.items[groups.order[k]]);
      stream.close_polygon();
      if (d.Finish(sink)) continue;
    }
    // A group too large for the arrays: its outline as a list, swept as
    // any shape is.
    ctx.verts.clear();
    for (size_t k = g; k < end; ++k) walk(ctx.verts, run.items[groups.order[k]]);
    ctx.verts.close_polygon();
    RasterizeVertices(ctx, ctx.verts, clipBox, evenOdd, kGammaIdentity, sink);
  }
  return true;
}

}  // namespace dazo
