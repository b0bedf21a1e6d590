#include "scene.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "contract/CCA_FcFontMapper.h"
#include "patterns.h"
#include "png_io.h"
#include "svg_path.h"

using nlohmann::json;

namespace {

const char* const kBlendNames[] = {"normal",     "clear",       "src",        "dst",        "src-over",
                                   "dst-over",   "src-in",      "dst-in",     "src-out",    "dst-out",
                                   "src-atop",   "dst-atop",    "xor",        "plus",       "minus",
                                   "multiply",   "screen",      "overlay",    "darken",     "lighten",
                                   "color-dodge", "color-burn", "hard-light", "soft-light", "difference",
                                   "exclusion",  "contrast",    "channel-and", "channel-or", "channel-xor",
                                   "hsb"};

struct DibDeleter {
  void operator()(CCA_Dib* d) const { delete d; }
};
using DibPtr = std::unique_ptr<CCA_Dib, DibDeleter>;
struct PathDeleter {
  void operator()(CCA_Path* p) const { delete p; }
};
using PathPtr = std::unique_ptr<CCA_Path, PathDeleter>;
struct RegionDeleter {
  void operator()(CCA_Region* r) const { delete r; }
};

struct FontDeleter {
  void operator()(CCA_Font* f) const { delete f; }
};

// What one replay keeps between calls: the fonts it opened, by description.
struct SceneContext {
  std::string baseDir;
  std::map<std::string, std::unique_ptr<CCA_Font, FontDeleter>> fonts;
};

// The file a scene names, resolved inside the scene's folder, or empty when
// it would lie outside: an absolute name, a ".." step, or a symbolic link
// that leads out of the folder. A scene may come from anywhere; the files it
// reads must not.
std::string FileInside(const std::string& baseDir, const std::string& file) {
  namespace fs = std::filesystem;
  if (file.empty() || file[0] == '/' || file.find("..") != std::string::npos) return {};
  std::error_code ec;
  const fs::path base = fs::canonical(baseDir, ec);
  if (ec) return {};
  const fs::path target = fs::weakly_canonical(base / file, ec);
  if (ec) return {};
  // Component by component: "/scenes/a" does not contain "/scenes/ab".
  auto b = base.begin(), t = target.begin();
  for (; b != base.end(); ++b, ++t)
    if (t == target.end() || *t != *b) return {};
  return t == target.end() ? std::string() : target.string();
}

// Reads the fields of one call object and names the call and field in every
// error.
class Args {
 public:
  Args(const json& obj, std::string where, const std::string& baseDir, SceneContext* ctx = nullptr)
      : m_obj(obj), m_where(std::move(where)), m_baseDir(baseDir), m_ctx(ctx) {}

  [[noreturn]] void Fail(const std::string& field, const std::string& what) const {
    throw SceneError(m_where + ": field '" + field + "': " + what);
  }
  bool Has(const char* field) const { return m_obj.contains(field); }
  const json& Get(const char* field) const {
    m_used.insert(field);
    auto it = m_obj.find(field);
    if (it == m_obj.end()) Fail(field, "missing");
    return *it;
  }
  void CheckUnknown() const {
    for (auto it = m_obj.begin(); it != m_obj.end(); ++it)
      if (it.key() != "call" && !m_used.count(it.key()))
        throw SceneError(m_where + ": unknown field '" + it.key() + "'");
  }

