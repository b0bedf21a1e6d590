// Text on the Qt device (to be written): for now every run is drawn as
// glyph outlines by the raster device's text code, which reaches this
// device's DrawPath through the virtual table.
#include "CCA_QtDevice.h"

int CCA_QtDevice::DrawNormalText(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                                 const CCA_Matrix* matrix, int glyphParam1, int glyphParam2,
                                 const CCA_GraphState* state, unsigned int fillColor, unsigned int strokeColor,
                                 CA_FillMode fillMode, CA_BlendMode blendMode) {
  return CCA_AggDevice::DrawNormalText(count, records, font, fontSize, matrix, glyphParam1, glyphParam2, state,
                                       fillColor, strokeColor, fillMode, blendMode);
}
