/*
 * Builds one JSON scene of device calls, in the form PlayScene reads, together with the panels it
 * shows and the range of calls behind each of them. Nothing is drawn here. BuildShowcase passes
 * one Builder through the Add functions in turn; the helpers at the top make the call objects and
 * the SVG path strings, and the Builder collects them. Each Add function starts with Panel, which
 * closes the panel before it and opens its own, so parts added afterwards belong to the newest
 * panel. A last EndPanel must run before the page title is added and the results are moved out.
 */
#include "showcase.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using nlohmann::json;

namespace {

const double kPi = 3.14159265358979323846;

// Pads to eight digits so that the alpha is always written: 0x00123456 gives "#00123456", not the
// six-digit form, which would be read as opaque.
std::string Hex(unsigned int argb) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%08X", argb);
  return buf;
}

// Rounds to two decimals for use in path data, so 0.5 becomes "0.50" and points built here lie on
// a grid of hundredths.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

json Call(const char* name) { return json{{"call", name}}; }

// Takes edges, not a width and height, so callers pass x + w and y + h for the right and bottom.
json Rect(const char* call, int l, int t, int r, int b, unsigned int color) {
  json c = Call(call);
  c["rect"] = {l, t, r, b};
  c["color"] = Hex(color);
  return c;
}

// A fill or stroke of 0 means none: the field is left out rather than written as "#00000000". A
// null state is left out in the same way.
json Path(const std::string& d, unsigned int fill, unsigned int stroke = 0, json state = nullptr) {
  json c = Call("DrawPath");
  c["path"] = d;
  if (fill) c["fill"] = Hex(fill);
  if (stroke) c["stroke"] = Hex(stroke);
  if (!state.is_null()) c["state"] = state;
  return c;
}

// Unlike Path, this writes the fill even when the colour is 0. The double braces around the family
// make the JSON library build an object rather than an array.
json Label(const std::string& text, double x, double y, double size = 11, unsigned int color = 0xFF303030) {
  json c = Call("DrawNormalText");
  c["font"] = {{"family", "DejaVu Sans"}};
  c["size"] = size;
  c["text"] = text;
  c["at"] = {x, y};
  c["fill"] = Hex(color);
  return c;
}

// Walks 2 * points vertices at equal angles, with r1 on the even ones and r2 on the odd ones. The
// start angle of -90 degrees puts the first tip at the top, as y grows downwards. With points = 7
// there are 14 vertices about 25.7 degrees apart.
std::string Star(double cx, double cy, double r1, double r2, int points) {
  std::string d;
  for (int i = 0; i < 2 * points; ++i) {
    double a = -kPi / 2 + i * kPi / points;
    double r = (i & 1) ? r2 : r1;
    d += (i ? " L " : "M ") + Num(cx + r * std::cos(a)) + " " + Num(cy + r * std::sin(a));
  }
  return d + " Z";
}

// The pentagram whose self-overlap shows the two fill rules.
std::string Pentagram(double cx, double cy, double r) {
  // Steps of 144 degrees skip every second corner, so the five lines cross and go round the centre
  // twice (5 * 144 = 720). A winding count of 2 fills the middle under non-zero and leaves it
  // empty under even-odd.
  std::string d;
  for (int i = 0; i < 5; ++i) {
    double a = -kPi / 2 + i * 4 * kPi / 5;
    d += (i ? " L " : "M ") + Num(cx + r * std::cos(a)) + " " + Num(cy + r * std::sin(a));
  }
  return d + " Z";
}

// Uses two half-circle arcs, left to right and back, because an SVG arc whose ends coincide draws
// nothing. Both have the same sweep flag, so they bulge to opposite sides and close the circle.
std::string Circle(double cx, double cy, double r) {
  return "M " + Num(cx - r) + " " + Num(cy) + " A " + Num(r) + " " + Num(r) + " 0 1 0 " + Num(cx + r) + " " +
         Num(cy) + " A " + Num(r) + " " + Num(r) + " 0 1 0 " + Num(cx - r) + " " + Num(cy) + " Z";
}

