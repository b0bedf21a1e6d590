/*
 * Checks the FreeType-backed font class and the fontconfig mapper against independent answers: a
 * second FreeType face on the same file, fontconfig queried directly, and a Type 1 font assembled
 * in memory whose outline is known in advance. Glyph outlines are flattened to vectors of path
 * records, which helpers then measure, count, check for structure or compare record by record. The
 * tests on installed fonts skip themselves when the font is absent, and exact numbers tied to one
 * font design sit behind a check of that design. Expected coordinates are worked out in font units
 * with y up and then converted to ems with y down, so a sign change runs through the comparisons.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "contract/CCA_FTFont.h"
#include "contract/CCA_FcFontMapper.h"
#include "contract/CCA_Font.h"
#include "font/font_ft_p.h"
#include "font_test_util.h"

namespace {

// The sideways shift per unit of height for a twelve degree slant. A point 0.73 em above the
// baseline moves right by about 0.155 em.
const double kTan12 = 0.21255656167002213;

// Keeps the record type and drops the low byte, where the close bit lives, so a closing line still
// counts as a line. Compare the whole flags field where closing matters.
int Type(const CA_PathPoint& p) { return p.flags & 0xFF00; }

// Starts inside out, so the first point replaces all four sides. With no points it stays inverted
// (left 1e9, right -1e9). Because y grows downward, top is the smallest y.
struct Box {
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
};
// Control points are included, so for curved glyphs this is the control box and may be larger than
// the visible shape. For glyphs made of straight lines the two are the same, which is why the
// exact measurements use 'H'.
Box BoundsOf(const std::vector<CA_PathPoint>& r) {
  Box b;
  for (const CA_PathPoint& p : r) {
    b.left = std::min(b.left, double(p.x));
    b.right = std::max(b.right, double(p.x));
    b.top = std::min(b.top, double(p.y));
    b.bottom = std::max(b.bottom, double(p.y));
  }
  return b;
}

// Counts records, not segments: one quadratic adds two and one cubic adds three.
int CountType(const std::vector<CA_PathPoint>& r, int type) {
  int n = 0;
  for (const CA_PathPoint& p : r) n += Type(p) == type;
  return n;
}

// The form every glyph path must have: each contour starts with a move,
// curve groups are whole, and the close bit sits on exactly the last record
// of each contour. Gives the number of contours.
::testing::AssertionResult WellFormed(const std::vector<CA_PathPoint>& r, int* contours) {
  // An empty vector passes with zero contours. The count reaches the caller on success alone, so
  // callers start theirs at 0 and assert the result before relying on it.
  int n = 0;
  size_t i = 0;
  while (i < r.size()) {
    // A move that also carries the close bit is refused, so a contour needs at least one segment
    // after its start.
    if (Type(r[i]) != CA_PATH_MOVETO || (r[i].flags & CA_PATH_CLOSE))
      return ::testing::AssertionFailure() << "record " << i << " does not start a contour";
    ++i;
    for (bool closed = false; !closed;) {
      if (i >= r.size()) return ::testing::AssertionFailure() << "contour " << n << " is left open";
      const int t = Type(r[i]);
      // Records per segment: one end point for a line, control and end for a quadratic, two
      // controls and end for a cubic. A move maps to 0 as well, so a sequence of move, line, move
      // without a close bit fails at the second move.
      const size_t group = t == CA_PATH_LINETO ? 1 : t == CA_PATH_QUADTO ? 2 : t == CA_PATH_CUBICTO ? 3 : 0;
      if (group == 0) return ::testing::AssertionFailure() << "record " << i << " has type " << t;
      for (size_t k = 0; k < group; ++k) {
        // The bound is tested before the record is read, so a group running off the end of the
        // vector is reported instead of read.
        if (i + k >= r.size() || Type(r[i + k]) != t)
          return ::testing::AssertionFailure() << "curve group at " << i << " is cut short";
        if (k + 1 < group && (r[i + k].flags & CA_PATH_CLOSE))
          return ::testing::AssertionFailure() << "close bit inside the group at " << i;
      }
      // The group's last record alone decides whether the contour ends; the loop above has already
      // refused a close bit on the earlier ones.
      closed = (r[i + group - 1].flags & CA_PATH_CLOSE) != 0;
      i += group;
    }
    ++n;
  }
  *contours = n;
  return ::testing::AssertionSuccess();
}

// Copies the records out, so the result outlives the path, which is released on return. The
// defaults ask for regular weight and no slant. A null path is recorded as a failure without
// stopping the test, so use this for glyphs that must have an outline.
std::vector<CA_PathPoint> Outline(CCA_FTFont* font, unsigned int glyph, int weight = 400, int italic = 0) {
  PathPtr path(font->GetGlyphOutline(glyph, weight, italic));
  EXPECT_NE(path, nullptr) << "glyph " << glyph;
  return Records(path.get());
}

// ---- a font opened from an installed file --------------------------------

class DejaVuSans : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so every test gets a new font with an empty outline
  // cache. A skip or a fatal failure here keeps the test body from running, which is why the
  // bodies use font_ and ref_ without checking them.
  void SetUp() override {
    file_ = FindInstalledFont("DejaVu Sans");
    if (!file_.Found()) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is not installed";
    font_.reset(CCA_FTFont::CreateFromFile(file_.path.c_str(), file_.index));
    ASSERT_NE(font_, nullptr);
    ref_.reset(new RefFace(file_.path, file_.index));
    ASSERT_NE(ref_->face(), nullptr);
  }
  // Asks FreeType, not the font under test, so a wrong character lookup in the latter cannot hide
  // by supplying its own expected value. A result of 0 means the face lacks the character.
  unsigned int Glyph(unsigned int code) const { return FT_Get_Char_Index(ref_->face(), code); }
  // Returned as double so that dividing integer font units by it keeps the fraction.
  double Em() const { return ref_->face()->units_per_EM; }

  FontFile file_;
  // The object under test; ref_ below opens the same file and face index, so glyph numbers and
  // font units from one are valid for the other.
  FontPtr font_;
  std::unique_ptr<RefFace> ref_;
};

TEST_F(DejaVuSans, FaceProperties) {
  EXPECT_STREQ(font_->GetFamilyName().c_str(), "DejaVu Sans");
  EXPECT_EQ(font_->GetUnitsPerEm(), ref_->face()->units_per_EM);
  EXPECT_EQ(font_->GetGlyphCount(), ref_->face()->num_glyphs);
  EXPECT_EQ(font_->GetWeight(), 400);
  EXPECT_EQ(font_->IsItalic(), 0);
  // The embedded name is an argument of CreateFromMemory; a font opened from a path has none.
  EXPECT_TRUE(font_->m_strEmbeddedName.IsEmpty());
}

TEST_F(DejaVuSans, GlyphIndicesFollowTheUnicodeMap) {
  const unsigned int codes[] = {'A', 'g', ' ', 0x20AC /* euro */, 0x0416 /* Cyrillic Zhe */, 0x10300 /* Old Italic A */,
                                0x4E2D /* not in DejaVu */, 0x10FFFF, 0x110000};
  // Codes missing from the font, and 0x110000 beyond the end of Unicode, must give 0 on both
  // sides. Two lookups that found nothing at all would also agree, so the checks below demand a
  // nonzero index for two characters.
  for (unsigned int code : codes) EXPECT_EQ(font_->GetGlyphIndex(code), Glyph(code)) << std::hex << code;
  EXPECT_NE(font_->GetGlyphIndex('A'), 0u);
  EXPECT_NE(font_->GetGlyphIndex(0x10300), 0u) << "a code beyond the BMP needs the full Unicode map";
  EXPECT_EQ(font_->GetGlyphIndex(0x4E2D), 0u);
}

