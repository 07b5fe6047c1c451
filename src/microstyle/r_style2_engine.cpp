/*
 * Holds the style engine that turns an object's list of code and value pairs into pixels on a
 * view. Drawing loads the pairs into one shared style record, then branches by object type, so the
 * record holds only the style of the object drawn last. Points go to the symbol set, lines to the
 * line drawer, polygons through the clipper's mask, and text to the text manager. The value
 * methods read, change and compare the same pairs on objects and library items without touching
 * that record. Previews build a private bitmap, view and object and send them through the same
 * drawing path.
 */
#include "microstyle/r_style2_engine.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "microstyle/r_raster.h"
#include "microstyle/r_style2.h"
#include "microstyle/r_style2_library.h"
#include "microstyle/r_style2_line.h"
#include "microstyle/r_style2_text.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_filekinds.h"
#include "services/r_colour.h"
#include "styles/r_fancyStyle_data.h"
#include "styles/r_style.h"
#include "styles/r_symbol.h"
#include "topology/r_Geom_region.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_symbols.h"

#include <algorithm>
#include <cmath>

using namespace r_fancyStyle;

namespace {

constexpr double pi = 3.14159265358979323846;

// Rounds by the current floating-point mode, by default halves to the even neighbour: 2.5 gives 2
// and 3.5 gives 4.
int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }

std::vector<std::pair<int32_t, int32_t>> pairsOf(const Tpoints& codes) {
  std::vector<std::pair<int32_t, int32_t>> out;
  out.reserve(codes.size());
  for (const TPoint& p : codes) out.emplace_back(p.x, p.y);
  return out;
}

// A tint from 0 to 99 fades the colour against white; 100 or anything outside that range leaves it
// alone. Negative colour values are passed through untouched, as they are not plain colours to
// mix.
TColor tinted(TColor c, int32_t tint) {
  return tint >= 0 && tint < 100 && c >= 0 ? Tos::FadeColour(clWhite, c, tint) : c;
}

}  // namespace

TmicroStyle::TmicroStyle(const std::string& filename)
    : fname(filename),
      fsd(std::make_unique<TFancyStyleData>()),
      trans(std::make_unique<Ttrans>()),
      capList(std::make_unique<TStringList>()),
      textMan(std::make_unique<TtextMan>()),
      lineDraw(std::make_unique<r_style2::TlineDraw>()) {
  if (!colourLibrary) colourLibrary = std::make_unique<TcolourLibrary>();
  lineDraw->ms = this;
  // pc is only borrowed: the line drawer owns the clipper, so pc is valid just as long as lineDraw
  // is, and line borders and polygon fills work with the same clipper.
  pc = lineDraw->pc.get();
  pc->ms = this;
  if (!lineman) lineman = std::make_unique<TlineMan>();
  microLibrary = std::make_unique<TmicroLibrary>(filename, this);
  // the program folder's set, or the one installed with the resources beside it
  std::string ini = os ? os->basedir() + "symbols.ini" : std::string();
  // Without os the path stays empty and this fallback is skipped.
  if (os && !Tos::FileExists(ini)) ini = os->resourcedir + "symbols.ini";
  fsymbols = std::make_unique<TmicroSymbols>(ini);
}

// The parts are released in a fixed order, with pc cleared right after its owner lineDraw. The
// library goes last because it may still have to be written to its file first.
TmicroStyle::~TmicroStyle() {
  bo.reset();
  textMan.reset();
  previewBm.reset();
  previewG.reset();
  previewV.reset();
  fsymbols.reset();
  lineDraw.reset();
  pc = nullptr;
  capList.reset();
  trans.reset();
  fsd.reset();
  rm.reset();
  // Saved only when there is a file name, the engine is not read-only and the file is of the
  // styles kind; otherwise changes to the library are dropped with it.
  if (!fname.empty() && !readOnly && Tos::getFileType(fname) == fileStyles && microLibrary) microLibrary->savetofile(fname);
  microLibrary.reset();
}

