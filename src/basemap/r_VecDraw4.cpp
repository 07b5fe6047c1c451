/*
 * Draws the objects of vector files on a map view as fills, lines, symbols, texts and labels.
 * TvecDraw4 holds one record per file with its box and object kinds, loads the objects when that
 * box meets the view and drops them when it does not. The drawing itself is done by tools held in
 * one shared TobDraw, which turns millimetres into pixels. The view's scale figures must be in
 * that object before a style option is applied, because the tools convert sizes at that moment.
 * Objects are drawn in a first pass and labels in a second, so no fill covers a label.
 */
#include "basemap/r_VecDraw4.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_units.h"
#include "geometry/r_base_view.h"
#include "microstyle/r_text2.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "raster/r_BitBase.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "services/r_Data.h"
#include "services/r_base_filekinds.h"
#include "styles/r_style.h"
#include "styles/r_symbol.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_GeoPackage.h"
#include "vector/r_shp.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace r_VecDraw4 {

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int roundi(double v) { return static_cast<int>(std::nearbyint(v)); }

// std::to_chars ignores the locale, so the decimal sign is a point on every system: 12.5 gives
// "12.50".
std::string fixed2(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

// compare takes at most prefix.size() characters from s, so a shorter s is simply unequal and
// needs no length test.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

struct TchoiceName {
  int code;
  const char* name;
};
// Read in both directions, by code and by name, so each code and each name may stand here once.
// The codes have gaps and are not positions in the table.
const TchoiceName kChoices[] = {{0, "none"},
                                {1, "default caption"},
                                {2, "numeric ID"},
                                {3, "area"},
                                {4, "line length"},
                                {5, "default caption + area"},
                                {6, "numeric id + area"},
                                {8, "style number"},
                                {9, "style name"},
                                {10, "coordinate"},
                                {11, "Ordnance Survey grid ref (10-figure)"},
                                {12, "Ordnance Survey grid ref (8-figure)"},
                                {13, "Ordnance Survey grid ref (6-figure)"},
                                {14, "Ordnance Survey field number"},
                                {16, "object type"},
                                {19, "z"},
                                {20, "Tarnwick 3 object ID"},
                                {21, "data"},
                                {22, "external data"},
                                {23, "multiple"},
                                {26, "area in hectares"}};

Tunits& theUnits() {
  if (!units) units = std::make_unique<Tunits>();
  return *units;
}

}  // namespace

// A code that is not in the table, such as 7, gives an empty string.
std::string captionChoiceName(int code) {
  for (const TchoiceName& c : kChoices)
    if (c.code == code) return c.name;
  return "";
}

// The result starts as 1, so a name nobody knows falls back to the default caption. Three
// spellings that the table does not have are tested first, then the table's own names, which must
// match exactly, case included.
int captionChoiceCode(const std::string& name) {
  int code = 1;
  if (name == "No label") code = 0;
  else if (name == "boundary length") code = 4;
  else if (name == "id") code = 20;
  else
    for (const TchoiceName& c : kChoices)
      if (name == c.name) code = c.code;
  // These tests look at the beginning only and come last, so they override the table search. An
  // entry with a column after it, such as "data: height", thus still gives 21.
  if (startsWith(name, "data")) code = 21;
  if (startsWith(name, "external data")) code = 22;
  if (startsWith(name, "multiple")) code = 23;
  return code;
}

// ============================================================================ TstyleOpt

TstyleOpt::TstyleOpt(int32_t type) : obType(type), labelContent(std::make_unique<TStringList>()) {}
TstyleOpt::~TstyleOpt() = default;

// The list's object slot carries the code itself as a number, not an address, so it must never be
// followed as a pointer. contentCode undoes the cast.
void TstyleOpt::addContent(const std::string& entry, int code) {
  labelContent->add(entry, reinterpret_cast<void*>(static_cast<intptr_t>(code)));
}

int TstyleOpt::contentCode(int index) const {
  return static_cast<int>(reinterpret_cast<intptr_t>(labelContent->objects(index)));
}

// ============================================================================ TobDraw

std::unique_ptr<TobDraw> obDraw;

// Built on the first call. The constructors of the tools inside TobDraw must not call this
// function: obDraw is still empty while they run, so the call would start building a second one.
TobDraw& getObDraw() {
  if (!obDraw) obDraw = std::make_unique<TobDraw>();
  return *obDraw;
}

// References got from getObDraw are dead after this. The next call builds a new object with the
// tools' starting values, so styles have to be applied again.
void releaseObDraw() { obDraw.reset(); }

TobDraw::TobDraw()
    : lineDraw(std::make_unique<TlineDraw>()),
      polyDraw(std::make_unique<TpolyDraw>()),
      symbolDraw(std::make_unique<TsymbolDraw>()),
      textDraw(std::make_unique<TtextDraw>()),
      labeldraw(std::make_unique<TlabelDraw>()) {
  // A starting value for use before any view is drawn; TvecDraw4::Draw replaces it with the view's
  // own.
  ppmm = os->getppmm();
}
TobDraw::~TobDraw() = default;

// Zero stays zero, which the callers use for "none" or "thinnest", while any other size keeps at
// least one pixel. With ppmm 4, 0.6 mm gives 2.4 and so 2 pixels; 0.1 mm gives 0.4, which rounds
// to 0 and is raised to 1.
int TobDraw::px(double mm) const {
  if (mm == 0) return 0;
  int p = roundi(mm * ppmm);
  return p == 0 ? 1 : p;
}

// ============================================================================ TpolyDraw

