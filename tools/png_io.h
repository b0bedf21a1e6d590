// PNG files <-> bitmaps.
#pragma once

#include <string>

#include "contract/CCA_Dib.h"

// Writes any bitmap format: 7 as RGBA, 5/6 as RGB, masks and paletted
// bitmaps through their colour words (masks as grey coverage). Returns an
// empty string or the error, with the system's reason ("No space left on
// device").
//
// A regular file (new or existing) is written to a temporary file beside it
// that is renamed over the name only once every byte has been written and
// the file closed: a failed write leaves the name as it was and no partial
// file. A name that is not a regular file (a device such as /dev/stdout, a
// pipe) is written in place, every write and the close checked.
std::string WritePng(const CCA_Dib& dib, const std::string& file);
// Reads a PNG into a new format-7 bitmap (straight alpha). Null on failure,
// with the reason in `error`. The header is read first: an image beyond
// kMaxImagePixels (image_limits.h) is refused before anything is allocated
// for its pixels.
CCA_Dib* ReadPng(const std::string& file, std::string& error);
