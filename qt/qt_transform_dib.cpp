// TransformDib: a bitmap under an affine matrix. Only the part of the
// bitmap that can show is used; shrinking matrices resample it once with
// Qt's smooth scaler (a quarter turn or a pure scale is then complete),
// other matrices on pixel targets resample it under the whole transform
// into the visible part, and device-independent targets keep the image
// under the painter's transform. Blend mode 30 composes each resampled
// pixel with the device's own pixel first.
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <memory>

#include "CCA_QtDevice.h"
#include "qt_image_p.h"

namespace dazo_qt {

QRect VisibleSourcePixels(const QTransform& transform, int width, int height, const QRectF& visible) {
  if (width <= 0 || height <= 0 || !transform.isInvertible()) return QRect();
  const QRectF full(0, 0, width, height);
  const QRectF source = transform.inverted().mapRect(visible) & full;
  if (source.isEmpty()) return QRect();
  return source.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(0, 0, width, height);
}

int ShrunkSide(int side, float factor) {
  const float v = static_cast<float>(side) * factor + 1.0f;
  if (!std::isfinite(v) || v < 1.0f || v >= static_cast<float>(CCA_Dib::kMaxSide + 1)) return 0;
  return static_cast<int>(v);
}

bool InProportion(int64_t pixels, const QRectF& visible) {
  const double shown = visible.isEmpty() ? 0.0 : visible.width() * visible.height();
  return static_cast<double>(pixels) <= 4.0 * shown + 65536.0;
}

TransformPlan PlanTransform(const CCA_Matrix* matrix, int width, int height, const QRectF& visible, bool vectorOutput) {
  TransformPlan plan;
  if (width <= 0 || height <= 0) return plan;
  const QTransform t = matrix ? CCA_QtDevice::Convert(*matrix) : QTransform();
  const QRect full(0, 0, width, height);
  QRectF dest = t.mapRect(QRectF(full));
  const QRectF area = dest & visible;
  if (area.isEmpty()) return plan;
  plan.crop = full;
  if (area != dest && t.isInvertible()) {
    plan.crop = VisibleSourcePixels(t, width, height, area);
    if (plan.crop.isEmpty()) return plan;
    dest = t.mapRect(QRectF(plan.crop));
  }
  plan.visible = true;
  plan.dest = dest;
  plan.area = area;
  const int iw = plan.crop.width(), ih = plan.crop.height();

  if (matrix) {
    const CCA_Matrix& m = *matrix;
    auto take = [&](Resample how, float fx, float fy, bool fitsSource) {
      const int w = ShrunkSide(iw, fx), h = ShrunkSide(ih, fy);
      const int64_t pixels = int64_t{w} * h;
      // A size that cannot be made, or that is out of all proportion to
      // what shows (an anisotropic matrix whose area shrinks while one side
      // grows), goes the way a failed scale goes.
      if (w == 0 || h == 0 || !(InProportion(pixels, area) || (fitsSource && pixels <= int64_t{iw} * ih))) return;
      plan.resample = how;
      plan.width = w;
      plan.height = h;
    };
    const float ab = std::fabs(m.b), ac = std::fabs(m.c), aa = std::fabs(m.a), ad = std::fabs(m.d);
    if (m.Is90RotatedMatrix() && ab * ac < 1.0f) {
      take(Resample::kQuarterTurn, ab, ac, false);
    } else if (m.IsScaledMatrix() && aa * ad < 1.0f) {
      take(Resample::kScale, aa, ad, false);
    } else if (m.IsTranslatedMatrix()) {
      // drawn as it is
    } else if (m.GetYUnit() * m.GetXUnit() < 1.0f) {
      // The pre-shrunk image replaces the crop, drawn under the rest of the
      // transform: one no larger than the crop is always fine.
      take(Resample::kPreShrink, m.GetXUnit(), m.GetYUnit(), true);
    }
  }
  const float dw = static_cast<float>(dest.width()), dh = static_cast<float>(dest.height());
  plan.transformFallback =
      (!vectorOutput || t.m11() < 0 || t.m22() < 0) &&
      (std::fabs(dw - static_cast<float>(iw)) > 0.4f || std::fabs(dh - static_cast<float>(ih)) > 0.4f);
  if (plan.resample == Resample::kNone && plan.transformFallback) plan.resample = Resample::kTransform;
  return plan;
}

QRect ResampleBox(const QTransform& transform, int width, int height, const QRectF& visible) {
  if (visible.isEmpty()) return QRect();
  // Cut to the neighbourhood of the visible part before aligning: an image
  // mapped far beyond the int range would overflow Qt's whole-pixel box.
  const QRectF mapped = transform.mapRect(QRectF(0, 0, width, height)) & visible.adjusted(-2, -2, 2, 2);
  if (mapped.isEmpty()) return QRect();
  return mapped.toAlignedRect() & visible.toAlignedRect();
}

QImage::Format ResampleFormat(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  if (device && device->devType() == QInternal::Image &&
      static_cast<const QImage*>(device)->format() == QImage::Format_ARGB32)
    return QImage::Format_ARGB32;
  return QImage::Format_ARGB32_Premultiplied;
}

QImage RenderTransformed(const QImage& image, const QTransform& transform, const QRect& box, QImage::Format format) {
  if (box.isEmpty() || image.isNull()) return QImage();
  QImage out(box.size(), format);
  if (out.isNull()) return out;
  out.fill(0);
  QPainter p;
  if (!p.begin(&out)) return QImage();
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  p.setTransform(transform * QTransform::fromTranslate(-box.x(), -box.y()));
  p.drawImage(QPointF(0, 0), image);
  p.end();
  return out;
}

QImage TurnQuarter(const QImage& scaled, bool bPositive, bool cPositive) {
  QImage::Format format = scaled.format();
  if (!scaled.colorTable().isEmpty()) format = scaled.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB888;
  const int w = scaled.width(), h = scaled.height();
  QImage turned(h, w, format);
  if (turned.isNull()) return turned;
  // Source (x, y) goes to (y, x) of the turned image, the first mirrored
  // where c < 0 and the second where b < 0: with b > 0 and c < 0 that is a
  // clockwise turn on a y-down raster.
  const bool words = format == scaled.format() && scaled.depth() == 32;
  for (int y = 0; y < h; ++y) {
    const int tx = cPositive ? y : h - 1 - y;
    const QRgb* row = words ? reinterpret_cast<const QRgb*>(scaled.constScanLine(y)) : nullptr;
    for (int x = 0; x < w; ++x) {
      const int ty = bPositive ? x : w - 1 - x;
      if (words)
        reinterpret_cast<QRgb*>(turned.scanLine(ty))[tx] = row[x];
      else
        turned.setPixel(tx, ty, scaled.pixel(x, y));
    }
  }
  return turned;
}

unsigned int HsbSourcePixel(unsigned int s, unsigned int d) {
  if ((s >> 24) == 0) return s;
  if (s == 0xFFFFFFFFu && (d >> 24) == 255) return 0x00FFFFFFu;
  if ((d == 0xFFFFFFFFu && (s >> 24) == 255) || (d >> 24) == 0) return s;
  unsigned int r = 0;
  if (!CompositeHSBColor(s, d, &r)) return s;
  // Drawn in source-over, a composite that is not opaque would let the
  // backdrop through a second time: it is settled against white.
  if ((r >> 24) < 255) CompositeHSBColor(r, 0xFFFFFFFFu, &r);
  return r;
}

}  // namespace dazo_qt

