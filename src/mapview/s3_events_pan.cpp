// The pan, select and tape-measure tools of the map page.
#include "geometry/r_Geom.h"
#include "geometry/r_base_units.h"
#include "geometry/r_base_view.h"
#include "mapview/r_LiveMan2.h"
#include "mapview/r_bufLine2.h"
#include "mapview/s3_events.h"
#include "platform/p_types.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_Font.h"
#include "raster/r_bitmapRaw.h"
#include "topology/r_Geom_step.h"
#include "vector/r_Dra.h"

#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------- pan

void TpanTool::process(Tview& view, int32_t eventType) {
  // Each step here needs the view panel, which is absent when `s3e` or its viewPanel is null; a
  // release then ends as a plain refresh.
  TviewPanel2* panel = s3e ? s3e->viewPanel : nullptr;
  // A release counts as the end of a drag only when the panel's fmoved is set; a press and release
  // without it refreshes like a move and leaves the centre alone.
  if (eventType == mvMove || (eventType == mvLeftUp && !(panel && panel->fmoved))) {
    if (onNeedRefresh) onNeedRefresh(this);
    return;
  }
  // the map moves by the offset the last repaint of the drag showed (every move repaints)
  if (eventType == mvLeftUp && panel) {
    // The centre goes against the drag in x and with it in y, because pixel rows count downward
    // while world y grows upward. A drag of 40 pixels right and 10 down at 2.5 world units per
    // pixel moves centrex by -100 and centrey by +25.
    view.centrex -= dragx * view.mp();
    view.centrey += dragy * view.mp();
    // The offset is now part of the centre; kept here, it would be applied a second time by a
    // release that had no repaint before it.
    dragx = 0;
    dragy = 0;
    panel->redraw();
  }
}

// Shows the drag by copying the finished live picture with an offset instead of drawing the map
// again. The offset is measured from the press point at each repaint, not added up, so a skipped
// move loses nothing; process later turns the same offset into the new centre.
void TpanTool::repaint(Tview& view) {
  TviewPanel2* panel = s3e ? s3e->viewPanel : nullptr;
  if (!panel) return;
  dragx = view.cursorx - view.downx;
  dragy = view.cursory - view.downy;
  panel->copyShifted(panel->liveBm(), panel->topBm(), dragx, dragy);
}

// ---------------------------------------------------------------- select

void TselectTool::setSel(int32_t value) {
  // Negative values all become -1, which repaint takes as no selection. A value of 1000000 or more
  // keeps the present selection, yet the refresh is still asked for.
  if (value < 1000000) fselected = value < 0 ? -1 : value;
  if (onNeedRefresh) onNeedRefresh(this);
}

void TselectTool::process(Tview&, int32_t eventType) {
  if (eventType == mvLeftDown && onSelect) onSelect(this);
}

// Looks the object up by its index at each repaint, so an index that yields no object draws
// nothing.
void TselectTool::repaint(Tview& view) {
  if (fselected < 0 || !s3e || !s3e->liveG() || !view.canvas) return;
  Tgob* g = s3e->liveG()->getItem(fselected);
  if (!g) return;
  Tpoints pts;
  TiList counts;
  if (!view.screenXY(g->xy, pts, counts)) return;
  TCanvas& cv = *view.canvas;
  cv.pen = TPen{};
  // All parts are drawn in yellow 6 wide before any is drawn in red 2 wide, so the red core stays
  // on top where parts cross, with about 2 pixels of yellow on each side.
  for (int pass = 0; pass < 2; ++pass) {
    cv.pen.color = pass == 0 ? RGB(255, 255, 0) : clRed;
    cv.pen.width = pass == 0 ? 6 : 2;
    size_t at = 0;
    for (int32_t n : counts) {
      // A part of one point has no line to draw, but `at` must still move past it: counts of 4, 1
      // and 5 start at points 0, 4 and 5.
      if (n > 1) cv.polyline(pts.data() + at, n);
      at += static_cast<size_t>(n);
    }
  }
  cv.pen.width = 1;
}

// ---------------------------------------------------------------- tape measure

TtapeTool::TtapeTool() : stepLine(std::make_unique<TstepLine>()) {}

TtapeTool::~TtapeTool() = default;

void TtapeTool::needRefresh() {
  if (onNeedRefresh) onNeedRefresh(this);
}

