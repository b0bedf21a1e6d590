// PNG files <-> bitmaps.
#pragma once

#include <string>

#include "contract/CCA_Dib.h"

// Writes any bitmap format: 7 as RGBA, 5/6 as RGB, masks and paletted
// bitmaps through their colour words (masks as grey coverage). Returns an
// empty string or the error.
std::string WritePng(const CCA_Dib& dib, const std::string& file);
// Reads a PNG into a new format-7 bitmap (straight alpha). Null on failure,
// with the reason in `error`.
CCA_Dib* ReadPng(const std::string& file, std::string& error);
