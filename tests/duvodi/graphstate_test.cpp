/*
 * Checks the starting values of a graphics state and then its copying, by building one dashed
 * state, copying it by constructor, assignment and Copy, and changing each copy to see that the
 * source stays as it was.
 */
#include <gtest/gtest.h>

#include "contract/CCA_GraphState.h"

namespace {

TEST(GraphState, Defaults) {
  CCA_GraphState s;
  EXPECT_EQ(s.m_fLineWidth, 1.0f);
  EXPECT_EQ(s.m_nLineCap, CA_CAP_BUTT);
  EXPECT_EQ(s.m_nLineJoin, CA_JOIN_MITER);
  EXPECT_EQ(s.m_fMiterLimit, 10.0f);
  EXPECT_EQ(s.m_fDashPhase, 0.0f);
  EXPECT_EQ(s.m_DashArray.GetSize(), 0);
  EXPECT_EQ(s.m_DashArray.GetData(), nullptr);
}

// Each field differs from its default, so a copy that forgets one shows up in ExpectSameFields.
CCA_GraphState Dashed() {
  CCA_GraphState s;
  s.m_fLineWidth = 2.5f;
  s.m_nLineCap = CA_CAP_ROUND;
  s.m_nLineJoin = CA_JOIN_BEVEL;
  s.m_fMiterLimit = 4;
  s.m_fDashPhase = 1.5f;
  s.m_DashArray.Add(3);
  s.m_DashArray.Add(1);
  s.m_DashArray.Add(2);
  return s;
}

void ExpectSameFields(const CCA_GraphState& got, const CCA_GraphState& want) {
  EXPECT_EQ(got.m_fLineWidth, want.m_fLineWidth);
  EXPECT_EQ(got.m_nLineCap, want.m_nLineCap);
  EXPECT_EQ(got.m_nLineJoin, want.m_nLineJoin);
  EXPECT_EQ(got.m_fMiterLimit, want.m_fMiterLimit);
  EXPECT_EQ(got.m_fDashPhase, want.m_fDashPhase);
  // Stops before the loop when the lengths differ, so want is not indexed past its end.
  ASSERT_EQ(got.m_DashArray.GetSize(), want.m_DashArray.GetSize());
  for (int i = 0; i < got.m_DashArray.GetSize(); ++i) EXPECT_EQ(got.m_DashArray[i], want.m_DashArray[i]);
}

// Every way of copying gives a state with its own dash array: the raster
// device scales a copy's dashes, which must never reach the caller's state.
TEST(GraphState, CopiesOwnTheirDashArray) {
  CCA_GraphState original = Dashed();

  CCA_GraphState constructed(original);
  CCA_GraphState assigned;
  assigned = original;
  CCA_GraphState copied;
  // A leftover dash, to show that Copy replaces the array and does not append to it.
  copied.m_DashArray.Add(99);
  copied.Copy(original);

  for (CCA_GraphState* s : {&constructed, &assigned, &copied}) {
    ExpectSameFields(*s, original);
    EXPECT_NE(s->m_DashArray.GetData(), original.m_DashArray.GetData());
    s->m_DashArray[0] *= 10;
  }
  EXPECT_EQ(original.m_DashArray[0], 3);

  copied.Copy(CCA_GraphState());  // copying a solid state drops the dashes
  EXPECT_EQ(copied.m_DashArray.GetSize(), 0);
  // Copying onto itself must not clear the array before reading it.
  original.Copy(original);
  EXPECT_EQ(original.m_DashArray.GetSize(), 3);
}

}  // namespace
