/*
 * Reads SVG path text once from left to right and appends each segment to the caller's path as
 * soon as its numbers are in. A small cursor class splits the text into command letters, numbers
 * and arc flags, while the parsing loop keeps the current point, the subpath start and the last
 * control point in double precision. Relative and shorthand forms are resolved from that state
 * into absolute coordinates, then narrowed to float. The first problem ends the parse with a
 * message, and segments appended before it stay in the path.
 */
#include "svg_path.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const double kPi = 3.14159265358979323846;

// Cursor over the path text. It keeps a reference, so the string must outlive it.
class Reader {
 public:
  explicit Reader(const std::string& s) : m_s(s) {}
  void SkipSeparators() {
    while (m_pos < m_s.size() && (std::isspace(static_cast<unsigned char>(m_s[m_pos])) || m_s[m_pos] == ','))
      ++m_pos;
  }
  bool AtEnd() {
    SkipSeparators();
    return m_pos >= m_s.size();
  }
  // Leaves the letter unread, so the caller must call Advance() to consume it. 'e' and 'E' are
  // left out because they belong to exponents; a stray one ends up in Number(), which reports it.
  // Other letters pass even when they are no SVG command, and the parser's switch refuses them.
  bool PeekCommand(char& c) {
    SkipSeparators();
    if (m_pos < m_s.size() && std::isalpha(static_cast<unsigned char>(m_s[m_pos])) && m_s[m_pos] != 'e' &&
        m_s[m_pos] != 'E') {
      c = m_s[m_pos];
      return true;
    }
    return false;
  }
  void Advance() { ++m_pos; }
  bool PeekNumber() {
    SkipSeparators();
    if (m_pos >= m_s.size()) return false;
    char c = m_s[m_pos];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
  }
  // One number of SVG path data: sign, digits, point, exponent. strtod alone
  // would also take "nan", "inf" and hexadecimal. A number that is not
  // finite in single precision (1e400, 1e39) is refused: every coordinate
  // becomes a float, and the device gets only finite ones from here.
  bool Number(double& out) {
    SkipSeparators();
    const size_t n = m_s.size(), start = m_pos;
    if (start >= n) return false;
    auto digit = [&](size_t i) { return i < n && std::isdigit(static_cast<unsigned char>(m_s[i])); };
    size_t i = start, digits = 0;
    if (m_s[i] == '+' || m_s[i] == '-') ++i;
    // Digits on both sides of the point share one count, so "5." and ".5" are numbers but "." and
    // "-" are not. A second point ends the number: "1.5.5" reads as 1.5, then .5.
    for (; digit(i); ++i) ++digits;
    if (i < n && m_s[i] == '.')
      for (++i; digit(i); ++i) ++digits;
    if (digits == 0) {
      // A word where a number belongs ("nan", "inf"), rather than the next
      // command letter.
      size_t end = start;
      while (end < n && (std::isalnum(static_cast<unsigned char>(m_s[end])) || m_s[end] == '+' ||
                         m_s[end] == '-' || m_s[end] == '.'))
        ++end;
      // A lone command letter records nothing, so in "L 10 L" the caller's own "L needs x y" is
      // reported.
      if (end - start > 1 || (end > start && !IsCommandLetter(m_s[start])))
        SetNumberError("'" + m_s.substr(start, end - start) + "' is not a number", start);
      return false;
    }
    // The exponent is taken only if a digit follows it; "2e" yields 2 and leaves the 'e' unread.
    if (i < n && (m_s[i] == 'e' || m_s[i] == 'E')) {
      size_t j = i + 1;
      if (j < n && (m_s[j] == '+' || m_s[j] == '-')) ++j;
      if (digit(j)) {
        for (i = j; digit(i); ++i) {
        }
      }
    }
    const std::string text = m_s.substr(start, i - start);
    const double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) {
      SetNumberError("the number " + text + " is out of range", start);
      return false;
    }
    // The output and the position change only on success; a failed read leaves the cursor at the
    // start of the bad token.
    out = v;
    m_pos = i;
    return true;
  }
  // Why the last number could not be read, or empty.
  const std::string& NumberError() const { return m_numberError; }
  size_t NumberErrorPos() const { return m_numberErrorPos; }
  // Arc flags may be written without separators ("a1 1 0 01 5 5").
  bool Flag(int& out) {
    SkipSeparators();
    if (m_pos < m_s.size() && (m_s[m_pos] == '0' || m_s[m_pos] == '1')) {
      out = m_s[m_pos] - '0';
      ++m_pos;
      return true;
    }
    return false;
  }
  size_t Pos() const { return m_pos; }

  // strchr also finds the terminating zero of the list, hence the extra test of c.
  static bool IsCommandLetter(char c) { return std::strchr("MmZzLlHhVvCcSsQqTtAa", c) != nullptr && c; }

 private:
  // The first error wins; later ones do not replace it.
  void SetNumberError(const std::string& what, size_t pos) {
    if (!m_numberError.empty()) return;
    m_numberError = what;
    m_numberErrorPos = pos;
  }

  const std::string& m_s;
  size_t m_pos = 0;
  std::string m_numberError;
  size_t m_numberErrorPos = 0;
};

}  // namespace

