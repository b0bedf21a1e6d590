#include "svg_path.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

const double kPi = 3.14159265358979323846;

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
  bool Number(double& out) {
    SkipSeparators();
    if (m_pos >= m_s.size()) return false;
    const char* begin = m_s.c_str() + m_pos;
    char* end = nullptr;
    out = std::strtod(begin, &end);
    if (end == begin) return false;
    m_pos += static_cast<size_t>(end - begin);
    return true;
  }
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

 private:
  const std::string& m_s;
  size_t m_pos = 0;
};

}  // namespace

std::string ParseSvgPath(const std::string& data, CCA_Path& path) {
  Reader r(data);
  double cx = 0, cy = 0;          // current point
  double sx = 0, sy = 0;          // subpath start
  double lcx = 0, lcy = 0;        // last control point, for S and T
  char prev = 0;
  char cmd = 0;
  bool haveCurrent = false;
  auto error = [&](const std::string& what) {
    return what + " at offset " + std::to_string(r.Pos()) + " of the path data";
  };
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
      return error("unexpected number after Z");
    }
    bool rel = std::islower(static_cast<unsigned char>(cmd)) != 0;
    char up = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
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
        path.MoveTo(static_cast<float>(cx), static_cast<float>(cy));
        haveCurrent = true;
        break;
      case 'L':
        if (!need(2)) return error("L needs x y");
        cx = ox + v[0]; cy = oy + v[1];
        path.LineTo(static_cast<float>(cx), static_cast<float>(cy));
        break;
      case 'H':
        if (!need(1)) return error("H needs x");
        cx = ox + v[0];
        path.LineTo(static_cast<float>(cx), static_cast<float>(cy));
        break;
      case 'V':
        if (!need(1)) return error("V needs y");
        cy = oy + v[0];
        path.LineTo(static_cast<float>(cx), static_cast<float>(cy));
        break;
      case 'C':
        if (!need(6)) return error("C needs x1 y1 x2 y2 x y");
        path.CubicTo(static_cast<float>(ox + v[0]), static_cast<float>(oy + v[1]), static_cast<float>(ox + v[2]),
                     static_cast<float>(oy + v[3]), static_cast<float>(ox + v[4]), static_cast<float>(oy + v[5]));
        lcx = ox + v[2]; lcy = oy + v[3];
        cx = ox + v[4]; cy = oy + v[5];
        break;
      case 'S': {
        if (!need(4)) return error("S needs x2 y2 x y");
        char p = static_cast<char>(std::toupper(static_cast<unsigned char>(prev)));
        double c1x = (p == 'C' || p == 'S') ? 2 * cx - lcx : cx;
        double c1y = (p == 'C' || p == 'S') ? 2 * cy - lcy : cy;
        path.CubicTo(static_cast<float>(c1x), static_cast<float>(c1y), static_cast<float>(ox + v[0]),
                     static_cast<float>(oy + v[1]), static_cast<float>(ox + v[2]), static_cast<float>(oy + v[3]));
        lcx = ox + v[0]; lcy = oy + v[1];
        cx = ox + v[2]; cy = oy + v[3];
        break;
      }
      case 'Q':
        if (!need(4)) return error("Q needs x1 y1 x y");
        path.QuadTo(static_cast<float>(ox + v[0]), static_cast<float>(oy + v[1]), static_cast<float>(ox + v[2]),
                    static_cast<float>(oy + v[3]));
        lcx = ox + v[0]; lcy = oy + v[1];
        cx = ox + v[2]; cy = oy + v[3];
        break;
      case 'T': {
        if (!need(2)) return error("T needs x y");
        char p = static_cast<char>(std::toupper(static_cast<unsigned char>(prev)));
        double qx = (p == 'Q' || p == 'T') ? 2 * cx - lcx : cx;
        double qy = (p == 'Q' || p == 'T') ? 2 * cy - lcy : cy;
        path.QuadTo(static_cast<float>(qx), static_cast<float>(qy), static_cast<float>(ox + v[0]),
                    static_cast<float>(oy + v[1]));
        lcx = qx; lcy = qy;
        cx = ox + v[0]; cy = oy + v[1];
        break;
      }
      case 'A': {
        int large = 0, sweep = 0;
        if (!r.Number(v[0]) || !r.Number(v[1]) || !r.Number(v[2]) || !r.Flag(large) || !r.Flag(sweep) ||
            !r.Number(v[3]) || !r.Number(v[4]))
          return error("A needs rx ry rotation large-arc sweep x y");
        cx = ox + v[3]; cy = oy + v[4];
        path.ArcTo(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2] * kPi / 180.0),
                   large, sweep, static_cast<float>(cx), static_cast<float>(cy));
        break;
      }
      case 'Z':
        if (path.GetPointCount() > 0) path.Close();
        cx = sx; cy = sy;
        break;
      default:
        return error(std::string("unknown command '") + cmd + "'");
    }
    prev = cmd;
  }
  return std::string();
}