TpolyDraw::TpolyDraw() : mono(std::make_unique<TbitmapMono>()) { clear(); }
TpolyDraw::~TpolyDraw() = default;

// Step and line width are in pixels here, whereas a style option gives them in millimetres. The
// hatch colour, the view box and the bitmap keep their values.
void TpolyDraw::clear() {
  colour = 14474460;
  fillstyle = 1;
  hatchStep = 8;
  linewidth = 1;
  opacity = 100;
}

// Step and line width are converted with the ppmm of this moment, so the option must be applied
// again when the view's resolution changes.
void TpolyDraw::setStyleOpt(const TstyleOpt& opt) {
  TobDraw& d = getObDraw();
  fillstyle = opt.filltype;
  opacity = opt.fillOpacity;
  colour = opt.fillcolour;
  hatchColour = opt.hatchColour;
  hatchStep = d.px(opt.hatchStepmm);
  linewidth = d.px(opt.hatchLinewidthmm);
}

// The mask uses the same coordinates as the canvas, so it has to reach box.right and box.bottom,
// not just the box's width and height. It only grows: going from a view of 800 by 600 to one of
// 600 by 900 leaves it 800 by 900.
void TpolyDraw::setViewBox(const TRect& box) {
  viewBox = box;
  int w = std::max(mono->width(), box.right);
  int h = std::max(mono->height(), box.bottom);
  if (w != mono->width() || h != mono->height()) mono->setSize(w, h);
}

void TpolyDraw::Draw(TCanvas& canvas, const Tpoints& points) { Draw(canvas, points, TiList{static_cast<int32_t>(points.size())}); }

void TpolyDraw::DrawRect(TCanvas& canvas, const TRect& box) {
  Tpoints pts{{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}, {box.left, box.top}};
  Draw(canvas, pts);
}

// An opaque solid fill goes straight to the canvas. Everything else goes through the one-colour
// mask: the shape or its hatch is painted there in white on black, and each white pixel is then
// coloured in the target. bm is the target when there is one, otherwise the canvas.
void TpolyDraw::Draw(TCanvas& canvas, const Tpoints& points, const TiList& ringCounts) {
  if (fillstyle == fillEmpty) return;
  std::vector<int32_t> parts(ringCounts.begin(), ringCounts.end());
  if (fillstyle == fillSolid && opacity == 100) {
    // Only the pen is put back afterwards; the brush keeps the fill colour. The clear pen leaves
    // the outline to the line tool.
    TPen keepPen = canvas.pen;
    canvas.brush.color = colour;
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.pen.style = TPenStyle::psClear;
    std::vector<TPoint> pts(points.begin(), points.end());
    os->polygon(canvas, pts, parts);
    canvas.pen = keepPen;
    return;
  }
  // The loops below stop before right and bottom, so both are moved out by one to take in the last
  // column and row. They stay inside viewBox because the mask is only certain to cover that area.
  TRect work = clippedTo(pointsBox(points.data(), points.size()), viewBox);
  work.right = std::min(work.right + 1, viewBox.right);
  work.bottom = std::min(work.bottom + 1, viewBox.bottom);
  if (work.isEmpty()) return;
  TCanvas& mc = mono->getBMdc();
  auto clearWork = [&]() {
    mc.brush.color = clBlack;
    mc.brush.style = TBrushStyle::bsSolid;
    mc.fillRect(work);
  };
  // With several rings all of them go into one call, since rings painted one after another could
  // not leave holes in each other.
  auto paintRings = [&]() {
    mc.brush.color = clWhite;
    mc.brush.style = TBrushStyle::bsSolid;
    mc.pen.style = TPenStyle::psClear;
    if (parts.size() > 1) mc.polyPolygon(points.data(), parts.data(), static_cast<int>(parts.size()));
    else mc.polygon(points.data(), static_cast<int>(points.size()));
  };
  // The mask is shared by all drawings and still holds the white hatch of the one before.
  clearWork();
  // From 1 to 99 the colour is blended into bm pixel by pixel. At 100 only hatched styles get this
  // far, and with a bm they receive a solid ground under the hatch. At 0 neither branch runs and
  // the hatch stands alone.
  if (opacity >= 1 && opacity <= 99) {
    paintRings();
    Tbgr c = bgr(colour);
    for (int r = work.top; r < work.bottom; ++r)
      for (int col = work.left; col < work.right; ++col) {
        if (!mono->isWhite(col, r)) continue;
        // The canvas branch has no blending, so without a bm a translucent fill comes out in its
        // full colour.
        if (bm) bm->setPixel(col, r, c, opacity);
        else canvas.setPixel(col, r, colour);
      }
    // The rings are still white in the mask. Left there, the hatch step below would give the whole
    // shape the hatch colour.
    clearWork();
  } else if (opacity == 100 && bm) {
    TPen keepPen = canvas.pen;
    canvas.brush.color = colour;
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.pen.style = TPenStyle::psClear;
    std::vector<TPoint> pts(points.begin(), points.end());
    os->polygon(canvas, pts, parts);
    canvas.pen = keepPen;
  }
  if (fillstyle != fillSolid) {
    // The hatch lines run across the whole work box and are cut to the shape by this clip.
    // ALTERNATE counts crossings, so a ring inside another one stays free of hatch.
    mc.selectClipPolygon(points.data(), parts.data(), static_cast<int>(parts.size()), ALTERNATE);
    mc.pen.style = TPenStyle::psSolid;
    mc.pen.color = clWhite;
    // a hatch width of 0 draws the thinnest line (one pixel), as a pen of width 0 does
    mc.pen.width = std::max(1, linewidth);
    mc.pen.cosmetic = true;
    hatch(work);
    // The clip belongs to the mask's canvas and would last. The next drawing's clearing would then
    // reach only inside this shape.
    mc.selectClipRect(nullptr);
    Tbgr hc = bgr(hatchColour);
    // The hatch colour is set without the fill's opacity, so the lines do not fade along with the
    // ground.
    for (int r = work.top; r < work.bottom; ++r)
      for (int col = work.left; col < work.right; ++col) {
        if (!mono->isWhite(col, r)) continue;
        if (bm) bm->setPixel(col, r, hc);
        else canvas.setPixel(col, r, hatchColour);
      }
  }
}

