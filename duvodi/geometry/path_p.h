// Arc geometry shared by the path operations (mapping and bounds).
#pragma once

#include "contract/CCA_Path.h"

// An SVG endpoint-form arc in centre form, in double precision.
struct CA_ArcCentre {
  double cx, cy;      // centre
  double rx, ry;      // radii, already enlarged when the ends were out of reach
  double cosPhi, sinPhi;
  double theta1;      // start angle on the unit circle of the ellipse
  double dtheta;      // signed sweep, |dtheta| <= 2 pi
};

enum CA_ArcShape {
  CA_ARC_NONE,   // start equals end: nothing is drawn
  CA_ARC_LINE,   // a zero radius: a straight segment to the end point
  CA_ARC_CURVE,  // a true elliptical arc, described by the CA_ArcCentre
};

// The endpoint-to-centre conversion. Flags are read as the rasterizer reads
// them: truncated toward zero, nonzero meaning set. Non-finite input gives
// CA_ARC_LINE so that callers fall back to the end point.
CA_ArcShape CA_ArcToCentre(double x0, double y0, double rx, double ry, double phi, int largeArc,
                           int sweep, double x1, double y1, CA_ArcCentre* out);

// Flags stored as floats in the arc records, truncated toward zero.
int CA_ArcFlag(float stored);