TEST_F(DejaVuSans, AdvancesAreUnhintedThousandthsOfTheEm) {
  FT_Face face = ref_->face();
  for (unsigned int glyph = 0; glyph < 400; ++glyph) {
    // Loading without scaling gives the advance in design units, free of hinting and of any pixel
    // size. The fixed range assumes the face has at least 400 glyphs, since a failed load ends the
    // test.
    ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
    const double units = double(face->glyph->metrics.horiAdvance);
    // Adding 0.5 before the floor rounds to nearest, with halves going up.
    EXPECT_EQ(font_->GetGlyphAdvance(glyph), int(std::floor(units * 1000.0 / Em() + 0.5))) << "glyph " << glyph;
  }
  // The space of DejaVu Sans is 651 units of 2048, 317.87 thousandths: it
  // rounds up, where truncation would give 317.
  if (face->units_per_EM == 2048) {
    ASSERT_EQ(FT_Load_Glyph(face, Glyph(' '), FT_LOAD_NO_SCALE), 0);
    // Another release of the font may have different metrics, so the literal 318 is expected just
    // where the design matches the worked example.
    if (face->glyph->metrics.horiAdvance == 651) {
      EXPECT_EQ(font_->GetGlyphAdvance(Glyph(' ')), 318);
    }
  }
}

TEST_F(DejaVuSans, IndexOutsideTheFontHasNoAdvanceAndNoOutline) {
  // Valid indices run from 0 to n - 1, so n is the first one outside. The two large values turn
  // negative when narrowed to a signed int, where a check of the upper bound alone would let them
  // through.
  const unsigned int n = static_cast<unsigned int>(font_->GetGlyphCount());
  for (unsigned int glyph : {n, n + 1, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(font_->GetGlyphAdvance(glyph), 0) << glyph;
    EXPECT_EQ(font_->GetGlyphOutline(glyph, 400, 0), nullptr) << glyph;
  }
}

TEST_F(DejaVuSans, SpaceGivesAnEmptyPathNotNull) {
  // Null is reserved for an index outside the font. A glyph that exists but has no ink gives a
  // path with zero points, so callers can tell the two apart.
  PathPtr path(font_->GetGlyphOutline(Glyph(' '), 400, 0));
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->GetPointCount(), 0);
  // Emboldening and slanting nothing is still nothing.
  PathPtr styled(font_->GetGlyphOutline(Glyph(' '), 900, 1));
  ASSERT_NE(styled, nullptr);
  EXPECT_EQ(styled->GetPointCount(), 0);
}

TEST_F(DejaVuSans, OutlineIsInEmsWithYDownFromTheBaseline) {
  // 'H' is all straight lines: its extent is FreeType's control box, mapped.
  const unsigned int glyph = Glyph('H');
  std::vector<CA_PathPoint> r = Outline(font_.get(), glyph);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(CountType(r, CA_PATH_QUADTO) + CountType(r, CA_PATH_CUBICTO), 0);
  FT_BBox cbox;
  // The box comes in font units with y up. Negating swaps the roles: yMax becomes the top edge, so
  // a yMax of 1493 at 2048 units per em would give a top of -0.729.
  FT_Outline_Get_CBox(ref_->Outline(glyph), &cbox);
  Box b = BoundsOf(r);
  EXPECT_NEAR(b.top, -cbox.yMax / Em(), 1e-6);
  EXPECT_NEAR(b.bottom, 0.0, 1e-9) << "sits on the baseline";
  EXPECT_NEAR(b.left, cbox.xMin / Em(), 1e-6);
  EXPECT_NEAR(b.right, cbox.xMax / Em(), 1e-6);
  EXPECT_NEAR(b.top, -0.73, 0.01) << "cap height of DejaVu Sans";
  // One record per TrueType point, in order: the move, then lines, the close
  // bit on the last point, and no explicit line back to the start.
  const FT_Outline* o = ref_->Outline(glyph);
  // Record i can be compared with point i because there is a single contour; a second one would
  // bring its own move and close bit into the sequence.
  ASSERT_EQ(o->n_contours, 1);
  ASSERT_EQ(r.size(), size_t(o->n_points));
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_NEAR(r[i].x, o->points[i].x / Em(), 1e-6) << i;
    EXPECT_NEAR(r[i].y, -o->points[i].y / Em(), 1e-6) << i;
    // First record a plain move, last one a line with the close bit, the ones between plain lines.
    // The flags are compared whole, so a stray bit in the low byte fails too.
    const int want = i == 0 ? CA_PATH_MOVETO : i + 1 == r.size() ? (CA_PATH_LINETO | CA_PATH_CLOSE) : CA_PATH_LINETO;
    EXPECT_EQ(r[i].flags, want) << i;
  }

  // A descender reaches below the baseline: positive y.
  Box g = BoundsOf(Outline(font_.get(), Glyph('g')));
  // With y down, the descender shows as a positive bottom and the body of the letter as a negative
  // top.
  EXPECT_GT(g.bottom, 0.15);
  EXPECT_LT(g.top, -0.5);
}