  double Number(const char* field) const {
    const json& v = Get(field);
    if (!v.is_number()) Fail(field, "expected a number");
    return v.get<double>();
  }
  double Number(const char* field, double def) const { return Has(field) ? Number(field) : def; }
  int Int(const char* field) const {
    double v = Number(field);
    if (v != std::floor(v) || std::fabs(v) > 2147483647.0) Fail(field, "expected an integer");
    return static_cast<int>(v);
  }
  int Int(const char* field, int def) const { return Has(field) ? Int(field) : def; }
  std::string String(const char* field) const {
    const json& v = Get(field);
    if (!v.is_string()) Fail(field, "expected a string");
    return v.get<std::string>();
  }
  std::vector<double> Numbers(const char* field, size_t count) const {
    const json& v = Get(field);
    if (!v.is_array() || v.size() != count) Fail(field, "expected an array of " + std::to_string(count) + " numbers");
    std::vector<double> out;
    for (const json& e : v) {
      if (!e.is_number()) Fail(field, "expected an array of " + std::to_string(count) + " numbers");
      out.push_back(e.get<double>());
    }
    return out;
  }
  CCA_Rect Rect(const char* field) const {
    std::vector<double> v = Numbers(field, 4);
    for (double d : v)
      if (d != std::floor(d) || std::fabs(d) > 2147483647.0) Fail(field, "expected 4 integers");
    return CCA_Rect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
  }
  CCA_GRect GRect(const char* field) const {
    std::vector<double> v = Numbers(field, 4);
    return CCA_GRect(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                     static_cast<float>(v[3]));
  }
  CCA_Point Point(const char* field) const {
    std::vector<double> v = Numbers(field, 2);
    for (double d : v)
      if (d != std::floor(d) || std::fabs(d) > 2147483647.0) Fail(field, "expected 2 integers");
    return CCA_Point(static_cast<int>(v[0]), static_cast<int>(v[1]));
  }
  CCA_GPoint GPoint(const char* field) const {
    std::vector<double> v = Numbers(field, 2);
    return CCA_GPoint(static_cast<float>(v[0]), static_cast<float>(v[1]));
  }
  bool Matrix(const char* field, CCA_Matrix& m) const {
    if (!Has(field)) return false;
    std::vector<double> v = Numbers(field, 6);
    m = CCA_Matrix(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                   static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[5]));
    return true;
  }
  unsigned int Color(const char* field) const {
    const json& v = Get(field);
    std::string s = v.is_string() ? v.get<std::string>() : std::string();
    bool ok = (s.size() == 9 || s.size() == 7) && s[0] == '#';
    for (size_t i = 1; ok && i < s.size(); ++i) ok = std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
    if (!ok) Fail(field, "expected a colour \"#AARRGGBB\" or \"#RRGGBB\"");
    unsigned int c = static_cast<unsigned int>(std::stoul(s.substr(1), nullptr, 16));
    return s.size() == 7 ? (0xFF000000u | c) : c;
  }
  unsigned int Color(const char* field, unsigned int def) const { return Has(field) ? Color(field) : def; }