void TmicroStyle::clear() {
  fsd->clear();
  showBoundaries = true;
}

int32_t TmicroStyle::defaultValue(int32_t code) const { return code < 0 ? 0 : fsd->getDefault(code); }

// Codes from 0 up are looked up in the object's own pairs, with the style default when the pair is
// absent. Negative codes stand for fields of the object itself, and an unlisted one gives 0.
// Rotation travels as hundredths, so 12.34 is returned as 1234.
int32_t TmicroStyle::getvalue(const Tgob& g, int32_t code) const {
  if (code >= 0) return codeValue(g.microstyle, code, defaultValue(code));
  switch (code) {
    case -11: return g.styleNumber % 10000;
    case -5: return g.fVjustify;
    case -4: return g.fHjustify;
    case -3: return rnd(g.textrotation * 100);
    default: return 0;
  }
}

// The counterpart of getvalue, with the same split between style pairs and object fields. Negative
// codes not listed here are ignored.
void TmicroStyle::setvalue(Tgob& g, int32_t code, int32_t value) {
  if (code >= 0) {
    g.updateStyle(code, value, defaultValue(code));
    // a changed value makes the object's style one derived from its library style
    for (TPoint& p : g.microstyle)
      if (p.x == 1) {
        // The pair with code 1 carries the uid of the library item, as restoreDefaults writes it.
        // Only the code changes to 2, so the uid in y survives and the link to the item is kept.
        p.x = 2;
        break;
      }
    return;
  }
  switch (code) {
    case -11:
      if (g.fobtype == obPoint || g.fobtype == obLine || g.fobtype == obPolygon || g.fobtype == obText)
        g.styleNumber = value + styleNumberOffset(g.fobtype);
      break;
    case -5: g.setVjustify(value); break;
    case -4: g.setHjustify(value); break;
    // Undoes the scaling of getvalue: 1234 becomes 12.34.
    case -3: g.textrotation = value / 100.0; break;
    default: break;
  }
}

void TmicroStyle::setValues(TgobArray& gobs, int32_t code, int32_t value) {
  for (int i = 0; i < gobs.getcount(); ++i)
    if (Tgob* g = gobs.getItem(i)) setvalue(*g, code, value);
}

// Handles the fields that are text, which the integer form cannot carry. Only the style number is
// parsed and passed on to setvalue; codes not listed leave the objects unchanged.
void TmicroStyle::setValues(TgobArray& gobs, int32_t code, const std::string& text) {
  for (int i = 0; i < gobs.getcount(); ++i) {
    Tgob* g = gobs.getItem(i);
    if (!g) continue;
    switch (code) {
      case -11: setvalue(*g, -11, Tos::StrToInt(text) % 10000); break;
      case -8: g->setCategory(text); break;
      case -7: g->setNotes(text); break;
      case -6: g->fcaption = text; break;
      default: break;
    }
  }
}

// Compares each object with the first and stops at the first difference, so an empty list or a
// single object is never various. Null entries after the first are skipped.
bool TmicroStyle::isVarious(TgobArray& gobs, int32_t code) {
  if (gobs.getcount() == 0) return false;
  Tgob* first = gobs.getItem(0);
  if (!first) return false;
  for (int i = 1; i < gobs.getcount(); ++i) {
    Tgob* g = gobs.getItem(i);
    if (!g) continue;
    switch (code) {
      case -11:
        // A negative style number counts as various even when both objects share it.
        if (g->styleNumber % 10000 != first->styleNumber % 10000 || g->styleNumber < 0 || first->styleNumber < 0)
          return true;
        break;
      case -8:
        if (g->category() != first->category()) return true;
        break;
      case -7:
        if (g->notes() != first->notes()) return true;
        break;
      case -6:
        if (g->fcaption != first->fcaption) return true;
        break;
      default:
        if (getvalue(*g, code) != getvalue(*first, code)) return true;
    }
  }
  return false;
}

