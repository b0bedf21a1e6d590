/*
 * Replays a JSON list of drawing calls on one or more devices. PlayScene looks up each call by
 * name in the table from Calls(), has Args refuse unknown fields, and runs the handler, which
 * reads its arguments through Args and calls the device. Malformed input throws SceneError and
 * ends the replay, while a device call that returns 0 is reported, counted and passed over. One
 * SceneContext lives as long as a replay and owns the fonts it opened, so handlers borrow those
 * but own the paths and bitmaps they make. ReadSceneSetup reads the size, format and background
 * separately, before there has to be a device.
 */
#include "scene.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "contract/CCA_FcFontMapper.h"
#include "image_limits.h"
#include "patterns.h"
#include "png_io.h"
#include "svg_path.h"

using nlohmann::json;

namespace {

// The position of a name is its CA_BlendMode value, because Args::Blend casts the index: "normal"
// is 0, "multiply" 15 and "hsb" 30. Inserting or reordering names changes what existing scenes
// draw, and the range printed at the end of SceneHelp has to follow the count.
const char* const kBlendNames[] = {"normal",     "clear",       "src",        "dst",        "src-over",
                                   "dst-over",   "src-in",      "dst-in",     "src-out",    "dst-out",
                                   "src-atop",   "dst-atop",    "xor",        "plus",       "minus",
                                   "multiply",   "screen",      "overlay",    "darken",     "lighten",
                                   "color-dodge", "color-burn", "hard-light", "soft-light", "difference",
                                   "exclusion",  "contrast",    "channel-and", "channel-or", "channel-xor",
                                   "hsb"};

using DibPtr = std::unique_ptr<CCA_Dib>;
using PathPtr = std::unique_ptr<CCA_Path>;

// What one replay keeps between calls: the fonts it opened, by description,
// and where its messages go.
struct SceneContext {
  // The folder that FileInside resolves a scene's PNG and font files against.
  std::string baseDir;
  // Owns the fonts. Args::Font hands out plain pointers into this map, which stay good until the
  // context is destroyed at the end of the replay.
  std::map<std::string, std::unique_ptr<CCA_Font>> fonts;
  // PlayScene sets this before the first call. It stays empty in ReadSceneSetup, so Args::Font
  // tests it before use.
  std::function<void(const std::string&)> message;
};

// The file a scene names, resolved inside the scene's folder, or empty when
// it would lie outside: an absolute name, a ".." step, or a symbolic link
// that leads out of the folder. A scene may come from anywhere; the files it
// reads must not.
std::string FileInside(const std::string& baseDir, const std::string& file) {
  namespace fs = std::filesystem;
  // A cheap test on the text alone, before the file system is touched. It looks for two dots
  // anywhere, so a plain name such as "a..b.png" is refused as well.
  if (file.empty() || file[0] == '/' || file.find("..") != std::string::npos) return {};
  std::error_code ec;
  // Both paths are brought to canonical form, or a link in the folder's own path would make the
  // comparison below fail for files that do lie inside it.
  const fs::path base = fs::canonical(baseDir, ec);
  if (ec) return {};
  // The weak form accepts a file that does not exist: the part that exists has its links resolved
  // and the rest is appended. A missing file therefore passes here and is reported by whoever
  // tries to open it.
  const fs::path target = fs::weakly_canonical(base / file, ec);
  if (ec) return {};
  // Component by component: "/scenes/a" does not contain "/scenes/ab".
  auto b = base.begin(), t = target.begin();
  // Each component of the folder must be matched in turn. With base "/scenes/a", the target
  // "/scenes/ab/x.png" differs at the second name and gives an empty result.
  for (; b != base.end(); ++b, ++t)
    if (t == target.end() || *t != *b) return {};
  // Nothing left after the folder's components means that the name led to the folder itself, as
  // "." does, which is no file to read.
  return t == target.end() ? std::string() : target.string();
}

// Edit distance, for suggesting the field a misspelt one was meant to be.
size_t Distance(const std::string& a, const std::string& b) {
  // One row of the usual table is enough. Before round i, row[j] is the distance between the first
  // i-1 characters of a and the first j of b; the starting row is the cost of inserting j
  // characters.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // The value up and to the left is overwritten as the row is updated in place, so it is carried
    // along in diag.
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      // The cheapest of dropping a character of a, inserting one of b, or replacing one by the
      // other, which costs nothing when they differ only in case. "colour" to "color" comes to 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// Whether fontconfig knows a font of this family (its own comparison:
// case and blanks ignored), as opposed to substituting another for it.
bool FamilyInstalled(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  // A failure inside fontconfig counts as installed, here and for a null font set below, so that
  // running out of memory does not produce a false warning about the family.
  if (!pattern) return true;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
  // FcFontList returns just the fonts that match the pattern, without the substitution that
  // matching a font would do, so an empty set means that the family is not there.
  FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  const bool found = !fonts || fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  if (objects) FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

// Names that ask fontconfig for its choice rather than for a family
// (compared as fontconfig compares families: case and blanks ignored).
bool GenericFamily(const std::string& family) {
  // Only blanks are dropped and hyphens stay: "System-UI" becomes "system-ui" and matches, and so
  // does "Mono Space" as "monospace".
  std::string key;
  for (char c : family)
    if (c != ' ') key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  static const char* const kGeneric[] = {"sans-serif", "sans", "serif", "monospace", "mono",
                                         "cursive",    "fantasy", "system-ui", "emoji", "math"};
  return std::any_of(std::begin(kGeneric), std::end(kGeneric), [&](const char* g) { return key == g; });
}

// Reads the fields of one JSON object (a call, or an object inside one) and
// names the call and field in every error.
class Args {
 public:
  // Holds references to the JSON object and the context, not copies, so both must outlive it. Sub
  // passes on references into the same scene document.
  Args(const json& obj, std::string where, SceneContext& ctx) : m_obj(obj), m_where(std::move(where)), m_ctx(ctx) {}

  const std::string& Where() const { return m_where; }
  SceneContext& Context() const { return m_ctx; }

  // Throws, and so never returns. Callers depend on that: they use the value straight after a
  // failed test without another branch, and Enum ends in this call with no return statement.
  [[noreturn]] void Fail(const std::string& field, const std::string& what) const {
    throw SceneError(m_where + ": field '" + field + "': " + what);
  }
  // Refuses any field outside `fields`, before one is read: a misspelt
  // field is reported as itself ("unknown field 'colour'"), not as the one it
  // was meant to be ("field 'color': missing").
  void Allow(const std::vector<const char*>& fields, bool isCall = false) const {
    // Stops at the first field it does not know, so one error is reported at a time.
    for (auto it = m_obj.begin(); it != m_obj.end(); ++it) {
      const std::string& key = it.key();
      // "call" names the operation and has been read by PlayScene. It is let through for call
      // objects only; in a nested object or at the top of the scene it is an unknown field.
      if (isCall && key == "call") continue;
      if (std::any_of(fields.begin(), fields.end(), [&](const char* f) { return key == f; })) continue;
      std::string list, guess;
      // Starting at 3 limits suggestions to a distance of 2 or less: "colour" suggests "color" at
      // distance 1, while a field unlike all the others gets no guess. On a tie the field listed
      // first wins, since the test below is strict.
      size_t best = 3;
      for (const char* f : fields) {
        list += (list.empty() ? "" : ", ") + std::string(f);
        const size_t d = Distance(key, f);
        if (d < best) {
          best = d;
          guess = f;
        }
      }
      std::string msg = m_where + ": unknown field '" + key + "'";
      if (!guess.empty()) msg += " (did you mean '" + guess + "'?)";
      msg += fields.empty() ? "; it takes no fields" : "; its fields are " + list;
      throw SceneError(msg);
    }
  }
  // Tells whether the key is there, whatever its value. A field set to null is therefore present,
  // and the readers with a default reject it instead of falling back to the default.
  bool Has(const char* field) const { return m_obj.contains(field); }
  const json& Get(const char* field) const {
    auto it = m_obj.find(field);
    if (it == m_obj.end()) Fail(field, "missing");
    return *it;
  }
  // At most one of two fields that say the same thing in different ways.
  void NotBoth(const char* a, const char* b) const {
    if (Has(a) && Has(b)) Fail(b, std::string("give either '") + a + "' or '" + b + "', not both");
  }

  // Every number becomes a float or an int on its way to the device, so it
  // must be finite in single precision.
  static bool FloatNumber(const json& v) {
    // The type is tested first because get<double>() on a string or an array throws the JSON
    // library's own exception, which would not name the call and the field.
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    return std::isfinite(d) && std::fabs(d) <= FLT_MAX;
  }
  double Number(const char* field) const {
    const json& v = Get(field);
    if (!FloatNumber(v)) Fail(field, "expected a number (at most " + std::to_string(FLT_MAX) + " in size)");
    return v.get<double>();
  }
  double Number(const char* field, double def) const { return Has(field) ? Number(field) : def; }
  int Int(const char* field) const {
    double v = Number(field);
    // Judged by value and not by spelling, so 2.0 is taken as 2. The range test keeps the cast
    // below defined; being symmetric, it refuses -2147483648.
    if (v != std::floor(v) || std::fabs(v) > 2147483647.0) Fail(field, "expected an integer");
    return static_cast<int>(v);
  }
  int Int(const char* field, int def) const { return Has(field) ? Int(field) : def; }
  // 0..4294967295: glyph indices (4294967295 is "no glyph") and codes.
  uint32_t Uint32(const char* field) const {
    const json& v = Get(field);
    // The -1 stands in for a value that is not a number, so that get<double>() is not called on
    // one.
    const double d = v.is_number() ? v.get<double>() : -1;
    if (!v.is_number() || d != std::floor(d) || d < 0 || d > 4294967295.0)
      Fail(field, "expected an integer 0..4294967295");
    // Both routes give the same result, since a double holds every 32-bit integer exactly. The
    // second one serves values written like 65.0.
    return v.is_number_unsigned() ? static_cast<uint32_t>(v.get<uint64_t>()) : static_cast<uint32_t>(d);
  }
  std::string String(const char* field) const {
    const json& v = Get(field);
    if (!v.is_string()) Fail(field, "expected a string");
    return v.get<std::string>();
  }
  std::vector<double> Numbers(const char* field, size_t count) const {
    const json& v = Get(field);
    // The count must match exactly. Rect, Point, Matrix and the others index the result without
    // further checks because of this.
    const std::string expected = "expected an array of " + std::to_string(count) + " numbers";
    if (!v.is_array() || v.size() != count) Fail(field, expected);
    std::vector<double> out;
    for (const json& e : v) {
      if (!FloatNumber(e)) Fail(field, expected + " (each finite, at most " + std::to_string(FLT_MAX) + ")");
      out.push_back(e.get<double>());
    }
    return out;
  }
  std::vector<int> Ints(const char* field, size_t count) const {
    std::vector<int> out;
    // Numbers has already checked the type and the length; what remains is that each value is
    // whole and fits an int.
    for (double d : Numbers(field, count)) {
      if (d != std::floor(d) || std::fabs(d) > 2147483647.0) Fail(field, "expected " + std::to_string(count) + " integers");
      out.push_back(static_cast<int>(d));
    }
    return out;
  }
  CCA_Rect Rect(const char* field) const {
    std::vector<int> v = Ints(field, 4);
    return CCA_Rect(v[0], v[1], v[2], v[3]);
  }
  CCA_GRect GRect(const char* field) const {
    std::vector<double> v = Numbers(field, 4);
    return CCA_GRect(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                     static_cast<float>(v[3]));
  }
  CCA_Point Point(const char* field) const {
    std::vector<int> v = Ints(field, 2);
    return CCA_Point(v[0], v[1]);
  }
  CCA_GPoint GPoint(const char* field) const {
    std::vector<double> v = Numbers(field, 2);
    return CCA_GPoint(static_cast<float>(v[0]), static_cast<float>(v[1]));
  }
  // Returns false and leaves m alone when the field is absent. Handlers then pass a null pointer
  // to the device instead of the address of m.
  bool Matrix(const char* field, CCA_Matrix& m) const {
    if (!Has(field)) return false;
    std::vector<double> v = Numbers(field, 6);
    m = CCA_Matrix(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                   static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[5]));
    return true;
  }
  unsigned int Color(const char* field) const {
    const json& v = Get(field);
    // A value that is not a string becomes an empty one, which the length test rejects before s[0]
    // is looked at.
    std::string s = v.is_string() ? v.get<std::string>() : std::string();
    bool ok = (s.size() == 9 || s.size() == 7) && s[0] == '#';
    // Each digit is checked because std::stoul is more lenient: it would accept a sign, as in
    // "#+12345", or stop quietly at the first bad character.
    for (size_t i = 1; ok && i < s.size(); ++i) ok = std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
    if (!ok) Fail(field, "expected a colour \"#AARRGGBB\" or \"#RRGGBB\"");
    unsigned int c = static_cast<unsigned int>(std::stoul(s.substr(1), nullptr, 16));
    // Six digits mean an opaque colour: "#FF0000" gives 0xFFFF0000, and "#80FF0000" keeps its own
    // alpha of 0x80.
    return s.size() == 7 ? (0xFF000000u | c) : c;
  }
  unsigned int Color(const char* field, unsigned int def) const { return Has(field) ? Color(field) : def; }

  // The caller owns the path returned. Until then PathPtr holds it, so that a parse error, which
  // leaves through an exception, does not leak it.
  CCA_Path* Path(const char* field) const {
    std::string data = String(field);
    PathPtr path(new CCA_Path);
    std::string err = ParseSvgPath(data, *path);
    if (!err.empty()) Fail(field, err);
    return path.release();
  }
  // An enumeration by name or by number; a number outside the names is
  // refused, not passed on for the device to read as something else.
  int Enum(const char* field, int def, const std::vector<std::string>& names, const char* what) const {
    if (!Has(field)) return def;
    const json& v = Get(field);
    // A number must be written as an integer: 1 is accepted and 1.0 is not. An unsigned value too
    // large for int64_t turns negative in the conversion and is refused by the lower bound.
    if (v.is_number_integer()) {
      const int64_t i = v.get<int64_t>();
      if (i >= 0 && i < static_cast<int64_t>(names.size())) return static_cast<int>(i);
    } else if (v.is_string()) {
      // Names are compared exactly, including case, and the position found is the value that the
      // callers cast or store. Their lists must therefore stay in the order of the device's
      // numbering.
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == v.get<std::string>()) return static_cast<int>(i);
    }
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    Fail(field, v.dump() + " is not " + what + "; expected 0.." + std::to_string(names.size() - 1) +
                    " or one of " + list);
  }
  CA_FillMode FillMode(const char* field) const {
    return static_cast<CA_FillMode>(Enum(field, 0, {"winding", "evenodd"}, "a fill mode"));
  }
  CA_BlendMode Blend(const char* field) const {
    return static_cast<CA_BlendMode>(
        Enum(field, 0, std::vector<std::string>(std::begin(kBlendNames), std::end(kBlendNames)), "a blend mode"));
  }
  // Extends the location, so that an error in a nested object shows the whole way to it, such as
  // "calls[2] (DrawPath): field 'state': field 'cap': ...".
  Args Sub(const json& v, const std::string& name) const { return Args(v, m_where + ": " + name, m_ctx); }
  Args Sub(const json& v, const char* field) const { return Sub(v, "field '" + std::string(field) + "'"); }

  // A stroke state object, or false when the field is absent.
  bool State(const char* field, CCA_GraphState& state) const {
    // As with Matrix, an absent field leaves the state untouched and tells the caller to pass
    // null. An empty object {} is different: it returns true with a width of 1, a miter limit of
    // 10 and butt caps.
    if (!Has(field)) return false;
    const json& v = Get(field);
    if (!v.is_object()) Fail(field, "expected an object {width, cap, join, miterLimit, dash, dashPhase}");
    Args sub = Sub(v, field);
    sub.Allow({"width", "cap", "join", "miterLimit", "dash", "dashPhase"});
    state.m_fLineWidth = static_cast<float>(sub.Number("width", 1.0));
    state.m_nLineCap = sub.Enum("cap", 0, {"butt", "round", "square"}, "a line cap");
    state.m_nLineJoin = sub.Enum("join", 0, {"miter", "round", "bevel"}, "a line join");
    state.m_fMiterLimit = static_cast<float>(sub.Number("miterLimit", 10.0));
    state.m_fDashPhase = static_cast<float>(sub.Number("dashPhase", 0.0));
    // Entries are appended to the array, so State expects a freshly constructed CCA_GraphState,
    // which is what the handlers give it.
    if (sub.Has("dash")) {
      const json& d = sub.Get("dash");
      if (!d.is_array()) sub.Fail("dash", "expected an array of numbers");
      for (const json& e : d) {
        if (!FloatNumber(e)) sub.Fail("dash", "expected an array of finite numbers");
        state.m_DashArray.Add(static_cast<float>(e.get<double>()));
      }
    }
    return true;
  }
  // {"pattern": name, "width", "height", "format"} or {"png": file, "format"}.
  CCA_Dib* Bitmap(const char* field, CA_DibFormat defaultFormat) const {
    // The caller owns the bitmap returned; the handlers put it in a DibPtr at once, which frees it
    // after the device call.
    const json& v = Get(field);
    if (!v.is_object()) Fail(field, "expected an object {\"pattern\": ...} or {\"png\": ...}");
    Args sub = Sub(v, field);
    sub.Allow({"pattern", "width", "height", "format", "png"});
    sub.NotBoth("pattern", "png");
    // The default differs by use: handlers ask for ARGB32 for a "bitmap" and for an 8-bit mask for
    // a "mask". The range is checked before the value is used.
    CA_DibFormat format = static_cast<CA_DibFormat>(sub.Int("format", defaultFormat));
    if (format < 1 || format > 7) sub.Fail("format", "expected a format 1..7");
    std::string err;
    DibPtr dib;
    if (sub.Has("png")) {
      if (sub.Has("width") || sub.Has("height")) sub.Fail("png", "a PNG has its own size: drop 'width' and 'height'");
      // Bitmap files are looked up beside the scene only: a scene taken from
      // elsewhere must not make the tool read files outside its folder.
      const std::string file = FileInside(m_ctx.baseDir, sub.String("png"));
      if (file.empty()) sub.Fail("png", "must be a relative path inside the scene's folder");
      dib.reset(ReadPng(file, err));
      if (!dib) sub.Fail("png", err);
      // ReadPng delivers ARGB32, so that format needs no second copy. For the others the converted
      // bitmap is made in full before it replaces the one it was read from.
      if (format != CA_DIB_ARGB32) {
        DibPtr converted(dib->CloneConvert(format));
        if (!converted) sub.Fail("format", "conversion failed");
        dib = std::move(converted);
      }
    } else {
      std::string name = sub.String("pattern");
      // Width and height default to 64 each. They are not checked here: MakePattern refuses zero,
      // negative or too large sizes and explains why in err.
      dib.reset(MakePattern(name, sub.Int("width", 64), sub.Int("height", 64), format, err));
      if (!dib) sub.Fail("pattern", err);
    }
    return dib.release();
  }

  // {"family": "DejaVu Sans"} (through fontconfig) or {"file": "font.ttf"}
  // (beside the scene). Fonts are opened once per replay.
  CCA_Font* Font(const char* field) const {
    // The font returned belongs to the context's map; callers must not delete it.
    const json& v = Get(field);
    if (!v.is_object()) Fail(field, "expected an object {\"family\": ...} or {\"file\": ...}");
    Args sub = Sub(v, field);
    sub.Allow({"family", "file"});
    sub.NotBoth("family", "file");
    std::string key;
    if (sub.Has("file")) {
      const std::string file = FileInside(m_ctx.baseDir, sub.String("file"));
      if (file.empty()) sub.Fail("file", "must be a relative path inside the scene's folder");
      // The prefix keeps a file and a family of the same name apart. The key uses the resolved
      // path, so "a.ttf" and "./a.ttf" share one font.
      key = "file:" + file;
      // The map entry is created only after the font has opened, since indexing with [] earlier
      // would leave a null font under the key for later lookups to find.
      if (!m_ctx.fonts.count(key)) {
        CCA_Font* f = CCA_FTFont::CreateFromFile(file.c_str());
        if (!f) sub.Fail("file", "cannot open the font");
        m_ctx.fonts[key].reset(f);
      }
    } else {
      std::string family = sub.String("family");
      key = "family:" + family;
      if (!m_ctx.fonts.count(key)) {
        // Reached once per family in a replay, as later uses find the key. The warning below is
        // therefore given once, however many calls or devices use the family.
        CCA_FTFont* f = CCA_FcFontMapper::OpenFamily(family.c_str());
        if (!f) sub.Fail("family", "no font matches");
        m_ctx.fonts[key].reset(f);
        // fontconfig always finds something: a family that is not installed
        // is drawn in another one, which the scene's author should know.
        if (m_ctx.message && !GenericFamily(family) && !FamilyInstalled(family))
          m_ctx.message("warning: " + m_where + ": field 'font': no font of family '" + family +
                        "' is installed; drawing with '" + f->GetFamilyName().c_str() + "' (" +
                        f->GetFilePath().c_str() + ")");
      }
    }
    return m_ctx.fonts[key].get();
  }

  // Character records: "text" laid out from "at" with the font's advances,
  // or explicit "chars": [{"c": "A" or code, "x", "y", "m": [a, b, c, d]}].
  std::vector<CA_CharInfo> Chars(CCA_Font* font, float size) const {
    // Both forms end up as the same list of records. "text" computes its positions from advances,
    // while "chars" takes them from the scene.
    NotBoth("text", "chars");
    std::vector<CA_CharInfo> out;
    // The identity matrix as a, b, c, d, used unless "charMatrix" replaces it.
    std::vector<double> m = {1, 0, 0, 1};
    if (Has("charMatrix")) m = Numbers("charMatrix", 4);
    auto record = [&](uint32_t code, float x, float y, const std::vector<double>& cm) {
      CA_CharInfo r;
      r.charCode = code;
      // Index 0 means that the font has no glyph for the code. The text branch below tests for it
      // to find the advance in a fallback font.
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
      // The pen is a distance along the baseline before the character matrix. Multiplying it by
      // m[0] and m[1] turns the line with the glyphs: with [0, 1, -1, 0], a pen of 6 moves the
      // next character by 6 in y and not at all in x.
      float pen = 0;
      for (int i = 0; i < wide.GetLength(); ++i) {
        CA_CharInfo r = record(static_cast<uint32_t>(wide.c_str()[i]), at.x + pen * static_cast<float>(m[0]),
                               at.y + pen * static_cast<float>(m[1]), m);
        unsigned int g = r.glyphIndex;
        CCA_Font* adv = font;
        if (!g) {
          // Lay fallback characters out with the font that will draw them.
          ICA_FontMapper* mapper = CCA_Context::Get()->GetFontMapper();
          // Only the advance comes from the fallback font. The record keeps glyph index 0, because
          // an index from one font means nothing in another.
          adv = mapper ? mapper->FindFontForChar(r.charCode) : nullptr;
          g = adv ? adv->GetGlyphIndex(r.charCode) : 0;
        }
        // Advances are in thousandths of the font size: 500 at size 12 moves the pen by 6. With no
        // font for the character, it moves by half the size.
        pen += adv ? adv->GetGlyphAdvance(g) * size / 1000.0f : size * 0.5f;
      }
      return out;
    }
    // Refused instead of ignored, so that a scene does not appear to move its characters when
    // nothing would change.
    if (Has("at")) Fail("at", "'at' places \"text\"; each of \"chars\" has its own x and y");
    // With neither "text" nor "chars" present, this is where the call fails, as a missing "chars".
    const json& list = Get("chars");
    if (!list.is_array()) Fail("chars", "expected an array of {c, x, y, m, glyph}");
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i].is_object()) Fail("chars", "expected objects {c, x, y, m, glyph}");
      Args c = Sub(list[i], "chars[" + std::to_string(i) + "]");
      c.Allow({"c", "x", "y", "m", "glyph"});
      uint32_t code = 0;
      const json& cv = c.Get("c");
      if (cv.is_string()) {
        CCA_WString w = CCA_WString::FromUTF8(cv.get<std::string>().c_str());
        // An empty string and "AB" both fail here, so that one record stands for one character.
        if (w.GetLength() != 1) c.Fail("c", "expected one character");
        code = static_cast<uint32_t>(w.c_str()[0]);
      } else if (cv.is_number()) {
        code = c.Uint32("c");
      } else {
        c.Fail("c", "expected a character or a code");
      }
      // A character's own "m" replaces "charMatrix"; the two are not multiplied.
      std::vector<double> cm = c.Has("m") ? c.Numbers("m", 4) : m;
      record(code, static_cast<float>(c.Number("x", 0)), static_cast<float>(c.Number("y", 0)), cm);
      // Overrides the index that the record got from the font. out.back() is the record just
      // added.
      if (c.Has("glyph")) out.back().glyphIndex = c.Uint32("glyph");
    }
    return out;
  }

 private:
  const json& m_obj;
  std::string m_where;
  SceneContext& m_ctx;
};

