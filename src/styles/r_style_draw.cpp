// Drawing features on a view in the current style: polygons, lines, point symbols and text
// objects, with selection bands, vertex marks and line-end marks.
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_region.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "services/r_base.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"
#include "topology/r_Geom_region.h"

#include <cmath>

using namespace r_style;

namespace {

int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }

// the unit direction at vertex n as s and c, (-c, s) being the direction of travel
bool direction(const std::vector<TPoint>& p, size_t n, bool closed, double& s, double& c) {
  size_t last = p.size() - 1;
  double dx, dy;
  if (n == 0) {
    if (closed) return false;
    dx = p[1].x - p[0].x, dy = p[1].y - p[0].y;
  } else if (n == last && !closed) {
    dx = p[n].x - p[n - 1].x, dy = p[n].y - p[n - 1].y;
  } else {
    const TPoint& a = p[n - 1];
    const TPoint& b = n == last ? p[1] : p[n + 1];
    auto toward = [&](const TPoint& q, double& x, double& y) {
      double lx = q.x - p[n].x, ly = q.y - p[n].y, l = std::hypot(lx, ly);
      x = p[n].x + (l > 0 ? lx / l : 0), y = p[n].y + (l > 0 ? ly / l : 0);
    };
    double ax, ay, bx, by;
    toward(a, ax, ay);
    toward(b, bx, by);
    dx = bx - ax, dy = by - ay;
  }
  double len = std::hypot(dx, dy);
  if (len == 0) return false;
  s = dy / len;
  c = -dx / len;
  return true;
}

}  // namespace

void TstyleMan::DefaultCanvas(TCanvas& canvas) {
  canvas.pen.width = 1;
  canvas.pen.style = TPenStyle::psSolid;
  canvas.pen.color = clBlack;
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = clWhite;
  canvas.font.name = "Arial";
  canvas.font.height = -12;   // 9 points at 96 pixels per inch
  canvas.font.styles = 0;
}

void TstyleMan::Polygon(Tview& view, const std::vector<std::vector<TPoint>>& rings) {
  std::vector<TPoint> points;
  std::vector<int> counts;
  for (const auto& r : rings) {
    points.insert(points.end(), r.begin(), r.end());
    counts.push_back(static_cast<int>(r.size()));
  }
  Polygon(view, points, counts);
}

