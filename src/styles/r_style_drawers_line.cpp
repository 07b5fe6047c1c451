// The point-symbol drawer and the patterned line strand.
#include "styles/r_style_drawers.h"

#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_thickline.h"
#include "styles/r_style.h"

#include <cmath>

namespace {

// white faded toward the colour by the tint; no colour stays none
TColor tinted(TColor colour, int32_t tint) { return colour == -1 ? -1 : Tos::FadeColour(clWhite, colour, tint); }

// a value that is not a number counts as below the floor
void repair(double& v, double floor, double replacement) {
  if (!(v >= floor)) v = replacement;
}

}  // namespace

// ---------------------------------------------------------------- point symbol

void TsymbolDraw::load(r_style::TSymbolData* sd) {
  TstyleMan& sm = theStyleMan();
  if (!sd) sd = sm.defSymbol.get();
  fsd = sd->fsd;
  symbolType = sd->symbolType;
  if (symbolType.empty() || symbolType == "none") symbolType = "solid circle";
  setname = sd->symbolset;
  colour = tinted(sd->colour, sd->tint);
  size = sm.PixelWidthD(sd->size, 4);
  spacing = sm.PixelWidthD(sd->spacing, 2);
  rotation = sd->rotation;
  symb = sd->symb.get();
  if (symb) {
    // the symbol callback reads these from the shared record
    symb->fontname = sd->fontname;
    symb->bold = sd->bold;
    symb->italic = sd->italic;
    symb->ch = sd->ch;
    symb->bm = sd->bm;
    symb->transparent = sd->transparent;
  }
}

void TsymbolDraw::Draw(TCanvas& cv, int x, int y) {
  if (symbolType.empty() || symbolType == "none") return;
  TstyleMan& sm = theStyleMan();
  cv.pen = TPen{};
  cv.pen.width = 1;
  cv.pen.color = sm.ghost ? sm.ghostcolour : clBlack;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = clBlack;
  canvas = &cv;
  xi = x;
  yi = y;
  const int a = static_cast<int>(std::lrint(size / 2));
  extent = TRect{x - a, y - a, x + a, y + a};
  if (sm.onSymbolDraw) {
    sm.onSymbolDraw(this);
    return;
  }
  cv.brush.color = 0xC0C0C0;   // silver
  // a style library drawn before the services exist paints the disc unsmoothed rather than
  // following a null pointer
  if (os) os->Ellipse(cv, extent.left, extent.top, extent.right, extent.bottom);
  else cv.ellipse(extent.left, extent.top, extent.right, extent.bottom);
}

void TsymbolDraw::Draw(TCanvas& cv, int x, int y, double sine, double cosine) {
  trans->move(cv, x, y, sine, cosine, 1);
  Draw(cv, 0, 0);
  trans->clear();
}

// ---------------------------------------------------------------- line strand

void TSimplelineDraw::load(r_style::TLineData* ld) {
  clear();
  settype(lineNone);
  if (!ld) return;
  TstyleMan& sm = theStyleMan();
  try {
    width = sm.PixelWidth(ld->width);
    colour = tinted(ld->colour, ld->tint);
    dotcolour = (ld->dotcolour == -1 || ld->linetype == lineDots) ? colour : tinted(ld->dotcolour, ld->dottint);
    repair(ld->gap, 0.1, 2.0);
    repair(ld->dot, 0.1, 0.1);
    repair(ld->dash, 0.3, 3.0);
    repair(ld->spacing, 0.3, 2.0);
    gap = sm.PixelWidthD(ld->gap, 2);
    dot = sm.PixelWidthD(ld->width, 1);
    dash = sm.PixelWidthD(ld->dash, 3);
    spacing = sm.PixelWidthD(ld->spacing, 3);
    if (!ld->withBackLine) {
      backcolour = -1;
    } else {
      backcolour = tinted(ld->backcolour, ld->backtint);
      if (ld->linetype == lineSymbol) {
        backwidth = sm.PixelWidth(ld->backextrawidth);
      } else {
        backwidth = sm.PixelWidth(ld->width + ld->backextrawidth);
        if (ld->backextrawidth > 0 && backwidth < width + 2) backwidth = width + 2;
      }
    }
    autocolour = ld->autocolour;
  } catch (...) {
  }
  settype(ld->linetype);
}

