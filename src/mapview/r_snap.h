// Makes one polygon meet another along their common boundary without an overlay: vertices
// of a move onto b and b's vertices are inserted into a where they lie near a's edges; a
// move that would cross any other boundary, or a's own, is refused.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <vector>

class TgobArray;
class Tgob;

struct linkrec {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class TsnapPoly : public TqvObject {
public:
  const char* className() const override { return "TsnapPoly"; }
  const char* unitName() const override { return "r_snap"; }

  bool found = false;   // the last run moved or inserted at least one vertex

  // a and b index g; only polygon a changes; snap is in map metres
  bool doSnap(TgobArray& g, int a, int b, double snap);
  // a sorted change list applied to ring loop of a: an integer z moves vertex z to (x, y),
  // a fractional z inserts (x, y) after vertex trunc(z)
  static void insertNodes(Tgob& a, int loop, Txyzvalues& xyu);

private:
  std::vector<linkrec> edges;
  // the straight move from (x1, y1) to (x2, y2) crosses an obstacle edge (and, for moves
  // of a's own vertices, one of a's edges)
  bool crossing(const TpolyXyValues* own, double x1, double y1, double x2, double y2, bool isMove) const;
};

// where the segments a1-a2 and b1-b2 cross: t along the first, s along the second; false
// when parallel
bool segmentCrossing(const xyrec& a1, const xyrec& a2, const xyrec& b1, const xyrec& b2, double& t, double& s);