// The scene being built and the panels found in it so far.
struct Builder {
  // Keeps a reference to the options, so they must outlive the Builder.
  explicit Builder(const ShowcaseOptions& o) : options(o) {}
  const ShowcaseOptions& options;
  json calls = json::array();
  std::vector<ShowcasePanel> panels;

  void push_back(json call) { calls.push_back(std::move(call)); }
  // A caption, left out when the options say so.
  void Caption(json label) {
    if (options.labels) calls.push_back(std::move(label));
  }
  // Needs an open panel, since it writes to panels.back(). The edges are in scene coordinates, not
  // relative to the panel.
  void Part(const std::string& name, int l, int t, int r, int b) {
    panels.back().parts.push_back(ShowcasePart{name, CCA_Rect(l, t, r, b)});
  }
  // An endCall of 0 marks a panel as still open; it cannot be a real end, because Panel itself
  // adds at least two calls. The stored value is one past the last call: the first panel covers
  // calls 0 to 9, or 0 to 6 without labels, so its endCall is 10 or 7. Calling this again changes
  // nothing.
  void EndPanel() {
    if (!panels.empty() && panels.back().endCall == 0) panels.back().endCall = calls.size();
  }
};

void Panel(Builder& calls, int x, int y, int w, int h, const std::string& title) {
  calls.EndPanel();
  ShowcasePanel panel;
  panel.title = title;
  panel.rect = CCA_Rect(x, y, x + w, y + h);
  // Taken before the background is pushed, so the panel's range includes its own background and
  // border.
  panel.firstCall = calls.calls.size();
  calls.panels.push_back(panel);
  calls.push_back(Rect("FillRect", x, y, x + w, y + h, 0xFFFFFFFF));
  // The half-pixel offset centres the 1-wide stroke on a pixel column or row. For x = 16 and w =
  // 380 it runs from 16.5 to 395.5, which covers columns 16 to 395 and stays inside the rectangle.
  json border = Path("M " + Num(x + 0.5) + " " + Num(y + 0.5) + " h " + Num(w - 1) + " v " + Num(h - 1) + " h " +
                         Num(1 - w) + " Z",
                     0, 0xFFB8B0A0, json{{"width", 1}});
  calls.push_back(border);
  calls.Caption(Label(title, x + 8, y + 16, 12, 0xFF202020));
}

// Fills under both rules, curves and arcs.
void AddFills(Builder& calls, int x, int y) {
  Panel(calls, x, y, 380, 220, "Fills: non-zero, even-odd, curves, arcs");
  calls.Part("pentagrams, winding and even-odd", x + 4, y + 38, x + 236, y + 152);
  calls.Part("cubic blob: translucent fill, stroke 2", x + 230, y + 28, x + 378, y + 150);
  calls.Part("pie slice", x + 55, y + 155, x + 106, y + 205);
  // The ellipse's stroke reaches a pixel below the panel.
  calls.Part("rotated ellipse: translucent fill, stroke 1.5", x + 240, y + 150, x + 376, y + 222);
  json nz = Path(Pentagram(x + 60, y + 95, 55), 0xFF2E6FD0);
  calls.push_back(nz);
  json eo = Path(Pentagram(x + 180, y + 95, 55), 0xFFD04A2E);
  eo["fillMode"] = "evenodd";
  calls.push_back(eo);
  calls.Caption(Label("winding", x + 35, y + 170));
  calls.Caption(Label("even-odd", x + 152, y + 170));
  // A cubic blob and a quadratic wave.
  calls.push_back(Path("M " + Num(x + 250) + " " + Num(y + 60) + " C " + Num(x + 330) + " " + Num(y + 20) + " " +
                           Num(x + 380) + " " + Num(y + 120) + " " + Num(x + 320) + " " + Num(y + 140) + " S " +
                           Num(x + 230) + " " + Num(y + 120) + " " + Num(x + 250) + " " + Num(y + 60) + " Z",
                       0xC040A040, 0xFF206020, json{{"width", 2}}));
  // Arcs: a pie slice and an ellipse rotated 30 degrees.
  calls.push_back(Path("M " + Num(x + 60) + " " + Num(y + 200) + " l 40 0 A 40 40 0 0 0 " + Num(x + 60 + 40 * std::cos(-1.0)) +
                           " " + Num(y + 200 + 40 * std::sin(-1.0)) + " Z",
                       0xFFE0A020));
  // The ends are 110 apart, too far for radii 60 and 22 turned by -20 degrees. SVG's rule then
  // scales the radii up by about 1.21, to roughly 73 and 27, which makes the two arcs exact halves
  // of one ellipse. It reaches about 35 above and below y + 185, hence the overhang noted for its
  // part.
  calls.push_back(Path("M " + Num(x + 250) + " " + Num(y + 185) + " a 60 22 -20 1 0 110 0 a 60 22 -20 1 0 -110 0 Z",
                       0x808040C0, 0xFF402080, json{{"width", 1.5}}));
}

