/*
 * Warps a photograph over a view and lets the user adjust the warp with handles. Rotation, squeeze
 * and the two barrel factors turn a grid of 21 by 21 points over the photograph into world
 * positions and then pixels; between them lie 400 cells, painted as two triangles each by
 * TbmPatch, which looks up the source colour for each target pixel. refreshGrid has to run for a
 * view before drawCells paints into it. The panel's events change the parameters through
 * dragHandle, and doDrawLive lays the warped picture over the base through an intermediate bitmap.
 */
#include "landscape/r_bmBarrel.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_geomBase.h"
#include "terrain3d/r_rgnBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Moves old towards value by percent: from 100 towards 200 at 25 gives 125. The clamp keeps the
// rounded result inside a byte before the cast.
inline uint8_t blendByte(uint8_t old, int value, int percent) {
  if (percent >= 100) return static_cast<uint8_t>(value);
  double v = old + (value - old) * percent / 100.0;
  return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

inline void writePixel(uint8_t* p, int b, int g, int r, int percent) {
  p[0] = blendByte(p[0], b, percent);
  p[1] = blendByte(p[1], g, percent);
  p[2] = blendByte(p[2], r, percent);
}

// the table of barrel factors along the half side `along`, sagging by k × `across`
void barrelTable(double f, double along, double across, double table[11]) {
  // Entry 0 belongs to the middle of the side and entry 10 to its end, where the factor has come
  // back to 1. For f = 1.1, along 400 and across 300 the entries 0, 5 and 10 are 1.1, about 1.075
  // and 1.
  table[0] = f;
  // Factors below 1 are mirrored, 0.9 to 1.1, so that k is positive for both. f must not be 1: k
  // and s would be 0 and the division by s fails.
  double d = f > 1 ? f : 2 - f;
  double k = d - 1;
  double s = k * across;
  double t = ArcTan(s, along);
  // Radius of the circle whose arc rises by s over a half chord of along; t is half the angle that
  // this half chord spans at the circle's centre.
  double R = along / std::sin(2 * t);
  for (int i = 1; i <= 10; ++i) {
    double a = ArcSin(i * along / 10 / R);
    // The arc's drop at this point as a share of the whole drop s, times k; the share grows from 0
    // in the middle to 1 at the end.
    double delta = (1 - std::cos(a)) * R / s * k;
    table[i] = f >= 1 ? f - delta : f + delta;
  }
}

}  // namespace

// ---------------------------------------------------------------------------- TbmPatch

TbmPatch::TbmPatch()
    : rgn(std::make_unique<Trgn>()), px(std::make_unique<TplaneBasic>()), py(std::make_unique<TplaneBasic>()) {}

TbmPatch::~TbmPatch() = default;

void TbmPatch::draw(TrawBitmap24& tgt, TPoint t1, TPoint t2, TPoint t3, TPoint t4, int32_t op) {
  pt[0] = t1;
  pt[1] = t2;
  pt[2] = t3;
  pt[3] = t4;
  const double l = sourceBox.left, t = sourceBox.top, r = sourceBox.right, b = sourceBox.bottom;
  // The targets run top left, top right, bottom right, bottom left. Both triangles share the edge
  // from t4 to t2 and have the same source positions along it, so the picture continues across the
  // diagonal.
  drawTriangle(tgt, l, t, t1, r, t, t2, l, b, t4, op);
  drawTriangle(tgt, l, b, t4, r, t, t2, r, b, t3, op);
}

void TbmPatch::drawTriangle(TrawBitmap24& tgt, double sx1, double sy1, TPoint t1, double sx2, double sy2, TPoint t2,
                            double sx3, double sy3, TPoint t3, int32_t op) {
  target = &tgt;
  opacity = op;
  // Each plane passes through three target corners with a source coordinate as height; its height
  // at a target pixel is the source x, or y, to read there.
  px->init(t1.x, t1.y, sx1, t2.x, t2.y, sx2, t3.x, t3.y, sx3);
  py->init(t1.x, t1.y, sy1, t2.x, t2.y, sy2, t3.x, t3.y, sy3);
  const TRect box{0, 0, tgt.width(), tgt.height()};
  // Confines the triangle to the bitmap, as warped corners may lie outside it. The clip is taken
  // off at the end, since box lives only during this call.
  rgn->setClip(&box);
  rgn->polygonRgn(Tpoints{t1, t2, t3});
  rgn->execute([this](Trgn* sender) { doPixel(sender); });
  rgn->setClip(nullptr);
}

