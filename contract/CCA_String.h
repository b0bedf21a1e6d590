// Narrow (UTF-8) and wide text owned by value.
#pragma once

#include <string>

#include "CA_Export.h"

// Equality compares the stored bytes exactly, without case folding or Unicode normalisation.
class DUVODI_EXPORT CCA_String {
 public:
  CCA_String(const char* s = "");
  CCA_String(const char* s, int length);
  int IsEmpty() const { return m_Str.empty(); }
  // The pointer belongs to this object and dies with it, so one taken from a temporary must not be
  // kept past the full expression.
  const char* c_str() const { return m_Str.c_str(); }
  // Counts bytes, not characters: U+4E2D alone gives 3 in UTF-8.
  int GetLength() const { return static_cast<int>(m_Str.size()); }
  bool operator==(const CCA_String& o) const { return m_Str == o.m_Str; }
  bool operator!=(const CCA_String& o) const { return m_Str != o.m_Str; }

 private:
  std::string m_Str;
};

class DUVODI_EXPORT CCA_WString {
 public:
  CCA_WString(const wchar_t* s = L"");
  CCA_WString(const wchar_t* s, int length);
  int IsEmpty() const { return m_Str.empty(); }
  const wchar_t* c_str() const { return m_Str.c_str(); }
  // Counts wchar_t units: U+1F600 gives 1 where wchar_t is 32 bits, 2 where it holds UTF-16.
  int GetLength() const { return static_cast<int>(m_Str.size()); }
  bool operator==(const CCA_WString& o) const { return m_Str == o.m_Str; }
  // UTF-8 from the wide text (code points above 0x10FFFF become U+FFFD).
  CCA_String ToUTF8() const;
  static CCA_WString FromUTF8(const char* s, int length = -1);

 private:
  std::wstring m_Str;
};
