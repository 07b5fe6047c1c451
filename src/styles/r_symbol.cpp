/*
 * Reads symbol drawings into elements, from ini sections or from a list of custom symbols, and
 * draws them on a canvas in pixels. DrawSymbol works out scale and colours, moves the canvas
 * origin to the symbol's point and passes the elements in order to drawElement. An element may
 * itself name a symbol, in which case drawElement calls DrawSymbol again, and drawing_ keeps the
 * chain of symbols under way. The covered box and the height reduction are left in lastSymbolBox
 * and maxScaling, so a caller must read them before the next draw. Drawing with showselection on
 * also writes anchor positions into the elements.
 */
#include "styles/r_symbol.h"

#include "geometry/r_base_util.h"
#include "platform/p_canvas.h"
#include "platform/p_metafile.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "vector/r_Dra_symbols.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// nearest whole number, halves to the even neighbour; a file's numbers may be anything, so
// the result is held to +-2^30 pixels (far off any canvas, and summed without overflow), and
// a NaN is 0
int rnd(double v) {
  constexpr double limit = 1 << 30;
  // NaN is the one value that differs from itself. It has to go before the clamp, which would pass
  // it on to a cast with no defined result.
  if (!(v == v)) return 0;
  return static_cast<int>(std::nearbyint(std::clamp(v, -limit, limit)));
}

constexpr TColor highlight = RGB(255, 220, 0);
// An x of this value marks the start of a ring in a polygon's points. It is compared exactly and
// is never drawn as a point.
constexpr double ringMarker = -999;

// the points of an ".xy" value: "x y" pairs separated by commas; a number that is missing or
// unreadable reads as 0, and a point equal to the one before it is not added
void readPoints(const std::string& text, Txyvalues& xy) {
  std::string rest = text;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string item = rest.substr(0, comma);
    // A trailing comma leaves nothing to read and ends the loop, so "1 2," is one point. An empty
    // item between two commas is still read, as 0 0.
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    item = Tos::Trim(item);
    size_t blank = item.find(' ');
    double x = Tos::StrToDoubleUK(item.substr(0, blank));
    double y = blank == std::string::npos ? 0 : Tos::StrToDoubleUK(Tos::Trim(item.substr(blank + 1)));
    Tutil().add(xy, x, y);
  }
}

// A section's values by key, read once: a key's first line counts and case is ignored, as
// the ini's own look-ups do, and the element numbers its keys name, in order.
struct TsectionValues {
  std::map<std::string, std::string> values;
  // Ordered, so loadSymbols can stop at the first number that reaches the section's count.
  std::set<int32_t> elements;

  explicit TsectionValues(const TStringList& lines) {
    for (int i = 0; i < lines.count(); ++i) {
      const std::string& line = lines[i];
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = lowerAscii(Tos::Trim(line.substr(0, eq)));
      // emplace refuses a key that is already there, which is how the first line wins.
      if (!values.emplace(key, Tos::Trim(line.substr(eq + 1))).second) continue;
      if (key.rfind("element.", 0) != 0) continue;
      // 8 is the length of "element.". In "element.12.type" the next dot is at 10, so characters 8
      // and 9 give 12. A key without a second dot names no element.
      const size_t dot = key.find('.', 8);
      int32_t n;
      if (dot != std::string::npos && Tos::StrToInt(key.substr(8, dot - 8), n) && n >= 0) elements.insert(n);
    }
  }
  std::string text(const std::string& key, const std::string& fallback) const {
    auto found = values.find(key);
    return found == values.end() ? fallback : found->second;
  }
  // The file is data shipped with the program and written with '.': its reals are read the
  // same whatever number format the user has chosen (a ',' format would read 47.5 as 475).
  double number(const std::string& key, double fallback) const {
    // The fallback stands in only for an absent key; a value that is present is parsed as it is,
    // even when it is empty. Both take the same route through text.
    return Tos::StrToDoubleUK(text(key, Tos::DoubleToStrUK(fallback)));
  }
};