void TbmPatch::doPixel(Trgn* sender) {
  const int x = sender->pendingx, y = sender->pendingy;
  // The photograph's pixels decoded once when it was loaded, not read through the image: the
  // images of the program share one extract buffer, and another image read after the
  // photograph (a layer of the view drawn before the grid) would show in its place.
  const TrawBitmap24& source = *sourceBM;
  const int sw = source.width(), sh = source.height();
  // bilinear with pixel centres at integer positions; the edges repeat
  const double cxs = std::clamp(px->z(x, y), 0.0, sw - 1.0), cys = std::clamp(py->z(x, y), 0.0, sh - 1.0);
  const int c0 = static_cast<int>(cxs), r0 = static_cast<int>(cys);
  // In the last column or row the neighbour is the pixel itself, so nothing is read past the edge.
  const int c1 = std::min(c0 + 1, sw - 1), r1 = std::min(r0 + 1, sh - 1);
  const double fx = cxs - c0, fy = cys - r0;
  const uint8_t* a0 = source.rowPt(r0);
  const uint8_t* a1 = source.rowPt(r1);
  double v[3];
  for (int ch = 0; ch < 3; ++ch) {
    // Blends along the row above and the row below, then between the two: at x = 10.25 the pixels
    // 10 and 11 count for 0.75 and 0.25.
    const double top = a0[c0 * 3 + ch] + (a0[c1 * 3 + ch] - a0[c0 * 3 + ch]) * fx;
    const double bot = a1[c0 * 3 + ch] + (a1[c1 * 3 + ch] - a1[c0 * 3 + ch]) * fx;
    v[ch] = top + (bot - top) * fy;
  }
  int b = static_cast<int>(std::nearbyint(v[0])), g = static_cast<int>(std::nearbyint(v[1])),
      r = static_cast<int>(std::nearbyint(v[2]));
  if (grey) b = g = r = static_cast<int>(std::nearbyint((b + g + r) / 3.0));
  // The channels were read in the order blue, green, red, but setPixel takes red first.
  target->setPixel(x, y, static_cast<double>(opacity), static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                   static_cast<uint8_t>(b));
}

// ---------------------------------------------------------------------------- TbmBarrel

TbmBarrel::TbmBarrel() : photo(std::make_unique<Tbm24>()), gridBm(std::make_unique<Tbm24>()),
                         bmp(std::make_unique<TbmPatch>()) {}

TbmBarrel::~TbmBarrel() = default;

const char* TbmBarrel::handleHint(int handle) {
  switch (handle) {
    case handleBottomLeft: case handleBottomRight: case handleTopRight: case handleTopLeft: return "tilt";
    case handleBottom: case handleTop: return "vertical barrel";
    case handleRight: case handleLeft: return "horizontal barrel";
    case handleRotate: return "rotate";
    case handleCentre: return "shift bearing and tilt";
    default: return "";
  }
}

void TbmBarrel::setVp(TviewPanel2* view) {
  fvp = view;
  if (!view) return;
  // The callbacks hold this object's address, so it must stay alive as long as the panel can call
  // them.
  view->onDraw = [this](Tview* v) { doDraw(*v); };
  setDraw(false);
  opacity = 100;
  view->onEvent = [this](Tview* v) { doEvent(*v); };
}

void TbmBarrel::setDraw(bool toBase) {
  fDrawToBase = toBase;
  if (!fvp) return;
  // With drawing to the base, doDraw paints the overlay itself; dropping the live callback keeps
  // it from being painted twice.
  if (toBase)
    fvp->onDrawLive = nullptr;
  else
    fvp->onDrawLive = [this](Tview* v) { doDrawLive(*v); };
}

