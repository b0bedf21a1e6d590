// The Qt device: the same ICA_Device operations as the raster device, drawn
// through one QPainter. It derives from CCA_AggDevice so that what it does
// not draw itself is inherited, but its base never holds a bitmap: the
// pixels are the painter's device's, the clip and the saved states are the
// painter's own (QPainter::save/restore).
//
// Attachment. A device is attached while it holds a painter that is active
// (QPainter::isActive). A default-constructed device, one given a null
// target, and one whose painter could not begin (a null QImage, an image
// another painter is already painting, a caller's painter that has ended)
// is unattached: every operation on it returns 0 or does nothing, its sizes
// are 0, its clip box is empty.
//
// Ownership. m_bExternal (the base's field) says whether the painter is the
// caller's (1) or the device's (0); m_bExternalImage the same for the
// QImage. The device deletes what it owns, the painter before the image.
// A copy, or the target of an assignment, shares the painter and image
// without owning them; the original keeps ownership.
//
// Threads: one thread at a time per device, and that thread must be allowed
// to use the painter (Qt's rule for QPainter).
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include "../agg/CCA_AggDevice.h"
#include "../agg/dazo_di_export.h"
#include "CCA_QtRegion.h"

class QPaintDevice;

class DAZO_DI_EXPORT CCA_QtDevice : public CCA_AggDevice {
 public:
  CCA_QtDevice();
  // Paints on `image` with a painter of its own; deletes the image at the
  // end when `ownImage` is true.
  CCA_QtDevice(QImage* image, int mode, bool ownImage);
  CCA_QtDevice(QPaintDevice* device, int mode);
  // Draws through the caller's painter, which must be active and stays the
  // caller's: the device only adds its render hints and brackets its own
  // changes with save/restore.
  CCA_QtDevice(QPainter* painter, int mode);
  CCA_QtDevice(const CCA_QtDevice& other);
  CCA_QtDevice& operator=(const CCA_QtDevice& other);
  ~CCA_QtDevice() override;

  // Each releases what the device owned before (painter first; the image
  // too unless it is the new target), then attaches. A null target leaves
  // the device unattached.
  void Attach(QImage* image, int mode, bool ownImage);
  void Attach(QPaintDevice* device, int mode);
  void Attach(QPainter* painter, int mode);

  CCA_Region* CreateRegion(const CCA_Rect& rect) override;
  int GetWidth() const override;
  int GetHeight() const override;
  CCA_Dib* CreateBitmapSnapshoot() const override;
  void SaveState() override;
  void RestoreState() override;
  CCA_Rect GetClipBox() const override;
  int SetClip_Rect(const CCA_GRect* rect) override;
  int SetClip_PathFill(const CCA_Path* path, const CCA_Matrix* matrix, CA_FillMode fillMode) override;
  int SetClip_PathStroke(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state) override;
  int SetClipRegion(const CCA_Region* region) override;
  int DrawPath(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
               unsigned int fillColor, unsigned int strokeColor, CA_FillMode fillMode, CA_BlendMode blendMode,
               int isText) override;
  int SetPixel(CCA_Point point, unsigned int color) override;
  int FillRect(const CCA_Rect* rect, unsigned int color) override;
  int DrawLine(CCA_GPoint from, CCA_GPoint to, unsigned int color) override;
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
  // Sets up `dib` as a bitmap of the format that matches the target image:
  // 7 for 32-bit images with alpha, 6 for 32-bit without, 5 for 24-bit.
  // 0 for any other target (a non-image paint device, another format).
  int CreateCompatibleBitmap(CCA_Dib* dib, int width, int height) const override;

  // Conversions between the engine's types and Qt's. Pure functions.
  static QPoint Convert(const CCA_Point& point);
  static CCA_Point Convert(const QPoint& point);
  static QPointF Convert(const CCA_GPoint& point);
  static CCA_GPoint Convert(const QPointF& point);
  // Right and bottom exclusive on our side, inclusive on Qt's: a round trip
  // gives the same rectangle.
  static QRect Convert(const CCA_Rect& rect);
  static CCA_Rect Convert(const QRect& rect);
  static QRectF Convert(const CCA_GRect& rect);
  static QColor Convert(unsigned int color);
  static QTransform Convert(const CCA_Matrix& matrix);
  static QPainter::CompositionMode Convert(CA_BlendMode mode);
  static Qt::FillRule Convert(CA_FillMode mode);
  static Qt::PenCapStyle Convert(CA_LineCap cap);
  static Qt::PenJoinStyle Convert(CA_LineJoin join);
  // Lines, quadratic and cubic curves and SVG arcs (as cubic curves); a
  // segment cut off by the end of the point array is dropped.
  static QPainterPath Convert(const CCA_Path& path);
  // Qt measures dashes in pen widths; these divide the engine's user-unit
  // dashes and phase by the line width.
  static QPen Convert(const CCA_GraphState& state, unsigned int color);
  static QPainterPathStroker* Convert(const CCA_GraphState& state);  // the caller deletes it
  // A bitmap (formats 1..7) or a mask painted in `color` as a new QImage the
  // caller deletes, or null for a format it cannot show. `copy` 0 lets the
  // image read the bitmap's memory (which must then outlive it, unchanged);
  // nonzero gives the image its own pixels.
  static QImage* Convert(const CCA_Dib& dib, int copy);
  static QImage* Convert(const CCA_Dib& mask, unsigned int color, int copy);

  int m_bVectorOutput;     // nonzero: keep output device-independent (vector targets)
  int m_bExternalImage;    // 1: m_pImage is the caller's
  QPainter* m_pPainter;    // null while unattached
  QImage* m_pImage;        // the image painted on, when the target is a QImage

 protected:
  // The painter when the device is attached (held and active), else null.
  QPainter* Painter() const;
  // The QImage the pixels go to: the attached image, or the painter's
  // device when that is an image. Null for other paint devices.
  const QImage* TargetImage() const;

 private:
  void Release();
  void Begin(QPaintDevice* device, int mode);
  void Adopt(QPainter* painter, int mode);
};