// The smallest box holding both. Neither may be an empty box, as its corners would count like any
// others.
TRect unionOf(const TRect& a, const TRect& b) {
  return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

}  // namespace

// What one DrawSymbol call shares with its elements. A nested call makes its own, so the inner
// scale and colours leave the outer ones alone. Pixel positions are relative to the symbol's
// point, as the canvas origin has been moved there.
struct TmicroSymbols::DrawState {
  double f = 1;                 // pixels per symbol unit
  int height = 0;
  int xi = 0, yi = 0;           // insertion offset in pixels
  int defWidth = 1;             // default outline width in pixels
  TColor colour = 0, fillcolour = 0;
  // Set by drawElement when it meets a selected element, the last one winning; DrawSymbol then
  // draws that element once more on top.
  int selectedIndex = -1;
  // Needed only to turn anchor positions back into the caller's coordinates.
  int x = 0, y = 0;             // the symbol's point on the canvas

  int px(double ex) const { return rnd(xi + f * ex); }
  // Symbol units grow upwards and pixels downwards, hence the minus: at f 0.5 without an offset,
  // ey 40 gives -20.
  int py(double ey) const { return rnd(yi - f * ey); }
  // the pixel width of an outline of d units
  int widthOf(double d) const { return d == 0 ? defWidth : std::max(1, rnd(f * d)); }
};

TmicroSymbols::TmicroSymbols(const std::string& inifile) {
  if (!inifile.empty() && Tos::FileExists(inifile)) {
    TQVini ini(inifile, true);
    loadSymbols(ini);
  }
  // DrawSymbol uses trans without testing it, so it exists even for an empty set.
  trans = std::make_unique<Ttrans>();
  legacy = std::make_unique<TStringList>();
  maxScaling = 1;
}

TmicroSymbols::~TmicroSymbols() {
  symbols.clear();
  trans.reset();
  legacy.reset();
}

// Makes one symbol of each section. The old symbols are destroyed first, so pointers got from
// getSymbol or getSymbolFromIndex do not survive a reload.
void TmicroSymbols::loadSymbols(TQVini& ini) {
  symbols.clear();
  TStringList sections;
  ini.ReadSections(sections);
  for (int s = 0; s < sections.count(); ++s) {
    const std::string& name = sections[s];
    TStringList* lines = ini.getSection(name);
    auto sym = std::make_unique<TsymbolElements>();
    sym->name = name;
    const TsectionValues v(*lines);
    sym->code = Tos::StrToInt(v.text("code", "0"));
    // Elements are made for the numbers the keys name below the count: a count beyond them,
    // or numbers skipped, make no elements of their own (each would be a line of no points).
    const int32_t count = Tos::StrToInt(v.text("count", "0"));
    // Sections with these exact names get an outline width here, in symbol units. With the width
    // left at 0 the caller's line width would apply, and the outline would not grow with the
    // symbol.
    bool emptyOutline = name == "empty square" || name == "empty triangle";
    bool emptyStar = name == "empty star";
    bool emptyCircle = name == "empty circle";
    for (int32_t n : v.elements) {
      // The numbers come in ascending order, so all that follow are too high as well.
      if (n >= count) break;
      TelementRec& e = *sym->getitem(sym->add());
      std::string k = "element." + std::to_string(n);
      std::string type = v.text(k + ".type", "line");
      if (type == "circle") {
        e.obType = elCircle;
        e.radius = v.number(k + ".radius", 95);
        e.transparent = v.text(k + ".transparent", "no") == "yes";
        // The default radius of 95 gives 19 units, which is 10 pixels at a height of 100.
        if (emptyCircle) e.linewidth = e.radius / 5;
      } else if (type == "text") {
        e.obType = elText;
        e.textstr = v.text(k + ".text", "A");
        e.fontname = v.text(k + ".font", "Arial");
        // For a text the linewidth field holds the font height; drawElement reads it back as such.
        e.linewidth = v.number(k + ".font height", 190);
        e.cx = v.number(k + ".cx", 0);
        e.cy = v.number(k + ".cy", 0);
        e.bold = v.text(k + ".bold", "no") == "yes";
        e.italic = v.text(k + ".italic", "no") == "yes";
      } else {
        // A type that is not known here becomes a line, and without an .xy value it has no points
        // and draws nothing.
        e.obType = type == "polygon" ? elPolygon : elLine;
        readPoints(v.text(k + ".xy", ""), e.xy);
        if (e.obType == elPolygon) e.transparent = v.text(k + ".transparent", "no") == "yes";
        if (emptyOutline) e.linewidth = 17;
        if (emptyStar) e.linewidth = 15;
      }
    }
    symbols.push_back(std::move(sym));
  }
}