bool TbmBarrel::load(Twic* w) {
  wic = w;
  // Emptied first and again after a failure, so that a failed load leaves a picture of size 0, for
  // which drawCells does nothing. The warp parameters survive a load.
  photo->setsize(0, 0);
  bool ok = w && w->width() > 0 && w->height() > 0 && w->getAsBm(*photo) && photo->hasPixels();
  if (!ok) photo->setsize(0, 0);
  fwidth = photo->width();
  fheight = photo->height();
  placeHandles();
  return ok;
}

bool TbmBarrel::load(const TrawBitmap24& picture) {
  wic = nullptr;
  photo->setsize(picture.width(), picture.height());
  for (int r = 0; r < picture.height(); ++r)
    std::copy_n(picture.rowPt(r), static_cast<size_t>(picture.width()) * 3, photo->rowPt(r));
  fwidth = photo->width();
  fheight = photo->height();
  placeHandles();
  return fwidth > 0;
}

void TbmBarrel::placeHandles() {
  bmp->sourceBM = photo.get();
  bmp->sourceWic = wic;
  x0 = fwidth / 2.0;
  y0 = fheight / 2.0;
  const double W = fwidth, H = fheight;
  // Photograph coordinates with y upwards, so the first row is the bottom left corner. The rows
  // must follow the handle numbers, by which refreshGrid and dragHandle choose the parameter. The
  // rotation handle sits 4 percent outside the right edge: at 1040 for a width of 1000.
  const double pos[handleCount][2] = {{0, 0},          {W, 0},          {W, H},
                             {0, H},          {double(fwidth / 2), 0}, {W, double(fheight / 2)},
                             {double(fwidth / 2), H}, {0, double(fheight / 2)}, {1.04 * W, double(fheight / 2)},
                             {W / 2, H / 2}};
  for (int i = 0; i < handleCount; ++i) {
    pt[i].px = pt[i].x = pos[i][0];
    pt[i].py = pt[i].y = pos[i][1];
  }
  if (fvp) refreshGrid(fvp->view());
}

// Exact comparison works after clear, which assigns these very values.
bool TbmBarrel::isClear() const { return frot == 0 && fSqueeze == 1 && fh == 1 && fv == 1; }

void TbmBarrel::clear() {
  if (isClear()) return;
  setrot(0);
  fSqueeze = fh = fv = 1;
  if (fvp) refreshGrid(fvp->view());
  if (onChanged) onChanged(this);
}

void TbmBarrel::setrot(double radians) {
  // The angle and its sine and cosine belong together, as computePoint and dragHandle read only
  // the latter; change the rotation through here.
  frot = radians;
  sing = std::sin(radians);
  cosg = std::cos(radians);
  tang = sing / cosg;
}

barrelParams TbmBarrel::getParams() const { return barrelParams{frot, fv, fh, fSqueeze}; }

void TbmBarrel::setparams(const barrelParams& p) {
  // Neither refreshes the grid nor calls onChanged; the new values show after the next
  // refreshGrid.
  setrot(p.frot);
  fv = p.fv;
  fh = p.fh;
  fSqueeze = p.fsqueeze;
}

void TbmBarrel::computePoint(ctrlRec& c, double fx, double fy, const Tview& view) const {
  // Stretches the offset from the centre, then turns it counterclockwise: at 90 degrees an offset
  // of (100, 0) becomes (0, 100). It starts from the unwarped px and py, so repeated refreshes do
  // not add up.
  c.x = x0 + (c.px - x0) * fx * cosg - (c.py - y0) * fy * sing;
  c.y = y0 + (c.py - y0) * fy * cosg + (c.px - x0) * fx * sing;
  view.screenXY(c.x, c.y, c.xi, c.yi);
}

