#include "contract/CCA_Path.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "common/svg_arc_p.h"
#include "path_p.h"

namespace {

const double kPi = 3.14159265358979323846;

int PointType(const CA_PathPoint& p) { return p.flags & 0xFF00; }

// Records a group of this type takes, as the rasterizer steps over them.
int GroupSize(int type) {
  switch (type) {
    case CA_PATH_QUADTO: return 2;
    case CA_PATH_CUBICTO: return 3;
    case CA_PATH_ARCTO: return 4;
    default: return 1;
  }
}

CA_PathPoint* ResizeRecords(CA_PathPoint* old, int count) {
  size_t bytes = static_cast<size_t>(count) * sizeof(CA_PathPoint);
  return static_cast<CA_PathPoint*>(old ? CA_ReallocMemory(old, bytes) : CA_AllocMemory(bytes));
}

bool IsLinearIdentity(const CCA_Matrix& m) { return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1; }

// Maps the four records of a complete arc group in place.
void MapArcGroup(CA_PathPoint* g, const CCA_Matrix& m) {
  // A pure translation moves the end point only: recomputing the radii would
  // round them for nothing.
  if (!IsLinearIdentity(m)) {
    float rx, ry, rotation;
    bool flip;
    CA_MapArcRadii(m, g[0].x, g[0].y, g[1].x, &rx, &ry, &rotation, &flip);
    g[0].x = rx;
    g[0].y = ry;
    g[1].x = rotation;
    if (flip) g[2].x = dazo::StoredArcFlag(g[2].x) ? 0.0f : 1.0f;
  }
  m.TransformPoint(g[3].x, g[3].y);
}

// Maps records [0, n) in place, stepping over groups as the rasterizer does.
// An arc group without a start point (index 0) or cut off by the end of the
// array cannot be drawn as an arc, so its records are mapped as plain points.
void MapRecords(CA_PathPoint* p, int n, const CCA_Matrix* matrix) {
  if (!matrix || matrix->IsIdentity()) return;
  const CCA_Matrix& m = *matrix;
  int i = 0;
  while (i < n) {
    int type = PointType(p[i]);
    if (type == CA_PATH_ARCTO && i >= 1 && n - i >= 4) {
      MapArcGroup(p + i, m);
      i += 4;
      continue;
    }
    int group = GroupSize(type);
    int end = n - i < group ? n : i + group;
    for (; i < end; ++i) m.TransformPoint(p[i].x, p[i].y);
  }
}

struct Bounds {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  void Add(double x, double y) {
    if (!any) {
      left = right = x;
      top = bottom = y;
      any = true;
      return;
    }
    left = std::fmin(left, x);
    right = std::fmax(right, x);
    top = std::fmin(top, y);
    bottom = std::fmax(bottom, y);
  }
  void Add(const CA_PathPoint& p) { Add(p.x, p.y); }
};

// True when angle t lies on the sweep from theta1 over dtheta.
bool OnSweep(double t, double theta1, double dtheta) {
  double delta = dtheta >= 0 ? t - theta1 : theta1 - t;
  delta = std::fmod(delta, 2 * kPi);
  if (delta < 0) delta += 2 * kPi;
  return delta <= std::fabs(dtheta);
}

// The exact extent of an arc: its ends plus the points where x or y turns.
void AddArcBounds(Bounds& b, const CA_PathPoint& start, const CA_PathPoint* g) {
  // Any nonzero flag counts as set here, as the base library has always
  // read them: the flags go in as 0 or 1.
  dazo::ArcCentre<double> a;
  const dazo::ArcShape shape =
      dazo::ArcToCentre<double>(start.x, start.y, g[0].x, g[0].y, g[1].x, dazo::StoredArcFlag(g[1].y) != 0,
                                dazo::StoredArcFlag(g[2].x) != 0, g[3].x, g[3].y, &a);
  b.Add(g[3]);
  if (shape != dazo::ArcShape::kCurve) return;
  const double tx = std::atan2(-a.ry * a.sinPhi, a.rx * a.cosPhi);
  const double ty = std::atan2(a.ry * a.cosPhi, a.rx * a.sinPhi);
  const double turns[4] = {tx, tx + kPi, ty, ty + kPi};
  for (double t : turns) {
    if (!OnSweep(t, a.theta1, a.dtheta)) continue;
    const double ct = std::cos(t), st = std::sin(t);
    b.Add(a.cx + a.rx * a.cosPhi * ct - a.ry * a.sinPhi * st, a.cy + a.rx * a.sinPhi * ct + a.ry * a.cosPhi * st);
  }
}

}  // namespace

