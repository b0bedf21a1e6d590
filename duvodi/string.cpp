/*
 * String construction from raw pointers and conversion between wide strings and UTF-8. Both
 * directions substitute U+FFFD for input they reject and carry on, so a conversion does not fail
 * outright.
 */
#include "contract/CCA_String.h"

#include <cstdint>
#include <cwchar>

CCA_String::CCA_String(const char* s) : m_Str(s ? s : "") {}
CCA_String::CCA_String(const char* s, int length) {
  // A null pointer or a length of zero or less leaves the string empty. The explicit length keeps
  // embedded zero characters.
  if (s && length > 0) m_Str.assign(s, static_cast<size_t>(length));
}

CCA_WString::CCA_WString(const wchar_t* s) : m_Str(s ? s : L"") {}
CCA_WString::CCA_WString(const wchar_t* s, int length) {
  if (s && length > 0) m_Str.assign(s, static_cast<size_t>(length));
}

CCA_String CCA_WString::ToUTF8() const {
  std::string out;
  for (wchar_t wc : m_Str) {
    uint32_t c = static_cast<uint32_t>(wc);
    // Each wchar_t is taken as a whole code point, so surrogates are replaced one by one, not
    // paired.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Example: U+20AC gives 0xE2, 0x82, 0xAC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return CCA_String(out.c_str(), static_cast<int>(out.size()));
}

CCA_WString CCA_WString::FromUTF8(const char* s, int length) {
  if (!s) return CCA_WString();
  // A negative length means s is zero-terminated.
  size_t n = length < 0 ? std::char_traits<char>::length(s) : static_cast<size_t>(length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  std::wstring out;
  size_t i = 0;
  while (i < n) {
    unsigned char c0 = p[i];
    int extra;
    uint32_t cp;
    if (c0 < 0x80) { extra = 0; cp = c0; }
    else if ((c0 & 0xE0) == 0xC0) { extra = 1; cp = c0 & 0x1Fu; }
    else if ((c0 & 0xF0) == 0xE0) { extra = 2; cp = c0 & 0x0Fu; }
    else if ((c0 & 0xF8) == 0xF0) { extra = 3; cp = c0 & 0x07u; }
    else { out += static_cast<wchar_t>(0xFFFD); ++i; continue; }
    // The last continuation byte must lie inside the input; this also keeps the loop below from
    // reading past n.
    bool ok = i + static_cast<size_t>(extra) < n;
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char ck = p[i + static_cast<size_t>(k)];
      if ((ck & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (ck & 0x3Fu);
    }
    // Only the lead byte is skipped, so decoding resumes at the very next byte: a truncated 0xE2
    // 0x82 yields two U+FFFD, the second for the stray continuation byte.
    if (!ok) { out += static_cast<wchar_t>(0xFFFD); ++i; continue; }
    out += static_cast<wchar_t>(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return CCA_WString(out.c_str(), static_cast<int>(out.size()));
}
