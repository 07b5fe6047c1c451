// Vector symbols and their elements, with their definition texts.
#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"
#include "platform/p_strings.h"
#include "styles/r_style.h"

#include <algorithm>
#include <cmath>

namespace {

const double twoPi = 2 * M_PI;

std::string num(double d) { return Tos::DoubleToStringUK(6, d); }
std::string num2(double d) { return Tos::DoubleToStrUK(2, d); }

// Text that does not parse counts as 0, so one malformed number in a definition does not stop the
// rest from being read.
double real(const std::string& s) {
  double d = 0;
  if (!Tos::StrToDoubleUK(s, d)) d = 0;
  return d;
}

// Everything except the exact text "no" is true, including an empty value: in a comma definition a
// bare "bold" item switches bold on.
bool yes(const std::string& s) { return s != "no"; }

// Splits a colour text into base and tint and works out the blended colour from them. A base of -1
// means no colour and is passed through as -1, since blending it with white would turn it into a
// real colour.
void colourTo(const std::string& value, TColor& base, int32_t& tint, TColor& effective) {
  theStyleMan().colourFromName(value, base, tint);
  effective = base == -1 ? -1 : Tos::FadeColour(clWhite, base, tint);
}

// The one table of kind names for both directions: definition() writes them and setproperty()
// matches against them. A kind without a name gives null, and definition() then leaves out the
// "type" line.
const char* kindName(int32_t kind) {
  switch (kind) {
    case veLine: return "line";
    case vePolygon: return "polygon";
    case veText: return "text";
    case veCircle: return "circle";
    case veRectangle: return "rectangle";
    case veEllipse: return "ellipse";
    case veSymbol: return "symbol";
    case veImage: return "image";
    default: return nullptr;
  }
}

// A circle counts as a shape but not as a box: its extent is its width alone, so it takes "radius"
// instead of "width" and "height" and keeps no corner points.
bool isShape(int32_t k) { return k == veCircle || k == veRectangle || k == veEllipse || k == veImage; }
bool isBox(int32_t k) { return k == veText || k == veRectangle || k == veEllipse || k == veImage; }

}  // namespace

// ---------------------------------------------------------------- Telement

void Telement::clear() {
  // Several of these defaults are repeated in definition(), which leaves out a value equal to its
  // default, such as width 200, font height 100 or font Arial. Change one here and the number
  // there must change too, or saved elements read back differently.
  obType = veNone;
  xy.clear();
  size = 10;
  width = height = 200;
  repeats = 1;
  fontname = "Arial";
  fontsize = 100;
  outlinewidth = 5;
  HalfTones = true;
  // -1 stands for no colour. Each colour is held three times: the base (linec), its tint (linet)
  // and the blend of the two (linecolour), which colourTo() sets together.
  linec = fillc = fontc = symbolc = tranc = -1;
  linet = fillt = fontt = symbolt = trant = 100;
  linecolour = fillcolour = fontcolour = symbolcolour = transparentColour = -1;
  symbolName.clear();
  bitmapfile.clear();
  bm = nullptr;
}

// Copies the content but not parent and index, which belong to the element's place in its symbol.
// Tsymbol::duplicate() relies on this: add() has already set the new parent. The bitmap is shared
// with the source, not copied.
void Telement::assign(const Telement& e) {
  width = e.width, height = e.height;
  linecolour = e.linecolour, fillcolour = e.fillcolour, fontcolour = e.fontcolour;
  symbolcolour = e.symbolcolour, transparentColour = e.transparentColour;
  linec = e.linec, fillc = e.fillc, fontc = e.fontc, symbolc = e.symbolc, tranc = e.tranc;
  linet = e.linet, fillt = e.fillt, fontt = e.fontt, symbolt = e.symbolt, trant = e.trant;
  obType = e.obType;
  text = e.text;
  size = e.size;
  fontsize = e.fontsize;
  fontname = e.fontname;
  bold = e.bold, italic = e.italic, outline = e.outline, underline = e.underline;
  outlinewidth = e.outlinewidth;
  transparent = e.transparent;
  HalfTones = e.HalfTones;
  frotation = e.frotation;
  repeats = e.repeats;
  symbolName = e.symbolName;
  cx = e.cx, cy = e.cy;
  xy = e.xy;
  bitmapfile = e.bitmapfile;
  bm = e.bm;
}

