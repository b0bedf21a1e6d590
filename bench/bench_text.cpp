// Text scenes: 2,000 glyphs in lines across a page 1000 pixels wide, drawn
// in one call by ours (DrawNormalText) on the raster device and on the Qt
// device, Cairo (cairo_show_glyphs through cairo-ft) and Qt (QPainter::
// drawGlyphRun). All of them open the same font file and get the same glyph
// indices and the same fractional positions.
//
// Two fonts. DejaVu Sans (variants 12px, 48px) is one the Qt device draws
// from outlines on either kind of target, its family having a space in its
// name. WenQuanYi Micro Hei (wqy12px, wqy48px) is one it hands to Qt text on
// a device-independent target, its Chinese family name (the one the device
// asks for) having none; on a pixel target it too is drawn from outlines. So
// one scene times the same glyphs of one file both ways.
//
// Qt draws a QGlyphRun rather than drawText: drawText would shape and place
// the string itself, with its own advances and kerning, and the engines would
// no longer draw the same glyphs at the same places. Only qtchar, the Qt
// device's way without the device, draws one character per drawText.
//
// The peers keep rendered glyphs in caches (Cairo per scaled font, Qt per
// font engine, up to 64 px) and the untimed first batch fills them; ours
// fills the outline cache of the font, and still rasterises every outline on
// every call.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QTransform>
#include <QVector>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agg/CCA_AggDevice.h"
#include "bench.h"
#include "bench_run.h"
#include "contract/CCA_FcFontMapper.h"
#include "contract/duvodi.h"
#include "engine.h"
#include "exports/dazo_di.h"

