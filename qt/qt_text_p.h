// The rules behind the Qt device's text, apart from the painter so that the
// tests can reach them: which runs Qt's own text engine may draw, the size
// of the QFont, and the string one character becomes.
#pragma once

#include <QString>

#include <cstdint>

#include "../contract/duvodi.h"

namespace dazo_qt {

// Characters that leave no ink: controls, spaces, zero-width and direction
// marks, invisible operators and the noncharacters U+FFFE and U+FFFF. A
// font may well lack a glyph for them without the run missing anything.
bool IsInvisibleChar(uint32_t code);

// The family name Qt is asked for: the Chinese (PRC, language 2052) name
// when the font has one, else its own family name.
QString TextFamily(const CCA_Font& font);

// Whether `family` is the family whose Qt rendering is trusted on pixel
// targets (Microsoft YaHei, by its Chinese or its English name, in any
// letter case, anywhere in the name).
bool IsQtTextFamily(const QString& family);

// What the choice between Qt text and glyph outlines looks at.
struct TextRunFacts {
  bool application = true;   // a QGuiApplication runs: Qt's font system is there
  bool vectorTarget = false; // the device keeps its output device-independent
  bool embedded = false;     // the font exists only inside the document
  bool distorted = false;    // some record stretches its glyph (a != d)
  bool glyphMissing = false; // some visible character has no glyph in the font
  QString family;
};

// Whether only a missing glyph could still send the run to Qt text; the
// device walks the records for missing glyphs only then.
bool OutlinesUnlessGlyphMissing(const TextRunFacts& facts);

// True: the Qt path (Qt text, outlines for what Qt must not draw); false:
// the whole run as one outline path through the raster device's text code.
// Without an application object Qt's text engine is not there to ask, and
// a font without a family name would let Qt pick any system font: both go
// to outlines whatever else holds.
bool DrawsQtText(const TextRunFacts& facts);

// The vertical scale of the device matrix: how many device units one user
// unit up the glyph becomes.
float VerticalScale(const CCA_Matrix& matrix);

// The QFont's point size that makes a glyph of `fontSize` user units,
// drawn under a matrix of vertical scale `scale`, as high on a device of
// `dpiY` dots per inch as its outline: |fontSize| x scale x 72 / dpiY, in
// single precision.
double TextPointSize(float fontSize, float scale, int dpiY);

// Whether Qt can draw text at this size: a point size Qt would ignore
// (zero, negative, not finite; it would draw at its default 12 points
// instead) or a scale of zero (nothing to undo it by) draws no Qt text.
bool UsableTextSize(double pointSize, float scale);

// The weight of the engine's 100..900 scale on Qt's 0..99 scale: (weight +
// 200) / 12, at most 99 (Qt reduces larger values modulo its range, which
// would turn a heavy weight light). A value below the scale names no
// weight (DrawTextString and most callers pass 0) and is Qt's normal
// weight, the weight 400 gives: the outlines, too, keep the face's own
// weight for it, where the formula would pick an extra-light face.
int QtTextWeight(int weight);

// The string Qt draws for one code point: one unit up to U+FFFF, a
// surrogate pair above. False, and `text` untouched, for a lone surrogate
// and for codes above U+10FFFF, which are no characters at all.
bool CharText(uint32_t code, QString* text);

}  // namespace dazo_qt
