// Bitmaps and masks placed, stretched and transformed through the painter.
// Each operation converts the engine bitmap into a QImage (borrowing its
// pixels on pixel targets), draws it with QPainter::drawImage and deletes
// it before returning; TransformDib lives in qt_transform_dib.cpp.
//
// Bitmaps are caller input: one whose fields disagree (IsValid) is refused
// before anything reads it, and an image Qt could not make for a bitmap
// that has pixels is a failure (0), not an empty success.
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "CCA_QtDevice.h"
#include "qt_image_p.h"

namespace dazo_qt {

std::vector<QRect> ImageTiles(int width, int height) {
  std::vector<QRect> tiles;
  if (width <= 0 || height <= 0) return tiles;
  for (int cx = 0; width - cx > 0; cx += kTileSide)
    for (int cy = 0; height - cy > 0; cy += kTileSide)
      tiles.emplace_back(cx, cy, std::min(width - cx, kTileSide), std::min(height - cy, kTileSide));
  return tiles;
}

QRectF VisibleArea(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  if (!device) return QRectF();
  QRectF area(0, 0, device->width(), device->height());
  const QTransform t = painter.combinedTransform();
  if (t.type() != QTransform::TxNone) {
    if (!t.isInvertible()) return QRectF();
    area = t.inverted().mapRect(area);
  }
  // Qt's clip may reach beyond the device (a clip rectangle is kept as
  // given): only the part on the device can show.
  if (painter.hasClipping()) area &= painter.clipBoundingRect();
  return area.isEmpty() ? QRectF() : area;
}

bool SharesMemory(const CCA_Dib& dib, const QImage* target) {
  if (!target || target->isNull() || !dib.m_pBits || dib.m_nHeight <= 0) return false;
  const uintptr_t a0 = reinterpret_cast<uintptr_t>(dib.m_pBits);
  const uintptr_t a1 = a0 + static_cast<uintptr_t>(dib.m_nPitch) * static_cast<uintptr_t>(dib.m_nHeight - 1) +
                       (static_cast<uintptr_t>(dib.m_nWidth) * static_cast<uintptr_t>(dib.m_nBpp) + 7) / 8;
  const uintptr_t b0 = reinterpret_cast<uintptr_t>(target->constBits());
  const uintptr_t b1 = b0 + static_cast<uintptr_t>(target->sizeInBytes());
  return a0 < b1 && b0 < a1;
}

void DrawImageTiled(QPainter& painter, const QImage& image, const QPointF& at, const QRectF& visible) {
  if (image.width() <= kTileSide && image.height() <= kTileSide) {
    painter.drawImage(at, image);
    return;
  }
  for (const QRect& tile : ImageTiles(image.width(), image.height())) {
    // A tile that cannot show is not copied. One pixel of slack: Qt rounds
    // a fractional position to the nearest pixel.
    const QRectF target(at.x() + tile.x(), at.y() + tile.y(), tile.width(), tile.height());
    if (!target.adjusted(-1, -1, 1, 1).intersects(visible)) continue;
    painter.drawImage(target.topLeft(), image.copy(tile));
  }
}

}  // namespace dazo_qt

namespace {

using ImagePtr = std::unique_ptr<QImage>;

bool Readable(const CCA_Dib* dib) { return dib && dib->IsValid(); }

// A stretch target: the rectangle's corners as given, normalised, with the
// axes the caller asked to mirror (right left of left, bottom above top).
struct Stretch {
  QRectF target;
  bool flipX = false, flipY = false;
};

// False for a rectangle with no area: nothing to draw. Widths are formed
// in 64 bits (right − left overflows an int for wide rectangles).
bool MakeStretch(const CCA_Rect& r, Stretch* s) {
  const int64_t w = int64_t{r.right} - r.left, h = int64_t{r.bottom} - r.top;
  if (w == 0 || h == 0) return false;
  s->flipX = w < 0;
  s->flipY = h < 0;
  s->target = QRectF(static_cast<double>(std::min(r.left, r.right)), static_cast<double>(std::min(r.top, r.bottom)),
                     static_cast<double>(w < 0 ? -w : w), static_cast<double>(h < 0 ? -h : h));
  return true;
}

// QPainter draws nothing sensible for a negative width or height (it
// places the image unscaled): the image is mirrored instead, as the raster
// device does.
void DrawStretched(QPainter& painter, const QImage& image, const Stretch& s) {
  if (s.flipX || s.flipY)
    painter.drawImage(s.target, image.mirrored(s.flipX, s.flipY));
  else
    painter.drawImage(s.target, image);
}

}  // namespace

