// Style samples in a box (patches) and whole colour ranges as strips of bands.
#include "geometry/r_Geom.h"
#include "geometry/r_base_obtypes.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"
#include "styles/r_style_range.h"
#include "styles/r_style_set.h"

#include <cmath>
#include <numbers>

using namespace r_style;

namespace {

int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }

// the grey of a disabled sample: each channel a third of the sum, rounded
TColor greyOf(TColor c) {
  // -1 passes through untouched; its three colour bytes would otherwise read as 255 each and come
  // out as white.
  if (c == -1) return c;
  const int v = rnd(GetRValue(c) / 3.0 + GetGValue(c) / 3.0 + GetBValue(c) / 3.0);
  return RGB(v, v, v);
}

// the grey of a range patch's disabled band: the sum divided by three, truncated
TColor rangeGrey(TColor c) {
  // The channels 10, 10 and 12 sum to 32 and give 10 here, where greyOf gives 11.
  const int v = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
  return RGB(v, v, v);
}

// The first corner is repeated at the end, so the ring is closed and has five points.
std::vector<TPoint> boxRing(const TRect& b) {
  return {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}, {b.left, b.top}};
}

// everything outside the rings, for bands that lie outside an outline
void clipOutside(TCanvas& cv, const std::vector<TPoint>& ring) {
  // A square far larger than the canvas is joined with the ring under the alternate rule: a point
  // inside the ring lies within both shapes and drops out, a point outside it lies within the
  // square alone and stays.
  std::vector<TPoint> pts{{-1000000, -1000000}, {1000000, -1000000}, {1000000, 1000000}, {-1000000, 1000000}};
  pts.insert(pts.end(), ring.begin(), ring.end());
  const int counts[2] = {4, static_cast<int>(ring.size())};
  cv.selectClipPolygon(pts.data(), counts, 2, ALTERNATE);
}

}  // namespace

bool TstyleMan::Patch(TCanvas& cv, const TRect& box, double pixelsPerMm) {
  return Patch(cv, box, pixelsPerMm, !fillOnly, true);
}

// Draws the definition last handed to setStyleDef, through the drawers the manager shares between
// calls. False means that there is no current definition, that its type has no sample, or that
// polygonPatch failed. The scale given here stays in ppmm afterwards.
bool TstyleMan::Patch(TCanvas& cv, const TRect& box, double pixelsPerMm, bool withBorder, bool enabled) {
  if (!fstyleDef) return false;
  Tstyledef& sd = *fstyleDef;
  ppmm = pixelsPerMm;
  bool result = false;
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  switch (sd.obType) {
    case obPoint:
      symbol->load(sd.Symbol.get());
      // Unless real sizes are asked for, the symbol takes four fifths of the box: a height of 50
      // gives size 40.
      if (!actualSizePointsInPatch) symbol->size = rnd(0.8 * box.height());
      // The grey must follow load, which fills the drawer from the definition.
      if (!enabled) symbol->colour = greyOf(symbol->colour);
      symbol->Draw(cv, cx, cy);
      result = true;
      break;
    case obLine: {
      const std::vector<TPoint> sample = LineSample(box, sd.straightPreview);
      line->load(&sd);
      if (!enabled) line->base->colour = greyOf(line->base->colour);
      line->Draw(cv, sample, false);
      // A line shows its caption symbol when its own definition text mentions the type; an
      // inherited mention does not count here, though it does in polygonPatch.
      if (sd.thisdef->text().find("caption.symbol.type") != std::string::npos && sd.cap) {
        caption->setcaption("just_symbol");
        caption->load(sd.cap.get());
        int x = cx, y = cy;
        // At 50 the box centre serves as it is; another percentage asks for the point that far
        // along the sample line.
        if (sd.cap->lineJustify != 50) theLineMan().LinePercentPoint(x, y, sample, sd.cap->lineJustify);
        caption->draw(cv, x, y);
      }
      result = true;
      break;
    }
    case obPolygon:
    case recCompound:
      result = polygonPatch(cv, box, withBorder, enabled);
      break;
    case obText:
      text->load(sd.Text.get());
      text->Draw(cv, cx, cy, box.height() / 2, sd.caption, &box);
      result = true;
      break;
    default: break;
  }
  DefaultCanvas(cv);
  return result;
}