std::string ParseSvgPath(const std::string& data, CCA_Path& path) {
  Reader r(data);
  double cx = 0, cy = 0;          // current point
  double sx = 0, sy = 0;          // subpath start
  // Meaningful only when the previous command was a curve of the same family; other commands leave
  // it stale, so S and T check prev before using it.
  double lcx = 0, lcy = 0;        // last control point, for S and T
  char prev = 0;
  char cmd = 0;
  bool haveCurrent = false;
  // Absolute coordinates are sums (relative steps, reflected control
  // points) and may leave single precision even when every number in the
  // data fits.
  bool outOfRange = false;
  // The negated comparison also catches NaN. The 0 returned is a placeholder: the segment is still
  // appended, and the check after the switch then ends the parse.
  auto F = [&](double v) {
    if (!(std::fabs(v) <= FLT_MAX)) {
      outOfRange = true;
      return 0.0f;
    }
    return static_cast<float>(v);
  };
  // A recorded number error is more precise than the caller's message and replaces it, along with
  // its offset.
  auto error = [&](const std::string& what) {
    if (!r.NumberError().empty())
      return r.NumberError() + " at offset " + std::to_string(r.NumberErrorPos()) + " of the path data";
    return what + " at offset " + std::to_string(r.Pos()) + " of the path data";
  };
  // Each pass handles one segment. Without a new letter the last command repeats, so "M 0 0 10 0
  // 10 10" gives one move and two lines.
  while (!r.AtEnd()) {
    char c;
    if (r.PeekCommand(c)) {
      cmd = c;
      r.Advance();
    } else if (!cmd) {
      return error("expected a command letter");
    } else if (cmd == 'M') {
      cmd = 'L';  // coordinates after a move-to are implicit line-tos
    } else if (cmd == 'm') {
      cmd = 'l';
    } else if (cmd == 'Z' || cmd == 'z') {
      // Z reads no numbers, so repeating it here would never advance the cursor and the loop would
      // not end.
      return error("unexpected number after Z");
    }
    bool rel = std::islower(static_cast<unsigned char>(cmd)) != 0;
    char up = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
    // The offset is fixed before the segment is read, so control points and end point of a
    // relative curve all count from its starting point. A leading "m" counts from 0,0.
    double ox = rel ? cx : 0, oy = rel ? cy : 0;
    if (up != 'M' && up != 'Z' && !haveCurrent) return error("a path must start with M");
    double v[7];
    auto need = [&](int n) {
      for (int i = 0; i < n; ++i)
        if (!r.Number(v[i])) return false;
      return true;
    };
    switch (up) {
      case 'M':
        if (!need(2)) return error("M needs x y");
        cx = ox + v[0]; cy = oy + v[1];
        sx = cx; sy = cy;
        path.MoveTo(F(cx), F(cy));
        haveCurrent = true;
        break;
      case 'L':
        if (!need(2)) return error("L needs x y");
        cx = ox + v[0]; cy = oy + v[1];
        path.LineTo(F(cx), F(cy));
        break;
      case 'H':
        if (!need(1)) return error("H needs x");
        cx = ox + v[0];
        path.LineTo(F(cx), F(cy));
        break;
      case 'V':
        if (!need(1)) return error("V needs y");
        cy = oy + v[0];
        path.LineTo(F(cx), F(cy));
        break;
      case 'C':
        if (!need(6)) return error("C needs x1 y1 x2 y2 x y");
        path.CubicTo(F(ox + v[0]), F(oy + v[1]), F(ox + v[2]),
                     F(oy + v[3]), F(ox + v[4]), F(oy + v[5]));
        lcx = ox + v[2]; lcy = oy + v[3];
        cx = ox + v[4]; cy = oy + v[5];
        break;
      case 'S': {
        if (!need(4)) return error("S needs x2 y2 x y");
        char p = static_cast<char>(std::toupper(static_cast<unsigned char>(prev)));
        // Mirrors the last control point through the current point: with current (10,10) and
        // control (8,6) the new one is (12,14). After anything but C or S it is the current point
        // itself.
        double c1x = (p == 'C' || p == 'S') ? 2 * cx - lcx : cx;
        double c1y = (p == 'C' || p == 'S') ? 2 * cy - lcy : cy;
        path.CubicTo(F(c1x), F(c1y), F(ox + v[0]),
                     F(oy + v[1]), F(ox + v[2]), F(oy + v[3]));
        lcx = ox + v[0]; lcy = oy + v[1];
        cx = ox + v[2]; cy = oy + v[3];
        break;
      }
      case 'Q':
        if (!need(4)) return error("Q needs x1 y1 x y");
        path.QuadTo(F(ox + v[0]), F(oy + v[1]), F(ox + v[2]),
                    F(oy + v[3]));
        lcx = ox + v[0]; lcy = oy + v[1];
        cx = ox + v[2]; cy = oy + v[3];
        break;
      case 'T': {
        if (!need(2)) return error("T needs x y");
        char p = static_cast<char>(std::toupper(static_cast<unsigned char>(prev)));
        double qx = (p == 'Q' || p == 'T') ? 2 * cx - lcx : cx;
        double qy = (p == 'Q' || p == 'T') ? 2 * cy - lcy : cy;
        path.QuadTo(F(qx), F(qy), F(ox + v[0]),
                    F(oy + v[1]));
        // The derived control point is stored so that chained T commands keep mirroring: after "M0
        // 0 Q5 10 10 0", "T20 0" uses (15,-10) and a following "T30 0" uses (25,10).
        lcx = qx; lcy = qy;
        cx = ox + v[0]; cy = oy + v[1];
        break;
      }
      case 'A': {
        int large = 0, sweep = 0;
        // Flags need their own reader, since Number() would take "01" as a single value.
        if (!r.Number(v[0]) || !r.Number(v[1]) || !r.Number(v[2]) || !r.Flag(large) || !r.Flag(sweep) ||
            !r.Number(v[3]) || !r.Number(v[4]))
          return error("A needs rx ry rotation large-arc sweep x y");
        cx = ox + v[3]; cy = oy + v[4];
        // Radii and rotation are never offset, even for 'a'. The rotation is converted from
        // degrees to radians, so 90 becomes about 1.5708.
        path.ArcTo(F(v[0]), F(v[1]), F(v[2] * kPi / 180.0),
                   large, sweep, F(cx), F(cy));
        break;
      }
      case 'Z':
        if (path.GetPointCount() > 0) path.Close();
        // Drawing may go on without a new M, from the subpath start: in "M10 10 h5 v5 z l1 1" the
        // last line ends at (11,11).
        cx = sx; cy = sy;
        break;
      default:
        return error(std::string("unknown command '") + cmd + "'");
    }
    if (outOfRange) return error("a coordinate beyond single precision");
    prev = cmd;
  }
  return std::string();
}