// Stores an angle brought into one turn and snapped to a nearby right angle.
void Telement::setRotation(double radians) {
  double r = radians;
  // an angle that is no number, or infinite, has no place on the circle: it turns to 0
  // rather than being stored as no number
  if (std::isfinite(r)) r = std::fmod(r, twoPi);
  else r = 0;
  // fmod keeps the sign of its input, so -90 degrees arrives here still negative and becomes 270.
  if (r < 0) r += twoPi;
  double deg = r * 180 / M_PI;
  // Anything less than one degree from a right angle is pulled onto it: 89.4 becomes 90, while 91
  // stays because the comparison is strict.
  for (double snap : {0.0, 90.0, 180.0, 270.0})
    if (std::fabs(deg - snap) < 1) deg = snap;
  frotation = deg * M_PI / 180;
}

// Lines and polygons are turned by moving their points, the other kinds by adding to the stored
// angle. A circle looks the same at any angle and is left alone.
void Telement::rotate(double a) {
  if (obType == veLine || obType == vePolygon) {
    // For lines and polygons cx, cy is the low corner of the box, not its centre, so half the size
    // is added. These fields must already match the points; getboundingbox() is what refreshes
    // them.
    double mx = cx + width / 2, my = cy + height / 2;
    for (auto& part : xy)
      for (xyrec& p : part) {
        double dx = p.x - mx, dy = p.y - my, d = std::hypot(dx, dy);
        // Because the angle is measured from the y axis, x takes the sine and y the cosine. A
        // point 10 above the centre has bearing 0; a quarter turn moves it to 10 right of the
        // centre.
        double bearing = Ttrig::arcTan(dx, dy) + a;   // clockwise from the y axis
        p.x = mx + d * std::sin(bearing);
        p.y = my + d * std::cos(bearing);
      }
    // Called for its side effect: the turned points have a new extent, and getboundingbox() stores
    // it in width, height, cx and cy. The four results themselves are not used.
    double x1, y1, x2, y2;
    getboundingbox(x1, y1, x2, y2);
  } else if (obType != veCircle) {
    setRotation(frotation + a);
  }
}

// Gives the unrotated box. What cx, cy means depends on the kind: the low corner for lines and
// polygons, the middle of the lower edge for text, the centre for the rest. A line without points,
// or an element without a kind, leaves the four outputs untouched, so callers should set them
// beforehand.
void Telement::getboundingbox(double& x1, double& y1, double& x2, double& y2) {
  switch (obType) {
    case veLine:
    case vePolygon: {
      bool any = false;
      for (const auto& part : xy)
        for (const xyrec& p : part) {
          // 999 marks a break between parts in the text form of a point list; counted as a point
          // it would stretch the box.
          if (p.x == 999) continue;
          // The first point seeds both corners, because the caller's variables may hold anything
          // on entry.
          if (!any) x1 = x2 = p.x, y1 = y2 = p.y, any = true;
          x1 = std::min(x1, p.x), x2 = std::max(x2, p.x), y1 = std::min(y1, p.y), y2 = std::max(y2, p.y);
        }
      if (!any) return;
      // The only case that writes back to the element: for these kinds the points are the source
      // and the size fields are derived from them.
      width = x2 - x1, height = y2 - y1, cx = x1, cy = y1;
      return;
    }
    case veText: x1 = cx - width / 2, x2 = cx + width / 2, y1 = cy, y2 = cy + height; return;
    case veCircle: x1 = cx - width / 2, x2 = cx + width / 2, y1 = cy - width / 2, y2 = cy + width / 2; return;
    case veRectangle:
    case veEllipse:
    case veSymbol:
    case veImage: x1 = cx - width / 2, x2 = cx + width / 2, y1 = cy - height / 2, y2 = cy + height / 2; return;
    default: return;
  }
}