// Works from the bottom up: fill, outward edge, border, caption symbol and, for a compound, the
// point symbol beside it. The letters in step are set ahead of each stage so that the handler at
// the end can report how far the drawing came.
bool TstyleMan::polygonPatch(TCanvas& cv, const TRect& box, bool withBorder, bool enabled) {
  Tstyledef& sd = *fstyleDef;
  std::string step = "a";
  try {
    TRect sample = box;
    // A compound gives its left half to the fill: a box from 0 to 100 is filled up to 50, and its
    // symbol is centred at 75.
    if (sd.obType == recCompound) sample.right = (box.left + box.right) / 2;
    std::vector<TPoint> outline;
    TFillData* fd = sd.Fill.get();
    // The fill drawer is needed for patterns and partial opacity. A solid fill at full opacity
    // takes the plain rectangle further down, and a solid one at opacity 0 paints nothing.
    if (fd && ((fd->opacity > 0 && fd->opacity < 100) || fd->filltype != fillSolid)) {
      step = "b";
      fill->view = nullptr;
      // The limit is written into the definition itself, not the drawer, and so outlasts this
      // call.
      if (fd->edgewidth > 4) fd->edgewidth = 4;
      fill->load(&sd);
      if (!enabled) fill->colour = greyOf(fill->colour);
      cv.selectClipRect(&sample);
      const bool elliptic = !sd.rectangularPreview && withBorder;
      if (elliptic) {
        // Steps of 15 degrees give 25 points, the last falling on the first. In a box of 140 by 50
        // at the origin, 0 degrees gives (140, 25) and 90 degrees gives (70, 50).
        for (int a = 0; a <= 360; a += 15) {
          const double r = a * std::numbers::pi / 180;
          outline.push_back({rnd(std::cos(r) * (box.right - box.left) / 2 + (box.left + box.right) / 2),
                             rnd((box.top + box.bottom) / 2.0 + std::sin(r) * (box.bottom - box.top) / 2)});
        }
        const int n = static_cast<int>(outline.size());
        cv.selectClipPolygon(outline.data(), &n, 1, ALTERNATE);
      }
      step = "b1";
      std::vector<TPoint> ring;
      std::vector<int32_t> parts;
      // An inward edge follows the box, so outline is replaced by the rectangle here, and the
      // border drawn later follows it too, even where an ellipse was built.
      if (fill->edgewidth >= 1 && !fill->edgeOut) {
        outline = boxRing(sample);
        ring = outline;
        parts = {static_cast<int32_t>(ring.size())};
        fill->pa = &ring;
        fill->pp = &parts;
      } else {
        fill->pa = nullptr;
        fill->pp = nullptr;
      }
      step = "b2";
      fill->Draw(cv, sample);
      // Both pointers lead to locals of this block and must be dropped before it ends; the handler
      // does the same when Draw throws.
      fill->pa = nullptr;
      fill->pp = nullptr;
      step = "b3";
      if (withBorder && fill->edgeOut) {
        if (fill->edgewidth >= 1) {
          // The clip of the fill is lifted first, since an outward edge lies beyond it.
          cv.selectClipRect(nullptr);
          clipOutside(cv, boxRing(sample));
          if (elliptic) {   // and outside the ellipse as well
            cv.beginPath();
            cv.polygon(outline.data(), static_cast<int>(outline.size()));
            cv.endPath();
            cv.selectClipPath(RGN_DIFF);
          }
        }
        // The border is wanted at this point, so a preview that is not rectangular has built its
        // ellipse and outline is not empty.
        if (sd.rectangularPreview) fill->DrawPerimeter(cv, sample);
        else fill->DrawPerimeter(cv, outline, sample);
      }
      // Without this the border, which runs along the rim, would still be cut by the clip of the
      // fill.
      cv.selectClipRect(nullptr);
    } else if (!fd || fd->opacity > 0) {
      step = "c";
      // The pen is cleared so that the rectangle gets no outline of its own, then made solid again
      // for what follows.
      cv.pen.style = TPenStyle::psClear;
      cv.brush.style = TBrushStyle::bsSolid;
      const TFillData& f = fd ? *fd : *defFill;
      // the colour as drawn: faded toward white by its tint, as the fill drawer shows it
      TColor colour = Tos::FadeColour(clWhite, f.colour, f.tint);
      // Greyed after the fade, so the grey matches the tint that would have been shown.
      if (!enabled) colour = greyOf(colour);
      cv.brush.color = colour;
      cv.rectangle(sample);
      cv.pen.style = TPenStyle::psSolid;
    }
    // Right and bottom lie just past the box, so the line runs one pixel inside them: a width of
    // 50 from 0 puts the corners at 0 and 49.
    if (outline.empty())
      outline = {{sample.left, sample.top},
                 {sample.right - 1, sample.top},
                 {sample.right - 1, sample.bottom - 1},
                 {sample.left, sample.bottom - 1},
                 {sample.left, sample.top}};
    step = "d";
    if (withBorder) {
      step = "e";
      line->load(&sd);
      line->Draw(cv, outline, true);
    } else if (fillOnly) {
      // Without a border, the dotted outline marks the extent of the sample in fill-only mode;
      // otherwise there is none.
      cv.pen = os->dottedpen(clBlack);
      cv.polyline(outline.data(), static_cast<int>(outline.size()));
    }
    step = "f";
    auto mentions = [](const std::unique_ptr<TStringList>& l) {
      return l->text().find("caption.symbol.type") != std::string::npos;
    };
    // Both lists must exist, as mentions dereferences them.
    if ((mentions(sd.thisdef) || mentions(sd.basedondef)) && sd.cap) {
      step = "fa";
      caption->setcaption("just_symbol");
      step = "fa1";
      // Like the edge limit, this changes the definition, and it has to come before load to reach
      // the drawer.
      if (sd.cap->symbol && sd.cap->symbol->size > 8) sd.cap->symbol->size = 8;
      step = "fa2";
      caption->load(sd.cap.get());
      step = "fb";
      if (caption->symbol->symbolType != "none") {
        cv.selectClipRect(&sample);
        caption->draw(cv, (sample.left + sample.right) / 2, (sample.top + sample.bottom) / 2);
        cv.selectClipRect(nullptr);
      }
    }
    step = "g";
    outline.clear();
    if (sd.obType == recCompound) {
      step = "h";
      symbol->load(sd.Symbol.get());
      // The symbol of a compound takes the full height of the box, whatever
      // actualSizePointsInPatch says.
      symbol->size = box.height();
      symbol->Draw(cv, (sample.right + box.right) / 2, (box.top + box.bottom) / 2);
    }
    return true;
  } catch (...) {
    fill->pa = nullptr;
    fill->pp = nullptr;
    cv.selectClipRect(nullptr);
    yo("Patch: " + step);
    DefaultCanvas(cv);
    return false;
  }
}