// The arguments the text calls share.
struct TextCall {
  // The order matters: the character layout needs the font and the size, so these are read first.
  // Any of these reads may throw, and that happens before the device is called.
  explicit TextCall(const Args& a) {
    font = a.Font("font");
    size = static_cast<float>(a.Number("size"));
    chars = a.Chars(font, size);
    hasMatrix = a.Matrix("matrix", matrix);
    hasState = a.State("state", state);
  }
  int Count() const { return static_cast<int>(chars.size()); }
  // Null when the scene gave no matrix. The pointer leads into this object, as State() does, so
  // the TextCall must live until the device call returns.
  const CCA_Matrix* Matrix() const { return hasMatrix ? &matrix : nullptr; }
  const CCA_GraphState* State() const { return hasState ? &state : nullptr; }
  // Borrowed from the scene context, which keeps it for the whole replay.
  CCA_Font* font;
  float size;
  std::vector<CA_CharInfo> chars;
  CCA_Matrix matrix;
  bool hasMatrix;
  CCA_GraphState state;
  bool hasState;
};

// Why a stretch into `r` fails, when it is the size: the device stretches to
// at most CCA_Dib::kMaxSide a side.
std::string StretchTooLarge(const CCA_Rect& r) {
  // Widened before subtracting, since the edges may lie as far apart as -2147483647 and
  // 2147483647, which overflows an int. The absolute value covers rectangles given right to left:
  // [100, 0, 0, 50] counts as 100 x 50.
  const int64_t w = std::llabs(static_cast<int64_t>(r.right) - r.left);
  const int64_t h = std::llabs(static_cast<int64_t>(r.bottom) - r.top);
  if (w <= CCA_Dib::kMaxSide && h <= CCA_Dib::kMaxSide) return std::string();
  return "the target rectangle is " + std::to_string(w) + "x" + std::to_string(h) + " pixels; the device stretches to at most " +
         std::to_string(CCA_Dib::kMaxSide) + " a side";
}

