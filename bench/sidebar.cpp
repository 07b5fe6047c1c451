// Speed of the side bar: layout and repaint of a bar of 12 items, each with a side menu of
// 30 buttons, 1,000 times; and a quick menu of 200 entries built and painted 100 times beside
// the platform's own menu of 200 actions shown and painted. Windows are made off screen.
#include "controls/r_base_lender.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "platform/p_window.h"
#include "services/r_base.h"

#include <QApplication>
#include <QMenu>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
void BM_sideBarLayoutAndRepaint(benchmark::State& state) {
  TForm form;
  form.setBounds(0, 0, 400, 900);
  form.show();
  TsideBar bar(&form);
  bar.setBounds(0, 0, 300, 880);
  // This vector owns the panels, while the items get plain pointers. Being declared after the bar,
  // it is destroyed before it, which is why the bar is cleared explicitly at the end of the
  // function.
  std::vector<std::unique_ptr<Tsidemenu>> menus;
  for (int i = 0; i < 12; ++i) {
    TsideItem* it = bar.add("Item " + std::to_string(i), i);
    auto m = std::make_unique<Tsidemenu>(it);
    for (int b = 0; b < 30; ++b) m->add("Button " + std::to_string(b), b);
    // The height is asked for only once all 30 buttons are in, so that it can take them into
    // account.
    m->setBounds(0, 0, 299, m->naturalHeight());
    it->setPanel(m.get());
    menus.push_back(std::move(m));
  }
  int k = 0;
  for (auto _ : state) {
    for (int r = 0; r < 1000; ++r) {
      // The counter runs on across iterations: 1000 % 12 is 4, so the second iteration starts at
      // item 4. Each call asks for a different item from the one before.
      bar.open(k++ % 12);
      bar.repaint();
      bar.getSel()->repaint();
    }
  }
  bar.clear();
}
BENCHMARK(BM_sideBarLayoutAndRepaint)->Unit(benchmark::kMillisecond);

void BM_quickMenu200(benchmark::State& state) {
  TForm form;
  form.setBounds(0, 0, 800, 4000);
  form.show();
  // The form is a local of this function, so the pointer is taken back after the loop, before the
  // form goes out of scope.
  Application.setMainForm(&form);
  TQVcontrol opener(&form);
  opener.setBounds(0, 0, 100, 20);
  // The entry tree is built once, outside the timing; what is timed is making, showing, painting
  // and destroying the menu over it.
  TmenuItem3 root;
  for (int i = 0; i < 200; ++i) root.add("Entry " + std::to_string(i), i + 1);
  for (auto _ : state) {
    for (int r = 0; r < 100; ++r) {
      TquickMenu m(&opener, &root);
      m.show();
      m.repaint();
      for (Tquickmenuitem* e : m.a) e->repaint();
    }
  }
  Application.setMainForm(nullptr);
}
BENCHMARK(BM_quickMenu200)->Unit(benchmark::kMillisecond);

void BM_platformMenu200(benchmark::State& state) {
  for (auto _ : state) {
    for (int r = 0; r < 100; ++r) {
      QMenu m;
      // Unlike the quick menu's entries, the 200 actions are created anew in every round and so
      // count in the time.
      for (int i = 0; i < 200; ++i) m.addAction(QString("Entry %1").arg(i + 1));
      // popup returns at once, where exec would wait for a choice; the repaint then paints without
      // waiting for the event loop.
      m.popup(QPoint(0, 0));
      m.repaint();
      m.hide();
    }
  }
}
BENCHMARK(BM_platformMenu200)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt chooses its platform plugin when the application object is made, so the variable has to be
  // set before this call. The 0 passed to setenv keeps a value the caller has already set.
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  finalizeServices();
  Application.finalize();
  return 0;
}
