// The engine's path: an array of point records. The point type is
// flags & 0xFF00 (CA_PATH_*), bit CA_PATH_CLOSE closes the subpath after the
// segment that ends at the record. Curves and arcs take groups of records:
//   quadratic: control, end;  cubic: control 1, control 2, end;
//   arc: (rx, ry), (rotation in radians, large-arc flag), (sweep flag, -), end.
// Every group starts at the point just before its first record.
#pragma once

#include <cstdint>

#include "CA_Enums.h"
#include "CA_Export.h"
#include "CA_Memory.h"
#include "CCA_Matrix.h"
#include "CCA_Rect.h"

struct CA_PathPoint {
  float x;
  float y;
  int flags;
};

class DUVODI_EXPORT CCA_Path : public CCA_Object {
 public:
  CCA_Path();
  CCA_Path(const CCA_Path& other);
  CCA_Path& operator=(const CCA_Path& other);
  ~CCA_Path();

  int GetPointCount() const { return m_nCount; }
  CA_PathPoint* GetPoints() const { return m_pPoints; }
  // Resizes the record array (new records are zeroed). 1 on success, 0 when
  // memory runs out or count is negative; the path is then unchanged.
  int SetPointCount(int count);
  void SetPoint(int index, float x, float y, int flags);  // ignores indices out of range

  // Appends other's records mapped by matrix (null: unchanged). Arc records
  // are mapped as arcs: their radii and rotation are recomputed for the
  // matrix and a mirroring matrix flips the sweep.
  void ApendPath(const CCA_Path* other, const CCA_Matrix* matrix);
  void Transform(const CCA_Matrix* matrix);

  // Nonzero when the path, mapped by matrix, is one axis-aligned rectangle of
  // nonzero size (4 records, or 5 with the last back on the first: a move-to
  // and line-tos); rect receives it normalised. IsRectPath is the same test
  // without a matrix.
  int IsRect(const CCA_Matrix* matrix, CCA_GRect* rect) const;
  int IsRectPath() const;
  // Bounding box of the drawn geometry: curve control points included, arcs
  // by their exact ellipse extent. Empty path: (0, 0, 0, 0).
  CCA_GRect GetBoundingBox() const;

  void MoveTo(float x, float y);
  void LineTo(float x, float y);
  void QuadTo(float cx, float cy, float x, float y);
  void CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void ArcTo(float rx, float ry, float rotation, int largeArc, int sweep, float x, float y);
  void Close();  // sets the close bit on the last record
  void AppendRect(float left, float top, float right, float bottom);
  void Clear() { SetPointCount(0); }

 private:
  int Reserve(int count);
  int Append(float x, float y, int flags);

  CA_PathPoint* m_pPoints;
  int m_nCount;
  int m_nCapacity;
};

// An arc record group mapped by an affine matrix: the image of an ellipse
// under an affine map is an ellipse, whose radii and rotation are the
// singular values and the left singular vector of M·R(rotation)·diag(rx, ry).
// Returns the new radii and rotation; *flipSweep is set when det(M) < 0.
DUVODI_EXPORT void CA_MapArcRadii(const CCA_Matrix& m, float rx, float ry, float rotation,
                                  float* outRx, float* outRy, float* outRotation, bool* flipSweep);
