// Engine paths to AGG vertices: records walked and mapped, curves and SVG
// arcs flattened (huge ones bounded against a cull box), and the bounds and
// checks the device takes from a path before it draws it.
#pragma once

#include "common/svg_arc_p.h"
#include "path_rules_p.h"
#include "raster_p.h"

namespace dazo {

// Appends the path mapped by matrix (null: identity) as move-to, line-to and
// close commands. Curves and arcs are flattened after mapping. A curve or arc
// group at index 0, or cut off by the end of the records, is dropped.
// Writes into an agg::path_storage (strokes read it back) or straight into a
// VertexList (fills).
template <class Storage>
void PathToAgg(Storage& storage, const CCA_Path* path, const CCA_Matrix* matrix, CullBox* cull = nullptr);

// The walk of PathToAgg over records whose points are already mapped
// (points[i] is record i's point in device space), for records without
// arcs: the text route maps glyph outlines itself. Appends exactly what
// PathToAgg would for a path of these records under a matrix that maps
// them to these points. Writes into a VertexList or straight into the dense
// accumulator (DenseStream).
template <class Storage>
void MappedRecordsToVertices(Storage& out, const CA_PathPoint* records, const MappedPoint* points, int n,
                             CullBox* cull);

// Appends one SVG endpoint arc: start point (unmapped), its four records,
// and the device matrix (null: identity).
template <class Storage>
void AppendSvgArcToAgg(Storage& storage, float x0, float y0, const CA_PathPoint* records, const CCA_Matrix* matrix,
                       CullBox* cull);

// The centre form of an SVG endpoint arc (start point, its four records)
// exactly as the outline builder computes it: the shared conversion
// (common/svg_arc_p.h) in single precision, of the rotation folded into
// [0, 2 pi) and the flags truncated. kNone: start equals end, nothing is
// drawn; kLine: a zero radius or no usable centre, a straight segment to
// the end point.
using SvgArcKind = ArcShape;
struct SvgArc {
  float cx, cy, rx, ry, phi, theta1, dtheta;
};
SvgArcKind SvgArcCentre(float x0, float y0, const CA_PathPoint* records, SvgArc* out);

// Bounds, in the path's own space, of everything its outline can reach:
// every position (control points included), and for each arc the whole
// ellipse it lies on. False for an empty path or non-finite bounds.
bool PathDrawnBounds(const CCA_Path* path, CCA_GRect* out);

// Fill: copies the storage's vertices.
void StorageToVertices(VertexList& out, agg::path_storage& storage);

}  // namespace dazo
