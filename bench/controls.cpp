// Speed of the program's own list and combo boxes beside the platform's list widget: 10,000
// items filled with ids, 1,000 selections by id and 100 repaints; and one paint of 200
// buttons; 1,000 drag moves over the sliders and 1,000 month steps of the pop-up calendar
// beside the platform's slider and calendar given the same input. Windows are made off screen.
#include "controls/r_base_lender.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_date.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_slider.h"
#include "services/r_date.h"
#include "platform/p_window.h"
#include "services/r_base.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QListWidget>
#include <QMouseEvent>
#include <QSlider>

#include <benchmark/benchmark.h>

#include <QStyle>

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

constexpr int moves = 1000;
// the x of move k: back and forth over a 300-pixel bar
int moveX(int k) { return 2 + (k * 7) % 296; }

// a press on the bar, 1,000 moves with the button held (each moving the value, firing the
// change event and repainting) and the release
template <class Slider>
void dragOurs(benchmark::State& state, Slider& s, int y, int& changes) {
  for (auto _ : state) {
    Application.simulateMouse(WM_LBUTTONDOWN, s.clientToScreen(TPoint{moveX(0), y}), MK_LBUTTON);
    Application.processMessages();
    for (int k = 1; k <= moves; ++k) {
      Application.simulateMouse(WM_MOUSEMOVE, s.clientToScreen(TPoint{moveX(k), y}), MK_LBUTTON);
      Application.processMessages();
      s.repaint();
    }
    Application.simulateMouse(WM_LBUTTONUP, s.clientToScreen(TPoint{moveX(moves), y}));
    Application.processMessages();
  }
  benchmark::DoNotOptimize(changes);
  state.counters["changes"] = changes;
}

void BM_drag_Tslider(benchmark::State& state) {
  TForm form;
  form.setBounds(0, 0, 400, 100);
  form.show();
  Tslider s(&form);
  s.setBounds(0, 0, 350, 18);   // a 300-pixel bar beside the entry box
  int changes = 0;
  s.onChange = [&](TObject*) { ++changes; };
  Application.processMessages();
  form.setFocus();   // with the entry box focused the bar previews instead of dragging
  dragOurs(state, s, 9, changes);
}
BENCHMARK(BM_drag_Tslider)->Unit(benchmark::kMillisecond);

void BM_drag_TsliderLite2(benchmark::State& state) {
  TForm form;
  form.setBounds(0, 0, 400, 100);
  form.show();
  TsliderLite2 s(&form);
  s.setBounds(0, 0, 304, 30);
  int changes = 0;
  s.onTracking = [&](TObject*) { ++changes; };
  Application.processMessages();
  // the pointer comes onto the bar before it is pressed, as a hand brings it: the bar takes
  // the press as the start of a drag only where the pointer was last seen over it
  Application.simulateMouse(WM_MOUSEMOVE, s.clientToScreen(TPoint{moveX(0), 25}));
  Application.processMessages();
  dragOurs(state, s, 25, changes);
}
BENCHMARK(BM_drag_TsliderLite2)->Unit(benchmark::kMillisecond);

void BM_drag_QSlider(benchmark::State& state) {
  QSlider s(Qt::Horizontal);
  s.setRange(0, 1000);
  s.resize(300, 18);
  s.show();
  int changes = 0;
  QObject::connect(&s, &QSlider::valueChanged, [&](int) { ++changes; });
  auto send = [&](QEvent::Type t, int x, Qt::MouseButton b, Qt::MouseButtons held) {
    QPointF p(x, 9);
    QMouseEvent e(t, p, s.mapToGlobal(p), b, held, Qt::NoModifier);
    QApplication::sendEvent(&s, &e);
  };
  for (auto _ : state) {
    // the handle follows the pointer from a press on it
    s.setValue(0);
    send(QEvent::MouseButtonPress, s.style()->pixelMetric(QStyle::PM_SliderLength) / 2, Qt::LeftButton,
         Qt::LeftButton);
    for (int k = 1; k <= moves; ++k) {
      send(QEvent::MouseMove, moveX(k), Qt::NoButton, Qt::LeftButton);
      s.repaint();
    }
    send(QEvent::MouseButtonRelease, moveX(moves), Qt::LeftButton, Qt::NoButton);
  }
  state.counters["changes"] = changes;
}
BENCHMARK(BM_drag_QSlider)->Unit(benchmark::kMillisecond);

void BM_monthSteps_Tpickdate2(benchmark::State& state) {
  Tpickdate2 p;
  p.setDate(dateman->EncodeDateTime(2025, 1, 31, 12, 0, 0));
  p.show();
  for (auto _ : state)
    for (int k = 0; k < moves; ++k) {
      p.stepMonth(k % 200 < 100 ? 1 : -1);
      p.repaint();
    }
  p.hide();
  benchmark::DoNotOptimize(p.getDate());
}
BENCHMARK(BM_monthSteps_Tpickdate2)->Unit(benchmark::kMillisecond);

void BM_monthSteps_QCalendarWidget(benchmark::State& state) {
  QCalendarWidget c;
  c.setSelectedDate(QDate(2025, 1, 31));
  c.show();
  for (auto _ : state)
    for (int k = 0; k < moves; ++k) {
      if (k % 200 < 100)
        c.showNextMonth();
      else
        c.showPreviousMonth();
      c.repaint();
    }
  benchmark::DoNotOptimize(c.monthShown());
}
BENCHMARK(BM_monthSteps_QCalendarWidget)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  lendToServices();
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
