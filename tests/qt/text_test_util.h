// Helpers of the Qt device's text tests: an image whose painter records the
// text and paths Qt is asked to draw instead of drawing them, a device that
// records its DrawPath calls, and fonts with the family names the tests
// need.
#pragma once

#include <QFont>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QTransform>

#include <memory>
#include <string>
#include <vector>

#include "qt_test_util.h"
#include "support/fake_font.h"

// One text item as the paint engine received it, with the painter's state
// at that moment.
struct TextCall {
  QString text;
  QFont font;
  QTransform transform;
  QColor pen;
  QPainter::CompositionMode mode;
  bool textAntialiasing;
};

class RecordingEngine : public QPaintEngine {
 public:
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPath(const QPainterPath&) override { ++paths; }
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    QPainter* p = painter();
    texts.push_back({item.text(), p->font(), p->transform(), p->pen().color(), p->compositionMode(),
                     p->testRenderHint(QPainter::TextAntialiasing)});
    origins.push_back(at);
  }
  Type type() const override { return QPaintEngine::User; }

  std::vector<TextCall> texts;
  std::vector<QPointF> origins;
  int paths = 0;
};

// A QImage (so its resolution comes from its dots per metre) whose painter
// records instead of drawing.
class RecordingImage : public QImage {
 public:
  RecordingImage(int w, int h) : QImage(w, h, QImage::Format_ARGB32) {}
  QPaintEngine* paintEngine() const override { return &engine; }
  mutable RecordingEngine engine;
};

// What DrawPath received.
struct PathCall {
  int points;
  bool hasMatrix;
  CCA_Matrix matrix;
  unsigned int fill, stroke;
  CA_BlendMode blend;
  int isText;
  CCA_GRect box;
};

// A Qt device that records its DrawPath calls and draws them.
class TextDevice : public CCA_QtDevice {
 public:
  TextDevice(QImage* image, int mode) : CCA_QtDevice(image, mode, false) {}
  int DrawPath(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state, unsigned int fill,
               unsigned int stroke, CA_FillMode fillMode, CA_BlendMode blend, int isText) override {
    paths.push_back({path ? path->GetPointCount() : -1, matrix != nullptr, matrix ? *matrix : CCA_Matrix(), fill,
                     stroke, blend, isText, path ? path->GetBoundingBox() : CCA_GRect()});
    return CCA_QtDevice::DrawPath(path, matrix, state, fill, stroke, fillMode, blend, isText);
  }
  std::vector<PathCall> paths;
};

// A fake font (unit squares for glyphs) with family names and an embedded
// name; counts how often its names are asked.
class NamedFont : public FakeFont {
 public:
  NamedFont(const char* family, const wchar_t* local = L"", std::vector<unsigned int> codes = {})
      : FakeFont(std::move(codes)), m_Family(family), m_Local(local) {}
  CCA_String GetFamilyName() const override {
    ++nameCalls;
    return m_Family;
  }
  CCA_WString GetLocalFamilyName(int language) const override {
    ++nameCalls;
    return language == 2052 ? m_Local : CCA_WString();
  }
  mutable int nameCalls = 0;

 private:
  CCA_String m_Family;
  CCA_WString m_Local;
};

// A real font under another family name: glyphs, advances and outlines
// are the wrapped font's.
class RenamedFont : public CCA_Font {
 public:
  RenamedFont(CCA_Font* font, const char* family) : m_pFont(font), m_Family(family) {}
  CCA_String GetFamilyName() const override { return m_Family; }
  CCA_WString GetLocalFamilyName(int) const override { return CCA_WString(); }
  unsigned int GetGlyphIndex(unsigned int code) override { return m_pFont->GetGlyphIndex(code); }
  int GetGlyphAdvance(unsigned int glyph) override { return m_pFont->GetGlyphAdvance(glyph); }
  CCA_Path* GetGlyphOutline(unsigned int glyph, int weight, int italic) override {
    return m_pFont->GetGlyphOutline(glyph, weight, italic);
  }

 private:
  CCA_Font* m_pFont;
  CCA_String m_Family;
};

struct MapperScope {
  explicit MapperScope(ICA_FontMapper* m) { CCA_Context::Get()->SetFontMapper(m); }
  ~MapperScope() { CCA_Context::Get()->SetFontMapper(nullptr); }
};

// Records laid out along a line from a font's advances, like
// DrawTextString, with the font's own glyph indices.
inline std::vector<CA_CharInfo> LayOut(CCA_Font* font, const std::u32string& text, float size, float x, float y) {
  std::vector<CA_CharInfo> recs;
  for (char32_t c : text) {
    const unsigned int g = font->GetGlyphIndex(static_cast<unsigned int>(c));
    recs.push_back(Char(static_cast<unsigned int>(c), g, x, y));
    x += static_cast<float>(font->GetGlyphAdvance(g)) * size / 1000;
  }
  return recs;
}

// Dots per metre for a resolution in dots per inch (QImage rounds back).
inline int DotsPerMetre(int dpi) { return static_cast<int>(dpi / 0.0254 + 0.5); }
