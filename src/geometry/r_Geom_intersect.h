// Segment and polyline intersection: TlinesIntersect decides whether two segments meet,
// where and how; TpolyIntersect finds where a segment or a line crosses other lines and
// records each crossing with its position on both.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <memory>
#include <string>
#include <vector>

class TlinesIntersect : public TObject {
public:
  TlinesIntersect() = default;
  const char* className() const override { return "TlinesIntersect"; }

  // segment 1 from point 1 to point 2, segment 2 from point 3 to point 4
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double x3 = 0, y3 = 0, x4 = 0, y4 = 0;
  double snap = 0.0001;   // comparison tolerance

  // Tests the segments as set; fills the flags, the meeting point and the positions.
  bool intersects();
  // after an overlap: the shared stretch as positions along each segment
  void getOverlap(double& u1a, double& u1b, double& u2a, double& u2b) const;

  double x0() const { return fx0; }
  double y0() const { return fy0; }
  double U1() const { return ua; }   // 0 at point 1, 1 at point 2
  double U2() const { return ub; }   // 0 at point 3, 1 at point 4
  bool congruent() const { return fcongruent; }
  bool endtoend() const { return fendtoend; }
  bool overlaps() const { return fOverLap; }
  bool inSameLine() const { return fInSameLine; }
  bool end1 = false, end2 = false, end3 = false, end4 = false;
  double u3 = 0, u4 = 0;   // points 3 and 4 along segment 1 when on one line

  // true as soon as an end point lies closer than 1e-7 to the other segment
  bool TeeJunction() const;
  // the shortest distance between the segments; the nearest points go to closestXa ..
  // closestYb (a on segment 1, b on segment 2)
  double Distance();
  double closestXa = 0, closestYa = 0, closestXb = 0, closestYb = 0;
  // bearings of the segments, radians clockwise from grid north, kept until their points change
  double angle1();
  double angle2();

private:
  double fx0 = 0, fy0 = 0, ua = 0, ub = 0;
  bool fcongruent = false, fendtoend = false, fOverLap = false, fInSameLine = false;
  // the cached bearings and the points they were taken from; -99 means not yet taken
  double fangleA = -99, fAngleB = -99;
  double angleAPoints[4] = {0, 0, 0, 0}, angleBPoints[4] = {0, 0, 0, 0};
};

class TpolyIntersect : public TObject {
public:
  TpolyIntersect();
  ~TpolyIntersect() override;
  const char* className() const override { return "TpolyIntersect"; }

  std::unique_ptr<TlinesIntersect> li;
  // when set, meetings within 0.0001 of a segment's start or 0.999 of its end are dropped
  bool excludeends = false;
  // one entry per crossing, ascending by x: x the position on the probe (A), y the position
  // on the searched line (B), z the index of B within its set
  Txyzvalues results;
  Txyvalues resultsXY;   // the crossing points, in the order of results
  Tdlist cutB;           // the positions on B, ascending

  // the segment against one line; with excludeEnds, meetings at the line's first or last
  // vertex are not recorded
  bool intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy, bool excludeEnds);
  bool intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy) {
    return intersects(x1, y1, x2, y2, xy, false);
  }
  // every segment of a against every line of the set
  bool intersects(const Txyvalues& a, const TpolyXyValues& xy);
  // every segment of a against b
  bool intersects(const Txyvalues& a, const Txyvalues& b);
  // segment index of xy against xy itself, leaving out that segment and its neighbours;
  // positions on the segment run 0 .. 1
  bool intersects(int index, const Txyvalues& xy);
  // the segment against every line of the set; z of each result names the line
  bool intersects(double x1, double y1, double x2, double y2, const TpolyXyValues& xy);

  // the point of b at the position cutB[index]
  void getCut(const Txyvalues& b, int index, double& x, double& y) const;
  // a cut at the positions on A (breakLine) or on B (breakLineB) of the last call
  void breakLine(const Txyvalues& a, TpolyXyValues& xy) const;
  void breakLineB(const Txyvalues& b, TpolyXyValues& xy) const;
  // the crossings of the last call added as vertices, to a and b or to b alone
  void insertresults(Txyvalues& a, Txyvalues& b);
  void insertresults(Txyvalues& b);
  // every line of linesA against every line of linesB, both cut at their crossings; xy
  // then holds all pieces of A followed by all pieces of B
  bool polysIntersect(TpolyXyValues& linesA, TpolyXyValues& linesB, TpolyXyValues& xy);
  // the lines of xy gain their mutual crossings as vertices; with breakLines they are also
  // cut there
  void spaghetti(TpolyXyValues& xy, bool breakLines);
  // where a line crosses itself: results holds (p, p, 0) per position p, resultsXY the points
  bool selfCuts(const Txyvalues& xy);
  // the same, the line cut at those positions into lines
  bool selfCuts(const Txyvalues& xy, TpolyXyValues& lines);

  // the step the last call was in, as a failure report names it
  std::string stepMarker() const;

private:
  enum class Exclusion { none, ends, segment };
  // the segment from p1 to p2 against b; candidates: the segments of b worth testing,
  // ascending (all when none are given)
  void segmentTest(const xyrec& p1, const xyrec& p2, const Txyvalues& b, int v, int s, Exclusion e, int k = -1,
                   const std::vector<int32_t>* candidates = nullptr);
  // every segment of a against b, through an index of b's segments when both are long
  void lineTest(const Txyvalues& a, const Txyvalues& b, int s);
  void record(double x, double y, int s, double px, double py, Exclusion e, size_t n);
  bool doSelfCuts(const Txyvalues& xy, TpolyXyValues* lines);
  void trimEnds(bool wasExcluding, size_t aCount);
  bool keepResults = false;
  std::string err;
  // the crossing being recorded while err is "a9": written out only when a report asks, since
  // recording runs for every crossing found
  double recordX = 0, recordY = 0;
  int recordSet = 0;
};