// Fits the element into a new box. Only lines and polygons use the fixed point, about which their
// points are stretched; the other kinds take their size and position directly from the box.
void Telement::setboundingbox(double x1, double y1, double x2, double y2, double fixedx, double fixedy) {
  double w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  switch (obType) {
    case veLine:
    case vePolygon: {
      double ow = width, oh = height;
      for (auto& part : xy)
        for (xyrec& p : part) {
          // The ratio keeps its sign, so a box dragged past the fixed side mirrors the points.
          // With an old width of 100, a new one of 200 and fixedx 0, x = 50 becomes 100. A zero
          // old width cannot be divided by, and a zero new width would collapse all points onto
          // fixedx for good, so both leave x as it is.
          if (ow != 0 && x2 - x1 != 0) p.x = fixedx + (p.x - fixedx) * (x2 - x1) / ow;
          if (oh != 0 && y2 - y1 != 0) p.y = fixedy + (p.y - fixedy) * (y2 - y1) / oh;
        }
      double a, b, c, d;
      // Brings width, height, cx and cy in line with the moved points, ready as the old size for
      // the next stretch.
      getboundingbox(a, b, c, d);
      return;
    }
    case veText:
      width = w;
      // The height of the box sets the font size, so resizing a text box scales its letters. cy
      // takes the lower edge, as getboundingbox() expects for text.
      fontsize = h;
      height = std::nearbyint(h);
      cx = (x1 + x2) / 2;
      cy = y1;
      return;
    case veCircle:
      // The longer side decides, which keeps the circle round in an oblong box.
      width = std::max(w, h);
      cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
      return;
    case veRectangle:
    case veEllipse:
    case veImage:
      width = w, height = h;
      cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
      return;
    case veSymbol:
      width = height = std::max(w, h);
      // A symbol of size 1 is 200 units wide, the same ratio as for "multiply" below. A box of 300
      // by 100 gives width and height 300 and size 1.5.
      size = width / 200;
      cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
      return;
    default: return;
  }
}