// Every cap and join, dashes, thin lines, a stroke under a non-uniform matrix.
void AddStrokes(Builder& calls, int x, int y) {
  Panel(calls, x, y, 420, 220, "Strokes: caps x joins, dashes, hairlines, scaled pens");
  calls.Part("caps x joins, width 9", x + 10, y + 30, x + 230, y + 196);
  calls.Part("dashed curves", x + 235, y + 38, x + 412, y + 128);
  calls.Part("DrawLine hairlines", x + 236, y + 136, x + 410, y + 168);
  calls.Part("width 1 under (4, 0, 0, 1)", x + 240, y + 176, x + 400, y + 214);
  const char* caps[] = {"butt", "round", "square"};
  const char* joins[] = {"miter", "round", "bevel"};
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < 3; ++j) {
      // Rows follow the cap and columns the join: c = 1, j = 2 puts a round cap with a bevel join
      // at (x + 160, y + 95). The zigzag has two corners and two open ends, so it shows both
      // settings.
      double ox = x + 20 + j * 70, oy = y + 40 + c * 55;
      std::string d = "M " + Num(ox) + " " + Num(oy + 35) + " L " + Num(ox + 20) + " " + Num(oy) + " L " +
                      Num(ox + 40) + " " + Num(oy + 35) + " L " + Num(ox + 55) + " " + Num(oy + 10);
      calls.push_back(Path(d, 0, 0xFF304060, json{{"width", 9}, {"cap", caps[c]}, {"join", joins[j]}}));
      // The same path again, 1 wide, marks the centre line. It must follow the wide stroke or it
      // would be covered.
      calls.push_back(Path(d, 0, 0xFFFF9040, json{{"width", 1}}));
    }
  for (int i = 0; i < 4; ++i) {
    double yy = y + 50 + i * 22;
    json st = {{"width", 1 + i * 1.5}, {"cap", i % 2 ? "round" : "butt"}};
    if (i == 0) st["dash"] = {6, 3};
    // A dash of almost no length with the round cap of this row leaves a row of dots about as wide
    // as the pen.
    if (i == 1) st["dash"] = {0.01, 6};
    if (i == 2) st["dash"] = {12, 4, 2, 4};
    if (i == 3) st["dash"] = {3};
    if (i == 3) st["dashPhase"] = 1.5;
    calls.push_back(Path("M " + Num(x + 240) + " " + Num(yy) + " C " + Num(x + 300) + " " + Num(yy - 15) + " " +
                             Num(x + 340) + " " + Num(yy + 15) + " " + Num(x + 405) + " " + Num(yy),
                         0, 0xFF803030, st));
  }
  for (int i = 0; i < 5; ++i) {
    json line = Call("DrawLine");
    // The left ends are 4.3 apart and the right ends 6, so the slopes differ: the first line rises
    // by 5, the fourth is almost level (0.1) and the last falls by 1.8.
    line["from"] = {x + 240, y + 145 + i * 4.3};
    line["to"] = {x + 405, y + 140 + i * 6};
    line["color"] = "#FF000000";
    calls.push_back(line);
  }
  // Width 1 under (4, 0, 0, 1): horizontal 1 px, vertical 4 px.
  json scaled = Path("M 61 185 h 30 v 25 h -30 Z", 0, 0xFF2060A0, json{{"width", 1}, {"join", "round"}});
  // The matrix stretches x by 4 and leaves y alone, so the path's x from 61 to 99 lands at x + 244
  // to x + 396.
  scaled["matrix"] = {4, 0, 0, 1, x + 0.0, y + 0.0};
  scaled["path"] = "M 61 180 h 38 v 30 h -38 Z";
  calls.push_back(scaled);
}