void TSimplelineDraw::Draw(TCanvas& canvas, const std::vector<TPoint>& points) {
  if (points.size() < 2 || ftype == lineNone) return;
  fcanvas = &canvas;
  TstyleMan& sm = theStyleMan();
  const int n = static_cast<int>(points.size());
  if (backcolour != -1 && sm.roadstatus < 2) {
    canvas.pen = TPen{};
    canvas.pen.width = backwidth;
    canvas.pen.color = backcolour;
    if (!strokeOnCanvasHere(canvas, points.data(), n, false)) canvas.polyline(points.data(), n);
  }
  if (sm.roadstatus == 1) return;
  canvas.pen = TPen{};
  canvas.pen.width = width;
  canvas.pen.color = colour;
  const bool hasDots =
      (ftype == lineDots || ftype == lineDotDash || ftype == lineDotDotDash) && (width > 1 || colour != dotcolour);
  if (width > 1 && ftype != lineDots) {
    canvas.pen.cosmetic = false;
    canvas.pen.endCap = TPenEnd::flat;
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.brush.color = colour;
  }
  // a type without pattern elements, or a pattern that never moves on (its walk would never
  // end), has nothing to walk: it is drawn solid
  if (ftype == lineSolid || steps == 0 || !(patternRepeat > 0)) {
    if (!strokeOnCanvasHere(canvas, points.data(), n, false)) canvas.polyline(points.data(), n);
    return;
  }
  walk(canvas, points, 0, hasDots);
  if (hasDots) {
    canvas.pen = TPen{};
    canvas.pen.color = dotcolour;
    canvas.pen.width = width;
    if (width > 1) {
      canvas.pen.cosmetic = false;
      canvas.pen.endCap = TPenEnd::round;
      canvas.brush.style = TBrushStyle::bsSolid;
      canvas.brush.color = dotcolour;
    }
    walk(canvas, points, 1, hasDots);
  }
}