// Computed for the view given even while no view is bound: a direct drawing into another
// bitmap (trees over the photograph, an export) before any panel has bound the grid would
// otherwise warp the photograph by stale or empty grid points.
void TbmBarrel::refreshGrid(Tview& view) {
  double V[11], Hb[11];
  // A table is built and read only for a factor other than 1, which barrelTable cannot handle.
  if (fv != 1) barrelTable(fv, x0, y0, V);
  if (fh != 1) barrelTable(fh, y0, x0, Hb);
  for (int j = 0; j <= 20; ++j)
    for (int k = 0; k <= 20; ++k) {
      ctrlRec& c = grid[k][j];
      // the grid spans the whole photograph, as the handles and the cells' source boxes
      // do: a span one pixel short leaves the last column and the top row undrawn
      c.px = fwidth * k / 20.0;
      c.py = fheight * j / 20.0;
      // The barrel works fully at the outer columns and not at all in the middle one. With fh =
      // 1.1 the right edge gets 1.1 at half height, 1.05 halfway to it, and 1 at the corners,
      // which stay in place.
      double fx = fh == 1 ? 1 : 1 + std::abs(k - 10) / 10.0 * (Hb[std::abs(j - 10)] - 1);
      // The squeeze runs linearly with height: 1.2 gives 1.2 at the bottom, 1 in the middle and
      // 0.8 at the top.
      if (fSqueeze != 1) fx *= (10 - j) / 10.0 * (fSqueeze - 1) + 1;
      double fy = fv == 1 ? 1 : 1 + std::abs(j - 10) / 10.0 * (V[std::abs(k - 10)] - 1);
      computePoint(c, fx, fy, view);
      if (j == 0 && k == 0)
        gridBox = TRect{c.xi, c.yi, c.xi, c.yi};
      else {
        gridBox.left = std::min(gridBox.left, c.xi);
        gridBox.top = std::min(gridBox.top, c.yi);
        gridBox.right = std::max(gridBox.right, c.xi);
        gridBox.bottom = std::max(gridBox.bottom, c.yi);
      }
    }
  int bw = view.bm24() ? view.bm24()->width() : view.width();
  int bh = view.bm24() ? view.bm24()->height() : view.height();
  // doDrawLive reads the rows and columns up to and including right and bottom, so these stop at
  // the last pixel. The inner max keeps the clamp range valid for a size of 0.
  gridBox.left = std::clamp(gridBox.left, 0, std::max(0, bw - 1));
  gridBox.right = std::clamp(gridBox.right, 0, std::max(0, bw - 1));
  gridBox.top = std::clamp(gridBox.top, 0, std::max(0, bh - 1));
  gridBox.bottom = std::clamp(gridBox.bottom, 0, std::max(0, bh - 1));
  // The factors must equal those of the grid at the same places, or the handles would drift off
  // the picture: squeeze at the corners, barrel at the side middles. The rotation handle follows
  // the right edge.
  for (int i = handleBottomLeft; i <= handleRotate; ++i) {
    double fx = 1, fy = 1;
    if (i <= handleBottomRight) fx = fSqueeze;
    else if (i <= handleTopLeft) fx = 2 - fSqueeze;
    else if (i == handleBottom || i == handleTop) fy = fv;
    else fx = fh;
    computePoint(pt[i], fx, fy, view);
  }
}

void TbmBarrel::drawCells(TrawBitmap24& target, int32_t op) {
  if (fwidth <= 0 || fheight <= 0) return;
  bmp->sourceBM = photo.get();
  bmp->sourceWic = wic;
  const int W = fwidth, H = fheight;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      // Grid rows count from the bottom, bitmap rows from the top: for H = 600 the lowest cell
      // takes rows 570 to 600. Multiplying before dividing spreads the remainder and lets
      // neighbours share edges: a width of 1010 gives 0, 50, 101, 151.
      bmp->sourceBox = TRect{j * W / 20, H - (i + 1) * H / 20, (j + 1) * W / 20, H - i * H / 20};
      auto p = [&](int col, int row) { return TPoint{grid[col][row].xi, grid[col][row].yi}; };
      bmp->draw(target, p(j, i + 1), p(j + 1, i + 1), p(j + 1, i), p(j, i), op);
    }
}

void TbmBarrel::DrawDirect(Tview& view, int32_t op) {
  bmp->grey = grey;
  refreshGrid(view);
  if (view.bm24()) drawCells(*view.bm24(), op);
}

void TbmBarrel::DrawTo(Tview& view) {
  refreshGrid(view);
  doDraw(view);
  // Brings the grid and handle pixels back to the panel's view, where the pointer is tested
  // against them.
  if (fvp) refreshGrid(fvp->view());
}