// Sets one property from its text. Most keys count only for certain kinds and are silently ignored
// for the others, so "type" has to come before the properties that depend on it.
void Telement::setproperty(const std::string& key, const std::string& value) {
  if (key == "type") {
    const int32_t kinds[] = {veLine, vePolygon, veText, veCircle, veRectangle, veEllipse, veSymbol, veImage};
    // An unknown type name matches nothing and leaves the kind as it was. Each kind listed here
    // needs a name in kindName(), since comparing a string with a null pointer is undefined.
    for (int32_t k : kinds)
      if (value == kindName(k)) obType = k;
    return;
  }
  // Given in degrees, kept in radians. The angle is stored as read, without the wrapping and
  // snapping of setRotation().
  if (key == "rotation") frotation = real(value) * M_PI / 180;
  else if (key == "repeats") repeats = Tos::StrToInt(value);

  const int32_t k = obType;
  const bool lineOrPoly = k == veLine || k == vePolygon;
  const bool outlined = lineOrPoly || isShape(k);
  const bool filled = k == vePolygon || isShape(k);
  if (key == "line width" && outlined) size = real(value);
  else if (key == "line colour" && outlined) colourTo(value, linec, linet, linecolour);
  else if (key == "fill colour" && filled) colourTo(value, fillc, fillt, fillcolour);
  else if (key == "transparent" && filled) transparent = yes(value);
  else if (key == "fixed line colour" && k != veSymbol) {
    // Only a false value does anything: it clears the blended colour, while base and tint keep
    // what they had.
    if (!Tos::StrAsBool(value)) linecolour = -1;
  } else if (key == "fixed fill colour" && (filled || k == veText)) {
    if (!Tos::StrAsBool(value)) fillcolour = -1;
  } else if (key == "fixed font colour" && k == veText) {
    if (!Tos::StrAsBool(value)) fontcolour = -1;
  } else if (key == "xy" && lineOrPoly) {
    // The new list replaces the old one and starts with one empty part, so xy.back() below exists
    // from the first point on.
    xy.assign(1, Txyvalues());
    std::string rest = value;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string item = Tos::Trim(rest.substr(0, comma));
      rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
      size_t blank = item.find(' ');
      // Each item is "x y": "29.40 40.50" gives x 29.4 and y 40.5. Without a blank the whole item
      // is x and y is 0.
      double x = real(item.substr(0, blank));
      double y = blank == std::string::npos ? 0 : real(Tos::Trim(item.substr(blank + 1)));
      // The pair 999 999 is no point but starts a new part: "0 0,10 0,999 999,5 5" gives one part
      // of two points and one of a single point.
      if (x == 999 && y == 999) {
        xy.emplace_back();
        continue;
      }
      Tutil().add(xy.back(), x, y);   // a point equal to the one before it is dropped
    }
  } else if (k == veText && key == "font height") fontsize = real(value);
  else if (k == veText && key == "font") fontname = value;
  else if (k == veText && key == "text") {
    // At most one quote is taken off each end, so quotes inside the text survive.
    std::string t = value;
    if (!t.empty() && t.front() == '"') t.erase(0, 1);
    if (!t.empty() && t.back() == '"') t.pop_back();
    text = t;
  } else if (k == veText && key == "bold") bold = yes(value);
  else if (k == veText && key == "italic") italic = yes(value);
  else if (k == veText && key == "underline") underline = yes(value);
  else if (k == veText && key == "outline") outline = yes(value);
  else if (k == veText && key == "outline width") outlinewidth = Tos::StrToInt(value);
  else if (k == veText && key == "colour") colourTo(value, fontc, fontt, fontcolour);
  else if (k == veSymbol && key == "colour") colourTo(value, symbolc, symbolt, symbolcolour);
  else if ((key == "width" || key == "height") && isBox(k)) (key == "width" ? width : height) = real(value);
  else if ((key == "cx" || key == "cy") && (isBox(k) || k == veCircle || k == veSymbol))
    (key == "cx" ? cx : cy) = real(value);
  else if (key == "radius" && k == veCircle) width = 2 * real(value);
  else if (key == "transparent colour" && (k == veRectangle || k == veImage)) colourTo(value, tranc, trant, transparentColour);
  else if (key == "halftones" && (k == veRectangle || k == veImage)) HalfTones = yes(value);
  else if (key == "bitmap file" && (k == veRectangle || k == veImage)) bitmapfile = value;
  else if (key == "multiply" && k == veSymbol) {
    // The size drives the box: 1.5 gives a width and height of 300.
    size = real(value);
    width = height = 200 * size;
  } else if (key == "symbol" && k == veSymbol) symbolName = value;

  // a text box is at least as high as its font; box kinds keep their corners as points
  if (k == veText && height < std::fabs(fontsize)) height = std::nearbyint(std::fabs(fontsize));
  // The corners are rebuilt after each property, because centre, width and height arrive one at a
  // time and in any order.
  if (isBox(k)) {
    // the second corner of a box without width and height is the first again: dropped
    Tutil lists;
    xy.assign(1, Txyvalues());
    lists.add(xy[0], cx - width / 2, cy - height / 2);
    lists.add(xy[0], cx + width / 2, cy + height / 2);
  }
}

