// The difference figures and picture of dazo-render --compare, on bitmaps
// small enough to work out by hand.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "compare.h"
#include "contract/duvodi.h"

namespace {

using DibPtr = std::unique_ptr<CCA_Dib>;

// A bitmap of the given colour words (0xAARRGGBB), row by row.
DibPtr Make(int width, int height, const std::vector<unsigned int>& pixels, CA_DibFormat format = CA_DIB_ARGB32) {
  DibPtr dib(new CCA_Dib);
  EXPECT_TRUE(dib->Create(width, height, format));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) dib->SetPixel(CCA_Point(x, y), pixels[static_cast<size_t>(y * width + x)]);
  return dib;
}

// Differences per pixel, channels B G R A: (0 0 0 0), (1 0 0 0), (0 40 0 0),
// (0 0 0 33).
TEST(Compare, FiguresOfAKnownPair) {
  DibPtr a = Make(2, 2, {0xFF1E140A, 0x00000000, 0xFF646464, 0xFFFFFFFF});
  DibPtr b = Make(2, 2, {0xFF1E140A, 0x00000001, 0xFF643C64, 0xDEFFFFFF});
  DiffFigures f = CompareBitmaps(*a, *b);
  EXPECT_EQ(f.pixels, 4);
  EXPECT_DOUBLE_EQ(f.mean[0], 0.25);
  EXPECT_DOUBLE_EQ(f.mean[1], 10.0);
  EXPECT_DOUBLE_EQ(f.mean[2], 0.0);
  EXPECT_DOUBLE_EQ(f.mean[3], 8.25);
  EXPECT_EQ(f.max, 40);
  EXPECT_EQ(f.over32, 2);  // 40 and 33; not the pixel off by 1
  EXPECT_DOUBLE_EQ(f.Over32Share(), 0.5);
  // The same either way round.
  DiffFigures g = CompareBitmaps(*b, *a);
  EXPECT_EQ(g.max, 40);
  EXPECT_DOUBLE_EQ(g.mean[3], 8.25);

  // The right column only; an area cut to the bitmaps; an area outside.
  f = CompareBitmaps(*a, *b, CCA_Rect(1, 0, 2, 2));
  EXPECT_EQ(f.pixels, 2);
  EXPECT_DOUBLE_EQ(f.mean[0], 0.5);
  EXPECT_DOUBLE_EQ(f.mean[3], 16.5);
  EXPECT_EQ(f.max, 33);
  EXPECT_DOUBLE_EQ(f.Over32Share(), 0.5);
  EXPECT_EQ(CompareBitmaps(*a, *b, CCA_Rect(-5, -5, 100, 100)).pixels, 4);
  f = CompareBitmaps(*a, *b, CCA_Rect(5, 5, 9, 9));
  EXPECT_EQ(f.pixels, 0);
  EXPECT_EQ(f.max, 0);
  EXPECT_DOUBLE_EQ(f.Over32Share(), 0.0);
  // Exactly 32 is not "more than 32".
  DibPtr c = Make(1, 1, {0xFF000000});
  DibPtr d = Make(1, 1, {0xFF000020});
  EXPECT_EQ(CompareBitmaps(*c, *d).over32, 0);
  EXPECT_EQ(CompareBitmaps(*c, *d).max, 32);
}

// Formats 5 and 6 read as opaque, so they compare with format 7 by colour.
TEST(Compare, FormatsCompareByTheirColourWords) {
  const std::vector<unsigned int> px = {0xFF102030, 0xFF405060, 0xFF708090};
  DibPtr argb = Make(3, 1, px);
  DibPtr rgb = Make(3, 1, px, CA_DIB_RGB24);
  DibPtr rgbx = Make(3, 1, px, CA_DIB_RGB32);
  EXPECT_EQ(CompareBitmaps(*argb, *rgb).max, 0);
  EXPECT_EQ(CompareBitmaps(*rgbx, *rgb).max, 0);
  DibPtr translucent = Make(3, 1, {0x80102030, 0xFF405060, 0xFF708090});
  DiffFigures f = CompareBitmaps(*translucent, *rgb);
  EXPECT_EQ(f.max, 0x7F);
  EXPECT_DOUBLE_EQ(f.mean[3], 127.0 / 3);
  EXPECT_DOUBLE_EQ(f.mean[0], 0.0);
}

