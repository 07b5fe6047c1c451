// Captions of features and the paths of their call-out arrows.
#include "geometry/r_Geom_sinuous.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {
// Halves go to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }
constexpr double kPi = std::numbers::pi;

// the text without its "§" marks
std::string withoutMarks(std::string s) {
  static const std::string mark = "\xC2\xA7";
  // The search resumes at the index just erased, not after it, so two marks in a row are both
  // removed.
  for (size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at)) s.erase(at, mark.size());
  return s;
}

// a caption that is only a symbol
bool symbolCaption(const r_style::TcaptionData* cd) {
  return cd && cd->symbol && cd->symbol->symbolType != "none";
}

// 21 points of a cubic Bezier curve from t = 0 to 1, from p0 to p3 with control points p1, p2
void bezierPoints(std::vector<TPoint>& points, const xyrec& p0, const xyrec& p1, const xyrec& p2, const xyrec& p3) {
  const double x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y;
  // Points are appended to whatever the vector holds, so the caller clears it first. Dividing by
  // 20.0 keeps t fractional; an integer division would give 0 for all but the last point.
  for (int i = 0; i <= 20; ++i) {
    double x, y;
    Tsinuous::GetBezier(x, y, i / 20.0, x0, y0, x1, y1, x2, y2, x3, y3);
    points.push_back({rnd(x), rnd(y)});
  }
}
}  // namespace

// Builds the polyline from the label at (x, y) to the tip, and the direction of the arrow head
// there. With y growing downwards, arrowAngle is 0 for up, pi/2 for right, pi for down and -pi/2
// for left. x and y are copies, so the branches may shift the start freely. An unknown pathType
// leaves points empty and arrowAngle untouched.
void TstyleMan::ArrowPath(TCanvas* /*canvas*/, int tipSize, int x, int y, int tipx, int tipy, int pathType,
                          double labelRotation, const TRect& extent, std::vector<TPoint>& points,
                          double& arrowAngle) {
  points.clear();
  // The switch has no case for pathCurved, so it is resolved first. A tip 100 across and 30 down
  // gives pathCurvedVertical, which enters the tip vertically; equal distances give
  // pathCurvedHorizontal.
  if (pathType == pathCurved)
    pathType = std::abs(x - tipx) > std::abs(y - tipy) ? pathCurvedVertical : pathCurvedHorizontal;
  const double leg = 1.5 * tipSize;
  switch (pathType) {
    case pathStraight:
      points = {{x, y}, {tipx, tipy}};
      arrowAngle = Ttrig::arcTan(tipx - x, y - tipy);
      break;
    case pathOrthogonalHorizontal:
      // Keeps the last leg at least 1.5 tip sizes long, by moving the start sideways. With tipSize
      // 10, x = 100 and tipx = 95 the gap of 5 is below 15, so x becomes 110.
      if (tipx < x && x - tipx < leg) x = rnd(tipx + leg);
      if (x < tipx && tipx - x < leg) x = rnd(tipx - leg);
      points = {{x, y}, {x, tipy}, {tipx, tipy}};
      arrowAngle = tipx >= x ? kPi / 2 : -kPi / 2;
      break;
    case pathOrthogonalVertical:
      // The same minimum leg, here for the vertical piece that ends at the tip.
      if (tipy < y && y - tipy < leg) y = rnd(tipy + leg);
      if (y < tipy && tipy - y < leg) y = rnd(tipy - leg);
      points = {{x, y}, {tipx, y}, {tipx, tipy}};
      arrowAngle = y < tipy ? kPi : 0;
      break;
    case pathCurvedHorizontal: {
      // The curve stops one tipSize before the tip, on the label's side, to leave a straight piece
      // for the head: from x = 0 to tipx = 100 with tipSize 10 it ends at 90.
      double ex = x > tipx ? tipx + tipSize : tipx - tipSize;
      double d = std::hypot(double(tipx - x), double(tipy - y)) / 4;
      double s = std::sin(labelRotation), c = std::cos(labelRotation);
      // The first control point lies half the distance away, at right angles to the label's
      // baseline. For a tip at (30, 40) from (0, 0) with no rotation, d is 12.5 and the control
      // point is (0, 25).
      double x1 = y < tipy ? x - 2 * d * s : x + 2 * d * s;
      double y1 = y < tipy ? y + 2 * d * c : y - 2 * d * c;
      // This control point shares the tip's y, which makes the curve arrive horizontally and join
      // the last piece without a kink.
      double x2 = tipx < x ? ex + d : ex - d;
      bezierPoints(points, {double(x), double(y)}, {x1, y1}, {x2, double(tipy)}, {ex, double(tipy)});
      // With tipSize 0 the curve already ends at the tip, and this would only repeat the point.
      if (tipSize > 0) points.push_back({tipx, tipy});
      arrowAngle = x <= tipx ? kPi / 2 : -kPi / 2;
      break;
    }
    case pathCurvedVertical: {
      double ey = y > tipy ? tipy + tipSize : tipy - tipSize;
      double d = std::hypot(double(tipx - x), double(tipy - y)) / 4;
      double s = std::sin(labelRotation), c = std::cos(labelRotation);
      // Unlike the horizontal case, the curve leaves along the label's baseline, towards the tip's
      // side, and y2 below makes it arrive vertically.
      double x1 = x < tipx ? x + 2 * d * c : x - 2 * d * c;
      double y1 = x < tipx ? y + 2 * d * s : y - 2 * d * s;
      double y2 = tipy < y ? ey + d : ey - d;
      bezierPoints(points, {double(x), double(y)}, {x1, y1}, {double(tipx), y2}, {double(tipx), ey});
      if (tipSize > 0) points.push_back({tipx, tipy});
      arrowAngle = tipy < y ? 0 : kPi;
      break;
    }
    case pathOrthogonal:
      // The route depends on where the tip lies relative to the label's box. A tip level with the
      // box gets one horizontal line at its own height, and y is not used.
      if (tipy < extent.top || tipy > extent.bottom) {
        // A tip over the middle half of the box gets a single vertical line. For a box from 0 to
        // 100, w is 25 and this holds for tipx from 25 to 75; the outer quarters take the bend
        // through (x, tipy) instead.
        int w = (extent.right - extent.left) / 4;
        if (extent.left + w <= tipx && tipx <= extent.right - w) {
          points = {{tipx, y}, {tipx, tipy}};
          arrowAngle = tipy >= y ? kPi : 0;
        } else if (tipx < extent.left || tipx > extent.right) {
          points = {{x, y}, {tipx, y}, {tipx, tipy}};
          arrowAngle = tipy >= y ? kPi : 0;
        } else {
          points = {{x, y}, {x, tipy}, {tipx, tipy}};
          arrowAngle = tipx >= x ? kPi / 2 : -kPi / 2;
        }
      } else {
        points = {{x, tipy}, {tipx, tipy}};
        arrowAngle = tipx >= x ? kPi / 2 : -kPi / 2;
      }
      break;
    default: break;
  }
}

