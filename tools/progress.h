// Progress of a long render on standard error: "calls done of all", shown
// once a render has taken a second, on a terminal only (a log or a pipe gets
// no carriage returns), and never with --quiet.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // `out` is written only when `enabled`; times are the caller's, so that
  // the rule can be shown with any clock.
  Progress(std::FILE* out, bool enabled, Clock::time_point start);
  // After each call: prints "\rdazo-render: N of M calls" from one second
  // after the start on, at most ten times a second, and the last call always
  // once the line is showing.
  void Update(size_t done, size_t total, Clock::time_point now);
  // Clears the line, when one was printed.
  void Finish();

 private:
  std::FILE* m_out;
  bool m_enabled;
  Clock::time_point m_start;
  Clock::time_point m_last;
  bool m_shown = false;
  int m_width = 0;
};
