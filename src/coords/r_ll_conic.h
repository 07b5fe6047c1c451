// Lambert conformal conic (with the French grids), the oblique stereographic projection
// through the conformal sphere, and the Netherlands RD New grid with its own datum shift.
#pragma once
#include "coords/r_ll_world.h"
#include "services/r_base.h"

#include <memory>

class TProjParams;
class TtoWGS84;

class TLambertsConic : public TmapProjection {
public:
  const char* className() const override { return "TLambertsConic"; }
  double reflong = 0, reflat = 0;   // origin, radians
  double parallel2 = 0;             // northern standard parallel, radians
  double parallel1 = 0;             // southern standard parallel, radians
  double refeasting = 0, refnorthing = 0;

  double reflongitude() const;
  double reflatitude() const;
  double ParallelSouth() const;
  double ParallelNorth() const;
  void setreflong(double value);    // degrees
  void setreflat(double value);
  void setps(double value);
  void setpn(double value);

  // degrees and metres, on fdatum or on the datum given
  bool getXY(double Long, double lat, double& x, double& y);
  bool getXY(const Tdatum* datum, double Long, double lat, double& x, double& y);
  bool getLL(double& Long, double& lat, double x, double y);
  bool getLL(const Tdatum* datum, double& Long, double& lat, double x, double y);
};

class Tfrance : public TLambertsConic {
public:
  const char* className() const override { return "Tfrance"; }
  explicit Tfrance(Tdatums* datums);
  int fzone = 0;
  Tdatum* datum = nullptr;          // the "RGF93: France" datum of the table, not owned
  int zone() const { return fzone; }
  void setZone(int z);
};

class TobliqueStereo : public TObject {
public:
  TobliqueStereo();
  ~TobliqueStereo() override;
  const char* className() const override { return "TobliqueStereo"; }
  TobliqueStereo(const TobliqueStereo&) = delete;
  TobliqueStereo& operator=(const TobliqueStereo&) = delete;

  Tdatums* datums = nullptr;        // not owned
  Tdatum* fdatum = nullptr;         // not owned
  std::unique_ptr<TProjParams> pp;
  double lat0 = 0, long0 = 0;
  double e0 = 0.0033427732134623774;
  double east0 = 0, north0 = 0;
  double fa = 0;
  double ecc = 0, e2 = 0;
  double cLat = 0;
  double m0 = 0;
  double sina0 = 0, cosa0 = 0;
  double sing0 = 0, cosg0 = 0;
  double r0 = 1.0;
  double sina1 = 0, cosa1 = 0, m1 = 0;
  double flat0 = 0, flong0 = 0;
  double F0 = 1;

  double RefEasting() const { return east0; }
  double RefNorthing() const { return north0; }
  double scalefactor() const { return F0; }
  Tdatum* datum() const { return fdatum; }
  const TProjParams& params() const { return *pp; }

  void setEllipsoid(double a, double flattening);  // flattening: the inverse flattening
  void setDatum(Tdatum* value);
  // the origin latitude takes the ellipsoid current at the call: set the datum first
  void setRefLat(double value);
  void setRefLong(double value);
  void setP(const TProjParams& value);
  double conformalLat(double lat) const;
  bool getXY(double Long, double lat, double& x, double& y) const;
  bool getLL(double& Long, double& lat, double x, double y) const;
};

class TdutchRDnew : public TObject {
public:
  TdutchRDnew();
  ~TdutchRDnew() override;
  const char* className() const override { return "TdutchRDnew"; }
  TdutchRDnew(const TdutchRDnew&) = delete;
  TdutchRDnew& operator=(const TdutchRDnew&) = delete;

  std::unique_ptr<TtoWGS84> wgs;
  double sinXo = 0, cosXo = 0, e2 = 0;
  // WGS 84 degrees to metres and back
  bool getXY(double Long, double lat, double& x, double& y) const;
  bool getLL(double& Long, double& lat, double x, double y) const;
};