// The index is the number sent in "blend", so the order must match the device's modes.
// AddBlendGrid walks indexes 0 to 30 and AddImages picks some by number; a shifted entry would
// mislabel their cells.
const char* const kModeNames[] = {"normal", "clear", "src", "dst", "src-over", "dst-over", "src-in", "dst-in",
                                  "src-out", "dst-out", "src-atop", "dst-atop", "xor", "plus", "minus", "multiply",
                                  "screen", "overlay", "darken", "lighten", "dodge", "burn", "hard-light",
                                  "soft-light", "difference", "exclusion", "contrast", "chan-and", "chan-or",
                                  "chan-xor", "hsb"};

// The 31 blend modes, each a translucent magenta-and-orange disc over the
// same coloured backdrop.
void AddBlendGrid(Builder& calls, int x, int y) {
  Panel(calls, x, y, 1168, 200, "DrawPath in the 31 blend modes (a disc over a coloured backdrop)");
  for (int m = 0; m <= 30; ++m) {
    // Sixteen cells go on the first row and the other fifteen on the second. Mode 20 gets column
    // 4, row 1, which is (x + 298, y + 112).
    int col = m % 16, row = m / 16;
    int cx = x + 10 + col * 72, cy = y + 26 + row * 86;
    calls.Part("blend " + std::to_string(m) + " " + kModeNames[m], cx, cy, cx + 64, cy + 64);
    // Backdrop: stripes of colour, opaque, with a translucent band.
    calls.push_back(Rect("FillRect", cx, cy, cx + 64, cy + 64, 0xFF2060C0));
    // The yellow and green strips cover the outer 21 pixels on either side of the blue fill,
    // leaving blue from 21 to 43.
    calls.push_back(Rect("FillRect", cx, cy, cx + 21, cy + 64, 0xFFF0D020));
    calls.push_back(Rect("FillRect", cx + 43, cy, cx + 64, cy + 64, 0xFF30A050));
    calls.push_back(Rect("FillRect", cx, cy + 40, cx + 64, cy + 52, 0x80FFFFFF));
    // Clip to the cell so modes that act on the whole clip stay in it.
    calls.push_back(Call("SaveState"));
    json clip = Call("SetClip_Rect");
    clip["rect"] = {cx, cy, cx + 64, cy + 64};
    calls.push_back(clip);
    // With radius 22 the disc spans 10 to 54 across and 8 to 52 down, so it meets all three
    // stripes and the translucent band.
    json disc = Path(Circle(cx + 32, cy + 30, 22), 0xD0E0309A);
    disc["blend"] = m;
    calls.push_back(disc);
    // The clip has to end before the caption, which is placed at cy + 76, below the 64-pixel cell.
    calls.push_back(Call("RestoreState"));
    calls.Caption(Label(kModeNames[m], cx, cy + 76, 9));
  }
}