// Keeps only the pointer; ownership stays with the caller, and ~Tstyledef calls this with null to
// detach itself. Null selects defStyleDef. The drawers are reset so that nothing of the previous
// definition is drawn.
void TstyleMan::setStyleDef(Tstyledef* sd) {
  fstyleDef = sd ? sd : defStyleDef.get();
  fobType = fstyleDef->obType;
  if (LineHierarchy) LineHierarchy->styledef = fstyleDef;
  if (line) line->clear();
  if (fill) fill->clear();
  // nothing loaded: the manager's default symbol, font and caption
  if (symbol) symbol->load(nullptr);
  if (text) text->load(nullptr);
  if (caption) caption->load(nullptr);
}

void TstyleMan::DrawCaption(Tview& view, int x, int y, const std::string& s) { DrawCaption(view, x, y, -1000, 0, 0, s); }

void TstyleMan::DrawCaption(Tview& view, int x, int y, int tipx, int tipy, const std::string& s) {
  DrawCaption(view, x, y, tipx, tipy, 0, s);
}

void TstyleMan::DrawCaption(Tview& view, int x, int y, int tipx, int tipy, double rotation, const std::string& sIn) {
  const std::string s = withoutMarks(sIn);
  r_style::TcaptionData* cd = fstyleDef->cap.get();
  // Tested after the marks are stripped, so a text of nothing but marks counts as empty. On this
  // return LastCaptionBox and LastCaptionAngle keep the values of the previous caption.
  if (s.empty() && !symbolCaption(cd)) return;
  // the default symbol stays out of a caption that has none of its own
  defSymbol->symbolType = "none";
  caption->load(cd);
  caption->setcaption(s);
  LastCaptionBox = caption->draw(*view.canvas, x, y, tipx, tipy, rotation, 0, 0);
  LastCaptionAngle = rotation;
  defSymbol->symbolType = "solid circle";
}