  CCA_Path* Path(const char* field) const {
    std::string data = String(field);
    PathPtr path(new CCA_Path);
    std::string err = ParseSvgPath(data, *path);
    if (!err.empty()) Fail(field, err);
    return path.release();
  }
  int Enum(const char* field, int def, const std::vector<std::string>& names) const {
    if (!Has(field)) return def;
    const json& v = Get(field);
    if (v.is_number_integer()) return v.get<int>();
    if (v.is_string()) {
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == v.get<std::string>()) return static_cast<int>(i);
    }
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    Fail(field, "expected an integer or one of " + list);
  }
  CA_FillMode FillMode(const char* field) const {
    return static_cast<CA_FillMode>(Enum(field, 0, {"winding", "evenodd"}));
  }
  CA_BlendMode Blend(const char* field) const {
    return static_cast<CA_BlendMode>(
        Enum(field, 0, std::vector<std::string>(std::begin(kBlendNames), std::end(kBlendNames))));
  }
  // A stroke state object, or false when the field is absent.
  bool State(const char* field, CCA_GraphState& state) const {
    if (!Has(field)) return false;
    const json& v = Get(field);
    if (!v.is_object()) Fail(field, "expected an object {width, cap, join, miterLimit, dash, dashPhase}");
    Args sub(v, m_where + ": field '" + field + "'", m_baseDir);
    state.m_fLineWidth = static_cast<float>(sub.Number("width", 1.0));
    state.m_nLineCap = sub.Enum("cap", 0, {"butt", "round", "square"});
    state.m_nLineJoin = sub.Enum("join", 0, {"miter", "round", "bevel"});
    state.m_fMiterLimit = static_cast<float>(sub.Number("miterLimit", 10.0));
    state.m_fDashPhase = static_cast<float>(sub.Number("dashPhase", 0.0));
    if (sub.Has("dash")) {
      const json& d = sub.Get("dash");
      if (!d.is_array()) sub.Fail("dash", "expected an array of numbers");
      for (const json& e : d) {
        if (!e.is_number()) sub.Fail("dash", "expected an array of numbers");
        state.m_DashArray.Add(static_cast<float>(e.get<double>()));
      }
    }
    sub.CheckUnknown();
    return true;
  }
  // {"pattern": name, "width", "height", "format"} or {"png": file, "format"}.
  CCA_Dib* Bitmap(const char* field, CA_DibFormat defaultFormat) const {
    const json& v = Get(field);
    if (!v.is_object()) Fail(field, "expected an object {\"pattern\": ...} or {\"png\": ...}");
    Args sub(v, m_where + ": field '" + field + "'", m_baseDir);
    CA_DibFormat format = static_cast<CA_DibFormat>(sub.Int("format", defaultFormat));
    if (format < 1 || format > 7) sub.Fail("format", "expected a format 1..7");
    std::string err;
    DibPtr dib;
    if (sub.Has("png")) {
      // Bitmap files are looked up beside the scene only: a scene taken from
      // elsewhere must not make the tool read files outside its folder.
      const std::string file = FileInside(m_baseDir, sub.String("png"));
      if (file.empty()) sub.Fail("png", "must be a relative path inside the scene's folder");
      dib.reset(ReadPng(file, err));
      if (!dib) sub.Fail("png", err);
      if (format != CA_DIB_ARGB32) {
        DibPtr converted(dib->CloneConvert(format));
        if (!converted) sub.Fail("format", "conversion failed");
        dib = std::move(converted);
      }
    } else {
      std::string name = sub.String("pattern");
      dib.reset(MakePattern(name, sub.Int("width", 64), sub.Int("height", 64), format, err));
      if (!dib) sub.Fail("pattern", err);
    }
    sub.CheckUnknown();
    return dib.release();
  }

  // {"family": "DejaVu Sans"} (through fontconfig) or {"file": "font.ttf"}
  // (beside the scene). Fonts are opened once per replay.
  CCA_Font* Font(const char* field) const {
    const json& v = Get(field);
    if (!v.is_object()) Fail(field, "expected an object {\"family\": ...} or {\"file\": ...}");
    Args sub(v, m_where + ": field '" + field + "'", m_baseDir);
    std::string key;
    CCA_Font* font = nullptr;
    if (sub.Has("file")) {
      const std::string file = FileInside(m_baseDir, sub.String("file"));
      if (file.empty()) sub.Fail("file", "must be a relative path inside the scene's folder");
      key = "file:" + file;
      if (!m_ctx->fonts.count(key)) {
        CCA_Font* f = CCA_FTFont::CreateFromFile(file.c_str());
        if (!f) sub.Fail("file", "cannot open the font");
        m_ctx->fonts[key].reset(f);
      }
    } else {
      std::string family = sub.String("family");
      key = "family:" + family;
      if (!m_ctx->fonts.count(key)) {
        CCA_Font* f = CCA_FcFontMapper::OpenFamily(family.c_str());
        if (!f) sub.Fail("family", "no font matches");
        m_ctx->fonts[key].reset(f);
      }
    }
    sub.CheckUnknown();
    font = m_ctx->fonts[key].get();
    return font;
  }

  // Character records: "text" laid out from "at" with the font's advances,
  // or explicit "chars": [{"c": "A" or code, "x", "y", "m": [a, b, c, d]}].
  std::vector<CA_CharInfo> Chars(CCA_Font* font, float size) const {
    std::vector<CA_CharInfo> out;
    std::vector<double> m = {1, 0, 0, 1};
    if (Has("charMatrix")) m = Numbers("charMatrix", 4);
    auto record = [&](uint32_t code, float x, float y, const std::vector<double>& cm) {
      CA_CharInfo r;
      r.charCode = code;
      r.glyphIndex = font ? font->GetGlyphIndex(code) : 0;
      r.x = x;
      r.y = y;
      r.a = static_cast<float>(cm[0]);
      r.b = static_cast<float>(cm[1]);
      r.c = static_cast<float>(cm[2]);
      r.d = static_cast<float>(cm[3]);
      out.push_back(r);
      return r;
    };
    if (Has("text")) {
      std::string text = String("text");
      CCA_GPoint at = Has("at") ? GPoint("at") : CCA_GPoint(0, 0);
      CCA_WString wide = CCA_WString::FromUTF8(text.c_str());
      float pen = 0;
      for (int i = 0; i < wide.GetLength(); ++i) {
        CA_CharInfo r = record(static_cast<uint32_t>(wide.c_str()[i]), at.x + pen * static_cast<float>(m[0]),
                               at.y + pen * static_cast<float>(m[1]), m);
        unsigned int g = r.glyphIndex;
        CCA_Font* adv = font;
        if (!g) {
          // Lay fallback characters out with the font that will draw them.
          ICA_FontMapper* mapper = CCA_Context::Get()->GetFontMapper();
          adv = mapper ? mapper->FindFontForChar(r.charCode) : nullptr;
          g = adv ? adv->GetGlyphIndex(r.charCode) : 0;
        }
        pen += adv ? adv->GetGlyphAdvance(g) * size / 1000.0f : size * 0.5f;
      }
      return out;
    }
    const json& list = Get("chars");
    if (!list.is_array()) Fail("chars", "expected an array of {c, x, y, m}");
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i].is_object()) Fail("chars", "expected objects {c, x, y, m}");
      Args c(list[i], m_where + ": chars[" + std::to_string(i) + "]", m_baseDir);
      uint32_t code = 0;
      const json& cv = c.Get("c");
      if (cv.is_string()) {
        CCA_WString w = CCA_WString::FromUTF8(cv.get<std::string>().c_str());
        if (w.GetLength() != 1) c.Fail("c", "expected one character");
        code = static_cast<uint32_t>(w.c_str()[0]);
      } else if (cv.is_number_unsigned()) {
        code = cv.get<uint32_t>();
      } else {
        c.Fail("c", "expected a character or a code");
      }
      std::vector<double> cm = c.Has("m") ? c.Numbers("m", 4) : m;
      CA_CharInfo r = record(code, static_cast<float>(c.Number("x", 0)), static_cast<float>(c.Number("y", 0)), cm);
      if (c.Has("glyph")) out.back().glyphIndex = static_cast<uint32_t>(c.Int("glyph"));
      (void)r;
      c.CheckUnknown();
    }
    return out;
  }

 private:
  const json& m_obj;
  std::string m_where;
  const std::string& m_baseDir;
  SceneContext* m_ctx;
  mutable std::set<std::string> m_used;
};