void TstyleMan::RangePatch(TCanvas& cv, const TRect& box, Tstylesetrec* ssr, TcolourRange& cr, double pixelsPerMm) {
  RangePatch(cv, box, ssr, cr, pixelsPerMm, true);
}

// The box is cut into strips of equal width, one per band, whatever values the bands start at. The
// style set ssr is used for fill, point and line ranges, not for colours.
void TstyleMan::RangePatch(TCanvas& cv, const TRect& box, Tstylesetrec* ssr, TcolourRange& cr, double pixelsPerMm,
                           bool enabled) {
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = enabled ? clWhite : 0xC0C0C0;
  cv.rectangle(box);
  const int n = cr.getcount();
  Tgradient grad;
  std::unique_ptr<Tstyledef> temp;
  // Each edge is computed from the whole width, so rounding does not add up: three bands over 100
  // pixels meet at 33 and 67. With no bands it is not called, which keeps n from dividing as zero.
  auto edge = [&](int r) { return rnd(static_cast<double>(box.right - box.left) * r / n + box.left); };
  // one sample of a band's style in a box, at a size and a colour
  auto sample = [&](const Tbandrec& b, TRect bb, double size, TColor colour) {
    const std::string name = b.stylename.empty() ? std::string("default") : b.stylename;
    const int index = ssr->IndexOfId(name);
    // An unknown style leaves its strip in the background painted at the start.
    if (index < 0 || !ssr->getStyleDef(*temp, index, nullptr)) return;
    cv.brush.style = TBrushStyle::bsSolid;
    cv.brush.color = enabled ? clWhite : 0xC0C0C0;
    cv.pen = TPen{};
    cv.pen.color = 0xC0C0C0;
    cv.rectangle(bb);
    const int gx = os->gp(2), gy = os->gp(6);
    if (cr.fType != "fill") bb = TRect{bb.left + gx, bb.top + gy, bb.right - gx, bb.bottom - gy};
    cv.pen.color = clBlack;
    // The kind of the range, not the type stored with the style, decides which drawer Patch uses.
    temp->obType = cr.fType == "fill" ? 6 : cr.fType == "line" ? 2 : 1;
    if (cr.fType == "point") {
      // Size 0 and colour -1 leave the values of the style itself.
      if (size != 0) temp->setProperty("symbol.size", Tos::DoubleToStrUK(size));
      if (colour != -1) temp->setProperty("symbol.colour", std::to_string(colour));
    }
    temp->rectangularPreview = true;
    const double screen = os->getppmm();
    ppmm = screen;
    // A previewscale of 10000 at 4 pixels per millimetre gives 2.5.
    currentMp = temp->previewscale / (screen * 1000);
    setStyleDef(temp.get());
    Patch(cv, bb, pixelsPerMm, true, enabled);
  };
  for (int r = 0; r < n; ++r) {
    const Tbandrec& b = cr.getItem(r);
    // From the second strip on, the left side moves back one pixel, so that neighbouring frames
    // share a line.
    const TRect bb{edge(r) - (r > 0 ? 1 : 0), box.top, edge(r + 1), box.bottom};
    TColor lo = Tos::FadeColour(clWhite, b.minColour, b.minIntensity);
    TColor hi = Tos::FadeColour(clWhite, b.maxColour, b.maxIntensity);
    if (cr.fType == "colour") {
      if (!enabled) lo = rangeGrey(lo), hi = rangeGrey(hi);
      if (b.mode == 0) {
        cv.brush.style = TBrushStyle::bsSolid;
        cv.brush.color = lo;
        cv.fillRect(bb);
      } else if (b.mode == 1) {
        grad.gradBoxH(cv, bb, lo, hi);
      } else if (b.mode == 2) {
        TColor next = hi;
        if (r + 1 < n) {
          const Tbandrec& nb = cr.getItem(r + 1);
          next = Tos::FadeColour(clWhite, nb.minColour, nb.minIntensity);
          if (!enabled) next = rangeGrey(next);
        }
        grad.gradBoxH(cv, bb, lo, next);
      }
    } else if (cr.fType == "fill" || cr.fType == "point" || cr.fType == "line") {
      if (!temp) temp = std::make_unique<Tstyledef>();
      // Real sizes let minsize and maxsize be compared; scaled to the box, both would look alike.
      actualSizePointsInPatch = true;
      const bool same = b.minsize == b.maxsize && b.minColour == b.maxColour && b.minIntensity == b.maxIntensity;
      if (cr.fType != "point" || same) {
        sample(b, bb, b.minsize, lo);
      } else {
        const int mid = (bb.left + bb.right) / 2;
        sample(b, TRect{bb.left, bb.top, mid, bb.bottom}, b.minsize, lo);
        sample(b, TRect{mid, bb.top, bb.right, bb.bottom}, b.maxsize, hi);
        // an arrow between the two sizes: the symbol font whose "\u00e8" is a heavy right arrow
        // is not on this system, so the same arrow is drawn as its own character in a font that is
        cv.font.name = "DejaVu Sans";
        setFontSize(cv.font, os->fontsize());
        cv.font.color = clBlack;
        cv.font.styles = 0;
        cv.setTextAlign(TA_CENTER);
        fontman->VCentredText(cv, mid, bb.top, bb.bottom, "\u2794");
        cv.setTextAlign(TA_LEFT | TA_TOP);
        cv.font.name = os->fontname();
      }
    }
  }
  if (n >= 2 && cr.fType != "fill") {
    cv.pen = os->dottedpen(RGB(128, 128, 128));
    for (int r = 1; r < n; ++r) {
      cv.moveTo(edge(r), box.top);
      cv.lineTo(edge(r), box.bottom);
    }
  }
}

void TstyleMan::UpdatePreview(Tstylerec* sr) {
  if (sr->obType != obPoint && sr->obType != obLine && sr->obType != obPolygon && sr->obType != obText) return;
  auto def = std::make_unique<Tstyledef>();
  def->ssr = sr->fssr;
  if (!sr->fpreview) sr->fpreview = std::make_unique<TDIBSection>();
  sr->fpreview->setSize(140, 50);
  Tstylesetrec::apply(sr, *def);
  // The margin leaves room for an edge painted outside the sample: a polygon picture is 140 by 66
  // with its box from 8 to 132 across and 8 to 58 down.
  const int m = sr->obType == obPolygon ? 8 : 0;
  sr->fpreview->setSize(140, 50 + 2 * m);
  sr->fpreview->fill(clWhite);
  Patch(sr->fpreview->canvas(), TRect{m, m, 140 - m, 50 + m}, os->getppmm());
  // the definition goes: the manager must not keep it as current
  setStyleDef(nullptr);
}

void TstyleMan::UpdatePreviews(Tstylesetrec* set) {
  for (int i = 0; i < set->count(); ++i) UpdatePreview(set->getrec(i));
}
