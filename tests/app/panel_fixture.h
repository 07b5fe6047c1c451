// The Map tab's side panels driven through the page of a started program over a woodland of
// the test's own.
#pragma once
#include "app/s3_mapPage.h"
#include "app_fixture.h"
#include "project/s3_project_layers.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <functional>
#include <memory>

class PanelTest : public AppTest {
protected:
  void SetUp() override {
    // a tree manager left by an earlier test reads a settings database that is gone
    treeMan.reset();
    AppTest::SetUp();
    writePathsList("terrain=" + sampleTerrain() + "\r\n");
    ASSERT_TRUE(start());
    openWindow();
  }
  void TearDown() override {
    answer.reset();
    form.reset();
    // the tree manager reads the settings database of this test's start
    treeMan.reset();
    AppTest::TearDown();
  }
  TmapPage& page() { return *form->mapPage; }
  Twoodland& woodland() { return *form->project->woodland.get(); }
  // a blank woodland of its type, bound to the page
  Twoodland& blank(bool temporal) {
    woodland().blankProject(!temporal);
    page().setProject(form->project.get());
    return woodland();
  }
  static TpolyXyValues square(double x0, double y0, double side) {
    return {{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}}};
  }
  // the next modal form of type T, once it shows, is handed to act
  template <class T>
  void answerNext(std::function<void(T&)> act) {
    answer = std::make_unique<TTimer>();
    answer->setInterval(30);
    answer->onTimer = [act](TTimer* t) {
      auto* f = dynamic_cast<T*>(Application.modalForm());
      if (!f) return;
      t->setEnabled(false);
      act(*f);
    };
    answer->setEnabled(true);
  }
  std::unique_ptr<TTimer> answer;
};
