// The polyline and polygon toolkit `lineman` and the box tests `Tbox`.
//
// A line or ring is a Txyvalues; a closed ring repeats its first point as its last and no
// operation adds a closing edge by itself. A polygon is a TpolyXyValues: ring 0 the outer
// ring, later rings holes. A position along a line is a vertex index plus the fraction of
// the segment that starts there (2.25 lies a quarter of the way from vertex 2 to vertex 3).
// A ring is outer (clockwise, with y northwards) when its signed area, the sum of
// (x[i+1] - x[i]) (y[i+1] + y[i]) / 2, is zero or positive. Without an explicit snap the
// tolerance is trig->equality.
//
// The toolkit leaves results in fields that callers read straight after their call: the
// current point (xc, yc), the current value vc, the crossing parameters u1, u2 and status
// crossstatus, the orientation fclockwise, the area farea and the hit record. The settings
// snaptocorners, assumeBounds and debug change every later call.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class Thitrec;
class TpolyIntersect;
class Tsinuous;
class Tclipper;
class TCanvas;
class Tview;

class TlineMan : public TqvObject {
public:
  TlineMan();
  ~TlineMan() override;
  TlineMan(const TlineMan&) = delete;
  TlineMan& operator=(const TlineMan&) = delete;
  const char* className() const override { return "TlineMan"; }

  // ---- result fields and settings
  double fxc = 0, fyc = 0;   // the current point
  double fvc = 0;            // the current value
  double farea = 0;          // signed area of the ring last examined by inOrOnLoop
  double lastx = 0, lasty = 0;
  bool fclockwise = false;
  bool debug = false;
  std::unique_ptr<TpolyIntersect> polyIntersect;
  std::unique_ptr<Tsinuous> curve;
  bool assumeBounds = false;  // the crossing tests skip their bounding-box pre-tests
  double u1 = 0, u2 = 0;
  int32_t crossstatus = 0;
  bool snaptocorners = false;  // point-on-line searches prefer vertices

  double xc() const { return fxc; }
  double yc() const { return fyc; }
  double vc() const { return fvc; }
  void setxc(double v) { fxc = v; }
  void setyc(double v) { fyc = v; }
  void setvc(double v) { fvc = v; }
  Thitrec& hit() const { return *fhit; }

  // ================================================================ measures
  double linelength(const Txyvalues& xy) const;
  double linelength(const Tpoints& xy) const;
  double linelength(const TpolyXyValues& xy) const;
  // from the first point to the position vertex
  double linelength(const Txyvalues& xy, double vertex) const;
  // between two positions, in either order
  double linelength(const Txyvalues& xy, double startU, double endU) const;
  // signed areas; set fclockwise (a poly leaves it as its last ring set it)
  double area(const Txyvalues& xy);
  double area(const Tpoints& xy);
  double area(const TpolyXyValues& xy);
  // the ring with one more point after its last
  double area(const Txyvalues& xy, double lastX, double lastY);
  // an empty input leaves the outputs as they came in
  void bounds(double& x1, double& y1, double& x2, double& y2, const Txyvalues& xy) const;
  void bounds(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const Tpoints& xy) const;
  void bounds(double& x1, double& y1, double& x2, double& y2, const TpolyXyValues& xy) const;
  void bounds(double& x1, double& y1, double& x2, double& y2, const TpolyPolyXYvalues& xy) const;
  // a point inside, for labels, fills and nesting tests
  bool seedPoint(double& x, double& y, const Txyvalues& xy);
  bool seedPoint(double& x, double& y, const TpolyXyValues& xy) { return seedPoint(x, y, xy, false); }
  bool seedPoint(double& x, double& y, const TpolyXyValues& xy, bool irregular);
  bool seedPointForY(double& x, double y, double x1, double x2, const TpolyXyValues& xy, bool irregular);
  // centroid of a ring, answering its absolute area
  double Centroid(const Txyvalues& xy, double& x, double& y);
  void Centroid(const TpolyXyValues& xy, double& x, double& y);
  double psuedoWidth(double x1, double y1, double x2, double y2, const Txyvalues& loop);
  double psuedoWidth(const Txyvalues& loop);
  double aspectRatio(const Txyvalues& xy) const;
  void boundingCircle(const Txyvalues& xy, double& xc, double& yc, double& r) const;
  double plumpness(const Txyvalues& xy);