// Bitmaps: a photo-like image stretched, rotated, flipped, through masks,
// and in blend modes.
void AddImages(Builder& calls, int x, int y) {
  Panel(calls, x, y, 580, 230, "Images: stretch, rotate, flip, masks, blend modes");
  json photo = {{"pattern", "photo"}, {"width", 160}, {"height", 120}, {"format", 7}};
  json put = Call("SetDIBits");
  put["bitmap"] = photo;
  put["point"] = {x + 10, y + 26};
  calls.push_back(put);
  json up = Call("StretchDIBits");
  up["bitmap"] = {{"pattern", "photo"}, {"width", 40}, {"height", 30}, {"format", 7}};
  up["rect"] = {x + 180, y + 26, x + 340, y + 146};
  calls.push_back(up);
  json flip = Call("StretchDIBits");
  flip["bitmap"] = photo;
  flip["rect"] = {x + 430, y + 26, x + 350, y + 86};  // right < left: mirrored
  calls.push_back(flip);
  json rot = Call("TransformDib");
  rot["bitmap"] = photo;
  // A turn of 25 degrees, clockwise on screen as y grows downwards, combined with a scale of 0.6.
  // Under the matrix below, the point (160, 0) goes to about (x + 557.0, y + 64.6).
  double a = 25 * kPi / 180;
  rot["matrix"] = {0.6 * std::cos(a), 0.6 * std::sin(a), -0.6 * std::sin(a), 0.6 * std::cos(a), x + 470.0, y + 24.0};
  calls.push_back(rot);
  json m8 = Call("StretchBitMask");
  m8["mask"] = {{"pattern", "disc"}, {"width", 32}, {"height", 32}, {"format", 3}};
  m8["color"] = "#C0D03060";
  m8["rect"] = {x + 350, y + 100, x + 430, y + 180};
  calls.push_back(m8);
  json m1 = Call("SetBitMask");
  m1["mask"] = {{"pattern", "stripes"}, {"width", 80}, {"height", 60}, {"format", 2}};
  m1["color"] = "#FF1040A0";
  m1["point"] = {x + 450, y + 140};
  calls.push_back(m1);
  json tm = Call("TransformMask");
  tm["mask"] = {{"pattern", "disc"}, {"width", 48}, {"height", 48}, {"format", 3}};
  tm["color"] = "#A000A000";
  // The axes (1.4, 0.5) and (-0.3, 0.8) are about 1.49 and 0.85 long, so the disc comes out as a
  // tilted ellipse.
  tm["matrix"] = {1.4, 0.5, -0.3, 0.8, x + 520.0, y + 130.0};
  calls.push_back(tm);
  const int modes[] = {15, 16, 17, 24, 25, 30};
  // The count must match modes. Each cell gets a grey ground with a yellow left half before the
  // rings are blended over it, so a mode can be seen on two colours.
  for (int i = 0; i < 6; ++i) {
    int cx = x + 10 + i * 56;
    calls.push_back(Rect("FillRect", cx, y + 160, cx + 52, y + 212, 0xFF808080));
    calls.push_back(Rect("FillRect", cx, y + 160, cx + 26, y + 212, 0xFFE8C040));
    json b = Call("SetDIBits");
    b["bitmap"] = {{"pattern", "rings"}, {"width", 52}, {"height", 52}, {"format", 7}};
    b["point"] = {cx, y + 160};
    b["blend"] = modes[i];
    calls.push_back(b);
    calls.Part(std::string("SetDIBits ") + kModeNames[modes[i]], cx, y + 160, cx + 52, y + 212);
    calls.Caption(Label(kModeNames[modes[i]], cx, y + 224, 9));
  }
}

// Clips: a star, a stroked outline, text used as a clip over an image.
void AddClips(Builder& calls, int x, int y) {
  Panel(calls, x, y, 580, 230, "Clips: star, stroked path, text, region union");
  json photo = {{"pattern", "photo"}, {"width", 170}, {"height", 170}, {"format", 7}};
  // Brackets the clip and its image with SaveState and RestoreState, so one clip does not carry
  // over into the next. The image starts at (ox, y + 40) and is 170 square; a clip shape must
  // overlap that area to show anything.
  auto clipped = [&](json clip, int ox) {
    calls.push_back(Call("SaveState"));
    calls.push_back(clip);
    json img = Call("SetDIBits");
    img["bitmap"] = photo;
    img["point"] = {ox, y + 40};
    calls.push_back(img);
    calls.push_back(Call("RestoreState"));
  };
  json star = Call("SetClip_PathFill");
  // The centre is the middle of the image (10 + 85, 40 + 85), and the outer radius of 85 is half
  // its side.
  star["path"] = Star(x + 95, y + 125, 85, 36, 7);
  clipped(star, x + 10);
  json stroke = Call("SetClip_PathStroke");
  stroke["path"] = Circle(x + 270, y + 125, 60) + " M " + Num(x + 210) + " " + Num(y + 125) + " h 120";
  stroke["state"] = {{"width", 14}, {"dash", {26, 8}}, {"cap", "round"}};
  clipped(stroke, x + 185);
  json text = Call("SetClip_Text");
  text["font"] = {{"family", "DejaVu Sans"}, {"weight", 700}};
  text["font"] = {{"family", "DejaVu Sans"}};
  text["size"] = 64;
  text["weight"] = 800;
  text["text"] = "Clip";
  text["at"] = {x + 380, y + 150};
  clipped(text, x + 370);
  json region = Call("SetClipRegion");
  region["rect"] = {0, 0, 0, 0};
  // The region's own rectangle has no area, so its shape comes from these unions. The two discs
  // overlap, being 30 apart with radius 18. The long vertical stroke is cut by its clipRect to y +
  // 175 to y + 215, a bar 10 wide. The FillRect below then shows through this shape.
  region["unions"] = {{{"fill", Circle(x + 400, y + 195, 18)}},
                      {{"fill", Circle(x + 430, y + 195, 18)}},
                      {{"stroke", "M " + Num(x + 460) + " 0 V 2000"}, {"state", {{"width", 10}}},
                       {"clipRect", {0, y + 175, 3000, y + 215}}}};
  calls.push_back(Call("SaveState"));
  calls.push_back(region);
  calls.push_back(Rect("FillRect", x + 370, y + 170, x + 570, y + 220, 0xFF8030C0));
  calls.push_back(Call("RestoreState"));
}

