// Text on the Qt device. A run is drawn one of two ways:
//  - as glyph outlines, the whole run handed to the raster device's text
//    code, whose one DrawPath lands in this device's DrawPath;
//  - on the Qt path: each character Qt may draw is drawn by Qt's own text
//    engine (hinted, at the font's device size), the rest (glyphs marked
//    for outlines, characters the font lacks, stroked or heavy large text)
//    as outlines, one DrawPath per glyph.
// Qt text is used only for fonts the platform can be trusted to select by
// name, in a QFont sized so that a glyph covers the place its outline
// would.
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "CCA_QtDevice.h"
#include "agg/agg_glyphs_p.h"
#include "qt_text_p.h"

namespace dazo_qt {

bool IsInvisibleChar(uint32_t code) {
  if (code <= 0x20) return true;                     // controls and space
  if (code >= 0x7F && code <= 0xA0) return true;     // delete, C1 controls, no-break space
  if (code >= 0x2000 && code <= 0x200F) return true;  // spaces, zero widths, direction marks
  if (code >= 0x2028 && code <= 0x202F) return true;  // separators, embeddings, narrow no-break space
  if (code >= 0x205F && code <= 0x2064) return true;  // medium math space, word joiner, invisible operators
  if (code >= 0x2066 && code <= 0x2069) return true;  // isolates; U+2065 is not skipped
  return code == 0x3000 || code == 0xFEFF || code == 0xFFFE || code == 0xFFFF;
}

QString TextFamily(const CCA_Font& font) {
  const CCA_WString local = font.GetLocalFamilyName(2052);
  if (!local.IsEmpty()) return QString::fromWCharArray(local.c_str(), local.GetLength());
  const CCA_String family = font.GetFamilyName();
  return QString::fromLocal8Bit(family.c_str(), family.GetLength());
}

bool IsQtTextFamily(const QString& family) {
  static const char* const kNames[] = {"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91",  // 微软雅黑
                                       "Microsoft YaHei"};
  for (const char* name : kNames)
    if (family.indexOf(QString::fromUtf8(name), 0, Qt::CaseInsensitive) >= 0) return true;
  return false;
}

bool OutlinesUnlessGlyphMissing(const TextRunFacts& f) {
  if (f.embedded || f.distorted) return true;
  // Device-independent targets trust Qt with any family named without a
  // space; pixel targets only with the one family whose Qt rendering
  // matches its outlines.
  if (f.vectorTarget) return f.family.contains(QLatin1Char(' '));
  return !IsQtTextFamily(f.family);
}

bool DrawsQtText(const TextRunFacts& f) {
  if (!f.application || f.family.isEmpty()) return false;
  return f.glyphMissing || !OutlinesUnlessGlyphMissing(f);
}

float VerticalScale(const CCA_Matrix& m) {
  if (m.IsScaledMatrix()) return std::fabs(m.d);
  if (m.Is90RotatedMatrix()) return std::fabs(m.c);
  return m.GetYUnit();
}

double TextPointSize(float fontSize, float scale, int dpiY) {
  if (dpiY <= 0) return std::numeric_limits<double>::quiet_NaN();
  const float points = std::fabs(fontSize) * scale * 72.0f / static_cast<float>(dpiY);
  return static_cast<double>(points);
}

bool UsableTextSize(double pointSize, float scale) {
  return std::isfinite(pointSize) && pointSize > 0 && scale != 0;
}

int QtTextWeight(int weight) {
  if (weight < 100) return QFont::Normal;
  const int64_t w = (static_cast<int64_t>(weight) + 200) / 12;
  return static_cast<int>(w > 99 ? 99 : w);
}

bool CharText(uint32_t code, QString* text) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  if (code <= 0xFFFF) {
    *text = QString(QChar(static_cast<ushort>(code)));
  } else {
    const uint ucs4 = code;
    *text = QString::fromUcs4(&ucs4, 1);
  }
  return true;
}

}  // namespace dazo_qt