TEST_F(DejaVuSans, ContoursAreClosedAndMatchFreeType) {
  // The set mixes straight and curved letters, counters, detached parts and a composite. 'O', for
  // example, has an outer and an inner contour, so a converter that merged or dropped one would
  // show up in the count.
  const unsigned int codes[] = {'H', 'O', 'B', 'g', '8', '%', '@', 'i', 0x00C5 /* A ring, a composite */};
  for (unsigned int code : codes) {
    const unsigned int glyph = Glyph(code);
    int contours = 0;
    std::vector<CA_PathPoint> r = Outline(font_.get(), glyph);
    // Fatal on failure, because the contour count is not set when the structure is broken.
    ASSERT_TRUE(WellFormed(r, &contours)) << "char " << code;
    EXPECT_EQ(contours, ref_->Outline(glyph)->n_contours) << "char " << code;
  }
}

TEST_F(DejaVuSans, QuadraticsStayCurvesWithImpliedPointsMadeExplicit) {
  const unsigned int glyph = Glyph('O');
  std::vector<CA_PathPoint> r = Outline(font_.get(), glyph);
  EXPECT_GT(CountType(r, CA_PATH_QUADTO), 0);
  EXPECT_EQ(CountType(r, CA_PATH_CUBICTO), 0);

  // Sorts the records into off-curve controls and points the path passes through. Moves and line
  // ends go straight into ends.
  std::vector<CA_PathPoint> controls, ends;
  for (size_t i = 0; i < r.size(); ++i) {
    if (Type(r[i]) == CA_PATH_QUADTO) {
      controls.push_back(r[i]);
      ends.push_back(r[i + 1]);
      // The end point of the quadratic has just been stored; without this extra step the next pass
      // would take it for another control.
      ++i;
    } else {
      ends.push_back(r[i]);
    }
  }
  // One unit of a 2048-unit em is about 0.0005, so a tolerance of 0.000001 absorbs float rounding
  // without confusing neighbouring points.
  auto has = [](const std::vector<CA_PathPoint>& set, double x, double y) {
    for (const CA_PathPoint& p : set)
      if (std::fabs(p.x - x) < 1e-6 && std::fabs(p.y - y) < 1e-6) return true;
    return false;
  };

  // Every off-curve point of the TrueType outline is the control of exactly
  // one quadratic; between two consecutive off-curve points the implied
  // on-curve midpoint is an explicit end point; on-curve points are ends.
  const FT_Outline* o = ref_->Outline(glyph);
  const double em = Em();
  int offCurve = 0;
  int first = 0;
  for (int c = 0; c < o->n_contours; ++c) {
    // FreeType stores the index of each contour's last point, so the next contour starts one after
    // it.
    const int last = o->contours[c];
    for (int i = first; i <= last; ++i) {
      // Contours are cyclic: the last point is followed by the first, and an implied midpoint can
      // lie across that seam.
      const int next = i == last ? first : i + 1;
      const FT_Vector p = o->points[i], q = o->points[next];
      const bool pOn = FT_CURVE_TAG(o->tags[i]) == FT_CURVE_TAG_ON;
      const bool qOn = FT_CURVE_TAG(o->tags[next]) == FT_CURVE_TAG_ON;
      if (pOn) {
        EXPECT_TRUE(has(ends, p.x / em, -p.y / em)) << "on-curve point " << i;
      } else {
        ++offCurve;
        EXPECT_TRUE(has(controls, p.x / em, -p.y / em)) << "control point " << i;
        if (!qOn) {
          // Controls at (100, 0) and (200, 100) imply an end point at (150, 50). Dividing by 2.0
          // keeps the half unit when the sum is odd.
          EXPECT_TRUE(has(ends, (p.x + q.x) / 2.0 / em, -(p.y + q.y) / 2.0 / em)) << "implied point after " << i;
        }
      }
    }
    first = last + 1;
  }
  EXPECT_GT(offCurve, 0);
  // The searches above prove that nothing is missing; the equal count rules out extra or repeated
  // controls.
  EXPECT_EQ(static_cast<int>(controls.size()), offCurve);
}

TEST_F(DejaVuSans, HeavierWeightThickensAboutTheCentreAndAboveTheBaseline) {
  const unsigned int glyph = Glyph('H');
  const Box regular = BoundsOf(Outline(font_.get(), glyph, 400));
  // (weight - 400) / 400 * em / 24 of growth: half on each side, all of it
  // upward (the foot stays on the baseline). 'H' is rectilinear, so its
  // corners move by exactly these amounts.
  for (int weight : {700, 900}) {
    // For 700 this is 300 / 400 / 24 = 0.03125 em, so 0.0156 on each side and the full 0.03125 at
    // the top. For 900 it is 0.0521 em.
    const double growth = (weight - 400) / 400.0 / 24.0;
    std::vector<CA_PathPoint> r = Outline(font_.get(), glyph, weight);
    int contours = 0;
    EXPECT_TRUE(WellFormed(r, &contours));
    const Box bold = BoundsOf(r);
    EXPECT_NEAR(bold.left, regular.left - growth / 2, 1e-5) << weight;
    EXPECT_NEAR(bold.right, regular.right + growth / 2, 1e-5) << weight;
    EXPECT_NEAR(bold.top, regular.top - growth, 1e-5) << weight;
    EXPECT_NEAR(bold.bottom, 0.0, 1e-5) << weight;
  }
  // The weight scale ends at 1000.
  EXPECT_TRUE(SameRecords(Outline(font_.get(), glyph, 5000), Outline(font_.get(), glyph, 1000)));
  // Weights at or below the face's own leave the outline as designed.
  const std::vector<CA_PathPoint> plain = Outline(font_.get(), Glyph('O'), 400);
  for (int weight : {0, 100, 399})
    EXPECT_TRUE(SameRecords(Outline(font_.get(), Glyph('O'), weight), plain)) << weight;
}

TEST_F(DejaVuSans, ItalicLeansTwelveDegreesToTheRight) {
  for (unsigned int code : {'l', 'O', 'g'}) {
    // Both outlines come from the same glyph and weight, so the records pair up by index and any
    // difference is due to the slant.
    const std::vector<CA_PathPoint> upright = Outline(font_.get(), Glyph(code), 400, 0);
    const std::vector<CA_PathPoint> slanted = Outline(font_.get(), Glyph(code), 400, 1);
    ASSERT_EQ(slanted.size(), upright.size());
    for (size_t i = 0; i < upright.size(); ++i) {
      // y is down here, so a point above the baseline (y < 0) moves right.
      EXPECT_NEAR(slanted[i].x, upright[i].x + kTan12 * -upright[i].y, 1e-6) << "char " << code << " record " << i;
      // Compared exactly, since the slant shifts x in proportion to y and must leave y itself
      // untouched.
      EXPECT_EQ(slanted[i].y, upright[i].y);
      EXPECT_EQ(slanted[i].flags, upright[i].flags);
    }
  }
  // The top of 'l' moves right by tan 12 times its height; the foot stays.
  const Box up = BoundsOf(Outline(font_.get(), Glyph('l'), 400, 0));
  const Box it = BoundsOf(Outline(font_.get(), Glyph('l'), 400, 1));
  // up.top is negative, so the minus sign turns it into the height above the baseline.
  EXPECT_NEAR(it.right - up.right, kTan12 * -up.top, 1e-5);
  EXPECT_NEAR(it.left, up.left, 1e-6);
}

