// TbufferLite: offset lines and buffer outlines at a distance v around lines, rings and
// sets of rings. An offset is built as a chain of links (straight pieces parallel to the
// segments, arcs of radius |v| round outer corners, connectors at inner corners), cut where
// the chain crosses itself, and the pieces that come too close to the source are purged.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <vector>

// one piece of an offset chain
struct Tlink : public TObject {
  const char* className() const override { return "Tlink"; }
  int32_t flags = 0;     // 1 on the first link of a line or ring, 2 on the last
  int32_t curve = 0;     // 0 straight; arcs: 2 on the right of the line (v > 0), 1 on the left
  double x1 = 0, y1 = 0; // start point; the centre of an arc
  double x2 = 0, y2 = 0; // end point of a straight link
  double g1 = 0;         // bearing of a straight link; bearing from the centre to an arc's start
  double g2 = 0;         // length of a straight link; bearing from the centre to an arc's end
};
using Tlinkarray = std::vector<Tlink>;

class TbufferLite : public TObject {
public:
  TbufferLite() = default;
  ~TbufferLite() override;
  const char* className() const override { return "TbufferLite"; }

  TpolyXyValues results;   // the output lines or rings
  TpolyPoints resultsi;    // the output of the integer-point forms
  bool purge = true;       // pieces lying inside the buffer are dropped
  TNotifyEvent onSymbol;   // called by symbolLine for each symbol place
  double pendingx = 0, pendingy = 0, pendingRot = 0;
  int32_t pendingcnt = 0;

  // the offset of one line, right of its direction for v > 0, left for v < 0
  void execute(const Txyvalues& xy, double v, bool closed);
  void execute(const Tpoints& xy, double v, bool closed);
  // a set of rings and lines, each closed when its ends are equal
  void execute(const TpolyXyValues& xy, double v);
  // a ring of 101 points round the point
  void execute(double x, double y, double v);
  void executeTorus(const Txyvalues& xy, double v);
  void executeClosed(const Txyvalues& xy, double v);
  void ExecuteRoundEnded(const Txyvalues& xy, double v) { ExecuteRoundEnded(xy, v, true); }
  void ExecuteRoundEnded(const Txyvalues& xy, double v, bool checkForClosed);
  void ExecuteRightLine(const Txyvalues& xy, double v);
  void ExecuteLeftLine(const Txyvalues& xy, double v);
  void ExecuteRightArea(const Txyvalues& xy, double v);
  void ExecuteLeftArea(const Txyvalues& xy, double v);
  // offsets with bevelled corners
  void executeSimpleLine(const Tpoints& xy, double v);
  void executeSimpleRightLine(const Txyvalues& xy, double v);
  void executeSimpleRightArea(const Txyvalues& xy, double v);
  // symbol places every step along the line
  void symbolLine(const Txyvalues& xy, double step);
  void symbolLine(const Tpoints& xy, double step);

private:
  void loadLoop(const Txyvalues& xy, bool closed);
  xyrec pointAt(double position) const;
  void addArc(Txyvalues& line, const Tlink& link, double f1, double f2) const;
  void getextract(double s, double t, Txyvalues& line) const;
  bool selfcuts();
  bool curvecut(const Tlink& arc, double x, double y, double& fraction) const;
  void lineCurve(int32_t a, int32_t b);
  void curveCurve(int32_t a, int32_t b);
  void addCut(double position);
  void makecut(const TpolyXyValues& source);
  void runLine(const Txyvalues& xy, bool closed);
  void mergeInto(const TpolyXyValues& pieces);
  void simpleOffsets(const Txyvalues& xy, double w, bool backward, Txyvalues& out) const;

  double v = 0;
  // the step the self-crossing scan is at, and the centre distance of the arcs it tests, for
  // the report of a failure
  mutable const char* cutStep = "";
  double cutDistance = 0;
  Tlinkarray q;
  Tdlist u;
};