namespace dazo_bench {
namespace {

constexpr int kPageWidth = 1000;
constexpr int kLeastPageHeight = 1000;
constexpr int kGlyphsPerRun = 2000;
constexpr double kMargin = 24.0;
constexpr double kLineSpacing = 1.25;  // baseline to baseline, in font sizes
constexpr uint32_t kPage = 0xFFFFFFFF;
constexpr uint32_t kInk = 0xFF000000;
// Drawn from outlines on the Qt device whatever the target: its family
// name has a space.
const char kOutlineFamily[] = "DejaVu Sans";
// Drawn as Qt text on a device-independent Qt device: its Chinese family
// name (GetLocalFamilyName(2052), which the device prefers) has no space.
const char kQtTextFamily[] = "WenQuanYi Micro Hei";

// Running prose with capitals, digits and punctuation, the mix of glyphs a
// page of a document has; repeated until the run is long enough.
const char kProse[] =
    "The quarterly report was filed on 14 March 2023, two weeks after the audit closed. Revenue rose by "
    "7.5% to 1,284,000 while costs fell slightly; the board approved the budget for the next fiscal year "
    "without amendment. Questions about the new warehouse (section 4.2) were referred to the planning "
    "committee, which meets again in June. Jack quickly boxed the seven dozen jugs of liquid wax; "
    "meanwhile, the five boxing wizards jumped over the lazy dog. All figures are rounded to the nearest "
    "thousand, and totals may not add up exactly. ";

struct TextSize {
  const char* variant;
  const char* family;
  float px;
  bool qtText;  // the variant's font goes to Qt text on a device-independent Qt device
};

const TextSize kSizes[] = {{"12px", kOutlineFamily, 12.0f, false},
                           {"48px", kOutlineFamily, 48.0f, false},
                           {"wqy12px", kQtTextFamily, 12.0f, true},
                           {"wqy48px", kQtTextFamily, 48.0f, true}};

// Glyph indices and pen positions, shared by every engine.
struct TextRun {
  const char* family = nullptr;
  float size = 0;
  std::vector<uint32_t> charCodes;
  std::vector<uint32_t> glyphs;
  std::vector<float> x, y;  // baseline origins, page pixels
  int pageHeight = kLeastPageHeight;
};

// Each font is opened once for the process. It is never deleted: the
// benchmarks may run in any order and any number of times, and a font kept
// reachable from a static is no leak to a sanitizer build.
CCA_FTFont* OurFont(const char* family) {
  // Never destroyed either: a map destroyed at exit would drop the last
  // pointers to its fonts before the leak check runs.
  static auto* fonts = new std::map<std::string, CCA_FTFont*>;
  auto it = fonts->find(family);
  if (it == fonts->end()) it = fonts->emplace(family, CCA_FcFontMapper::OpenFamily(family)).first;
  return it->second;
}

std::string FontFile(const char* family) {
  CCA_FTFont* font = OurFont(family);
  return font ? std::string(font->GetFilePath().c_str()) : std::string();
}

// Words are wrapped at the right margin, and the page is made as tall as the
// run needs (1000 pixels at 12 px, about 3800 at 48 px). Wrapping back to the
// top of a square page instead was tried and dropped: overlapping lines put
// several lines' worth of edges on each scanline, which a rasteriser of whole
// paths pays for and a compositor of cached glyph masks does not, so the
// scene would no longer be a page of text. Spaces move the pen and are not
// part of the run: every glyph in it has ink.
const TextRun& GetRun(const char* family, float size) {
  static std::map<std::pair<std::string, float>, TextRun> cache;
  const std::pair<std::string, float> key(family, size);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  TextRun& run = cache[key];
  run.family = family;
  run.size = size;
  CCA_FTFont* font = OurFont(family);
  if (!font) return run;
  auto advance = [&](unsigned int glyph) { return static_cast<float>(font->GetGlyphAdvance(glyph)) * size / 1000; };
  const unsigned int space = font->GetGlyphIndex(' ');
  const float lineHeight = static_cast<float>(kLineSpacing) * size;
  const float left = static_cast<float>(kMargin), right = static_cast<float>(kPageWidth - kMargin);
  const float top = static_cast<float>(kMargin) + size;
  float penX = left, penY = top;
  const size_t proseLength = std::strlen(kProse);
  size_t pos = 0;
  while (static_cast<int>(run.glyphs.size()) < kGlyphsPerRun) {
    // The next word and its width.
    std::vector<unsigned int> word;
    std::vector<uint32_t> codes;
    float width = 0;
    while (kProse[pos % proseLength] != ' ') {
      const uint32_t code = static_cast<unsigned char>(kProse[pos % proseLength]);
      const unsigned int g = font->GetGlyphIndex(code);
      word.push_back(g);
      codes.push_back(code);
      width += advance(g);
      ++pos;
    }
    ++pos;  // the space after it
    if (penX > left && penX + width > right) {
      penX = left;
      penY += lineHeight;
    }
    for (size_t i = 0; i < word.size() && static_cast<int>(run.glyphs.size()) < kGlyphsPerRun; ++i) {
      run.charCodes.push_back(codes[i]);
      run.glyphs.push_back(word[i]);
      run.x.push_back(penX);
      run.y.push_back(penY);
      penX += advance(word[i]);
    }
    penX += advance(space);
  }
  // Room below the last baseline for descenders and the margin.
  const int needed = static_cast<int>(std::ceil(penY + 0.3f * size + static_cast<float>(kMargin)));
  if (needed > run.pageHeight) run.pageHeight = needed;
  return run;
}

// Coverage of black on white summed over the page, in whole pixels: a
// counter that lets the engines' output be compared at a glance.
double Ink(const CanvasView& view) {
  if (!view.bits) return 0;
  long sum = 0;
  for (int y = 0; y < view.height; ++y) {
    const uint8_t* row = view.bits + y * view.stride;
    for (int x = 0; x < view.width; ++x) sum += 255 - row[4 * x + 1];
  }
  return static_cast<double>(sum) / 255.0;
}

class TextEngine {
 public:
  virtual ~TextEngine() = default;
  // Makes the page (white) and the engine's font and glyph objects; not timed.
  virtual void Prepare(const TextRun& run) = 0;
  // The whole run, one call; the timed part.
  virtual long Draw() = 0;
  virtual CanvasView View() = 0;
  virtual std::string Problem() const { return {}; }
};

// The page the engines drawing on Qt images share (see NewSharedQtCanvas).
QImage* NewSharedQtPage(const TextRun& run) {
  return NewSharedQtCanvas(std::string("DrawNormalText/") + run.family + "/" + std::to_string(run.size), kPageWidth,
                           run.pageHeight);
}

// Moved, not copied: a second reference would make the painter detach the
// image into memory of its own.
QImage SharedQtPage(const TextRun& run) {
  std::unique_ptr<QImage> page(NewSharedQtPage(run));
  return std::move(*page);
}

// Where ours draws: the raster device, or the Qt device as a pixel target
// or as a device-independent one (m_bVectorOutput 0 or 1).
enum class OurDevice { kRaster, kQtPixels, kQtVector };

class DazoText : public TextEngine {
 public:
  explicit DazoText(OurDevice where) : where_(where) {}
  ~DazoText() override { delete device_; }