CCA_Path::CCA_Path() : m_pPoints(nullptr), m_nCount(0), m_nCapacity(0) {}

CCA_Path::CCA_Path(const CCA_Path& other) : CCA_Path() { *this = other; }

CCA_Path& CCA_Path::operator=(const CCA_Path& other) {
  if (this == &other) return *this;
  // Reserve fails without touching the records, so a failed copy leaves the
  // path as it was.
  if (!Reserve(other.m_nCount)) return *this;
  if (other.m_nCount > 0)
    std::memcpy(m_pPoints, other.m_pPoints, static_cast<size_t>(other.m_nCount) * sizeof(CA_PathPoint));
  m_nCount = other.m_nCount;
  return *this;
}

CCA_Path::~CCA_Path() { CA_FreeMemory(m_pPoints); }

int CCA_Path::Reserve(int count) {
  if (count <= m_nCapacity) return 1;
  // Grows by half again so that a path built one record at a time is copied
  // O(log n) times.
  long long grown = static_cast<long long>(m_nCapacity) + m_nCapacity / 2;
  long long capacity = grown > count ? grown : count;
  if (capacity < 8) capacity = 8;
  if (capacity > INT_MAX) capacity = count;
  CA_PathPoint* points = ResizeRecords(m_pPoints, static_cast<int>(capacity));
  if (!points) return 0;
  m_pPoints = points;
  m_nCapacity = static_cast<int>(capacity);
  return 1;
}

int CCA_Path::Append(float x, float y, int flags) {
  if (m_nCount == INT_MAX || !Reserve(m_nCount + 1)) return 0;
  m_pPoints[m_nCount].x = x;
  m_pPoints[m_nCount].y = y;
  m_pPoints[m_nCount].flags = flags;
  ++m_nCount;
  return 1;
}

int CCA_Path::SetPointCount(int count) {
  if (count < 0) return 0;
  if (count == 0) {
    CA_FreeMemory(m_pPoints);
    m_pPoints = nullptr;
    m_nCount = m_nCapacity = 0;
    return 1;
  }
  if (count > m_nCapacity) {
    // An explicit size is usually final (the caller fills it with SetPoint),
    // so it is allocated exactly rather than with Reserve's headroom.
    CA_PathPoint* points = ResizeRecords(m_pPoints, count);
    if (!points) return 0;
    m_pPoints = points;
    m_nCapacity = count;
  }
  if (count > m_nCount)
    std::memset(m_pPoints + m_nCount, 0, static_cast<size_t>(count - m_nCount) * sizeof(CA_PathPoint));
  m_nCount = count;
  return 1;
}

void CCA_Path::SetPoint(int index, float x, float y, int flags) {
  if (index < 0 || index >= m_nCount) return;
  m_pPoints[index].x = x;
  m_pPoints[index].y = y;
  m_pPoints[index].flags = flags;
}

void CCA_Path::ApendPath(const CCA_Path* other, const CCA_Matrix* matrix) {
  if (!other || other->m_nCount <= 0) return;
  const int n = other->m_nCount;
  if (n > INT_MAX - m_nCount || !Reserve(m_nCount + n)) return;
  // Read other's records only after Reserve: when other is this path, the
  // records may just have moved.
  CA_PathPoint* dst = m_pPoints + m_nCount;
  std::memcpy(dst, other->m_pPoints, static_cast<size_t>(n) * sizeof(CA_PathPoint));
  MapRecords(dst, n, matrix);
  m_nCount += n;
}

void CCA_Path::Transform(const CCA_Matrix* matrix) { MapRecords(m_pPoints, m_nCount, matrix); }

