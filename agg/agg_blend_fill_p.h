// Blend-mode fills composed from their coverage.
//
// DrawPath with a blend mode draws the shape source-over into a transparent
// temporary bitmap and hands it to SetDIBits, which composes it with the
// device pixels through the compositing table. When one colour is drawn
// (a fill or a stroke, not both), every pixel of that temporary is the
// colour's B, G, R bytes with the coverage's effective alpha e (the span
// blender over a clear pixel gives exactly that), or clear where e is 0. So
// the pass only needs to leave e per pixel, and each row is composed from
// it straight into the device, as SetDIBits would compose the temporary.
// A hard-edged rectangle (the aliased-rectangle rule) needs not even that:
// its temporary is the colour on the rule's runs and clear elsewhere.
#pragma once

#include <cstdint>
#include <vector>

#include "agg_rect_fill_p.h"
#include "blend/comp_op_solid_p.h"
#include "contract/duvodi.h"
#include "blend/solid_blitter.h"

namespace dazo {

// The row function of the coverage pass: writes e = floor(A * c / 255)
// (A the blitter's alpha; the temporary has no clip mask) into the 8-bit
// bitmap's bytes of the span's pixels inside the clip box's columns, leaving
// the pixels whose e is 0 alone, as the span blender leaves them.
void CoverageSpan(const SolidBlitter& blitter, uint8_t* dest, const uint8_t* mask, int x, int len,
                  const uint8_t* covers);

// The pass can also compose each span straight into the device, with no
// buffer, when the pixels it leaves clear need nothing: the entry keeps an
// opaque pixel under a clear source and every pixel of the temporary's
// area is opaque (its fourth byte 255, which a format-6 write would set).
// Then only the pixels with coverage change, each as SetDIBits would change
// it. The pass's blitter is a ComposeBlitter over a view of the device
// bitmap at the area (and of the clip region's mask there), whose row
// function is ComposeSpan.
struct ComposeState {
  ComposeState(int index, int format, uint32_t color, SolidRunCache* cache);
  CompOpRowFunc row;
  int index;
  int format;      // the device's, 6 or 7
  uint32_t rgb;    // the colour's B, G, R
  uint32_t inner;  // e where the coverage is full: the colour's alpha
  bool tables;     // the entry goes through tables
  SolidRunCache* cache;
  SolidTable* table = nullptr;  // the inner colour's, once taken
  uint32_t innerWords[64];      // the inner colour's temporary pixel, a row of it
};
void ComposeSpan(const SolidBlitter& blitter, uint8_t* dest, const uint8_t* mask, int x, int len,
                 const uint8_t* covers);
struct ComposeBlitter : SolidBlitter {
  ComposeBlitter(CCA_Dib* view, const CCA_Rect& clipBox, const CCA_Dib* clipMask, uint32_t color, ComposeState* st)
      : SolidBlitter(view, clipBox, clipMask, color, ComposeSpan), state(st) {}
  ComposeState* state;
};
// Whether ComposeSpan may compose a pass of this entry over the area.
bool ClearAreaStays(const CCA_Dib& bitmap, const CCA_Rect& area, int index);

// SetDIBits's composition of the temporary at `origin` (the device pixel of
// its pixel (0, 0)), bit for bit, for a device bitmap of format 6 or 7:
// `rect` is the part of the device it covers (already limited to the clip
// box and the bitmap), `coverage` holds e per temporary pixel, `color` the
// colour word (its B, G, R), `index` the compositing table entry, and the
// clip region's mask (kind 1), when there is one, mixes each result.
// `cache` carries lookup tables from row to row and from call to call.
void ComposeCoverage(CCA_Dib& bitmap, const CCA_Region* region, const CCA_Rect& rect, const CCA_Dib& coverage,
                     CCA_Point origin, uint32_t color, int index, SolidRunCache& cache);

// The same for a temporary that the aliased-rectangle rule painted: the
// bands' runs (in the temporary's pixels) hold the colour at full
// coverage, every other pixel is clear. No buffer, and no condition on the
// device pixels.
void ComposeRectBands(CCA_Dib& bitmap, const CCA_Region* region, const CCA_Rect& rect, const AliasedRect& bands,
                      CCA_Point origin, uint32_t color, int index, SolidRunCache& cache);

}  // namespace dazo
