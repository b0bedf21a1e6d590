// An ICA_FontMapper over the system's fonts as fontconfig knows them.
//
//  - GetFallbackFont: fontconfig's match for "sans-serif".
//  - GetSecondFallbackFont: a face for Chinese text, the match for
//    "sans-serif:lang=zh-cn" that really holds U+4E2D; on a system without
//    one, the match for "serif".
//  - FindFontForChar: the best scalable face whose character set holds the
//    code.
// Answers are remembered per code, and each font file is opened once; the
// mapper owns every font it hands out and deletes them when it is
// destroyed. The mapper may be used from several threads at once. Install
// it with CCA_Context::Get()->SetFontMapper; the context does not own it.
#pragma once

#include "CA_Export.h"
#include "CCA_FTFont.h"
#include "CCA_Font.h"

class DUVODI_EXPORT CCA_FcFontMapper : public ICA_FontMapper {
 public:
  CCA_FcFontMapper();
  ~CCA_FcFontMapper() override;
  CCA_FcFontMapper(const CCA_FcFontMapper&) = delete;
  CCA_FcFontMapper& operator=(const CCA_FcFontMapper&) = delete;

  CCA_Font* GetFallbackFont() override;
  CCA_Font* GetSecondFallbackFont() override;
  // Null for a code no installed font holds, and for 0, surrogates and codes
  // above U+10FFFF.
  CCA_Font* FindFontForChar(unsigned int charCode) override;

  // Opens fontconfig's best match for a family name, weight (100..1000) and
  // italic flag; the caller owns (deletes) the font. The match may be a
  // substitute family (fontconfig's aliases, e.g. a metric-compatible face
  // for "Arial"): GetFamilyName tells which. Null for a null or empty name,
  // or when the matched file cannot be opened.
  static CCA_FTFont* OpenFamily(const char* family, int weight = 400, int italic = 0);

 private:
  struct Impl;
  Impl* m_pImpl;
};