int CCA_Path::IsRect(const CCA_Matrix* matrix, CCA_GRect* rect) const {
  const int n = m_nCount;
  if (n != 4 && n != 5) return 0;
  if (PointType(m_pPoints[0]) != CA_PATH_MOVETO) return 0;
  for (int i = 1; i < n; ++i)
    if (PointType(m_pPoints[i]) != CA_PATH_LINETO) return 0;

  float xs[5], ys[5];
  for (int i = 0; i < n; ++i) {
    xs[i] = m_pPoints[i].x;
    ys[i] = m_pPoints[i].y;
    if (matrix) matrix->TransformPoint(xs[i], ys[i]);
    if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return 0;
  }
  if (n == 5 && (xs[4] != xs[0] || ys[4] != ys[0])) return 0;

  // The four sides must alternate between horizontal and vertical: sides that
  // merely each stay on an axis also admit a spike such as
  // (0,0) (1,0) (1,1) (1,0), which has two x and two y values but no area.
  bool firstHorizontal = false;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const bool sameX = xs[i] == xs[j], sameY = ys[i] == ys[j];
    if (sameX == sameY) return 0;  // a diagonal side, or a repeated point
    if (i == 0)
      firstHorizontal = sameY;
    else if (sameY != (firstHorizontal == (i % 2 == 0)))
      return 0;
  }
  // Alternating sides that close are a rectangle with corners p0 and p2.
  if (rect) {
    rect->left = std::fmin(xs[0], xs[2]);
    rect->right = std::fmax(xs[0], xs[2]);
    rect->top = std::fmin(ys[0], ys[2]);
    rect->bottom = std::fmax(ys[0], ys[2]);
  }
  return 1;
}

int CCA_Path::IsRectPath() const { return IsRect(nullptr, nullptr); }

CCA_GRect CCA_Path::GetBoundingBox() const {
  Bounds b;
  const CA_PathPoint* p = m_pPoints;
  const int n = m_nCount;
  int i = 0;
  while (i < n) {
    const int type = PointType(p[i]);
    switch (type) {
      case CA_PATH_MOVETO:
      case CA_PATH_LINETO:
      case CA_PATH_QUADTO:
      case CA_PATH_CUBICTO: {
        // Control points bound a Bézier curve (it lies in their hull).
        int end = n - i < GroupSize(type) ? n : i + GroupSize(type);
        for (; i < end; ++i) b.Add(p[i]);
        break;
      }
      case CA_PATH_ARCTO:
        // Radii and flags are not positions; a group cut off by the end of
        // the array is not drawn and adds nothing.
        if (n - i >= 4) {
          if (i >= 1)
            AddArcBounds(b, p[i - 1], p + i);
          else
            b.Add(p[i + 3]);
        }
        i += 4;
        break;
      default:
        ++i;  // no segment
        break;
    }
  }
  if (!b.any) return CCA_GRect();
  return CCA_GRect(static_cast<float>(b.left), static_cast<float>(b.top), static_cast<float>(b.right),
                   static_cast<float>(b.bottom));
}

void CCA_Path::MoveTo(float x, float y) { Append(x, y, CA_PATH_MOVETO); }

void CCA_Path::LineTo(float x, float y) { Append(x, y, CA_PATH_LINETO); }

// The group conveniences reserve the whole group first so that running out
// of memory never leaves half a group behind.
void CCA_Path::QuadTo(float cx, float cy, float x, float y) {
  if (m_nCount > INT_MAX - 2 || !Reserve(m_nCount + 2)) return;
  Append(cx, cy, CA_PATH_QUADTO);
  Append(x, y, CA_PATH_QUADTO);
}

void CCA_Path::CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  if (m_nCount > INT_MAX - 3 || !Reserve(m_nCount + 3)) return;
  Append(c1x, c1y, CA_PATH_CUBICTO);
  Append(c2x, c2y, CA_PATH_CUBICTO);
  Append(x, y, CA_PATH_CUBICTO);
}

void CCA_Path::ArcTo(float rx, float ry, float rotation, int largeArc, int sweep, float x, float y) {
  if (m_nCount > INT_MAX - 4 || !Reserve(m_nCount + 4)) return;
  // Flags are stored as 0 or 1: readers truncate the float, and other
  // nonzero values are not read alike by every reader.
  Append(rx, ry, CA_PATH_ARCTO);
  Append(rotation, largeArc ? 1.0f : 0.0f, CA_PATH_ARCTO);
  Append(sweep ? 1.0f : 0.0f, 0.0f, CA_PATH_ARCTO);
  Append(x, y, CA_PATH_ARCTO);
}

void CCA_Path::Close() {
  if (m_nCount > 0) m_pPoints[m_nCount - 1].flags |= CA_PATH_CLOSE;
}

void CCA_Path::AppendRect(float left, float top, float right, float bottom) {
  if (m_nCount > INT_MAX - 4 || !Reserve(m_nCount + 4)) return;
  Append(left, top, CA_PATH_MOVETO);
  Append(right, top, CA_PATH_LINETO);
  Append(right, bottom, CA_PATH_LINETO);
  Append(left, bottom, CA_PATH_LINETO | CA_PATH_CLOSE);
}