  void Prepare(const TextRun& run) override {
    font_ = OurFont(run.family);
    family_ = run.family;
    if (where_ == OurDevice::kRaster) {
      device_ = CreateDeviceWithDIBitmap(kPageWidth, run.pageHeight, CA_DIB_ARGB32, kPage, nullptr);
    } else {
      QImage* page = NewSharedQtPage(run);
      if (!page->isNull()) page->fill(Qt::white);
      device_ = MakeQtDevice(page, where_ == OurDevice::kQtVector ? 1 : 0);
    }
    size_ = run.size;
    records_.resize(run.glyphs.size());
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
      CA_CharInfo& r = records_[i];
      r.charCode = run.charCodes[i];
      r.glyphIndex = run.glyphs[i];
      r.x = run.x[i];
      r.y = run.y[i];
      r.a = 1;
      r.b = 0;
      r.c = 0;
      r.d = 1;
    }
  }

  long Draw() override {
    if (!device_ || !font_) return 0;
    return device_->DrawNormalText(static_cast<int>(records_.size()), records_.data(), font_, size_, nullptr, 0, 0,
                                   nullptr, kInk, 0, CA_FILL_WINDING, CA_BLEND_NORMAL);
  }

  CanvasView View() override { return where_ == OurDevice::kRaster ? ViewOf(device_) : QtDeviceView(device_); }

  std::string Problem() const override {
    if (!font_) return std::string("CCA_FcFontMapper::OpenFamily(\"") + family_ + "\") returned null";
    if (!device_) return "no device";
    return {};
  }

 private:
  const OurDevice where_;
  ICA_Device* device_ = nullptr;
  CCA_FTFont* font_ = nullptr;
  const char* family_ = "";
  float size_ = 0;
  std::vector<CA_CharInfo> records_;
};

// One FreeType face per font file for the process, made into a cairo font
// face once. Cairo keeps font faces and scaled fonts in caches beyond the
// last reference, so the face must outlive them; kept reachable from a
// static, it does.
cairo_font_face_t* CairoFace(const std::string& file, std::string* error) {
  struct Made {
    cairo_font_face_t* face = nullptr;
    std::string failure;
  };
  static auto* faces = new std::map<std::string, Made>;  // never destroyed, as the fonts
  static FT_Library library = nullptr;
  auto it = faces->find(file);
  if (it == faces->end()) {
    Made made;
    FT_Face ftFace = nullptr;
    if (file.empty())
      made.failure = "no font file";
    else if (!library && FT_Init_FreeType(&library) != 0)
      made.failure = "FT_Init_FreeType failed";
    else if (FT_New_Face(library, file.c_str(), 0, &ftFace) != 0)
      made.failure = "FT_New_Face failed on " + file;
    else
      // No hinting, as our outlines have none.
      made.face = cairo_ft_font_face_create_for_ft_face(ftFace, FT_LOAD_NO_HINTING);
    if (made.face && cairo_font_face_status(made.face) != CAIRO_STATUS_SUCCESS)
      made.failure = cairo_status_to_string(cairo_font_face_status(made.face));
    it = faces->emplace(file, made).first;
  }
  if (error) *error = it->second.failure;
  return it->second.face;
}

class CairoText : public TextEngine {
 public:
  ~CairoText() override {
    if (options_) cairo_font_options_destroy(options_);
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
  }

