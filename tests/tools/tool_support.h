// Helpers of the dazo-render tests: the tool run as a process, and PNG files
// made byte by byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ToolRun {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
  std::string out, err;
};

// Runs dazo-render with `args` in folder `dir`, standard input closed,
// standard output and error captured. `child`, when given, runs in the child
// process before exec (resource limits).
ToolRun RunTool(const std::vector<std::string>& args, const std::string& dir,
                const std::function<void()>& child = nullptr);

// A fresh folder under the test temporary folder, named after `name` and
// this process (builds run their suites side by side).
std::string ScratchDir(const std::string& name);

// A complete PNG of 74 bytes (signature, IHDR, a one-row IDAT, IEND, each
// chunk with its CRC) whose header claims width x height RGBA pixels.
std::string TinyPngClaiming(uint32_t width, uint32_t height);