// The arguments the text calls share.
struct TextCall {
  explicit TextCall(const Args& a) {
    font = a.Font("font");
    size = static_cast<float>(a.Number("size"));
    chars = a.Chars(font, size);
    hasMatrix = a.Matrix("matrix", matrix);
    hasState = a.State("state", state);
  }
  int Count() const { return static_cast<int>(chars.size()); }
  const CCA_Matrix* Matrix() const { return hasMatrix ? &matrix : nullptr; }
  const CCA_GraphState* State() const { return hasState ? &state : nullptr; }
  CCA_Font* font;
  float size;
  std::vector<CA_CharInfo> chars;
  CCA_Matrix matrix;
  bool hasMatrix;
  CCA_GraphState state;
  bool hasState;
};

using Handler = std::function<int(ICA_Device&, const Args&)>;

const std::map<std::string, Handler>& Handlers() {
  static const std::map<std::string, Handler> handlers = {
      {"FillRect",
       [](ICA_Device& d, const Args& a) {
         CCA_Rect r = a.Rect("rect");
         return d.FillRect(&r, a.Color("color"));
       }},
      {"SetPixel", [](ICA_Device& d, const Args& a) { return d.SetPixel(a.Point("point"), a.Color("color")); }},
      {"DrawPath",
       [](ICA_Device& d, const Args& a) {
         PathPtr path(a.Path("path"));
         CCA_Matrix m;
         bool hasMatrix = a.Matrix("matrix", m);
         CCA_GraphState state;
         bool hasState = a.State("state", state);
         return d.DrawPath(path.get(), hasMatrix ? &m : nullptr, hasState ? &state : nullptr, a.Color("fill", 0),
                           a.Color("stroke", 0), a.FillMode("fillMode"), a.Blend("blend"), a.Int("isText", 0));
       }},
      {"DrawLine",
       [](ICA_Device& d, const Args& a) { return d.DrawLine(a.GPoint("from"), a.GPoint("to"), a.Color("color")); }},
      {"SaveState",
       [](ICA_Device& d, const Args&) {
         d.SaveState();
         return 1;
       }},
      {"RestoreState",
       [](ICA_Device& d, const Args&) {
         d.RestoreState();
         return 1;
       }},
      {"SetClip_Rect",
       [](ICA_Device& d, const Args& a) {
         CCA_GRect r = a.GRect("rect");
         return d.SetClip_Rect(&r);
       }},
      {"SetClip_PathFill",
       [](ICA_Device& d, const Args& a) {
         PathPtr path(a.Path("path"));
         CCA_Matrix m;
         bool hasMatrix = a.Matrix("matrix", m);
         return d.SetClip_PathFill(path.get(), hasMatrix ? &m : nullptr, a.FillMode("fillMode"));
       }},
      {"SetClip_PathStroke",
       [](ICA_Device& d, const Args& a) {
         PathPtr path(a.Path("path"));
         CCA_Matrix m;
         bool hasMatrix = a.Matrix("matrix", m);
         CCA_GraphState state;
         bool hasState = a.State("state", state);
         return d.SetClip_PathStroke(path.get(), hasMatrix ? &m : nullptr, hasState ? &state : nullptr);
       }},
      {"SetClipRegion",
       [](ICA_Device& d, const Args& a) {
         // A region from CreateRegion, widened by the listed path unions,
         // then intersected with the clip.
         std::unique_ptr<CCA_Region, RegionDeleter> region(d.CreateRegion(a.Rect("rect")));
         if (!region) return 0;
         if (a.Has("unions")) {
           const json& list = a.Get("unions");
           if (!list.is_array()) a.Fail("unions", "expected an array of {fill|stroke, matrix, ...}");
           for (size_t i = 0; i < list.size(); ++i) {
             if (!list[i].is_object()) a.Fail("unions", "expected objects");
             std::string dummyBase;
             Args u(list[i], "unions[" + std::to_string(i) + "]", dummyBase);
             CCA_Matrix m;
             bool hasMatrix = u.Matrix("matrix", m);
             CCA_GRect clip;
             bool hasClip = u.Has("clipRect");
             if (hasClip) clip = u.GRect("clipRect");
             if (u.Has("fill")) {
               PathPtr path(u.Path("fill"));
               region->UnionPathFill(path.get(), hasMatrix ? &m : nullptr, hasClip ? &clip : nullptr,
                                     u.FillMode("fillMode"));
             } else {
               PathPtr path(u.Path("stroke"));
               CCA_GraphState state;
               bool hasState = u.State("state", state);
               region->UnionPathStroke(path.get(), hasMatrix ? &m : nullptr, hasState ? &state : nullptr,
                                       hasClip ? &clip : nullptr);
             }
             u.CheckUnknown();
           }
         }
         return d.SetClipRegion(region.get());
       }},
      {"SetDIBits",
       [](ICA_Device& d, const Args& a) {
         DibPtr dib(a.Bitmap("bitmap", CA_DIB_ARGB32));
         return d.SetDIBits(dib.get(), a.Point("point"), a.Blend("blend"));
       }},
      {"StretchDIBits",
       [](ICA_Device& d, const Args& a) {
         DibPtr dib(a.Bitmap("bitmap", CA_DIB_ARGB32));
         CCA_Rect r = a.Rect("rect");
         return d.StretchDIBits(dib.get(), &r, a.Blend("blend"));
       }},
      {"SetBitMask",
       [](ICA_Device& d, const Args& a) {
         DibPtr mask(a.Bitmap("mask", CA_DIB_8BPP_MASK));
         return d.SetBitMask(mask.get(), a.Color("color"), a.Point("point"));
       }},
      {"StretchBitMask",
       [](ICA_Device& d, const Args& a) {
         DibPtr mask(a.Bitmap("mask", CA_DIB_8BPP_MASK));
         CCA_Rect r = a.Rect("rect");
         return d.StretchBitMask(mask.get(), a.Color("color"), &r);
       }},
      {"TransformDib",
       [](ICA_Device& d, const Args& a) {
         DibPtr dib(a.Bitmap("bitmap", CA_DIB_ARGB32));
         CCA_Matrix m;
         bool hasMatrix = a.Matrix("matrix", m);
         return d.TransformDib(dib.get(), hasMatrix ? &m : nullptr, a.Blend("blend"));
       }},
      {"TransformMask",
       [](ICA_Device& d, const Args& a) {
         DibPtr mask(a.Bitmap("mask", CA_DIB_8BPP_MASK));
         CCA_Matrix m;
         bool hasMatrix = a.Matrix("matrix", m);
         return d.TransformMask(mask.get(), a.Color("color"), hasMatrix ? &m : nullptr);
       }},
      {"DrawNormalText",
       [](ICA_Device& d, const Args& a) {
         TextCall t(a);
         return d.DrawNormalText(t.Count(), t.chars.data(), t.font, t.size, t.Matrix(), a.Int("weight", 0),
                                 a.Int("italic", 0), t.State(), a.Color("fill", 0xFF000000), a.Color("stroke", 0),
                                 a.FillMode("fillMode"), a.Blend("blend"));
       }},
      {"DrawTextPath",
       [](ICA_Device& d, const Args& a) {
         TextCall t(a);
         return d.DrawTextPath(t.Count(), t.chars.data(), t.font, t.size, t.Matrix(), a.Int("weight", 0),
                               a.Int("italic", 0), t.State(), a.Color("fill", 0xFF000000), a.Color("stroke", 0),
                               a.FillMode("fillMode"));
       }},
      {"DrawTextString",
       [](ICA_Device& d, const Args& a) {
         CCA_Font* font = a.Font("font");
         CCA_WString text = CCA_WString::FromUTF8(a.String("text").c_str());
         CCA_Matrix m;
         bool hasMatrix = a.Matrix("matrix", m);
         return d.DrawTextString(text.c_str(), text.GetLength(), font, static_cast<float>(a.Number("size")),
                                 hasMatrix ? &m : nullptr, a.Color("color", 0xFF000000));
       }},
      {"SetClip_Text",
       [](ICA_Device& d, const Args& a) {
         TextCall t(a);
         return d.SetClip_Text(t.Count(), t.chars.data(), t.font, t.size, t.Matrix(), a.Int("weight", 0),
                               a.Int("italic", 0));
       }},
  };
  return handlers;
}

}  // namespace

