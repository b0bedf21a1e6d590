// Internals of CCA_FTFont that the tests reach: the outline cache and the
// name-table text decoder. No FreeType type appears here, so that includers
// need not see FreeType.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/CCA_FTFont.h"
#include "contract/CCA_String.h"

// Outlines kept per font. A page of Latin text touches a few dozen glyphs
// and a page of CJK text a few hundred; at roughly 1 to 3 KB per outline
// this bounds a font's cache to a few megabytes.
constexpr size_t kFTFontOutlineCacheCapacity = 1024;

struct CA_FTFontAccess {
  static size_t CachedOutlines(const CCA_FTFont& font);
  // Drops outlines beyond the new capacity (least recently used first).
  static void SetCacheCapacity(CCA_FTFont& font, size_t capacity);
};

namespace dazo {

// UTF-16 big-endian text as name tables store it. An odd trailing byte is
// ignored; an unpaired surrogate becomes U+FFFD.
CCA_WString DecodeUTF16BE(const uint8_t* bytes, size_t length);

}  // namespace dazo