namespace {

using ImagePtr = std::unique_ptr<QImage>;

// The device's pixel as a straight-alpha colour word. QImage::pixel gives
// premultiplied words for premultiplied formats; pixelColor never does.
unsigned int BackdropPixel(const QImage& backdrop, int x, int y) {
  switch (backdrop.format()) {
    case QImage::Format_ARGB32:
      return reinterpret_cast<const QRgb*>(backdrop.constScanLine(y))[x];
    case QImage::Format_RGB32:
      return reinterpret_cast<const QRgb*>(backdrop.constScanLine(y))[x] | 0xFF000000u;
    default:
      return backdrop.pixelColor(x, y).rgba();
  }
}

// Blend mode 30: each pixel of `image` (to be drawn at `at` in source-over)
// becomes its HSB composite with the device pixel it lands on. Devices whose
// pixels cannot be read get the darken mode instead.
void ComposeHsb(QPainter& painter, QImage& image, const QPointF& at, const CCA_Dib& dib) {
  QPaintDevice* device = painter.device();
  const QImage* backdrop = nullptr;
  QImage copy;
  switch (device->devType()) {
    case QInternal::Image:
      backdrop = static_cast<const QImage*>(device);
      break;
    case QInternal::Pixmap:
      copy = static_cast<const QPixmap*>(device)->toImage();
      backdrop = &copy;
      break;
    default:
      painter.setCompositionMode(QPainter::CompositionMode_Darken);
      return;
  }
  if (backdrop->isNull()) return;
  if (image.format() != QImage::Format_ARGB32)
    image = image.convertToFormat(QImage::Format_ARGB32);
  else if (image.constBits() == dib.m_pBits)
    image = image.copy();  // never written through into the caller's bitmap
  if (image.isNull()) return;
  const QTransform t = painter.transform();
  const double bw = backdrop->width(), bh = backdrop->height();
  for (int y = 0; y < image.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const unsigned int s = row[x];
      if ((s >> 24) == 0) continue;
      // The device pixel the image pixel's corner lands on, rounded to the
      // nearest (halves up, as qRound).
      const QPointF p = t.map(QPointF(at.x() + x, at.y() + y));
      const double px = std::floor(p.x() + 0.5), py = std::floor(p.y() + 0.5);
      if (!(px >= 0 && py >= 0 && px < bw && py < bh)) continue;
      row[x] = dazo_qt::HsbSourcePixel(s, BackdropPixel(*backdrop, static_cast<int>(px), static_cast<int>(py)));
    }
  }
}

}  // namespace