  void Prepare(const TextRun& run) override {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPageWidth, run.pageHeight);
    cr_ = cairo_create(surface_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_font_face_t* face = CairoFace(FontFile(run.family), &error_);
    if (!face) return;
    cairo_set_font_face(cr_, face);
    cairo_set_font_size(cr_, run.size);
    // Grey antialiasing without hinting or rounded metrics: the glyphs
    // ours draws.
    options_ = cairo_font_options_create();
    cairo_font_options_set_antialias(options_, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, options_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    glyphs_.resize(run.glyphs.size());
    for (size_t i = 0; i < run.glyphs.size(); ++i) glyphs_[i] = {run.glyphs[i], run.x[i], run.y[i]};
  }

  long Draw() override {
    if (glyphs_.empty()) return 0;
    cairo_show_glyphs(cr_, glyphs_.data(), static_cast<int>(glyphs_.size()));
    cairo_surface_flush(surface_);
    return static_cast<long>(glyphs_.size()) + cairo_status(cr_);
  }

  CanvasView View() override { return ViewOf(surface_); }

  std::string Problem() const override {
    if (!error_.empty()) return error_;
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(cairo_status(cr_));
    return {};
  }

 private:
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_font_options_t* options_ = nullptr;
  std::vector<cairo_glyph_t> glyphs_;
  std::string error_;
};

// ---- Qt text as the Qt device asks for it -----------------------------------

// The family the Qt device names in its QFont: the font's Chinese family
// name when it has one, else its family name.
QString DeviceFamily(const CCA_FTFont& font) {
  const CCA_WString local = font.GetLocalFamilyName(2052);
  if (!local.IsEmpty()) return QString::fromWCharArray(local.c_str(), local.GetLength());
  return QString::fromLocal8Bit(font.GetFamilyName().c_str());
}

// The QFont the Qt device makes for the run on a page of `dpiY` (weight 0
// and upright, as the scenes ask): sized in points so that Qt selects the
// glyphs at their pixel size.
QFont DeviceQFont(const CCA_FTFont& font, float size, int dpiY) {
  QFont qfont(DeviceFamily(font), -1, -1, false);
  qfont.setPointSizeF(static_cast<double>(size * 72.0f / static_cast<float>(dpiY)));
  qfont.setWeight(QFont::Normal);
  qfont.setStyle(QFont::StyleNormal);
  qfont.setStyleStrategy(QFont::PreferAntialias);
  return qfont;
}

// Empty when Qt resolves the device's family to the font file our outlines
// come from: QFontInfo names our font's family, and the font Qt would draw
// with has the very 'head' and 'name' tables of the file's first face (the
// one OpenFamily opened: its family is ours, a collection's other faces have
// other names). Otherwise what Qt chose instead.
std::string CheckQtFont(const char* family, float size) {
  CCA_FTFont* font = OurFont(family);
  if (!font) return std::string("no font ") + family;
  const QImage probe(1, 1, QImage::Format_ARGB32);
  const QFont qfont = DeviceQFont(*font, size, probe.logicalDpiY());
  const QString ours = QString::fromLocal8Bit(font->GetFamilyName().c_str());
  const QFontInfo info(qfont);
  if (info.family() != ours)
    return "Qt resolves " + qfont.family().toStdString() + " to " + info.family().toStdString() + ", not " +
           ours.toStdString();
  const QRawFont chosen = QRawFont::fromFont(qfont);
  const QRawFont file(QString::fromStdString(FontFile(family)), size);
  if (!chosen.isValid() || !file.isValid()) return "QRawFont cannot load " + FontFile(family);
  if (file.familyName() != ours) return FontFile(family) + "'s first face is " + file.familyName().toStdString();
  for (const char* table : {"head", "name"})
    if (chosen.fontTable(table).isEmpty() || chosen.fontTable(table) != file.fontTable(table))
      return "Qt's " + info.family().toStdString() + " is another file (its '" + table + "' table differs)";
  return {};
}

// Raw QPainter as the Qt device's baseline: a Format_ARGB32 page (the
// device's format, on the scene's shared page) with the device's render hints, and one drawGlyphRun of
// the run's indices and positions. The raw font is the file's, unhinted, as
// the qt engine's, except in scenes whose font the Qt device hands to Qt
// text: there it is QRawFont::fromFont of the QFont the device makes, so
// that the glyphs come from the very font engine and glyph cache the
// device's drawText uses, and the two differ only in how the run reaches
// Qt: batched here, one character per call there.
class QtGlyphRunText : public TextEngine {
 public:
  // deviceFormat: the qtpath engine (Format_ARGB32, the device's hints);
  // else the qt engine (Format_ARGB32_Premultiplied, QPainter's defaults).
  explicit QtGlyphRunText(bool deviceFormat) : deviceFormat_(deviceFormat) {}
  ~QtGlyphRunText() override {
    if (painter_) painter_->end();
  }