TEST_F(DejaVuSans, BoldItalicIsBothAtOnce) {
  const unsigned int glyph = Glyph('H');
  const Box regular = BoundsOf(Outline(font_.get(), glyph, 400, 0));
  // Weight 700 alone raises the top by 0.03125 em, well past the 0.01 margin below. The slant
  // moves the right edge by about 0.155 em at a cap height of 0.73, and the bound of 0.7 times the
  // tangent, 0.149, is more than the thickening alone could reach.
  const Box both = BoundsOf(Outline(font_.get(), glyph, 700, 1));
  EXPECT_LT(both.top, regular.top - 0.01);                        // thicker
  EXPECT_GT(both.right, regular.right + kTan12 * 0.7);            // leaning
}

TEST_F(DejaVuSans, CachedOutlinesAreEqualButSeparatePaths) {
  const unsigned int glyph = Glyph('B');
  PathPtr first(font_->GetGlyphOutline(glyph, 400, 0));
  // Both paths are alive when their addresses are compared. Had the first been released, the
  // allocator could hand out the same address again and the check would mean nothing.
  PathPtr second(font_->GetGlyphOutline(glyph, 400, 0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first->GetPoints(), second->GetPoints());
  // Taken before the transform below, so it holds the untouched outline for the later comparison.
  const std::vector<CA_PathPoint> original = Records(first.get());
  EXPECT_TRUE(SameRecords(Records(second.get()), original));
  // The caller may change or delete what it got (the clip text operation
  // transforms outlines in place) without touching the cache.
  CCA_Matrix scale(3, 0, 0, 3, 5, 5);
  first->Transform(&scale);
  first.reset();
  PathPtr third(font_->GetGlyphOutline(glyph, 400, 0));
  EXPECT_TRUE(SameRecords(Records(third.get()), original));
}

TEST_F(DejaVuSans, CacheSharesEntriesForTheSameOutlineAndIsBounded) {
  // The counts below are absolute, so they depend on the cache starting empty; avoid asking for an
  // outline before this point.
  ASSERT_EQ(CA_FTFontAccess::CachedOutlines(*font_), 0u);
  const unsigned int a = Glyph('A');
  // The temporary pointer releases the path at the end of the statement. What remains is the cache
  // entry, which is what gets counted.
  PathPtr(font_->GetGlyphOutline(a, 400, 0));
  PathPtr(font_->GetGlyphOutline(a, 0, 0));    // unspecified weight: the same outline
  PathPtr(font_->GetGlyphOutline(a, 300, 0));  // lighter than the face: the same outline
  // Weights 0, 300 and 400 lead to one entry because none of them thickens a face of weight 400.
  EXPECT_EQ(CA_FTFontAccess::CachedOutlines(*font_), 1u);
  PathPtr(font_->GetGlyphOutline(a, 700, 0));
  PathPtr(font_->GetGlyphOutline(a, 400, 1));
  PathPtr(font_->GetGlyphOutline(a, 400, 5));  // any nonzero flag is italic
  // The entry from before plus the 700 upright and the 400 italic. The flags 1 and 5 share an
  // entry.
  EXPECT_EQ(CA_FTFontAccess::CachedOutlines(*font_), 3u);

  // Past its capacity the cache drops the least recently used outline, and
  // what it hands out afterwards is still right.
  FontPtr fresh(CCA_FTFont::CreateFromFile(file_.path.c_str(), file_.index));
  // Lowering the capacity evicts at once rather than on the next insertion, as the count right
  // after shows. The other font keeps its own cache and serves as the reference.
  CA_FTFontAccess::SetCacheCapacity(*font_, 2);
  EXPECT_EQ(CA_FTFontAccess::CachedOutlines(*font_), 2u);
  for (int round = 0; round < 2; ++round)
    for (unsigned int code : {'a', 'b', 'c', 'd', 'a'})
      EXPECT_TRUE(SameRecords(Outline(font_.get(), Glyph(code)), Outline(fresh.get(), Glyph(code)))) << code;
  EXPECT_EQ(CA_FTFontAccess::CachedOutlines(*font_), 2u);
  // With no room at all nothing is kept, yet outlines must still be delivered, as the next
  // comparison checks.
  CA_FTFontAccess::SetCacheCapacity(*font_, 0);
  EXPECT_EQ(CA_FTFontAccess::CachedOutlines(*font_), 0u);
  EXPECT_TRUE(SameRecords(Outline(font_.get(), Glyph('e')), Outline(fresh.get(), Glyph('e'))));
  EXPECT_EQ(CA_FTFontAccess::CachedOutlines(*font_), 0u);
}

TEST_F(DejaVuSans, MemoryFontKeepsItsOwnCopyAndItsEmbeddedName) {
  std::vector<uint8_t> data = ReadFile(file_.path);
  ASSERT_FALSE(data.empty());
  FontPtr embedded(CCA_FTFont::CreateFromMemory(data.data(), data.size(), "ABCDEF+DejaVuSans", file_.index));
  ASSERT_NE(embedded, nullptr);
  // The document's buffer goes away right after the font is made.
  std::fill(data.begin(), data.end(), uint8_t(0xA5));
  data.clear();
  data.shrink_to_fit();
  EXPECT_STREQ(embedded->m_strEmbeddedName.c_str(), "ABCDEF+DejaVuSans");
  EXPECT_STREQ(embedded->GetFamilyName().c_str(), "DejaVu Sans");
  const unsigned int codes[] = {'H', 'g', 'O', 0x20AC};
  // Lookup, advance and outline are exercised after the buffer is gone, since FreeType reads glyph
  // data from the font bytes on demand.
  for (unsigned int code : codes) {
    EXPECT_EQ(embedded->GetGlyphIndex(code), Glyph(code));
    EXPECT_EQ(embedded->GetGlyphAdvance(Glyph(code)), font_->GetGlyphAdvance(Glyph(code)));
    EXPECT_TRUE(SameRecords(Outline(embedded.get(), Glyph(code)), Outline(font_.get(), Glyph(code)))) << code;
  }

  std::vector<uint8_t> again = ReadFile(file_.path);
  // A null name is accepted and gives an empty embedded name, not a failure.
  FontPtr unnamed(CCA_FTFont::CreateFromMemory(again.data(), again.size(), nullptr));
  ASSERT_NE(unnamed, nullptr);
  EXPECT_TRUE(unnamed->m_strEmbeddedName.IsEmpty());
}

TEST_F(DejaVuSans, LocalFamilyNames) {
  // The argument is a Windows language id: 2052 is simplified Chinese, 1033 is US English.
  EXPECT_TRUE(font_->GetLocalFamilyName(2052).IsEmpty()) << "DejaVu has no Chinese name";
  EXPECT_TRUE(font_->GetLocalFamilyName(1033).ToUTF8() == CCA_String("DejaVu Sans"));
  EXPECT_TRUE(font_->GetLocalFamilyName(-1).IsEmpty());
  // Where the legacy family (ID 1) and the typographic family (ID 16)
  // differ, the legacy one is the local name.
  FontFile condensed = FindInstalledFont("DejaVu Sans Condensed");
  if (condensed.Found()) {
    FontPtr c(CCA_FTFont::CreateFromFile(condensed.path.c_str(), condensed.index));
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->GetLocalFamilyName(1033).ToUTF8().c_str(), "DejaVu Sans Condensed");
  }
  // The low 16 bits of 0x10409 are 0x0409, which is 1033. A lookup that cut the id down would
  // wrongly return the English name.
  EXPECT_TRUE(font_->GetLocalFamilyName(0x10409).IsEmpty()) << "language ids are 16 bits";
}