int CCA_QtDevice::SetDIBits(const CCA_Dib* dib, CCA_Point point, CA_BlendMode blendMode) {
  if (!dib) return 0;
  QPainter* painter = Painter();
  if (!painter || !Readable(dib)) return 0;
  ImagePtr image(Convert(*dib, m_bVectorOutput || dazo_qt::SharesMemory(*dib, TargetImage())));
  if (!image || image->isNull()) return 0;
  const QPointF at(point.x, point.y);
  const QRectF visible = dazo_qt::VisibleArea(*painter);
  if (!QRectF(at, QSizeF(image->size())).intersects(visible)) return 1;
  SaveState();
  painter->setCompositionMode(Convert(blendMode));
  dazo_qt::DrawImageTiled(*painter, *image, at, visible);
  RestoreState();
  return 1;
}

int CCA_QtDevice::StretchDIBits(const CCA_Dib* dib, CCA_Rect* dstRect, CA_BlendMode blendMode) {
  if (!dib || !dstRect) return 0;
  QPainter* painter = Painter();
  if (!painter || !Readable(dib)) return 0;
  ImagePtr image(Convert(*dib, m_bVectorOutput || dazo_qt::SharesMemory(*dib, TargetImage())));
  if (!image || image->isNull()) return 0;
  Stretch s;
  if (!MakeStretch(*dstRect, &s) || !s.target.intersects(dazo_qt::VisibleArea(*painter))) return 1;
  SaveState();
  painter->setCompositionMode(Convert(blendMode));
  DrawStretched(*painter, *image, s);
  RestoreState();
  return 1;
}

// The masks draw in the painter's current composition mode and change no
// state.
int CCA_QtDevice::SetBitMask(const CCA_Dib* mask, unsigned int color, CCA_Point point) {
  if (!mask) return 0;
  QPainter* painter = Painter();
  if (!painter || !Readable(mask)) return 0;
  ImagePtr image(Convert(*mask, color, m_bVectorOutput || dazo_qt::SharesMemory(*mask, TargetImage())));
  if (!image || image->isNull()) return 0;
  const QPointF at(point.x, point.y);
  const QRectF visible = dazo_qt::VisibleArea(*painter);
  if (!QRectF(at, QSizeF(image->size())).intersects(visible)) return 1;
  dazo_qt::DrawImageTiled(*painter, *image, at, visible);
  return 1;
}

int CCA_QtDevice::StretchBitMask(const CCA_Dib* mask, unsigned int color, CCA_Rect* dstRect) {
  if (!mask || !dstRect) return 0;
  QPainter* painter = Painter();
  if (!painter || !Readable(mask)) return 0;
  ImagePtr image(Convert(*mask, color, m_bVectorOutput || dazo_qt::SharesMemory(*mask, TargetImage())));
  if (!image || image->isNull()) return 0;
  Stretch s;
  if (!MakeStretch(*dstRect, &s) || !s.target.intersects(dazo_qt::VisibleArea(*painter))) return 1;
  DrawStretched(*painter, *image, s);
  return 1;
}

int CCA_QtDevice::TransformMask(const CCA_Dib* mask, unsigned int color, const CCA_Matrix* matrix) {
  if (!mask) return 0;
  QPainter* painter = Painter();
  if (!painter || !Readable(mask)) return 0;
  if (matrix && !matrix->IsFinite()) return 0;
  ImagePtr image(Convert(*mask, color, m_bVectorOutput || dazo_qt::SharesMemory(*mask, TargetImage())));
  if (!image || image->isNull()) return 0;
  const QTransform t = matrix ? Convert(*matrix) : QTransform();
  // A matrix that folds the mask onto a line paints nothing (and has no
  // inverse to sample with), as on the raster device.
  const double det = t.determinant();
  if (det == 0 || !std::isfinite(det)) return 0;
  const int w = image->width(), h = image->height();
  const QRectF dest = t.mapRect(QRectF(0, 0, w, h));
  const QRectF area = dest & dazo_qt::VisibleArea(*painter);
  if (area.isEmpty()) return 1;
  // Only the part of the mask that can show is resampled: a transform that
  // enlarges a small visible part a thousandfold must not make the whole
  // enlarged image.
  QRect crop(0, 0, w, h);
  if (area != dest && t.isInvertible()) {
    crop = dazo_qt::VisibleSourcePixels(t, w, h, area);
    if (crop.isEmpty()) return 1;
    if (crop != QRect(0, 0, w, h)) *image = image->copy(crop);
  }
  // The transform of the crop's own pixels.
  const QTransform tc = QTransform::fromTranslate(crop.x(), crop.y()) * t;
  SaveState();
  QImage resampled;
  QRect box;
  if (!m_bVectorOutput) {
    box = dazo_qt::ResampleBox(tc, image->width(), image->height(), area);
    resampled = dazo_qt::RenderTransformed(*image, tc, box, dazo_qt::ResampleFormat(*painter));
  }
  if (resampled.isNull()) {
    painter->setTransform(tc, true);
    painter->drawImage(QPointF(0, 0), *image);
  } else {
    dazo_qt::DrawImageTiled(*painter, resampled, QPointF(box.topLeft()), area);
  }
  RestoreState();
  return 1;
}
