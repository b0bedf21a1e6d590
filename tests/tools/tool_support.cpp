/*
 * Runs the dazo-render binary as a child process and hands back its exit status and captured
 * output, and builds a tiny PNG in memory whose header can claim any size. The output travels
 * through two files in the run's folder, which are read back and removed once the child has ended.
 * The PNG is put together chunk by chunk, each with its length and checksum.
 */
#include "tool_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // The subtraction turns the low bit into a mask, all ones for 1 and zero for 0, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void Be32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void Chunk(std::string& png, const char* type, const std::string& data) {
  Be32(png, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  png += body;
  Be32(png, Crc32(body));
}

}  // namespace

std::string ScratchDir(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / (name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

ToolRun RunTool(const std::vector<std::string>& args, const std::string& dir, const std::function<void()>& child) {
  const std::string outFile = dir + "/.stdout", errFile = dir + "/.stderr";
  ToolRun run;
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    // The output files are opened after this change of folder, so dir must be absolute; a relative
    // one would be looked up inside itself.
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (child) child();
    std::vector<char*> argv;
    std::string tool = DAZO_RENDER_PATH;
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers copied
    // from the test process, which could otherwise be flushed twice.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(outFile);
  run.err = Slurp(errFile);
  std::remove(outFile.c_str());
  std::remove(errFile.c_str());
  return run;
}

std::string TinyPngClaiming(uint32_t width, uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  Be32(ihdr, width);
  Be32(ihdr, height);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, adaptive filter, no interlace
  Chunk(png, "IHDR", ihdr);
  // A zlib stream of one stored block (a row's filter byte and four pixel
  // bytes, far from what the header claims) and a byte of padding.
  Chunk(png, "IDAT", std::string("\x78\x01\x01\x05\x00\xfa\xff\x00\x00\x00\x00\x00\x00\x05\x00\x01", 16) +
                         std::string(1, '\x00'));
  Chunk(png, "IEND", "");
  return png;
}
