/*
 * Sets default line settings and copies them; both the copy constructor and assignment go through
 * Copy, so a new field must be added there too.
 */
#include "contract/CCA_GraphState.h"

CCA_GraphState::CCA_GraphState()
    : m_fLineWidth(1.0f), m_nLineCap(CA_CAP_BUTT), m_nLineJoin(CA_JOIN_MITER), m_fMiterLimit(10.0f),
      m_fDashPhase(0.0f), m_DashArray(0) {}

// Defaults are set first, so Copy works on a fully built dash array.
CCA_GraphState::CCA_GraphState(const CCA_GraphState& other) : CCA_GraphState() { Copy(other); }

CCA_GraphState& CCA_GraphState::operator=(const CCA_GraphState& other) {
  if (this != &other) Copy(other);
  return *this;
}

CCA_GraphState::~CCA_GraphState() = default;

void CCA_GraphState::Copy(const CCA_GraphState& other) {
  if (this == &other) return;
  m_fLineWidth = other.m_fLineWidth;
  m_nLineCap = other.m_nLineCap;
  m_nLineJoin = other.m_nLineJoin;
  m_fMiterLimit = other.m_fMiterLimit;
  m_fDashPhase = other.m_fDashPhase;
  m_DashArray.Copy(other.m_DashArray);
}
