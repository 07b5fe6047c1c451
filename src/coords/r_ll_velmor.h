// An interrupted world projection on a sphere: a Bonne-like cone over the north centred on
// 20 E, three southern lobes (the Americas; Europe and Africa; Asia and Australia) and an
// Antarctic cap drawn around the South Pole, cut through the Pacific and the Bering Strait.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <vector>

class Tvelmor : public TObject {
public:
  Tvelmor(double centreX, double centreY);
  ~Tvelmor() override;
  const char* className() const override { return "Tvelmor"; }

  // not used
  int32_t min = 0, max = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int16_t SourceW = 0, sourceH = 0, w = 0;
  std::vector<double> lookup;   // rho of the northern part for 15 .. 90 whole degrees
  double zone1 = 0, zone3 = 0;
  double zone0centre = 0, zone1centre = 0, zone3centre = 0;
  double leftSplit = -28.0;
  double leftK = 0, leftP0 = 0, leftRk = 0;
  double polex = 0, poley = 0;
  bool started = false;         // the Antarctic cap is active
  bool doingSea = false;
  double centrex = 0, centrey = 0;
  double long0 = 0;
  double ear = 6367467;
  double c = 1.4;
  double p0 = 0;
  double ax = 0, ay = 0;
  double step = 0;
  double by = 0;
  double k = 0;
  double rk = 0;
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  bool inNorth = false;
  TpolyXyValues results;

  void clear();
  // degrees in, metres out
  void getXY(double Long, double lat, double& x, double& y);
  // metres in, radians out; true when the point lies on the map, and then getXY of the
  // answer (its longitude taken between the Pacific cut's two sides) gives the point back
  bool getLL(double& Long, double& lat, double x, double y);
  double VelmorEdge(double Long) const;
  bool InAntarctica(double Long, double lat) const { return lat < VelmorEdge(Long); }
  double VelmorLeftedge(double lat) const;
  double Getalaska(double lat) const;
  int32_t inZone(double Long, double lat);
  double integral(double lat) const;
  double factor(double lat) const;
  void antArcticLLtoXY(double Long, double lat, double& x, double& y) const;
  // the line (x longitude, y latitude, degrees) projected and cut into parts at the cuts
  void processLine(const Txyvalues& xy);
  // the outline of the whole map into the first part of results, with its extent
  void VelmorSea();

private:
  // which formula getXY uses for a point: 0, 1, 3 the lobes, 2 the north, 4 the cap
  int32_t region(double Long, double lat) const;
  bool fits(double Long, double lat, double x, double y, int32_t expected);
  bool cross(double x1, double y1, double x2, double y2, double& ax1, double& ay1, double& ax2, double& ay2);
  void add(size_t part, double lat, double Long);
  void addXY(double Long, double lat);
  void addXYcap(double Long, double lat);
};