TEST(FTFontCreate, RefusesWhatIsNotAFont) {
  EXPECT_EQ(CCA_FTFont::CreateFromFile(nullptr), nullptr);
  EXPECT_EQ(CCA_FTFont::CreateFromFile(""), nullptr);
  EXPECT_EQ(CCA_FTFont::CreateFromFile("/nonexistent/font.ttf"), nullptr);
  // The rest of the array is zero. The cases below separate bad content, a null pointer with a
  // nonzero size, and a valid pointer with size 0.
  const uint8_t junk[64] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  EXPECT_EQ(CCA_FTFont::CreateFromMemory(junk, sizeof(junk), "junk"), nullptr);
  EXPECT_EQ(CCA_FTFont::CreateFromMemory(nullptr, 100, "none"), nullptr);
  EXPECT_EQ(CCA_FTFont::CreateFromMemory(junk, 0, "empty"), nullptr);

  FontFile f = FindInstalledFont("DejaVu Sans");
  if (!f.Found()) GTEST_SKIP() << "DejaVu Sans is not installed";
  // FreeType treats a negative face index as a request to probe the file, not to open a face, so
  // -1 has to be refused and not taken as a default.
  EXPECT_EQ(CCA_FTFont::CreateFromFile(f.path.c_str(), -1), nullptr);
  EXPECT_EQ(CCA_FTFont::CreateFromFile(f.path.c_str(), 7), nullptr) << "a single font has face 0 only";
  std::vector<uint8_t> data = ReadFile(f.path);
  // The first half still begins with a valid header and table directory, so recognising the
  // signature is not enough to accept a font.
  EXPECT_EQ(CCA_FTFont::CreateFromMemory(data.data(), data.size() / 2, "truncated"), nullptr);
}

TEST(FTFontStyle, AnItalicFaceIsNotSlantedAgain) {
  FontFile f = FindInstalledFont("DejaVu Sans Oblique");
  if (!f.Found()) GTEST_SKIP() << "DejaVu Sans Oblique is not installed";
  FontPtr font(CCA_FTFont::CreateFromFile(f.path.c_str(), f.index));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->IsItalic(), 1);
  const unsigned int glyph = font->GetGlyphIndex('l');
  // The italic request adds a slant just to an upright face. This one leans by design, so both
  // requests must give identical records.
  EXPECT_TRUE(SameRecords(Outline(font.get(), glyph, 400, 1), Outline(font.get(), glyph, 400, 0)));
}

TEST(FTFontStyle, ABoldFaceIsThickenedOnlyBeyondItsOwnWeight) {
  FontFile f = FindInstalledFont("DejaVu Sans Bold");
  if (!f.Found()) GTEST_SKIP() << "DejaVu Sans Bold is not installed";
  FontPtr font(CCA_FTFont::CreateFromFile(f.path.c_str(), f.index));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetWeight(), 700);
  const unsigned int glyph = font->GetGlyphIndex('H');
  // The face as designed, used as the reference. Growth is measured from the face's own 700: 900
  // adds about 0.0104 em on each side, where counting from 400 would add 0.026.
  const std::vector<CA_PathPoint> own = Outline(font.get(), glyph, 700);
  EXPECT_TRUE(SameRecords(Outline(font.get(), glyph, 400), own));
  // 900 over a 700 face: growth (200 / 400) em / 24, half on each side.
  const Box b = BoundsOf(Outline(font.get(), glyph, 900));
  EXPECT_NEAR(b.left, BoundsOf(own).left - 0.5 / 24 / 2, 1e-5);
  EXPECT_NEAR(b.right, BoundsOf(own).right + 0.5 / 24 / 2, 1e-5);
}

// ---- cubic outlines: a Type 1 font built here -----------------------------

// Type 1 encryption (eexec key 55665, charstring key 4330), with the four
// leading random bytes every encrypted section starts with.
std::string Encrypt(const std::string& plain, uint16_t key) {
  std::string out;
  // The running key. Its high byte masks the next plain byte, and it then moves on using the
  // cipher byte just produced.
  uint16_t r = key;
  // The reader decrypts and discards these four bytes. Zeros serve as well as random ones and keep
  // the font identical from run to run.
  const std::string text = std::string(4, '\0') + plain;
  for (unsigned char p : text) {
    unsigned char c = static_cast<unsigned char>(p ^ (r >> 8));
    // The unsigned constants matter: the product can exceed the range of a signed int. The cast
    // keeps the low 16 bits. With key 4330 (0x10EA) a first zero byte encrypts to 0x10 and the key
    // becomes 48945 (0xBF31), so a second zero byte encrypts to 0xBF.
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    out += static_cast<char>(c);
  }
  return out;
}

