// Speed of the orthographic block and the turbines: a block redraw at 1500 × 1000 of a
// 50 × 50-cell grid of hilly terrain draped with a map image, beside the toolkit's painter
// filling the same triangles with the same image as a smooth texture (its reference) and
// the platform canvas's plain polygon fill of them (flat colour, no image, no depth); one rotor frame of 50 turbines in a 1500 × 500 panorama (the rotor tick is
// 50 ms); and the writing of a 40-frame 800 × 400 animated GIF of the block.
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_3dCoord.h"
#include "terrain3d/r_Gif.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_orthoView2.h"
#include "terrain3d/r_trans.h"
#include "terrain3d/r_windBase.h"
#include "vector/r_Dra.h"
#include "scratch_folder.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

namespace {

std::string folder() { return scratchFolder("wind"); }

double hills(double x, double y) {
  return 150 + 60 * std::sin((x - 300000) / 700) * std::cos((y - 700000) / 900) + 0.02 * (x - 300000);
}

// a terrain database of rolling hills over the block, made once
void makeTerrain() {
  if (GBter) return;
  std::string asc = folder() + "hills.asc";
  std::string s = "ncols 45\nnrows 45\nxllcenter 299900\nyllcenter 699900\ncellsize 50\nNODATA_value -9999\n";
  for (int r = 44; r >= 0; --r) {
    for (int c = 0; c < 45; ++c) s += (c ? " " : "") + Tos::DoubleToStrUK(3, hills(299900 + c * 50, 699900 + r * 50));
    s += "\n";
  }
  Tos::WriteTextFile(asc, s);
  {
    TterDbEdit e(folder() + "hills.terDb");
    e.showProgress = false;
    TStringList list;
    list.add(asc);
    e.add("hills", list);
  }
  GBter = std::make_unique<TterLite2>(folder() + "hills.terDb");
}

struct Block {
  Tbm24 map;
  Tview vw;
  TForm form;
  std::unique_ptr<TorthoView2> view;
  Block(int w, int h) {
    makeTerrain();
    map.setsize(500, 500);
    for (int32_t r = 0; r < 500; ++r)
      for (int32_t c = 0; c < 500; ++c)
        map.setPixel(c, r, Tbgr{static_cast<uint8_t>(c / 2), static_cast<uint8_t>(r / 2), static_cast<uint8_t>((c + r) % 256)});
    vw.centrex = 301000, vw.centrey = 701000;
    vw.box = TRect{0, 0, 500, 500};
    vw.setmp(4);
    vw.fbm24 = &map;
    view = std::make_unique<TorthoView2>(&form);
    view->setBounds(0, 0, w, h);
    view->doResize();
    view->setView(&vw);
    view->setEle(35);
  }
};

// argument 1: every pixel through the region's handler and the images' own reads (the
// plain path the direct walk is checked against), for the ratio of the two in one run
void BM_BlockRedraw1500x1000(benchmark::State& state) {
  Block b(1500, 1000);
  b.view->pixelByPixel = state.range(0) == 1;
  for (auto _ : state) b.view->redraw();
  state.counters["cells"] = (b.view->gridCols() - 1) * (b.view->gridRows() - 1);
  // the pixels the ground covers, to set beside the painter's
  int64_t covered = 0;
  for (int32_t y = 0; y < b.view->topBm->height(); ++y)
    for (int32_t x = 0; x < b.view->topBm->width(); ++x) {
      Tbgr c;
      b.view->topBm->getPixel(x, y, c);
      covered += !(c.blue == 255 && c.green == 255 && c.red == 255);
    }
  state.counters["pixels"] = static_cast<double>(covered);
}
BENCHMARK(BM_BlockRedraw1500x1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// the same triangles filled flat by the platform canvas, for the ratio
void BM_CanvasFillOfTheBlockTriangles(benchmark::State& state) {
  Block b(1500, 1000);
  double x1, y1, x2, y2;
  b.view->gridExtent(x1, y1, x2, y2);
  const double cell = b.view->cellSize(), mp = b.view->metresPerPixel();
  const int cols = b.view->gridCols(), rows = b.view->gridRows();
  std::vector<TPoint> nodes(static_cast<size_t>(cols) * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      double x = x1 + c * cell, y = y1 + r * cell, xd, yd, d;
      b.view->projection().screenXY(b.view->imageBox(), xd, yd, d, x, y, GBter->getZ(x, y), mp);
      nodes[static_cast<size_t>(r) * cols + c] = TPoint{int(std::lrint(xd)), int(std::lrint(yd))};
    }
  TDIBSection dib(1500, 1000);
  TCanvas& cv = dib.canvas();
  cv.pen.style = TPenStyle::psClear;
  for (auto _ : state) {
    int k = 0;
    for (int r = 0; r + 1 < rows; ++r)
      for (int c = 0; c + 1 < cols; ++c) {
        auto n = [&](int cc, int rr) { return nodes[static_cast<size_t>(rr) * cols + cc]; };
        TPoint t1[3] = {n(c, r), n(c, r + 1), n(c + 1, r + 1)};
        TPoint t2[3] = {n(c, r), n(c + 1, r + 1), n(c + 1, r)};
        cv.brush.color = static_cast<TColor>(++k * 97 & 0xFFFFFF);
        cv.polygon(t1, 3);
        cv.polygon(t2, 3);
      }
    benchmark::DoNotOptimize(dib.bits());
  }
}
BENCHMARK(BM_CanvasFillOfTheBlockTriangles)->Unit(benchmark::kMillisecond);

// The same work through the toolkit's painter: the block's ground triangles filled with the
// map image as a texture, sampled bilinearly (smooth transform), each through the affine map
// from the image's pixels to the screen that the block itself uses, into a white 1500 × 1000
// picture of the same format. The painter has no depth buffer: the triangles are drawn from
// the far row to the near one, which hides the same ground for this upright view.
void BM_PainterTexturedBlockTriangles(benchmark::State& state) {
  Block b(1500, 1000);
  double x1, y1, x2, y2;
  b.view->gridExtent(x1, y1, x2, y2);
  const double cell = b.view->cellSize(), mp = b.view->metresPerPixel();
  const int cols = b.view->gridCols(), rows = b.view->gridRows();
  std::vector<QPointF> screen(static_cast<size_t>(cols) * rows), image(screen.size());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      double x = x1 + c * cell, y = y1 + r * cell, xd, yd, d, mx, my;
      b.view->projection().screenXY(b.view->imageBox(), xd, yd, d, x, y, GBter->getZ(x, y), mp);
      b.vw.screenXYd(x, y, mx, my);
      screen[static_cast<size_t>(r) * cols + c] = QPointF(xd, yd);
      image[static_cast<size_t>(r) * cols + c] = QPointF(mx - b.vw.box.left, my - b.vw.box.top);
    }
  QImage texture(b.map.imageData(), b.map.width(), b.map.height(), b.map.rowLength(), QImage::Format_BGR888);
  std::vector<uint8_t> bits(static_cast<size_t>((1500 * 3 + 3) & ~3) * 1000);
  QImage target(bits.data(), 1500, 1000, (1500 * 3 + 3) & ~3, QImage::Format_BGR888);
  // the affine map taking the image's triangle to the screen's
  auto affine = [](const QPointF* from, const QPointF* to) {
    const double ax = from[1].x() - from[0].x(), ay = from[1].y() - from[0].y();
    const double bx = from[2].x() - from[0].x(), by = from[2].y() - from[0].y();
    const double det = ax * by - ay * bx;
    const double ux = to[1].x() - to[0].x(), uy = to[1].y() - to[0].y();
    const double vx = to[2].x() - to[0].x(), vy = to[2].y() - to[0].y();
    const double m11 = (ux * by - vx * ay) / det, m21 = (vx * ax - ux * bx) / det;
    const double m12 = (uy * by - vy * ay) / det, m22 = (vy * ax - uy * bx) / det;
    return QTransform(m11, m12, m21, m22, to[0].x() - m11 * from[0].x() - m21 * from[0].y(),
                      to[0].y() - m12 * from[0].x() - m22 * from[0].y());
  };
  int64_t triangles = 0;
  for (auto _ : state) {
    target.fill(Qt::white);
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setPen(Qt::NoPen);
    for (int r = rows - 2; r >= 0; --r)
      for (int c = 0; c + 1 < cols; ++c) {
        auto at = [&](int cc, int rr) { return static_cast<size_t>(rr) * cols + cc; };
        const size_t k[2][3] = {{at(c, r), at(c, r + 1), at(c + 1, r + 1)}, {at(c, r), at(c + 1, r + 1), at(c + 1, r)}};
        for (const auto& t : k) {
          const QPointF from[3] = {image[t[0]], image[t[1]], image[t[2]]};
          const QPointF to[3] = {screen[t[0]], screen[t[1]], screen[t[2]]};
          QBrush brush(texture);
          brush.setTransform(affine(from, to));
          p.setBrush(brush);
          p.drawPolygon(to, 3);
          ++triangles;
        }
      }
  }
  int64_t covered = 0;
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 1500; ++x) covered += target.pixel(x, y) != qRgb(255, 255, 255);
  state.counters["triangles"] = static_cast<double>(triangles) / state.iterations();
  state.counters["pixels"] = static_cast<double>(covered);
}
BENCHMARK(BM_PainterTexturedBlockTriangles)->Unit(benchmark::kMillisecond);

