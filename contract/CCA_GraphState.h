// Stroke parameters. The field order is part of the contract.
#pragma once

#include "CA_Enums.h"
#include "CA_Export.h"
#include "CCA_SyncArray.h"

class DUVODI_EXPORT CCA_GraphState {
 public:
  float m_fLineWidth;
  int m_nLineCap;
  int m_nLineJoin;
  float m_fMiterLimit;
  float m_fDashPhase;
  CCA_SyncArray<float> m_DashArray;

  CCA_GraphState();  // width 1, butt cap, miter join, miter limit 10, no dashes
  CCA_GraphState(const CCA_GraphState& other);
  CCA_GraphState& operator=(const CCA_GraphState& other);
  ~CCA_GraphState();
  void Copy(const CCA_GraphState& other);  // the copy owns its own dash array
};