// One Type 1 charstring number.
std::string Num(int v) {
  // Small values take one byte, values up to 1131 in size take two, and the rest take a marker and
  // four bytes, high byte first. So 90 becomes 229; 110 becomes 247, 2; 500 becomes 248, 136; and
  // -110 becomes 251, 2.
  std::string s;
  if (v >= -107 && v <= 107) {
    s += static_cast<char>(v + 139);
  } else if (v >= 108 && v <= 1131) {
    s += static_cast<char>((v - 108) / 256 + 247);
    s += static_cast<char>((v - 108) % 256);
  } else if (v >= -1131 && v <= -108) {
    s += static_cast<char>((-v - 108) / 256 + 251);
    s += static_cast<char>((-v - 108) % 256);
  } else {
    s += static_cast<char>(255);
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  }
  return s;
}

// Charstrings are written in postfix form: the operands go on a stack and the operator that
// follows consumes them. An empty list gives a bare operator.
std::string Ops(std::initializer_list<int> numbers, int op) {
  std::string s;
  for (int v : numbers) s += Num(v);
  return s + static_cast<char>(op);
}

// A font with .notdef and 'O', a circle of radius 200 around (300, 300)
// drawn with four cubic arcs, at 1000 units per em.
std::vector<uint8_t> MakeType1(const char* weight, int italicAngle) {
  // Command codes of the Type 1 charstring format; the numbers are fixed by that format.
  enum { kHsbw = 13, kRmoveto = 21, kRrcurveto = 8, kClosepath = 9, kEndchar = 14 };
  const std::string notdef = Ops({0, 500}, kHsbw) + Ops({}, kEndchar);
  // The first command sets the left side bearing to 50 and the advance to 600, which places the
  // current point at (50, 0). The relative move of (250, 100) then lands on (300, 100), the bottom
  // of the circle. The curve operands are offsets too: the first arc runs through (410, 100) and
  // (500, 190) to (500, 300).
  const std::string o = Ops({50, 600}, kHsbw) + Ops({250, 100}, kRmoveto) +
                        Ops({110, 0, 90, 90, 0, 110}, kRrcurveto) + Ops({0, 110, -90, 90, -110, 0}, kRrcurveto) +
                        Ops({-110, 0, -90, -90, 0, -110}, kRrcurveto) + Ops({0, -110, 90, -90, 110, 0}, kRrcurveto) +
                        Ops({}, kClosepath) + Ops({}, kEndchar);
  auto glyph = [](const char* name, const std::string& cs) {
    // The declared length must include the four lead-in bytes, because RD reads exactly that many
    // bytes after a single space. The five bytes of .notdef are therefore announced as nine.
    const std::string enc = Encrypt(cs, 4330);
    return std::string("/") + name + " " + std::to_string(enc.size()) + " RD " + enc + " ND\n";
  };
  // The CharStrings dictionary is declared for two glyphs; raise that number when adding another.
  // The entries are already encrypted here and pass through encryption a second time with the rest
  // of this section.
  const std::string priv = std::string(
                               "dup /Private 8 dict dup begin\n"
                               "/RD{string currentfile exch readstring pop}executeonly def\n"
                               "/ND{noaccess def}executeonly def\n"
                               "/NP{noaccess put}executeonly def\n"
                               "/BlueValues [] def\n"
                               "/MinFeature{16 16}def\n"
                               "/password 5839 def\n"
                               "2 index /CharStrings 2 dict dup begin\n") +
                           glyph(".notdef", notdef) + glyph("O", o) +
                           "end\nend\nreadonly put\nnoaccess put\n"
                           "dup/FontName get exch definefont pop\n"
                           "mark currentfile closefile\n";
  // The part that stays in clear text. The weight and italic angle given by the caller land here,
  // and the 0.001 font matrix is what makes the em 1000 units. Encrypted data has to follow
  // directly after the eexec line.
  std::string font = std::string(
                         "%!PS-AdobeFont-1.0: CubicTest 001.000\n"
                         "12 dict begin\n"
                         "/FontInfo 9 dict dup begin\n"
                         "/version (001.000) readonly def\n"
                         "/FullName (CubicTest) readonly def\n"
                         "/FamilyName (CubicTest) readonly def\n"
                         "/Weight (") +
                     weight + ") readonly def\n/ItalicAngle " + std::to_string(italicAngle) +
                     " def\n"
                     "/isFixedPitch false def\n"
                     "end readonly def\n"
                     "/FontName /CubicTest def\n"
                     "/PaintType 0 def\n"
                     "/FontType 1 def\n"
                     "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                     "/Encoding StandardEncoding def\n"
                     "/FontBBox {0 0 600 600} readonly def\n"
                     "currentdict end\n"
                     "currentfile eexec\n";
  const std::string enc = Encrypt(priv, 55665);
  char hex[3];
  for (size_t i = 0; i < enc.size(); ++i) {
    // Two digits and the terminator fill the buffer exactly. Without the cast, a byte such as 0xD9
    // could be sign-extended, print as ffffffd9 and be cut to ff.
    std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(enc[i]));
    font += hex;
    // Breaks the line after 32 bytes, or 64 digits. White space between hex digits is ignored by
    // the reader.
    if (i % 32 == 31) font += '\n';
  }
  font += '\n';
  // The customary trailer of 512 zeros, followed by cleartomark, that closes the encrypted
  // section.
  for (int line = 0; line < 8; ++line) font += std::string(64, '0') + "\n";
  font += "cleartomark\n";
  return std::vector<uint8_t>(font.begin(), font.end());
}