// Replaces the set just as the ini loader does, with one symbol for each line of the custom list,
// in the same order.
void TmicroSymbols::loadSymbols(TcustomSymbols& custom) {
  symbols.clear();
  for (int i = 0; i < custom.count(); ++i) {
    int n = add();
    symbols[static_cast<size_t>(n)]->setdef(custom.line(i));
  }
}

// Appends an empty symbol and returns its index.
int TmicroSymbols::add() {
  symbols.push_back(std::make_unique<TsymbolElements>());
  return count() - 1;
}

// The index must lie between 0 and count() - 1; it is not checked. The set keeps ownership of the
// symbol.
TsymbolElements* TmicroSymbols::getSymbolFromIndex(int index) const { return symbols[static_cast<size_t>(index)].get(); }

// Fills the list with names and their codes as ids. The set's own names are translated, while
// those of custom symbols are listed as they stand.
void TmicroSymbols::getSymbolNames(TStringList& lines, bool withfont, bool withcustom) {
  lines.clear();
  log("getsymbolnames a");
  for (const auto& s : symbols) {
    // Left out whatever the flags say, unlike the two codes below, which withfont lets in.
    if (s->code == symStyleOwn) continue;
    if ((s->code == symFont || s->code == symNone) && !withfont) continue;
    Tos::addListID(lines, os->wd("symbols", s->name), s->code);
  }
  log("getsymbolnames b");
  if (withcustom) {
    try {
      log(Tos::BoolAsStr(StyleSetSymbols != nullptr));
      log("getsymbolnames c1");
      if (StyleSetSymbols)
        for (int i = 0; i < StyleSetSymbols->count(); ++i)
          if (TsymbolElements* s = StyleSetSymbols->getItem(i)) Tos::addListID(lines, s->name, s->code);
    } catch (...) {
      // a broken list of custom symbols leaves the names listed so far
    }
  }
  log("getsymbolnames d");
}

// Codes below firstCustomSymbol are looked up in this set alone, and the first match counts. An
// unknown one gives null, which DrawSymbol shows as a grey disc.
TsymbolElements* TmicroSymbols::getSymbol(int32_t code) {
  if (code < firstCustomSymbol) {
    for (const auto& s : symbols)
      if (s->code == code) return s.get();
    return nullptr;
  }
  if (StyleSetSymbols)
    if (TsymbolElements* s = StyleSetSymbols->find(code)) return s;
  return theCustomSymbols().find(code);
}

void TmicroSymbols::DrawSymbol(TCanvas& canvas, int x, int y, int height, int linePx, TColor colour,
                               TColor fillcolour, double rotation, TsymbolElements* symbol) {
  double a = rotation * M_PI / 180;
  DrawSymbol(canvas, x, y, height, linePx, colour, fillcolour, std::sin(a), std::cos(a), symbol);
}

