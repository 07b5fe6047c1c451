// Draws the map tools' cursors and writes them as PNG pictures with their hot spots:
//   make_cursors [output folder]   (default: src/resources/cursors, run from the source tree)
// Each cursor is 32 x 32 pixels: black strokes on a white halo, so that it reads over a dark
// aerial image as well as over a pale map, and transparent elsewhere. Tools that place points
// show a cross hair whose centre is the hot spot, with a small picture of the tool beside it;
// tools that pick objects show an arrow whose tip is the hot spot.
#include "controls/r_base_lender.h"
#include "platform/p_canvas.h"
#include "platform/p_cursorfile.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32;

// one cursor being drawn: the picture and its mask (black is opaque) painted together
class Cursor {
public:
  Cursor() : image(kSize, kSize), mask(kSize, kSize) {
    image.fill(clWhite);
    mask.fill(clWhite);
  }

  // a line through the points, with its halo
  void line(const std::vector<TPoint>& pts, int width = 1) {
    halo(pts, width);
    ink(pts, width);
  }
  // a closed outline; filled with the colour unless it is clNone
  void polygon(std::vector<TPoint> pts, TColor fill = clNone, int width = 1) {
    std::vector<TPoint> ring = pts;
    ring.push_back(pts.front());
    halo(ring, width);
    if (fill != clNone) {
      for (TCanvas* c : {&image.canvas(), &mask.canvas()}) {
        c->pen.style = TPenStyle::psClear;
        c->brush.style = TBrushStyle::bsSolid;
        c->brush.color = c == &mask.canvas() ? clBlack : fill;
        c->polygon(pts.data(), static_cast<int>(pts.size()));
      }
    }
    ink(ring, width);
  }
  void rect(int l, int t, int r, int b, TColor fill = clNone) { polygon({{l, t}, {r, t}, {r, b}, {l, b}}, fill); }
  // an ellipse in the box, as a polygon of many sides so that halo and stroke match
  void ellipse(int l, int t, int r, int b, TColor fill = clNone) { polygon(ellipsePoints(l, t, r, b, 0, 360), fill); }
  void arc(int l, int t, int r, int b, double from, double to) { line(ellipsePoints(l, t, r, b, from, to)); }
  void dot(int x, int y, int radius, TColor fill = clBlack) { ellipse(x - radius, y - radius, x + radius, y + radius, fill); }

  // the cross hair of the point-placing tools, centred on the hot spot
  void crossHair(int x, int y) {
    hotX = x;
    hotY = y;
    line({{x - 7, y}, {x - 2, y}});
    line({{x + 2, y}, {x + 7, y}});
    line({{x, y - 7}, {x, y - 2}});
    line({{x, y + 2}, {x, y + 7}});
  }
  // the arrow of the picking tools, its tip on the hot spot
  void arrow(int x = 1, int y = 1) {
    hotX = x;
    hotY = y;
    polygon({{x, y}, {x, y + 16}, {x + 4, y + 12}, {x + 7, y + 19}, {x + 9, y + 18}, {x + 6, y + 11}, {x + 11, y + 11}},
            clWhite);
  }

  bool save(const std::string& file) const { return saveCursorFile(file, image, mask, hotX, hotY); }

  int hotX = kSize / 2, hotY = kSize / 2;

private:
  static std::vector<TPoint> ellipsePoints(int l, int t, int r, int b, double from, double to) {
    std::vector<TPoint> pts;
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    int steps = std::max(8, static_cast<int>(std::fabs(to - from) / 10));
    for (int i = 0; i <= steps; ++i) {
      double a = (from + (to - from) * i / steps) * M_PI / 180;
      pts.push_back({static_cast<int>(std::lround(cx + rx * std::cos(a))),
                     static_cast<int>(std::lround(cy - ry * std::sin(a)))});
    }
    if (std::fabs(to - from) >= 360) pts.pop_back();
    return pts;
  }
  // a white band one pixel wider than the stroke on each side, opaque in the mask
  void halo(const std::vector<TPoint>& pts, int width) {
    if (pts.size() < 2) return;
    for (TCanvas* cv : {&image.canvas(), &mask.canvas()}) {
      cv->pen.style = TPenStyle::psSolid;
      cv->pen.width = width + 2;
      cv->pen.endCap = TPenEnd::square;
      cv->pen.join = TPenJoin::miter;
      cv->pen.color = cv == &mask.canvas() ? clBlack : clWhite;
      cv->polyline(pts.data(), static_cast<int>(pts.size()));
    }
  }
  void ink(const std::vector<TPoint>& pts, int width) {
    if (pts.size() < 2) return;
    TCanvas& c = image.canvas();
    c.pen.style = TPenStyle::psSolid;
    c.pen.width = width;
    c.pen.color = clBlack;
    c.polyline(pts.data(), static_cast<int>(pts.size()));
  }
  TDIBSection image, mask;
};

