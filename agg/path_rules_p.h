// Rules about engine paths that both devices apply the same way, so that a
// path means one thing whichever device draws it. No AGG here: the Qt
// device includes this too.
#pragma once

#include <cmath>

#include "../contract/duvodi.h"

namespace dazo {

// Quarter turns and scales keep a rectangle axis-aligned; anything else
// (a shear, a rotation by any other angle) does not. A missing matrix is
// the identity.
inline bool KeepsRectanglesAligned(const CCA_Matrix* m) {
  return !m || (m->b == 0 && m->c == 0) || (m->a == 0 && m->d == 0);
}

// An arc's large-arc and sweep flags are floats truncated toward zero;
// beyond the int range (where a plain conversion is undefined) they are
// simply set.
inline int ArcFlag(float v) {
  return std::fabs(v) < 2147483520.0f ? static_cast<int>(v) : (v < 0 ? -1 : 1);
}

// 2 pi in single precision: arc rotations are brought into [0, 2 pi) with it.
constexpr float kTwoPiF = 6.2831855f;

// A rotation of many turns would make subtraction loops spin for ever
// (phi - 2 pi == phi for huge floats); beyond 1024 turns it is folded with
// fmod first. Below that the loops run as they are.
inline float FoldArcRotation(float phi) {
  return std::fabs(phi) > 1024.0f * kTwoPiF ? std::fmod(phi, kTwoPiF) : phi;
}

// Nonzero when every record and the matrix are finite and every point stays
// finite when mapped by each given matrix.
int PathIsFinite(const CCA_Path* path, const CCA_Matrix* m1, const CCA_Matrix* m2);

}  // namespace dazo