// A negative colour leaves the choice to each element, and -2 as the line colour paints each
// element in its own index. The element loop, the second pass over a selected element and the
// final clear and pop must stay in this order.
void TmicroSymbols::DrawSymbol(TCanvas& canvas, int x, int y, int height, int linePx, TColor colour,
                               TColor fillcolour, double sing, double cosg, TsymbolElements* symbol) {
  // With the flag on, drawElement also passes over the colours the elements carry themselves.
  if (overrideColours) colour = fillcolour = forcedColour;
  if (linePx == 0) linePx = 1;
  if (maxheight > 0 && maxheight < height) {
    // A limit of 30 with a height of 120 gives 0.25, and the symbol is drawn 30 pixels high.
    maxScaling = static_cast<double>(maxheight) / height;
    height = maxheight;
  } else {
    maxScaling = 1;
  }
  DrawState st;
  st.height = height;
  // The 200-unit square fills the height, so a height of 100 makes one unit half a pixel.
  st.f = height / 200.0;
  st.x = x;
  st.y = y;
  st.colour = colour;
  st.fillcolour = fillcolour;
  if (colour >= 0) canvas.pen.color = colour;
  if (fillcolour >= 0) canvas.brush.color = fillcolour;
  st.defWidth = std::max(linePx, 1);
  canvas.pen.width = st.defWidth;

  if (!symbol) {
    canvas.pen.style = TPenStyle::psClear;
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.brush.color = RGB(220, 220, 220);
    canvas.ellipse(x - 6, y - 6, x + 6, y + 6);
    lastSymbolBox = TRect{x - 6, y - 6, x + 6, y + 6};
    canvas.pen.style = TPenStyle::psSolid;
    return;
  }
  // a symbol that draws itself, directly or through others, is drawn once, and nesting
  // stops at a fixed depth
  if (static_cast<int>(drawing_.size()) >= maxNesting ||
      std::find(drawing_.begin(), drawing_.end(), symbol) != drawing_.end()) {
    lastSymbolBox = TRect{x, y, x, y};
    return;
  }
  // Errors raised by elements are caught below, so the pop at the end is reached and the symbol
  // can be drawn again.
  drawing_.push_back(symbol);

  // The offset scales with the symbol: an insertionx of 100 at height 40 is 20 pixels.
  st.xi = rnd(insertionx * height / 200.0);
  st.yi = rnd(insertiony * height / 200.0);
  trans->move(canvas, x, y, sing, cosg);

  // Stays a single point at the origin when no element gives a box.
  TRect box{};
  bool first = true;
  int n = 0;
  for (const auto& e : symbol->a) {
    // an element that draws nothing (a line without points, a missing picture) gives no box
    TRect eb{1, 1, 0, 0};
    bool drawn = true;
    try {
      drawElement(canvas, st, *e, n, eb);
    } catch (...) {
      drawn = false;   // a failing element leaves the others to draw
    }
    if (drawn && eb.left <= eb.right && eb.top <= eb.bottom) {
      box = first ? eb : unionOf(box, eb);
      first = false;
    }
    // Counts elements that failed or drew nothing too, so n remains the position in symbol->a that
    // selectedIndex relies on.
    ++n;
  }
  // The elements gave boxes of the unturned drawing. The four corners are turned and an upright
  // box is put round them: one from -10 to 10 across and -5 to 5 down becomes, at 90 degrees, -5
  // to 5 across and -10 to 10 down.
  if (sing != 0) {
    double xs[4] = {double(box.left), double(box.right), double(box.right), double(box.left)};
    double ys[4] = {double(box.top), double(box.top), double(box.bottom), double(box.bottom)};
    double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
    for (int i = 0; i < 4; ++i) {
      double u = xs[i] * cosg - ys[i] * sing, v = xs[i] * sing + ys[i] * cosg;
      minx = std::min(minx, u), maxx = std::max(maxx, u), miny = std::min(miny, v), maxy = std::max(maxy, v);
    }
    box = TRect{rnd(minx), rnd(miny), rnd(maxx), rnd(maxy)};
  }
  TRect result{box.left + x, box.top + y, box.right + x, box.bottom + y};

  if (st.selectedIndex >= 0) {
    TelementRec& e = *symbol->a[static_cast<size_t>(st.selectedIndex)];
    bool kept = e.transparent;
    // Drawn as an outline only, so the second pass does not cover the other elements with its
    // fill. It is also the pass in which a filled polygon, circle or rectangle gets its anchor, as
    // those are set only for transparent shapes.
    e.transparent = true;
    TRect ignored;
    try {
      drawElement(canvas, st, e, st.selectedIndex, ignored);
    } catch (...) {
    }
    e.transparent = kept;
  }
  trans->clear();
  drawing_.pop_back();
  // Stored last: drawing a selected nested symbol again above sets the box to that nested
  // symbol's, which is not the box this symbol covers.
  lastSymbolBox = result;
}