// The same comparison against the first element, for library items. The negative codes listed are
// names, notes and numbers of the item; the rest are compared through its own getvalue.
bool TmicroStyle::isVarious(const TmicroArray& items, int32_t code) const {
  if (items.getcount() == 0) return false;
  const TmicroLibraryItem& f = *items.getItem(0);
  for (int i = 1; i < items.getcount(); ++i) {
    const TmicroLibraryItem& it = *items.getItem(i);
    switch (code) {
      case -12:
        if (it.legName != f.legName) return true;
        break;
      case -10:
        if (it.legLabel != f.legLabel) return true;
        break;
      case -9:
        if (it.name != f.name) return true;
        break;
      case -8:
        if (it.category != f.category) return true;
        break;
      case -7:
        if (it.notes != f.notes) return true;
        break;
      case -11:
        // Equal numbers still count as various when they are negative. With a single item the loop
        // does not run, so the answer is then false.
        if (it.UserStyleNum != f.UserStyleNum || it.UserStyleNum < 0) return true;
        break;
      default:
        if (it.getvalue(code) != f.getvalue(code)) return true;
    }
  }
  return false;
}

// The object must hold the item's pairs plus one, the uid pair under code 1 or 2: an item with 3
// codes needs an object with 4. The uid itself is not compared, so an object derived from another
// item can still be equal. Order does not matter.
bool TmicroStyle::isEqual(const TmicroLibraryItem& item, const Tgob& g) const {
  if (g.microstyle.size() != item.codes.size() + 1) return false;
  for (const TPoint& p : g.microstyle) {
    if (p.x <= 2) continue;
    if (std::find(item.codes.begin(), item.codes.end(), p) == item.codes.end()) return false;
  }
  return true;
}

// A uid for which the library yields no item gives false.
bool TmicroStyle::isEqual(uint32_t uid, const Tgob& g) const {
  const TmicroLibraryItem* it = microLibrary->getItem(microLibrary->find(uid));
  return it && isEqual(*it, g);
}

// Both sides must state the code. A code missing from either side gives false, even where the
// default would supply the same value.
bool TmicroStyle::isEqual(const TmicroLibraryItem& item, const Tgob& g, int32_t code) const {
  auto a = std::find_if(item.codes.begin(), item.codes.end(), [code](const TPoint& p) { return p.x == code; });
  auto b = std::find_if(g.microstyle.begin(), g.microstyle.end(), [code](const TPoint& p) { return p.x == code; });
  return a != item.codes.end() && b != g.microstyle.end() && a->y == b->y;
}

bool TmicroStyle::isEqual(uint32_t uid, const Tgob& g, int32_t code) const {
  const TmicroLibraryItem* it = microLibrary->getItem(microLibrary->find(uid));
  return it && isEqual(*it, g, code);
}

// Replaces the whole style: the uid pair under code 1 comes first, then the item's pairs, which
// gives the size isEqual expects. Any changes made to the object's style are lost.
void TmicroStyle::restoreDefaults(const TmicroLibraryItem& item, Tgob& g) const {
  g.microstyle.clear();
  g.microstyle.push_back(TPoint{1, static_cast<int32_t>(item.uid)});
  g.microstyle.insert(g.microstyle.end(), item.codes.begin(), item.codes.end());
}

void TmicroStyle::restoreDefaults(uint32_t uid, Tgob& g) const {
  if (const TmicroLibraryItem* it = microLibrary->getItem(microLibrary->find(uid))) restoreDefaults(*it, g);
}

void TmicroStyle::restoreDefault(const TmicroLibraryItem& item, Tgob& g, int32_t code) const {
  auto a = std::find_if(item.codes.begin(), item.codes.end(), [code](const TPoint& p) { return p.x == code; });
  if (a != item.codes.end()) {
    g.updateStyle(code, a->y);
  } else {
    // The item does not state this code, so the object's own pair is removed and getvalue falls
    // back to the default.
    auto b = std::find_if(g.microstyle.begin(), g.microstyle.end(), [code](const TPoint& p) { return p.x == code; });
    if (b != g.microstyle.end()) g.microstyle.erase(b);
  }
}

