// Exports one dataset of a terrain database as zipped ASCII grid tiles and times the
// program's hill shading of the dataset's square at one pixel a cell, one quad a cell (no
// contours, no tints), for comparison with other shaders over the exported tiles.
//
//   terrain_hillshade <terrain database> <dataset> <output zip>
//
// Prints the names of the tiles in the zip, one a line as "tile <name>", then "quad_m <quad
// size>" and "shade_ms <median of three drawings>".
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  lendToServices();
  if (argc < 4) {
    std::fprintf(stderr, "usage: terrain_hillshade <terrain database> <dataset> <output zip>\n");
    return 2;
  }
  const std::string file = argv[1], dataset = argv[2], zip = argv[3];
  suppressCursors = true;
  os = std::make_unique<Tos>();
  int status = 0;
  {
    TterDbEdit edit(file);
    edit.showProgress = false;
    TterGroup* group = nullptr;
    for (int i = 0; i < edit.count(); ++i)
      if (edit.getItem(i)->name == dataset) group = edit.getItem(i);
    if (!group) {
      std::fprintf(stderr, "terrain_hillshade: no dataset %s in %s\n", dataset.c_str(), file.c_str());
      status = 1;
    } else {
      edit.saveAs(dataset, zip, 154);
      TSQLiteStmt st = edit.db->start("SELECT `id` FROM " + quoteName(dataset + "_index") + " ORDER BY `id`");
      while (st && edit.db->getnext(st)) std::printf("tile %d.asc\n", edit.db->getint(st, 0));
      if (st) edit.db->finish(st);
      const double x1 = group->x1, y1 = group->y1, cell = group->cellsize;
      const int width = static_cast<int>(std::lround((group->x2 - x1) / cell)),
                height = static_cast<int>(std::lround((group->y2 - y1) / cell));
      // the dataset alone in a database of its own, so that its cell sets the quads
      const std::string single = zip + ".terDb";
      std::remove(single.c_str());
      edit.saveAs(dataset, single, 221);
      edit.db.reset();
      TterLite2 model(single);
      model.logging = false;
      TterLiteDraw draw(&model);
      draw.logging = false;
      draw.withContours = false;
      Tbm24 bm;
      bm.setsize(width, height);
      Tview v;
      v.box = TRect{0, 0, width, height};
      v.setppmm(4);
      v.centrex = x1 + width * cell / 2;
      v.centrey = y1 + height * cell / 2;
      v.setscale(cell * 4000);   // a cell a pixel at 4 pixels a millimetre
      v.fbm24 = &bm;
      v.canvas = &bm.cv();
      std::vector<double> times;
      for (int round = 0; round < 3; ++round) {
        bm.fillWhite();
        auto t0 = std::chrono::steady_clock::now();
        draw.draw(v);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      }
      std::sort(times.begin(), times.end());
      std::printf("quad_m %g\n", draw.quad);
      std::printf("shade_ms %.1f\n", times[1]);
      std::remove(single.c_str());
    }
  }
  finalizeServices();
  return status;
}