// Draws one element relative to the symbol's point and reports the box it covers. An early return
// leaves the box as it was passed in, which DrawSymbol reads as nothing drawn.
void TmicroSymbols::drawElement(TCanvas& canvas, DrawState& st, TelementRec& e, int index, TRect& box) {
  // -100, -100 means no anchor and is tested at the end. The reset matters because a selected
  // element is drawn twice, and the symbol's point is added to its anchor each time.
  if (showselection) e.anchorx = e.anchory = -100;
  if (e.selected) st.selectedIndex = index;
  bool marks = e.selected && showselection;

  // colours
  TColor penColour, brushColour;
  if (st.colour == -2) {
    penColour = brushColour = index;
  } else {
    // A caller's colour fills in only where the element has none of its own, unless
    // overrideColours is set. Without one the element's colour counts, or black.
    if (st.colour < 0) penColour = e.colour >= 0 ? e.colour : clBlack;
    else penColour = (e.colour < 0 || overrideColours) ? st.colour : e.colour;
    if (st.fillcolour < 0) brushColour = e.fillColour >= 0 ? e.fillColour : clBlack;
    else brushColour = (e.fillColour < 0 || overrideColours) ? st.fillcolour : e.fillColour;
  }
  canvas.pen.color = penColour;
  canvas.brush.color = brushColour;
  canvas.pen.style = TPenStyle::psSolid;
  canvas.brush.style = TBrushStyle::bsSolid;

  double outline = fixedwidth > 0 ? fixedwidth : e.linewidth;
  auto outlinePen = [&](bool filledShape) {
    canvas.pen.width = st.widthOf(outline);
    // a filled shape without a line width shows its fill only
    if (filledShape && e.linewidth == 0 && !e.transparent) canvas.pen.style = TPenStyle::psClear;
  };
  auto markSquares = [&](const std::vector<TPoint>& pts) {
    if (!marks) return;
    canvas.pen.style = TPenStyle::psClear;
    canvas.brush.color = clRed;
    for (const TPoint& p : pts) canvas.fillRect(TRect{p.x - 2, p.y - 2, p.x + 2, p.y + 2});
    canvas.pen.style = TPenStyle::psSolid;
    canvas.brush.color = brushColour;
  };
  // polygons close each ring; lines stay open
  auto pathThrough = [&](const std::vector<std::vector<TPoint>>& rings, int& segments, bool closed) {
    segments = 0;
    canvas.beginPath();
    for (const auto& ring : rings) {
      if (ring.empty()) continue;
      canvas.moveTo(ring[0].x, ring[0].y);
      for (size_t i = 1; i < ring.size(); ++i) {
        if (ring[i] == ring[i - 1]) continue;
        canvas.lineTo(ring[i].x, ring[i].y);
        ++segments;
      }
      if (closed) canvas.closeFigure();
    }
    canvas.endPath();
  };
  // Starts from the first point, so the list must not be empty.
  auto boxOf = [](const std::vector<TPoint>& pts, TRect& b) {
    b = TRect{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const TPoint& p : pts)
      b = TRect{std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
  };

  switch (e.obType) {
    case elSymbol: {
      int px = rnd(st.f * e.cx), py = rnd(-st.f * e.cy);
      if (marks) {
        int r = st.widthOf(e.radius) + 4;
        canvas.pen.width = 1;
        canvas.pen.color = highlight;
        canvas.brush.color = highlight;
        canvas.ellipse(px - r, py - r, px + r, py + r);
        canvas.pen.color = penColour;
        canvas.brush.color = brushColour;
        e.anchorx = px - r - 4;
        e.anchory = py + r + 4;
      }
      // The reduction read after the draw stays the outer symbol's, which label placement
      // scales by: the nested draw would otherwise leave its own (mostly 1) in its place.
      double keptFixed = fixedwidth, keptScaling = maxScaling;
      fixedwidth = e.linewidth;
      // The element's radius is half the nested symbol's height: 50 units at f 0.5 give 50 pixels.
      // The angle is 0 because the outer symbol's turn is already set on the canvas.
      DrawSymbol(canvas, px, py, st.widthOf(2 * e.radius), st.widthOf(e.linewidth), penColour, brushColour, 0.0,
                 1.0, getSymbol(e.symbol));
      fixedwidth = keptFixed;
      maxScaling = keptScaling;
      box = lastSymbolBox;
      break;
    }
    case elLine:
    case elPolygon: {
      if (e.xy.empty()) return;
      bool polygon = e.obType == elPolygon;
      // Rings are recognised only if the very first point is a marker; otherwise such a point
      // counts as an ordinary one.
      const bool rings = polygon && e.xy[0].x == ringMarker;
      std::vector<std::vector<TPoint>> parts(1);
      std::vector<TPoint> all;
      for (const xyrec& p : e.xy) {
        if (rings && p.x == ringMarker) {
          // Markers in a row, or the one at the start, open no further ring while the current one
          // is still empty.
          if (!parts.back().empty()) parts.emplace_back();
          continue;
        }
        TPoint q{st.px(p.x), st.py(p.y)};
        parts.back().push_back(q);
        all.push_back(q);
      }
      if (all.empty()) return;
      int segments = 0;
      if (marks) {
        // Drawn first and 8 pixels wider than the outline, so 4 pixels show on either side of it.
        canvas.pen.width = st.widthOf(e.linewidth) + 8;
        canvas.pen.color = highlight;
        pathThrough(parts, segments, polygon);
        if (segments > 0) canvas.strokePath();
        canvas.pen.color = penColour;
        if (!polygon || e.transparent) {
          TRect b;
          boxOf(all, b);
          e.anchorx = b.left - 8;
          e.anchory = b.bottom + 8;
        }
      }
      // A polygon with rings is filled as one path with a 1-pixel pen, whatever its line width or
      // transparency.
      if (rings) {
        canvas.pen.width = 1;
        pathThrough(parts, segments, true);
        canvas.strokeAndFillPath();
      } else {
        outlinePen(polygon);
        pathThrough(parts, segments, polygon);
        if (segments > 0) {
          if (!polygon || e.transparent) canvas.strokePath();
          else canvas.strokeAndFillPath();
        } else {
          // The shape shrank to one pixel, so there is nothing to stroke, but its box still counts
          // below.
          canvas.abortPath();
        }
      }
      boxOf(all, box);
      markSquares(all);
      break;
    }
    case elText: {
      int px = st.px(e.cx), py = st.py(e.cy);
      canvas.font.name = e.fontname;
      canvas.font.styles = (e.bold ? fsBold : 0) | (e.italic ? fsItalic : 0);
      canvas.font.height = fontman->fontHeight(canvas, rnd(st.f * e.linewidth));
      canvas.font.color = penColour;
      // Returns the alignment in force before, which is put back once the text is drawn.
      int keptAlign = TfontMan::align(canvas, TA_CENTER);
      fontman->BaseTextOut(canvas, px, py, e.textstr, marks ? highlight : clNone);
      TSize ext = fontman->TextExtent(canvas, e.textstr);
      // The text is drawn centred on its point, so its box is centred too: a box starting at
      // the point would leave half the text outside the symbol's box.
      box = TRect{px - ext.cx / 2, py - ext.cy, px + ext.cx - ext.cx / 2, py};
      canvas.font.color = clBlack;
      canvas.font.name = os->fontname();
      canvas.setTextAlign(keptAlign);
      break;
    }
    case elCircle:
    case elRectangle:
    case elEllipse: {
      TRect r;
      if (e.obType == elCircle) {
        // The radius is rounded once and used on all sides, so the circle stays round wherever its
        // centre falls.
        int rad = rnd(st.f * e.radius), cx = st.px(e.cx), cy = st.py(e.cy);
        r = TRect{cx - rad, cy - rad, cx + rad, cy + rad};
      } else if (e.obType == elRectangle) {
        // The first two points are opposite corners, in any order.
        if (e.xy.size() < 2) return;
        int x1 = st.px(e.xy[0].x), y1 = st.py(e.xy[0].y), x2 = st.px(e.xy[1].x), y2 = st.py(e.xy[1].y);
        r = TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
      } else {
        int ax = rnd(st.f * e.width / 2), ay = rnd(e.height * st.f / 2), cx = st.px(e.cx), cy = st.py(e.cy);
        r = TRect{cx - ax, cy - ay, cx + ax, cy + ay};
      }
      auto shape = [&](const TRect& s) {
        if (e.obType == elRectangle) canvas.rectangle(s);
        else canvas.ellipse(s.left, s.top, s.right, s.bottom);
      };
      if (marks) {
        canvas.pen.width = st.widthOf(e.linewidth) + 4;
        canvas.pen.color = highlight;
        // Hollow, so that the highlight surrounds the shape without filling it.
        canvas.brush.style = TBrushStyle::bsClear;
        shape(r);
        canvas.pen.color = penColour;
        if (e.transparent) {
          e.anchorx = r.left - 8;
          e.anchory = r.bottom + 8;
        }
      }
      canvas.brush.style = e.transparent ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
      canvas.brush.color = brushColour;
      canvas.pen.style = TPenStyle::psSolid;
      // Has to follow the solid style set above, since it may switch the pen off.
      outlinePen(true);
      shape(r);
      box = r;
      canvas.brush.style = TBrushStyle::bsSolid;
      canvas.pen.style = TPenStyle::psSolid;
      break;
    }
    case elBitmap: {
      if (!e.bm || e.bm->width() <= 0 || e.bm->height() <= 0) return;
      // The radius is half the width and the height keeps the picture's proportions: 200 by 100
      // pixels with radius 50 at f 1 is drawn 100 by 50.
      double w = st.f * e.radius * 2, h = e.bm->height() * w / e.bm->width();
      int cx = st.px(e.cx), cy = st.py(e.cy);
      TRect dest = Bounds(rnd(cx - w / 2), rnd(cy - h / 2), rnd(w), rnd(h));
      TDIBSection& src = e.bm->bitmap();
      canvas.stretchDraw(dest, src, TRect{0, 0, src.width(), src.height()}, true);
      box = dest;
      break;
    }
    case elMetafile: {
      if (!e.emf || e.emf->size() <= 0) return;
      double wmm, hmm;
      // Only the ratio of the two sizes is used; a metafile whose size cannot be read draws
      // nothing.
      if (!metafileSizeMM(e.emf->memory(), static_cast<size_t>(e.emf->size()), wmm, hmm)) return;
      double w = st.f * e.radius * 2, h = hmm * w / wmm;
      int cx = st.px(e.cx), cy = st.py(e.cy);
      TRect dest = Bounds(rnd(cx - w / 2), rnd(cy - h / 2), rnd(w), rnd(h));
      playMetafile(canvas, dest, e.emf->memory(), static_cast<size_t>(e.emf->size()));
      box = dest;
      break;
    }
    default:
      return;
  }

  if (showselection && !(e.anchorx == -100 && e.anchory == -100)) {
    canvas.pen = TPen{};
    canvas.pen.color = penColour;
    canvas.pen.width = 2;
    os->anchor(canvas, e.anchorx, e.anchory);
    // Drawn first while the origin is still at the symbol's point, then stored in the coordinates
    // DrawSymbol was called with.
    e.anchorx += st.x;
    e.anchory += st.y;
  }
}
