// The abstract drawing device. Slot order is part of the contract.
#pragma once

#include "CA_Enums.h"
#include "CA_Export.h"
#include "CCA_Dib.h"
#include "CCA_Font.h"
#include "CCA_GraphState.h"
#include "CCA_Matrix.h"
#include "CCA_Path.h"
#include "CCA_Rect.h"
#include "CCA_Region.h"

class DUVODI_EXPORT ICA_Device {
 public:
  ICA_Device();
  ICA_Device(const ICA_Device& other);
  ICA_Device& operator=(const ICA_Device& other);
  virtual ~ICA_Device();                                                    // 1

  virtual CCA_Region* CreateRegion(const CCA_Rect& rect) = 0;               // 2
  virtual int GetWidth() const = 0;                                         // 3
  virtual int GetHeight() const = 0;                                        // 4
  virtual CCA_Dib* GetBitmap() const = 0;                                   // 5
  virtual CCA_Dib* CreateBitmapSnapshoot() const = 0;                       // 6
  virtual void SaveState() = 0;                                             // 7
  virtual void RestoreState() = 0;                                          // 8
  virtual CCA_Rect GetClipBox() const = 0;                                  // 9
  virtual int SetClip_Rect(const CCA_GRect* rect) = 0;                      // 10
  virtual int SetClip_PathFill(const CCA_Path* path, const CCA_Matrix* matrix,
                               CA_FillMode fillMode) = 0;                   // 11
  virtual int SetClip_PathStroke(const CCA_Path* path, const CCA_Matrix* matrix,
                                 const CCA_GraphState* state) = 0;          // 12
  virtual int SetClip_Text(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                           const CCA_Matrix* matrix, int glyphParam1, int glyphParam2) = 0;  // 13
  virtual int SetClipRegion(const CCA_Region* region) = 0;                  // 14
  virtual int DrawPath(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
                       unsigned int fillColor, unsigned int strokeColor, CA_FillMode fillMode,
                       CA_BlendMode blendMode, int isText) = 0;             // 15
  virtual int SetPixel(CCA_Point point, unsigned int color) = 0;            // 16
  virtual int FillRect(const CCA_Rect* rect, unsigned int color) = 0;       // 17
  virtual int DrawLine(CCA_GPoint from, CCA_GPoint to, unsigned int color) = 0;  // 18
  virtual int GetDIBits(CCA_Dib* dib, CCA_Point point) = 0;                 // 19
  virtual int SetDIBits(const CCA_Dib* dib, CCA_Point point, CA_BlendMode blendMode) = 0;  // 20
  virtual int StretchDIBits(const CCA_Dib* dib, CCA_Rect* dstRect, CA_BlendMode blendMode) = 0;  // 21
  virtual int SetBitMask(const CCA_Dib* mask, unsigned int color, CCA_Point point) = 0;  // 22
  virtual int StretchBitMask(const CCA_Dib* mask, unsigned int color, CCA_Rect* dstRect) = 0;  // 23
  virtual int TransformDib(const CCA_Dib* dib, const CCA_Matrix* matrix, CA_BlendMode blendMode) = 0;  // 24
  virtual int TransformMask(const CCA_Dib* mask, unsigned int color, const CCA_Matrix* matrix) = 0;  // 25
  virtual int DrawNormalText(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                             const CCA_Matrix* matrix, int glyphParam1, int glyphParam2,
                             const CCA_GraphState* state, unsigned int fillColor, unsigned int strokeColor,
                             CA_FillMode fillMode, CA_BlendMode blendMode) = 0;  // 26
  virtual int DrawTextPath(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                           const CCA_Matrix* matrix, int glyphParam1, int glyphParam2,
                           const CCA_GraphState* state, unsigned int fillColor, unsigned int strokeColor,
                           CA_FillMode fillMode) = 0;                       // 27
  virtual int DrawTextString(const wchar_t* text, int length, CCA_Font* font, float fontSize,
                             CCA_Matrix* matrix, unsigned int color) = 0;   // 28
  virtual int CreateCompatibleBitmap(CCA_Dib* dib, int width, int height) const = 0;  // 29
};
