// Planes in 3D (x east, y north, z up; angles in radians unless named degrees) and the two
// curved surfaces that turn a grid of posts into a smooth height with slope and bearing.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct abcdRec {
  double A = 0, B = 0, C = 0, D = 0;
};

// The plane A·x + B·y + C·z + D = 0 with a flat shortcut and a cached normal length.
class TplaneMin : public TqvObject {
public:
  const char* className() const override { return "TplaneMin"; }
  const char* unitName() const override { return "r_Geom3D"; }

  double A = 0, B = 0, C = 0, D = 0;
  bool isFlat = false;
  bool isVertical = false;
  double sq = 0;   // the normal's length; 0 until computed

  // through three points; anticlockwise seen from above gives C > 0
  void init(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3);
  // through a point with a given normal
  void init(double x, double y, double z, double a, double b, double c);
  void init(double a, double b, double c, double d);

  double z(double x, double y) const;
  // 0 .. pi/2 whichever way the normal points; below 1e-6 reads 0
  double slope() const;
  // the bearing of the normal's horizontal part, -pi..pi: the direction of fall
  double bearing() const;
  void slopeBearing(double& s, double& b) const {
    s = slope();
    b = bearing();
  }
  double SinOfAngleToLine(double x1, double y1, double z1, double x2, double y2, double z2);
  double angleToLine(double x1, double y1, double z1, double x2, double y2, double z2);
  void UnitVector(double& ua, double& ub, double& uc);
  double flatHeight() const { return flatZ; }

protected:
  double flatZ = 0;
};

// A plane with its slope and bearing in degrees and signed distances.
class TplaneLite : public TplaneMin {
public:
  const char* className() const override { return "TplaneLite"; }
  double denom = 0;

  bool init(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3);
  bool init(double a, double b, double c, double d);
  // the fall bearing in degrees (TplaneMin::bearing gives it in radians)
  double bearing() const { return fbear; }
  // the slope in degrees, computed on the first read after an init; below 1e-4 reads 0
  // (TplaneMin::slope gives it in radians)
  double slope();
  double distanceFromPlane(double x, double y, double z) const;
  double DistanceFromPlaneEx(double x, double y, double z, double& fx, double& fy, double& fz) const;
  bool pointAbovePlane(double x, double y, double z) const { return A * x + B * y + C * z + D > 0; }
  // the bearing of the plane through three points, from its A and B alone
  double quickbearing(const xyzrec& p1, const xyzrec& p2, const xyzrec& p3) const;
  double quickbearingRadians(const xyzrec& p1, const xyzrec& p2, const xyzrec& p3) const;
  bool lineintersects(double x1, double y1, double z1, double x2, double y2, double z2, double& u) const;
  // u and at := the fraction along from..to and the point where the line meets the plane;
  // false, both untouched, when it runs parallel
  bool lineintersects(const xyzrec& from, const xyzrec& to, double& u, xyzrec& at) const;
  bool slopeComputed() const { return fslope != 2147483647.0; }

private:
  double fbear = 0;
  double fslope = 2147483647.0;
};

class TplaneBasic : public TObject {
public:
  const char* className() const override { return "TplaneBasic"; }
  const char* unitName() const override { return "r_Geom3D"; }
  double A = 0, B = 0, C = 0, D = 0;
  bool isFlat = false;
  double flatz = 0;
  void init(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3);
  // rising at slope degrees toward the bearing b degrees
  void init(double x, double y, double z, double slope, double bearing);
  double z(double x, double y) const;
  double y(double x, double z) const;
};

double SinOfAngleToLine(const abcdRec& p, double x1, double y1, double z1, double x2, double y2, double z2);
double AngleToLine(const abcdRec& p, double x1, double y1, double z1, double x2, double y2, double z2);
// false (u untouched) when the line runs parallel to the plane
bool lineIntersects(const abcdRec& p, double x1, double y1, double z1, double x2, double y2, double z2, double& u);

// ---------------------------------------------------------------------------------------------
// Curved surfaces over a grid of posts. Neither holds the grid: each asks its owner for one
// post at a time (requested col/row in, requestedZ back) and keeps the posts of its cell.

// One cubic edge over a cell side, x running 0..1 with inner x controls f and 1 - f.
class TgridEdge : public TObject {
public:
  explicit TgridEdge(double f = 0.42) : f(f) {}
  const char* className() const override { return "TgridEdge"; }
  double z0 = 0, z1 = 0, z2 = 0, z3 = 0;
  double f = 0.42;
  double ax = 0, bx = 0, cx = 0, ay = 0, by = 0, cy = 0;
  Txyvalues xy;
  double localU = 0;