// small tool pictures, drawn in the lower right quarter
void scissors(Cursor& c) {
  c.ellipse(15, 24, 21, 30);
  c.ellipse(24, 24, 30, 30);
  c.line({{19, 24}, {28, 12}});
  c.line({{26, 24}, {17, 12}});
}
void noSign(Cursor& c) {
  c.ellipse(18, 16, 30, 28);
  c.line({{21, 25}, {27, 19}}, 2);
}

struct Drawing {
  const char* name;
  std::function<void(Cursor&)> draw;
};

const std::vector<Drawing>& drawings() {
  static const std::vector<Drawing> all = {
      {"TOOL_NONE", [](Cursor& c) { c.arrow(); }},
      {"TOOL_PAN",
       [](Cursor& c) {
         // an open hand
         c.hotX = 15;
         c.hotY = 15;
         c.polygon({{9, 17}, {6, 13}, {7, 11}, {11, 14}, {11, 5}, {13, 4}, {14, 5}, {14, 12}, {15, 3}, {17, 2},
                    {18, 3}, {18, 12}, {19, 4}, {21, 4}, {22, 5}, {22, 13}, {23, 7}, {25, 7}, {26, 8}, {25, 20},
                    {22, 27}, {12, 27}},
                   clWhite);
       }},
      {"TOOL_ZOOM",
       [](Cursor& c) {
         c.hotX = 12;
         c.hotY = 12;
         c.line({{18, 18}, {28, 28}}, 3);
         c.ellipse(4, 4, 20, 20, clWhite);
         c.line({{9, 12}, {15, 12}});
         c.line({{12, 9}, {12, 15}});
       }},
      {"TOOL_SELECT", [](Cursor& c) { c.arrow(); }},
      {"TOOL_RECT",
       [](Cursor& c) {
         c.crossHair(8, 8);
         c.rect(17, 18, 29, 27);
       }},
      {"TOOL_POLYGON",
       [](Cursor& c) {
         c.crossHair(8, 8);
         c.polygon({{17, 21}, {23, 16}, {29, 19}, {28, 28}, {19, 28}});
       }},
      {"TOOL_LINE",
       [](Cursor& c) {
         c.crossHair(8, 8);
         c.line({{16, 28}, {21, 19}, {25, 25}, {30, 16}});
       }},
      {"TOOL_POINT",
       [](Cursor& c) {
         c.crossHair(8, 8);
         c.dot(23, 23, 3);
       }},
      {"TOOL_CIRCLE",
       [](Cursor& c) {
         c.crossHair(8, 8);
         c.ellipse(17, 17, 29, 29);
       }},
      {"TOOL_ELLIPSE",
       [](Cursor& c) {
         c.crossHair(8, 8);
         c.ellipse(15, 19, 30, 28);
       }},
      {"TOOL_TEXT",
       [](Cursor& c) {
         // an I-beam, and a small capital A
         c.hotX = 8;
         c.hotY = 12;
         c.line({{5, 3}, {7, 3}, {8, 4}, {9, 3}, {11, 3}});
         c.line({{8, 4}, {8, 20}});
         c.line({{5, 21}, {7, 21}, {8, 20}, {9, 21}, {11, 21}});
         c.line({{17, 29}, {22, 16}, {27, 29}});
         c.line({{19, 24}, {25, 24}});
       }},
      {"TOOL_EDIT",
       [](Cursor& c) {
         c.arrow();
         c.line({{14, 28}, {21, 21}, {29, 24}});
         c.rect(19, 19, 23, 23, clWhite);
       }},
      {"TOOL_ROTATE",
       [](Cursor& c) {
         // three quarters of a turn, the arrowhead at its end
         c.arc(6, 6, 26, 26, 60, 325);
         c.polygon({{27, 16}, {29, 24}, {21, 20}}, clBlack);
         c.dot(16, 16, 1);
       }},
      {"TOOL_TAPE",
       [](Cursor& c) {
         c.crossHair(8, 8);
         c.polygon({{14, 26}, {26, 14}, {30, 18}, {18, 30}}, clWhite);
         c.line({{18, 22}, {20, 24}});
         c.line({{21, 19}, {23, 21}});
         c.line({{24, 16}, {26, 18}});
       }},
      {"TOOL_CUTTER",
       [](Cursor& c) {
         c.crossHair(8, 8);
         scissors(c);
       }},
      {"TOOL_BRUSH",
       [](Cursor& c) {
         // the brush's footprint round the hot spot, and a brush beside it
         c.ellipse(2, 2, 14, 14);
         c.hotX = 8;
         c.hotY = 8;
         c.line({{8, 6}, {8, 10}});
         c.line({{6, 8}, {10, 8}});
         c.line({{20, 20}, {29, 11}}, 2);
         c.polygon({{15, 22}, {18, 19}, {21, 22}, {17, 28}, {14, 29}}, clBlack);
       }},
      {"TOOL_DROPPER",
       [](Cursor& c) {
         c.hotX = 2;
         c.hotY = 29;
         c.polygon({{2, 29}, {4, 23}, {17, 10}, {21, 14}, {8, 27}}, clWhite);
         c.polygon({{17, 10}, {19, 6}, {23, 3}, {28, 3}, {28, 8}, {25, 12}, {21, 14}}, clBlack);
       }},
      {"TOOL_REPARENT",
       [](Cursor& c) {
         c.arrow();
         c.rect(14, 15, 21, 22);
         c.rect(23, 24, 30, 30, clBlack);
         c.line({{18, 22}, {18, 27}, {23, 27}});
       }},
      {"TOOL_IMAGE",
       [](Cursor& c) {
         c.crossHair(8, 8);
         c.rect(15, 17, 30, 29, clWhite);
         c.line({{16, 28}, {21, 22}, {24, 25}, {26, 23}, {29, 27}});
         c.dot(26, 20, 1);
       }},
      {"TOOL_VLINE",
       [](Cursor& c) {
         c.hotX = 15;
         c.hotY = 15;
         c.line({{15, 1}, {15, 30}});
         c.polygon({{11, 8}, {15, 3}, {19, 8}}, clBlack);
         c.polygon({{11, 23}, {15, 28}, {19, 23}}, clBlack);
       }},
      {"TOOL_HLINE",
       [](Cursor& c) {
         c.hotX = 15;
         c.hotY = 15;
         c.line({{1, 15}, {30, 15}});
         c.polygon({{8, 11}, {3, 15}, {8, 19}}, clBlack);
         c.polygon({{23, 11}, {28, 15}, {23, 19}}, clBlack);
       }},
      {"TOOL_EDIT_HIT",
       [](Cursor& c) {
         c.arrow();
         c.line({{13, 29}, {29, 17}}, 2);
       }},
      {"TOOL_EDIT_DRAG",
       [](Cursor& c) {
         // four arrows: the vertex moves with the pointer
         c.hotX = 15;
         c.hotY = 15;
         c.line({{15, 4}, {15, 26}});
         c.line({{4, 15}, {26, 15}});
         c.polygon({{11, 7}, {15, 2}, {19, 7}}, clBlack);
         c.polygon({{11, 23}, {15, 28}, {19, 23}}, clBlack);
         c.polygon({{7, 11}, {2, 15}, {7, 19}}, clBlack);
         c.polygon({{23, 11}, {28, 15}, {23, 19}}, clBlack);
       }},
      {"TOOL_CUTTER_NO",
       [](Cursor& c) {
         c.crossHair(8, 8);
         noSign(c);
       }},
      {"TOOL_SNAP",
       [](Cursor& c) {
         // a horseshoe magnet
         c.crossHair(8, 8);
         c.line({{17, 16}, {17, 24}});
         c.arc(17, 18, 29, 30, 180, 360);
         c.line({{29, 24}, {29, 16}});
         c.rect(16, 15, 19, 18, clBlack);
         c.rect(27, 15, 30, 18, clBlack);
       }},
      {"TOOL_JOIN",
       [](Cursor& c) {
         c.arrow();
         c.rect(13, 16, 23, 25, clWhite);
         c.rect(19, 20, 29, 29, clWhite);
         c.line({{22, 22}, {26, 22}});
         c.line({{24, 20}, {24, 24}});
       }},
      {"TOOL_CUTTER_HIT",
       [](Cursor& c) {
         c.crossHair(8, 8);
         scissors(c);
         c.dot(8, 8, 2);
       }},
      {"TOOL_EDIT_HIT_VERTEX",
       [](Cursor& c) {
         c.arrow();
         c.line({{13, 29}, {21, 22}, {29, 25}});
         c.rect(18, 19, 24, 25, clBlack);
       }},
      {"TOOL_ERASER",
       [](Cursor& c) {
         c.hotX = 4;
         c.hotY = 27;
         c.polygon({{4, 27}, {2, 22}, {16, 8}, {23, 15}, {11, 27}}, clWhite);
         c.polygon({{16, 8}, {21, 3}, {28, 10}, {23, 15}}, clBlack);
       }},
      {"TOOL_MODIFY",
       [](Cursor& c) {
         c.arrow();
         // a pencil
         c.polygon({{14, 29}, {15, 25}, {26, 14}, {29, 17}, {18, 28}}, clWhite);
         c.line({{24, 16}, {27, 19}});
       }},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  std::string out = argc > 1 ? argv[1] : std::string("src/resources/cursors");
  int failed = 0;
  for (const auto& d : drawings()) {
    Cursor c;
    d.draw(c);
    std::string file = out + "/" + d.name + ".png";
    if (!c.save(file)) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      ++failed;
    }
  }
  std::printf("wrote %zu cursors into %s\n", drawings().size() - failed, out.c_str());
  return failed ? 1 : 0;
}