  // ================================================================ segment crossings
  // status bits: 1 parallel apart, 2 collinear, 4/8 point 3/4 strictly inside segment 1,
  // 16/32 point 1/2 strictly inside segment 2, 64/128 the crossing strictly inside segment
  // 1/2; 256/512/1024/2048 shared endpoints 1=3, 1=4, 2=3, 2=4 (assigned, not combined)
  bool linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                  int32_t& status);
  bool linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    return linesCross(x1, y1, x2, y2, x3, y3, x4, y4, crossstatus);
  }
  bool linesCross(const xyrec& p1, const xyrec& p2, const xyrec& p3, const xyrec& p4) {
    return linesCross(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y, crossstatus);
  }
  bool linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy);
  bool linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy, int32_t first, int32_t last);
  bool linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy, int32_t first, int32_t last,
                  bool wantClosest);
  // every crossing as parameters along the segment, ascending
  bool linesCross(double x1, double y1, double x2, double y2, const Txyvalues& xy, Tdlist& u);
  bool linesCross(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, Tdlist& u);
  bool linescross(const Txyvalues& a, const Txyvalues& b);
  // where two lines cross, as positions along each
  bool linescross(const Txyvalues& a, const Txyvalues& b, Tdlist& ca, Tdlist& cb);

  // ================================================================ distances and points on lines
  static double DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2, double& u,
                                       double& xc, double& yc, bool& rightofline);
  static double DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2, double& u,
                                       double& xc, double& yc);
  static double DistanceToInfiniteLine(double x, double y, double z, double x1, double y1, double z1, double x2,
                                       double y2, double z2, double& u, double& xc, double& yc, double& zc);
  bool PointOnInfiniteLine(double x, double y, double x1, double y1, double x2, double y2, double snap, double& u);
  // distance to a segment, the nearest point and its parameter clamped to 0 .. 1
  static double DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& u, double& xc,
                           double& yc);
  bool PointOnLine(double x, double y, double x1, double y1, double x2, double y2, double snap, double& u);
  bool PointOnLine(double x, double y, double x1, double y1, double x2, double y2, double& u);

  bool DistanceLessThan(double x, double y, const Txyvalues& xy, double& u, double& xc, double& yc, double& d) const;
  double DistanceTo(double x, double y, const Txyvalues& xy, double& u, double& xc, double& yc) const;
  double DistanceTo(double x, double y, const Txyvalues& xy) const;
  bool DistanceLessThan(double x, double y, std::span<const xyrec> xy, double d) const;
  bool PointOnLine(double x, double y, double snap, const Txyvalues& xy, int32_t& vertex, double& u, bool findfirst);
  bool PointOnLine(double x, double y, double snap, const Txyvalues& xy, int32_t& vertex, double& u) {
    return PointOnLine(x, y, snap, xy, vertex, u, true);
  }
  bool PointOnLine(double x, double y, double snap, const Txyvalues& xy);
  bool PointOnLine(double x, double y, const Txyvalues& xy, int32_t& vertex, double& u);
  // every hit collected as (vertex, fraction, distance), the nearest at closest
  bool PointOnLine(double x, double y, double snap, const Txyvalues& xy, Txyzvalues& vud, int32_t& closest);
  bool PointOnVertex(double x, double y, double& snap, const Txyvalues& xy, int32_t& vertex) const;

  bool DistanceLessThan(double x, double y, const TpolyXyValues& rings, int32_t& loop, double& u, double& xc,
                        double& yc, double& d) const;
  bool DistanceLessThan(double x, double y, const TpolyXyValues& rings, double d) const;
  double DistanceTo(double x, double y, const TpolyXyValues& rings, int32_t& loopIndex, double& u, double& xc,
                    double& yc) const;
  double DistanceTo(double x, double y, const TpolyXyValues& rings) const;
  bool PointOnLine(double x, double y, double snap, const TpolyXyValues& rings);
  bool PointOnLine(double x, double y, double snap, const TpolyXyValues& rings, int32_t& loop, int32_t& vertex,
                   double& u);
  // inserts the point itself into the segment it lies on
  bool insertVertex(double x, double y, double snap, TpolyXyValues& rings);

  bool DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa, double& ya, double& ub,
                        double& xb, double& yb, double& d) const;
  double DistanceTo(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa, double& ya, double& ub,
                    double& xb, double& yb) const;
  bool DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double d) const;
  bool DistanceLessThan(const Txyvalues& a, const TpolyXyValues& b, double d) const;
  bool DistanceLessThan(const TpolyXyValues& a, const TpolyXyValues& b, int32_t& loopa, double& ua, double& xa,
                        double& ya, int32_t& loopb, double& ub, double& xb, double& yb, double& d) const;
  double DistanceTo(const TpolyXyValues& a, const TpolyXyValues& b, int32_t& loopa, double& ua, double& xa,
                    double& ya, int32_t& loopb, double& ub, double& xb, double& yb) const;

  // ================================================================ inside tests
  // strictly inside: a point on the boundary is outside
  bool inLoop(double x, double y, const Txyvalues& xy) const;
  bool inLoop(int32_t x, int32_t y, const Tpoints& xy) const;
  bool inPolygon(double x, double y, const TpolyXyValues& xy);
  bool inPolygon(double x, double y, const TpolyXyValues& xy, double minx, double miny, double maxx, double maxy);
  int32_t inPolygon(double x, double y, const TpolyPolyXYvalues& xy);
  bool inLoops(double x, double y, const TpolyXyValues& xy);
  int32_t inHole(double x, double y, const TpolyXyValues& xy) const;
  int32_t inWhichLoop(double x, double y, const TpolyXyValues& xy);
  bool inOrOnLoop(double x, double y, double snap, const Txyvalues& xy);
  int32_t inOrOnWhichLoop(double x, double y, double snap, const TpolyXyValues& xy);
  bool inOrOnPolygon(double x, double y, double snap, const TpolyXyValues& xy);
  int32_t closestToWhichLoop(double x, double y, const TpolyXyValues& xy) const;

  // ================================================================ points along a line
  void getCut(const Txyvalues& xy, double u, double& x, double& y) const;
  void LinePercentPoint(double& x, double& y, double& dx, double& dy, const Txyvalues& xy, double percent);
  void LinePercentPoint(double& x, double& y, const Txyvalues& xy, double percent);
  void LinePercentPoint(double& u, const Txyvalues& xy, double percent);
  void LinePercentPoint(int32_t& x, int32_t& y, double& dx, double& dy, const Tpoints& xy, double percent);
  void LinePercentPoint(int32_t& x, int32_t& y, const Tpoints& xy, double percent);
  void lineFromEnd(int32_t& x, int32_t& y, double& dx, double& dy, const Tpoints& xy, double distance,
                   bool fromStart);
  void LineMidPoint(double& x, double& y, const Txyvalues& xy) { LinePercentPoint(x, y, xy, 50); }
  void LineMidPoint(int32_t& x, int32_t& y, const Tpoints& xy) { LinePercentPoint(x, y, xy, 50); }

  // ================================================================ line editing
  bool equal(const xyrec& a, const xyrec& b, double snap) const;
  bool equal(const xyrec& a, const xyrec& b) const;
  bool closed(const Txyvalues& xy) const;
  bool closed(const Txyvalues& xy, double snap) const;
  bool acute(const Txyvalues& xy) const;
  void closeLoop(Txyvalues& xy) const;
  void shorten(Txyvalues& xy, int32_t shortenby) const;
  void shorten(Txyvalues& xy, int32_t vertex, double u) const;
  void splitChain(Txyvalues& a, Txyvalues& b, int32_t vertex) const;
  bool splitChain(Txyvalues& a, Txyvalues& b, int32_t vertex, double u) const;
  bool splitchain(const Txyvalues& a, TpolyXyValues& pieces, const Tdlist& u) const;
  bool splitchain(const Txyvalues& a, TpolyXyValues& pieces, const Txyzvalues& xyu) const;
  void prePend(Txyvalues& a, const Txyvalues& b, bool reverse) const;
  void truncate(Txyvalues& xy, double u) const;
  void truncate(Txyvalues& xy, int32_t vertex, double u) const;
  void truncate(Txyvalues& xy, int32_t vertex1, double u1, int32_t vertex2, double u2) const;
  bool extract(Txyvalues& xy, const Txyvalues& source, int32_t vertex1, double u1, int32_t vertex2, double u2) const;
  bool extract(Txyvalues& xy, const Txyvalues& source, double u1, double u2) const;
  void shift(TpolyXyValues& rings, double dx, double dy) const;
  void stretch(TpolyXyValues& rings, double x0, double y0, double fx, double fy) const;
  void stretch(TpolyXyValues& rings, double x0, double y0, double fx, double fy, double rotation) const;
  // turns every point clockwise about (x0, y0)
  void rotate(TpolyXyValues& rings, double x0, double y0, double radians) const;

  // ================================================================ cleaning and resampling
  bool eliminateDuplicates(Txyvalues& xy) const;
  void eliminateDuplicates(Txyvalues& xy, double snap) const;
  bool resample(Txyvalues& xy, double maxgap) const { return resample(xy, maxgap, 0); }
  bool resample(Txyvalues& xy, double maxgap, int32_t minsteps) const;
  // xy resampled into out, which is left empty and false returned where resample would leave
  // xy as it is
  bool resample(const Txyvalues& xy, double maxgap, int32_t minsteps, Txyvalues& out) const;
  void resample(Tpoints& xy, double maxgap) const;
  void resampleWithoutloss(Txyvalues& xy, double maxgap) const;
  bool removeShortSegments(Txyvalues& xy, double minlength) const;
  void eliminateSpikes(Txyvalues& xy) const;
  void eliminateSpikes(Txyvalues& xy, double minangle) const;

  // ================================================================ orientation and nesting
  void CheckClockwise(TpolyXyValues& rings);
  void CheckClockwiseAndOrder(TpolyXyValues& rings);
  void CheckPolygon(TpolyXyValues& rings);
  // the loops are closed in place
  void ParentPolys(TpolyXyValues& loops, TpolyPolyXYvalues& polys, bool saveInnerIslands = true);

  // ================================================================ stitching and cutting
  void StitchLines(TpolyXyValues& lines);
  void StitchLines(TpolyXyValues& lines, double snap);
  void StitchLines(TpolyXyValues& lines, double minx, double miny, double maxx, double maxy, double snap);
  void StitchLinesOnXedge(TpolyXyValues& lines, double x, double snap);
  void StitchLinesOnYedge(TpolyXyValues& lines, double y, double snap);
  void MakeManifold(double x1, double y1, double x2, double y2, const TpolyXyValues& chains,
                    TpolyPolyXYvalues& results);
  void MakeManifold(double centrex, double centreY, double xRadius, double yRadius, int32_t ellipseSteps,
                    const TpolyXyValues& chains, TpolyPolyXYvalues& results);
  void MakeManifold(const Txyvalues& edge, const TpolyXyValues& chains, TpolyPolyXYvalues& results);
  void MakeManifold(const TpolyXyValues& poly, const TpolyXyValues& chains, TpolyPolyXYvalues& results);
  void snapOrdinates(TpolyXyValues& rings, double snap) const;

  // ================================================================ overlap, adjacency and joins
  // 0 apart, 1 a inside b, 2 overlapping or crossing, 3 b inside a
  int32_t Overlap(const Txyvalues& a, const Txyvalues& b);
  int32_t Overlap(const Txyvalues& a, const TpolyXyValues& b);
  int32_t Overlap(const TpolyXyValues& a, const TpolyXyValues& b);
  // the same ring in the same running direction, possibly starting at another vertex
  bool identical(const Txyvalues& a, const Txyvalues& b);
  bool identical(const TpolyXyValues& a, const TpolyXyValues& b);
  // segment pairs the ring runs over twice in opposite directions (made exactly equal)
  bool SelfAdjacent(Txyvalues& xy, TiList& links);
  bool SelfAdjacent(TpolyXyValues& xy, TpolyIlist& links);
  // segments of a and b running over each other the other way
  bool Adjacent(const Txyvalues& a, const Txyvalues& b, TiList& linksA, TiList& linksB, bool checkBounds);
  bool Adjacent(const Txyvalues& a, const Txyvalues& b);
  // each entry (ring, segment)
  bool Adjacent(const TpolyXyValues& a, const TpolyXyValues& b, Tpoints& linksA, Tpoints& linksB, bool checkBounds);
  bool Adjacent(const TpolyXyValues& a, const TpolyXyValues& b);
  // a := the union of the rings along their shared edges
  bool Join(Txyvalues& a, const Txyvalues& b, bool checkbounds);
  // b is emptied whenever the answer is true
  bool Join(TpolyXyValues& a, TpolyXyValues& b, bool checkbounds, bool allowseparated);
  bool SelfJoin(const Txyvalues& a, TpolyXyValues& xy);
  bool SelfJoin(const TpolyXyValues& a, TpolyXyValues& xy);

  // ================================================================ shape regularisation
  bool isSliver(const Txyvalues& xy);
  double findPolyAxis(const Txyvalues& xy);
  double findLongPolyAxis(const Txyvalues& xy);
  void MakeSquare(TpolyXyValues& rings);
  void straighten(Txyvalues& xy, double minangle);

  // ================================================================ self-crossings
  bool selfCuts(const Txyvalues& xy);
  bool selfCuts(const Txyvalues& xy, int32_t vertex1, int32_t vertex2);
  bool selfCuts(const TpolyXyValues& rings, int32_t loop, int32_t vertex1, int32_t vertex2);
  bool selfCuts(const TpolyXyValues& rings);
  bool selfcuts(const Txyvalues& xy, Tdlist& u);
  bool selfcuts(const TpolyXyValues& rings, TpolyDlist& u);
  void applySelfCuts(Txyvalues& xy, const Tdlist& u);
  bool splitIntoLoops(const Txyvalues& xy, TpolyXyValues& loops);

  // ================================================================ text along a path
  // the outline of a label recorded as the canvas's path (see the layout codes in the
  // implementation); the canvas transform is restored afterwards
  void GetTextPath(TCanvas& canvas, const std::string& fontname, const Tpoints& a, int32_t TextHeight,
                   int32_t hJustify, int32_t vJustify, double rotation, const std::string& value, const Tview& view,
                   double maxgap, const Txyvalues& worldLine);
  // the world box a label covers
  void GetTextBounds(const std::string& fontname, double TextHeight, int32_t hJustify, int32_t vJustify,
                     double rotation, const std::string& value, double maxgap, const Txyvalues& xy, double& x1,
                     double& y1, double& x2, double& y2);

  // ================================================================ hit tests
  bool PointHit(const Txyvalues& xy, double x, double y, double snap);
  bool PointHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx, double maxy,
                double x, double y, double snap);
  bool CircleHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx, double maxy,
                 double x, double y, double radius);
  bool BoxHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx, double maxy,
              double x1, double y1, double x2, double y2);
  bool PolyHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx, double maxy,
               const TpolyXyValues& poly);
  bool LineHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx, double maxy,
               const Txyvalues& linexy, double snap);

