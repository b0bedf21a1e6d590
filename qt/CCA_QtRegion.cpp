#include "CCA_QtRegion.h"
#include <QPainterPath>
CCA_QtRegion::CCA_QtRegion(const CCA_Rect& rect) : CCA_Region(rect), m_pPath(new QPainterPath) {}
CCA_QtRegion::CCA_QtRegion(const CCA_QtRegion& other) : CCA_Region(other), m_pPath(new QPainterPath(*other.m_pPath)) {}
CCA_QtRegion& CCA_QtRegion::operator=(const CCA_QtRegion& other) { *m_pPath = *other.m_pPath; return *this; }
CCA_QtRegion::~CCA_QtRegion() { delete m_pPath; }
CCA_Rect CCA_QtRegion::GetBBox() const { return CCA_Rect(); }
int CCA_QtRegion::IsEmpty() const { return m_pPath->isEmpty(); }
int CCA_QtRegion::IsVisible(int, int) const { return 0; }
void CCA_QtRegion::UnionPathFill(const CCA_Path*, const CCA_Matrix*, const CCA_GRect*, CA_FillMode) {}
void CCA_QtRegion::UnionPathStroke(const CCA_Path*, const CCA_Matrix*, const CCA_GraphState*, const CCA_GRect*) {}
void CCA_QtRegion::IntersectRegion(const CCA_Region*) {}
void CCA_QtRegion::UnionRegion(const CCA_Region*) {}
