#include "progress.h"

Progress::Progress(std::FILE* out, bool enabled, Clock::time_point start)
    : m_out(out), m_enabled(enabled), m_start(start), m_last(start) {}

void Progress::Update(size_t done, size_t total, Clock::time_point now) {
  if (!m_enabled || now - m_start < std::chrono::seconds(1)) return;
  if (m_shown && done < total && now - m_last < std::chrono::milliseconds(100)) return;
  m_last = now;
  m_shown = true;
  const int n = std::fprintf(m_out, "\rdazo-render: %zu of %zu calls", done, total);
  if (n > m_width) m_width = n;
  std::fflush(m_out);
}

void Progress::Finish() {
  if (!m_shown) return;
  // Over the line with blanks, back to its start: the messages after it
  // begin on a clean line.
  std::fprintf(m_out, "\r%*s\r", m_width, "");
  std::fflush(m_out);
  m_shown = false;
}
