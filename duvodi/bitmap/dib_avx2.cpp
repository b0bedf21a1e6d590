// AVX2 forms of the constant-alpha source-over rows for formats 6 and 7 (a
// translucent fill of a whole page is bound by these arithmetic steps, not
// by memory, at SSE2's eight bytes a step): the template of
// dib_const_rows_p.h at the 32-byte width. Built with -mavx2 and chosen at
// run time by dazo::BlendConstRow6Best / dazo::BlendConstRow7Best (dib_sse2.cpp)
// where common/cpu.h reports AVX2; each must equal dazo::DibConstRowScalar bit
// for bit.
#include <cstdint>

#include "dib_p.h"

#if defined(DAZO_DIB_HAVE_AVX2) && defined(__AVX2__)

#include "dib_const_rows_p.h"

void dazo::BlendConstRow6Avx2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  dazo::ConstRow6<dazo::Avx2>(dst, count, color, e);
}

void dazo::BlendConstRow7Avx2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  dazo::ConstRow7<dazo::Avx2>(dst, count, color, e);
}

#endif
