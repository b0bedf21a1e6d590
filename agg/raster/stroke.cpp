// Stroke outlines: AGG's stroker over the flattened path, with the bounds
// that keep round joins, caps and dash patterns from costing without limit.
#include "stroke_p.h"

#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>

#include <algorithm>
#include <cmath>

namespace dazo {

namespace {

// Length of the flattened storage, closing segments included.
double StorageLength(agg::path_storage& storage) {
  storage.rewind(0);
  double x, y, px = 0, py = 0, sx = 0, sy = 0, len = 0;
  unsigned cmd;
  bool have = false;
  while (!agg::is_stop(cmd = storage.vertex(&x, &y))) {
    if (agg::is_move_to(cmd)) {
      px = sx = x;
      py = sy = y;
      have = true;
    } else if (agg::is_vertex(cmd)) {
      if (have) len += std::hypot(x - px, y - py);
      px = x;
      py = y;
      have = true;
    } else if (agg::is_close(cmd) && have) {
      len += std::hypot(sx - px, sy - py);
      px = sx;
      py = sy;
    }
  }
  return len;
}

// AGG steps round joins and caps by da = 2 acos(r / (r + 0.125 / scale)),
// about sqrt(1 / (scale r)) for a half width r: this scale keeps da at or
// above pi / 128 (1 below half widths of 1660 px).
const double kMaxRoundPoints = 128;
double RoundScale(double width) {
  double r = width / 2, limit = 1.0 / (r * (3.14159265358979 / kMaxRoundPoints) * (3.14159265358979 / kMaxRoundPoints));
  return r > 0 && limit < 1 ? limit : 1.0;
}

// Points AGG makes for one round half turn at this width and scale.
double RoundPoints(double width) {
  double r = width / 2, s = RoundScale(width);
  double da = 2 * std::acos(r / (r + 0.125 / s));
  return da > 0 ? std::min(kMaxRoundPoints, 3.14159265358979 / da) + 1 : kMaxRoundPoints;
}

template <class Source>
void StrokeInto(VertexList& out, Source& src, const CCA_Matrix& m, const CCA_GraphState& st, double width) {
  agg::conv_stroke<Source> stroke(src);
  int cap = st.m_nLineCap, join = st.m_nLineJoin;
  stroke.line_cap(cap == CA_CAP_ROUND ? agg::round_cap : cap == CA_CAP_SQUARE ? agg::square_cap : agg::butt_cap);
  stroke.line_join(join == CA_JOIN_ROUND ? agg::round_join
                   : join == CA_JOIN_BEVEL ? agg::bevel_join
                                           : agg::miter_join_revert);
  double miter = st.m_fMiterLimit;
  stroke.miter_limit(std::isfinite(miter) ? miter : 10.0);
  stroke.width(width);
  // Round joins and caps take about sqrt(width) points each. Past 128
  // points a half turn (widths above about 3300 px, where the polygon is
  // still within half a pixel of the circle) the precision is traded for a
  // bounded vertex count.
  stroke.approximation_scale(RoundScale(width));
  stroke.rewind(0);
  double x, y;
  unsigned cmd;
  while (!agg::is_stop(cmd = stroke.vertex(&x, &y))) {
    if (agg::is_vertex(cmd)) m.TransformPoint(x, y);
    out.add(x, y, cmd);
  }
}

}  // namespace

int StrokeToRasterizer(VertexList& out, agg::path_storage& storage, const CCA_Matrix& matrix,
                       const CCA_GraphState& state, double boxPerimeter) {
  float unit = matrix.TransformDistance(1.0f);
  if (!(unit > 0) || !std::isfinite(unit)) return 0;  // degenerate: no stroke
  float minWidth = 1.0f / unit;
  float width = state.m_fLineWidth;
  if (!std::isfinite(width)) return 0;
  if (!(width > minWidth)) width = minWidth;
  if (!std::isfinite(width)) return 0;

  int count = state.m_DashArray.GetSize();
  bool dashed = count > 0;
  double total = 0;
  int pairs = (count + 1) / 2;
  if (pairs > 16) pairs = 16;  // AGG keeps 32 lengths
  double lens[32];
  for (int k = 0; dashed && k < pairs; ++k) {
    float dash = state.m_DashArray[2 * k];
    float gap = 2 * k + 1 < count ? state.m_DashArray[2 * k + 1] : dash;
    lens[2 * k] = dash;
    lens[2 * k + 1] = gap;
    if (!std::isfinite(dash) || !std::isfinite(gap) || dash < 0 || gap < 0) dashed = false;
    total += static_cast<double>(dash) + gap;
  }
  if (dashed && !(total > 0)) dashed = false;  // all zero: the dash generator would never advance
  if (dashed) {
    // More than about a million pieces in one stroke (Skia's limit), or
    // pieces whose round caps would make more than 8 million points in all,
    // stroke solid: tiny dashes would otherwise cost time without bound.
    double pieces = StorageLength(storage) / total * (2.0 * pairs);
    double perPiece = state.m_nLineCap == CA_CAP_ROUND ? 2 * RoundPoints(width) + 4 : 4;
    // Each piece's outline makes cells along its edges inside the clip box,
    // about its perimeter there: pens wider than the box make every piece
    // cross all of it. More than 64 million such cells strokes solid too.
    double cellsPerPiece = 2.0 * (total / pairs + width) + perPiece;
    if (boxPerimeter > 0) cellsPerPiece = std::min(cellsPerPiece, 2 * boxPerimeter + perPiece);
    if (!(pieces <= 1e6) || !(pieces * perPiece <= 8e6) || !(pieces * cellsPerPiece <= 64e6)) dashed = false;
  }
  if (!dashed) {
    StrokeInto(out, storage, matrix, state, width);
    return 1;
  }
  agg::conv_dash<agg::path_storage> dash(storage);
  for (int k = 0; k < pairs; ++k) dash.add_dash(lens[2 * k], lens[2 * k + 1]);
  double phase = state.m_fDashPhase;
  if (!std::isfinite(phase)) phase = 0;
  // AGG walks the pattern one length at a time to reach the phase (of its
  // magnitude: a negative phase counts like a positive one); a phase of many
  // periods is folded first so that this takes bounded time.
  if (std::fabs(phase) >= total) phase = std::fmod(phase, total);
  dash.dash_start(phase);
  StrokeInto(out, dash, matrix, state, width);
  return 1;
}

}  // namespace dazo
