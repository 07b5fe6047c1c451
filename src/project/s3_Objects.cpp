/*
 * Holds the display settings of line, point-symbol and woodland layers and paints their objects on
 * the map. Settings go in and out as text by key. Lines and symbols pass through the view's canvas
 * at sizes in millimetres on paper, while woodland is written pixel by pixel into the view's
 * bitmap. The woodland drawing also keeps a pointer to the object list, which the search by map
 * point reads later, so a drawing must come first and the list must outlive the search.
 */
#include "project/s3_Objects.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "project/s3_project_layers.h"
#include "project/s3_treebase.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "services/r_Data.h"
#include "terrain3d/r_rgnBase.h"
#include "vector/r_Dra.h"

#include <cmath>
#include <numbers>

namespace {
// option texts that are not numbers read as 0
double numberOf(const std::string& s) {
  double d = 0;
  return Tos::StrToDoubleUK(s, d) ? d : 0;
}
int32_t integerOf(const std::string& s) {
  int32_t i = 0;
  return Tos::StrToInt(s, i) ? i : 0;
}
std::string pairs(const std::string& keys, const std::string& prefix,
                  const std::function<std::string(const std::string&)>& value) {
  std::string out, rest = keys;
  while (!rest.empty()) {
    std::string k = Tos::getnext(rest);
    out += (out.empty() ? "" : ",") + prefix + k + "=" + value(k);
  }
  return out;
}
// millimetres on paper to whole pixels of the view, at least one
int px(const Tview& view, double mm) {
  // Only an exact 0 is raised to 1: at 4 pixels per millimetre, 0.1 mm gives 0.4, rounds to 0 and
  // becomes 1. A negative size stays negative.
  int v = roundEven(view.ppmm() * mm);
  return v == 0 ? 1 : v;
}
Tbgr bgrOf(TColor c) {
  return Tbgr{static_cast<uint8_t>(GetBValue(c)), static_cast<uint8_t>(GetGValue(c)), static_cast<uint8_t>(GetRValue(c))};
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Tlinear

void Tlinear::clear() {
  widthmm = 0.3;
  bufferwidthmm = 5.0;
  lineStyle = line_dash;
  dashF = 4.0;
  dotF = 1.0;
  gapF = 2.0;
  colour = 255;
}

// Clearing first drops whatever an earlier type or setOption left, so a code not listed ends with
// the dashed defaults.
void Tlinear::setType(int32_t code) {
  clear();
  fType = code;
  switch (code) {
    case 2:
      // Blue, because a TColor keeps red in its lowest byte; by the same order 0x00FFFF is yellow
      // and the default 255 is red.
      colour = 0xFF0000;
      lineStyle = line_solid;
      widthmm = 1.0;
      break;
    case 4:
      colour = 0x00FFFF;
      lineStyle = line_solid;
      widthmm = 1.0;
      break;
    case 7:
      colour = 0;
      dashF = 6.0;
      gapF = 3.0;
      break;
    case 13:
      colour = 0xFFFFFF;
      lineStyle = line_solid;
      widthmm = 1.0;
      break;
    default: break;
  }
}

std::string Tlinear::getOption(const std::string& key) const {
  // The two-argument form calls back here for each listed key; none of these is "all", so the
  // calls end.
  if (key == "all") return getOption("", key);
  if (key == "width") return Tos::DoubleToStrUK(2, widthmm);
  if (key == "buffer") return Tos::DoubleToStrUK(2, bufferwidthmm);
  if (key == "style") return std::to_string(lineStyle);
  if (key == "colour") return std::to_string(colour);
  if (key == "dash") return Tos::DoubleToStrUK(2, dashF);
  if (key == "dot") return Tos::DoubleToStrUK(2, dotF);
  if (key == "gap") return Tos::DoubleToStrUK(2, gapF);
  return "";
}

std::string Tlinear::getOption(const std::string& prefix, const std::string& key) const {
  if (key != "all") return getOption(key);
  return pairs("width,buffer,style,colour,dash,dot,gap", prefix.empty() ? "" : prefix + ".",
               [this](const std::string& k) { return getOption(k); });
}

void Tlinear::setOption(const std::string& key, const std::string& value) {
  if (key == "width") widthmm = numberOf(value);
  else if (key == "buffer") bufferwidthmm = numberOf(value);
  else if (key == "style") lineStyle = integerOf(value);
  else if (key == "colour") colour = integerOf(value);
  else if (key == "dash") dashF = numberOf(value);
  else if (key == "dot") dotF = numberOf(value);
  else if (key == "gap") gapF = numberOf(value);
}

void Tlinear::draw(Tview& view, TgobArray& objects) {
  if (!view.canvas) return;
  TCanvas& cv = *view.canvas;
  int w = px(view, widthmm);
  Tpoints a;
  // Paints with whatever pen is set. Running it over all objects for the casing before the inner
  // line keeps one road's casing from cutting across the inner line of another where they meet.
  auto drawAll = [&] {
    for (int i = 0; i < objects.getcount(); ++i) {
      if (!objects.inView(i, view)) continue;
      Tgob* g = objects.getItem(i);
      for (const Txyvalues& part : g->xy)
        if (view.screenXY(part, a)) cv.polyline(a.data(), static_cast<int>(a.size()));
    }
  };
  if (fType == 4 || fType == 13) {
    cv.pen = TPen{};
    cv.pen.color = clBlack;
    cv.pen.width = w;
    drawAll();
    // a road 1 or 2 pixels wide has no room for its inner line: the casing alone shows it
    w = std::min(px(view, widthmm - 0.2), w - 2);
    // At 4 pixels per millimetre a 1 mm road has a casing of 4 pixels; inside, min(3, 2) gives 2,
    // which leaves 1 black pixel on each side.
    if (w <= 0) return;
  }
  TPen pen;
  pen.color = colour;
  pen.width = w;
  pen.cosmetic = false;
  switch (lineStyle) {
    case line_dash: pen.dashes = {4 * w, 2 * w}; break;
    case line_dot: pen.dashes = {w, 2 * w}; break;
    case line_dotdash: pen.dashes = {4 * w, 2 * w, w, 2 * w}; break;
    default: break;
  }
  // Caps reaching half a width past both ends of a dash would narrow the gap of 2 * w to w.
  if (!pen.dashes.empty()) pen.endCap = TPenEnd::flat;
  cv.pen = pen;
  drawAll();
  cv.pen = TPen{};
}

// ---------------------------------------------------------------------------------------------
// TsymbolLayer

std::string TsymbolLayer::getOption(const std::string& key) const {
  if (key == "all")
    return pairs("colour,size,type,caption", "", [this](const std::string& k) { return getOption(k); });
  if (key == "colour") return std::to_string(colour);
  if (key == "size") return Tos::DoubleToStrUK(6, sizemm);
  if (key == "type") return std::to_string(symbolType);
  if (key == "caption") return captionFldname;
  return "";
}

void TsymbolLayer::setOption(const std::string& key, const std::string& value) {
  if (key == "colour") colour = integerOf(value);
  else if (key == "size") sizemm = numberOf(value);
  else if (key == "type") symbolType = integerOf(value);
  else if (key == "caption") captionFldname = value;
}

void TsymbolLayer::draw(Tview& view, TgobArray& objects) {
  if (!view.canvas) return;
  TCanvas& cv = *view.canvas;
  // Resolved at each drawing, as a column's index depends on the list passed in. The two fixed
  // names win over columns of the same name, and a name not found turns captions off.
  if (captionFldname == "caption") captionFld = -10;
  else if (captionFldname == "id") captionFld = -4;
  else if (!captionFldname.empty()) {
    const int k = gobColIndex(&objects, captionFldname);
    captionFld = k >= 0 ? k : -99;
  } else captionFld = -99;
  const bool captions = captionFld != -99;
  if (captions) {
    cv.font.name = os && !os->fontname().empty() ? os->fontname() : cv.font.name;
    cv.setTextAlign(TA_TOP | TA_CENTER);
    cv.font.color = clBlack;
    // Text is 0.4 of the symbol size but at least 1.7 mm: a 4 mm symbol would give 1.6 and gets
    // 1.7, a 10 mm one gets 4.
    cv.font.height = -std::max(px(view, sizemm * 0.4), px(view, 1.7));
  }
  const int r = px(view, sizemm / 2);
  cv.brush.color = colour;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.pen = TPen{};
  cv.pen.style = TPenStyle::psClear;
  const double pxmm = view.ppmm();
  for (int i = 0; i < objects.getcount(); ++i) {
    if (!objects.inView(i, view)) continue;
    Tgob* g = objects.getItem(i);
    if (g->fobtype != obPoint || g->xy.empty() || g->xy[0].empty()) continue;
    int32_t xi = 0, yi = 0;
    view.screenXY(g->xy[0][0].x, g->xy[0][0].y, xi, yi);
    switch (symbolType) {
      case symbol_square: cv.rectangle(xi - r, yi - r, xi + r, yi + r); break;
      case symbol_triangle: {
        TPoint p[4];
        // Steps of 120 degrees from straight up, the fourth point repeating the first to close the
        // shape. For r = 10 the offsets are (0, -10), (9, 5) and (-9, 5).
        for (int k = 0; k < 4; ++k) {
          const double a = k * 2 * std::numbers::pi / 3;
          p[k] = TPoint{roundEven(xi + r * std::sin(a)), roundEven(yi - r * std::cos(a))};
        }
        cv.polygon(p, 4);
        break;
      }
      case symbol_star: {
        TPoint p[11];
        for (int k = 0; k < 11; ++k) {
          const double a = k * std::numbers::pi / 5, rho = pxmm * sizemm * (k % 2 == 0 ? 0.5 : 0.25);
          p[k] = TPoint{roundEven(xi + rho * std::sin(a)), roundEven(yi - rho * std::cos(a))};
        }
        cv.polygon(p, 11);
        break;
      }
      default: cv.ellipse(xi - r, yi - r, xi + r, yi + r); break;
    }
    if (!captions) continue;
    const std::string text = g->getcol(captionFld);
    if (text.empty()) continue;
    const TSize ext = cv.textExtent(text);
    // The caption box starts 0.7 of the size below the centre, clear of the symbol, which reaches
    // down about 0.5.
    const int m = px(view, 0.7), d = px(view, sizemm * 0.7);
    const int top = yi + d;
    cv.brush.color = clWhite;
    cv.fillRect(TRect{xi - ext.cx / 2 - m, top, xi + ext.cx / 2 + m, top + ext.cy + 2 * m});
    cv.setBkMode(TRANSPARENT);
    cv.textOut(xi, top + m, text);
    cv.setBkMode(OPAQUE);
    // The caption box left the brush white; the next symbol needs its colour back.
    cv.brush.color = colour;
  }
  cv.pen.style = TPenStyle::psSolid;
}

// ---------------------------------------------------------------------------------------------
// Twoods

Twoods::Twoods() : rgn(std::make_unique<Trgn>()) {}

Twoods::~Twoods() = default;

std::string Twoods::getOption(const std::string& key) const {
  if (key == "all")
    return pairs("height,species,spacing,nature,opacity", "", [this](const std::string& k) { return getOption(k); });
  if (key == "height") return heightFld;
  if (key == "species") return speciesFld;
  if (key == "spacing") return spacingFld;
  if (key == "nature") return natureFld;
  if (key == "opacity") return std::to_string(opacity);
  return "";
}

void Twoods::setOption(const std::string& key, const std::string& value) {
  if (key == "height") heightFld = value;
  else if (key == "species") speciesFld = value;
  else if (key == "spacing") spacingFld = value;
  else if (key == "nature") natureFld = value;
  else if (key == "opacity") opacity = integerOf(value);
}

bool Twoods::inCompartment(int32_t x, int32_t y) const {
  if (!layer || !layer->featureLayers || !view) return false;
  double wx = 0, wy = 0;
  view->worldXY(wx, wy, x, y);
  return layer->featureLayers->inWoods(wx, wy);
}

void Twoods::doPixel(Trgn* sender, bool outline) {
  const int32_t x = sender->pendingx, y = sender->pendingy;
  Tbm24& bm = *view->fbm24;
  if (outline) {
    if (!inCompartment(x, y)) bm.setPixel(x, y, Tbgr{128, 128, 128});
    return;
  }
  // Works in bands of four rows: even rows keep the map, rows with y % 4 == 1 turn grey and those
  // with 3 take the species colour. Testing the row first spares half the rows the woodland
  // lookup.
  if (y % 2 == 0 || inCompartment(x, y)) return;
  if (y % 4 == 3) {
    Tbgr c;
    bm.getPixel(x, y, c);
    if (opacity >= 100) {
      c = pendingC;
    } else {
      // At opacity 40 a channel of 200 under a new 100 becomes 200 - 100 * 0.4 = 160. The
      // subtraction is done in int, so a darker new value gives a proper negative difference.
      auto mix = [this](uint8_t o, uint8_t n) { return static_cast<uint8_t>(roundEven(o + (n - o) * opacity / 100.0)); };
      c = Tbgr{mix(c.blue, pendingC.blue), mix(c.green, pendingC.green), mix(c.red, pendingC.red)};
    }
    bm.setPixel(x, y, c);
  } else {
    bm.setPixel(x, y, Tbgr{128, 128, 128});
  }
}

void Twoods::Draw(Tview& v, TgobArray& objects) {
  view = &v;
  // The cache is keyed by polygon index alone, and the same index may mean another polygon in this
  // list.
  lastIndex = -1;
  if (v.fbm24) {
    double x1 = v.leftx(), x2 = v.rightx(), y1 = v.bottomy(), y2 = v.topy();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    Tpoints a;
    TiList parts;
    for (int i = 0; i < objects.getcount(); ++i) {
      Tgob* g = objects.getItem(i);
      if (!g || g->fobtype != obPolygon) continue;
      if (!Ttrig::BoxesIntersect(g->x1, g->y1, g->x2, g->y2, x1, y1, x2, y2)) continue;
      int32_t species = 1;
      if (!speciesFld.empty() && treeMan) species = treeMan->TreeCode(g->getdata(speciesFld));
      pendingC = bgrOf(treeMan ? treeMan->TreeCodeColour(species) : RGB(128, 128, 128));
      if (!v.screenXY(g->xy, a, parts)) continue;
      rgn->setClip(&v.box);
      rgn->polygonRgn(a, parts);
      rgn->execute([this](Trgn* r) { doPixel(r, false); });
      // The border is traced after the fill so that its grey pixels lie on top of the hatch.
      rgn->polyLine(a, parts);
      rgn->execute([this](Trgn* r) { doPixel(r, true); });
    }
  }
  // An index into the previous list means nothing in this one. The list is recorded even when
  // there was no bitmap, so hit works without one.
  lastHit = -1;
  g = &objects;
}

// Starts from defaults, overwrites them from the named columns and remembers the result, so that
// repeated calls for one polygon read its columns once. A negative index never matches the cache.
void Twoods::getTree(Tgob& polygon, int32_t& species, int32_t& propagation, double& spacing, double& height) {
  const int32_t index = static_cast<int32_t>(polygon.index);
  if (lastIndex >= 0 && lastIndex == index) {
    species = lastSpecies;
    height = lastHt;
    spacing = lastSpace;
    propagation = lastProp;
    return;
  }
  species = 1;
  height = 8.0;
  spacing = 4.0;
  propagation = 1;
  if (!speciesFld.empty() && treeMan) species = treeMan->TreeCode(polygon.getdata(speciesFld));
  if (!heightFld.empty()) {
    const std::string h = polygon.getdata(heightFld);
    if (!h.empty()) height = numberOf(h);
  }
  // An empty cell keeps 4.0. A stocking of 2500 gives 100 / 50 = 2 metres, the side of the square
  // each stem has in a hectare of 100 by 100 metres.
  if (!spacingFld.empty()) {
    const std::string s = polygon.getdata(spacingFld);
    if (!s.empty()) spacing = numberOf(s);
    // above 100 the figure is a stocking in stems per hectare
    if (spacing > 100) spacing = 100 / std::sqrt(spacing);
  }
  // a field the polygons lack leaves the default; one they have reads as an integer, so that
  // an empty value there reads as 0
  if (!natureFld.empty() && polygon.g && polygon.g->hasColumns() && polygon.g->getColumns().indexOf(natureFld) >= 0)
    propagation = integerOf(polygon.getdata(natureFld));
  lastSpecies = species;
  lastHt = height;
  lastSpace = spacing;
  lastProp = propagation;
  lastIndex = index;
}

void Twoods::hit(Tgob& polygon) {
  fgob = &polygon;
  lastHit = g ? g->IndexOf(&polygon) : -1;
  lastIndex = -1;
  getTree(polygon, fspecies, fprop, fspacing, fheight);
}

int32_t Twoods::hit(double x, double y) {
  if (!g) return -1;
  TlineMan& lm = theLineMan();
  auto inside = [&](int i) {
    Tgob* p = g->getItem(i);
    return p && p->fobtype == obPolygon && Ttrig::inBox(x, y, p->x1, p->y1, p->x2, p->y2) && lm.inPolygon(x, y, p->xy);
  };
  int found = -1;
  // The last selection is tried first, so where polygons overlap it stays selected; otherwise the
  // lowest index containing the point wins. When none does, the earlier selection is left as it
  // was.
  if (lastHit >= 0 && lastHit < g->getcount() && inside(lastHit)) found = lastHit;
  for (int i = 0; i < g->getcount() && found < 0; ++i)
    if (i != lastHit && inside(i)) found = i;
  if (found >= 0) hit(*g->getItem(found));
  return found;
}