// Every drawing entry point does nothing on a view without a canvas (a view kept for its
// coordinates only), where it would otherwise draw through a null canvas.
void TstyleMan::Polygon(Tview& view, const std::vector<TPoint>& points, const std::vector<int>& counts) {
  ppmm = view.ppmm();
  if (invisible || !view.canvas) return;
  TCanvas& cv = *view.canvas;
  if (points.size() <= 3) {
    if (!points.empty()) cv.setPixel(points[0].x, points[0].y, clBlack);
    return;
  }
  int rings = static_cast<int>(counts.size());
  // the clip of the polygon's inside, narrowed to clipR when there is one; restoreClip puts
  // back clipR itself (no clip when there is none)
  auto withClipR = [&] {
    if (clipR) ExtSelectClipRgn(cv, *clipR, RGN_AND);
  };
  // the region of the rings within the feature's screen box, made by the region maker; none
  // when no pixel of the polygon lies in the box
  auto polygonRegion = [&]() -> std::unique_ptr<TRgn> {
    const Tregion* r = rm->PolyRgn(view.xyBox.left, view.xyBox.top, view.xyBox.right, view.xyBox.bottom,
                                   Tpoints(points.begin(), points.end()), TiList(counts.begin(), counts.end()));
    if (!r) return nullptr;
    return std::make_unique<TRgn>(r->rects);
  };
  // false when no region could be made: the polygon is then abandoned
  auto clipInside = [&] {
    std::unique_ptr<TRgn> region = polygonRegion();
    if (!region) return false;
    SelectClipRgn(cv, region.get());
    withClipR();
    return true;
  };
  auto restoreClip = [&] { SelectClipRgn(cv, clipR); };
  auto selectionBand = [&] {
    if (selectedShowVertices) return;
    TPen kept = cv.pen;
    cv.pen.style = TPenStyle::psSolid;
    cv.pen.color = RGB(255, 255, 0);
    cv.pen.width = 8;
    cv.polyPolyline(points.data(), counts.data(), rings);
    cv.pen = kept;
  };
  auto paint = [&] {
    try {
      if (quicktransparent || ghost) {
        if (!clipInside()) return;
        if (selected) selectionBand();
        blend->Tint(cv, view.xyBox, cv.brush.color, 50);
        restoreClip();
        if (rings == 1) cv.polyline(points.data(), counts[0]);
        else cv.polyPolyline(points.data(), counts.data(), rings);
      } else {
        if (rings == 1) cv.polygon(points.data(), counts[0]);
        else cv.polyPolygon(points.data(), counts.data(), rings);
        if (selected && clipInside()) {
          selectionBand();
          restoreClip();
        }
      }
    } catch (...) {
      // a failure leaves the canvas with clipR, not clipped to this polygon, so the features
      // drawn after it still show
      restoreClip();
      YoNumbers("Tstyleman.polygon", static_cast<double>(points.size()), rings);
    }
  };
  if (quickpolys || ghost) {
    if (ghost) {
      cv.brush.color = RGB(230, 230, 230);
      cv.pen.color = ghostcolour;
      cv.pen.style = TPenStyle::psDot;
    }
    paint();
    return;
  }
  TFillData* f = fstyleDef && fstyleDef->Fill ? fstyleDef->Fill.get() : defFill.get();
  bool patterned = (f->opacity > 0 && f->opacity < 100) || f->filltype != fillSolid || f->edgewidth > 0;
  if (!patterned) {
    if (f->opacity > 0) {
      cv.pen.style = TPenStyle::psClear;
      cv.brush.style = TBrushStyle::bsSolid;
      cv.brush.color = f->tint < 100 ? Tos::FadeColour(clWhite, f->colour, f->tint) : f->colour;
      paint();
      cv.pen.style = TPenStyle::psSolid;
    }
  } else {
    fill->load(fstyleDef);
    const std::vector<int32_t> parts(counts.begin(), counts.end());
    if (fill->edgewidth >= 1 && fill->edgeOut) {
      // a band outside the outline: the polygon's region is taken out of the clip
      std::unique_ptr<TRgn> region = polygonRegion();
      if (!region) return;
      ExtSelectClipRgn(cv, *region, RGN_DIFF);
      withClipR();
      fill->DrawPerimeter(cv, points, parts, view.xyBox);
      restoreClip();
    }
    if (!clipInside()) return;
    std::string step = "poly a";
    try {
      if (!selectedShowVertices) {
        step = "poly b";
        if (fill->edgewidth >= 1 && !fill->edgeOut) {
          fill->view = &view;
          fill->pa = &points;
          fill->pp = &parts;
          step = "poly c";
          fill->Draw(cv, view.xyBox);
        } else if (f->opacity > 0 || f->filltype != fillSolid) {
          fill->view = &view;
          fill->pa = nullptr;
          fill->pp = nullptr;
          step = "poly d";
          fill->Draw(cv, view.xyBox);
        }
      }
      step = "poly e";
      if (selected) selectionBand();
      step = "poly f";
      restoreClip();
    } catch (...) {
      restoreClip();   // as above: the next features are not clipped to this polygon
      errmsg(this, step);
    }
    // the rings were lent for this draw only
    fill->pa = nullptr;
    fill->pp = nullptr;
  }
  selected = false;
  if (supressBoundaries) return;
  try {
    if (rings > 1) {
      size_t at = 0;
      for (int n : counts) {
        if (n > 0) Polyline(view, std::vector<TPoint>(points.begin() + at, points.begin() + at + n), true);
        at += static_cast<size_t>(n);
      }
    } else {
      Polyline(view, points, true);
    }
  } catch (...) {
  }
}

void TstyleMan::Polyline(Tview& view, const std::vector<TPoint>& points, const std::vector<int>& counts) {
  if (counts.size() <= 1) {
    Polyline(view, points, false);
    return;
  }
  size_t at = 0;
  for (int n : counts) {
    Polyline(view, std::vector<TPoint>(points.begin() + at, points.begin() + at + n), false);
    at += static_cast<size_t>(n);
  }
}