// Text: sizes, rotation, bold and italic, fallback to a CJK font.
void AddText(Builder& calls, int x, int y) {
  // Nearly all the text here goes through Caption. With labels off, the panel keeps its
  // background, its border and the DrawTextString call.
  Panel(calls, x, y, 580, 230, "Text: sizes, rotation, bold, italic, fallback");
  const double sizes[] = {8, 10, 12, 16, 20};
  double yy = y + 40;
  for (double s : sizes) {
    calls.Caption(Label("The quick brown fox jumps over the lazy dog (" + Num(s).substr(0, Num(s).find('.')) + " px)",
                          x + 10, yy, s, 0xFF101010));
    // Advances by the size of the line just placed: the five lines sit at y + 40, 52.8, 68.3, 86.5
    // and 110.1, clear of the next row at y + 150.
    yy += s * 1.35 + 2;
  }
  json bold = Label("Bold", x + 10, y + 150, 24, 0xFF202080);
  bold["weight"] = 800;
  calls.Caption(bold);
  json italic = Label("Italic", x + 80, y + 150, 24, 0xFF802020);
  italic["italic"] = 1;
  calls.Caption(italic);
  json outlined = Label("Outline", x + 160, y + 150, 26, 0);
  // With a fill of zero alpha, the letters show by their stroke alone.
  outlined["fill"] = "#00000000";
  outlined["stroke"] = "#FF206020";
  outlined["state"] = {{"width", 1}};
  calls.Caption(outlined);
  json mixed = Label("Latin and 中文混排 through fallback", x + 10, y + 190, 18, 0xFF101010);
  calls.Caption(mixed);
  json str = Call("DrawTextString");
  str["font"] = {{"family", "DejaVu Serif"}};
  str["size"] = 15;
  str["text"] = "DrawTextString lays out a plain string";
  // This call has no "at" field here, so the matrix carries the position.
  str["matrix"] = {1, 0, 0, 1, x + 10.0, y + 218.0};
  str["color"] = "#FF404040";
  calls.push_back(str);
  for (int i = 0; i < 12; ++i) {
    double a = i * kPi / 6;
    json r = Label("rotated", 0, 0, 12, 0xFF305090);
    // The twelve copies share the same "at" and differ in this matrix, which turns them in steps
    // of 30 degrees about (x + 505, y + 172).
    r["matrix"] = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), x + 505.0, y + 172.0};
    r["at"] = {10, 4};
    calls.Caption(r);
  }
}