// Lines start from multiples of the spacing counted from the view's origin, not from the shape's
// own edge. Neighbouring shapes with the same step therefore have hatches that run on from one
// into the other.
void TpolyDraw::hatch(const TRect& work) {
  TCanvas& mc = mono->getBMdc();
  int step = hatchStep;
  // Diagonals are spaced along x, and at 45 degrees the distance between two of them is that
  // spacing divided by 1.414. A step of 8 gives 11 along x, which is about 7.8 between the lines.
  int a = roundi(step * 1.414);
  // With a spacing of 11, 25 goes down to 22 and up to 33. floor is used because integer division
  // would round negative values towards zero, and up moves on even from an exact multiple: 22
  // gives 33.
  auto down = [a](int v) { return static_cast<int>(std::floor(static_cast<double>(v) / a)) * a; };
  auto up = [a](int v) { return static_cast<int>(std::floor(static_cast<double>(v) / a) + 1) * a; };
  int left = down(work.left), top = down(work.top), right = up(work.right), bottom = up(work.bottom);
  int H = bottom - top;
  auto line = [&](int xa, int ya, int xb, int yb) {
    mc.moveTo(xa, ya);
    mc.lineTo(xb, yb);
  };
  auto leftHatch = [&]() {
    // Starting H to the left is needed for the lower left corner: the line from left - H at the
    // top arrives at left at the bottom. H is itself a multiple of the spacing, so these lines
    // stay on the common grid.
    for (int x = left - H; x < right; x += a) line(x, top, x + H, bottom);
  };
  auto rightHatch = [&]() {
    for (int x = left; x < right + H; x += a) line(x, top, x - H, bottom);
  };
  auto vertical = [&]() {
    // Rounding down to a multiple of step may start just left of the box: with step 8, 25 gives
    // 24. The clip removes whatever lies outside the shape.
    for (int x = (work.left / step) * step; x < work.right; x += step) line(x, work.top, x, work.bottom);
  };
  auto horizontal = [&]() {
    for (int y = (work.top / step) * step; y < work.bottom; y += step) line(work.left, y, work.right, y);
  };
  switch (fillstyle) {
    case fillLeftHatch: leftHatch(); break;
    case fillRightHatch: rightHatch(); break;
    case fillDiamondHatch: leftHatch(); rightHatch(); break;
    case fillVerticalHatch: vertical(); break;
    case fillHorizontalHatch: horizontal(); break;
    case fillCrossHatch: vertical(); horizontal(); break;
    default: break;
  }
}

// ============================================================================ TlineDraw

void TlineDraw::setStyleOpt(const TstyleOpt& opt) {
  // The width is fixed in pixels when the option is applied; Draw does not look at millimetres
  // again.
  linestyle = opt.linetype;
  colour = opt.linecolour;
  linewidth = getObDraw().px(opt.linewidthmm);
}

void TlineDraw::Draw(TCanvas& canvas, const Tpoints& points, const TiList& partCounts) {
  canvas.pen.color = colour;
  // a width of 0 draws the thinnest line (one pixel), as a pen of width 0 does
  int w = std::max(1, linewidth);
  TPen special;
  switch (linestyle) {
    case lineDashed: special = os->dashpen(colour, w, 5 * w, 3 * w); break;
    case lineDots: special = os->dottedpen(colour, w, w); break;
    case lineDotDash: special = os->dashDotPen(colour, w, 5 * w, w, 2 * w); break;
    case lineDotDotDash:
      special = os->dashpen(colour, w, 5 * w, 2 * w);
      // dashpen takes a single dash and a single gap, so its list is replaced here by a dash
      // followed by two dots, each with its gap. At width 1 that is 5, 2, 1, 2, 1, 2.
      special.dashes = {5 * w, 2 * w, w, 2 * w, w, 2 * w};
      break;
    default:
      // the canvas's own pen, solid: a user pattern left on it would dash it here
      canvas.pen.style = TPenStyle::psSolid;
      canvas.pen.dashes.clear();
      canvas.pen.width = w;
      break;
  }
  std::vector<TPoint> pts(points.begin(), points.end());
  std::vector<int32_t> parts(partCounts.begin(), partCounts.end());
  // This range test must agree with the cases above, so the patterned styles need consecutive
  // codes. A new one outside the range would have its pen built and then be drawn with the
  // canvas's own.
  if (linestyle >= lineDashed && linestyle <= lineDotDotDash) {
    // the special pen serves this drawing only: the canvas's own pen, in the colour, comes back
    TPen own = canvas.pen;
    canvas.pen = special;
    os->polyline(canvas, pts, parts);
    canvas.pen = own;
  } else {
    os->polyline(canvas, pts, parts);
  }
}

void TlineDraw::Draw(TCanvas& canvas, const Tpoints& points) { Draw(canvas, points, TiList{}); }