void TbmBarrel::doDrawLive(Tview& view) {
  Tbm24* out = view.bm24();
  if (!out || !out->hasPixels()) return;
  const bool dragging = fvp && fvp->dragging;
  // While the map is dragged without a handle the last overlay is reused; a dragged handle changes
  // the warp and needs a new one.
  if (!dragging || hit >= 0) {
    refreshGrid(view);
    gridBm->setsize(out->width(), out->height());
    gridBm->fillBlack();
    // the cells in colour: grey is laid on below as the overlay is written, and a grey
    // direct drawing before (an export) must not leave the overlay grey
    bmp->grey = false;
    drawCells(*gridBm, 100);
  }
  // A reused overlay may stem from a bitmap of another size, whose rows would not match.
  if (gridBm->width() == out->width() && gridBm->height() == out->height())
    for (int r = gridBox.top; r <= gridBox.bottom; ++r) {
      const uint8_t* s = gridBm->rowPt(r);
      uint8_t* d = out->rowPt(r);
      for (int c = gridBox.left; c <= gridBox.right; ++c) {
        int b = s[c * 3], g = s[c * 3 + 1], rr = s[c * 3 + 2];
        // The overlay was filled with black, so black means that no cell covers this pixel and the
        // base shows.
        if (b == 0 && g == 0 && rr == 0) continue;
        if (grey) b = g = rr = static_cast<int>(std::nearbyint((b + g + rr) / 3.0));
        writePixel(d + c * 3, b, g, rr, opacity);
      }
    }
  // onChanged being set marks the grid as editable; doEvent looks for handles under the same
  // condition.
  if (onChanged) drawHandles(view);
}

void TbmBarrel::drawHandles(Tview& view) {
  Tbm24* out = view.bm24();
  TCanvas& cv = out->cv();
  cv.pen = TPen{};
  cv.pen.color = clRed;
  cv.brush = TBrush{};
  cv.brush.color = TColor(0x00FFFF);
  for (ctrlRec& h : pt) {
    // The pixels stored here are the ones doEvent compares with the pointer; for the centre handle
    // this is the place that computes them.
    view.screenXY(h.x, h.y, h.xi, h.yi);
    cv.ellipse(h.xi - 4, h.yi - 4, h.xi + 5, h.yi + 5);
  }
  // dotted cross lines through the centre, every other pixel
  auto dotted = [&](double xa, double ya, double xb, double yb) {
    int x1, y1, x2, y2;
    view.screenXY(xa, ya, x1, y1);
    view.screenXY(xb, yb, x2, y2);
    int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int i = 0; i <= n; i += 2) {
      // With both ends on one pixel n is 0; the test avoids the division and the loop draws that
      // single pixel.
      int x = x1 + (n ? (x2 - x1) * i / n : 0), y = y1 + (n ? (y2 - y1) * i / n : 0);
      if (x >= 0 && y >= 0 && x < out->width() && y < out->height()) out->setPixel(x, y, TColor(16711680));
    }
  };
  const double W = fwidth, H = fheight;
  dotted(-W, y0, 2 * W, y0);
  dotted(x0, -H, x0, 2 * H);
}

void TbmBarrel::doDraw(Tview& view) {
  // the owner draws the base layer of the view being drawn, which the event carries
  if (!(fvp && fvp->dragging) && onStartDraw) onStartDraw(&view);
  if (fDrawToBase) doDrawLive(view);
}

bool TbmBarrel::dragHandle(int handle, double x, double y) {
  // back through the rotation about the centre, exact at every angle: undone through tan and
  // 1 / cos the turn breaks down at a quarter turn, which the rotation handle gives exactly
  // when dragged straight above the centre, and the barrel handles would then set nonsense
  const double dx = x - x0, dy = y - y0;
  // The inverse turn of computePoint, giving the offset along the photograph's own axes: at 90
  // degrees a pointer at (0, 100) from the centre yields u = 100, v = 0.
  const double u = dx * cosg + dy * sing;
  const double v = dy * cosg - dx * sing;
  switch (handle) {
    case handleBottomLeft: case handleBottomRight: fSqueeze = std::fabs(u / x0); break;
    // The top is scaled by 2 minus the squeeze, so this solves for it: with x0 = 500, a top corner
    // at u = 400 gives 1.2, the same as a bottom corner at 600. The absolute value serves left and
    // right alike.
    case handleTopRight: case handleTopLeft: fSqueeze = 2 - std::fabs(u / x0); break;
    case handleRight: case handleLeft: fh = std::fabs(u / x0); break;
    case handleBottom: case handleTop: fv = std::fabs(v / y0); break;
    // Uses the unturned offset, because the new angle is absolute and not relative to the present
    // rotation.
    case handleRotate: setrot(Ttrig::arcTan(dy, dx)); break;
    default: return false;
  }
  return true;
}

