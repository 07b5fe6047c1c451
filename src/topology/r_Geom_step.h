// TstepLine: walks along a polyline handing out points at a fixed spacing, at two
// alternating spacings or at random spacings between two bounds, with the direction of the
// segment each point lies on and its distance from the start.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>

// The program-wide random sequence: x := 134775813 x + 1 modulo 2^32, each value x / 2^32.
void setRandSeed(uint32_t seed);
double programRandom();

class TstepLine : public TObject {
public:
  TstepLine() = default;
  const char* className() const override { return "TstepLine"; }

  double spacing() const { return fspacing; }
  void setSpacing(double value) { fspacing = value; }
  double spacing2() const { return fspacing2; }
  void setSpacing2(double value) { fspacing2 = value; }
  // random steps are on when both bounds are positive
  void setMinMax(double aMin, double aMax);
  bool startOffset = false;   // the steps centred between the two ends

  // the line as integer points or as doubles (repeated points removed); both restart the walk
  void setA(const Tpoints& points);
  void setXy(const Txyvalues& xy);

  // the next point; false once the walk has passed the end (x, y then unchanged)
  bool getNext(double& x, double& y);
  bool getNext(int32_t& xi, int32_t& yi);
  // the next point of a walk that visits every vertex and divides each segment evenly
  bool getNextLossless(double& x, double& y);

  double sing() const { return foldsing; }
  double cosg() const { return foldcosg; }
  double totalLength() const { return total; }
  double position() const { return fpos; }
  int32_t stepCnt() const { return sCnt; }

private:
  void start();
  xyrec vertex(int32_t i) const;
  int32_t pointCount() const;
  double segmentLength(int32_t i) const;
  void segmentDirection(int32_t i);

  double fspacing = 0, fspacing2 = 0;
  double min = 0, max = 0;
  bool randomMode = false;
  Tpoints a;
  Txyvalues fxy;
  bool asInteger = false;
  int32_t cnt = 0;
  double d = 0;
  double fsing = 0, fcosg = 0;
  double foldsing = 0, foldcosg = 0;
  double remnant = 0, u = 0, total = 0, used = 0, fpos = 0;
  int32_t vcnt = 0, sCnt = 0, steps = 0;   // a walk starts sCnt at -1
};