void BM_RotorFrame50Turbines1500x500(benchmark::State& state) {
  Tpanoramic2 cam;
  cam.setWid(1500);
  cam.setFov(60);
  cam.screenheight = 500;
  cam.obz = 60;
  TwindRender w;
  w.pixelsPerRadian = cam.pixelsPerDegree() * 57.29577951308232;
  w.onWantXY = [&](TObject*) {
    cam.screenXYd(w.pendingXd, w.pendingYd, w.pendingx, w.pendingy, w.pendingz);
    w.pendingxi = static_cast<int32_t>(std::lrint(w.pendingXd));
    w.pendingyi = static_cast<int32_t>(std::lrint(w.pendingYd));
    w.pendingD = std::hypot(w.pendingx, w.pendingy);
  };
  std::mt19937 rnd(3);
  std::uniform_real_distribution<double> across(-1500, 1500), ahead(2000, 5000);
  for (int i = 0; i < 50; ++i) {
    int k = w.g->add(obPoint, Txyvalues{xyrec{across(rnd), ahead(rnd)}});
    w.g->item(k)->setdata("height", "150");
    w.g->item(k)->setdata("apron", "30");
  }
  w.getRotors();
  w.setWindDirection(200);
  Tbm24 scene;
  scene.setsize(1500, 500);
  scene.fillAll(Tbgr{120, 160, 100});
  Tdepth8 depth;
  depth.setSize(1500, 500);
  depth.clear();
  w.DrawTowers(scene, depth);
  for (auto _ : state) w.DrawRotors(scene);
}
BENCHMARK(BM_RotorFrame50Turbines1500x500)->Unit(benchmark::kMillisecond);

void BM_Gif40Frames800x400(benchmark::State& state) {
  Block b(800, 400);
  for (int i = 0; i < 5; ++i) {
    int k = b.view->windfarm->add(obPoint, Txyvalues{xyrec{300600.0 + i * 200, 700400.0 + i * 150}});
    b.view->windfarm->item(k)->uid = static_cast<uint32_t>(i * 17);
    b.view->windfarm->item(k)->setdata("height", "150");
  }
  b.view->redraw();
  TanimatedGif gif;
  for (int i = 0; i < 40; ++i) {
    b.view->doTimer();
    gif.add(*b.view->topBm);
  }
  std::string path = folder() + "rotors.gif";
  for (auto _ : state) gif.savetofile(path);
}
BENCHMARK(BM_Gif40Frames800x400)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  GBter.reset();
  finalizeServices();
  Application.finalize();
  std::filesystem::remove_all(folder());
  return 0;
}