TEST(FTFontType1, CubicsStayCubics) {
  std::vector<uint8_t> data = MakeType1("Medium", 0);
  FontPtr font(CCA_FTFont::CreateFromMemory(data.data(), data.size(), "CubicTest"));
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->GetFamilyName().c_str(), "CubicTest");
  EXPECT_EQ(font->GetUnitsPerEm(), 1000);
  // The dictionary says Medium, yet the reported weight is 400: without an OS/2 table the face is
  // told apart just as bold or not bold.
  EXPECT_EQ(font->GetWeight(), 400) << "no OS/2 table, not bold";
  EXPECT_EQ(font->IsItalic(), 0);
  EXPECT_TRUE(font->GetLocalFamilyName(1033).IsEmpty()) << "no name table";
  const unsigned int glyph = font->GetGlyphIndex('O');  // through the glyph names
  ASSERT_NE(glyph, 0u);
  EXPECT_EQ(font->GetGlyphAdvance(glyph), 600);

  const std::vector<CA_PathPoint> r = Outline(font.get(), glyph);
  int contours = 0;
  ASSERT_TRUE(WellFormed(r, &contours));
  EXPECT_EQ(contours, 1);
  // Start at the bottom, then four cubic arcs back to it; the close bit on
  // the last end point, and no closing line of zero length.
  const float C = CA_PATH_CUBICTO;
  // Absolute points in font units with y up, obtained by summing the relative charstring operands.
  // One move and four arcs of three records make 13 rows.
  const float want[][3] = {{300, 100, CA_PATH_MOVETO},
                           {410, 100, C}, {500, 190, C}, {500, 300, C},
                           {500, 410, C}, {410, 500, C}, {300, 500, C},
                           {190, 500, C}, {100, 410, C}, {100, 300, C},
                           {100, 190, C}, {190, 100, C}, {300, 100, C}};
  ASSERT_EQ(r.size(), sizeof(want) / sizeof(want[0]));
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_FLOAT_EQ(r[i].x, want[i][0] / 1000) << i;
    EXPECT_FLOAT_EQ(r[i].y, -want[i][1] / 1000) << i;
    // The close bit is masked out here because the table holds bare types; the check after the
    // loop covers it for the final record.
    EXPECT_EQ(r[i].flags & 0xFF00, int(want[i][2])) << i;
  }
  EXPECT_EQ(r.back().flags, CA_PATH_CUBICTO | CA_PATH_CLOSE);
}

TEST(FTFontType1, StyleFromTheFontDictionary) {
  std::vector<uint8_t> bold = MakeType1("Bold", 0);
  FontPtr b(CCA_FTFont::CreateFromMemory(bold.data(), bold.size(), "CubicTest-Bold"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWeight(), 700) << "a bold face without OS/2";
  const unsigned int glyph = b->GetGlyphIndex('O');
  // Both requests are at or below the face's own weight of 700, so neither thickens it.
  EXPECT_TRUE(SameRecords(Outline(b.get(), glyph, 700), Outline(b.get(), glyph, 400)));

  // A PostScript italic angle is measured counter-clockwise from the vertical, so a face leaning
  // to the right has a negative one.
  std::vector<uint8_t> italic = MakeType1("Medium", -12);
  FontPtr i(CCA_FTFont::CreateFromMemory(italic.data(), italic.size(), "CubicTest-Italic"));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->IsItalic(), 1);
  // The glyph index found in the bold font is valid here too, because both fonts come from the
  // same builder with the same glyph order.
  EXPECT_TRUE(SameRecords(Outline(i.get(), glyph, 400, 1), Outline(i.get(), glyph, 400, 0)));
}

// ---- name-table text --------------------------------------------------------

TEST(FontNames, DecodeUTF16BE) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::wstring want;
  };
  // The pair D83D DE00 decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and is expected as a
  // single wide character, so wchar_t must be wider than 16 bits. A surrogate without its partner
  // turns into one U+FFFD and does not swallow the unit after it.
  const Case cases[] = {
      {{0x00, 'D', 0x00, 'V'}, L"DV"},
      {{0x65, 0x87, 0x6C, 0xC9}, L"\u6587\u6CC9"},
      {{0xD8, 0x3D, 0xDE, 0x00}, std::wstring(1, wchar_t(0x1F600))},  // a pair
      {{0xD8, 0x3D, 0x00, 'A'}, L"\uFFFDA"},                          // high surrogate alone
      {{0xDE, 0x00, 0x00, 'A'}, L"\uFFFDA"},                          // low surrogate alone
      {{0x00, 'A', 0xD8, 0x3D}, L"A\uFFFD"},                          // pair cut off at the end
      {{0x00, 'A', 0x00}, L"A"},                                      // odd trailing byte
      {{0x00, 'A', 0x00, 0x00, 0x00, 0x00}, L"A"},                    // NUL padding
      {{}, L""},
  };
  for (const Case& c : cases) {
    CCA_WString got = dazo::DecodeUTF16BE(c.bytes.data(), c.bytes.size());
    // Built with an explicit length, so a NUL left at the end of the decoded text would make the
    // strings differ instead of being overlooked.
    EXPECT_TRUE(std::wstring(got.c_str(), got.GetLength()) == c.want) << "case of " << c.bytes.size() << " bytes";
  }
  // A null pointer gives an empty string even when the stated length is not zero.
  EXPECT_TRUE(dazo::DecodeUTF16BE(nullptr, 4).IsEmpty());
}

TEST(FontNames, ChineseFamilyNameOfWenQuanYi) {
  FontFile f = FindInstalledFont("WenQuanYi Micro Hei");
  if (!f.Found()) GTEST_SKIP() << "WenQuanYi Micro Hei (fonts-wqy-microhei) is not installed";
  FontPtr font(CCA_FTFont::CreateFromFile(f.path.c_str(), f.index));
  ASSERT_NE(font, nullptr);
  const CCA_WString zh = font->GetLocalFamilyName(2052);
  ASSERT_FALSE(zh.IsEmpty());
  // 文泉驿微米黑: starts with U+6587, all CJK.
  EXPECT_EQ(unsigned(zh.c_str()[0]), 0x6587u);
  // U+4E00 is where the main block of CJK ideographs begins, so a Latin name returned for the
  // Chinese id would fail on its first letter.
  for (int i = 0; i < zh.GetLength(); ++i) EXPECT_GE(unsigned(zh.c_str()[i]), 0x4E00u) << i;
  EXPECT_TRUE(font->GetLocalFamilyName(1033).ToUTF8() == CCA_String("WenQuanYi Micro Hei"));
  EXPECT_STREQ(font->GetFamilyName().c_str(), "WenQuanYi Micro Hei");
  // The second face of the collection is the monospaced one.
  FontPtr mono(CCA_FTFont::CreateFromFile(f.path.c_str(), 1));
  // Face 1 of the same file must give a different family, which shows that the index reaches
  // FreeType and is not ignored.
  ASSERT_NE(mono, nullptr);
  EXPECT_STREQ(mono->GetFamilyName().c_str(), "WenQuanYi Micro Hei Mono");
}

// ---- the fontconfig mapper --------------------------------------------------

