// Registration of the benchmark families of dazo_bench.
#pragma once

#include <string>

namespace dazo_bench {

// FillRect of a 4096 x 4096 bitmap beside memset and Cairo.
void RegisterFillRectBenchmarks();
// The path scenes for every engine. dumpDir, when not empty, receives a PNG
// of each engine's canvas after its first batch.
void RegisterPathBenchmarks(const std::string& dumpDir);

}  // namespace dazo_bench