  void Prepare(const TextRun& run) override {
    family_ = run.family;
    page_ = deviceFormat_ ? SharedQtPage(run)
                          : QImage(kPageWidth, run.pageHeight, QImage::Format_ARGB32_Premultiplied);
    page_.fill(Qt::white);
    const std::string file = FontFile(run.family);
    CCA_FTFont* ours = OurFont(run.family);
    if (page_.isNull() || file.empty() || !ours) return;
    const bool qtText = deviceFormat_ && IsQtTextFamily(run.family);
    if (qtText) {
      fontProblem_ = CheckQtFont(run.family, run.size);
      if (!fontProblem_.empty()) return;
    }
    QRawFont font = qtText ? QRawFont::fromFont(DeviceQFont(*ours, run.size, page_.logicalDpiY()))
                           : QRawFont(QString::fromStdString(file), run.size, QFont::PreferNoHinting);
    if (!font.isValid()) return;
    QVector<quint32> indexes;
    QVector<QPointF> positions;
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
      indexes.push_back(run.glyphs[i]);
      positions.push_back(QPointF(run.x[i], run.y[i]));
    }
    glyphRun_.setRawFont(font);
    glyphRun_.setGlyphIndexes(indexes);
    glyphRun_.setPositions(positions);
    painter_.reset(new QPainter(&page_));
    if (deviceFormat_) painter_->setRenderHints(QPainter::RenderHints(kQtDeviceHints), true);
    painter_->setPen(QColor(0, 0, 0));
  }

  long Draw() override {
    if (!painter_) return 0;
    painter_->drawGlyphRun(QPointF(0, 0), glyphRun_);
    return glyphRun_.glyphIndexes().size();
  }

  CanvasView View() override {
    CanvasView v = ViewOf(page_);
    v.premultiplied = page_.format() == QImage::Format_ARGB32_Premultiplied;
    return v;
  }

  std::string Problem() const override {
    if (page_.isNull()) return "QImage could not be made";
    if (!fontProblem_.empty()) return fontProblem_;
    if (!painter_) return "QRawFont could not load " + FontFile(family_);
    return {};
  }

  static bool IsQtTextFamily(const char* family) { return std::strcmp(family, kQtTextFamily) == 0; }

 private:
  const bool deviceFormat_;
  const char* family_ = "";
  QImage page_;
  QGlyphRun glyphRun_;
  std::string fontProblem_;
  std::unique_ptr<QPainter> painter_;
};

// The Qt device's way of drawing Qt text without the device: one drawText
// of a one-character string per glyph, each under its own translation, in
// the QFont the device makes, on the device's format and hints. Against
// dazoqtvector it shows what the device adds per character (the clip test,
// the save/restore bracket, setting the composition mode, hint, font, pen
// and transform again); against qtpath what drawing characters one at a
// time costs in Qt itself.
class QtCharText : public TextEngine {
 public:
  ~QtCharText() override {
    if (painter_) painter_->end();
  }

  void Prepare(const TextRun& run) override {
    page_ = SharedQtPage(run);
    page_.fill(Qt::white);
    CCA_FTFont* ours = OurFont(run.family);
    if (page_.isNull() || !ours) return;
    fontProblem_ = CheckQtFont(run.family, run.size);
    if (!fontProblem_.empty()) return;
    codes_ = run.charCodes;
    x_ = run.x;
    y_ = run.y;
    painter_.reset(new QPainter(&page_));
    painter_->setRenderHints(QPainter::RenderHints(kQtDeviceHints), true);
    painter_->setFont(DeviceQFont(*ours, run.size, page_.logicalDpiY()));
    painter_->setPen(QColor(0, 0, 0));
  }

