// Compile-time checks of the layouts the devices read directly. A change that
// moves one of these fields breaks every compiled caller.
#pragma once

#include <cstddef>

#include "CCA_Dib.h"
#include "CCA_Font.h"
#include "CCA_GraphState.h"
#include "CCA_Path.h"
#include "CCA_Region.h"

// Pins the sizes and byte offsets of structs shared with the devices to literal numbers, so a
// moved field stops the build instead of making a caller read the wrong bytes. Nothing here runs.
// The offsets below count on 4-byte int and float and 8-byte pointers, so those widths are checked
// first.
static_assert(sizeof(int) == 4 && sizeof(float) == 4 && sizeof(void*) == 8, "LP64 platform expected");

#if defined(__GNUC__)
#pragma GCC diagnostic push
// The checked classes are not standard-layout (a base class, a virtual table);
// GCC lays them out predictably and supports offsetof on them.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif

// Zero holds only while CCA_Object stays empty and neither class has a virtual function; a table
// pointer would push every field back by 8.
static_assert(offsetof(CCA_Dib, m_nWidth) == 0, "CCA_Dib width");
static_assert(offsetof(CCA_Dib, m_nHeight) == 4, "CCA_Dib height");
static_assert(offsetof(CCA_Dib, m_nPitch) == 8, "CCA_Dib pitch");
static_assert(offsetof(CCA_Dib, m_nBpp) == 16, "CCA_Dib bits per pixel");
static_assert(offsetof(CCA_Dib, m_Format) == 20, "CCA_Dib format");
// The format's four bytes at 20 end at 24, already 8-aligned, so no padding precedes the pointer.
// Fields after this one are not pinned.
static_assert(offsetof(CCA_Dib, m_pBits) == 24, "CCA_Dib bits");
static_assert(sizeof(CA_DibFormat) == 4 && sizeof(CA_BlendMode) == 4 && sizeof(CA_FillMode) == 4,
              "int-sized enumerations");

// Also the stride of a point array: flags at 8 plus four bytes, with no tail padding.
static_assert(sizeof(CA_PathPoint) == 12, "CA_PathPoint size");
static_assert(offsetof(CA_PathPoint, x) == 0 && offsetof(CA_PathPoint, y) == 4 &&
                  offsetof(CA_PathPoint, flags) == 8,
              "CA_PathPoint fields");

static_assert(sizeof(CA_CharInfo) == 32, "CA_CharInfo size");
static_assert(offsetof(CA_CharInfo, charCode) == 0 && offsetof(CA_CharInfo, glyphIndex) == 4 &&
                  offsetof(CA_CharInfo, x) == 8 && offsetof(CA_CharInfo, y) == 12 &&
                  offsetof(CA_CharInfo, a) == 16 && offsetof(CA_CharInfo, b) == 20 &&
                  offsetof(CA_CharInfo, c) == 24 && offsetof(CA_CharInfo, d) == 28,
              "CA_CharInfo fields");

// After the virtual table pointer: kind, bounding rectangle, mask.
static_assert(offsetof(CCA_Region, m_nKind) == 8, "CCA_Region kind");
static_assert(offsetof(CCA_Region, m_BBox) == 12, "CCA_Region bounding box");
// A 16-byte rectangle at 12 ends at 28; 8-byte alignment then gives 32.
static_assert(offsetof(CCA_Region, m_pMask) == 32, "CCA_Region mask");
static_assert(sizeof(CCA_Rect) == 16 && offsetof(CCA_Rect, left) == 0 && offsetof(CCA_Rect, bottom) == 12,
              "CCA_Rect");

static_assert(offsetof(CCA_GraphState, m_fLineWidth) == 0, "CCA_GraphState width");
static_assert(offsetof(CCA_GraphState, m_nLineCap) == 4, "CCA_GraphState cap");
static_assert(offsetof(CCA_GraphState, m_nLineJoin) == 8, "CCA_GraphState join");
static_assert(offsetof(CCA_GraphState, m_fMiterLimit) == 12, "CCA_GraphState miter limit");
static_assert(offsetof(CCA_GraphState, m_fDashPhase) == 16, "CCA_GraphState dash phase");
// The phase at 16 ends at 20, so bytes 20 to 23 lie between it and the array.
static_assert(offsetof(CCA_GraphState, m_DashArray) == 24, "CCA_GraphState dash array");

// Only the first and last elements are pinned; the order between them is not checked here.
static_assert(sizeof(CCA_Matrix) == 24 && offsetof(CCA_Matrix, a) == 0 && offsetof(CCA_Matrix, f) == 20,
              "CCA_Matrix");

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