// fontconfig's own answer for a name, opened as a font.
FontPtr OpenMatch(const char* name) {
  // The two substitution calls must come before the match: the first applies the configured
  // aliases and rules, the second fills in properties still unset. Without them the answer could
  // differ from the one applications get.
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(name));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  FcPattern* m = FcFontMatch(nullptr, p, &result);
  FontPtr font;
  FcChar8* file = nullptr;
  int index = 0;
  // The file name belongs to the matched pattern, so the font has to be opened before that pattern
  // is destroyed below. If there is no match or no file, an empty pointer is returned.
  if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
    // Selects the face inside a collection; index keeps its 0 when the pattern does not give one.
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    font.reset(CCA_FTFont::CreateFromFile(reinterpret_cast<const char*>(file), index));
  }
  if (m) FcPatternDestroy(m);
  FcPatternDestroy(p);
  return font;
}

TEST(FcFontMapper, FallbackIsTheSansSerifMatch) {
  CCA_FcFontMapper mapper;
  // Held as a plain pointer and not deleted here, unlike the result of OpenFamily, which the tests
  // take over in a FontPtr.
  CCA_Font* font = mapper.GetFallbackFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(mapper.GetFallbackFont(), font) << "opened once";
  FontPtr want = OpenMatch("sans-serif");
  ASSERT_NE(want, nullptr);
  // The reference was opened separately and is a different object, so the families are compared
  // and not the pointers.
  EXPECT_TRUE(font->GetFamilyName() == want->GetFamilyName());
  EXPECT_NE(font->GetGlyphIndex('A'), 0u);
  // The same file found another way is the same object.
  EXPECT_EQ(mapper.FindFontForChar('A'), font);
}

TEST(FcFontMapper, ChineseFallbacks) {
  if (!SystemHasChar(0x4E2D)) GTEST_SKIP() << "no installed font holds U+4E2D";
  CCA_FcFontMapper mapper;
  CCA_Font* second = mapper.GetSecondFallbackFont();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetGlyphIndex(0x4E2D), 0u);
  EXPECT_EQ(mapper.GetSecondFallbackFont(), second);

  // A second route to a Chinese font: a search by character instead of the fixed fallback. Each
  // route must return the same object when asked again.
  CCA_Font* found = mapper.FindFontForChar(0x4E2D);
  ASSERT_NE(found, nullptr);
  EXPECT_NE(found->GetGlyphIndex(0x4E2D), 0u);
  EXPECT_EQ(mapper.FindFontForChar(0x4E2D), found);
  PathPtr outline(found->GetGlyphOutline(found->GetGlyphIndex(0x4E2D), 400, 0));
  ASSERT_NE(outline, nullptr);
  EXPECT_GT(outline->GetPointCount(), 0);
  // Where both roads lead to the same face (WenQuanYi on a system with no
  // other Chinese font), the file was opened once.
  if (found->GetFamilyName() == second->GetFamilyName()) {
    EXPECT_EQ(found, second);
  }
}

TEST(FcFontMapper, FindFontForCharHoldsTheCode) {
  CCA_FcFontMapper mapper;
  for (unsigned int code : {0x41u, 0x3B1u /* alpha */, 0x416u /* Zhe */, 0x2192u /* arrow */, 0x20ACu}) {
    // Passes over a single character that no installed font holds, so the others are still tested
    // on a machine with few fonts.
    if (!SystemHasChar(code)) continue;
    CCA_Font* font = mapper.FindFontForChar(code);
    ASSERT_NE(font, nullptr) << std::hex << code;
    EXPECT_NE(font->GetGlyphIndex(code), 0u) << std::hex << code;
  }
}

TEST(FcFontMapper, CodesNoFontCanHold) {
  CCA_FcFontMapper mapper;
  // Zero, both ends of the surrogate range and values past 0x10FFFF are not characters a font can
  // map. The answer must be null, not a fallback font that lacks the code.
  for (unsigned int code : {0u, 0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) EXPECT_EQ(mapper.FindFontForChar(code), nullptr);
  // A noncharacter: fontconfig's best match lacks it, and so does every face.
  if (!SystemHasChar(0x10FFFF)) {
    EXPECT_EQ(mapper.FindFontForChar(0x10FFFF), nullptr);
  }
}

TEST(FcFontMapper, InstalledInTheContextWithoutOwnership) {
  // The context is shared by the whole process, so this holds as long as other tests remove any
  // mapper they install.
  EXPECT_EQ(CCA_Context::Get()->GetFontMapper(), nullptr) << "the context starts without a mapper";
  {
    CCA_FcFontMapper mapper;
    CCA_Context::Get()->SetFontMapper(&mapper);
    EXPECT_EQ(CCA_Context::Get()->GetFontMapper(), &mapper);
    // Must happen before the closing brace: the context does not own the mapper and would
    // otherwise keep a pointer to a destroyed object.
    CCA_Context::Get()->SetFontMapper(nullptr);
  }
  EXPECT_EQ(CCA_Context::Get()->GetFontMapper(), nullptr);
}

TEST(FcFontMapper, OpenFamilyByNameWeightAndSlant) {
  if (!FindInstalledFont("DejaVu Sans").Found()) GTEST_SKIP() << "DejaVu Sans is not installed";
  struct Case {
    int weight, italic;
    int wantWeight, wantItalic;
  };
  // In the last row weight 0 means unspecified and must select the regular face, not the lightest
  // one.
  const Case cases[] = {{400, 0, 400, 0}, {700, 0, 700, 0}, {400, 1, 400, 1}, {700, 1, 700, 1}, {0, 0, 400, 0}};
  for (const Case& c : cases) {
    FontPtr font(CCA_FcFontMapper::OpenFamily("DejaVu Sans", c.weight, c.italic));
    ASSERT_NE(font, nullptr) << c.weight << " " << c.italic;
    EXPECT_STREQ(font->GetFamilyName().c_str(), "DejaVu Sans");
    EXPECT_EQ(font->GetWeight(), c.wantWeight) << c.weight << " " << c.italic;
    EXPECT_EQ(font->IsItalic(), c.wantItalic) << c.weight << " " << c.italic;
  }
  // The family may be absent, in which case the result is left unchecked, since a substitute or
  // null could come back depending on the system.
  FontPtr serif(CCA_FcFontMapper::OpenFamily("DejaVu Serif"));
  if (FindInstalledFont("DejaVu Serif").Found()) {
    ASSERT_NE(serif, nullptr);
    EXPECT_STREQ(serif->GetFamilyName().c_str(), "DejaVu Serif");
  }
  EXPECT_EQ(CCA_FcFontMapper::OpenFamily(nullptr), nullptr);
  EXPECT_EQ(CCA_FcFontMapper::OpenFamily(""), nullptr);
}

}  // namespace
