// The transect: the terrain profile under a route drawn on the analysis map, its chart, and
// the route and section files it reads and writes.
#pragma once
#include "controls/r_base_control.h"
#include "geometry/r_base_coords.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Tanalysis;
class TanalysisMap2;
class Tbm24;
class TliteDB;

// one profile sample
struct xyzaRec {
  double x = 0, y = 0;   // map metres
  double z = 0;          // terrain height
  double a = 0;          // change of gradient there, degrees; 0 at both ends
};

class TtransectView : public TQVcontrol {
public:
  // map: the analysis map that shows the chart below it; through it the engine with the
  // route and the analysis view, and the project database that keeps the exaggeration and
  // the base altitude (asked at each use, so that a project opened later is the one written)
  TtransectView(TWinControl* owner, TanalysisMap2* map);
  ~TtransectView() override;
  const char* className() const override { return "TtransectView"; }

  TanalysisMap2* map = nullptr;
  std::vector<xyzaRec> xyzList;
  Tdlist dList;
  std::unique_ptr<Tbm24> bm, topbm;
  int32_t margin = 0;
  double slopeLength = 0;
  double zMagnify = 1;
  double minz = 0, maxz = 0;
  double z0 = 0;
  double step = 0;
  double mp = 0;
  double maxSlope = 0, maxSlopeD = 0;
  double minzD = 0, maxzD = 0;
  TNotifyEvent onVertex;

  void RefreshProfile();
  void redraw();
  void doRedraw(Tbm24& target);
  void refresh();
  void paint(TCanvas& canvas) override;
  void doResize();
  void doClick();
  // the sample spacing: the analysis view's metres per pixel
  double spacing() const;
  // the plan length of the chart: (samples − 1) × spacing
  double planLength() const;

  // the exaggeration and the base altitude from the project
  void readSettings();
  // the map's engine, and its project database (null when none is bound)
  Tanalysis* engine() const;
  TliteDB* db() const;
  void setZMagnify(double value);
  void setZ0(double value);

  // ---- the side menu's file actions; each answers whether it did what was asked
  // the first line (or every point object, asPoints) of a drawing file or shapefile becomes
  // the route; "line not found" when there is none. Without profile the caller recomputes the
  // profile itself (after the map has drawn the new route, which may replace it)
  bool loadRoute(const std::string& filename, bool fromPoints, bool profile = true);
  bool saveRoute(const std::string& filename, bool asPoints);
  // the profile in a section plane: distance along the route across, height up
  bool saveTransect(const std::string& filename, bool asPolygon);
  // the chart 2400 pixels wide
  bool saveChartImage(const std::string& filename);
};
