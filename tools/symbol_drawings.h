// The point-symbol pictograms of the program, drawn for it: each symbol is a list of circles
// (centred on the origin), lines, polygons and texts in the square from -100 to 100 on both
// axes, y pointing up. This is the one source of their point lists; make_symbols_ini writes
// them as "symbols.ini", and anything else that needs the basic shapes reads them from here.
#pragma once
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace symbolDrawings {

using Pt = std::pair<double, double>;
// The marker's x lies far outside the drawing square, so a drawn point is not mistaken for it.
// Code that walks a point list has to test for it before using a pair as a position. Shift, scale
// or turn the rings before rings() joins them, because moved() and turned() would alter the marker
// and the count too.
constexpr double ringMarker = -999;   // x of a point that starts a new ring; y is the ring's size

// The type decides which of the other fields count. make_symbols_ini writes the radius for a
// circle, the text fields for a text, and the point list for anything else. The transparent flag
// has no effect on a line or a text there.
struct Element {
  std::string type;           // "circle", "line", "polygon" or "text"
  std::vector<Pt> xy;         // lines and polygons
  double radius = 95;         // circles
  bool transparent = false;   // circles and polygons drawn as outlines
  std::string text;           // texts: baseline centre at (cx, cy)
  double fontHeight = 190, cx = 0, cy = 0;
};

// The order of the elements is kept, since make_symbols_ini numbers them from 0 by position. An
// empty list is valid and is written as count=0.
struct Symbol {
  std::string name;
  // Codes are given outright rather than counted from the position, so "split circle" can be 20
  // straight after 18, and moving a row in all() changes no code.
  int code;
  std::vector<Element> elements;
};

// There is no centre to pass. A round shape away from the origin has to be a polygon made with
// disc().
inline Element circle(double r, bool outline = false) {
  Element e;
  e.type = "circle";
  e.radius = r;
  e.transparent = outline;
  return e;
}
inline Element line(std::vector<Pt> pts) {
  Element e;
  e.type = "line";
  e.xy = std::move(pts);
  return e;
}
// The point lists leave out a repeat of the first point, so the edge from the last point back to
// the first is implied.
inline Element polygon(std::vector<Pt> pts, bool outline = false) {
  Element e;
  e.type = "polygon";
  e.xy = std::move(pts);
  e.transparent = outline;
  return e;
}
inline Element text(const std::string& s, double height, double cx, double cy) {
  Element e;
  e.type = "text";
  e.text = s;
  e.fontHeight = height;
  e.cx = cx;
  e.cy = cy;
  return e;
}

// points of a circle or an arc (degrees anticlockwise from east) about a centre
inline std::vector<Pt> arc(double cx, double cy, double r, double from, double to, int steps) {
  std::vector<Pt> p;
  // Both ends are included, so the result has steps + 1 points: 120 to 240 degrees in 8 steps
  // gives 9 points, 15 degrees apart. The number of steps must be at least 1, as it is a divisor.
  for (int i = 0; i <= steps; ++i) {
    double a = (from + (to - from) * i / steps) * M_PI / 180;
    // Rounding to tenths matches num() in make_symbols_ini, which prints one decimal at most, so
    // these points are the same in memory and in the ini.
    p.push_back({std::round((cx + r * std::cos(a)) * 10) / 10, std::round((cy + r * std::sin(a)) * 10) / 10});
  }
  return p;
}
inline std::vector<Pt> disc(double cx, double cy, double r) {
  auto p = arc(cx, cy, r, 0, 360, 24);
  // The arc's 25th point, at 360 degrees, falls on the first, so it is dropped and 24 distinct
  // points remain.
  p.pop_back();
  return p;
}
inline std::vector<Pt> star(double outer, double inner, double cy = 0) {
  std::vector<Pt> p;
  for (int i = 0; i < 10; ++i) {
    // Even points take the outer radius and odd ones the inner, 36 degrees apart, beginning with a
    // tip straight up. For star(95, 38, -5) the first two points are (0, 90) and (-22.3, 25.7).
    double a = (90 + 36 * i) * M_PI / 180, r = i % 2 ? inner : outer;
    p.push_back({std::round(r * std::cos(a) * 10) / 10, std::round((cy + r * std::sin(a)) * 10) / 10});
  }
  return p;
}
// Scaling is about the origin and comes before the shift, so dx and dy are in final units. The
// rock corner (90, -60) at scale 0.5, moved by (48, -45), becomes (93, -75).
inline std::vector<Pt> moved(std::vector<Pt> p, double dx, double dy, double scale = 1) {
  for (Pt& q : p) q = {std::round((q.first * scale + dx) * 10) / 10, std::round((q.second * scale + dy) * 10) / 10};
  return p;
}
// Turns anticlockwise about the origin for a positive angle. At -30 degrees the point (0, 75) goes
// to (37.5, 65), leaning right. To turn a shape about another point, draw it round the origin,
// turn it, then move it.
inline std::vector<Pt> turned(std::vector<Pt> p, double degrees) {
  double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  for (Pt& q : p)
    q = {std::round((q.first * c - q.second * s) * 10) / 10, std::round((q.first * s + q.second * c) * 10) / 10};
  return p;
}
// several rings in one polygon element, each behind its marker
inline std::vector<Pt> rings(const std::vector<std::vector<Pt>>& parts) {
  std::vector<Pt> p;
  for (const auto& r : parts) {
    // The count leaves out the marker itself. A rock of 7 points becomes the pair (-999, 7)
    // followed by its 7 points, so three rocks make 24 pairs.
    p.push_back({ringMarker, static_cast<double>(r.size())});
    p.insert(p.end(), r.begin(), r.end());
  }
  return p;
}

// Gives the trunk first and the crown second. The trunk ends at y = -20 while the crown reaches
// down to -30 there, so the two overlap at whatever scale is used.
inline std::vector<Element> deciduousTree(double dx, double dy, double s) {
  std::vector<Pt> crown;
  // a lobed crown: circles of three sizes round the top of the trunk
  for (int i = 0; i <= 36; ++i) {
    // The crown is one curve about (0, 25) whose radius swings between 47 and 63, making five
    // lobes.
    double a = i * 10 * M_PI / 180, r = 55 + 8 * std::cos(5 * a);
    crown.push_back({std::round((r * std::cos(a)) * 10) / 10, std::round((25 + r * std::sin(a)) * 10) / 10});
  }
  // Step 36 comes back to the angle of step 0, so the repeated point is removed.
  crown.pop_back();
  return {polygon(moved({{-10, -95}, {10, -95}, {8, -20}, {-8, -20}}, dx, dy, s)), polygon(moved(crown, dx, dy, s))};
}
inline std::vector<Element> coniferousTree(double dx, double dy, double s) {
  return {polygon(moved({{-9, -95}, {9, -95}, {9, -60}, {-9, -60}}, dx, dy, s)),
          polygon(moved({{-55, -60}, {55, -60}, {22, -10}, {42, -10}, {14, 40}, {30, 40}, {0, 95}, {-30, 40}, {-14, 40},
                         {-42, -10}, {-22, -10}},
                        dx, dy, s))};
}
// A line element is a single run of points, so each blade and the ground stroke need an element of
// their own.
inline std::vector<Element> tuft(double dx, double dy, double s) {
  return {line(moved({{-40, 40}, {-12, -40}}, dx, dy, s)), line(moved({{0, 55}, {0, -40}}, dx, dy, s)),
          line(moved({{40, 40}, {12, -40}}, dx, dy, s)), line(moved({{-45, -40}, {45, -40}}, dx, dy, s))};
}
// Returns bare points, not an element, so that "rock group" can pass them through moved() and
// rings().
inline std::vector<Pt> rockShape() {
  return {{-90, -60}, {-70, 10}, {-35, 55}, {10, 70}, {45, 40}, {80, 15}, {90, -60}};
}
inline std::vector<Element> marshPatch(double dx, double dy, double s) {
  return {line(moved({{-90, -50}, {90, -50}}, dx, dy, s)), line(moved({{-55, -20}, {55, -20}}, dx, dy, s)),
          line(moved({{0, -50}, {0, 50}}, dx, dy, s)),     line(moved({{-30, -50}, {-45, 35}}, dx, dy, s)),
          line(moved({{30, -50}, {45, 35}}, dx, dy, s))};
}
inline void append(std::vector<Element>& to, const std::vector<Element>& more) { to.insert(to.end(), more.begin(), more.end()); }

// The list is built afresh on each call and returned by value. Its order is the order of the ini
// sections, and each name becomes a section heading, so names must stay distinct.
inline std::vector<Symbol> all() {
  std::vector<Symbol> s;
  auto add = [&s](const std::string& name, int code, std::vector<Element> e) { s.push_back({name, code, std::move(e)}); };
  // The factor narrows the shaft and head but leaves the length at 190. At 0.25 the head's half
  // width falls from 65 to 16.25 and the shaft's from 22 to 5.5.
  auto arrowOf = [](double k) {
    return std::vector<Pt>{{-22 * k, -95}, {22 * k, -95}, {22 * k, 10}, {65 * k, 10},
                           {0, 95},        {-65 * k, 10}, {-22 * k, 10}};
  };
  add("solid circle", 1, {circle(95)});
  add("empty circle", 2, {circle(85, true)});
  add("solid square", 3, {polygon({{-90, -90}, {90, -90}, {90, 90}, {-90, 90}})});
  add("empty square", 4, {polygon({{-85, -85}, {85, -85}, {85, 85}, {-85, 85}}, true)});
  add("solid triangle", 5, {polygon({{-95, -80}, {95, -80}, {0, 90}})});
  add("empty triangle", 6, {polygon({{-82, -72}, {82, -72}, {0, 78}}, true)});
  add("solid star", 7, {polygon(star(95, 38, -5))});
  add("empty star", 8, {polygon(star(84, 34, -5), true)});
  add("arrow", 9, {polygon(arrowOf(1))});
  add("narrow arrow 75%", 10, {polygon(arrowOf(0.75))});
  add("narrow arrow 50%", 11, {polygon(arrowOf(0.5))});
  add("narrow arrow 25%", 12, {polygon(arrowOf(0.25))});
  add("arrow head", 13, {polygon({{-75, -85}, {0, 95}, {75, -85}, {0, -35}})});
  add("question mark", 14, {text("?", 170, 0, -85)});
  add("font", 15, {text("A", 170, 0, -85)});
  add("target", 16, {circle(90, true), circle(58, true), circle(25)});
  // An upright cross is listed and then turned by 45 degrees. Its corner (16, 95) lands on (-55.9,
  // 78.5).
  add("diagonal cross", 17, {polygon(turned({{-16, -95}, {16, -95}, {16, -16}, {95, -16}, {95, 16}, {16, 16}, {16, 95},
                                             {-16, 95}, {-16, 16}, {-95, 16}, {-95, -16}, {-16, -16}},
                                            45))});
  add("bitmap", 18, {});
  add("split circle", 20, {circle(92, true), line({{-92, 0}, {92, 0}})});
  add("deciduous tree", 100, deciduousTree(0, 0, 1));
  {
    std::vector<Element> g;
    // Scale and offsets together keep the group inside the square: the foot at y = -95 comes to
    // about -90 for the lower pair.
    append(g, deciduousTree(-50, -38, 0.55));
    append(g, deciduousTree(50, -38, 0.55));
    append(g, deciduousTree(0, 42, 0.55));
    add("deciduous tree group", 101, g);
  }
  add("coniferous tree", 102, coniferousTree(0, 0, 1));
  {
    std::vector<Element> g;
    append(g, coniferousTree(-50, -42, 0.55));
    append(g, coniferousTree(50, -42, 0.55));
    append(g, coniferousTree(0, 42, 0.55));
    add("coniferous tree group", 103, g);
  }
  add("pasture", 104, tuft(0, 0, 1.2));
  {
    std::vector<Element> g;
    append(g, tuft(-50, -45, 0.6));
    append(g, tuft(50, -45, 0.6));
    append(g, tuft(0, 45, 0.6));
    add("pasture group", 105, g);
  }
  add("rock", 106, {polygon(rockShape())});
  // Unlike the other groups, the three rocks share one polygon element, with a marker ahead of
  // each ring.
  add("rock group", 107, {polygon(rings({moved(rockShape(), -48, -45, 0.5), moved(rockShape(), 48, -45, 0.5),
                                          moved(rockShape(), 0, 45, 0.5)}))});
  add("marsh", 108, marshPatch(0, 0, 1));
  {
    std::vector<Element> g;
    append(g, marshPatch(-48, -45, 0.5));
    append(g, marshPatch(48, -45, 0.5));
    append(g, marshPatch(0, 45, 0.5));
    add("marsh group", 109, g);
  }
  add("radio tower", 110,
      {line({{-45, -95}, {0, 45}, {45, -95}}), line({{-32, -55}, {32, -55}}), line({{-19, -15}, {19, -15}}),
       line({{-32, -55}, {19, -15}}), line({{32, -55}, {-19, -15}}), polygon(disc(0, 55, 12)),
       line(arc(0, 55, 35, 120, 240, 8)), line(arc(0, 55, 35, -60, 60, 8)), line(arc(0, 55, 55, 125, 235, 10)),
       line(arc(0, 55, 55, -55, 55, 10))});
  add("lighthouse", 111,
      {polygon({{-40, -95}, {40, -95}, {22, 40}, {-22, 40}}), polygon({{-28, 40}, {28, 40}, {28, 70}, {-28, 70}}, true),
       polygon({{-30, 70}, {30, 70}, {0, 92}}), line({{35, 55}, {92, 75}}), line({{35, 55}, {92, 35}}),
       line({{-35, 55}, {-92, 75}}), line({{-35, 55}, {-92, 35}})});
  // The upright blade is listed already at the hub, (0, 30). The other two are the same blade
  // drawn round the origin, turned by 120 and 240 degrees and then lifted by 30. Lifting first
  // would swing them off the hub.
  add("wind generator", 112,
      {polygon({{-8, -95}, {8, -95}, {4, 30}, {-4, 30}}), polygon(disc(0, 30, 9)),
       polygon({{-6, 38}, {6, 38}, {3, 95}, {-3, 95}}), polygon(moved(turned({{-6, 8}, {6, 8}, {3, 65}, {-3, 65}}, 120), 0, 30)),
       polygon(moved(turned({{-6, 8}, {6, 8}, {3, 65}, {-3, 65}}, 240), 0, 30))});
  {
    // A half circle of radius 90 centred on the ground line y = -60, so its top is at 30 and its
    // implied closing edge lies along the ground.
    auto hill = arc(0, -60, 90, 0, 180, 18);
    add("mound", 113, {polygon(hill), line({{-95, -60}, {95, -60}})});
  }
  // Runway and dashes take the same turn of -30 degrees, so a new angle has to go into all four
  // calls.
  add("airstrip", 114, {polygon(turned({{-22, -92}, {22, -92}, {22, 92}, {-22, 92}}, -30)),
                        line(turned({{0, -75}, {0, -45}}, -30)), line(turned({{0, -15}, {0, 15}}, -30)),
                        line(turned({{0, 45}, {0, 75}}, -30))});
  add("airport", 115, {polygon({{-8, -80}, {8, -80}, {8, -45}, {30, -70}, {30, -55}, {8, -20}, {8, 20}, {90, -10}, {90, 10},
                                {8, 50}, {8, 80}, {0, 95}, {-8, 80}, {-8, 50}, {-90, 10}, {-90, -10}, {-8, 20}, {-8, -20},
                                {-30, -55}, {-30, -70}, {-8, -45}}),
                       circle(95, true)});
  add("heliport", 116, {circle(92, true), polygon({{-45, -55}, {-25, -55}, {-25, -10}, {25, -10}, {25, -55}, {45, -55},
                                                    {45, 55}, {25, 55}, {25, 10}, {-25, 10}, {-25, 55}, {-45, 55}})});
  add("lightship", 117, {polygon({{-95, -35}, {95, -35}, {70, -80}, {-70, -80}}), line({{0, -35}, {0, 60}}),
                         polygon(disc(0, 68, 14)), line({{20, 68}, {60, 85}}), line({{-20, 68}, {-60, 85}}),
                         line({{-95, -92}, {95, -92}})});
  // The sails are mirrored pairs about x = 0, so a change to one needs the same change, with x
  // negated, in its partner.
  add("windmill", 118, {polygon({{-35, -95}, {35, -95}, {20, 15}, {-20, 15}}), polygon({{-20, 15}, {20, 15}, {0, 38}}),
                        polygon({{-5, 28}, {5, 32}, {65, 95}, {75, 85}}), polygon({{5, 28}, {-5, 32}, {-65, 95}, {-75, 85}}),
                        polygon({{-5, 24}, {5, 20}, {-55, -40}, {-65, -30}}), polygon({{5, 24}, {-5, 20}, {55, -40}, {65, -30}})});
  add("battle", 119, {polygon({{-85, -75}, {-75, -85}, {80, 72}, {85, 90}, {68, 85}}),
                      polygon({{85, -75}, {75, -85}, {-80, 72}, {-85, 90}, {-68, 85}}), line({{-70, -50}, {-45, -75}}),
                      line({{70, -50}, {45, -75}})});
  add("benchmark", 120, {polygon({{-60, -40}, {-8, -40}, {-8, 70}, {8, 70}, {8, -40}, {60, -40}, {0, -95}}, false),
                         line({{-80, 85}, {80, 85}})});
  {
    std::vector<Pt> wave;
    // Thirteen points cover one full sine wave from x = -90 to 30. It ends at (30, 0), the middle
    // of the arrow head's base.
    for (int i = 0; i <= 12; ++i) wave.push_back({-90 + i * 10.0, std::round(25 * std::sin(i * M_PI / 6) * 10) / 10});
    add("flow arrow", 121, {line(wave), polygon({{30, 25}, {92, 0}, {30, -25}})});
  }
  add("cross", 122, {polygon({{-16, -92}, {16, -92}, {16, -16}, {92, -16}, {92, 16}, {16, 16}, {16, 92}, {-16, 92},
                              {-16, 16}, {-92, 16}, {-92, -16}, {-16, -16}})});
  add("boundary post", 123, {polygon({{-25, -95}, {25, -95}, {25, 70}, {0, 92}, {-25, 70}}),
                             line({{-90, -95}, {90, -95}})});
  add("pylon", 124, {line({{-50, -95}, {-12, 70}, {0, 92}, {12, 70}, {50, -95}}), line({{-80, 55}, {80, 55}}),
                     line({{-60, 20}, {60, 20}}), line({{-38, -20}, {38, -20}}), line({{-38, -20}, {24, 20}}),
                     line({{38, -20}, {-24, 20}}), line({{-50, -95}, {30, -20}}), line({{50, -95}, {-30, -20}})});
  // The second chevron is the first one shifted down by 60.
  add("flow direction", 125, {line({{-60, -10}, {0, 60}, {60, -10}}), line({{-60, -70}, {0, 0}, {60, -70}})});
  add("none", 1000, {});
  return s;
}

}  // namespace symbolDrawings
