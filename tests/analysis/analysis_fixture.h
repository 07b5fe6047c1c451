// An analysis engine over a terrain made from an ASCII grid of a height function, and the
// map view whose area it analyses.
#pragma once
#include "../terrain3d/terrain_fixture.h"
#include "analysis/r_analysis.h"
#include "coords/r_ll.h"
#include "geometry/r_base_view.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

class AnalysisTest : public TerrainTest {
protected:
  void TearDown() override {
    anl.reset();
    GBter.reset();
    TerrainTest::TearDown();
  }

  // the terrain model over cols × rows nodes from (x0, y0), cell metres apart
  void makeTerrain(int cols, int rows, double x0, double y0, double cell,
                   const std::function<double(double x, double y)>& f) {
    GBter.reset();
    std::string name = "t" + std::to_string(++terrains) + ".asc";
    std::string db = "t" + std::to_string(terrains) + ".terDb";
    build(db, "grid", {writeAsc(name, cols, rows, x0, y0, cell, f)});
    GBter = std::make_unique<TterLite2>(file(db));
  }

  // a map view of w × h pixels at mp metres a pixel around (cx, cy), and the engine's grid on it
  void analyse(double cx, double cy, int w, int h, double mp) {
    mapView.box = TRect{0, 0, w, h};
    mapView.centrex = cx;
    mapView.centrey = cy;
    mapView.setmp(mp);
    if (!anl) anl = std::make_unique<Tanalysis>();
    // the project's converter, as the page binds it
    anl->setLL(&ll);
    anl->setMapView(&mapView);
  }

  double gridZ(int c, int r) const { return anl->depth->getitemi(c, r) / 1000.0; }

  Tview mapView;
  TlatLong2 ll;
  std::unique_ptr<Tanalysis> anl;
  int terrains = 0;
};
