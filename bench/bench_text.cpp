// Text scenes: 2,000 glyphs of DejaVu Sans, unhinted, in lines across a page
// 1000 pixels wide, drawn in one call by ours (DrawNormalText), Cairo
// (cairo_show_glyphs through cairo-ft) and Qt (QPainter::drawGlyphRun with a
// QRawFont). All three open the same font file and get the same glyph
// indices and the same fractional positions.
//
// Qt draws a QGlyphRun rather than drawText: drawText would shape and place
// the string itself, with its own advances and kerning, and the three engines
// would no longer draw the same glyphs at the same places.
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
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QVector>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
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
const char kFamily[] = "DejaVu Sans";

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
  float px;
};

const TextSize kSizes[] = {{"12px", 12.0f}, {"48px", 48.0f}};

// Glyph indices and pen positions, shared by every engine.
struct TextRun {
  float size = 0;
  std::vector<uint32_t> charCodes;
  std::vector<uint32_t> glyphs;
  std::vector<float> x, y;  // baseline origins, page pixels
  int pageHeight = kLeastPageHeight;
};

// The font is opened once for the process. It is never deleted: the
// benchmarks may run in any order and any number of times, and a font kept
// reachable from a static is no leak to a sanitizer build.
CCA_FTFont* OurFont() {
  static CCA_FTFont* font = CCA_FcFontMapper::OpenFamily(kFamily);
  return font;
}

std::string FontFile() {
  CCA_FTFont* font = OurFont();
  return font ? std::string(font->GetFilePath().c_str()) : std::string();
}