// Why a transform of a bitmap fails, when it is the size of its image.
std::string TransformTooLarge(const CCA_Dib& dib, const CCA_Matrix* m) {
  // The bitmap's own rectangle, mapped by the matrix if there is one. Without a matrix the size is
  // that of the bitmap.
  CCA_GRect box(0, 0, static_cast<float>(dib.m_nWidth), static_cast<float>(dib.m_nHeight));
  if (m) m->TransformRect(box);
  // Rounded outward to whole pixels: a box from 0.5 to 10.2 covers pixels 0 to 11, so it is 11
  // wide.
  const double w = std::ceil(box.right) - std::floor(box.left), h = std::ceil(box.bottom) - std::floor(box.top);
  // An overflow in the transform shows up as an infinite or NaN size and has to count as too
  // large, hence the tests before the comparisons.
  if (std::isfinite(w) && std::isfinite(h) && w <= CCA_Dib::kMaxSide && h <= CCA_Dib::kMaxSide) return std::string();
  char size[64];
  std::snprintf(size, sizeof size, "%.0fx%.0f", w, h);
  return "the matrix maps the bitmap onto " + std::string(size) + " pixels; the device transforms to at most " +
         std::to_string(CCA_Dib::kMaxSide) + " a side";
}

// One operation: the fields its call object may have, and how to make the
// call. `why` gets the reason when the call returns 0 and the arguments
// show it; it stays empty where only the device knows (memory).
using Handler = std::function<int(ICA_Device&, const Args&, std::string& why)>;
// PlayScene passes `fields` to Args::Allow before `run`, so a field that the handler reads but the
// list lacks would be refused as unknown. Add it to both, and to SceneHelp.
struct CallSpec {
  std::vector<const char*> fields;
  Handler run;
};

