// The software raster device: draws into a CCA_Dib with an anti-aliasing
// scanline rasterizer and its own span blending and compositing table, and
// keeps its clip as a CCA_AggRegion (a rectangle or an 8-bit coverage mask).
#pragma once

#include "../contract/duvodi.h"
#include "dazo_di_export.h"
#include "CCA_AggRegion.h"

struct CCA_AggScratch;

class DAZO_DI_EXPORT CCA_AggDevice : public ICA_Device {
 public:
  CCA_AggDevice(int width, int height, CA_DibFormat format, unsigned int color);
  CCA_AggDevice(CCA_Dib* bitmap, bool ownBitmap);
  // A copy draws on the same bitmap without owning it (the original keeps
  // ownership) and holds its own copies of the clip and saved regions.
  CCA_AggDevice(const CCA_AggDevice& other);
  CCA_AggDevice& operator=(const CCA_AggDevice& other);
  ~CCA_AggDevice() override;

  CCA_Region* CreateRegion(const CCA_Rect& rect) override;
  int GetWidth() const override;
  int GetHeight() const override;
  CCA_Dib* GetBitmap() const override;
  CCA_Dib* CreateBitmapSnapshoot() const override;
  void SaveState() override;
  void RestoreState() override;
  CCA_Rect GetClipBox() const override;
  int SetClip_Rect(const CCA_GRect* rect) override;
  int SetClip_PathFill(const CCA_Path* path, const CCA_Matrix* matrix, CA_FillMode fillMode) override;
  int SetClip_PathStroke(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state) override;
  int SetClip_Text(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                   const CCA_Matrix* matrix, int glyphParam1, int glyphParam2) override;
  int SetClipRegion(const CCA_Region* region) override;
  int DrawPath(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
               unsigned int fillColor, unsigned int strokeColor, CA_FillMode fillMode, CA_BlendMode blendMode,
               int isText) override;
  int SetPixel(CCA_Point point, unsigned int color) override;
  int FillRect(const CCA_Rect* rect, unsigned int color) override;
  int DrawLine(CCA_GPoint from, CCA_GPoint to, unsigned int color) override;
  int GetDIBits(CCA_Dib* dib, CCA_Point point) override;
  int SetDIBits(const CCA_Dib* dib, CCA_Point point, CA_BlendMode blendMode) override;
  int StretchDIBits(const CCA_Dib* dib, CCA_Rect* dstRect, CA_BlendMode blendMode) override;
  int SetBitMask(const CCA_Dib* mask, unsigned int color, CCA_Point point) override;
  int StretchBitMask(const CCA_Dib* mask, unsigned int color, CCA_Rect* dstRect) override;
  int TransformDib(const CCA_Dib* dib, const CCA_Matrix* matrix, CA_BlendMode blendMode) override;
  int TransformMask(const CCA_Dib* mask, unsigned int color, const CCA_Matrix* matrix) override;
  int DrawNormalText(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                     const CCA_Matrix* matrix, int glyphParam1, int glyphParam2, const CCA_GraphState* state,
                     unsigned int fillColor, unsigned int strokeColor, CA_FillMode fillMode,
                     CA_BlendMode blendMode) override;
  int DrawTextPath(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                   const CCA_Matrix* matrix, int glyphParam1, int glyphParam2, const CCA_GraphState* state,
                   unsigned int fillColor, unsigned int strokeColor, CA_FillMode fillMode) override;
  int DrawTextString(const wchar_t* text, int length, CCA_Font* font, float fontSize, CCA_Matrix* matrix,
                     unsigned int color) override;
  int CreateCompatibleBitmap(CCA_Dib* dib, int width, int height) const override;

  int m_bExternal;                       // 1: the bitmap is the caller's
  CCA_Dib* m_pBitmap;                    // null only for a device over no bitmap
  CCA_Region* m_pClipRegion;             // a CCA_AggRegion, owned
  CCA_SyncArray<CCA_Region*> m_SavedClips;  // owned copies (or null), last = top

 private:
  // The bitmap when it can be drawn into: present and with public fields
  // that agree (CCA_Dib::IsValid). A device over a bitmap that fails, or
  // over none, draws nothing and returns 0. Checked on every call: the
  // caller may change the fields of a bitmap it lent the device.
  CCA_Dib* Surface() const { return m_pBitmap && m_pBitmap->IsValid() ? m_pBitmap : nullptr; }
  void ReleaseOwned();
  void CopyFrom(const CCA_AggDevice& other);
  int EnsureRegion();
  CCA_AggScratch* GetScratch();
  // The clip region's box, or the whole bitmap when the device has no region
  // (empty over no drawable bitmap): what GetClipBox reports. The device's
  // own operations call this, not the virtual GetClipBox, which a derived
  // device may answer from a clip of its own; text alone asks the virtual
  // one. A region set by hand may reach beyond the bitmap: VisibleBox is the
  // part that can change.
  CCA_Rect ClipBoxOrBitmap() const;
  // The clip box within the bitmap: the pixels any drawing can change.
  CCA_Rect VisibleBox() const;
  void IntersectWithOutline(bool built, bool evenOdd);
  int BlendWithTable(const CCA_Dib* src, int x, int y, const CCA_Rect& rect, int index);
  // DrawNormalText's fill without the combined path (agg_text.cpp).
  int DrawGlyphRun(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize, const CCA_Matrix* matrix,
                   int glyphParam1, int glyphParam2, const CCA_Rect& clip, unsigned int fillColor,
                   CA_FillMode fillMode);
  int DrawPathPasses(CCA_Dib* target, const CCA_Rect& rasterClip, CCA_Region* region, CCA_Dib* clipMask,
                     const CCA_Matrix* matrix, const CCA_Path* path, const CCA_GraphState* state,
                     unsigned int fillColor, unsigned int strokeColor, CA_FillMode fillMode, int isText);
  // DrawPath's blend detour for one colour, composed from the coverage.
  int BlendFromCoverage(const CCA_Rect& area, const CCA_Rect& local, const CCA_Matrix& M, const CCA_Path* path,
                        const CCA_GraphState* state, unsigned int color, unsigned int fillColor,
                        unsigned int strokeColor, CA_FillMode fillMode, CA_BlendMode blendMode, int isText);
  // Rasterizer, scanline and vertex storage kept between drawing calls so that
  // small shapes do not pay for fresh cell blocks each time; never shared
  // between devices, made on first use.
  CCA_AggScratch* m_pScratch;
  // The tests reach the scratch to switch the faster internal routes off
  // and compare them with the general ones.
  friend struct CCA_AggDeviceRoutes;
};
