// Registration of the benchmark families of dazo_bench.
#pragma once

#include <string>

namespace dazo_bench {

// FillRect of a 4096 x 4096 bitmap beside memset and Cairo.
void RegisterFillRectBenchmarks();
// The path scenes for every engine. dumpDir, when not empty, receives a PNG
// of each engine's canvas after its first batch.
void RegisterPathBenchmarks(const std::string& dumpDir);
// TransformDib and StretchDIBits of a large picture beside Cairo (two
// filters) and Qt; dumpDir as above.
void RegisterImageBenchmarks(const std::string& dumpDir);
// DrawNormalText of 2,000 glyphs at 12 and 48 px beside Cairo and Qt.
void RegisterTextBenchmarks(const std::string& dumpDir);
// FillArcMultiply: 500 small arc ellipses in multiply on a 4000 x 4000
// device beside AGG and Cairo, and ours in normal mode; dumpDir as above.
void RegisterArcBenchmarks(const std::string& dumpDir);
// The text scenes' fonts: family and file, for the run's context.
std::string TextFontDescription();
// The family the Qt device names for its Qt-text runs, what Qt resolves it
// to, and whether that is the file the outline runs use.
std::string QtTextFontDescription();

}  // namespace dazo_bench