SceneSetup ReadSceneSetup(const json& scene) {
  if (!scene.is_object()) throw SceneError("scene: expected a JSON object with \"calls\"");
  std::string base;
  Args a(scene, "scene", base);
  SceneSetup s;
  s.width = a.Int("width", s.width);
  s.height = a.Int("height", s.height);
  int format = a.Int("format", s.format);
  if (format < 1 || format > 7) a.Fail("format", "expected a format 1..7");
  s.format = static_cast<CA_DibFormat>(format);
  s.background = a.Color("background", s.background);
  if (s.width <= 0 || s.height <= 0 || s.width > CCA_Dib::kMaxSide || s.height > CCA_Dib::kMaxSide)
    a.Fail(s.width <= 0 || s.width > CCA_Dib::kMaxSide ? "width" : "height", "expected 1..65535");
  return s;
}

void PlayScene(const json& scene, ICA_Device& device, const std::string& baseDir, int& failedCalls) {
  failedCalls = 0;
  SceneContext ctx;
  ctx.baseDir = baseDir;
  auto calls = scene.find("calls");
  if (calls == scene.end() || !calls->is_array()) throw SceneError("scene: field 'calls': expected an array");
  for (size_t i = 0; i < calls->size(); ++i) {
    const json& obj = (*calls)[i];
    std::string where = "calls[" + std::to_string(i) + "]";
    if (!obj.is_object() || !obj.contains("call") || !obj["call"].is_string())
      throw SceneError(where + ": field 'call': expected the name of a device operation");
    std::string name = obj["call"].get<std::string>();
    where += " (" + name + ")";
    auto it = Handlers().find(name);
    if (it == Handlers().end()) throw SceneError(where + ": field 'call': unknown operation");
    Args args(obj, where, baseDir, &ctx);
    int result = it->second(device, args);
    args.CheckUnknown();
    if (result == 0) {
      ++failedCalls;
      std::fprintf(stderr, "dazo-render: %s returned 0\n", where.c_str());
    }
  }
  // Unbalanced SaveState calls are harmless: the device releases its stack.
  (void)device;
}