void TmicroStyle::restoreDefault(uint32_t uid, Tgob& g, int32_t code) const {
  if (const TmicroLibraryItem* it = microLibrary->getItem(microLibrary->find(uid))) restoreDefault(*it, g, code);
}

std::string TmicroStyle::getCaption(const Tgob& g) const { return g.getcaption(); }

// Only objects of the same type share a style, since the pairs are loaded by type when drawn.
// Copying includes the uid pair, so the target is tied to the source's library item as well.
void TmicroStyle::inherit(const Tgob& source, Tgob& target) const {
  if (&source != &target && source.fobtype == target.fobtype) target.microstyle = source.microstyle;
}

// ---------------------------------------------------------------- drawing

TColor TmicroStyle::processColour(TColor c) const {
  if (ghost) return ghostColour;
  if (forcedColour >= 0) return forcedColour;
  if (intensity != 0 && intensity != 100) return Tos::FadeColour(clWhite, c, intensity);
  return c;
}

// Converts a style length to pixels, unrounded. In metres it divides by the metres per pixel: 5 at
// 0.5 gives 10. Otherwise the length is in millimetres: 0.5 at 4 pixels per millimetre and
// magnification 1 gives 2.
double TmicroStyle::pxd(const Tview& v, double s) const {
  if (fsd->fmetres) {
    double mp = v.mp();
    if (scaleForLegend > 0) {
      Tview& w = const_cast<Tview&>(v);
      const double saved = w.mp();
      // For a legend the scale is put on the caller's view just long enough to read its metres per
      // pixel, then the saved value is set back. The view must therefore not be a truly constant
      // object.
      w.setscale(scaleForLegend);
      mp = w.mp();
      w.setmp(saved);
    }
    return mp > 0 ? s / mp : s;
  }
  return s * v.ppmm() * v.magnify;
}

// A positive length never vanishes: 0.2 pixels becomes 1, while 0 stays 0 and can still mean
// nothing to draw.
int TmicroStyle::px(const Tview& v, double s) const {
  const int r = rnd(pxd(v, s));
  return s > 0 && r < 1 ? 1 : r;
}

void TmicroStyle::Draw(Tview& view, Tgob& g, int state, const Tpoints* externalStyle) {
  setproc("Draw");
  if ((state == 3 || state == 4) && !bo) bo = std::make_unique<TBitOps>();
  const bool keep = showBoundaries;
  fsd->clear();
  showBoundaries = keep;
  // An external style replaces the object's own pairs altogether; the two are not merged.
  std::vector<std::pair<int32_t, int32_t>> values = pairsOf(externalStyle ? *externalStyle : g.microstyle);
  fsd->load(g.fobtype, values);
  // These are handed over at every draw, because the line drawer keeps its own copies and would
  // otherwise go on with the settings of an earlier call.
  lineDraw->ghost = ghost;
  lineDraw->intensity = intensity;
  lineDraw->fview = &view;
  seterr("type " + std::to_string(g.fobtype));
  switch (g.fobtype) {
    case obPoint: drawPoint(view, g); break;
    case obLine:
    case obMultiline:
      lineDraw->asMetres = fsd->fmetres;
      // All backgrounds are laid before any line, so that the background of one part cannot cover
      // the line of another where they meet.
      for (const Txyvalues& part : g.xy) lineDraw->DrawBackground(view, part, *fsd->lineD);
      for (const Txyvalues& part : g.xy) lineDraw->Draw(view, part, showvertices, *fsd->lineD);
      lineDraw->asMetres = false;
      break;
    case obPolygon: drawPolygon(view, g); break;
    case obText: drawText(view, g, externalStyle); break;
    default: break;
  }
  setproc("");
}