  long Draw() override {
    if (!painter_) return 0;
    QPainter& painter = *painter_;
    for (size_t i = 0; i < codes_.size(); ++i) {
      painter.setTransform(QTransform(1, 0, 0, 1, x_[i], y_[i]));
      painter.drawText(QPointF(0, 0), QString(QChar(static_cast<ushort>(codes_[i]))));
    }
    painter.resetTransform();
    return static_cast<long>(codes_.size());
  }

  CanvasView View() override {
    CanvasView v = ViewOf(page_);
    v.premultiplied = false;
    return v;
  }

  std::string Problem() const override {
    if (page_.isNull()) return "QImage could not be made";
    if (!fontProblem_.empty()) return fontProblem_;
    if (!painter_) return "no font";
    return {};
  }

 private:
  QImage page_;
  std::vector<uint32_t> codes_;  // all below U+0100: the prose is ASCII
  std::vector<float> x_, y_;
  std::string fontProblem_;
  std::unique_ptr<QPainter> painter_;
};

struct TextEngineEntry {
  const char* name;
  bool ours;         // a problem is a label on ours, an error on a peer
  bool qtTextOnly;   // only in the scenes whose font the Qt device hands to Qt text
  std::unique_ptr<TextEngine> (*make)();
};

const TextEngineEntry kTextEngines[] = {
    {"dazo", true, false, [] { return std::unique_ptr<TextEngine>(new DazoText(OurDevice::kRaster)); }},
    // A pixel target: every variant's font goes to outlines.
    {"dazoqt", true, false, [] { return std::unique_ptr<TextEngine>(new DazoText(OurDevice::kQtPixels)); }},
    // A device-independent target: the wqy variants' font goes to Qt text.
    {"dazoqtvector", true, true, [] { return std::unique_ptr<TextEngine>(new DazoText(OurDevice::kQtVector)); }},
    {"cairo", false, false, [] { return std::unique_ptr<TextEngine>(new CairoText); }},
    {"qt", false, false, [] { return std::unique_ptr<TextEngine>(new QtGlyphRunText(false)); }},
    {"qtpath", false, false, [] { return std::unique_ptr<TextEngine>(new QtGlyphRunText(true)); }},
    {"qtchar", false, true, [] { return std::unique_ptr<TextEngine>(new QtCharText); }},
};

void RunText(benchmark::State& state, const TextSize& size, const TextEngineEntry& entry, const std::string& name,
             const std::string& dumpDir) {
  const TextRun& run = GetRun(size.family, size.px);
  std::unique_ptr<TextEngine> engine = entry.make();
  engine->Prepare(run);

  benchmark::DoNotOptimize(engine->Draw());
  std::string problem = engine->Problem();
  // Font matching gives some font for any family: the scene's must be the
  // one asked for (scripts/deps.sh installs both).
  CCA_FTFont* font = OurFont(size.family);
  if (problem.empty() && font && std::strcmp(font->GetFamilyName().c_str(), size.family) != 0)
    problem = std::string(size.family) + " is not installed (OpenFamily gave " + font->GetFamilyName().c_str() + ")";
  double ink = 0;
  if (problem.empty() && static_cast<int>(run.glyphs.size()) != kGlyphsPerRun)
    problem = "the run has " + std::to_string(run.glyphs.size()) + " glyphs";
  if (problem.empty()) {
    ink = Ink(engine->View());
    // Far below what any engine inks (a lowercase letter covers about a
    // tenth of the em square), far above an engine that draws a few glyphs.
    const double least = 0.02 * size.px * size.px * kGlyphsPerRun;
    if (ink < least) problem = "page has " + std::to_string(static_cast<long>(ink)) + " pixels of ink";
  }
  if (!problem.empty()) problem = "not drawing: " + problem;

  if (!DumpAndTime(state, *engine, name, dumpDir, entry.ours, problem)) return;
  state.SetItemsProcessed(state.iterations() * kGlyphsPerRun);
  // Ink of the first batch on a fresh page, in pixels: a peer drawing at
  // another size or weight, or dropping glyphs, stands out here.
  state.counters["page_height"] = run.pageHeight;
  state.counters["ink_px"] = ink;
  if (!problem.empty()) state.SetLabel(problem);
}

// Engines of a scene timed against each other, their calls alternating on
// the same page (TimePair): SCENE/VARIANT/FIRST_vs_SECOND.
struct TextPair {
  const char* first;
  const char* second;
  bool qtTextOnly;
};

const TextPair kTextPairs[] = {
    {"dazoqt", "qtpath", false},
    {"dazoqtvector", "qtpath", true},
    {"dazoqtvector", "qtchar", true},
    {"dazoqtvector", "dazoqt", true},
};

const TextEngineEntry* FindTextEngine(const char* name) {
  for (const TextEngineEntry& e : kTextEngines)
    if (std::strcmp(e.name, name) == 0) return &e;
  return nullptr;
}

void RunTextPair(benchmark::State& state, const TextSize& size, const TextPair& pair) {
  const TextRun& run = GetRun(size.family, size.px);
  const TextEngineEntry* entries[2] = {FindTextEngine(pair.first), FindTextEngine(pair.second)};
  std::unique_ptr<TextEngine> engines[2];
  for (int i = 0; i < 2; ++i) {
    if (!entries[i]) {
      state.SkipWithError("no such engine");
      return;
    }
    engines[i] = entries[i]->make();
    engines[i]->Prepare(run);
  }
  for (auto& e : engines) {
    benchmark::DoNotOptimize(e->Draw());
    const std::string problem = e->Problem();
    if (!problem.empty()) {
      state.SkipWithError(("not drawing: " + problem).c_str());
      return;
    }
  }
  TimePair(state, *engines[0], *engines[1]);
  state.SetItemsProcessed(state.iterations() * 2 * kGlyphsPerRun);
}

std::string Describe(const char* family) {
  CCA_FTFont* font = OurFont(family);
  if (!font) return std::string("none: OpenFamily(\"") + family + "\") failed";
  return std::string(font->GetFamilyName().c_str()) + ", " + font->GetFilePath().c_str();
}

}  // namespace