// Loads the caption as DrawCaption does but only measures it, so LastCaptionBox and
// LastCaptionAngle stay unchanged.
TRect TstyleMan::MeasureCaption(Tview& view, int x, int y, int tipx, int tipy, double rotation, const std::string& s) {
  if (s.empty()) return TRect{0, 0, 0, 0};
  caption->load(fstyleDef->cap.get());
  caption->setcaption(s);
  return caption->measure(*view.canvas, x, y, tipx, tipy, rotation, 0, 0);
}

// Places a caption at (x, y) on a line running in direction (dx, dy). The offset is multiplied by
// dx and dy, so they must form a unit vector for the distance to come out right.
void TstyleMan::DrawLineCaption(Tview& view, int x, int y, double dx, double dy, const std::string& sIn) {
  const std::string s = withoutMarks(sIn);
  r_style::TcaptionData* cd = fstyleDef->cap.get();
  bool horizontal = false;
  if (!s.empty()) {
    horizontal = cd && cd->location == labelNone;
  } else {
    if (!symbolCaption(cd)) return;
    horizontal = true;
  }
  double angle = Ttrig::inPi(Ttrig::arcTan(dy, dx));
  double w = 0.2;
  // Finds the drawn width of the line, including its back line, so that the caption can clear it.
  // Without line data 0.2 is used.
  if (fstyleDef->Line && fstyleDef->Line->base) {
    const r_style::TLineData& b = *fstyleDef->Line->base;
    w = b.linetype == lineSymbol ? 0 : b.width;
    if (b.withBackLine) w += b.backextrawidth;
  }
  double offset = 0;
  int placement = labelHorizontal;
  if (cd) {
    // Half the width is taken because the offset starts at the line's centre. Width 0.4 with a
    // back line of 0.2 extra gives 0.3 plus labelOffsetY, then converted by PixelWidthD.
    offset = PixelWidthD(w / 2 + cd->labelOffsetY);
    placement = horizontal ? labelHorizontal : cd->location;
  }
  TCanvas& cv = *view.canvas;
  switch (placement) {
    case labelHorizontal:
      // Without caption data the drawer keeps what it already holds, such as the defaults loaded
      // by setStyleDef.
      if (cd) caption->load(cd);
      caption->setcaption(s);
      caption->panel->arrowPath = pathStraight;
      LastCaptionBox = caption->draw(cv, x, y, x, y, 0, 0, 0);
      LastCaptionAngle = 0;
      break;
    case labelOnLine:
      caption->panel->arrowPath = pathStraight;
      DrawCaption(view, x, y, x, y, angle, s);
      LastCaptionAngle = angle;
      break;
    case labelAbove:
    case labelBelow:
    case labelLeft:
    case labelRight:
      caption->load(cd);
      caption->setcaption(s);
      // Reversing the direction moves the offset to the other side: for dx = 1, dy = 0 the text
      // goes to y + offset instead of y - offset.
      if (placement == labelBelow) dx = -dx, dy = -dy;
      // upright text keeps its side of the line
      if (angle > kPi / 2 || angle < -kPi / 2) {
        // Turns the text by half a circle. For a line running left, an angle of pi becomes 0 and
        // dx goes from -1 to 1, so text meant to be above still lands at y - offset.
        angle += angle > kPi / 2 ? -kPi : kPi;
        dx = -dx, dy = -dy;
      }
      caption->panel->arrowPath = pathStraight;
      // (dy, -dx) is perpendicular to the line, so the text shifts sideways from it while the tip
      // stays on the line.
      LastCaptionBox = caption->draw(cv, x + rnd(dy * offset), y - rnd(dx * offset), x, y, angle, 0, 50);
      LastCaptionAngle = angle;
      break;
    default: break;
  }
}
