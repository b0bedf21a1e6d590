// The arithmetic behind the Qt device's image operations, apart from the
// painter so that the tests can reach it: tiles, the visible part of a
// transformed image, the sizes it is shrunk to, the quarter turn, resampling
// into a window, and the pixel rule of the HSB composite.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <vector>

#include "../contract/duvodi.h"

namespace dazo_qt {

// Images are handed to the painter in pieces no larger than this on a side.
constexpr int kTileSide = 2048;

// The pieces of a width x height image, as rectangles of its pixels:
// columns 2048 wide from the left, each column cut into rows 2048 high
// from the top, in that order (the last of each narrower or lower). One
// rectangle, the whole image, when both sides are at most 2048; none for
// an empty size.
std::vector<QRect> ImageTiles(int width, int height);

// Draws `image` with its top-left corner at `at`: in one piece up to 2048
// on both sides, otherwise tile by tile, each tile a copy of its part,
// skipping tiles that lie wholly outside `visible` (which would paint
// nothing).
void DrawImageTiled(QPainter& painter, const QImage& image, const QPointF& at, const QRectF& visible);

// Where the painter can still draw, in its logical coordinates: the device
// seen through the painter's transform, narrowed by the clip's bounding box
// when a clip is set. Empty when nothing can show (an empty clip, a
// transform that folds the device to nothing).
QRectF VisibleArea(const QPainter& painter);

// Whether the bitmap's pixel memory overlaps the target image's: a bitmap
// made over the device's own pixels. Qt's blits copy rows with memcpy and
// read pixels they have already written; such a bitmap is drawn from a copy.
bool SharesMemory(const CCA_Dib& dib, const QImage* target);

// The whole pixels of a width x height image that `transform` maps onto
// `visible`, widened by one pixel on every side (the bilinear filter reads
// the neighbours of the outermost pixels that show), within the image.
// Empty when the transform cannot be inverted or none of the image shows.
QRect VisibleSourcePixels(const QTransform& transform, int width, int height, const QRectF& visible);

// The side a side of `side` pixels is shrunk to under `factor` (a scale, or
// a matrix's unit length): side × factor + 1, truncated, in single
// precision. 0 when that is not finite or above the largest bitmap side
// (no image of that size is ever requested).
int ShrunkSide(int side, float factor);

// Whether an image of `pixels` made to show the part `visible` of the
// device stays in proportion to it: at most 4 times its area, plus a floor
// of 65536 pixels so that small parts are never refused. Larger images
// would make memory depend on the matrix instead of on what shows (a
// one-pixel crop at a scale of 20,000 transforms to 1.6 GB).
bool InProportion(int64_t pixels, const QRectF& visible);

// How TransformDib resamples, decided from the matrix before any pixel is
// touched.
enum class Resample {
  kNone,         // drawn under the painter's transform as it is
  kQuarterTurn,  // scaled down, then turned a quarter in software
  kScale,        // scaled down (and mirrored) in software
  kPreShrink,    // scaled down, then drawn under the rest of the transform
  kTransform,    // resampled under the whole transform into the visible part
};

struct TransformPlan {
  bool visible = false;  // false: nothing shows, the operation returns 0
  QRect crop;            // the source pixels used; the whole image when uncropped
  QRectF dest;           // where the matrix puts the crop
  QRectF area;           // the visible part of dest
  Resample resample = Resample::kNone;
  int width = 0, height = 0;  // size the crop is scaled to (kQuarterTurn, kScale, kPreShrink)
  // Whether the crop is to be resampled under the whole transform when it
  // is not resampled otherwise (also when scaling it fails).
  bool transformFallback = false;
};

// The plan for a width x height image under `matrix` (null: identity) on a
// painter whose visible area is `visible`. `vectorOutput` keeps images
// under the painter's transform unless the matrix flips an axis and
// changes the size. The shrinking cases are taken only while the image
// they make is in proportion to the visible part.
TransformPlan PlanTransform(const CCA_Matrix* matrix, int width, int height, const QRectF& visible, bool vectorOutput);

// The whole pixels an image of width x height under `transform` covers
// that lie in `visible`: the box it is resampled into. Never larger than
// what shows (plus the pixels the edges of `visible` cut), however far the
// transform enlarges the image.
QRect ResampleBox(const QTransform& transform, int width, int height, const QRectF& visible);

// The part `box` (device pixels) of `image` drawn under `transform` with
// bilinear filtering and anti-aliased edges, as QImage::transformed would
// make it, in `format` (one with alpha): pixel (0, 0) of the result is
// device pixel box.topLeft(). Whole-pixel boxes keep the transform's
// fractional offset, which transformed() drops for scales. Null when the
// box is empty or Qt has no memory for it.
QImage RenderTransformed(const QImage& image, const QTransform& transform, const QRect& box, QImage::Format format);

// The format to resample in for drawing on `painter`'s device: the
// device's own where it is a straight-alpha image, premultiplied for
// everything else. Qt filters for straight-alpha and for premultiplied
// targets along different paths, which round a level or two apart; the
// resampled image takes the path drawing under the transform would take.
QImage::Format ResampleFormat(const QPainter& painter);

// `scaled` turned a quarter for a matrix whose b and c have the given
// signs (b > 0: clockwise on a y-down raster; c's sign says whether the
// other axis is flipped too): W × H becomes H × W. The format of `scaled`,
// or ARGB32 / RGB888 for an indexed image. Null when Qt has no memory.
QImage TurnQuarter(const QImage& scaled, bool bPositive, bool cPositive);

// The HSB composite of one source pixel s (straight alpha) over the
// device's pixel d, as the image drawn over the device in source-over must
// hold it: s itself when it is clear; 0x00FFFFFF (nothing) for opaque
// white over an opaque pixel; s over a transparent pixel, and opaque s
// over opaque white; else the composite, made opaque against white when it
// is not. s when the composite cannot be made.
unsigned int HsbSourcePixel(unsigned int s, unsigned int d);

}  // namespace dazo_qt
