// A project database with a woodland, the sample species, and small polygons.
#pragma once
#include "geometry/r_base_random.h"
#include "geometry/r_base_view.h"
#include "project/s3_woodland.h"
#include "project_fixture.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_settings.h"
#include "vector/r_Dra.h"

#include <cmath>

class WoodlandTest : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    makeTreeMan();
    profiles = std::make_unique<TtreeProfiles>(*settingsDb);
    project = std::make_unique<TliteDB>();
    project->setfile(file("project.db"));
    project->createSettingsTable();
  }
  void TearDown() override {
    woodland.reset();
    project.reset();
    ProjectTest::TearDown();
  }

  // a closed axis-aligned square ring
  static Txyvalues square(double x0, double y0, double side) {
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}};
  }

  // the woodland of a blank project of its type
  Twoodland& blank(bool temporal) {
    woodland = std::make_unique<Twoodland>(project.get());
    woodland->blankProject(!temporal);
    return *woodland;
  }

  // a temporal compartment over the rings with an events string, replayed for a year
  Tcompartment& temporalCompartment(const TpolyXyValues& rings, const std::string& events, int year) {
    Twoodland& w = woodland ? *woodland : blank(true);
    int i = w.add("c" + std::to_string(w.getCount()), rings);
    Tcompartment& c = *w.getComp(i);
    c.setEventDef(events);
    c.updateGob();
    w.setYear(year);
    return c;
  }

  // the absolute shoelace area of every ring, holes taken off
  static double shoelace(const TpolyXyValues& rings) {
    double total = 0;
    for (size_t r = 0; r < rings.size(); ++r) {
      double s = 0;
      const Txyvalues& ring = rings[r];
      for (size_t i = 0; i + 1 < ring.size(); ++i) s += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
      total += (r == 0 ? 1 : -1) * std::fabs(s) / 2;
    }
    return total;
  }

  // even-odd over every ring
  static bool inside(const TpolyXyValues& rings, double x, double y) {
    bool in = false;
    for (const Txyvalues& ring : rings)
      for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const xyrec &p = ring[i], &q = ring[i + 1];
        if ((p.y > y) != (q.y > y) && x < p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y)) in = !in;
      }
    return in;
  }

  // a view of width × height pixels with its own bitmap, centred on a point
  struct MapView {
    Tview v;
    Tbm24 bm;
    MapView(int width, int height, double cx, double cy, double mp) {
      bm.setsize(width, height);
      bm.fillWhite();
      v.box = TRect{0, 0, width, height};
      v.centrex = cx;
      v.centrey = cy;
      v.setmp(mp);
      v.fbm24 = &bm;
    }
  };

  std::unique_ptr<TliteDB> project;
  std::unique_ptr<Twoodland> woodland;
};