void TSimplelineDraw::walk(TCanvas& canvas, const std::vector<TPoint>& points, int pass, bool hasDots) {
  auto strokeNow = [&](int index) { return !hasDots || (pass == 0 ? index == 1 : index > 1); };
  int i = -1;
  double next = 0;   // the position, along the current segment, where element i ends
  double remnant = 0;
  int symbolCount = 0;
  auto advance = [&]() {
    i = (i + 1) % steps;
    next += step[i];
  };
  if (ftype == lineSymbol) {
    double len = 0;
    for (size_t k = 1; k < points.size(); ++k)
      len += std::hypot(points[k].x - points[k - 1].x, points[k].y - points[k - 1].y);
    const double q = spacing > 0 ? len / spacing : 0;
    remnant = (q - std::floor(q)) * spacing / 2;
  }
  const bool asPath = ftype != lineSymbol && ftype != lineZigZag;
  // The dashes are figures of a path, each stroked on its own. Where the canvas lets its pen's
  // strokes be laid straight into the picture, a dash's points are gathered here and laid as
  // the painter would stroke the path; a dash that cannot be is stroked as a path after all.
  const bool gather = asPath && canvasStrokesHere() && canvas.pen.width >= 2 && !canvas.pathOpen();
  thread_local std::vector<TPoint> figure;
  figure.clear();
  TPoint pos = canvas.penPos();
  auto moveTo = [&](TPoint p) {
    if (gather) figure.assign(1, p);
    else canvas.moveTo(p.x, p.y);
    pos = p;
  };
  auto lineTo = [&](TPoint p) {
    if (!gather) {
      canvas.lineTo(p.x, p.y);
    } else {
      // a line begun with no figure starts at the pen's place, as on a path
      if (figure.empty()) figure.push_back(pos);
      figure.push_back(p);
    }
    pos = p;
  };
  // ends the figure, stroked or not, and begins the next
  auto endFigure = [&](bool stroke) {
    if (!gather) {
      canvas.endPath();
      if (stroke) canvas.strokePath();
      else canvas.abortPath();
      return;
    }
    if (stroke && !figure.empty() && !strokeOnCanvasHere(canvas, figure.data(), static_cast<int>(figure.size()), true)) {
      canvas.beginPath();
      canvas.moveTo(figure[0].x, figure[0].y);
      for (size_t k = 1; k < figure.size(); ++k) canvas.lineTo(figure[k].x, figure[k].y);
      canvas.endPath();
      canvas.strokePath();
    }
    figure.clear();
  };
  if (asPath && !gather) canvas.beginPath();
  moveTo(points[0]);
  next = remnant;
  for (size_t k = 1; k < points.size(); ++k) {
    const TPoint A = points[k - 1], B = points[k];
    const double dx = B.x - A.x, dy = B.y - A.y, d = std::hypot(dx, dy);
    if (d <= 0) {
      // a repeated point walks no element and gives a symbol no direction; the zig-zag still
      // ends on the line's last point
      if (ftype == lineZigZag && k + 1 == points.size()) canvas.lineTo(B.x, B.y);
      continue;
    }
    auto at = [&](double c) {
      return TPoint{static_cast<int32_t>(std::lrint(A.x + dx * c / d)), static_cast<int32_t>(std::lrint(A.y + dy * c / d))};
    };
    if (ftype == lineSymbol) {
      symboldx = dx / d;
      symboldy = dy / d;
    }
    while (next < d) {
      const double c = next;
      const TPoint P = at(c);
      if (ftype == lineSymbol) {
        if (i % 2 != 0) {
          symbolx = P.x;
          symboly = P.y;
          isSecondSymbol = hasSecondSymbol && (symbolCount % 2 == 1);
          if (onSymbol) {
            onSymbol(this);
          } else {
            const int r = static_cast<int>(std::lrint(spacing / 8));
            canvas.ellipse(P.x - r, P.y - r, P.x + r, P.y + r);
          }
          offset = -offset;
          ++symbolCount;
        }
      } else if (ftype == lineZigZag) {
        TPoint Q = P;
        if (i % 2 == 0) {
          Q = TPoint{static_cast<int32_t>(std::lrint(A.x + dx * c / d - offset * dy / d)),
                     static_cast<int32_t>(std::lrint(A.y + dy * c / d + offset * dx / d))};
          offset = -offset;
        }
        if (i == -1) canvas.moveTo(Q.x, Q.y);
        else if (i % 2 != 0) canvas.lineTo(Q.x, Q.y);
        else if (c > 0) {
          canvas.lineTo(Q.x, Q.y);
          canvas.setPixel(Q.x, Q.y, canvas.pen.color);
        }
      } else {
        if (i % 2 != 0) {
          endFigure(i != -1 && strokeNow(i));
          if (!gather) canvas.beginPath();
          moveTo(P);
        } else if (c > 0) {
          lineTo(P);
          // the pen's colour, not always the line's: in the dots' pass a zero-length dot is
          // only this pixel, and in the line colour a dot of its own colour would never show
          canvas.setPixel(P.x, P.y, canvas.pen.color);
        }
      }
      advance();
    }
    next -= d;
    if (ftype == lineZigZag) {
      if (k + 1 == points.size()) canvas.lineTo(B.x, B.y);
    } else if (asPath && i % 2 == 0) {
      lineTo(B);
    }
  }
  if (asPath) {
    int last = i;
    if (last % 2 == 0) last = (last + 1) % steps;
    endFigure(strokeNow(last));
    // the pen left where the path's last point was, as stroking the path leaves it
    if (gather) canvas.moveTo(pos.x, pos.y);
  }
}

void TSimplelineDraw::DrawPath(TCanvas& canvas) {
  const std::vector<std::vector<TPoint>> figures = canvas.pathPolygons();
  // the path is read: the strand's own drawing begins its paths afresh
  canvas.abortPath();
  for (const std::vector<TPoint>& figure : figures) Draw(canvas, figure);
}
