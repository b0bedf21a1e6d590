// Affine matrix (x, y) -> (a x + c y + e, b x + d y + f), in single precision
// as the engine stores it.
#pragma once

#include "CA_Export.h"
#include "CCA_Rect.h"

class DUVODI_EXPORT CCA_Matrix {
 public:
  float a, b, c, d, e, f;

  CCA_Matrix() : a(1), b(0), c(0), d(1), e(0), f(0) {}
  CCA_Matrix(float a_, float b_, float c_, float d_, float e_, float f_)
      : a(a_), b(b_), c(c_), d(d_), e(e_), f(f_) {}

  void Set(float a_, float b_, float c_, float d_, float e_, float f_) {
    a = a_; b = b_; c = c_; d = d_; e = e_; f = f_;
  }
  CCA_Matrix Clone() const { return *this; }
  void SetIdentity() { Set(1, 0, 0, 1, 0, 0); }

  void Contact(const CCA_Matrix& m);   // this = this followed by m
  void Translate(float tx, float ty);  // this = this followed by a translation
  // Inverse into `out`; 0 (out untouched) when singular or not finite.
  int GetInverse(CCA_Matrix& out) const;

  void TransformPoint(float& x, float& y) const;   // single precision
  void TransformPoint(double& x, double& y) const; // double precision, float coefficients
  void TransformRect(CCA_GRect& rect) const;       // bounding box of the mapped corners
  // Device length of a user length: sqrt(|det|) × distance, so a uniform
  // scale s gives s × distance and a singular matrix gives 0.
  float TransformDistance(float distance) const;
  float GetXUnit() const;  // length of the mapped unit x vector
  float GetYUnit() const;  // length of the mapped unit y vector

  int IsIdentity() const;
  int Is90RotatedMatrix() const;   // a = d = 0, b and c not: a quarter turn, maybe with scaling
  int IsScaledMatrix() const;      // b = c = 0
  int IsTranslatedMatrix() const;  // a = d = 1, b = c = 0
  int IsFinite() const;            // all six coefficients finite
};
