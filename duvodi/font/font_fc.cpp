#include "contract/CCA_FcFontMapper.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// U+4E2D, the first character of "Chinese": a face that holds it is taken
// to be a face for Chinese text.
const FcChar32 kChineseProbe = 0x4E2D;

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

bool IsScalarValue(unsigned int code) { return code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

bool AddCharSet(FcPattern* pattern, FcChar32 code) {
  FcCharSet* set = FcCharSetCreate();
  if (!set) return false;
  // The pattern takes its own reference.
  bool ok = FcCharSetAddChar(set, code) && FcPatternAddCharSet(pattern, FC_CHARSET, set);
  FcCharSetDestroy(set);
  return ok;
}

bool Holds(FcPattern* font, FcChar32 code) {
  FcCharSet* set = nullptr;
  return FcPatternGetCharSet(font, FC_CHARSET, 0, &set) == FcResultMatch && set && FcCharSetHasChar(set, code);
}

bool FileOf(FcPattern* font, std::string* file, int* index) {
  FcChar8* name = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &name) != FcResultMatch || !name) return false;
  *file = reinterpret_cast<const char*>(name);
  if (FcPatternGetInteger(font, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
  return true;
}

// Outline fonts only: a bitmap face cannot give the device an outline.
void Prepare(FcConfig* config, FcPattern* pattern) {
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
}

}  // namespace

struct CCA_FcFontMapper::Impl {
  // Guards everything below, fontconfig calls included: fontconfig is
  // thread-safe itself, but the caches are filled from its answers.
  std::mutex mutex;
  // The configuration current when the mapper was made, held so that an
  // application replacing the current one does not pull it from under us.
  FcConfig* config = nullptr;
  // Every font the mapper has opened, by file and face index; a file that
  // failed to open is kept as null so that it is not tried again.
  std::map<std::pair<std::string, int>, std::unique_ptr<CCA_FTFont>> files;
  std::unordered_map<unsigned int, CCA_FTFont*> byCode;
  bool fallbackDone = false;
  bool secondDone = false;
  CCA_FTFont* fallback = nullptr;
  CCA_FTFont* second = nullptr;

  ~Impl() {
    files.clear();
    if (config) FcConfigDestroy(config);
  }

  CCA_FTFont* Open(FcPattern* font) {
    std::string file;
    int index = 0;
    if (!FileOf(font, &file, &index)) return nullptr;
    auto key = std::make_pair(file, index);
    auto it = files.find(key);
    if (it != files.end()) return it->second.get();
    CCA_FTFont* opened = CCA_FTFont::CreateFromFile(file.c_str(), index);
    files.emplace(std::move(key), std::unique_ptr<CCA_FTFont>(opened));
    return opened;
  }

  // A font that opens and, when code is not 0, whose character map really
  // has the code: fontconfig's cache may be older than a font file.
  CCA_FTFont* OpenHolding(FcPattern* font, FcChar32 code) {
    if (code && !Holds(font, code)) return nullptr;
    CCA_FTFont* f = Open(font);
    if (f && code && !f->GetGlyphIndex(code)) return nullptr;
    return f;
  }

  // The match for a fontconfig name ("sans-serif:lang=zh-cn"), when it holds
  // code (0: any match).
  CCA_FTFont* MatchName(const char* name, FcChar32 code) {
    if (!config) return nullptr;
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>(name)));
    if (!pattern) return nullptr;
    // With the code in the pattern as well, coverage outranks the language
    // in fontconfig's scoring, so a face for a neighbouring language that
    // holds the code beats one that only claims the language.
    if (code && !AddCharSet(pattern.get(), code)) return nullptr;
    Prepare(config, pattern.get());
    FcResult result;
    PatternPtr match(FcFontMatch(config, pattern.get(), &result));
    return match ? OpenHolding(match.get(), code) : nullptr;
  }

  CCA_FTFont* ForChar(FcChar32 code) {
    if (!config) return nullptr;
    PatternPtr pattern(FcPatternCreate());
    if (!pattern || !AddCharSet(pattern.get(), code)) return nullptr;
    // The device fills outlines in one colour: a colour (emoji) face comes
    // after every plain face that holds the code.
    FcPatternAddBool(pattern.get(), FC_COLOR, FcFalse);
    Prepare(config, pattern.get());
    FcResult result;
    PatternPtr match(FcFontMatch(config, pattern.get(), &result));
    if (match) {
      if (CCA_FTFont* f = OpenHolding(match.get(), code)) return f;
    }
    // The best match may lack the code (scalability and colour outrank
    // coverage) or fail to open: walk the whole ranking. Not trimmed, since
    // trimming drops faces whose coverage an earlier face already gives, and
    // that earlier face may be one that fails to open.
    FontSetPtr sorted(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
    if (!sorted) return nullptr;
    for (int i = 0; i < sorted->nfont; ++i) {
      if (CCA_FTFont* f = OpenHolding(sorted->fonts[i], code)) return f;
    }
    return nullptr;
  }
};

CCA_FcFontMapper::CCA_FcFontMapper() : m_pImpl(new Impl) { m_pImpl->config = FcConfigReference(nullptr); }

CCA_FcFontMapper::~CCA_FcFontMapper() { delete m_pImpl; }

CCA_Font* CCA_FcFontMapper::GetFallbackFont() {
  std::lock_guard<std::mutex> lock(m_pImpl->mutex);
  if (!m_pImpl->fallbackDone) {
    m_pImpl->fallback = m_pImpl->MatchName("sans-serif", 0);
    m_pImpl->fallbackDone = true;
  }
  return m_pImpl->fallback;
}

CCA_Font* CCA_FcFontMapper::GetSecondFallbackFont() {
  std::lock_guard<std::mutex> lock(m_pImpl->mutex);
  if (!m_pImpl->secondDone) {
    m_pImpl->second = m_pImpl->MatchName("sans-serif:lang=zh-cn", kChineseProbe);
    if (!m_pImpl->second) m_pImpl->second = m_pImpl->MatchName("serif", 0);
    m_pImpl->secondDone = true;
  }
  return m_pImpl->second;
}

CCA_Font* CCA_FcFontMapper::FindFontForChar(unsigned int charCode) {
  if (!IsScalarValue(charCode)) return nullptr;
  std::lock_guard<std::mutex> lock(m_pImpl->mutex);
  auto it = m_pImpl->byCode.find(charCode);
  if (it != m_pImpl->byCode.end()) return it->second;
  CCA_FTFont* font = m_pImpl->ForChar(charCode);
  m_pImpl->byCode.emplace(charCode, font);
  return font;
}

CCA_FTFont* CCA_FcFontMapper::OpenFamily(const char* family, int weight, int italic) {
  if (!family || !*family) return nullptr;
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return nullptr;
  // Added as a value, not parsed as a fontconfig name: family names may hold
  // characters ('-', ':') that the name syntax reads as separators.
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  const int w = weight <= 0 ? 400 : std::min(weight, 1000);
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(w));
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  Prepare(nullptr, pattern.get());
  FcResult result;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  std::string file;
  int index = 0;
  if (!match || !FileOf(match.get(), &file, &index)) return nullptr;
  return CCA_FTFont::CreateFromFile(file.c_str(), index);
}