void TmicroStyle::drawPoint(Tview& view, Tgob& g) {
  if (g.xy.empty() || g.xy[0].empty() || !view.canvas) return;
  int xi = 0, yi = 0;
  view.screenXY(g.xy[0][0].x, g.xy[0][0].y, xi, yi);
  pc->fview = &view;
  // A multiplier of 0 is taken as unset and is written back to the object as 100 percent.
  if (g.symbolMultiply == 0) g.symbolMultiply = 100;
  TSymbolData& sd = *fsd->symbolD;
  int h = px(view, g.symbolMultiply / 100.0 * sd.size);
  int type = sd.symbolType;
  g.isNoSymbol = type == symNone;
  // With a forced colour an object without a symbol is still made visible, as symbol 1 at a height
  // of 10 pixels. isNoSymbol has been set before this and keeps telling that the style has none.
  if (forcedColour >= 0 && type == symNone) {
    type = 1;
    h = 10;
  }
  if (type == 0) type = 1;
  if (type == symStyleOwn) type = sd.customID;
  TsymbolElements* fontSymbol = nullptr;
  std::string savedFont, savedText;
  if (type == symFont) {
    // The font symbol is one shared element of the symbol set. Its font and text are swapped for
    // this point and must be put back below, or later users of the symbol would draw this
    // character.
    fontSymbol = fsymbols->getSymbol(symFont);
    if (fontSymbol && fontSymbol->getcount() > 0) {
      TelementRec& e = *fontSymbol->getitem(0);
      savedFont = e.fontname;
      savedText = e.textstr;
      e.fontname = sd.fontname;
      // Only the first whole UTF-8 character is used; an empty string gives an empty text.
      e.textstr = utf8Characters(sd.ch).empty() ? std::string() : utf8Characters(sd.ch)[0];
    } else {
      fontSymbol = nullptr;
    }
  }
  fsymbols->insertionx = -sd.insertionx;
  fsymbols->insertiony = sd.insertiony;
  // In the ghost and faded cases the symbol's own colours must give way too, otherwise only the
  // parts without a colour of their own would follow c.
  fsymbols->overrideColours = ghost || (intensity >= 1 && intensity <= 99);
  if (type != symNone) {
    const TColor c = processColour(tinted(sd.colour, sd.tint));
    fsymbols->DrawSymbol(*view.canvas, xi, yi, h, h / 20, c, c, g.textrotation, fsymbols->getSymbol(type));
  }
  fsymbols->insertionx = fsymbols->insertiony = 0;
  // the set's own colours again: left overridden, the white stamps of later symbol fills
  // would take the override colour and paint nothing
  fsymbols->overrideColours = false;
  if (fontSymbol) {
    fontSymbol->getitem(0)->fontname = savedFont;
    fontSymbol->getitem(0)->textstr = savedText;
  }
}