// "blend" must stay last: DrawTextPath takes this list without its final entry.
const std::vector<const char*> kTextFields = {"font",   "size",  "text",   "at",     "chars",    "charMatrix", "matrix",
                                              "weight", "italic", "state", "fill", "stroke", "fillMode", "blend"};

// Built on the first call and kept, so looking up an operation does not rebuild the table.
// Handlers return the device's result, where 0 means failure; PlayScene does the reporting.
const std::map<std::string, CallSpec>& Calls() {
  static const std::map<std::string, CallSpec> calls = {
      {"FillRect",
       {{"rect", "color"},
        [](ICA_Device& d, const Args& a, std::string&) {
          CCA_Rect r = a.Rect("rect");
          // Arguments are evaluated before the call is made, here and in the other handlers, so a
          // bad colour throws while the device has not yet been asked to draw.
          return d.FillRect(&r, a.Color("color"));
        }}},
      {"SetPixel",
       {{"point", "color"},
        [](ICA_Device& d, const Args& a, std::string&) { return d.SetPixel(a.Point("point"), a.Color("color")); }}},
      {"DrawPath",
       {{"path", "matrix", "state", "fill", "stroke", "fillMode", "blend", "isText"},
        [](ICA_Device& d, const Args& a, std::string& why) {
          PathPtr path(a.Path("path"));
          CCA_Matrix m;
          bool hasMatrix = a.Matrix("matrix", m);
          CCA_GraphState state;
          bool hasState = a.State("state", state);
          CA_BlendMode blend = a.Blend("blend");
          // Missing colours are 0, which has zero alpha. A path without "fill" and "stroke" is
          // therefore passed on with two fully transparent colours.
          int r = d.DrawPath(path.get(), hasMatrix ? &m : nullptr, hasState ? &state : nullptr, a.Color("fill", 0),
                             a.Color("stroke", 0), a.FillMode("fillMode"), blend, a.Int("isText", 0));
          if (!r && blend != CA_BLEND_NORMAL && d.GetClipBox().IsEmpty())
            why = "the clip is empty, and a blend mode draws through a bitmap of the clip box";
          return r;
        }}},
      {"DrawLine",
       {{"from", "to", "color"},
        [](ICA_Device& d, const Args& a, std::string&) {
          return d.DrawLine(a.GPoint("from"), a.GPoint("to"), a.Color("color"));
        }}},
      {"SaveState",
       {{},
        [](ICA_Device& d, const Args&, std::string&) {
          // There is no result to pass on, so the handler returns 1; a 0 would be counted as a
          // failed call.
          d.SaveState();
          return 1;
        }}},
      {"RestoreState",
       {{},
        [](ICA_Device& d, const Args&, std::string&) {
          d.RestoreState();
          return 1;
        }}},
      {"SetClip_Rect",
       {{"rect"},
        [](ICA_Device& d, const Args& a, std::string&) {
          CCA_GRect r = a.GRect("rect");
          return d.SetClip_Rect(&r);
        }}},
      {"SetClip_PathFill",
       {{"path", "matrix", "fillMode"},
        [](ICA_Device& d, const Args& a, std::string&) {
          PathPtr path(a.Path("path"));
          CCA_Matrix m;
          bool hasMatrix = a.Matrix("matrix", m);
          return d.SetClip_PathFill(path.get(), hasMatrix ? &m : nullptr, a.FillMode("fillMode"));
        }}},
      {"SetClip_PathStroke",
       {{"path", "matrix", "state"},
        [](ICA_Device& d, const Args& a, std::string&) {
          PathPtr path(a.Path("path"));
          CCA_Matrix m;
          bool hasMatrix = a.Matrix("matrix", m);
          CCA_GraphState state;
          bool hasState = a.State("state", state);
          return d.SetClip_PathStroke(path.get(), hasMatrix ? &m : nullptr, hasState ? &state : nullptr);
        }}},
      {"SetClipRegion",
       {{"rect", "unions"},
        [](ICA_Device& d, const Args& a, std::string& why) {
          // A region from CreateRegion, widened by the listed path unions,
          // then intersected with the clip.
          std::unique_ptr<CCA_Region> region(d.CreateRegion(a.Rect("rect")));
          // Tested before the unions, which are added through this pointer. The reason goes to
          // `why`, as the device's 0 would otherwise carry no explanation.
          if (!region) {
            why = "CreateRegion made no region";
            return 0;
          }
          if (a.Has("unions")) {
            const json& list = a.Get("unions");
            if (!list.is_array()) a.Fail("unions", "expected an array of {fill|stroke, matrix, ...}");
            for (size_t i = 0; i < list.size(); ++i) {
              if (!list[i].is_object()) a.Fail("unions", "expected objects {fill|stroke, matrix, ...}");
              Args u = a.Sub(list[i], "unions[" + std::to_string(i) + "]");
              u.Allow({"fill", "stroke", "matrix", "clipRect", "fillMode", "state"});
              u.NotBoth("fill", "stroke");
              // Together with NotBoth this leaves exactly one of the two paths, so the else branch
              // below can read "stroke" without testing for it.
              if (!u.Has("fill") && !u.Has("stroke")) u.Fail("fill", "missing: a union has a 'fill' or a 'stroke' path");
              CCA_Matrix m;
              bool hasMatrix = u.Matrix("matrix", m);
              CCA_GRect clip;
              bool hasClip = u.Has("clipRect");
              if (hasClip) clip = u.GRect("clipRect");
              if (u.Has("fill")) {
                // The field list is shared by both kinds of union, so Allow cannot catch a field
                // that belongs to the other kind. It is refused here instead of being ignored.
                if (u.Has("state")) u.Fail("state", "a stroke state belongs to a 'stroke' union");
                PathPtr path(u.Path("fill"));
                region->UnionPathFill(path.get(), hasMatrix ? &m : nullptr, hasClip ? &clip : nullptr,
                                      u.FillMode("fillMode"));
              } else {
                if (u.Has("fillMode")) u.Fail("fillMode", "a fill mode belongs to a 'fill' union");
                PathPtr path(u.Path("stroke"));
                CCA_GraphState state;
                bool hasState = u.State("state", state);
                region->UnionPathStroke(path.get(), hasMatrix ? &m : nullptr, hasState ? &state : nullptr,
                                        hasClip ? &clip : nullptr);
              }
            }
          }
          // Applied once, after all unions have been added. The unique_ptr still owns the region
          // and frees it after the call.
          return d.SetClipRegion(region.get());
        }}},
      {"SetDIBits",
       {{"bitmap", "point", "blend"},
        [](ICA_Device& d, const Args& a, std::string&) {
          DibPtr dib(a.Bitmap("bitmap", CA_DIB_ARGB32));
          return d.SetDIBits(dib.get(), a.Point("point"), a.Blend("blend"));
        }}},
      {"StretchDIBits",
       {{"bitmap", "rect", "blend"},
        [](ICA_Device& d, const Args& a, std::string& why) {
          DibPtr dib(a.Bitmap("bitmap", CA_DIB_ARGB32));
          CCA_Rect r = a.Rect("rect");
          // The device gets a pointer to r that it could write through. The copy keeps the
          // rectangle as the scene gave it, so that the message shows the size asked for.
          const CCA_Rect asked = r;
          int result = d.StretchDIBits(dib.get(), &r, a.Blend("blend"));
          if (!result) why = StretchTooLarge(asked);
          return result;
        }}},
      {"SetBitMask",
       {{"mask", "color", "point"},
        [](ICA_Device& d, const Args& a, std::string&) {
          DibPtr mask(a.Bitmap("mask", CA_DIB_8BPP_MASK));
          return d.SetBitMask(mask.get(), a.Color("color"), a.Point("point"));
        }}},
      {"StretchBitMask",
       {{"mask", "color", "rect"},
        [](ICA_Device& d, const Args& a, std::string& why) {
          DibPtr mask(a.Bitmap("mask", CA_DIB_8BPP_MASK));
          CCA_Rect r = a.Rect("rect");
          const CCA_Rect asked = r;
          int result = d.StretchBitMask(mask.get(), a.Color("color"), &r);
          if (!result) why = StretchTooLarge(asked);
          return result;
        }}},
      {"TransformDib",
       {{"bitmap", "matrix", "blend"},
        [](ICA_Device& d, const Args& a, std::string& why) {
          DibPtr dib(a.Bitmap("bitmap", CA_DIB_ARGB32));
          CCA_Matrix m;
          bool hasMatrix = a.Matrix("matrix", m);
          int result = d.TransformDib(dib.get(), hasMatrix ? &m : nullptr, a.Blend("blend"));
          // Worked out only after a failure, and left empty when the size is within the limit,
          // since the cause then lies elsewhere.
          if (!result) why = TransformTooLarge(*dib, hasMatrix ? &m : nullptr);
          return result;
        }}},
      {"TransformMask",
       {{"mask", "color", "matrix"},
        [](ICA_Device& d, const Args& a, std::string& why) {
          DibPtr mask(a.Bitmap("mask", CA_DIB_8BPP_MASK));
          CCA_Matrix m;
          bool hasMatrix = a.Matrix("matrix", m);
          int result = d.TransformMask(mask.get(), a.Color("color"), hasMatrix ? &m : nullptr);
          if (!result) why = TransformTooLarge(*mask, hasMatrix ? &m : nullptr);
          return result;
        }}},
      {"DrawNormalText",
       {kTextFields,
        [](ICA_Device& d, const Args& a, std::string&) {
          // Reads the fields common to the text calls. The rest are read in the device call
          // itself, where a missing "fill" means opaque black and a missing "stroke" a transparent
          // colour.
          TextCall t(a);
          return d.DrawNormalText(t.Count(), t.chars.data(), t.font, t.size, t.Matrix(), a.Int("weight", 0),
                                  a.Int("italic", 0), t.State(), a.Color("fill", 0xFF000000), a.Color("stroke", 0),
                                  a.FillMode("fillMode"), a.Blend("blend"));
        }}},
      {"DrawTextPath",
       {std::vector<const char*>(kTextFields.begin(), kTextFields.end() - 1),  // no blend
        [](ICA_Device& d, const Args& a, std::string&) {
          TextCall t(a);
          return d.DrawTextPath(t.Count(), t.chars.data(), t.font, t.size, t.Matrix(), a.Int("weight", 0),
                                a.Int("italic", 0), t.State(), a.Color("fill", 0xFF000000), a.Color("stroke", 0),
                                a.FillMode("fillMode"));
        }}},
      {"DrawTextString",
       {{"font", "size", "text", "matrix", "color"},
        [](ICA_Device& d, const Args& a, std::string& why) {
          // This call takes the string itself instead of laid-out records, so it has no "at": a
          // scene places the text with the last two numbers of "matrix".
          CCA_Font* font = a.Font("font");
          CCA_WString text = CCA_WString::FromUTF8(a.String("text").c_str());
          CCA_Matrix m;
          bool hasMatrix = a.Matrix("matrix", m);
          int result = d.DrawTextString(text.c_str(), text.GetLength(), font, static_cast<float>(a.Number("size")),
                                        hasMatrix ? &m : nullptr, a.Color("color", 0xFF000000));
          if (!result && text.GetLength() == 0) why = "the text is empty";
          return result;
        }}},
      {"SetClip_Text",
       {{"font", "size", "text", "at", "chars", "charMatrix", "matrix", "weight", "italic"},
        [](ICA_Device& d, const Args& a, std::string&) {
          // "state" is not among this call's fields, so the shared reader finds none and no stroke
          // state takes part in the clip.
          TextCall t(a);
          return d.SetClip_Text(t.Count(), t.chars.data(), t.font, t.size, t.Matrix(), a.Int("weight", 0),
                                a.Int("italic", 0));
        }}},
  };
  return calls;
}

}  // namespace

