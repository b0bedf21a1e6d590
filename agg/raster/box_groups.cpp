// The grouping of a shape's parts by their pixel boxes: joined runs of
// neighbours first, then a sweep over the boxes still open.
#include "box_groups_p.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace dazo {

namespace {

// Parts whose boxes may be open at one x while grouping (text has one a line
// of glyphs or so).
const size_t kMaxOpenParts = 256;

size_t FindRoot(std::vector<size_t>& parent, size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// The first phase: runs of consecutive items whose boxes meet, with their
// joint boxes; runOf[i] is item i's run (SIZE_MAX for an empty box, a
// group of its own), heads[r] the first item of run r.
void JoinRuns(const std::vector<PixelBox>& boxes, std::vector<PixelBox>& runs, std::vector<size_t>& heads,
              std::vector<size_t>& runOf) {
  const size_t n = boxes.size();
  // Consecutive items whose boxes meet (the contours of a glyph, the
  // glyphs of a word) are joined first, in one pass, into runs with joint
  // boxes. Joining items whose boxes do not meet is always allowed (a group
  // is swept whole); only items whose boxes meet must never be apart.
  auto meet = [](const PixelBox& a, const PixelBox& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
  };
  runOf.assign(n, SIZE_MAX);
  for (size_t i = 0; i < n; ++i) {
    const PixelBox& b = boxes[i];
    if (b.x1 > b.x2) continue;  // empty: a group of its own
    if (!runs.empty() && meet(runs.back(), b)) {
      PixelBox& r = runs.back();
      r.x1 = std::min(r.x1, b.x1); r.y1 = std::min(r.y1, b.y1);
      r.x2 = std::max(r.x2, b.x2); r.y2 = std::max(r.y2, b.y2);
    } else {
      runs.push_back(b);
      heads.push_back(i);
    }
    runOf[i] = runs.size() - 1;
  }
}

// The second phase: runParent joins the runs whose boxes meet (a union-find
// forest over the runs). False when too many boxes are open at once.
bool UniteMeetingRuns(const std::vector<PixelBox>& runs, std::vector<size_t>& runParent) {
  // Union of runs whose boxes meet: a sweep along one axis with the boxes
  // still open at the current edge. The axis is the one along which fewer
  // boxes are open at once: a box is open over its share of the whole
  // extent, so across the lines of a page of text (each box a word), not
  // along them.
  double sumW = 0, sumH = 0;
  int ux1 = INT_MAX, uy1 = INT_MAX, ux2 = INT_MIN, uy2 = INT_MIN;
  for (const PixelBox& r : runs) {
    sumW += static_cast<double>(r.x2) - r.x1 + 1;
    sumH += static_cast<double>(r.y2) - r.y1 + 1;
    ux1 = std::min(ux1, r.x1); ux2 = std::max(ux2, r.x2);
    uy1 = std::min(uy1, r.y1); uy2 = std::max(uy2, r.y2);
  }
  const bool alongY = sumH * (static_cast<double>(ux2) - ux1 + 1) < sumW * (static_cast<double>(uy2) - uy1 + 1);
  // The boxes in the sweep's frame: [lo, hi] along it, [a, b] across.
  struct Span {
    int lo, hi, a, b;
  };
  std::vector<Span> frame(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    const PixelBox& r = runs[i];
    frame[i] = alongY ? Span{r.y1, r.y2, r.x1, r.x2} : Span{r.x1, r.x2, r.y1, r.y2};
  }
  std::vector<size_t> order(runs.size());
  runParent.resize(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) order[i] = runParent[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return frame[a].lo < frame[b].lo; });
  // The open boxes are kept in bands across the sweep, each box in every
  // band it reaches, so that a box meets only the open boxes near it (the
  // lines of a page are open side by side). Bands are at least as wide as
  // the boxes are on average, so that a box reaches two or three.
  const int across1 = alongY ? ux1 : uy1, across2 = alongY ? ux2 : uy2;
  const double sumAcross = alongY ? sumW : sumH;
  const double extent = static_cast<double>(across2) - across1 + 1;
  int shift = 0;
  while (shift < 30 && (double(int64_t(1) << shift) < sumAcross / std::max<size_t>(runs.size(), 1) ||
                        extent / double(int64_t(1) << shift) > 1024))
    ++shift;
  const size_t bandCount = runs.empty() ? 0 : static_cast<size_t>((int64_t(across2) - across1) >> shift) + 1;
  std::vector<std::vector<size_t>> bands(bandCount);
  for (size_t k : order) {
    const Span s = frame[k];
    const size_t b1 = static_cast<size_t>((int64_t(s.a) - across1) >> shift);
    const size_t b2 = static_cast<size_t>((int64_t(s.b) - across1) >> shift);
    for (size_t band = b1; band <= b2; ++band) {
      std::vector<size_t>& open = bands[band];
      size_t keep = 0;
      for (size_t a : open) {
        const Span& f = frame[a];
        if (f.hi < s.lo) continue;  // closed before this one starts
        open[keep++] = a;
        if (f.a <= s.b && s.a <= f.b) runParent[FindRoot(runParent, a)] = FindRoot(runParent, k);
      }
      open.resize(keep);
      open.push_back(k);
      // Many boxes open at once in one place (a stack of dashes, parts
      // clamped onto one edge of the clip box) would make this quadratic;
      // such shapes gain nothing from splitting.
      if (open.size() > kMaxOpenParts) return false;
    }
  }
  return true;
}

// The last phase: the items in groups, each group a run of out.order
// with its items in their own order.
void OrderByGroup(std::vector<size_t>& runParent, const std::vector<size_t>& heads,
                  const std::vector<size_t>& runOf, BoxGroups& out) {
  const size_t n = runOf.size();
  std::vector<size_t> parent(n);
  for (size_t i = 0; i < n; ++i) parent[i] = i;
  // Each item joins the group of its run, named by the first item of the
  // group's root run (whose own parent is itself).
  for (size_t i = 0; i < n; ++i)
    if (runOf[i] != SIZE_MAX) parent[i] = heads[FindRoot(runParent, runOf[i])];
  // Items ordered by group (a counting sort on the roots, which keeps each
  // group's items in their own order), so that each group is a run of
  // `order`.
  std::vector<size_t> count(n + 1, 0);
  for (size_t i = 0; i < n; ++i) ++count[FindRoot(parent, i) + 1];
  for (size_t i = 1; i <= n; ++i) {
    if (count[i] != 0) out.starts.push_back(count[i - 1]);
    count[i] += count[i - 1];
  }
  // The groups start in the order of their roots, and count[] now holds
  // each root's first slot.
  std::vector<size_t> slot(count.begin(), count.end() - 1);
  for (size_t i = 0; i < n; ++i) out.order[slot[parent[i]]++] = i;  // parent[i] is its root now
  std::sort(out.starts.begin(), out.starts.end());
  out.starts.push_back(n);
}

}  // namespace

bool GroupByBoxes(const std::vector<PixelBox>& boxes, BoxGroups& out) {
  out.order.resize(boxes.size());
  out.starts.clear();
  std::vector<PixelBox> runs;
  std::vector<size_t> heads, runOf, runParent;
  JoinRuns(boxes, runs, heads, runOf);
  if (!UniteMeetingRuns(runs, runParent)) return false;
  OrderByGroup(runParent, heads, runOf, out);
  return true;
}

}  // namespace dazo
