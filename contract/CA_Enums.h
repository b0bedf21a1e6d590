// Enumerations shared by the base library and the devices. Every one has the
// fixed underlying type int, so any int cast to it is well defined; readers
// treat unknown values as the documented default.
#pragma once

enum CA_DibFormat : int {
  CA_DIB_1BPP_PAL = 1,   // 1 bit, paletted
  CA_DIB_1BPP_MASK = 2,  // 1 bit, mask
  CA_DIB_8BPP_MASK = 3,  // 8-bit coverage mask
  CA_DIB_8BPP_PAL = 4,   // 8 bit, paletted
  CA_DIB_RGB24 = 5,      // bytes B, G, R
  CA_DIB_RGB32 = 6,      // bytes B, G, R, X (X carries no colour)
  CA_DIB_ARGB32 = 7      // bytes B, G, R, A, straight alpha
};

enum CA_FillMode : int { CA_FILL_WINDING = 0, CA_FILL_EVENODD = 1 };  // any nonzero value is even-odd
enum CA_LineCap : int { CA_CAP_BUTT = 0, CA_CAP_ROUND = 1, CA_CAP_SQUARE = 2 };
enum CA_LineJoin : int { CA_JOIN_MITER = 0, CA_JOIN_ROUND = 1, CA_JOIN_BEVEL = 2 };

enum CA_BlendMode : int {
  CA_BLEND_NORMAL = 0,
  CA_BLEND_CLEAR,
  CA_BLEND_SRC,
  CA_BLEND_DST,
  CA_BLEND_SRC_OVER,
  CA_BLEND_DST_OVER,
  CA_BLEND_SRC_IN,
  CA_BLEND_DST_IN,
  CA_BLEND_SRC_OUT,
  CA_BLEND_DST_OUT,
  CA_BLEND_SRC_ATOP,
  CA_BLEND_DST_ATOP,
  CA_BLEND_XOR,
  CA_BLEND_PLUS,
  CA_BLEND_MINUS,
  CA_BLEND_MULTIPLY /* 15 */,
  CA_BLEND_SCREEN,
  CA_BLEND_OVERLAY,
  CA_BLEND_DARKEN,
  CA_BLEND_LIGHTEN,
  CA_BLEND_COLOR_DODGE /* 20 */,
  CA_BLEND_COLOR_BURN,
  CA_BLEND_HARD_LIGHT,
  CA_BLEND_SOFT_LIGHT,
  CA_BLEND_DIFFERENCE,
  CA_BLEND_EXCLUSION /* 25 */,
  CA_BLEND_CONTRAST,
  CA_BLEND_CHANNEL_AND,
  CA_BLEND_CHANNEL_OR,
  CA_BLEND_CHANNEL_XOR,
  CA_BLEND_HSB = 30
};

// Path point types (flags & 0xFF00) and the close bit (in the low byte).
enum {
  CA_PATH_MOVETO = 0x0100,
  CA_PATH_LINETO = 0x0200,
  CA_PATH_QUADTO = 0x0400,
  CA_PATH_CUBICTO = 0x0800,
  CA_PATH_ARCTO = 0x1000,
  CA_PATH_CLOSE = 0x0002
};