// Polygon comes first: it builds the mask and the visible outline pieces that the fills, the
// vertices and the borders below use. When it reports nothing visible, none of them is run.
void TmicroStyle::drawPolygon(Tview& view, Tgob& g) {
  TDIBSection* bm = view.getbm();
  if (!bm) return;
  pc->asmetres = fsd->fmetres;
  const bool visible = pc->Polygon(view, g.xy, g.x1, g.y1, g.x2, g.y2);
  pc->asmetres = false;
  if (!visible) return;
  TFillData& fd = *fsd->fillD;
  const int type = fd.filltype;
  const TColor colour = processColour(tinted(fd.colour, fd.tint));
  const TColor edge = processColour(tinted(fd.edgecolour, fd.edgetint));
  // Hatch lengths are divided by 1.414, roughly the square root of 2, to suit slanted lines. They
  // are rounded without the minimum of 1 that px gives, so thin values can reach 0.
  auto hatchPx = [&](double s) { return rnd(pxd(view, s) / 1.414); };
  try {
    if (type == fillEmpty) {
      // An empty fill still paints its edge band, with the interior at 0 percent.
      if (fd.edgewidth > 0)
        pc->Fill(*bm, colour, 0, px(view, fd.edgewidth), edge, fd.edgeopacity, fd.edgegraded, fd.edgeout);
    } else {
      if (fd.edgewidth > 0)
        pc->Fill(*bm, colour, fd.opacity, px(view, fd.edgewidth), edge, fd.edgeopacity, fd.edgegraded, fd.edgeout);
      else if (fd.opacity < 100)
        pc->Fill(*bm, colour, fd.opacity);
      else
        pc->Fill(*bm, colour);
      // A textured fill goes on top of the plain fill just painted, which serves as its
      // background.
      if (type != fillSolid) {
        pc->asmetres = fsd->fmetres;
        const TLineData& h1 = *fd.hatch;
        const TLineData& h2 = *fd.hatch2;
        const bool square = type == fillLeftHatch || type == fillRightHatch || type == fillDiamondHatch;
        // For the three listed types the factor cancels the division in hatchPx: a spacing of 10
        // pixels stays 10, while for the others it becomes 7.
        auto spacing = [&](double s) { return hatchPx(square ? s * 1.414 : s); };
        if (type == fillSymbols) {
          pc->FillWithSymbol(*bm, fd);
        } else if (type == fillDots) {
          pc->FillWithDots(*bm, fd);
        } else if (type >= 20 && type <= 39) {
          pc->FillWithSymbol(*bm, type, processColour(tinted(fd.symbol->colour, fd.symbol->tint)),
                             px(view, fd.symbol->size * 0.6), px(view, fd.symbol->spacing), fd.symbolTrim, this);
        } else {
          // a hatch's line data in pixels
          auto lines = [&](const TLineData& h) {
            return TpolyClip::ThatchLines{.linestyle = h.linetype,
                                          .colour = processColour(tinted(h.colour, h.tint)),
                                          .width = hatchPx(h.width),
                                          .spacing = spacing(h.spacing),
                                          .dash = hatchPx(h.dash),
                                          .dot = hatchPx(h.dot),
                                          .gap = hatchPx(h.gap),
                                          .opacity = h.opacity};
          };
          // Types 100 to 109 draw one hatch, the remaining ones two interleaved. The last two
          // digits choose the hatch style, so 103 asks for style 3.
          if (type >= 100 && type <= 109) pc->FillWithHatch(*bm, type % 100, lines(h1));
          else pc->FillWithHatch(*bm, type % 100, lines(h1), lines(h2));
        }
        pc->asmetres = false;
      }
    }
  } catch (const std::exception& e) {
    // An exception skips the reset above, so it is repeated here to keep metres from leaking into
    // the next polygon. The failure is logged and the border is still drawn.
    pc->asmetres = false;
    log(std::string("fill ended: ") + e.what());
  }
  if (showvertices && !pc->lines.empty()) pc->vertices(*bm);
  if (pc->lines.empty() || !wantBorders || !showBoundaries) return;
  lineDraw->asMetres = fsd->fmetres;
  switch (borderOption) {
    case 0:
    case 1:
      lineDraw->roundEnd = true;
      // As with lines, every background goes down before the first piece is drawn over them. The
      // pieces are already clipped and in screen pixels.
      for (const Tpoints& piece : pc->lines) lineDraw->DrawBackground(view, piece, *fsd->lineD);
      for (const Tpoints& piece : pc->lines) lineDraw->Draw(view, piece, false, *fsd->lineD);
      lineDraw->roundEnd = false;
      break;
    case 2:
    case 3: {
      if (!view.canvas) break;
      TCanvas& cv = *view.canvas;
      const TPen saved = cv.pen;
      // The pen is 0.2 millimetres wide, at least one pixel where it is used: at 4 pixels per
      // millimetre 0.8 rounds to 1.
      const int w = rnd(0.2 * view.ppmm() * view.magnify);
      if (borderOption == 2) {
        cv.pen = lineDraw->solidpen(clBlack, std::max(1, w));
      } else {
        cv.pen = os ? os->dashpen(clBlack, std::max(1, w), std::max(1, w), std::max(1, rnd(0.8 * view.ppmm() * view.magnify)))
                    : lineDraw->solidpenSquare(clBlack, std::max(1, w));
      }
      for (const Tpoints& piece : pc->lines) cv.polyline(piece.data(), static_cast<int>(piece.size()));
      cv.pen = saved;
      break;
    }
    default: break;
  }
  lineDraw->asMetres = false;
}