// Adds up the straight legs between placed points in world coordinates. It gives 0 for fewer than
// two points and leaves out the leg to the pointer, which repaint adds itself.
double TtapeTool::length() const {
  double sum = 0;
  for (size_t i = 1; i < xy.size(); ++i) sum += std::hypot(xy[i].x - xy[i - 1].x, xy[i].y - xy[i - 1].y);
  return sum;
}

void TtapeTool::process(Tview& view, int32_t eventType) {
  switch (eventType) {
    case mvMove:
      if (!xy.empty()) needRefresh();
      break;
    case mvLeftDown: {
      // The order of the tests matters: snapTo drops any pending snap and starts a new one, so it
      // is called only once three points exist and the pointer is near the first.
      closed = xy.size() >= 3 && canSnap(xy.front().x, xy.front().y) && snapTo(xy.front().x, xy.front().y);
      // a closing click closes the loop on the first point itself, which the snap puts the
      // pointer on only later: the area is the loop's, not that of the pixel the click fell on
      const double x = closed ? xy.front().x : view.worldx, y = closed ? xy.front().y : view.worldy;
      // A second click on the same spot is not stored, so the tape has no leg of zero length. On a
      // closing click this makes the last entry equal to the first.
      if (xy.empty() || xy.back().x != x || xy.back().y != y) xy.push_back(xyrec{x, y});
      needRefresh();
      if (closed) {
        // about the first point, so that national-grid products do not cancel
        double s = 0;
        const double x0 = xy[0].x, y0 = xy[0].y;
        // Cross products of neighbouring points; the last pair needs the closing point added
        // above. A rectangle of 200 by 100 m sums to 40000, halved to 20000 square metres and
        // shown as 2.00 hectares. The direction of drawing only changes the sign, which fabs
        // removes.
        for (size_t i = 0; i + 1 < xy.size(); ++i)
          s += (xy[i].x - x0) * (xy[i + 1].y - y0) - (xy[i + 1].x - x0) * (xy[i].y - y0);
        displayArea(std::fabs(s) / 2 / 10000);
        // Starts a fresh tape through the branch that also clears `closed`; the area has to be
        // summed before this, as that branch empties xy.
        process(view, mvOtherDown);
      }
      break;
    }
    case mvOtherDown:
      xy.clear();
      closed = false;
      needRefresh();
      break;
    case mvKeyUp:
      if (xy.empty()) break;
      if (view.key == VK_BACK || view.key == VK_DELETE) {
        xy.pop_back();
        needRefresh();
      } else if (view.key == VK_ESCAPE) {
        xy.clear();
        needRefresh();
      }
      break;
    default: break;
  }
}

void TtapeTool::displayArea(double area) {
  lastArea = area;
  char text[64];
  std::snprintf(text, sizeof text, "area = %.2f hectares", area);
  const TPoint at = Application.cursorPos();
  yo(text, at.x + (os ? os->gp(8) : 8), at.y);
}

