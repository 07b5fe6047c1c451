// Speed of the program's own list and combo boxes beside the platform's list widget: 10,000
// items filled with ids, 1,000 selections by id and 100 repaints; and one paint of 200
// buttons. Windows are made off screen.
#include "controls/r_edit_button.h"
#include "controls/r_edit_list.h"
#include "platform/p_window.h"
#include "services/r_base.h"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {
constexpr int items = 10000, selections = 1000, repaints = 100;

int pick(int k) { return (k * 7919) % items; }

void BM_listBox(benchmark::State& state) {
  TForm form;
  form.setBounds(0, 0, 400, 600);
  form.show();
  for (auto _ : state) {
    TlistBox l(&form);
    l.setBounds(0, 0, 300, 500);
    for (int i = 0; i < items; ++i) l.add("Item " + std::to_string(i), i);
    for (int k = 0; k < selections; ++k) l.setItemID(pick(k));
    for (int r = 0; r < repaints; ++r) l.repaint();
    benchmark::DoNotOptimize(l.itemId());
  }
}
BENCHMARK(BM_listBox)->Unit(benchmark::kMillisecond);

void BM_comboBox(benchmark::State& state) {
  TForm form;
  form.setBounds(0, 0, 400, 600);
  form.show();
  for (auto _ : state) {
    TcomboBox c(&form);
    c.setBounds(0, 0, 300, 22);
    for (int i = 0; i < items; ++i) c.add("Item " + std::to_string(i), i);
    for (int k = 0; k < selections; ++k) c.setselid(pick(k));
    for (int r = 0; r < repaints; ++r) c.repaint();
    benchmark::DoNotOptimize(c.itemId());
  }
}
BENCHMARK(BM_comboBox)->Unit(benchmark::kMillisecond);

// the platform's list widget, filled, selected by id and painted the same way
void BM_QListWidget(benchmark::State& state) {
  for (auto _ : state) {
    QListWidget w;
    w.resize(300, 500);
    w.show();
    for (int i = 0; i < items; ++i) {
      auto* it = new QListWidgetItem(QString("Item %1").arg(i));
      it->setData(Qt::UserRole, i);
      w.addItem(it);
    }
    for (int k = 0; k < selections; ++k) {
      int id = pick(k);
      for (int row = 0; row < w.count(); ++row)
        if (w.item(row)->data(Qt::UserRole).toInt() == id) {
          w.setCurrentRow(row);
          break;
        }
    }
    for (int r = 0; r < repaints; ++r) w.repaint();
    benchmark::DoNotOptimize(w.currentRow());
  }
}
BENCHMARK(BM_QListWidget)->Unit(benchmark::kMillisecond);

void BM_200buttons(benchmark::State& state) {
  TForm form;
  form.setBounds(0, 0, 1000, 600);
  form.show();
  std::vector<std::unique_ptr<TQVbutton>> buttons;
  for (int i = 0; i < 200; ++i) {
    auto b = std::make_unique<TQVbutton>(&form);
    b->setBounds((i % 10) * 100, (i / 10) * 28, 96, 24);
    b->setCaption("Button " + std::to_string(i));
    buttons.push_back(std::move(b));
  }
  Application.processMessages();
  for (auto _ : state) form.repaint();
}
BENCHMARK(BM_200buttons)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  finalizeServices();
  Application.finalize();
  return 0;
}