// Gathers the properties that differ from their defaults, then writes each as
// "element.<index>.key=value". The index must be set first, as Tsymbol::definition() does. The
// type leads, because setproperty() needs it to accept the lines that follow.
std::string Telement::definition() const {
  std::vector<std::pair<std::string, std::string>> lines;
  auto put = [&lines](const std::string& k, const std::string& v) { lines.emplace_back(k, v); };
  // Inside this method the name hides the file's real(), which reads numbers; this one writes
  // them.
  auto real = [&put](const std::string& k, double v, double def) {
    if (v != def) put(k, num(v));
  };
  auto colour = [&put](const std::string& k, TColor c, int32_t t) {
    if (c != -1) put(k, std::to_string(c) + ":" + std::to_string(t));
  };
  auto flag = [&put](const std::string& k, bool v, bool def) {
    if (v != def) put(k, v ? "yes" : "no");
  };
  auto points = [this]() {
    std::string s;
    // Each part after the first is preceded by the 999 pair, from which setproperty() splits the
    // list into parts again.
    for (size_t p = 0; p < xy.size(); ++p) {
      if (p > 0) s += (s.empty() ? "" : ",") + std::string("999.00 999.00");
      for (const xyrec& q : xy[p]) s += (s.empty() ? "" : ",") + num2(q.x) + " " + num2(q.y);
    }
    return s;
  };
  const char* kind = kindName(obType);
  if (kind) put("type", kind);
  switch (obType) {
    case veLine:
    case vePolygon:
      // No position or size is written for these kinds: the points carry it, and getboundingbox()
      // works it out again.
      real("line width", size, 10);
      colour("line colour", linec, linet);
      if (obType == vePolygon) colour("fill colour", fillc, fillt);
      put("xy", points());
      break;
    case veText:
      if (fontname != "Arial") put("font", fontname);
      if (!text.empty()) put("text", text);
      real("font height", fontsize, 100);
      colour("colour", fontc, fontt);
      real("cx", cx, 0);
      real("cy", cy, 0);
      real("width", width, 200);
      real("height", height, 200);
      flag("bold", bold, false);
      flag("italic", italic, false);
      flag("underline", underline, false);
      flag("outline", outline, false);
      if (outlinewidth != 5) put("outline width", std::to_string(outlinewidth));
      break;
    case veSymbol:
      if (!symbolName.empty()) put("symbol", symbolName);
      colour("colour", symbolc, symbolt);
      real("cx", cx, 0);
      real("cy", cy, 0);
      real("multiply", size, 1);
      break;
    case veCircle:
    case veRectangle:
    case veEllipse:
    case veImage:
      real("line width", size, 10);
      colour("line colour", linec, linet);
      colour("fill colour", fillc, fillt);
      flag("transparent", transparent, false);
      real("cx", cx, 0);
      real("cy", cy, 0);
      // The radius is what restores a circle's size: setproperty() takes "width" and "height" for
      // box kinds only. Its default of 100 is half the default width.
      if (obType == veCircle) real("radius", width / 2, 100);
      real("width", width, 200);
      real("height", height, 200);
      if (obType == veImage) {
        colour("transparent colour", tranc, trant);
        // a new element has halftones on, so it is the "no" that must be written to survive
        flag("halftones", HalfTones, true);
        if (!bitmapfile.empty()) put("bitmap file", bitmapfile);
      }
      break;
    default: break;
  }
  real("rotation", frotation * 180 / M_PI, 0);
  if (repeats != 1) put("repeats", std::to_string(repeats));
  std::string s, prefix = "element." + std::to_string(index) + ".";
  // Breaks go between the lines and not after the last, since Tsymbol::definition() puts its own
  // break before each element.
  for (size_t i = 0; i < lines.size(); ++i) s += (i ? "\r\n" : "") + prefix + lines[i].first + "=" + lines[i].second;
  return s;
}

// Picks this element's lines out of a whole symbol definition, so the index must be set first.
// Properties without a line keep their present value, as nothing is cleared.
void Telement::setDefinition(const std::string& text) {
  TStringList lines;
  lines.setText(text);
  // The closing dot matters: without it element 1 would also take the lines of element 10.
  const std::string prefix = "element." + std::to_string(index) + ".";
  for (int i = 0; i < lines.count(); ++i) {
    std::string rest = lines[i];
    if (rest.rfind(prefix, 0) != 0) continue;
    Tos::GetnextEx(rest, '.');
    Tos::GetnextEx(rest, '.');
    // The key ends at the first "=", so a value may contain further ones.
    std::string key = Tos::GetnextEx(rest, '=');
    setproperty(key, rest);
  }
}