void TmicroStyle::drawText(Tview& view, Tgob& g, const Tpoints* externalStyle) {
  if (g.xy.empty() || g.xy[0].empty() || !view.canvas || view.mp() <= 0) return;
  textMan->LoadGobStyle(g, externalStyle);
  TFontData& td = *fsd->textD;
  // Below version 4 the justification comes from the object, and the loaded style is copied to the
  // text manager. From 4 on the copy runs the other way. Either way both records agree before
  // anything is drawn.
  if (textMan->projectVersion < 4) {
    td.hJustify = g.fHjustify;
    td.vjustify = g.fVjustify;
    textMan->fontData->assign(td);
  } else {
    td.assign(*textMan->fontData);
  }
  const Txyvalues& pts = g.xy[0];
  int xi = 0, yi = 0;
  view.screenXY(pts[0].x, pts[0].y, xi, yi);
  double rotation = g.textrotation;
  // Two points give the baseline, and its direction replaces the stored rotation: from (0, 0) to
  // (10, 10) is 45 degrees. Coinciding points have no direction and give 0.
  if (pts.size() == 2) {
    const double dx = pts[1].x - pts[0].x, dy = pts[1].y - pts[0].y;
    rotation = dx == 0 && dy == 0 ? 0 : Ttrig::arcTan(dy, dx) * 180 / pi;
  }
  const double mpp = view.mp();
  int outline = 0;
  // The width is a percentage of the text height in pixels: a height of 50 at 0.5 units per pixel
  // is 100 pixels, and 5 percent of it gives 5. It is at least 1 when an outline is wanted.
  if (td.outline && td.outlinewidth > 0) outline = std::max(1, rnd(g.textheight / mpp * td.outlinewidth / 100));
  const TColor colour = processColour(tinted(td.colour, td.tint));
  if (g.fHjustify == hjStretched) {
    textMan->DrawStretchText(view, g, colour, td.font);
    return;
  }
  textMan->DrawText(*view.canvas, xi, yi, rnd(g.textheight / mpp), colour, td.extraspace, outline, rotation, td.bold,
                    td.italic, td.halo, td.font, g.getcaption());
  // The size of the text is known only after drawing, so the object's bounds are widened here from
  // the painted extent. Screen y runs down and world y up, hence the bottom edge gives the lowest
  // y. The bounds only grow, and stretched text has returned before this.
  const TRect& r = textMan->textExtenti;
  double wx = 0, wy = 0;
  view.worldXY(wx, wy, r.left, r.bottom);
  g.x1 = std::min(g.x1, wx);
  g.y1 = std::min(g.y1, wy);
  view.worldXY(wx, wy, r.right, r.top);
  g.x2 = std::max(g.x2, wx);
  g.y2 = std::max(g.y2, wy);
}

// ---------------------------------------------------------------- previews

void TmicroStyle::DrawPreview(TCanvas& canvas, const TRect& box, bool erase, double ppmm, const TmicroLibraryItem& item) {
  const std::string label = microLibrary && microLibrary->suppresslegendLabels ? std::string() : item.legLabel;
  DrawPreview(canvas, box, item.obtype, item.codes, label, ppmm, erase, 1);
}

