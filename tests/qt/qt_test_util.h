// Helpers shared by the Qt device tests.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include "qt/CCA_QtDevice.h"
#include "support/test_util.h"

inline CCA_QtDevice* AsQt(ICA_Device* d) { return static_cast<CCA_QtDevice*>(d); }

// A Qt device over a new format-7 (QImage::Format_ARGB32) image filled with
// `color`.
inline DevicePtr MakeQtDevice(int w, int h, unsigned int color = 0xFFFFFFFF) {
  return DevicePtr(CreateDeviceWithQImage(w, h, CA_DIB_ARGB32, color, nullptr));
}

// The colour word of a pixel of the device's image (straight alpha).
inline unsigned int QtPixel(ICA_Device* d, int x, int y) {
  const QImage* image = AsQt(d)->m_pImage;
  return image->pixelColor(x, y).rgba();
}

// The closed rectangle (l, t)-(r, b) as a path of lines.
inline CCA_Path RectPath(float l, float t, float r, float b) {
  CCA_Path p;
  p.MoveTo(l, t);
  p.LineTo(r, t);
  p.LineTo(r, b);
  p.LineTo(l, b);
  p.Close();
  return p;
}

inline CCA_Path Line(float x0, float y0, float x1, float y1) {
  CCA_Path p;
  p.MoveTo(x0, y0);
  p.LineTo(x1, y1);
  return p;
}

inline void ExpectBox(const CCA_Rect& r, int l, int t, int rt, int b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rt);
  EXPECT_EQ(r.bottom, b);
}