// Reads the compact form, such as "type=circle,cx=0.00,radius=95.00". The type has to come first
// and a point list last, because the list swallows the rest of the text.
void Telement::setCommaDefinition(const std::string& text) {
  std::string rest = text;
  while (!rest.empty()) {
    std::string item;
    if (Tos::Trim(rest).rfind("xy", 0) == 0) {
      item = Tos::Trim(rest);   // a point list holds commas and takes the rest
      rest.clear();
    } else {
      item = Tos::getnext(rest);
    }
    size_t eq = item.find('=');   // an item without "=" is a key with an empty value
    std::string key = Tos::Trim(item.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : Tos::Trim(item.substr(eq + 1));
    // Quotes are removed wherever they stand, so text="?" arrives as a bare question mark.
    key.erase(std::remove(key.begin(), key.end(), '"'), key.end());
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    setproperty(key, value);
  }
}

// ---------------------------------------------------------------- Tsymbol

Tsymbol::~Tsymbol() { clear(); }

// Destroys the elements, so pointers to them become invalid. The name, uid, anchor and colour are
// kept; code that reuses a symbol sets those itself.
void Tsymbol::clear() {
  elements.clear();
  description.clear();
  fontname.clear();
  bold = italic = false;
  transparent = true;
  bm = nullptr;
}

// The list owns its elements through pointers, so they keep their address as it grows. The index
// field is not set here: setCount() and definition() do that.
int Tsymbol::add() {
  auto e = std::make_unique<Telement>();
  e->parent = this;
  elements.push_back(std::move(e));
  return count() - 1;
}

// The source may be an element of this same symbol: the list growing in add() does not move it.
int Tsymbol::duplicate(const Telement& ele) {
  int i = add();
  elements[static_cast<size_t>(i)]->assign(ele);
  return i;
}

// an index that names no element deletes or swaps nothing, rather than reaching past the list
void Tsymbol::deleteAt(int index) {
  if (index < 0 || index >= count()) return;
  // Destroys the element and moves the later ones down a place; their index fields catch up at the
  // next definition().
  elements.erase(elements.begin() + index);
}

// Compares addresses, not content: an equal copy is not found and gives -1.
int Tsymbol::indexof(const Telement* ele) const {
  for (int i = 0; i < count(); ++i)
    if (elements[static_cast<size_t>(i)].get() == ele) return i;
  return -1;
}

void Tsymbol::Swap(int a, int b) {
  if (a < 0 || b < 0 || a >= count() || b >= count()) return;
  std::swap(elements[static_cast<size_t>(a)], elements[static_cast<size_t>(b)]);
}

bool Tsymbol::containsSymbols() const {
  return std::any_of(elements.begin(), elements.end(), [](const auto& e) { return e->obType == veSymbol; });
}

bool Tsymbol::containsBitmaps() const {
  if (bm) return true;
  // A file name is enough, even when its bitmap has not been loaded.
  return std::any_of(elements.begin(), elements.end(), [](const auto& e) { return e->bm || !e->bitmapfile.empty(); });
}

std::string Tsymbol::symbolRefs() const {
  std::string s;
  bool first = true;
  for (const auto& e : elements)
    if (e->obType == veSymbol) {
      // A flag rather than a test for empty text, so that an empty first name still gets its
      // separator and the names keep their positions. Repeated names are listed each time.
      if (!first) s += '\r';
      s += e->symbolName;
      first = false;
    }
  return s;
}

void Tsymbol::assign(const Tsymbol& source) {
  // Clearing comes first, so the source must be another symbol: assigned to itself it would lose
  // its elements before they are copied.
  clear();
  uid = source.uid;
  fname = source.fname;
  anchorx = source.anchorx;
  anchory = source.anchory;
  // 15 and 18 are the font symbol and the bitmap symbol in the list of basic symbols; the font and
  // character, or the bitmap, are copied for those alone.
  if (uid == 15) fontname = source.fontname, ch = source.ch;
  if (uid == 18) bm = source.bm;
  preview = source.preview;
  for (const auto& e : source.elements) duplicate(*e);
}

// Not const, because it renumbers the elements by their place in the list before each writes its
// lines under that number.
std::string Tsymbol::definition() {
  std::string s = "name=" + fname;
  auto line = [&s](const std::string& l) { s += "\r\n" + l; };
  if (anchorx != 0) line("cx=" + num2(anchorx));
  if (anchory != 0) line("cy=" + num2(anchory));
  if (colourc >= 0) line("colour=" + std::to_string(colourc) + ":" + std::to_string(colourt));
  if (bold) line("bold=yes");
  if (italic) line("italic=yes");
  if (!description.empty()) {
    std::string d;
    for (size_t i = 0; i < description.size(); ++i) {
      // A definition holds one property per line, so a line break in the description is written as
      // "|": "a", break, "b" becomes "a|b". setProperty() turns it back.
      if (description.compare(i, 2, "\r\n") == 0) {
        d += '|';
        ++i;
      } else {
        d += description[i];
      }
    }
    line("description=" + d);
  }
  // Needed for reading back: setDefinition() makes elements only through this line, and an element
  // that has no lines of its own is still counted by it.
  line("count=" + std::to_string(count()));
  for (int i = 0; i < count(); ++i) {
    Telement& e = *elements[static_cast<size_t>(i)];
    e.parent = this;
    e.index = i;
    std::string d = e.definition();
    if (!d.empty()) line(d);
  }
  return s;
}

// Replaces the elements with those in the text. Lines may come in any order: they are sorted into
// the symbol's own and the elements', and the own ones are applied first, so "count" has made the
// elements before their properties arrive.
void Tsymbol::setDefinition(const std::string& text) {
  clear();
  TStringList lines;
  lines.setText(text);
  std::vector<std::pair<std::string, std::string>> own, element;
  // the element lines given bound the count: a count beyond them makes no elements (a
  // "count" line alone could otherwise ask for any number of them)
  int highest = -1;
  for (int i = 0; i < lines.count(); ++i) {
    std::string rest = lines[i];
    std::string key = Tos::GetnextEx(rest, '=');
    std::string value = Tos::Trim(rest);
    if (key.rfind("element", 0) == 0) {
      std::string r = key;
      Tos::GetnextEx(r, '.');
      int32_t n;
      // For "element.3.type" the number is 3. A part that is no number, or is negative, does not
      // raise the limit.
      if (Tos::StrToInt(Tos::GetnextEx(r, '.'), n) && n >= 0) highest = std::max(highest, n);
      element.emplace_back(key, value);
    } else {
      own.emplace_back(key, value);
    }
  }
  // With element lines up to number 2, "count=1000" makes three elements. A lower count still
  // holds, and lines for elements beyond it are dropped by setProperty().
  countLimit_ = highest + 1;
  for (const auto& [k, v] : own) setProperty(k, v);
  for (const auto& [k, v] : element) setProperty(k, v);
  // Lifts the limit again, so a later setProperty("count", ...) from elsewhere is not held to this
  // text.
  countLimit_ = -1;
}

// Starts afresh rather than resizing: existing elements are destroyed even when the number stays
// the same. A negative count gives none.
void Tsymbol::setCount(int n) {
  elements.clear();
  if (countLimit_ >= 0) n = std::min(n, countLimit_);
  n = std::max(n, 0);
  for (int i = 0; i < n; ++i) element(add())->index = i;
}

// Keys of the form "element.<n>.<key>" go to that element, the others to the symbol itself.
// Unknown keys are ignored.
void Tsymbol::setProperty(const std::string& key, const std::string& value) {
  if (key.rfind("element", 0) == 0) {
    std::string rest = key;
    Tos::GetnextEx(rest, '.');
    int32_t n;
    // an index that is no whole number, or names no element, refers to nothing
    if (!Tos::StrToInt(Tos::GetnextEx(rest, '.'), n) || n < 0 || n >= count()) return;
    // The two cuts have left only the element's own key: "element.0.line width" has become "line
    // width".
    elements[static_cast<size_t>(n)]->setproperty(rest, value);
    return;
  }
  if (key == "name") fname = value;
  else if (key == "cx") anchorx = real(value);
  else if (key == "cy") anchory = real(value);
  else if (key == "bold") bold = Tos::StrAsBool(value);
  else if (key == "italic") italic = Tos::StrAsBool(value);
  else if (key == "colour") theStyleMan().colourFromName(value, colourc, colourt);
  else if (key == "description") {
    std::string d;
    // The reverse of definition(): each "|" becomes a line break again.
    for (char c : value) d += c == '|' ? std::string("\r\n") : std::string(1, c);
    description = d;
  } else if (key == "count") setCount(Tos::StrToInt(value));
}
