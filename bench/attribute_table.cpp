// The attribute table panel over 1,000,000 drawn objects, off screen: the first full redraw
// after the list is handed over, 100 page scrolls, a numeric sort of an attribute column and
// the statistics of that column, both as the header commands run them.
#include "controls/r_base_lender.h"
#include "platform/p_window.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "storage/r_sqlite.h"
#include "tables/r_Table2.h"
#include "tables/r_dataBase.h"
#include "tables/r_dataTable.h"
#include "vector/r_Dra.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {
// SILVANTA_BENCH_OBJECTS sets a smaller list for a quick run
int objectCount() {
  // A value that is not a number reads as 0 here and gives an empty list.
  const char* n = std::getenv("SILVANTA_BENCH_OBJECTS");
  return n ? std::atoi(n) : 1000000;
}

// Filled on the first call and kept for the process. The benchmarks share the one list, and each
// calls this before its loop, so building it is not timed.
TgobArray& woodland() {
  static std::unique_ptr<TgobArray> g;
  if (!g) {
    g = std::make_unique<TgobArray>();
    g->addColumn("species", "", ftString);
    g->addColumn("stems", "0", ftInteger);
    const char* names[] = {"oak", "ash", "birch", "pine", "larch"};
    for (int i = 0, n = objectCount(); i < n; ++i) {
      // Rows of 1000 triangles, 20 apart: object 2503 starts at x = 400000 + 503 * 20 = 410060, y
      // = 200000 + 2 * 20 = 200040.
      double x = 400000 + (i % 1000) * 20.0, y = 200000 + (i / 1000) * 20.0;
      Tgob& o = *g->getItem(g->add(obPolygon, TpolyXyValues{Txyvalues{{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y}}}));
      o.setcol(0, names[(i * 7) % 5]);
      o.setcol(1, std::to_string((i * 7919) % 1000));
      o.fid = "C" + std::to_string(i);
    }
  }
  return *g;
}

struct Scene {
  TForm form;
  std::unique_ptr<TdataTable> panel;
  Scene() {
    form.setBounds(0, 0, 1000, 700);
    form.show();
    Application.setMainForm(&form);
    panel = std::make_unique<TdataTable>(&form);
    panel->setBounds(0, 0, 1000, 700);
  }
  // The panel goes first, while the form it was built on still exists; the application then lets
  // go of the form before the member itself is destroyed.
  ~Scene() {
    panel.reset();
    Application.setMainForm(nullptr);
  }
  int stems() const {
    for (int i = 0; i < panel->visibleColumns()->count(); ++i)
      if (panel->visibleColumns()->getitem(i)->name == "stems") return i;
    return -1;
  }
  // Fills the grid's pending fields by hand, so that doCommand runs without a menu or a mouse. col
  // counts the visible columns, as stems() does.
  void command(int code, int col) {
    TQVgrid* g = panel->grid();
    g->pendingCommand = code;
    g->pendingCommandCol = col;
    g->pendingGridCol = g->col(col);
    g->pendingBox = TRect{100, 100, 180, 150};
    panel->doCommand(g);
  }
};

void BM_firstRedraw(benchmark::State& state) {
  TgobArray& g = woodland();
  Scene s;
  for (auto _ : state) {
    // No redraw is called for: the time is that of setg itself, with the same list handed over in
    // each pass.
    s.panel->setg(&g);
    benchmark::DoNotOptimize(s.panel->grid()->cellRequests);
  }
}
BENCHMARK(BM_firstRedraw)->Unit(benchmark::kMillisecond);

void BM_pageScrolls100(benchmark::State& state) {
  TgobArray& g = woodland();
  Scene s;
  s.panel->setg(&g);
  TQVgrid* grid = s.panel->grid();
  int page = grid->bm.height() / grid->rowHt;
  for (auto _ : state) {
    // Back to the top, so that each pass draws the same hundred pages instead of running on down
    // the list.
    grid->toprow = 0;
    for (int k = 0; k < 100; ++k) {
      grid->toprow += page;
      grid->redraw();
    }
  }
}
BENCHMARK(BM_pageScrolls100)->Unit(benchmark::kMillisecond);

void BM_numericSort(benchmark::State& state) {
  TgobArray& g = woodland();
  Scene s;
  s.panel->setg(&g);
  int col = s.stems();
  for (auto _ : state) {
    s.command(cmdSortAscending, col);
    // The clock stands still while the filter is cleared and everything selected again, so only
    // the sort command is measured.
    state.PauseTiming();
    s.panel->filter()->clearFilterAndSelectAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_numericSort)->Unit(benchmark::kMillisecond);

void BM_statistics(benchmark::State& state) {
  TgobArray& g = woodland();
  Scene s;
  s.panel->setg(&g);
  int col = s.stems();
  // the report opens as a pop-up: closed as soon as it shows
  TTimer closer;
  // A modal report would hold up command() until someone closed it. The timer fires inside the
  // report's own event loop, and the modal() test leaves the main form alone.
  closer.setInterval(1);
  closer.onTimer = [](TTimer*) {
    if (auto* f = dynamic_cast<TForm*>(Application.activeForm()); f && f->modal()) f->modalResult = TModalResult::mrOk;
  };
  closer.setEnabled(true);
  for (auto _ : state) s.command(cmdStatistics, col);
}
BENCHMARK(BM_statistics)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt picks its platform in this call, so the variable has to be set before it; a value already
  // in the environment is kept.
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  finalizeServices();
  Application.finalize();
  return 0;
}
