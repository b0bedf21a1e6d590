/*
 * Supplies CCA_Font's do-nothing defaults, which CCA_FTFont replaces with real answers, and hands
 * out the one shared CCA_Context.
 */
#include "contract/CCA_Font.h"
#include "contract/CCA_Path.h"

CCA_Font::CCA_Font() = default;
CCA_Font::~CCA_Font() = default;
CCA_String CCA_Font::GetFamilyName() const { return CCA_String(); }
CCA_WString CCA_Font::GetLocalFamilyName(int) const { return CCA_WString(); }
unsigned int CCA_Font::GetGlyphIndex(unsigned int) { return 0; }
int CCA_Font::GetGlyphAdvance(unsigned int) { return 0; }
CCA_Path* CCA_Font::GetGlyphOutline(unsigned int, int, int) { return nullptr; }

ICA_FontMapper::~ICA_FontMapper() = default;

CCA_Context* CCA_Context::Get() {
  // Built on first use; the function-local static is thread-safe in C++11.
  static CCA_Context context;
  // The static owns the object, so callers must not delete this pointer.
  return &context;
}