namespace {

using PathPtr = std::unique_ptr<CCA_Path>;

constexpr uint32_t kNoGlyph = 0xFFFFFFFFu;
constexpr uint32_t kOutlineMark = 0x80000000u;

// Whether some visible character has no outline in the font. Stops at the
// first one.
bool FindsMissingGlyph(int count, const CA_CharInfo* records, CCA_Font* font, int p1, int p2) {
  for (int i = 0; i < count; ++i) {
    if (dazo_qt::IsInvisibleChar(records[i].charCode)) continue;
    const unsigned int g = records[i].glyphIndex & ~kOutlineMark;
    if (g == 0) return true;
    PathPtr outline(font->GetGlyphOutline(g, p1, p2));
    if (!outline) return true;
  }
  return false;
}

// Qt's fonts need the platform integration a QGuiApplication sets up: text
// drawn without one crashes inside Qt. A plain QCoreApplication is not
// enough.
bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }


// What decides a run's route (dazo_qt::DrawsQtText).
dazo_qt::TextRunFacts RunFacts(int count, const CA_CharInfo* records, CCA_Font* font, int p1, int p2,
                               bool vectorTarget) {
  dazo_qt::TextRunFacts facts;
  facts.application = HaveGuiApplication();
  facts.vectorTarget = vectorTarget;
  facts.embedded = !font->m_strEmbeddedName.IsEmpty();
  for (int i = 0; i < count && !facts.distorted; ++i)
    facts.distorted = !CA_FloatEqual(records[i].a, records[i].d, 0.0001f);
  facts.family = dazo_qt::TextFamily(*font);
  // The walk asks the font for every visible outline; it matters only when
  // nothing else has sent the run to Qt text already.
  if (facts.application && !facts.family.isEmpty() && dazo_qt::OutlinesUnlessGlyphMissing(facts))
    facts.glyphMissing = FindsMissingGlyph(count, records, font, p1, p2);
  return facts;
}

// The glyphs of a Qt-text run that are drawn as outlines, through DrawPath:
// the marked glyphs (every real glyph under allOutlines) in record order,
// then the characters the font lacks, from fallback fonts.
void DrawOutlineGlyphs(CCA_QtDevice& device, int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                       const CCA_Matrix* matrix, int p1, int p2, const CCA_GraphState* state, unsigned int fillColor,
                       unsigned int strokeColor, CA_FillMode fillMode, CA_BlendMode blendMode, bool allOutlines,
                       const CCA_Rect& clip) {
  for (int pass = 0; pass < 2; ++pass) {
    auto want = [pass, allOutlines](const CA_CharInfo& rec) {
      const uint32_t g = rec.glyphIndex;
      return pass == 0 ? !(g == 0 || g == kNoGlyph || (!allOutlines && !(g & kOutlineMark))) : g == 0;
    };
    dazo::ForEachGlyphOutline(count, records, font, fontSize, matrix, p1, p2, clip, want,
                              [&](CCA_Path* outline, const CCA_Matrix& M) {
                                PathPtr placed(new CCA_Path);
                                if (!placed) return;
                                placed->ApendPath(outline, &M);
                                device.DrawPath(placed.get(), matrix, state, fillColor, strokeColor, fillMode,
                                                blendMode, 1);
                              });
  }
}