int CCA_QtDevice::TransformDib(const CCA_Dib* dib, const CCA_Matrix* matrix, CA_BlendMode blendMode) {
  if (!dib) return 0;
  QPainter* painter = Painter();
  if (!painter || !dib->IsValid()) return 0;
  if (matrix && !matrix->IsFinite()) return 0;
  ImagePtr image(Convert(*dib, m_bVectorOutput || dazo_qt::SharesMemory(*dib, TargetImage())));
  if (!image || image->isNull()) return 0;
  QTransform t = matrix ? Convert(*matrix) : QTransform();
  // A matrix that folds the bitmap onto a line shows nothing and has no
  // inverse to sample with: refused, as on the raster device.
  const double det = t.determinant();
  if (det == 0 || !std::isfinite(det)) return 0;
  const int w = image->width(), h = image->height();
  const dazo_qt::TransformPlan plan =
      dazo_qt::PlanTransform(matrix, w, h, dazo_qt::VisibleArea(*painter), m_bVectorOutput != 0);
  if (!plan.visible) return 0;
  if (plan.crop != QRect(0, 0, w, h)) {
    *image = image->copy(plan.crop);
    if (image->isNull()) return 0;
  }

  QPointF offset = plan.crop.topLeft();  // where the image's pixel (0, 0) sits in T's source space
  QImage resampled;
  QPointF at = plan.dest.topLeft();  // where the resampled image is drawn
  bool prescaled = false;
  if (plan.resample == dazo_qt::Resample::kQuarterTurn || plan.resample == dazo_qt::Resample::kScale ||
      plan.resample == dazo_qt::Resample::kPreShrink) {
    QImage scaled = image->scaled(plan.width, plan.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.isNull()) {
      if (plan.resample == dazo_qt::Resample::kQuarterTurn) {
        resampled = dazo_qt::TurnQuarter(scaled, matrix->b > 0, matrix->c > 0);
      } else if (plan.resample == dazo_qt::Resample::kScale) {
        const bool fx = matrix->a <= 0, fy = matrix->d <= 0;
        resampled = fx || fy ? scaled.mirrored(fx, fy) : scaled;
      } else {
        const double iw = image->width(), ih = image->height();
        t.scale(iw / plan.width, ih / plan.height);
        offset = QPointF(offset.x() * plan.width / iw, offset.y() * plan.height / ih);
        *image = std::move(scaled);
        prescaled = true;
      }
    }
  }
  const bool hsb = blendMode == CA_BLEND_HSB;
  if (resampled.isNull() && ((!prescaled && plan.transformFallback) || hsb)) {
    // Only the visible part is resampled, at the whole-pixel corner of the
    // transformed image: its pixels are those of the whole transformed image
    // there, fractional offset included, and its size never exceeds what
    // shows, however large the matrix makes the image.
    const QTransform own = QTransform::fromTranslate(offset.x(), offset.y()) * t;
    const QRect box = dazo_qt::ResampleBox(own, image->width(), image->height(), plan.area);
    resampled = dazo_qt::RenderTransformed(*image, own, box, dazo_qt::ResampleFormat(*painter));
    at = box.topLeft();
  }

  SaveState();
  if (!hsb) {
    painter->setCompositionMode(Convert(blendMode));
  } else {
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!resampled.isNull()) ComposeHsb(*painter, resampled, at, *dib);
  }
  if (resampled.isNull()) {
    painter->setTransform(t, true);
    painter->drawImage(offset, *image);
  } else {
    dazo_qt::DrawImageTiled(*painter, resampled, at, plan.area);
  }
  RestoreState();
  return 1;
}
