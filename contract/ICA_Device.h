// The abstract drawing device. A page renderer holds an ICA_Device* and
// draws a page through these 29 operations; the raster device
// (CCA_AggDevice, from CreateDeviceWithDIBitmap) implements them over a
// CCA_Dib. Slot order is part of the contract.
//
// Spaces. Device space is the bitmap's pixels: origin at its top-left
// corner, x to the right, y downward; rectangles exclude their right and
// bottom edges. Where an operation takes a matrix, it maps the operation's
// own coordinates (user space, or a bitmap's pixels) into device space
// ((x, y) -> (a x + c y + e, b x + d y + f)); a null matrix is the identity.
//
// Colours are words 0xAARRGGBB with straight (not premultiplied) alpha.
// A fill or stroke colour whose alpha is 0 means that part is not drawn.
// Blend modes: 0 normal (source-over), 1..29 the compositing operators in
// CA_BLEND_ order, 30 the HSB composite (CompositeHSBColor).
//
// Results. int operations return 1 when done, also when there was nothing
// to draw (clipped away, transparent, empty); 0 for a missing input (a null
// bitmap, mask, path, rectangle or records where one is required) or a
// failed allocation, conversion or resampling. Operations that create
// return null on failure. A bitmap argument whose public fields disagree
// (CCA_Dib::IsValid fails: unknown format, m_nBpp not that format's depth,
// sides outside 1..65535, a pitch shorter than a row, no bits) is refused
// with 0, nothing drawn or read. A device made over such a bitmap, or over
// none, has no usable bitmap: it draws, reads and clips nothing; its drawing
// and bitmap operations return 0 (the text runs of DrawNormalText and
// DrawTextString excepted, which return 1 as always, and the clip
// operations, which return 1 whatever happened), GetWidth and GetHeight 0,
// GetClipBox an empty box, CreateBitmapSnapshoot null.
//
// Ownership. Arguments (bitmaps, paths, regions, fonts, records) stay the
// caller's and are only read during the call; a device keeps none of them.
// What CreateRegion and CreateBitmapSnapshoot return is the caller's to
// delete; GetBitmap's bitmap stays the device's (or its lender's).
//
// Threads. One thread at a time per device; different devices may be used
// on different threads at once. Fonts and the font mapper are shared
// safely between threads and devices.
//
// Text. CA_CharInfo records give a character code, a glyph index in the
// given font (0xFFFFFFFF: no glyph; bit 31 is a marker cleared before the
// font sees it), an origin (x, y) in user space and a 2x2 matrix (a, b, c, d)
// from glyph space to font-size units. Outlines come from
// CCA_Font::GetGlyphOutline in font-size units and are scaled by fontSize.
// glyphParam1 and glyphParam2 are passed to GetGlyphOutline unchanged: for
// the base library's fonts a weight on the 100..1000 scale (0, or one not
// above the face's own: as designed) and a nonzero-for-italic flag.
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
  // Releases what the device owns: its clip and saved states, and its bitmap
  // unless that was lent to it.
  virtual ~ICA_Device();                                                    // 1

  // A new region covering `rect` (device pixels), of the device's own region
  // class, whose UnionPathFill/UnionPathStroke widen it by paths; apply it
  // with SetClipRegion. The caller deletes it. Null on failure.
  virtual CCA_Region* CreateRegion(const CCA_Rect& rect) = 0;               // 2
  // The bitmap's size in pixels.
  virtual int GetWidth() const = 0;                                         // 3
  virtual int GetHeight() const = 0;                                        // 4
  // The bitmap drawn into, owned by the device (or lent to it): read it, do
  // not delete it.
  virtual CCA_Dib* GetBitmap() const = 0;                                   // 5
  // A new copy of the whole bitmap, same format, clip ignored; the caller
  // deletes it. Null on failure.
  virtual CCA_Dib* CreateBitmapSnapshoot() const = 0;                       // 6
  // Push and pop the clip, the only state a device keeps between calls;
  // they nest. A RestoreState without a SaveState changes nothing.
  virtual void SaveState() = 0;                                             // 7
  virtual void RestoreState() = 0;                                          // 8
  // The clip's bounding box in device pixels; drawing never leaves it.
  virtual CCA_Rect GetClipBox() const = 0;                                  // 9

  // Clip operations narrow the clip: it becomes the previous clip
  // intersected with the new shape, until RestoreState. Path clips have
  // anti-aliased edges (a coverage mask); axis-aligned rectangles stay exact.
  // Each returns 1, or 0 for a null path, rectangle or records.
  //
  // `rect` in device pixels, widened outward to whole pixels.
  virtual int SetClip_Rect(const CCA_GRect* rect) = 0;                      // 10
  // The filled path (user space, `matrix` to device) under the fill rule.
  virtual int SetClip_PathFill(const CCA_Path* path, const CCA_Matrix* matrix,
                               CA_FillMode fillMode) = 0;                   // 11
  // The area the path's stroke covers; a null state is the default pen.
  virtual int SetClip_PathStroke(const CCA_Path* path, const CCA_Matrix* matrix,
                                 const CCA_GraphState* state) = 0;          // 12
  // The union of the glyph outlines of `count` records (placed as in
  // DrawNormalText, `matrix` from user space to device). Records with glyph
  // 0xFFFFFFFF or without an outline are passed over; when no record has
  // one, the clip is unchanged. 0 when a record has a glyph and `font` is null.
  virtual int SetClip_Text(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                           const CCA_Matrix* matrix, int glyphParam1, int glyphParam2) = 0;  // 13
  // Intersects the clip with `region` (device pixels), which stays the
  // caller's. 0, clip unchanged, for a null region or one whose fields
  // disagree (CCA_Region::IsValid).
  virtual int SetClipRegion(const CCA_Region* region) = 0;                  // 14

  // Fills the path (user space, `matrix` to device) in `fillColor` under
  // `fillMode`, then strokes it in `strokeColor` with `state` (null: no
  // stroke); widths and dashes are in user units, scaled by the matrix, and
  // a stroke is at least one pixel wide. Blend mode 0 draws straight in;
  // any other draws the shape into a transparent bitmap of its bounds within
  // the clip box and composes that with the bitmap in the mode (the modes
  // that change pixels under a transparent source, clear, src, src-in,
  // dst-in, src-out, dst-atop and contrast, take the whole clip box); 0 when
  // the clip is empty and there is no such bitmap to make.
  // `isText` nonzero marks glyph outlines: anti-aliased always, where a
  // plain axis-aligned rectangle is otherwise drawn with hard pixel edges.
  virtual int DrawPath(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
                       unsigned int fillColor, unsigned int strokeColor, CA_FillMode fillMode,
                       CA_BlendMode blendMode, int isText) = 0;             // 15
  // Writes `color` (not blended) at one device pixel inside the clip; a
  // mask clip scales its alpha by the coverage there.
  virtual int SetPixel(CCA_Point point, unsigned int color) = 0;            // 16
  // Fills whole device pixels of `rect` inside the clip, source-over with
  // the colour's alpha; a mask clip scales the coverage.
  virtual int FillRect(const CCA_Rect* rect, unsigned int color) = 0;       // 17
  // A stroke from `from` to `to` in device pixels with the default pen
  // (CCA_GraphState()): at least one pixel wide.
  virtual int DrawLine(CCA_GPoint from, CCA_GPoint to, unsigned int color) = 0;  // 18
  // Copies the device pixels whose top-left is `point` into the whole of
  // the caller's `dib`, converting to its format, without blending; the
  // clip plays no part. 0 for a null or invalid `dib`.
  virtual int GetDIBits(CCA_Dib* dib, CCA_Point point) = 0;                 // 19

  // Bitmap operations. Sources stay the caller's; one of another format is
  // converted for the call. Masks are 8-bit (format 3, coverage 0..255) or
  // 1-bit (format 2) and paint `color` through their coverage. All are
  // limited by the clip.
  //
  // `dib` with its top-left pixel at device `point`, in the blend mode.
  virtual int SetDIBits(const CCA_Dib* dib, CCA_Point point, CA_BlendMode blendMode) = 0;  // 20
  // `dib` resampled into `dstRect` (device pixels; right < left or
  // bottom < top mirrors it; not changed). 0 when a side of the target
  // exceeds 65535 or the resampled copy cannot be made.
  virtual int StretchDIBits(const CCA_Dib* dib, CCA_Rect* dstRect, CA_BlendMode blendMode) = 0;  // 21
  // The mask's top-left pixel at `point`.
  virtual int SetBitMask(const CCA_Dib* mask, unsigned int color, CCA_Point point) = 0;  // 22
  // The mask resampled into `dstRect`, as StretchDIBits.
  virtual int StretchBitMask(const CCA_Dib* mask, unsigned int color, CCA_Rect* dstRect) = 0;  // 23
  // `dib` under `matrix`, from the bitmap's pixels (0..width, 0..height) to
  // device pixels. 0 when the mapped bitmap would exceed 65535 a side.
  virtual int TransformDib(const CCA_Dib* dib, const CCA_Matrix* matrix, CA_BlendMode blendMode) = 0;  // 24
  // The mask under `matrix`, as TransformDib, painting `color`.
  virtual int TransformMask(const CCA_Dib* mask, unsigned int color, const CCA_Matrix* matrix) = 0;  // 25

  // Text: glyph outlines drawn as paths (see Text above). `state` strokes
  // them as in DrawPath (null: no stroke).
  //
  // One path of every glyph, drawn with one DrawPath (isText 1): the fill
  // rule applies across glyphs and the blend mode once. Glyph index 0 (not
  // in `font`) is drawn from the font mapper's fallback fonts
  // (CCA_Context::Get()->GetFontMapper()) by character code; a glyph more
  // than three font sizes outside the clip is never asked for. Returns 1,
  // also when no glyph had an outline.
  virtual int DrawNormalText(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                             const CCA_Matrix* matrix, int glyphParam1, int glyphParam2,
                             const CCA_GraphState* state, unsigned int fillColor, unsigned int strokeColor,
                             CA_FillMode fillMode, CA_BlendMode blendMode) = 0;  // 26
  // Glyph by glyph, each its own DrawPath in blend mode 0, placed by the
  // record's matrix and `matrix`. `fontSize` scales the outline, not the
  // pen: a stroke is as wide as in DrawNormalText. Records with glyph
  // 0xFFFFFFFF are passed over, no fallback fonts. 0 as soon as one glyph's
  // DrawPath fails (the rest are not drawn), or when a record has a glyph
  // and `font` is null.
  virtual int DrawTextPath(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                           const CCA_Matrix* matrix, int glyphParam1, int glyphParam2,
                           const CCA_GraphState* state, unsigned int fillColor, unsigned int strokeColor,
                           CA_FillMode fillMode) = 0;                       // 27
  // `length` characters of `text` (-1: up to its terminating 0) on one line
  // from the user-space origin, each advanced by the font that draws it (a
  // fallback font where `font` lacks the character), filled in `color`
  // through DrawNormalText. 0 for a null text or font or no characters; 1
  // without drawing for a transparent colour; else DrawNormalText's result.
  virtual int DrawTextString(const wchar_t* text, int length, CCA_Font* font, float fontSize,
                             CCA_Matrix* matrix, unsigned int color) = 0;   // 28
  // Makes the caller's `dib` a new bitmap of that size in the device's
  // format (CCA_Dib::Create) and returns Create's result.
  virtual int CreateCompatibleBitmap(CCA_Dib* dib, int width, int height) const = 0;  // 29
};