void TstyleMan::Polyline(Tview& view, const std::vector<TPoint>& p, bool closed) {
  if (p.size() < 2 || !view.canvas) return;
  TCanvas& cv = *view.canvas;
  auto lineEnds = [&] {
    if (!showLineEnds) return;
    TPen kept = cv.pen;
    TBrush keptBrush = cv.brush;
    cv.pen = TPen();
    cv.pen.color = RGB(255, 0, 0);
    cv.brush.style = TBrushStyle::bsSolid;
    cv.brush.color = RGB(255, 255, 0);
    for (const TPoint& q : {p.front(), p.back()}) cv.ellipse(q.x - 4, q.y - 4, q.x + 4, q.y + 4);
    cv.pen = kept;
    cv.brush = keptBrush;
  };
  auto redSquares = [&] {
    cv.brush.style = TBrushStyle::bsSolid;
    cv.brush.color = RGB(255, 0, 0);
    for (const TPoint& q : p) cv.fillRect({q.x - 1, q.y - 1, q.x + 2, q.y + 2});
  };
  if (quickpolys || ghost) {
    if (ghost) {
      cv.pen.color = ghostcolour;
      cv.pen.style = TPenStyle::psDot;
    }
    cv.polyline(p.data(), static_cast<int>(p.size()));
    lineEnds();
    return;
  }
  if (selectedShowVertices) {
    cv.pen = os->dottedpen(RGB(0, 0, 255));
    cv.polyline(p.data(), static_cast<int>(p.size()));
    cv.pen.style = TPenStyle::psSolid;
    redSquares();
    return;
  }
  if (selected) {
    TPen kept = cv.pen;
    cv.pen = TPen();
    cv.pen.color = RGB(255, 255, 0);
    cv.pen.width = 8;
    cv.polyline(p.data(), static_cast<int>(p.size()));
    cv.pen = kept;
  }
  ppmm = view.ppmm();
  try {
    line->load(fstyleDef);
    line->Draw(cv, p, closed);
  } catch (...) {
  }
  if (showvertices == 1) redSquares();
  else if (showvertices == 2) {
    vertexMarkers(cv, p, closed);
  } else if (showvertices == 3) {
    cv.pen = TPen();
    cv.pen.color = RGB(0, 0, 255);
    for (size_t n = 0; n < p.size(); ++n) {
      double s, c;
      if (!direction(p, n, closed, s, c)) continue;
      cv.moveTo(p[n].x, p[n].y);
      cv.lineTo(rnd(p[n].x - 6 * s), rnd(p[n].y - 6 * c));
    }
  }
  if (showvertices > 0) cv.brush.style = TBrushStyle::bsSolid;
  lineEnds();
}

std::vector<TPoint> TstyleMan::LineSample(const TRect& box, bool straight) {
  if (straight) {
    int middle = (box.top + box.bottom) / 2;
    return {{box.left, middle}, {box.right, middle}};
  }
  std::vector<TPoint> p;
  for (int n = 0; n <= 12; ++n)
    p.push_back({rnd(box.left + (box.right - box.left) * n / 12.0),
                 rnd((box.top + box.bottom) / 2.0 + (box.bottom - box.top) * std::sin(n * M_PI / 6) / 4)});
  return p;
}

namespace {

// a marker 10 pixels square: a thin wedge from the top centre down to the bottom edge, drawn
// twice the size and reduced into the marker; white is its transparent ground
std::unique_ptr<TDIBSection> vertexMarker(TColor colour) {
  TDIBSection big(20, 20);
  big.fill(clWhite);
  TCanvas& c = big.canvas();
  c.pen = TPen{};
  c.pen.style = TPenStyle::psClear;
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = colour;
  const TPoint wedge[3] = {{10, 0}, {rnd(40 / 3.0), 20}, {rnd(20 / 3.0), 20}};
  c.polygon(wedge, 3);
  auto small = std::make_unique<TDIBSection>(10, 10);
  small->fill(clWhite);
  os->BitmapToBox(small->canvas(), big, TRect{0, 0, 10, 10});
  return small;
}

}  // namespace