void TlineDraw::DrawRect(TCanvas& canvas, const TRect& box) {
  Draw(canvas, Tpoints{{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom},
                       {box.left, box.top}});
}

// The 31 points are 12 degrees apart and so make exactly one full wave across the box. It swings
// 0.35 of the height to either side of the middle, 7 pixels in a box 20 high, which leaves a
// margin above and below.
void TlineDraw::DrawWavyLine(TCanvas& canvas, const TRect& box) {
  Tpoints pts;
  double mid = (box.top + box.bottom) / 2.0;
  for (int i = 0; i <= 30; ++i) {
    double x = box.left + (box.right - box.left) * i / 30.0;
    double y = mid + 0.35 * box.height() * std::sin(i * 12 * M_PI / 180);
    pts.push_back(TPoint{roundi(x), roundi(y)});
  }
  Draw(canvas, pts);
}

// ============================================================================ TsymbolDraw

TsymbolDraw::TsymbolDraw() : names(std::make_unique<TStringList>()) {
  // the program folder, or the resources beside the program
  std::string ini = os->basedir() + "symbols.ini";
  if (!fileExists(ini)) ini = os->resourcedir + "symbols.ini";
  symbols = std::make_unique<TmicroSymbols>(ini);
  symbols->getSymbolNames(*names);
}
TsymbolDraw::~TsymbolDraw() = default;

void TsymbolDraw::setStyleOpt(const TstyleOpt& opt) {
  symbolstyle = opt.symbolType;
  colour = opt.symbolColour;
  symbolsize = getObDraw().px(opt.symbolSizemm);
}

void TsymbolDraw::Draw(TCanvas& canvas, int x, int y) {
  // A style without a symbol draws nothing. The value passed after the size is a twentieth of it
  // but at least 1: a size of 50 gives 2, and 12 gives 1 instead of 0.
  TsymbolElements* s = symbols->getSymbol(symbolstyle);
  if (s) symbols->DrawSymbol(canvas, x, y, symbolsize, std::max(1, symbolsize / 20), colour, colour, rotation, s);
}