  void init(int steps, double z0, double z1, double z2, double z3);
  // The heights of the four controls alone, for an edge whose steps and f stay as they are:
  // its step table and x coefficients hold already.
  void setHeights(double a0, double a1, double a2, double a3) {
    z0 = a0;
    z1 = a1;
    z2 = a2;
    z3 = a3;
    cy = 3 * (a1 - a0);
    by = 3 * (a2 - a1) - cy;
    ay = a3 - a0 - cy - by;
    sampleHeights();
  }
  bool ready(int steps, double af) const {
    return fsteps == steps && tableF == af && f == af && xy.size() == static_cast<size_t>(steps) + 1;
  }
  int steps() const { return fsteps; }
  void setsteps(int n);
  // the height on the cubic at the parameter whose x is the one asked for
  double findTrueZ(double x);
  double findZ(double x, double& straight);
  // The parameter whose x is the one asked for. It depends on f and the steps alone, so
  // edges sharing them share it.
  double parameterAt(double x);
  // the height at a parameter
  double zAtParameter(double u) const { return ((ay * u + by) * u + cy) * u + z0; }
  // the rates of height and of x along the parameter
  double dzAtParameter(double u) const { return (3 * ay * u + 2 * by) * u + cy; }
  double dxAtParameter(double u) const { return (3 * ax * u + 2 * bx) * u + cx; }
  // the parameter at x found from the parameter of a nearby x
  double parameterFrom(double x, double guess);
  // parameterAt by a fine table of the inverse and two Newton steps: the same parameter to
  // far below a micrometre of height, without the walk along the step table
  double parameterQuick(double x);

private:
  double solveFrom(double x, double guess);
  // the heights of the table at its parameters, from the present coefficients
  void sampleHeights();

public:

private:
  int fsteps = 0;
  double tableF = -1;   // the f the x column of the step table was built for
  // The last few parameters found from a guess: looked up at the same fraction of every cell
  // from the same guess (as the slope samples about a post are), the answer is the same.
  struct remembered {
    double x = -1, guess = -1, u = 0;
  };
  remembered memo[4];
  int memoNext = 0;
  static constexpr int inverseSteps = 256;
  std::vector<double> inverse;   // the parameter at x = k / inverseSteps, for the same f
};

// The surface of the terrain sets: a patch over each cell bounded by four cubic edges.
class TgridGeom3 : public TqvObject {
public:
  explicit TgridGeom3(TNotifyEvent onWantZ);
  ~TgridGeom3() override;
  const char* className() const override { return "TgridGeom3"; }
  const char* unitName() const override { return "r_Geom3D"; }

  int requestedcol = 0, requestedrow = 0;
  double requestedZ = 0;
  bool valid = true;
  bool allZero = true;
  // When set, asked first for the posts of a cell's 4 × 4 block from (col, row) at once, z[i][j]
  // the post (col + i, row + j); answering false leaves them to onWantZ one at a time. An
  // owner answers only where each post would come back as onWantZ gives it.
  std::function<bool(int col, int row, double (&z)[4][4])> onWantBlock;

  int steps() const { return fsteps; }
  void setsteps(int value);
  TplaneMin& plane() { return *pl; }
  double getZ(double col, double row);
  double getZ(double col, double row, double cellsize, double& slope, double& bearing);
  // The height with its rates of change along a column and a row, in height per cell, from
  // the patch itself rather than from nearby samples.
  double getZgradient(double col, double row, double& dzdcol, double& dzdrow);
  // The height at fractions u, v (0 <= u, v < 1) of a cell from the posts about it, g[i][j]
  // the post (col - 1 + i, row - 1 + j), all heights: what getZ answers there (to about
  // 1e-10 of the heights' range), for a caller that holds the posts itself. The block's four
  // corners are not read. The surface is linear in its posts, so any unit of height will do.
  static double cellHeight(const double (&g)[4][4], double u, double v);
  // cellHeight of the posts held as whole numbers in four rows, post (col - 1 + i, row - 1 + j)
  // at p[j · stride + i] (all sixteen are read), into z (in the posts' unit); false, z
  // untouched, where one of the twelve the surface uses is noData
  static bool cellHeightOfRows(const int32_t* p, size_t stride, int32_t noData, double u, double v, double& z);
  // cellHeightOfRows of rows known to hold no noData among the twelve posts: none is checked
  static double cellHeightOfHeights(const int32_t* p, size_t stride, double u, double v);
  int lastCol = -1, lastRow = -1;

private:
  void init(int col, int row);
  void outerFromInner();
  double post(int col, int row);
  // the height in the current cell at fractions u, v; pu and pv are the edge parameters, found
  // afresh or, with near set, from the values they hold
  double patchZ(double u, double v, double& pu, double& pv, bool near);
  // the height at fractions u, v whose edge parameters are pu and pv
  double patchAt(double u, double v, double pu, double pv) const;
  // the x shape of the edges the parameters are solved on is set
  bool edgesShaped() const;
  double lastPu = 0, lastPv = 0;   // the edge parameters of the last height
  double gz[4][4] = {};
  std::unique_ptr<TplaneMin> pl;
  std::unique_ptr<TgridEdge> topE, leftE, bottomE, rightE;
  int fsteps = 10;
  TNotifyEvent fonWantz;
};

// The surface of the in-memory height grid: bicubic over the 4×4 posts, optionally averaged
// with the two diagonal lattices.
class TgridGeom2 : public TObject {
public:
  TgridGeom2(double xcell, double ycell, TNotifyEvent onWantZ);
  TgridGeom2(double cell, TNotifyEvent onWantZ) : TgridGeom2(cell, cell, std::move(onWantZ)) {}
  ~TgridGeom2() override;
  const char* className() const override { return "TgridGeom2"; }

  int col = 0, row = 0;
  double requestedZ = 0;
  bool smoothen = false;
  bool isZero = false;
  double angleX = 0, angleY = 0, angleX3 = 0, angleY3 = 0;

  double getCurvedZ(double col, double row);
  double getCurvedZ(double col, double row, double& slope, double& bearing);
  double facetZ(double col, double row);

private:
  double post(int c, int r);
  void fetchBlock(int ci, int ri);
  double diagonal(int parity, int c, int r, double s, double t);
  double z[4][4] = {}, z2[4][4] = {}, z3[4][4] = {};
  std::unique_ptr<TplaneMin> pl;
  double xcell, ycell;
  TNotifyEvent fonWantZ;
  bool haveBlock = false, have2 = false, have3 = false;
  int fcol = 0, frow = 0, fcol2 = 0, frow2 = 0, fcol3 = 0, frow3 = 0;
  bool haveFacet = false;
};