void TstyleMan::vertexMarkers(TCanvas& cv, const std::vector<TPoint>& p, bool closed) {
  if (!vertexBM) vertexBM = vertexMarker(RGB(172, 200, 234));
  if (!vertexBM2) vertexBM2 = vertexMarker(RGB(0, 0, 255));
  cv.pen = TPen{};
  cv.pen.color = RGB(0, 0, 255);
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = RGB(0, 0, 255);
  for (size_t n = 0; n < p.size(); ++n) {
    double s, c;
    if (!direction(p, n, closed, s, c)) {
      TPen kept = cv.pen;
      cv.pen.color = RGB(255, 0, 0);
      cv.brush.style = TBrushStyle::bsClear;
      cv.ellipse(p[n].x - 6, p[n].y - 6, p[n].x + 6, p[n].y + 6);
      cv.pen = kept;
      cv.brush.style = TBrushStyle::bsSolid;
      continue;
    }
    const TDIBSection& bm = (n == 0 || n + 1 == p.size()) ? *vertexBM2 : *vertexBM;
    // the marker's horizontal axis along the direction of travel (-c, s), its vertical axis
    // along the right-hand normal (-s, -c); its top centre sits on the vertex
    trans->move(cv, p[n].x, p[n].y, s, -c);
    cv.drawTransparent(-bm.width() / 2, 0, bm, clWhite);
    trans->clear();
  }
}

void TstyleMan::Point(Tview& view, int x, int y, Tstyledef* sd) {
  setStyleDef(sd);
  Point(view, x, y);
}

void TstyleMan::Point(Tview& view, int x, int y) {
  if (!view.canvas) return;
  TCanvas& cv = *view.canvas;
  ppmm = view.ppmm();
  if (fstyleDef) symbol->load(fstyleDef->Symbol.get());
  if (selected) {
    TPen kept = cv.pen;
    cv.pen = TPen{};
    cv.pen.color = RGB(255, 255, 0);
    cv.pen.width = 8;
    cv.ellipse(x - 10, y - 10, x + 10, y + 10);
    cv.pen = kept;
  }
  symbol->Draw(cv, x, y);
}

void TstyleMan::TextObject(Tview& view, const std::vector<TPoint>& points, double textHeight, int hJustify,
                           int vJustify, double rotation, const std::string& s, double letterSpacing,
                           const Txyvalues* worldPoints) {
  if (!view.canvas) return;
  ppmm = view.ppmm();
  if (fstyleDef) text->load(fstyleDef->Text.get());
  if (quickpolys || ghost) text->colour = ghostcolour;
  text->selected = selected;
  text->Draw(*view.canvas, points, textHeight, hJustify, vJustify, rotation, s, &view, &view.box, letterSpacing,
             worldPoints, false);
  text->selected = false;
}

void TstyleMan::TextObject(Tview& view, int x, int y, double textHeight, const std::string& s) {
  if (!view.canvas) return;
  ppmm = view.ppmm();
  if (fstyleDef && fstyleDef->Text) text->load(fstyleDef->Text.get());
  if (quickpolys || ghost) text->colour = ghostcolour;
  text->Draw(*view.canvas, {{x, y}}, textHeight, 0, 0, 0, s, &view, &view.box, 0, nullptr, false);
}

// A definition without a text part, or no points, draws nothing, and a view without a scale
// divides by 1: none of them is read through a null part or divided by zero.
void TstyleMan::TextObject(Tview& view, const Txyvalues& worldPoints, Tstyledef* sd) {
  if (worldPoints.empty() || !sd || !sd->Text) return;
  std::vector<TPoint> screen;
  for (const auto& w : worldPoints) {
    int32_t xi, yi;
    view.screenXY(w.x, w.y, xi, yi);
    screen.push_back({xi, yi});
  }
  setStyleDef(sd);
  const double mp = view.mp() > 0 ? view.mp() : 1;
  double rotation = 0;
  if (screen.size() >= 2) rotation = Ttrig::arcTan(screen[1].y - screen[0].y, screen[1].x - screen[0].x);
  TextObject(view, screen, rnd(sd->Text->height / mp), sd->Text->hJustify, sd->Text->vjustify, rotation, sd->caption,
             0, &worldPoints);
}