// Meant for fitting a symbol into a box: the size is cut to 0.8 of the height, 16 for a box 20
// high, but a smaller symbol is not enlarged. The width is not considered. The old size is put
// back because the tool is shared.
void TsymbolDraw::DrawRect(TCanvas& canvas, const TRect& box) {
  int keep = symbolsize;
  symbolsize = std::min(symbolsize, roundi(0.8 * box.height()));
  Draw(canvas, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
  symbolsize = keep;
}

// ============================================================================ TtextDraw

TtextDraw::TtextDraw() : st(std::make_unique<TsimpleText>()) {}
TtextDraw::~TtextDraw() = default;

// Texts take their colour from symbolColour; labelColour belongs to the labels.
void TtextDraw::setStyleOpt(const TstyleOpt& opt) {
  fontname = opt.fontname;
  sizeM = opt.textSizeM;
  italic = opt.italic;
  bold = opt.bold;
  colour = opt.symbolColour;
}

// False means there is nothing to draw: the text is empty or would be 3 pixels high or less. With
// mp 2.5, a height of 10 gives 4 and is drawn, while 8 gives 3.2, rounds to 3 and is left out.
// Otherwise the fields are carried over to st, each only if it differs, so repeated texts of one
// style change little.
bool TtextDraw::prepareText() {
  TobDraw& d = getObDraw();
  if (textstr.empty() || roundi(sizeM / d.mp) <= 3) return false;
  TsimpleText& t = *st;
  if (t.mp() != d.mp) t.setMp(d.mp);
  if (t.ppmm() != d.ppmm) t.setPpmm(d.ppmm);
  if (t.fontname() != fontname) t.setFontname(fontname);
  if (t.hjustify() != hjustify) t.setHjustify(hjustify);
  if (t.vjustify() != vjustify) t.setVjustify(vjustify);
  if (t.height() != sizeM) t.setHeight(sizeM);
  if (t.bold() != bold) t.setBold(bold);
  if (t.italic() != italic) t.setItalic(italic);
  if (t.colour() != colour) t.setColour(colour);
  if (t.orientation() != rotation) t.setOrientation(rotation);
  return true;
}

// A single point is turned into screen coordinates here. Two or more go on in ground coordinates
// together with the view, so that st can use the whole line.
void TtextDraw::Draw(Tview& view, const Txyvalues& xy) {
  if (xy.empty() || !prepareText()) return;
  if (xy.size() < 2) {
    int32_t xi, yi;
    view.screenXY(xy[0].x, xy[0].y, xi, yi);
    st->Draw(*view.canvas, xi, yi, textstr);
  } else {
    st->Draw(view, xy, textstr);
  }
}

// Only the first point counts, as the place of the text.
void TtextDraw::Draw(TCanvas& canvas, const Tpoints& screenPoints) {
  if (screenPoints.empty() || !prepareText()) return;
  st->Draw(canvas, screenPoints[0].x, screenPoints[0].y, textstr);
}

// ============================================================================ TlabelDraw

TlabelDraw::TlabelDraw() : caption(std::make_unique<TsimpleCaption>()) {}
TlabelDraw::~TlabelDraw() = default;

// Turns the entries' texts into the codes that lineFor reads. An entry "data: height" becomes
// ccColumn plus the column's index, so with height at index 2 it is ccColumn + 2. An entry that
// names no column of this file is deleted from the option itself and is not there for a file shown
// later. The loop runs backwards because deleting moves the entries behind it.
void TlabelDraw::initFields(TgobArray& g, TstyleOpt& opt) {
  TStringList& list = *opt.labelContent;
  for (int i = list.count() - 1; i >= 0; --i) {
    std::string entry = list[i];
    int code = captionChoiceCode(entry);
    if (code == ccData) {
      size_t colon = entry.find(':');
      std::string column = colon == std::string::npos ? std::string() : trimBlanks(entry.substr(colon + 1));
      // only the file's own columns: a column called "id" or "z" is that column, not the object's
      int index = column.empty() || !g.hasColumns() ? -1 : g.fcolumns->indexOf(column);
      if (index < 0) {
        list.deleteAt(i);
        continue;
      }
      code = ccColumn + index;
    }
    // The text is left as it is, so running this again on every draw arrives at the same codes.
    list.setObject(i, reinterpret_cast<void*>(static_cast<intptr_t>(code)));
  }
}

// Keeps the pointer, so the option must outlive its use here. The scale range includes labelVisIn
// and excludes labelVisOut: with 0 and 5000, labels show at 4999 but not at 5000. Earlier caption
// lines are cleared, so setText and setLines have to come after this call.
void TlabelDraw::setOpt(TstyleOpt* value) {
  opt = value;
  caption->clear();
  TobDraw& d = getObDraw();
  fwanted = !opt->labelContent->empty() && opt->labelVisIn <= d.scale && d.scale < opt->labelVisOut;
  caption->sizePx = d.px(opt->labelSizemm);
  // Too small to read. The early return leaves the old font fields in place, which does not matter
  // while fwanted is false.
  if (caption->sizePx < 4) {
    fwanted = false;
    return;
  }
  caption->fontname = opt->fontname;
  caption->italic = opt->italic;
  caption->bold = opt->bold;
  caption->colour = opt->labelColour;
  caption->backType = opt->labelBack;
  caption->backColour = opt->labelBackColour;
  caption->marginPercent = opt->labelMargin;
}

// Writes one line of the label for gob. False means that the code yields no line or that no object
// is set, and Draw then adds nothing, not even a blank line.
bool TlabelDraw::lineFor(int code, std::string& text) {
  if (!gob) return false;
  Tgob& g = *gob;
  // The object's list works out the seed point if it has none yet. If it is still unset after
  // that, the corner x1, y1 of the object's box stands in.
  auto seed = [&]() {
    if (g.seedx == unsetSeed && g.g) g.g->getseed(g);
    return xyrec{g.seedx == unsetSeed ? g.x1 : g.seedx, g.seedx == unsetSeed ? g.y1 : g.seedy};
  };
  switch (code) {
    case ccCaption: text = g.getcaption(); return true;
    case ccArea:
      text = fixed2(g.getarea());
      text.append("m\u00B2");
      return true;
    case ccLength:
      text = fixed2(g.getlength());
      text.append("m");
      return true;
    case ccStyleNumber: text = std::to_string(g.styleNumber); return true;
    case ccCoordinate:
    case 11:
    case 12:
    case 13:
    case 14: {
      // Indexed by code - 10, so code 12 picks 82. A new coordinate case needs its own entry here,
      // and its code must follow on from 14.
      static const int formats[] = {0, 83, 82, 81, 84};
      xyrec s = seed();
      text = theUnits().CoordStr(s.x, s.y, formats[code - 10], true);
      return true;
    }
    case ccObjectId: text = g.getid(); return true;
    case ccHectares:
      // Areas are in square metres, so 25000 gives "2.50ha".
      text = fixed2(g.getarea() / 10000);
      text.append("ha");
      return true;
    default:
      if (code >= ccColumn) {
        text = trimBlanks(g.getcol(code - ccColumn));
        // The dash keeps a line for an empty value, so the lines of a label with several columns
        // stay in their places.
        if (text.empty()) text = "-";
        return true;
      }
      return false;
  }
}

// canvas only serves to measure the font; the caption itself goes into the bitmap held by
// polyDraw. The size set by setOpt is replaced by the measured height, taken without its sign, and
// the limit is the same as there: 4 pixels or more. gob must be set first, as lineFor reads it.
void TlabelDraw::Draw(TCanvas& canvas, int x, int y) {
  TobDraw& d = getObDraw();
  caption->sizePx = std::abs(fontman->fontHeight(canvas, opt->fontname, d.ppmm, opt->labelSizemm));
  if (caption->sizePx <= 3 || !fwanted) return;
  caption->lines->clear();
  for (int i = 0; i < opt->labelContent->count(); ++i) {
    std::string text;
    if (lineFor(opt->contentCode(i), text)) caption->lines->add(text);
  }
  if (gob && gob->obType() == obPolygon && caption->backType == 3) caption->hectares = gob->getarea() / 10000;
  caption->Draw(*d.polyDraw->bm, x, y, opt->labelBackOpacity);
}

// Decides fwanted by the text alone and so overrides the scale test made in setOpt.
void TlabelDraw::setText(const std::string& value) {
  caption->lines->clear();
  if (!value.empty()) caption->lines->add(value);
  fwanted = !caption->lines->empty();
}

void TlabelDraw::setLines(const TStringList& value) {
  caption->lines->assign(value);
  fwanted = !caption->lines->empty();
}

// Does not look at fwanted: the lines set before are drawn as they stand.
void TlabelDraw::Draw(TCanvas& canvas, const Tpoints& screenPoints) { caption->Draw(canvas, screenPoints); }

// ============================================================================ file formats

bool drawingFileHeader(const std::string& fname, double& x1, double& y1, double& x2, double& y2, bSet& kinds) {
  // Without bounds the file is refused before its kinds are read.
  if (!DraBounds(fname, x1, y1, x2, y2)) return false;
  DRAtypes(fname, kinds);
  return true;
}

bool drawingFileRead(const std::string& fname, TgobArray& g) { return ReadDra(g, fname); }
bool shapefileHeader(const std::string& fname, double& x1, double& y1, double& x2, double& y2, bSet& kinds) {
  const int32_t kind = getShpType(fname);
  // The type number is used directly as a position in the set of kinds, hence the upper limit.
  // Zero or less is taken as no usable type.
  if (kind <= 0 || kind > 255 || !GetShpBounds(fname, x1, y1, x2, y2)) return false;
  kinds.set(static_cast<size_t>(kind));
  return true;
}

// the reader answers an empty list for a set that is not there; a layer wants to know
bool shapefileRead(const std::string& fname, TgobArray& g) { return fileExists(fname) && GetVectors(g, fname); }

namespace {

// the layer named, else the file's first; empty when the file holds none
std::string geoPackageLayer(const std::string& fname, const std::string& table) {
  if (!table.empty()) return table;
  TStringList layers;
  // The count is tested before the first name is read, so an empty list is never indexed.
  return gpkgLayers(fname, layers) && layers.count() > 0 ? layers[0] : std::string();
}

// A GeoPackage's contents table may leave a layer's box out, or give it in the layer's own
// system: the layer is read, and its objects give the box and the kinds. A layer that is
// refused (no geometry, a system that cannot be converted) is said.
bool geoPackageHeader(const std::string& fname, const std::string& table, double& x1, double& y1, double& x2,
                      double& y2, bSet& kinds) {
  const std::string layer = geoPackageLayer(fname, table);
  if (layer.empty()) {
    // A file that is not there is passed over in silence; the message is for one that exists but
    // offers no layer.
    if (fileExists(fname)) yo(fname + ": the GeoPackage holds no layer with geometry to draw");
    return false;
  }
  TgobArray g;
  TreadGpKg r;
  int32_t srs = 0;
  if (!r.readLayer(g, srs, fname, layer)) {
    if (!r.lastError.empty()) yo(r.lastError);
    return false;
  }
  // A layer without objects has no box to give. It counts as a failure, but without a message.
  if (g.getcount() == 0) return false;
  g.updateBounds();
  x1 = g.x1, y1 = g.y1, x2 = g.x2, y2 = g.y2;
  for (int i = 0; i < g.getcount(); ++i) {
    const int t = g.getItem(i) ? g.getItem(i)->obType() : -1;
    if (t >= 0 && t < 256) kinds.set(static_cast<size_t>(t));
  }
  return true;
}
}  // namespace

bool vectorFileHeader(const std::string& fname, const std::string& table, double& x1, double& y1, double& x2,
                      double& y2, bSet& kinds) {
  // Emptied here once, as the three readers only add kinds. On false the box may be untouched or
  // half filled, so callers must not use it.
  kinds.reset();
  switch (Tos::getFileType(fname)) {
    case fileDrawing: return drawingFileHeader(fname, x1, y1, x2, y2, kinds);
    case fileShapefile: return shapefileHeader(fname, x1, y1, x2, y2, kinds);
    case fileGeoPackage: return geoPackageHeader(fname, table, x1, y1, x2, y2, kinds);
    default: return false;
  }
}

bool vectorFileHeader(const std::string& fname, double& x1, double& y1, double& x2, double& y2, bSet& kinds) {
  return vectorFileHeader(fname, std::string(), x1, y1, x2, y2, kinds);
}

// Has to handle the same file types as vectorFileHeader: a type known only there would give a box
// but never any objects.
bool vectorFileRead(const std::string& fname, const std::string& table, TgobArray& g) {
  switch (Tos::getFileType(fname)) {
    case fileDrawing: return drawingFileRead(fname, g);
    case fileShapefile: return shapefileRead(fname, g);
    case fileGeoPackage: return fileExists(fname) && GetVectors(g, fname, table);
    default: return false;
  }
}

bool vectorFileRead(const std::string& fname, TgobArray& g) { return vectorFileRead(fname, std::string(), g); }

// ============================================================================ TfileRec

TfileRec::TfileRec() = default;
TfileRec::~TfileRec() = default;

// Reads into a separate list and hands it over only on success, so a failed read leaves g empty
// and the next draw tries again. Once loaded, the file is not read a second time.
bool TfileRec::load() {
  if (g) return true;
  auto list = std::make_unique<TgobArray>();
  if (!vectorFileRead(fname, table, *list)) return false;
  g = std::move(list);
  return true;
}

// Frees the objects but keeps the name, box and kinds, which is enough to decide on loading again.
// Pointers to the objects or their list are dead afterwards.
void TfileRec::drop() { g.reset(); }

// ============================================================================ TvecDraw4

TvecDraw4::TvecDraw4() { getObDraw(); }
TvecDraw4::~TvecDraw4() = default;

void TvecDraw4::clearFiles() {
  files.clear();
  obTypes.reset();
  x1 = y1 = x2 = y2 = 0;
}

// The first record sets the box outright. Taking the minimum with the initial zeros would pull it
// to the origin: a file from x 400000 to 410000 would appear to begin at 0.
void TvecDraw4::addRecord(std::unique_ptr<TfileRec> rec) {
  if (files.empty()) {
    x1 = rec->x1;
    y1 = rec->y1;
    x2 = rec->x2;
    y2 = rec->y2;
  } else {
    x1 = std::min(x1, rec->x1);
    y1 = std::min(y1, rec->y1);
    x2 = std::max(x2, rec->x2);
    y2 = std::max(y2, rec->y2);
  }
  obTypes |= rec->obTypes;
  files.push_back(std::move(rec));
}

// The record is kept even if its header cannot be read, so the name stays and g() can still try to
// load it. Its box is then all zeros, whatever the failed reading left in it.
void TvecDraw4::setFilename(const std::string& fname, const std::string& table) {
  clearFiles();
  auto rec = std::make_unique<TfileRec>();
  rec->fname = fname;
  rec->table = table;
  if (!vectorFileHeader(fname, table, rec->x1, rec->y1, rec->x2, rec->y2, rec->obTypes)) {
    rec->obTypes.reset();
    rec->x1 = rec->y1 = rec->x2 = rec->y2 = 0;
  }
  addRecord(std::move(rec));
}

void TvecDraw4::setFiles(const TStringList& list) {
  clearFiles();
  for (int i = 0; i < list.count(); ++i) {
    auto rec = std::make_unique<TfileRec>();
    rec->fname = list[i];
    // a file that cannot be read has no box: left out, it does not stretch the folder's box
    // to the grid's origin
    if (!vectorFileHeader(rec->fname, rec->x1, rec->y1, rec->x2, rec->y2, rec->obTypes)) continue;
    addRecord(std::move(rec));
  }
}

// Serves the first file only and loads it if needed. Null means no file or an unreadable one. The
// list stays with its record and is valid until that is dropped or the files are changed.
TgobArray* TvecDraw4::g() {
  if (files.empty()) return nullptr;
  TfileRec& f = *files.front();
  return f.load() ? f.g.get() : nullptr;
}

bool TvecDraw4::overlaps(const Tview& view, double ax1, double ay1, double ax2, double ay2) {
  return Ttrig::BoxesIntersect(view.leftx(), view.bottomy(), view.rightx(), view.topy(), ax1, ay1, ax2, ay2);
}

namespace {

// every point of every part, one pixel each
void allScreenPoints(const Tview& view, const TpolyXyValues& xy, Tpoints& pts, TiList& parts) {
  pts.clear();
  parts.clear();
  for (const Txyvalues& part : xy) {
    // Counts are added for parts with points only, so they add up to the number of points in pts.
    int n = 0;
    for (const xyrec& p : part) {
      int32_t xi, yi;
      view.screenXY(p.x, p.y, xi, yi);
      pts.push_back(TPoint{xi, yi});
      ++n;
    }
    if (n > 0) parts.push_back(n);
  }
}

}  // namespace

void TvecDraw4::Draw(Tview& view) {
  TCanvas& canvas = *view.canvas;
  TobDraw& d = getObDraw();
  // These come before any style: px reads ppmm, setOpt compares scale, and prepareText divides by
  // mp.
  d.ppmm = view.ppmm();
  d.mp = view.mp();
  d.scale = view.scale();
  d.polyDraw->setViewBox(view.box);
  // Set anew on each draw because it belongs to the view. When it is null the fills go to the
  // canvas pixel by pixel.
  d.polyDraw->bm = view.fbm24;
  if (polyOpt) d.polyDraw->setStyleOpt(*polyOpt);
  if (lineOpt) d.lineDraw->setStyleOpt(*lineOpt);
  if (pointOpt) d.symbolDraw->setStyleOpt(*pointOpt);
  // A column code is an index into one file's columns and would mean something else in another
  // file, so columns are resolved only when there is a single file. textOpt is left out because
  // text objects get no label.
  if (files.size() == 1 && (polyOpt || lineOpt || pointOpt)) {
    if (TgobArray* first = g()) {
      if (polyOpt) TlabelDraw::initFields(*first, *polyOpt);
      if (lineOpt) TlabelDraw::initFields(*first, *lineOpt);
      if (pointOpt) TlabelDraw::initFields(*first, *pointOpt);
    }
  }
  Tpoints pts, rings;
  TiList parts, counts;
  for (auto& f : files) {
    // Files outside the view give up their objects, which limits memory to what is shown. They are
    // loaded again when the view comes back to them.
    if (!overlaps(view, f->x1, f->y1, f->x2, f->y2)) {
      f->drop();
      continue;
    }
    if (!f->load()) continue;
    TgobArray& list = *f->g;
    for (int i = 0; i < list.count(); ++i) {
      Tgob* gob = list.item(i);
      if (!gob || gob->state == gsHidden || !overlaps(view, gob->x1, gob->y1, gob->x2, gob->y2)) continue;
      switch (gob->obType()) {
        case obPoint: {
          // A kind whose option is null is not drawn, here and in the cases below. The symbol
          // stands on the first point of the first part.
          if (!pointOpt || gob->xy.empty() || gob->xy[0].empty()) break;
          int32_t xi, yi;
          view.screenXY(gob->xy[0][0].x, gob->xy[0][0].y, xi, yi);
          d.symbolDraw->Draw(canvas, xi, yi);
          break;
        }
        case obLine:
          if (!lineOpt) break;
          // Applied again for each line because a polygon's outline, drawn in between, leaves its
          // own style in the shared line tool.
          d.lineDraw->setStyleOpt(*lineOpt);
          allScreenPoints(view, gob->xy, pts, parts);
          d.lineDraw->Draw(canvas, pts);
          break;
        case obPolygon: {
          if (!polyOpt) break;
          if (!view.screenXY(gob->xy, pts, parts)) break;
          d.polyDraw->Draw(canvas, pts, parts);
          // The test is needed because the line tool draws a width of 0 as one pixel, so a polygon
          // without an outline would otherwise get a thin one.
          if (polyOpt->linewidthmm > 0) {
            d.lineDraw->linestyle = polyOpt->linetype;
            d.lineDraw->linewidth = d.px(polyOpt->linewidthmm);
            d.lineDraw->colour = polyOpt->linecolour;
            // each ring closed on its first point
            rings.clear();
            counts.clear();
            size_t at = 0;
            for (int32_t n : parts) {
              // Stops at a count that is not positive or that reaches past the points, so the copy
              // stays within pts.
              if (n <= 0 || at + static_cast<size_t>(n) > pts.size()) break;
              rings.insert(rings.end(), pts.begin() + static_cast<long>(at), pts.begin() + static_cast<long>(at + n));
              int32_t count = n;
              // A ring A, B, C, D gets A once more and the count 5; a ring that already ends on
              // its first point keeps its count. The result goes into its own list, since the
              // offsets into pts must not move.
              if (!(pts[at] == pts[at + n - 1])) {
                rings.push_back(pts[at]);
                ++count;
              }
              counts.push_back(count);
              at += static_cast<size_t>(n);
            }
            // One ring is passed on as a plain line, for which the line tool takes an empty list.
            if (counts.size() == 1) counts.clear();
            d.lineDraw->Draw(canvas, rings, counts);
          }
          break;
        }
        case obText:
          if (!textOpt || gob->xy.empty()) break;
          // The option comes first as it also sets sizeM. The object's own height then replaces
          // it, so the option decides only font, bold, italic and colour.
          d.textDraw->setStyleOpt(*textOpt);
          d.textDraw->textstr = gob->getcaption();
          d.textDraw->sizeM = gob->textheight;
          d.textDraw->rotation = gob->textrotation;
          d.textDraw->hjustify = gob->hJustify();
          d.textDraw->vjustify = gob->vJustify();
          d.textDraw->Draw(view, gob->xy[0]);
          break;
        default: break;
      }
    }
  }
  // labels over every object
  TlabelDraw& label = *d.labeldraw;
  TstyleOpt* current = nullptr;
  bool set = false;
  for (auto& f : files) {
    // Only files loaded in the first pass are labelled; one that failed there is not tried again.
    if (!f->g || !overlaps(view, f->x1, f->y1, f->x2, f->y2)) continue;
    TgobArray& list = *f->g;
    for (int i = 0; i < list.count(); ++i) {
      Tgob* gob = list.item(i);
      if (!gob || gob->state == gsHidden || gob->obType() == obText) continue;
      if (!overlaps(view, gob->x1, gob->y1, gob->x2, gob->y2)) continue;
      TstyleOpt* o = gob->obType() == obPoint ? pointOpt : gob->obType() == obLine ? lineOpt
                                                          : gob->obType() == obPolygon ? polyOpt : nullptr;
      if (!o) continue;
      // The option is applied only when it changes from one object to the next, so a run of
      // objects of one kind shares a single setup.
      if (!set || o != current) {
        label.setOpt(o);
        current = o;
        set = true;
      }
      if (!label.fwanted) continue;
      // The seed must be worked out before it is converted, as it is where the label stands.
      list.getseed(*gob);
      int32_t xi, yi;
      view.screenXY(gob->seedx, gob->seedy, xi, yi);
      label.gob = gob;
      label.Draw(canvas, xi, yi);
    }
  }
  // The label tool lives on after this draw, while the object goes when its file is dropped.
  label.gob = nullptr;
}

// Paints the visible polygons in plain white, whatever their style options, into dc or, without
// one, onto the view's canvas. Nothing is cleared first, so the shapes are added to what is
// already there.
void TvecDraw4::DrawMono(Tview& view, TbitmapMono* dc) {
  TCanvas* canvas = dc ? &dc->getBMdc() : view.canvas;
  canvas->brush.color = clWhite;
  canvas->brush.style = TBrushStyle::bsSolid;
  // In the mask a white pen one pixel wide adds the edge pixels to the shape; on the view's canvas
  // the fill alone is drawn.
  if (dc) {
    canvas->pen.color = clWhite;
    canvas->pen.style = TPenStyle::psSolid;
    canvas->pen.width = 1;
  } else {
    canvas->pen.style = TPenStyle::psClear;
  }
  Tpoints pts;
  TiList parts;
  for (auto& f : files) {
    if (!overlaps(view, f->x1, f->y1, f->x2, f->y2)) {
      // The same rule as in Draw, so both methods share the loaded objects and a file kept for one
      // is ready for the other.
      f->drop();
      continue;
    }
    if (!f->load()) continue;
    TgobArray& list = *f->g;
    for (int i = 0; i < list.count(); ++i) {
      Tgob* gob = list.item(i);
      if (!gob || gob->obType() != obPolygon || gob->state == gsHidden) continue;
      if (!overlaps(view, gob->x1, gob->y1, gob->x2, gob->y2)) continue;
      if (!view.screenXY(gob->xy, pts, parts)) continue;
      if (!dc)
        Tos::polygon(*canvas, pts, parts);
      else if (parts.size() > 1)
        canvas->polyPolygon(pts.data(), parts.data(), static_cast<int>(parts.size()));
      else
        canvas->polygon(pts.data(), static_cast<int>(pts.size()));
    }
  }
}

}  // namespace r_VecDraw4