// Checks the top-level fields and returns the size, format and background, with SceneSetup's own
// values where a field is absent. "calls" is allowed here but not examined; that is left to
// PlayScene.
SceneSetup ReadSceneSetup(const json& scene) {
  if (!scene.is_object()) throw SceneError("scene: expected a JSON object with \"calls\"");
  // An empty context is enough because only numbers and a colour are read; no font, file or
  // message is involved.
  SceneContext ctx;
  Args a(scene, "scene", ctx);
  a.Allow({"width", "height", "format", "background", "calls"});
  SceneSetup s;
  s.width = a.Int("width", s.width);
  s.height = a.Int("height", s.height);
  int format = a.Int("format", s.format);
  if (format < 1 || format > 7) a.Fail("format", "expected a format 1..7");
  s.format = static_cast<CA_DibFormat>(format);
  s.background = a.Color("background", s.background);
  // Each side is tested first so that the error names the right field. The area test below then
  // catches pairs such as 10000 x 7000, whose 70000000 pixels exceed 67108864 although both sides
  // are allowed; it is reported under "width".
  if (s.width <= 0 || s.width > CCA_Dib::kMaxSide) a.Fail("width", "expected 1..65535");
  if (s.height <= 0 || s.height > CCA_Dib::kMaxSide) a.Fail("height", "expected 1..65535");
  const std::string tooLarge = ImageSizeError(s.width, s.height);
  if (!tooLarge.empty()) a.Fail("width", tooLarge);
  return s;
}