// Shapes under matrices: a sheared, rotated group, a dashed spiral, a
// translucent stack (straight alpha on a transparent layer).
void AddTransforms(Builder& calls, int x, int y) {
  Panel(calls, x, y, 580, 230, "Matrices: rotation, shear, scaled dashes, translucency");
  calls.Part("rotated, sheared squares: translucent fill, stroke 1", x + 20, y + 55, x + 165, y + 195);
  calls.Part("dashed spiral", x + 210, y + 35, x + 392, y + 215);
  calls.Part("dashes under a scale of 4", x + 416, y + 54, x + 544, y + 66);
  calls.Part("translucent discs", x + 418, y + 108, x + 554, y + 192);
  for (int i = 0; i < 6; ++i) {
    double a = i * kPi / 12;
    // Each step adds to red and green and leaves blue at E0. The last square has 0xC0D0E0, so the
    // sum never carries into the alpha of 0x40.
    json sq = Path("M -30 -30 L 30 -30 L 30 30 L -30 30 Z", 0x40000000u | (0x2080E0u + i * 0x201000u),
                   0xFF204060, json{{"width", 1}});
    // A rotation in steps of 15 degrees; the extra 0.3 in the third entry adds the shear.
    sq["matrix"] = {std::cos(a), std::sin(a), -std::sin(a) + 0.3, std::cos(a), x + 90.0, y + 125.0};
    calls.push_back(sq);
  }
  std::string spiral = "M " + Num(x + 300) + " " + Num(y + 125);
  for (int i = 1; i <= 160; ++i) {
    // The angle reaches 19.2 radians, about three turns, while the radius grows from about 3.5 to
    // 87.5. Short straight segments stand in for the curve.
    double t = i * 0.12, r = 3 + t * 4.4;
    spiral += " L " + Num(x + 300 + r * std::cos(t)) + " " + Num(y + 125 + r * std::sin(t));
  }
  calls.push_back(Path(spiral, 0, 0xFFC04020, json{{"width", 2.5}, {"dash", {8, 4}}, {"cap", "round"}}));
  json scaledDash = Path("M 0 0 L 30 0", 0, 0xFF306030, json{{"width", 1}, {"dash", {2, 1}}});
  // The scale applies to the pen and dashes too: the 30-long line becomes 120 pixels, with dashes
  // of 8, gaps of 4 and a width of 4.
  scaledDash["matrix"] = {4, 0, 0, 4, x + 420.0, y + 60.0};
  calls.push_back(scaledDash);
  for (int i = 0; i < 5; ++i) {
    // The shift moves the colour down one hex digit per disc, from FF2000 through 0FF200 to
    // 0000FF. The alpha is joined on after the shift and stays 0x60. Centres are 18 apart with
    // radius 30, so neighbours overlap.
    json c = Path(Circle(x + 450 + i * 18, y + 140 + (i % 2) * 20, 30), 0x60000000u | (0xFF2000u >> (i * 4)));
    calls.push_back(c);
  }
}

}  // namespace

// The positions are fixed by hand to match the panel sizes, with margins of 16: the first row is
// 220 high, so the next starts at 16 + 220 + 16 = 252. Resizing a panel means moving those after
// it and perhaps the scene size. The order of the calls is both the drawing order and the order of
// the panel list.
Showcase BuildShowcase(const ShowcaseOptions& options) {
  Builder calls(options);
  AddFills(calls, 16, 16);
  AddStrokes(calls, 412, 16);
  AddBlendGrid(calls, 16, 252);
  AddImages(calls, 16, 468);
  AddClips(calls, 604, 468);
  AddText(calls, 16, 714);
  AddTransforms(calls, 604, 714);
  // Closes the last panel before the title is added, so the title belongs to no panel's range.
  calls.EndPanel();
  calls.Caption(Label("dazo_di raster device showcase", 852, 40, 20, 0xFF202020));
  Showcase showcase;
  // The panels hold indexes into this array, so inserting or removing calls later would put their
  // ranges out of step. The calls are moved out, which leaves the Builder's own list unusable from
  // here on.
  showcase.scene = json{{"width", 1200}, {"height", 960}, {"format", 7}, {"background", "#FFF4F1EA"},
                        {"calls", std::move(calls.calls)}};
  showcase.panels = std::move(calls.panels);
  return showcase;
}

// Uses the default options and drops the panel list, for callers that need just the scene.
json BuildShowcaseScene() { return BuildShowcase().scene; }
