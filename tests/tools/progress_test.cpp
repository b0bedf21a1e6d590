// The progress line of long renders, on a clock the test sets: nothing in
// the first second, then "N of M calls" at most ten times a second, the last
// call always, and a clean line at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "progress.h"

namespace {

using std::chrono::milliseconds;

// What a Progress wrote, through a memory stream.
struct Captured {
  Captured() : file(open_memstream(&data, &size)) {}
  ~Captured() {
    if (file) std::fclose(file);
    std::free(data);
  }
  std::string Text() {
    std::fflush(file);
    return std::string(data, size);
  }
  char* data = nullptr;
  size_t size = 0;
  std::FILE* file;
};

TEST(Progress, ShowsAfterOneSecondAtMostTenTimesASecond) {
  Captured out;
  const Progress::Clock::time_point t0{};
  Progress p(out.file, true, t0);
  p.Update(1, 5000, t0 + milliseconds(10));
  p.Update(900, 5000, t0 + milliseconds(999));
  EXPECT_EQ(out.Text(), "") << "a render under a second shows nothing";
  p.Update(1000, 5000, t0 + milliseconds(1000));
  p.Update(1001, 5000, t0 + milliseconds(1050));  // too soon after the last
  p.Update(1500, 5000, t0 + milliseconds(1100));
  p.Update(5000, 5000, t0 + milliseconds(1120));  // the last call, always
  EXPECT_EQ(out.Text(),
            "\rdazo-render: 1000 of 5000 calls\rdazo-render: 1500 of 5000 calls\rdazo-render: 5000 of 5000 calls");
  p.Finish();
  const std::string blank = "\r" + std::string(std::string("\rdazo-render: 5000 of 5000 calls").size(), ' ') + "\r";
  EXPECT_EQ(out.Text().substr(out.Text().size() - blank.size()), blank);
}

TEST(Progress, DisabledOrQuickRendersPrintNothing) {
  Captured out;
  const Progress::Clock::time_point t0{};
  Progress off(out.file, false, t0);  // --quiet, or standard error not a terminal
  off.Update(10, 20, t0 + milliseconds(5000));
  off.Finish();
  Progress quick(out.file, true, t0);
  quick.Update(20, 20, t0 + milliseconds(300));
  quick.Finish();  // nothing shown, nothing to clear
  EXPECT_EQ(out.Text(), "");
}

}  // namespace