private:
  void doStitchLines(TpolyXyValues& lines, double minx, double miny, double maxx, double maxy, double snap,
                     int option);
  // whether the probe's box (lowest and highest corner) meets the object's
  bool startHitTest(const TpolyXyValues& xy, const xyrec& boundsMin, const xyrec& boundsMax, const xyrec& probeMin,
                    const xyrec& probeMax);
  void finishHit(const TpolyXyValues& xy, int32_t obtype);
  bool missedByNothing();
  bool ringHitByCircle(const TpolyXyValues& xy, double x, double y, double radius);
  bool segmentsCross(const xyrec& a, const xyrec& b, const xyrec& c, const xyrec& d);

  std::unique_ptr<Thitrec> fhit;
};

// Box tests of segments, lines, rays and polygons against an axis-aligned rectangle, and the
// clipping of a polygon's rings to it.
class Tbox : public TqvObject {
public:
  Tbox() = default;
  ~Tbox() override = default;
  const char* className() const override { return "Tbox"; }

  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  double snap = 0;             // inset of every edge for the pre-test of the segment test
  double minu = 0, maxu = 0;   // where the last tested segment crosses the edges
  Txyvalues cutXY;             // crossing points of the collecting test
  Tdlist cutU;                 // crossing positions of the polygon test
  bool cutfound = false;
  bool isOutside = false;      // the last tested segment or line lies wholly outside
  bool minfound = false, maxfound = false;

