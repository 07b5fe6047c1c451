// The map view with its tool dispatcher over a blank static woodland; the dispatcher's change
// list reaches the woodland as the map page would pass it.
#pragma once
#include "mapview/s3_arc.h"
#include "mapview/s3_events.h"
#include "mapview_fixture.h"
#include "platform/p_strings.h"
#include "project/s3_woodland.h"
#include "vector/r_Dra.h"

class ToolsTest : public MapViewTest {
protected:
  void SetUp() override {
    MapViewTest::SetUp();
    makeTreeMan();
    profiles = std::make_unique<TtreeProfiles>(*settingsDb);
    projectDb = std::make_unique<TliteDB>();
    projectDb->setfile(file("project.db"));
    projectDb->createSettingsTable();
    woodland = std::make_unique<Twoodland>(projectDb.get());
    woodland->blankProject(true);
    events = std::make_unique<Ts3Events>(panel.get());
    events->setG(woodland->fg);
    events->setDb(projectDb.get());
    events->onLiveChanged = [this](TObject* s) {
      ++liveChanges;
      if (auto* list = dynamic_cast<TgobChangeList*>(s)) woodland->doChange(*list);
    };
    panel->redraw();
  }
  void TearDown() override {
    Application.onException = nullptr;
    events.reset();
    woodland.reset();
    projectDb.reset();
    MapViewTest::TearDown();
  }
  // a pixel of the view as world metres, and back
  xyrec worldOf(TPoint p) { return world(p.x, p.y); }
  TPoint pixelOf(double x, double y) {
    int32_t xi = 0, yi = 0;
    view().screenXY(x, y, xi, yi);
    return TPoint{xi, yi};
  }
  // waits until the pending delayed snap has fired
  bool snapSettled() {
    return waitFor([] { return snapping::delayedSnap == nullptr; });
  }
  // a compartment over the ring, added as the polygon tool adds one
  int addCompartment(const Txyvalues& ring) {
    const int k = woodland->fg->add(obPolygon, TpolyXyValues{ring});
    TgobChangeList list;
    TgobChange& c = list.getItem(list.add());
    c.changeType = gcNew;
    c.implemented = true;
    c.index = k;
    c.newXY = TpolyXyValues{ring};
    woodland->doChange(list);
    return k;
  }
  // failures that reach the event loop are kept as the place the program's exception report
  // names: the procedure stack and the last step mark; the report then clears the stack
  void catchFailures() {
    Application.onException = [this](const std::exception&) {
      failures.push_back(os->getProc() + "." + os->err);
      os->procnames->clear();
    };
  }
  int openProcedures() const { return os->procnames->count(); }
  TpolyTool& poly() { return *events->polyTool; }
  TarcTool& arc() { return *events->arcTool; }

  std::unique_ptr<TliteDB> projectDb;
  std::unique_ptr<Twoodland> woodland;
  std::unique_ptr<Ts3Events> events;
  int liveChanges = 0;
  std::vector<std::string> failures;
};
