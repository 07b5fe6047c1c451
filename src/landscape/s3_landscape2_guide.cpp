/*
 * Paints a small plan map turned so that the observer's bearing points up and the observer stands
 * at the middle of the bottom edge. Drawing happens in two stages: redraw composes the level
 * images of the landscape map, then its feature and woodland layers, into an off-screen raster,
 * and paint copies that raster and lays the field-of-view wedge and the map marker over it. The
 * wedge can therefore swing with the drag angle without the raster being composed again. Resizing
 * fits the raster to the control before asking for a redraw, and the zoom buttons change the
 * ground range that the height stands for.
 */
#include "landscape/s3_landscape2_guide.h"

#include "basemap/win_bmTriangle.h"
#include "controls/r_base_control.h"
#include "controls/r_edit_button.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_landscape2.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "raster/r_base_bitmap.h"
#include "services/r_wait.h"

#include <cmath>

Tguidemap2::Tguidemap2(TWinControl* owner) : TQVcontrol(owner) {
  range = 2000;
  bt = std::make_unique<TbmTriangle>();
  bm = std::make_unique<Tbm24>();
  plusBut = std::make_unique<Tbutton>(this);
  plusBut->option = 1;
  plusBut->hint = "Zoom in";
  plusBut->onClick = [this](TObject* s) { doClick(s); };
  minusBut = std::make_unique<Tbutton>(this);
  minusBut->option = 12;
  minusBut->hint = "Zoom out";
  minusBut->onClick = [this](TObject* s) { doClick(s); };
  view = std::make_unique<Tview>();
  view->setmp(1);
  view->fbm24 = bm.get();
  onResize = [this](TWinControl*) { doResize(); };
}

Tguidemap2::~Tguidemap2() {
  bt.reset();
  bm.reset();
  view.reset();
}

void Tguidemap2::doResize() {
  const int s = os->gp(18);
  // If gp returned its argument unchanged, a width of 300 would put plus at 260 to 278 and minus
  // at 280 to 298.
  plusBut->setBounds(width() - os->gp(40), height() - os->gp(22), s, s);
  minusBut->setBounds(width() - os->gp(40) + os->gp(20), height() - os->gp(22), s, s);
  // A control without width or height still gets a raster of at least one pixel each way.
  bm->setsize(std::max(width(), 1), std::max(height(), 1));
  view->box = clientRect();
  redraw();
}

void Tguidemap2::doClick(TObject* sender) {
  // Both buttons use the same factor, so one step in and one out cancel: 2000 becomes about 1429,
  // then 2000 again.
  if (sender == plusBut.get()) range /= 1.4;
  else if (sender == minusBut.get()) range *= 1.4;
  reenter();
}

void Tguidemap2::redraw() {
  if (height() < 100 || !lm || fov == 0) return;
  // A call within two seconds of the last finished drawing keeps the existing raster; zero means
  // nothing has been drawn yet.
  if (lastDrawn != 0 && getTickCount() - lastDrawn <= 1999) return;
  lm->reenter();
  wait("redrawing guide map");
  double mp = range / height();
  log("guidemap mp=" + Tos::DoubleToStrUK(2, mp) + " " + Tos::DoubleToStrUK(0, lm->ox) + " " +
      Tos::DoubleToStrUK(0, lm->oy));
  // Zooming in stops at one metre per pixel: at a height of 400, a range below 400 is drawn like
  // 400.
  if (mp < 1) mp = 1;
  if (bm->width() != width() || bm->height() != height()) bm->setsize(width(), height());
  bm->fillWhite();
  // Coarsest first, so that the finer images cover its middle.
  for (int level = 3; level >= 1; --level) doLevel(level, mp);
  view->fbm24 = bm.get();
  // the layers' drawers paint through the view's canvas
  view->canvas = &bm->cv();
  view->setmp(mp);
  // Twice the control's height puts the centre of the box on the bottom edge, where doLevel also
  // places the observer.
  view->box = TRect{0, 0, width(), 2 * height()};
  view->rotation = -bearing;
  view->centrex = lm->ox;
  view->centrey = lm->oy;
  if (lm->features) {
    // the map page's identity bitmap belongs to the map view: drawn from here it would be
    // rebuilt for the guide's small turned view and the map would report the wrong objects
    TfeatureLayers& features = *lm->features;
    const bool wantIds = features.wantIds;
    features.wantIds = false;
    features.Draw(*view);
    features.wantIds = wantIds;
  }
  if (lm->woodland) lm->woodland->Draw(*view);
  ++redraws;
  invalidate();
  lastDrawn = getTickCount();
  // A tick count of zero would read as never drawn.
  if (lastDrawn == 0) lastDrawn = 1;
  waitHide();
  waitFree();
}

