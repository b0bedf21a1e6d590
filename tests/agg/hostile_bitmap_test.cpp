// Bitmaps and regions built by hand, whose public fields disagree with each
// other or with the memory behind them: every operation refuses them with 0
// and touches nothing outside the buffers, which carry guard bands so that a
// stray read or write shows without a sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/guarded_buffer.h"
#include "support/test_util.h"

namespace {

using Guarded = GuardedBuffer;

// A bitmap over caller memory, every field as given: no Create, so nothing
// is checked on the way in.
struct HandBuilt {
  const char* what;
  int width, height;
  int64_t pitch;
  int bpp;
  CA_DibFormat format;
  size_t bytes;  // the memory really behind it
  int64_t start = 0;  // where m_pBits points, from the buffer's first byte
};

void Fill(CCA_Dib& d, const HandBuilt& h, Guarded& mem) {
  d.m_nWidth = h.width;
  d.m_nHeight = h.height;
  d.m_nPitch = h.pitch;
  d.m_nBpp = h.bpp;
  d.m_Format = h.format;
  d.m_pBits = mem.Pixels() + h.start;
}

// Each of these fails CCA_Dib::IsValid.
const HandBuilt kLying[] = {
    {"bpp 8 for format 7", 10, 10, 10, 8, CA_DIB_ARGB32, 100},
    {"bpp -8 for format 7", 10, 10, 40, -8, CA_DIB_ARGB32, 400},
    {"bpp 320 for format 7", 10, 10, 400, 320, CA_DIB_ARGB32, 400},
    {"pitch shorter than a row", 10, 10, 20, 32, CA_DIB_ARGB32, 200},
    {"negative pitch", 10, 10, -40, 32, CA_DIB_ARGB32, 400, 360},
    {"unknown format", 10, 10, 40, 32, static_cast<CA_DibFormat>(9), 400},
    {"zero width", 0, 10, 40, 32, CA_DIB_ARGB32, 400},
    {"negative height", 10, -3, 40, 32, CA_DIB_ARGB32, 400},
    {"mask with bpp 1", 10, 10, 10, 1, CA_DIB_8BPP_MASK, 100},
    {"wider than any bitmap", 70000, 1, 280000, 32, CA_DIB_ARGB32, 280000},
};

TEST(HostileBitmaps, IsValidTellsThemApart) {
  for (const HandBuilt& h : kLying) {
    Guarded mem(h.bytes);
    CCA_Dib d;
    Fill(d, h, mem);
    EXPECT_FALSE(d.IsValid()) << h.what;
  }
  Guarded mem(400);
  CCA_Dib good;
  Fill(good, {"honest", 10, 10, 40, 32, CA_DIB_ARGB32, 400}, mem);
  EXPECT_TRUE(good.IsValid());
  CCA_Dib empty;
  EXPECT_FALSE(empty.IsValid());
  // A paletted bitmap claiming more entries than its depth allows.
  DibPtr pal = MakeDib(4, 4, CA_DIB_1BPP_PAL);
  ASSERT_TRUE(pal);
  pal->m_nPaletteSize = 3;
  EXPECT_FALSE(pal->IsValid());
}

// Every operation that reads a source bitmap refuses a lying one, draws
// nothing, and reads nothing outside it.
TEST(HostileBitmaps, SourcesAreRefused) {
  using Op = std::function<int(CCA_AggDevice&, const CCA_Dib*)>;
  CCA_Rect stretch(0, 0, 30, 20);
  const CCA_Matrix rotate(0.8f, 0.6f, -0.6f, 0.8f, 10, 2), scale(3, 0, 0, -3, 0, 40), move(1, 0, 0, 1, 3, 4);
  const std::pair<const char*, Op> ops[] = {
      {"SetDIBits", [](CCA_AggDevice& d, const CCA_Dib* s) { return d.SetDIBits(s, CCA_Point(1, 1), CA_BLEND_NORMAL); }},
      {"SetDIBits multiply",
       [](CCA_AggDevice& d, const CCA_Dib* s) { return d.SetDIBits(s, CCA_Point(1, 1), CA_BLEND_MULTIPLY); }},
      {"SetDIBits hsb", [](CCA_AggDevice& d, const CCA_Dib* s) { return d.SetDIBits(s, CCA_Point(1, 1), CA_BLEND_HSB); }},
      {"StretchDIBits", [&](CCA_AggDevice& d, const CCA_Dib* s) { return d.StretchDIBits(s, &stretch, CA_BLEND_NORMAL); }},
      {"StretchDIBits screen",
       [&](CCA_AggDevice& d, const CCA_Dib* s) { return d.StretchDIBits(s, &stretch, CA_BLEND_SCREEN); }},
      {"SetBitMask", [](CCA_AggDevice& d, const CCA_Dib* s) { return d.SetBitMask(s, 0xFF102030, CCA_Point(2, 2)); }},
      {"StretchBitMask", [&](CCA_AggDevice& d, const CCA_Dib* s) { return d.StretchBitMask(s, 0xFF102030, &stretch); }},
      {"TransformDib rotate", [&](CCA_AggDevice& d, const CCA_Dib* s) { return d.TransformDib(s, &rotate, CA_BLEND_NORMAL); }},
      {"TransformDib flip", [&](CCA_AggDevice& d, const CCA_Dib* s) { return d.TransformDib(s, &scale, CA_BLEND_NORMAL); }},
      {"TransformDib move", [&](CCA_AggDevice& d, const CCA_Dib* s) { return d.TransformDib(s, &move, CA_BLEND_NORMAL); }},
      {"TransformMask", [&](CCA_AggDevice& d, const CCA_Dib* s) { return d.TransformMask(s, 0xFF102030, &rotate); }},
  };
  for (const HandBuilt& h : kLying) {
    for (const auto& op : ops) {
      SCOPED_TRACE(std::string(h.what) + " / " + op.first);
      Guarded mem(h.bytes);
      CCA_Dib src;
      Fill(src, h, mem);
      CCA_AggDevice dev(40, 40, CA_DIB_ARGB32, 0xFFFFFFFF);
      EXPECT_EQ(op.second(dev, &src), 0);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(dev.GetBitmap()->GetPixel(x, y), 0xFFFFFFFFu) << x << "," << y;
      EXPECT_TRUE(mem.GuardsIntact());
    }
  }
}

// The base library's own copies refuse them too: no negative memcpy, no
// write past a copy sized from the lying fields.
TEST(HostileBitmaps, CopiesAreRefused) {
  for (const HandBuilt& h : kLying) {
    SCOPED_TRACE(h.what);
    Guarded mem(h.bytes);
    CCA_Dib src;
    Fill(src, h, mem);
    EXPECT_EQ(src.Clone(nullptr), nullptr);
    EXPECT_EQ(src.CloneConvert(CA_DIB_RGB24, nullptr), nullptr);
    EXPECT_EQ(src.StretchTo(20, 20, nullptr), nullptr);
    EXPECT_EQ(src.Scale(2, 2, nullptr), nullptr);
    EXPECT_EQ(src.FlipImage(true, false, nullptr), nullptr);
    CCA_Point origin;
    const CCA_Matrix m(2, 1, 0, 2, 0, 0);
    EXPECT_EQ(src.TransformTo(&m, origin, nullptr), nullptr);
    EXPECT_EQ(src.GetPixel(1, 1), 0u);
    src.SetPixel(CCA_Point(1, 1), 0xFFFFFFFF);
    src.Fill(0xFF000000);
    EXPECT_EQ(mem.Contents(), Guarded(h.bytes).Contents()) << "nothing written";
    EXPECT_TRUE(mem.GuardsIntact());
    DibPtr target = MakeDib(12, 12, CA_DIB_ARGB32);
    EXPECT_EQ(target->TransferBitmap(CCA_Rect(0, 0, 12, 12), &src, CCA_Point(0, 0)), 0);
    EXPECT_EQ(target->CompositeBitmap(CCA_Rect(0, 0, 12, 12), &src, CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr), 0);
    EXPECT_EQ(target->CompositeMask(CCA_Rect(0, 0, 12, 12), &src, 0xFF000000, CCA_Point(0, 0), CA_BLEND_NORMAL,
                                    nullptr),
              0);
    EXPECT_EQ(target->TransferMask(CCA_Rect(0, 0, 12, 12), &src, 0xFF000000, CCA_Point(0, 0)), 0);
    EXPECT_TRUE(mem.GuardsIntact());
  }
}

// Bitmaps the device writes: GetDIBits' target, and the bitmap a device is
// built over.
TEST(HostileBitmaps, WrittenBitmapsAreRefused) {
  const HandBuilt targets[] = {
      {"negative pitch", 10, 10, -40, 32, CA_DIB_ARGB32, 400},
      {"pitch 20 for a 10-wide format 7", 10, 10, 20, 32, CA_DIB_ARGB32, 200},
      {"bpp 8 for format 7", 10, 10, 10, 8, CA_DIB_ARGB32, 100},
  };
  for (const HandBuilt& h : targets) {
    SCOPED_TRACE(h.what);
    Guarded mem(h.bytes);
    const std::vector<uint8_t> before = mem.Contents();
    CCA_Dib dib;
    Fill(dib, h, mem);
    CCA_AggDevice source(10, 10, CA_DIB_ARGB32, 0xFF112233);
    EXPECT_EQ(source.GetDIBits(&dib, CCA_Point(0, 0)), 0);

    // A device over such a bitmap has no usable bitmap: it behaves as a
    // device over none, every drawing operation returns 0, nothing is written.
    CCA_AggDevice dev(&dib, false);
    CCA_Rect all(0, 0, 10, 10);
    CCA_Path square;
    square.AppendRect(1, 1, 9, 9);
    CCA_GraphState pen;
    DibPtr src = MakeDib(4, 4, CA_DIB_ARGB32, 0xFF00FF00);
    DibPtr out = MakeDib(4, 4, CA_DIB_ARGB32);
    CCA_Dib compatible;
    const CCA_GRect clip(2, 2, 8, 8);
    EXPECT_EQ(dev.GetWidth(), 0);
    EXPECT_EQ(dev.GetHeight(), 0);
    EXPECT_EQ(dev.GetClipBox(), CCA_Rect());
    EXPECT_EQ(dev.CreateBitmapSnapshoot(), nullptr);
    EXPECT_EQ(dev.FillRect(&all, 0xFF000000), 0);
    EXPECT_EQ(dev.SetPixel(CCA_Point(3, 3), 0xFF000000), 0);
    EXPECT_EQ(dev.DrawPath(&square, nullptr, &pen, 0xFF000000, 0xFF0000FF, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 0);
    EXPECT_EQ(dev.DrawPath(&square, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_MULTIPLY, 0), 0);
    EXPECT_EQ(dev.DrawLine(CCA_GPoint(0, 0), CCA_GPoint(9, 9), 0xFF000000), 0);
    EXPECT_EQ(dev.SetDIBits(src.get(), CCA_Point(0, 0), CA_BLEND_NORMAL), 0);
    EXPECT_EQ(dev.StretchDIBits(src.get(), &all, CA_BLEND_NORMAL), 0);
    EXPECT_EQ(dev.SetBitMask(src.get(), 0xFF000000, CCA_Point(0, 0)), 0);
    EXPECT_EQ(dev.StretchBitMask(src.get(), 0xFF000000, &all), 0);
    EXPECT_EQ(dev.TransformDib(src.get(), nullptr, CA_BLEND_NORMAL), 0);
    EXPECT_EQ(dev.TransformMask(src.get(), 0xFF000000, nullptr), 0);
    EXPECT_EQ(dev.GetDIBits(out.get(), CCA_Point(0, 0)), 0);
    EXPECT_EQ(dev.CreateCompatibleBitmap(&compatible, 4, 4), 0);
    // Clip operations report 1 whatever happened, as on a device over no
    // bitmap, and make no region.
    EXPECT_EQ(dev.SetClip_Rect(&clip), 1);
    EXPECT_EQ(dev.SetClip_PathFill(&square, nullptr, CA_FILL_WINDING), 1);
    EXPECT_EQ(dev.SetClip_PathStroke(&square, nullptr, &pen), 1);
    EXPECT_EQ(dev.m_pClipRegion, nullptr);
    dev.SaveState();
    dev.RestoreState();
    EXPECT_EQ(mem.Contents(), before) << "nothing drawn";
    EXPECT_TRUE(mem.GuardsIntact());
  }
}

// A region built by hand whose mask lies is refused by SetClipRegion, and
// the clip stays as it was.
TEST(HostileRegions, SetClipRegionRefusesLyingMasks) {
  struct Case {
    const char* what;
    int kind;
    CCA_Rect box;
    HandBuilt mask;  // width 0: no mask
  };
  const Case cases[] = {
      {"pitch 5 for a 10-wide mask", 1, CCA_Rect(0, 0, 10, 10), {"", 10, 10, 5, 8, CA_DIB_8BPP_MASK, 50}},
      {"mask smaller than its box", 1, CCA_Rect(0, 0, 20, 20), {"", 10, 10, 12, 8, CA_DIB_8BPP_MASK, 120}},
      {"colour bitmap as a mask", 1, CCA_Rect(0, 0, 10, 10), {"", 10, 10, 40, 32, CA_DIB_ARGB32, 400}},
      {"kind 1 without a mask", 1, CCA_Rect(0, 0, 10, 10), {"", 0, 0, 0, 0, CA_DIB_8BPP_MASK, 0}},
      {"unknown kind", 7, CCA_Rect(0, 0, 10, 10), {"", 10, 10, 12, 8, CA_DIB_8BPP_MASK, 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Guarded mem(c.mask.bytes ? c.mask.bytes : 1, 0x80);
    CCA_Dib* mask = nullptr;
    if (c.mask.width) {
      mask = new CCA_Dib;
      Fill(*mask, c.mask, mem);
    }
    CCA_Region region(CCA_Rect(0, 0, 0, 0));
    region.m_nKind = c.kind;
    region.m_BBox = c.box;
    region.m_pMask = mask;  // the region owns (deletes) it; the bits stay ours
    EXPECT_FALSE(region.IsValid());
    CCA_AggDevice dev(30, 30, CA_DIB_ARGB32, 0);
    CCA_GRect narrow(3, 3, 25, 25);
    dev.SetClip_Rect(&narrow);
    EXPECT_EQ(dev.SetClipRegion(&region), 0);
    EXPECT_EQ(dev.GetClipBox(), CCA_Rect(3, 3, 25, 25));
    EXPECT_EQ(dev.m_pClipRegion->m_nKind, CA_REGION_RECT);
    EXPECT_TRUE(mem.GuardsIntact());
  }
}

}  // namespace