// The other glyphs through Qt text, one drawText per character. The font is
// selected at the glyphs' device size (pointSize) and the transform scales
// by 1/s before the device matrix scales by s again, so a glyph lands where
// its outline would.
void DrawQtGlyphs(CCA_QtDevice& device, QPainter& painter, int count, const CA_CharInfo* records,
                  const QString& family, float fontSize, float s, double pointSize, const CCA_Matrix* matrix, int p1,
                  int p2, unsigned int fillColor, CA_BlendMode blendMode, const CCA_Rect& clip) {
  const float k = fontSize < 0 ? -1.0f / s : 1.0f / s;
  const float h = std::fabs(fontSize / k);
  QFont qfont(family, -1, -1, false);
  qfont.setPointSizeF(pointSize);
  qfont.setWeight(dazo_qt::QtTextWeight(p1));
  qfont.setStyle(p2 ? QFont::StyleItalic : QFont::StyleNormal);
  qfont.setStyleStrategy(QFont::PreferAntialias);
  QColor pen;
  pen.setRgb(static_cast<int>((fillColor >> 16) & 0xFF), static_cast<int>((fillColor >> 8) & 0xFF),
             static_cast<int>(fillColor & 0xFF), static_cast<int>(fillColor >> 24));
  const QPainter::CompositionMode mode = CCA_QtDevice::Convert(blendMode);

  for (int i = 0; i < count; ++i) {
    const CA_CharInfo& rec = records[i];
    // Index 0 and marked glyphs were drawn as outlines; 0xFFFFFFFF draws
    // nothing.
    if (rec.glyphIndex == 0 || (rec.glyphIndex & kOutlineMark)) continue;
    QString text;
    if (!dazo_qt::CharText(rec.charCode, &text)) continue;
    CCA_Matrix Q(rec.a, rec.b, rec.c, rec.d, 0, 0);
    Q.Contact(CCA_Matrix(k, 0, 0, k, rec.x, rec.y));
    if (matrix) Q.Contact(*matrix);
    if (dazo::GlyphMissesClip(Q, 3 * h, clip)) continue;
    device.SaveState();
    painter.setCompositionMode(mode);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(qfont);
    painter.setPen(pen);
    painter.setTransform(QTransform(Q.a, Q.b, Q.c, Q.d, Q.e, Q.f), true);
    painter.drawText(QPointF(0, 0), text);
    device.RestoreState();
  }
}

}  // namespace

int CCA_QtDevice::DrawNormalText(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                                 const CCA_Matrix* matrix, int glyphParam1, int glyphParam2,
                                 const CCA_GraphState* state, unsigned int fillColor, unsigned int strokeColor,
                                 CA_FillMode fillMode, CA_BlendMode blendMode) {
  if (count < 1 || !records || !font) return 1;
  if (fillColor < 0x1000000u && strokeColor < 0x1000000u) return 1;
  QPainter* painter = Painter();
  // Unattached: the raster device's answer for a device without pixels.
  if (!painter)
    return CCA_AggDevice::DrawNormalText(count, records, font, fontSize, matrix, glyphParam1, glyphParam2, state,
                                         fillColor, strokeColor, fillMode, blendMode);

  const dazo_qt::TextRunFacts facts =
      RunFacts(count, records, font, glyphParam1, glyphParam2, m_bVectorOutput != 0);
  const CCA_Matrix M = matrix ? *matrix : CCA_Matrix();
  if (!dazo_qt::DrawsQtText(facts))
    return CCA_AggDevice::DrawNormalText(count, records, font, fontSize, &M, glyphParam1, glyphParam2, state,
                                         fillColor, strokeColor, fillMode, blendMode);

  const float s = dazo_qt::VerticalScale(M);
  const double pointSize = dazo_qt::TextPointSize(fontSize, s, painter->device()->logicalDpiY());
  // Qt text has no stroke, and large heavy text keeps the emboldening the
  // font's own outlines give it: such runs are outlines throughout.
  const bool allOutlines = (state && strokeColor != 0) || (glyphParam1 > 700 && pointSize > 36.0);
  const CCA_Rect clip = GetClipBox();
  DrawOutlineGlyphs(*this, count, records, font, fontSize, matrix, glyphParam1, glyphParam2, state, fillColor,
                    strokeColor, fillMode, blendMode, allOutlines, clip);
  if (allOutlines || !dazo_qt::UsableTextSize(pointSize, s)) return 1;
  DrawQtGlyphs(*this, *painter, count, records, facts.family, fontSize, s, pointSize, matrix, glyphParam1,
               glyphParam2, fillColor, blendMode, clip);
  return 1;
}
