// The polygon clipper and the cutters that divide a ring or a polygon along a line whose
// ends lie on its edges.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <memory>

class TlinesIntersect;
class Tview;

// Result codes of the clip and cut operations.
enum : int32_t {
  clipNothing = 0,       // a type not handled, a failure, or several rings without any crossing
  clipAreaInside = 1,    // the clip area lies inside the object: results holds the clip ring
  clipOutside = 2,       // the object lies outside the clip area
  clipCut = 3,           // results holds the pieces inside the clip area
  clipInside = 4,        // the object lies wholly inside the clip area and is unchanged
  clipNotCrossed = 5     // cutPolygon: the cutting line neither crosses the polygon nor is closed
};

// Clips points (object types 1 and 20), lines (2) and polygons (6) to a box, a ring, a
// polygon with holes or a view, and cuts lines and polygons with a cutting line.
class Tclipper : public TObject {
public:
  Tclipper();
  ~Tclipper() override;
  const char* className() const override { return "Tclipper"; }

  std::unique_ptr<TlinesIntersect> li;
  bool outside = false;       // set by findCuts when the two boxes are apart
  TpolyXyValues chains;       // the pieces of lines collected inside the clip area
  TpolyPolyXYvalues results;  // the clipped or cut objects

  // The positions where the cutter crosses each line of xy, one ascending list per line;
  // x1 .. y2 the cutter's box, x3 .. y4 the box of xy; u empty when nothing crosses.
  bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u);
  bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u);
  bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u);
  bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u);
  bool findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, const TpolyXyValues& cutter,
                TpolyDlist& u);
  bool findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const TpolyXyValues& cutter,
                Tdlist& u);
  bool findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, const Txyvalues& cutter,
                TpolyDlist& u);
  bool findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u);
  bool findCuts(const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u);
  bool findCuts(const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u);
  bool findCuts(const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u);
  bool findCuts(const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u);

  int32_t clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int32_t obType);
  // the same with the bounds of xy given: its lowest and its highest corner
  int32_t clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int32_t obType,
                    const xyrec& boundsMin, const xyrec& boundsMax);
  int32_t clipToLoop(const Txyvalues& loop, const TpolyXyValues& xy, int32_t obType);
  int32_t clipToPolygon(const TpolyXyValues& poly, const TpolyXyValues& xy, int32_t obType);
  // to the visible area of a view grown by marginPx pixels; a minx above maxx means the
  // object's box is not given
  int32_t clip(const Tview& view, const TpolyXyValues& xy, int32_t obType) { return clip(view, xy, obType, 0); }
  int32_t clip(const Tview& view, const TpolyXyValues& xy, int32_t obType, int32_t marginPx) {
    return clip(view, xy, obType, marginPx, 0, 0, -1, 0);
  }
  int32_t clip(const Tview& view, const TpolyXyValues& xy, int32_t obType, double minx, double miny, double maxx,
               double maxy) {
    return clip(view, xy, obType, 0, minx, miny, maxx, maxy);
  }
  int32_t clip(const Tview& view, const TpolyXyValues& xy, int32_t obType, int32_t marginPx, double minx,
               double miny, double maxx, double maxy);
  int32_t cutPolygon(const TpolyXyValues& poly, const Txyvalues& cutter);
  int32_t cutLine(const Txyvalues& line, const Txyvalues& cutter);
  int32_t cutLine(const Txyvalues& line, const Txyvalues& cutter, double x1, double y1, double x2, double y2);

private:
  int32_t clipLoop(const Txyvalues& loop, const TpolyXyValues& xy, int32_t obType, double minx, double miny,
                   double maxx, double maxy);
};

class TCutLoop : public TObject {
public:
  const char* className() const override { return "TCutLoop"; }
  // the first (x1, y1) and the last point (x2, y2) of the last chain that cut the loop
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The chain divides the loop when both its end points lie on the loop: then a holds the
  // loop from the first end point to the second followed by the chain reversed, and b the
  // chain followed by the rest of the loop. When false, a and b keep their values.
  bool cut(const Txyvalues& loop, const Txyvalues& chain);
  Txyvalues a, b;
  const Txyvalues& left() const { return a; }
  const Txyvalues& right() const { return b; }
};

class TCutPoly : public TObject {
public:
  TCutPoly();
  ~TCutPoly() override;
  const char* className() const override { return "TCutPoly"; }
  // true when both ends of the chain lie on rings of the polygon; results then holds the
  // polygons into which the chain divides it
  bool cut(const TpolyXyValues& poly, const Txyvalues& chain);
  std::unique_ptr<TCutLoop> cl;
  TpolyPolyXYvalues results;
};