  bool linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, double& ua,
                  double& ub);
  bool lineintersects(double x1, double y1, double x2, double y2);
  bool lineintersects(const Txyvalues& xy);
  bool lineintersects(const Txyvalues& xy, Tdlist& u) { return lineintersects(xy, u, 0); }
  bool lineintersects(const Txyvalues& xy, Tdlist& u, int32_t ellipseSteps);
  bool radialIntersects(double x, double y, double& cutX, double& cutY);
  bool PolygonIntersects(double left, double bottom, double right, double top, const Txyvalues& xy, bool isLine);
  bool PolygonIntersects(double left, double bottom, double right, double top, const TpolyXyValues& xy,
                         bool isLine);
  bool PolygonIntersects(const TpolyXyValues& xy, bool isLine);
  bool clipPolygon(TpolyXyValues& xy, double left, double bottom, double right, double top);

private:
  bool inside(double x, double y) const { return minx <= x && x <= maxx && miny <= y && y <= maxy; }
};

// the toolkit, created by its first user; freed at program end after the clipper
extern std::unique_ptr<TlineMan> lineman;
// the polygon clipper, created by the first toolkit; freed at program end before lineman
extern std::unique_ptr<Tclipper> clipper;
// the toolkit, created when missing
TlineMan& theLineMan();
