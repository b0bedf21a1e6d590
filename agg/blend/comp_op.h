// The raster device's compositing table: 29 operators on one 32-bit pixel
// (bytes B, G, R, A) with a premultiplied source, the blend-mode mapping onto
// it, and the row adaptor that SetDIBits and StretchDIBits blend bitmaps
// with.
//
// Entries 0 to 24 are the installed AGG's operators, called as AGG defines
// them (its floating-point forms). 25 is our integer contrast operator (the
// installed AGG leaves its own disabled), 26 to 28 are our channel
// operators. The table is ours rather than AGG's comp_op_table_rgba, whose
// order differs after exclusion.
#pragma once

#include <cstdint>

// pixel (B, G, R, A), source red, green, blue premultiplied by alpha, source
// alpha, cover; all 0..255. Rewrites the pixel in place.
typedef void (*CompOpFunc)(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover);

extern const CompOpFunc CompOpTable[30];  // 29 operators and a null end

// Index into CompOpTable for a CA_BlendMode: 1..29 give mode - 1, 30 (HSB)
// gives 14 (multiply), every other value 3 (source-over).
int BlendModeToCompOp(int mode);

// Blends `count` source pixels (B,G,R,A bytes, straight alpha; srcFormat 6 or 7) into `count`
// destination pixels (dstFormat 6 or 7) through table entry `index`, with per-pixel mask bytes
// (may be null), walking backwards when dst > src (overlapping rows).
//
// A format-6 pixel's fourth byte reads as alpha 255 and is written as 255.
// Format-7 destination pixels are premultiplied for the operator and returned
// to straight alpha after it. A mask byte m mixes the stored result with the
// unchanged pixel: floor((old * (255 - m) + new * m) / 255) per byte. Other
// formats, a count below 1 or an index outside 0..28 change nothing.
// The result is, bit for bit, that of calling the table entry pixel by
// pixel; entries 0 to 24 run through whole-row functions instead.
//
// `cache`, when given, carries lookup tables from row to row: a caller that
// blends many rows of one bitmap keeps one for all of them (runs of one
// source colour over opaque pixels then cost a lookup per byte). It may be
// null; it never changes a result.
namespace dazo {
struct SolidRunCache;
}
void BlendRowWithCompOp(uint8_t* dst, int dstFormat, const uint8_t* src, int srcFormat, int count, int index,
                        const uint8_t* mask, dazo::SolidRunCache* cache = nullptr);

// Our own operators (table entries 25 to 28), with the table's signature.
// Contrast: each colour channel d is pushed away from half the destination
// alpha by a factor from the source channel, floor((d - da/2) *
// ((s - sa/2) * 2 + 255) / 256) + da/2, clamped to 0..da; alpha unchanged.
void comp_op_contrast(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover);
// Channel operators: only a fully opaque source (after cover scaling) on a
// fully opaque pixel changes anything, and then each colour byte becomes
// itself AND / OR / XOR the source's.
void comp_op_channel_and(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover);
void comp_op_channel_or(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover);
void comp_op_channel_xor(uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover);