// The single target has an empty name, so its messages carry no " on ..." part.
int PlayScene(const json& scene, ICA_Device& device, const std::string& baseDir, const PlayReport& report) {
  return PlayScene(scene, std::vector<PlayTarget>{{&device, std::string()}}, baseDir, report);
}

// Returns how many calls failed on at least one target. Calls are checked as they are reached, not
// in advance: a SceneError in calls[5] comes after calls 0 to 4 have been drawn.
int PlayScene(const json& scene, const std::vector<PlayTarget>& targets, const std::string& baseDir,
              const PlayReport& report) {
  // One context serves all targets, so they share the fonts, which are freed when the replay
  // returns or throws.
  SceneContext ctx;
  ctx.baseDir = baseDir;
  ctx.message = report.message ? report.message
                               : [](const std::string& m) { std::fprintf(stderr, "dazo-render: %s\n", m.c_str()); };
  auto calls = scene.find("calls");
  // Other top-level fields are not looked at here; a caller that wants them checked runs
  // ReadSceneSetup on the same scene.
  if (calls == scene.end() || !calls->is_array()) throw SceneError("scene: field 'calls': expected an array");
  int failed = 0;
  for (size_t i = 0; i < calls->size(); ++i) {
    const json& obj = (*calls)[i];
    std::string where = "calls[" + std::to_string(i) + "]";
    // The order of the tests matters: indexing a constant JSON object with a key that it lacks is
    // not allowed, so contains() has to come before obj["call"].
    if (!obj.is_object() || !obj.contains("call") || !obj["call"].is_string())
      throw SceneError(where + ": field 'call': expected the name of a device operation");
    std::string name = obj["call"].get<std::string>();
    where += " (" + name + ")";
    // The name must match the table exactly, including case. From here on it is part of the
    // location in each message, as in "calls[3] (FillRect)".
    auto it = Calls().find(name);
    if (it == Calls().end()) throw SceneError(where + ": field 'call': unknown operation");
    Args args(obj, where, ctx);
    args.Allow(it->second.fields, true);
    // Each device reads the arguments afresh (paths and bitmaps are made
    // per call); a bad field throws on the first, before anything is drawn.
    bool callFailed = false;
    // A failure on one target does not stop the others, so the devices stay in step from call to
    // call.
    for (const PlayTarget& target : targets) {
      std::string why;
      if (it->second.run(*target.device, args, why) != 0) continue;
      callFailed = true;
      // The target is named only when there are several to tell apart and this one has a name.
      std::string on = targets.size() > 1 && !target.name.empty() ? " on " + target.name : std::string();
      ctx.message(where + " returned 0" + on + (why.empty() ? std::string() : ": " + why));
    }
    // Counts the call once, however many targets failed: a call that fails on two of three gives
    // two messages and adds one.
    if (callFailed) ++failed;
    // Both hooks run for failed calls too. afterCall gets the index from 0, while progress gets
    // the number done, so it ends at the total.
    if (report.afterCall) report.afterCall(i, name);
    if (report.progress) report.progress(i + 1, calls->size());
  }
  // Unbalanced SaveState calls are harmless: the device releases its stack.
  return failed;
}