// Draws a sample object on a bitmap of the box's size and copies the result to the canvas. The
// bitmap, object and view are kept between calls, so each call has to set them up again.
void TmicroStyle::DrawPreview(TCanvas& canvas, const TRect& box, int32_t obType, const Tpoints& codes,
                              const std::string& label, double ppmm, bool erase, int32_t borderType) {
  const int W = box.right - box.left, H = box.bottom - box.top;
  const int m = rnd(ppmm);
  if (!previewBm) previewBm = std::make_unique<TDIBSection>();
  if (!previewG) previewG = std::make_unique<Tgob>();
  if (!previewV) previewV = std::make_unique<Tview>();
  previewBm->setSize(W, H);
  Tview& v = *previewV;
  v.fbm = previewBm.get();
  v.canvas = &previewBm->canvas();
  v.box = TRect{0, 0, W, H};
  // When the background is kept, the canvas content under the box is copied in first, shifted so
  // that the box's corner lands at (0, 0).
  if (!erase) previewBm->canvas().draw(-box.left, -box.top, canvas.target());
  v.centrex = W / 2.0;
  v.centrey = H / 2.0;
  v.setppmm(ppmm);
  // One world unit a pixel, with the centre in the middle of the box, lets the sample positions
  // below be written directly in pixels.
  v.setmp(1);
  v.canvas->brush.color = canvas.brush.color;
  if (erase) previewBm->fill(canvas.brush.color);
  Tgob& g = *previewG;
  g.clear();
  g.microstyle = codes;
  g.setType(obType);
  g.fHjustify = hjCentre, g.fVjustify = vjCentre;
  g.tipx = g.tipy = 0;
  g.tipType = tipListNone;
  g.seedx = unsetSeed;
  Txyvalues part;
  // the positions are world positions of the view (pixels, y upward): a point stands in the
  // upper two thirds of the box with room for its label below it
  auto at = [](double x, double y) { return xyrec{x, y}; };
  switch (obType) {
    case obPoint: part.push_back(at(W / 2.0, 2.0 * H / 3)); break;
    case obLine:
      if (codeValue(codes, 18116, 0) == 1) {
        // Three equal steps between the margins: with W 100 and m 5, A is 30 and the corners stand
        // at x 5, 35, 65 and 95.
        const int A = (W - 2 * m) / 3;
        part = {at(m, H / 2), at(m + A, H - m), at(m + 2 * A, m), at(W - m, H / 2)};
      } else {
        const int n = std::max(1, W / 2);
        // One sine wave around the middle, swinging by half of it: with H 40 the heights run
        // between 10 and 30.
        for (int i = 0; i <= n; ++i) part.push_back(at(m + 2 * i, rnd((1 - 0.5 * std::sin(2 * pi * i / n)) * (H / 2))));
      }
      break;
    case obPolygon:
      if (ovalPreview) {
        // The last step, i = 30, comes back to the starting angle, which closes the ring.
        for (int i = 0; i <= 30; ++i)
          part.push_back(at(W / 2.0 + (W / 2.0 - m) * std::sin(2 * pi * i / 30), H / 2.0 + (H / 2.0 - m) * std::cos(2 * pi * i / 30)));
      } else {
        part = {at(m, m), at(m, H - m), at(W - m, H - m), at(W - m, m), at(m, m)};
      }
      break;
    case obText:
      part.push_back(at(W / 2.0, H / 2.0));
      // At one unit a pixel this makes the text half as high as the box.
      g.textheight = H / 2;
      g.fcaption = label.empty() ? (os ? os->wd("styles", "Text") : std::string("Text")) : label;
      break;
    default: break;
  }
  g.xy = {part};
  g.updateBounds();
  // The limit leaves the lower third to the label. It is set back to 0 after drawing, as the
  // symbol set is also used for ordinary drawing.
  if (obType == obPoint) fsymbols->maxheight = rnd(2.0 * H / 3);
  const int32_t savedBorder = borderOption;
  if (obType == obPolygon) borderOption = borderType;
  Draw(v, g);
  // Text gets no label, because the label is already its caption. For the other types a non-zero
  // code 1220 turns the label off.
  if ((obType == obPoint || obType == obLine || obType == obPolygon) && codeValue(codes, 1220, 0) == 0) {
    TRect lb;
    DrawLabel(v, g, label, lb);
  }
  borderOption = obType == obPolygon ? 1 : savedBorder;
  fsymbols->maxheight = 0;
  canvas.draw(box.left, box.top, *previewBm);
}