std::string SceneHelp() {
  std::string blends;
  for (size_t i = 0; i < sizeof(kBlendNames) / sizeof(kBlendNames[0]); ++i)
    blends += (i ? ", " : "") + std::string(kBlendNames[i]);
  return R"(Scene format (JSON):
  { "width": 800, "height": 600, "format": 7, "background": "#FFFFFFFF", "calls": [ ... ] }
Each call is an object {"call": NAME, ...arguments}:
  FillRect        rect [l,t,r,b], color
  SetPixel        point [x,y], color
  DrawPath        path "SVG data", matrix?, state?, fill?, stroke?, fillMode?, blend?, isText?
  DrawLine        from [x,y], to [x,y], color
  SaveState, RestoreState
  SetClip_Rect    rect [l,t,r,b] (floats)
  SetClip_PathFill   path, matrix?, fillMode?
  SetClip_PathStroke path, matrix?, state?
  SetClipRegion   rect [l,t,r,b], unions? [{fill|stroke: path, matrix?, clipRect?, fillMode?, state?}]
  SetDIBits       bitmap, point, blend?
  StretchDIBits   bitmap, rect, blend?
  SetBitMask      mask, color, point
  StretchBitMask  mask, color, rect
  TransformDib    bitmap, matrix?, blend?
  TransformMask   mask, color, matrix?
  DrawNormalText  font, size, text + at? | chars, charMatrix?, matrix?, weight?, italic?, state?, fill?,
                  stroke?, fillMode?, blend?
  DrawTextPath    the same without blend
  DrawTextString  font, size, text, matrix?, color
  SetClip_Text    font, size, text + at? | chars, charMatrix?, matrix?, weight?, italic?
Values:
  color     "#AARRGGBB" or "#RRGGBB"
  matrix    [a, b, c, d, e, f]: (x, y) -> (a x + c y + e, b x + d y + f)
  state     {width, cap: butt|round|square, join: miter|round|bevel, miterLimit, dash: [..], dashPhase}
  fillMode  winding | evenodd (or 0 / 1)
  bitmap    {"pattern": photo|gradient|checker|rings|disc|stripes, width, height, format}
            or {"png": "file beside the scene", format}
  font      {"family": "DejaVu Sans"} (through fontconfig) or {"file": "font file beside the scene"}
  chars     [{"c": "A" or a code, "x", "y", "m": [a, b, c, d], "glyph"?}]
  blend     )" + blends + "\n";
}