std::string SceneHelp() {
  std::string blends;
  // The blend names come from the array, so this part of the help follows it. The rest of the text
  // is written by hand and has to be changed together with Calls() and the readers in Args.
  for (size_t i = 0; i < sizeof(kBlendNames) / sizeof(kBlendNames[0]); ++i)
    blends += (i ? ", " : "") + std::string(kBlendNames[i]);
  return R"(Scene format (JSON):
  { "width": 800, "height": 600, "format": 7, "background": "#FFFFFFFF", "calls": [ ... ] }
  width x height at most 67108864 pixels (8192 x 8192), each side 1..65535.
Each call is an object {"call": NAME, ...arguments}; any other field is an error:
  FillRect        rect [l,t,r,b], color
  SetPixel        point [x,y], color
  DrawPath        path "SVG data", matrix?, state?, fill?, stroke?, fillMode?, blend?, isText?
  DrawLine        from [x,y], to [x,y], color
  SaveState, RestoreState
  SetClip_Rect    rect [l,t,r,b] (floats)
  SetClip_PathFill   path, matrix?, fillMode?
  SetClip_PathStroke path, matrix?, state?
  SetClipRegion   rect [l,t,r,b], unions? [{fill: path, fillMode?, matrix?, clipRect?}
                                           | {stroke: path, state?, matrix?, clipRect?}]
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
  numbers   finite, within single precision (about 3.4e38)
  color     "#AARRGGBB" or "#RRGGBB"
  path      SVG path data: M L H V C S Q T A Z, absolute and relative
  matrix    [a, b, c, d, e, f]: (x, y) -> (a x + c y + e, b x + d y + f)
  state     {width, cap: butt|round|square, join: miter|round|bevel, miterLimit, dash: [..], dashPhase}
  fillMode  winding | evenodd (or 0 / 1)
  bitmap    {"pattern": photo|gradient|checker|rings|disc|stripes, width, height, format}
            or {"png": "file beside the scene", format}; at most 67108864 pixels
  font      {"family": "DejaVu Sans"} (through fontconfig; a family that is not installed is
            drawn in fontconfig's substitute, with a warning) or {"file": "font file beside the scene"}
  chars     [{"c": "A" or a code, "x", "y", "m": [a, b, c, d], "glyph"?: 0..4294967295}]
            (glyph 4294967295 is no glyph)
  blend     )" + blends + " (or 0..30)\n";
}