std::string TextFontDescription() { return Describe(kOutlineFamily) + "; " + Describe(kQtTextFamily); }

std::string QtTextFontDescription() {
  CCA_FTFont* font = OurFont(kQtTextFamily);
  if (!font) return "none";
  const QImage probe(1, 1, QImage::Format_ARGB32);
  const QFont qfont = DeviceQFont(*font, 12, probe.logicalDpiY());
  const std::string problem = CheckQtFont(kQtTextFamily, 12);
  return "QFont(\"" + qfont.family().toStdString() + "\") -> " + QFontInfo(qfont).family().toStdString() + " " +
         QFontInfo(qfont).styleName().toStdString() + ": " +
         (problem.empty() ? "the file of the outline runs (" + FontFile(kQtTextFamily) + ")" : problem);
}

void RegisterTextBenchmarks(const std::string& dumpDir) {
  for (const TextSize& size : kSizes) {
    for (const TextEngineEntry& entry : kTextEngines) {
      if (entry.qtTextOnly && !size.qtText) continue;
      const std::string name = std::string("DrawNormalText/") + size.variant + "/" + entry.name;
      const TextSize* sp = &size;
      const TextEngineEntry* ep = &entry;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [sp, ep, name, dumpDir](benchmark::State& state) {
                                     RunText(state, *sp, *ep, name, dumpDir);
                                   })
          ->Unit(benchmark::kMicrosecond);
    }
    for (const TextPair& pair : kTextPairs) {
      if (pair.qtTextOnly && !size.qtText) continue;
      const std::string name = std::string("DrawNormalText/") + size.variant + "/" + pair.first + "_vs_" + pair.second;
      const TextSize* sp = &size;
      const TextPair* pp = &pair;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [sp, pp](benchmark::State& state) { RunTextPair(state, *sp, *pp); })
          ->Unit(benchmark::kMicrosecond)
          ->UseManualTime();
    }
  }
}

}  // namespace dazo_bench