// Words are wrapped at the right margin, and the page is made as tall as the
// run needs (1000 pixels at 12 px, about 3800 at 48 px). Wrapping back to the
// top of a square page instead was tried and dropped: overlapping lines put
// several lines' worth of edges on each scanline, which a rasteriser of whole
// paths pays for and a compositor of cached glyph masks does not, so the
// scene would no longer be a page of text. Spaces move the pen and are not
// part of the run: every glyph in it has ink.
const TextRun& GetRun(float size) {
  static std::map<float, TextRun> cache;
  auto it = cache.find(size);
  if (it != cache.end()) return it->second;
  TextRun& run = cache[size];
  run.size = size;
  CCA_FTFont* font = OurFont();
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

class DazoText : public TextEngine {
 public:
  ~DazoText() override { delete device_; }

  void Prepare(const TextRun& run) override {
    device_ = CreateDeviceWithDIBitmap(kPageWidth, run.pageHeight, CA_DIB_ARGB32, kPage, nullptr);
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
    if (!device_ || !OurFont()) return 0;
    return device_->DrawNormalText(static_cast<int>(records_.size()), records_.data(), OurFont(), size_, nullptr, 0,
                                   0, nullptr, kInk, 0, CA_FILL_WINDING, CA_BLEND_NORMAL);
  }

  CanvasView View() override { return ViewOf(device_); }

  std::string Problem() const override {
    if (!OurFont()) return std::string("CCA_FcFontMapper::OpenFamily(\"") + kFamily + "\") returned null";
    if (!device_) return "no device (CreateDeviceWithDIBitmap returned null)";
    return {};
  }

 private:
  ICA_Device* device_ = nullptr;
  float size_ = 0;
  std::vector<CA_CharInfo> records_;
};

// One FreeType face for the process, made into a cairo font face once. Cairo
// keeps font faces and scaled fonts in caches beyond the last reference, so
// the face must outlive them; kept reachable from a static, it does.
cairo_font_face_t* CairoFace(std::string* error) {
  static cairo_font_face_t* face = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    FT_Library library = nullptr;
    FT_Face ftFace = nullptr;
    const std::string file = FontFile();
    if (file.empty())
      failure = "no font file";
    else if (FT_Init_FreeType(&library) != 0)
      failure = "FT_Init_FreeType failed";
    else if (FT_New_Face(library, file.c_str(), 0, &ftFace) != 0)
      failure = "FT_New_Face failed on " + file;
    else
      // No hinting, as our outlines have none.
      face = cairo_ft_font_face_create_for_ft_face(ftFace, FT_LOAD_NO_HINTING);
    if (face && cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
      failure = cairo_status_to_string(cairo_font_face_status(face));
  }
  if (error) *error = failure;
  return face;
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
    cairo_font_face_t* face = CairoFace(&error_);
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

// A QRawFont from the same file, unhinted, and one QGlyphRun for the whole
// run, drawn on Format_ARGB32_Premultiplied with the default text
// antialiasing (grey: the minimal platform reports no subpixel layout).
class QtText : public TextEngine {
 public:
  ~QtText() override {
    if (painter_) painter_->end();
  }

  void Prepare(const TextRun& run) override {
    page_ = QImage(kPageWidth, run.pageHeight, QImage::Format_ARGB32_Premultiplied);
    page_.fill(Qt::white);
    const std::string file = FontFile();
    if (page_.isNull() || file.empty()) return;
    QRawFont font(QString::fromStdString(file), run.size, QFont::PreferNoHinting);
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
    painter_->setPen(QColor(0, 0, 0));
  }

  long Draw() override {
    if (!painter_) return 0;
    painter_->drawGlyphRun(QPointF(0, 0), glyphRun_);
    return glyphRun_.glyphIndexes().size();
  }

  CanvasView View() override { return ViewOf(page_); }

  std::string Problem() const override {
    if (page_.isNull()) return "QImage could not be made";
    if (!painter_) return "QRawFont could not load " + FontFile();
    return {};
  }

 private:
  QImage page_;
  QGlyphRun glyphRun_;
  std::unique_ptr<QPainter> painter_;
};

struct TextEngineEntry {
  const char* name;
  std::unique_ptr<TextEngine> (*make)();
};

const TextEngineEntry kTextEngines[] = {
    {"dazo", [] { return std::unique_ptr<TextEngine>(new DazoText); }},
    {"cairo", [] { return std::unique_ptr<TextEngine>(new CairoText); }},
    {"qt", [] { return std::unique_ptr<TextEngine>(new QtText); }},
};

void RunText(benchmark::State& state, const TextSize& size, const TextEngineEntry& entry, const std::string& name,
             const std::string& dumpDir) {
  const TextRun& run = GetRun(size.px);
  std::unique_ptr<TextEngine> engine = entry.make();
  engine->Prepare(run);

  benchmark::DoNotOptimize(engine->Draw());
  std::string problem = engine->Problem();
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

  if (!DumpAndTime(state, *engine, name, dumpDir, std::strcmp(entry.name, "dazo") == 0, problem)) return;
  state.SetItemsProcessed(state.iterations() * kGlyphsPerRun);
  // Ink of the first batch on a fresh page, in pixels: a peer drawing at
  // another size or weight, or dropping glyphs, stands out here.
  state.counters["page_height"] = run.pageHeight;
  state.counters["ink_px"] = ink;
  if (!problem.empty()) state.SetLabel(problem);
}

}  // namespace

std::string TextFontDescription() {
  CCA_FTFont* font = OurFont();
  if (!font) return std::string("none: OpenFamily(\"") + kFamily + "\") failed";
  return std::string(font->GetFamilyName().c_str()) + ", " + font->GetFilePath().c_str();
}

void RegisterTextBenchmarks(const std::string& dumpDir) {
  for (const TextSize& size : kSizes) {
    for (const TextEngineEntry& entry : kTextEngines) {
      const std::string name = std::string("DrawNormalText/") + size.variant + "/" + entry.name;
      const TextSize* sp = &size;
      const TextEngineEntry* ep = &entry;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [sp, ep, name, dumpDir](benchmark::State& state) {
                                     RunText(state, *sp, *ep, name, dumpDir);
                                   })
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace dazo_bench