void Tguidemap2::doLevel(int level, double mp) {
  TbaseCache& cache = *lm->baseCache;
  double x0 = 0, y0 = 0;
  // Called for the stored centre; the answer is ignored, as a slightly displaced image is still
  // drawn.
  cache.hasMoved(level, x0, y0);
  Tbm24& levelBm = level == 1 ? *lm->bm1 : level == 2 ? *lm->bm2 : *lm->bm3;
  const bool loaded = level == 1 ? cache.loaded1 : level == 2 ? cache.loaded2 : cache.loaded3;
  const bool valid = level == 1 ? cache.valid1 : level == 2 ? cache.valid2 : cache.valid3;
  // A level neither in memory nor readable from the cache is skipped, leaving the coarser level or
  // white showing.
  if (!loaded) {
    if (!valid || !cache.get(level, levelBm)) return;
  }
  const double levelMp = level == 1 ? cache.mp1() : level == 2 ? cache.mp2() : cache.mp3();
  const double a = -bearing * M_PI / 180;
  // Half the image's diagonal in guide pixels, taking the image as square: 2500 pixels at 1 m,
  // drawn at 5 m per pixel, give about 354.
  const double s = levelBm.width() / std::sqrt(2.0) * levelMp / mp;
  // the stored centre may lie a little off the observer: the image shifts along the screen
  const int dx = roundEven((lm->ox - x0) / mp), dy = roundEven((lm->oy - y0) / mp);
  // Angles run clockwise from the image's north. With a bearing of 90, the north-west corner lands
  // at -135 degrees, bottom left, so east points up.
  auto corner = [&](double deg) {
    const double r = a + deg * M_PI / 180;
    return TPoint{roundEven(width() / 2.0 + s * std::sin(r)) - dx, roundEven(height() - s * std::cos(r)) + dy};
  };
  const TPoint topLeft = corner(-45), topRight = corner(45), bottomRight = corner(135), bottomLeft = corner(-135);
  TquadPoint q;
  q.p[0] = bottomLeft;
  q.p[1] = topLeft;
  q.p[2] = topRight;
  q.p[3] = bottomRight;
  bt->drawRect(levelBm.bitmap(), bm->cv(), TRect{0, 0, levelBm.width(), levelBm.height()}, q);
}

void Tguidemap2::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  if (fov == 0) {
    // nothing to guide yet: the control's background, not a raster never painted
    canvas.brush.color = colour;
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.fillRect(clientRect());
    return;
  }
  // the zoom buttons paint themselves: the guide image and the wedge stay off them
  const bool clipped = clipOutVisibleChildren(*this, canvas);
  bm->Draw(canvas, 0, 0);
  // Long enough for a side within 60 degrees of straight up to reach the top edge.
  const double r = 2.0 * height();
  auto at = [&](double deg) {
    const double a = deg * M_PI / 180;
    return TPoint{static_cast<int>(std::lrint(width() / 2.0 + r * std::sin(a))),
                  static_cast<int>(std::lrint(height() - r * std::cos(a)))};
  };
  // Starts and ends at the observer, since a polyline does not close itself. A fov of 60 with a
  // drag of 10 gives sides at 40 and -20 degrees.
  TPoint pts[4] = {TPoint{width() / 2, height()}, at(fov / 2 + dragAngle), at(dragAngle - fov / 2),
                   TPoint{width() / 2, height()}};
  canvas.pen.color = clRed;
  canvas.pen.width = 2;
  canvas.polyline(pts, 4);
  if (onMap) {
    int32_t xi = 0, yi = 0;
    // The view still holds the scale, turn and centre of the last redraw, so the marker matches
    // the raster.
    view->screenXY(mapX, mapY, xi, yi);
    canvas.pen.color = clBlack;
    canvas.pen.width = 1;
    canvas.brush.color = clRed;
    canvas.ellipse(xi - 4, yi - 4, xi + 5, yi + 5);
  }
  if (clipped) canvas.selectClipRect(nullptr);
}