void TbmBarrel::doEvent(Tview& view) {
  TviewPanel2& vp = *fvp;
  switch (vp.eventType) {
    case mvMove:
      if (vp.dragging) {
        if (hit < 0) {
          vp.refresh(view.cursorx - view.downx, view.cursory - view.downy);
          return;
        }
        if (hit == handleCentre) {
          // The centre handle shifts the base beneath the photograph and leaves the warp as it is.
          vp.baseDragx = view.cursorx - view.downx;
          vp.baseDragy = view.cursory - view.downy;
        } else {
          double x, y;
          view.worldXY(x, y, view.cursorx, view.cursory);
          dragHandle(hit, x, y);
          refreshGrid(view);
        }
        vp.redrawLive();
      } else if (onChanged) {
        // The handle is chosen while the pointer moves with no drag on; pressing the button does
        // not test again but keeps this choice.
        hit = -1;
        auto near = [&](int xi, int yi) {
          // the square from -4 to +4, right and bottom edges outside
          return view.cursorx >= xi - 4 && view.cursorx < xi + 4 && view.cursory >= yi - 4 && view.cursory < yi + 4;
        };
        // Where handles overlap, the lowest number wins.
        for (int i = 0; i < handleCount && hit < 0; ++i)
          if (near(pt[i].xi, pt[i].yi)) hit = i;
        if (hit < 0 && near((view.box.left + view.box.right) / 2, (view.box.top + view.box.bottom) / 2)) hit = handleCentre;
        if (hit < 0) {
          vp.pendingCursor = 0;
          vp.hint.clear();
          vp.showHint = false;
        } else {
          vp.pendingCursor = crHandPoint;
          vp.hint = handleHint(hit);
          vp.showHint = true;
        }
      }
      break;
    case mvLeftDown: vp.dragging = true; break;
    case mvLeftUp:
      if (hit < 0) {
        // The map follows the pointer, so the centre moves the other way: 10 pixels to the right
        // at 2 m per pixel take 20 m off centrex. The sign differs for y because pixel y grows
        // downwards.
        view.centrex -= (view.cursorx - view.downx) * view.mp();
        view.centrey += (view.cursory - view.downy) * view.mp();
        vp.redraw();
      } else if (hit <= handleRotate) {
        hit = -1;
        vp.redrawLive();
        if (onChanged) onChanged(this);
      } else {
        hit = -1;
        // Called before the drag offset is zeroed, so that the owner can still read it; after
        // zooming the offset is zeroed first.
        if (onDragged) onDragged(this);
        vp.baseDragx = vp.baseDragy = 0;
        vp.redrawLive();
      }
      break;
    case mvZoomed:
      vp.baseDragx = vp.baseDragy = 0;
      if (onDragged) onDragged(this);
      break;
    default: break;
  }
}

void pictureView(Tview& view, Tbm24& bm, double centrex, double centrey) {
  view.setppmm(4);
  view.box = TRect{0, 0, bm.width(), bm.height()};
  view.fbm24 = &bm;
  view.fbm = bm.hasPixels() ? &bm.bitmap() : nullptr;
  view.canvas = bm.hasPixels() ? &bm.cv() : nullptr;
  view.rotation = 0;
  view.centrex = centrex;
  view.centrey = centrey;
  // Comes after setppmm, which keeps the scale and would change the metres per pixel. The result
  // is one world unit per bitmap pixel: scale 4000 over 4 * 1000, unless neat rounding is on. The
  // view holds plain pointers to bm, which must outlive their use.
  view.setmp(1);
}
