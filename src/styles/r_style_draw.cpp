// Drawing features on a view in the current style: polygons, lines, selection bands, vertex
// marks and line-end marks.
#include "geometry/r_base_view.h"
#include "microstyle/r_style_drawers.h"
#include "platform/p_canvas.h"
#include "raster/r_blend.h"
#include "services/r_base.h"
#include "styles/r_style.h"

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

void TstyleMan::Polygon(Tview& view, const std::vector<TPoint>& points, const std::vector<int>& countsIn) {
  ppmm = view.ppmm();
  if (invisible || !view.canvas) return;
  TCanvas& cv = *view.canvas;
  if (points.size() <= 3) {
    if (!points.empty()) cv.setPixel(points[0].x, points[0].y, clBlack);
    return;
  }
  std::vector<int> counts = countsIn;
  if (counts.empty()) counts.push_back(static_cast<int>(points.size()));
  int rings = static_cast<int>(counts.size());
  auto clipInside = [&] { cv.selectClipPolygon(points.data(), counts.data(), rings, ALTERNATE); };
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
        clipInside();
        if (selected) selectionBand();
        blend->Tint(cv, view.xyBox, cv.brush.color, 50);
        cv.selectClipRect(nullptr);
        if (rings == 1) cv.polyline(points.data(), counts[0]);
        else cv.polyPolyline(points.data(), counts.data(), rings);
      } else {
        if (rings == 1) cv.polygon(points.data(), counts[0]);
        else cv.polyPolygon(points.data(), counts.data(), rings);
        if (selected) {
          clipInside();
          selectionBand();
          cv.selectClipRect(nullptr);
        }
      }
    } catch (const std::exception&) {
      yo("Tstyleman.polygon " + std::to_string(points.size()) + " " + std::to_string(rings));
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
  bool patterned = (f->opacity > 0 && f->opacity < 100) || f->filltype != 1 || f->edgewidth > 0;
  if (!patterned) {
    if (f->opacity > 0) {
      cv.pen.style = TPenStyle::psClear;
      cv.brush.style = TBrushStyle::bsSolid;
      cv.brush.color = f->tint < 100 ? Tos::FadeColour(clWhite, f->colour, f->tint) : f->colour;
      paint();
      cv.pen.style = TPenStyle::psSolid;
    }
  } else if (selected) {
    // the patterned fill itself is painted by the fill drawer; the selection band still shows
    clipInside();
    selectionBand();
    cv.selectClipRect(nullptr);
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
    cv.pen = TPen();
    cv.pen.color = RGB(0, 0, 255);
    cv.pen.style = TPenStyle::psDot;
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
  // the styled line itself is painted by the line drawer
  if (showvertices == 1) redSquares();
  else if (showvertices == 3) {
    cv.pen = TPen();
    cv.pen.color = RGB(0, 0, 255);
    for (size_t n = 0; n < p.size(); ++n) {
      double s, c;
      if (!direction(p, n, closed, s, c)) continue;
      cv.moveTo(p[n].x, p[n].y);
      cv.lineTo(rnd(p[n].x - 6 * s), rnd(p[n].y - 6 * c));
    }
  }
  cv.brush.style = TBrushStyle::bsSolid;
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