// Each band of the scale from its first difference to its last; equal
// pixels show the first bitmap as a light grey.
TEST(Compare, PictureColoursEachPixelByItsLargestDifference) {
  const int ds[] = {1, 2, 3, 4, 15, 16, 63, 64, 255};
  const unsigned int colors[] = {0xFFD700, 0xFF9000, 0xFF9000, 0xE02000, 0xE02000, 0xC000C0, 0xC000C0, 0x2020A0, 0x2020A0};
  std::vector<unsigned int> pa, pb;
  for (int d : ds) {
    pa.push_back(0xFF000000);
    pb.push_back(0xFF000000u | static_cast<unsigned int>(d) << 8);  // green differs by d
  }
  // Equal pixels: opaque white, opaque black, transparent (over white).
  for (unsigned int c : {0xFFFFFFFFu, 0xFF000000u, 0x00000000u}) {
    pa.push_back(c);
    pb.push_back(c);
  }
  const int n = static_cast<int>(pa.size());
  DibPtr a = Make(n, 1, pa), b = Make(n, 1, pb);
  DibPtr pic(DiffPicture(*a, *b));
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->m_Format, CA_DIB_RGB32);
  for (size_t i = 0; i < std::size(ds); ++i)
    EXPECT_EQ(pic->GetPixel(static_cast<int>(i), 0), 0xFF000000u | colors[i]) << "d = " << ds[i];
  EXPECT_EQ(pic->GetPixel(9, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pic->GetPixel(10, 0), 0xFFD0D0D0u);
  EXPECT_EQ(pic->GetPixel(11, 0), 0xFFFFFFFFu);
  // The scale the help prints is the one drawn.
  const std::string help = DiffScaleHelp();
  EXPECT_NE(help.find("1      yellow"), std::string::npos) << help;
  EXPECT_NE(help.find("2-3    orange"), std::string::npos) << help;
  EXPECT_NE(help.find("64-255 dark blue"), std::string::npos) << help;
  // Bitmaps of different sizes have no picture.
  DibPtr small = Make(1, 1, {0});
  EXPECT_EQ(DiffPicture(*a, *small), nullptr);
}

// After each call: the pixels it changed on either device, compared as they
// are after it; a call that changed nothing gives no pixels.
TEST(Compare, CallDiffFollowsThePixelsEachCallChanged) {
  DibPtr a = Make(4, 2, std::vector<unsigned int>(8, 0xFFFFFFFF));
  DibPtr b = Make(4, 2, std::vector<unsigned int>(8, 0xFFFFFFFF));
  CallDiff calls;
  ASSERT_EQ(calls.Start(*a, *b), 1);
  // The first call: pixel (0, 0) on a only, (3, 1) on b only, (1, 0)
  // alike on both.
  a->SetPixel(CCA_Point(0, 0), 0xFFFFFF00);
  b->SetPixel(CCA_Point(3, 1), 0xFFFFFFF0);
  a->SetPixel(CCA_Point(1, 0), 0xFF000000);
  b->SetPixel(CCA_Point(1, 0), 0xFF000000);
  DiffFigures f = calls.Step(*a, *b);
  EXPECT_EQ(f.pixels, 3);
  EXPECT_EQ(f.max, 255);
  EXPECT_DOUBLE_EQ(f.mean[0], (255.0 + 15.0) / 3);
  EXPECT_EQ(f.over32, 1);
  // A call that changed nothing.
  EXPECT_EQ(calls.Step(*a, *b).pixels, 0);
  // A call that brings b level with a where they differed: the pixel it
  // changed now agrees.
  b->SetPixel(CCA_Point(0, 0), 0xFFFFFF00);
  f = calls.Step(*a, *b);
  EXPECT_EQ(f.pixels, 1);
  EXPECT_EQ(f.max, 0);
  // Bitmaps of different sizes cannot be followed.
  DibPtr other = Make(2, 2, std::vector<unsigned int>(4, 0));
  CallDiff bad;
  EXPECT_EQ(bad.Start(*a, *other), 0);
  EXPECT_EQ(bad.Step(*a, *other).pixels, 0);
}

// An edge moved by one pixel, with any coverage, is within the
// neighbourhood; moved by two it is not; a flat difference of d levels is
// within a tolerance of d and not of d - 1.
TEST(Compare, BeyondNeighboursAllowsAPixelOfEdge) {
  auto row = [](std::vector<int> v) {
    std::vector<unsigned int> px;
    for (int y = 0; y < 3; ++y)
      for (int g : v) px.push_back(0xFF000000u | static_cast<unsigned int>(g) * 0x010101u);
    return Make(static_cast<int>(v.size()), 3, px);
  };
  DibPtr edge = row({0, 0, 0, 255, 255, 255, 255, 255});
  DibPtr moved = row({0, 0, 0, 0, 255, 255, 255, 255});
  DibPtr partial = row({0, 0, 0, 90, 255, 255, 255, 255});
  DibPtr far = row({0, 0, 0, 0, 0, 255, 255, 255});
  const CCA_Rect all(0, 0, 8, 3);
  EXPECT_EQ(BeyondNeighbours(*edge, *moved, all, 0), 0);
  EXPECT_EQ(BeyondNeighbours(*edge, *partial, all, 0), 0);
  EXPECT_EQ(BeyondNeighbours(*edge, *far, all, 0), 6);  // columns 3 and 4, each row
  EXPECT_EQ(BeyondNeighbours(*edge, *far, CCA_Rect(0, 0, 3, 3), 0), 0);
  DibPtr flat = row({10, 10, 10, 10});
  DibPtr lifted = row({13, 13, 13, 13});
  EXPECT_EQ(BeyondNeighbours(*flat, *lifted, CCA_Rect(0, 0, 4, 3), 2), 12);
  EXPECT_EQ(BeyondNeighbours(*flat, *lifted, CCA_Rect(0, 0, 4, 3), 3), 0);
  // A single pixel that only one bitmap has (a speck) is caught whichever
  // bitmap has it.
  DibPtr speck = row({10, 10, 200, 10});
  EXPECT_EQ(BeyondNeighbours(*flat, *speck, CCA_Rect(0, 0, 4, 3), 2), 3);
  EXPECT_EQ(BeyondNeighbours(*speck, *flat, CCA_Rect(0, 0, 4, 3), 2), 3);
}

}  // namespace