// Draws the tape from its pixel path `a`: placed points first, then the pointer. Neighbouring
// points that fall on one pixel are merged, so the path has no segments of zero length.
void TtapeTool::repaint(Tview& view) {
  if (xy.empty() || !view.canvas) return;
  a.clear();
  for (const xyrec& p : xy) {
    int32_t xi = 0, yi = 0;
    view.screenXY(p.x, p.y, xi, yi);
    if (a.empty() || a.back().x != xi || a.back().y != yi) a.push_back(TPoint{xi, yi});
  }
  // Remembers where the placed points end, so a[placed - 1] is still the last placed one after the
  // pointer's pixel is added. It is at least 1, because xy is not empty.
  const size_t placed = a.size();
  int32_t cx = 0, cy = 0;
  view.screenXY(view.worldx, view.worldy, cx, cy);
  if (a.back().x != cx || a.back().y != cy) a.push_back(TPoint{cx, cy});
  if (a.size() < 2) return;
  TCanvas& cv = *view.canvas;
  cv.pen = TPen{};
  cv.brush.style = TBrushStyle::bsSolid;
  TbufLine2* bl = liveman ? liveman->bufLine.get() : nullptr;
  if (a.size() > 2) {
    cv.brush.color = clRed;
    for (size_t i = 1; i + 1 < a.size(); ++i) cv.fillRect(TRect{a[i].x - 1, a[i].y - 1, a[i].x + 2, a[i].y + 2});
    if (canSnap(xy.front().x, xy.front().y)) cornerPing(xy.front().x, xy.front().y);
  }
  // the tape's band, faded toward white over the corner squares
  if (bl && view.fbm24) bl->polyline(*view.fbm24, a, 12, clWhite, 40);
  const double mp = view.mp();
  int32_t n = 5;
  const double spacing = Tunits::appropriateGrid(view.scale(), 20, n);
  // Full ticks are `spacing` apart and divided into n steps, with a label at each fifth full tick.
  // With a spacing of 100 m and n 5, a step is 20 m and the labels stand at 500, 1000 and so on.
  const double step = spacing / n;
  cv.pen.color = clBlack;
  cv.polyline(a.data(), static_cast<int>(a.size()));
  // the labels are written in the program's font at the size of a height of 7
  if (os) {
    if (!os->fontname().empty()) cv.font.name = os->fontname();
    setFontSize(cv.font, os->fontsize(7));
  }
  cv.brush.color = RGB(255, 255, 0);
  cv.ellipse(a[placed - 1].x - 4, a[placed - 1].y - 4, a[placed - 1].x + 4, a[placed - 1].y + 4);
  // The labels fall on multiples of five steps, so the fraction of that distance settles the
  // decimals: a step of 20 gives 100 and none, a step of 0.25 gives 1.25 and two. The fractions
  // 0.5 and 0.25 are exact in binary, which allows the plain comparison.
  const double f = std::fmod(5 * step, 1.0);
  const int dec = f == 0 ? 0 : f == 0.5 ? 1 : f == 0.25 ? 2 : 3;
  auto lengthText = [&](double metres) {
    if (units) return units->LengthStrEx(metres, dec, true);
    char t[48];
    std::snprintf(t, sizeof t, "%.*f m", dec, metres);
    return std::string(t);
  };
  TstepLine& walk = *stepLine;
  // The walk runs over pixels, so the step is turned into pixels: 20 m at 2.5 m per pixel is 8
  // pixels.
  walk.setSpacing(step / mp);
  walk.setA(a);
  double x = 0, y = 0;
  int k = 0;
  while (walk.getNext(x, y)) {
    const int xi = static_cast<int>(std::nearbyint(x)), yi = static_cast<int>(std::nearbyint(y));
    // across the line
    const double nx = -walk.sing(), ny = walk.cosg();
    // the start of the tape (k 0) takes the tick of a whole grid step, no label
    if (k >= 1 && k % (5 * n) == 0) {
      cv.font.color = clRed;
      if (bl && view.fbm24) {
        bl->vjustify = 8;
        bl->textout(*view.fbm24, xi, yi, lengthText(k * step), clWhite, 60);
        // The text writer belongs to liveman, and the placed length below is written with this
        // value, so it is set back after each label.
        bl->vjustify = 6;
      }
      cv.brush.color = clRed;
      cv.ellipse(xi - 3, yi - 3, xi + 3, yi + 3);
    } else if (k % n == 0) {
      cv.moveTo(static_cast<int>(xi - 5 * nx), static_cast<int>(yi - 5 * ny));
      cv.lineTo(static_cast<int>(xi + 6 * nx), static_cast<int>(yi + 6 * ny));
    } else if (n != 10 || k % 5 != 0) {
      cv.brush.color = RGB(255, 255, 0);
      cv.fillRect(TRect{xi - 1, yi - 1, xi + 2, yi + 2});
    } else {
      // With n 10 the step halfway between two full ticks gets a shorter tick: k 5 and 15 come
      // here, 10 and 20 get a full tick and 50 a label.
      cv.moveTo(static_cast<int>(xi - 2 * nx), static_cast<int>(yi - 2 * ny));
      cv.lineTo(static_cast<int>(xi + 3 * nx), static_cast<int>(yi + 3 * ny));
    }
    // Counts each point of the walk, whatever was drawn there, because the labels take their
    // distance from k * step.
    ++k;
  }
  cv.font.color = clBlack;
  const double placedLength = length();
  const double toPointer = xy.empty() ? 0 : std::hypot(view.worldx - xy.back().x, view.worldy - xy.back().y);
  if (bl && view.fbm24) {
    bl->textout(*view.fbm24, a[placed - 1].x, a[placed - 1].y, lengthText(placedLength), clWhite, 100);
    bl->hjustify = 0;
    bl->vjustify = 8;
    bl->textout(*view.fbm24, cx + 18, cy + 16, lengthText(placedLength + toPointer), RGB(255, 255, 0), 60);
    bl->hjustify = 6;
    bl->vjustify = 6;
  }
  // The pointer's pixel was only for this drawing; `a` goes back to the placed points.
  a.resize(placed);
  cv.brush.color = clWhite;
  if (os) setFontSize(cv.font, os->fontsize());
}
