// The polygon clipper and the cutters that divide a ring or a polygon along a line whose
// ends lie on its edges.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <memory>

class TlinesIntersect;
class Tbox;

class Tclipper : public TObject {
public:
  Tclipper();
  ~Tclipper() override;
  const char* className() const override { return "Tclipper"; }

  std::unique_ptr<TlinesIntersect> li;
  std::unique_ptr<Tbox> box;
  bool outside = false;
  TpolyXyValues chains;
  TpolyPolyXYvalues results;
};

class TCutLoop : public TObject {
public:
  const char* className() const override { return "TCutLoop"; }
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
