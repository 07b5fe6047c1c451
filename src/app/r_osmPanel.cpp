#include "app/r_osmPanel.h"

#include "basemap/r_download.h"
#include "basemap/r_tileFetch.h"
#include "coords/r_ll.h"
#include "geometry/r_base_view.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"

#include <algorithm>

TosmPanel::TosmPanel(TWinControl* owner, TlatLong2* converter) : TQVcontrol(owner), LL(converter) {
  bm = std::make_unique<Tbm24>();
  fview = std::make_unique<Tview>();
  fview->fbm24 = bm.get();
  fview->canvas = &bm->cv();
  fview->centrex = 150000;
  fview->centrey = 700000;
  fview->setscale(500000);
  wt = webTilesMan().OSMmap();
  onResize = [this](TWinControl*) { doResize(); };
  tileListener_ = addTileListener([this] { redraw(); });
}

TosmPanel::~TosmPanel() { removeTileListener(tileListener_); }

void TosmPanel::doResize() {
  // a panel of no size has no bitmap to draw into
  if (width() <= 0 || height() <= 0) return;
  bm->setsize(width(), height());
  fview->box = TRect{0, 0, width(), height()};
  redraw();
}

void TosmPanel::redraw() {
  if (bm->width() <= 0 || bm->height() <= 0) return;
  fview->box = TRect{0, 0, bm->width(), bm->height()};
  fview->fbm24 = bm.get();
  fview->canvas = &bm->cv();
  // blank first: where no tile is drawn (none fetched yet, or none to be had) the drawing over
  // the tiles would otherwise go again over the last one, its shading deepening at each redraw
  bm->fillWhite();
  if (wt && LL) {
    // a failure of the tile source (a damaged cache) leaves the map without tiles: raised out
    // of a redraw that a paint or a fetched tile started, it would end the program
    try {
      wt->Draw(*fview, *LL);
    } catch (const std::exception& e) {
      log(std::string("tiles not drawn: ") + e.what());
    }
  }
  if (onDraw) onDraw(*fview);
  invalidate();
}

void TosmPanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  if (bm->width() > 0) bm->Draw(canvas);
}

void TosmPanel::ZoomTo(double minx, double miny, double maxx, double maxy) {
  // over a panel of no size the scale would divide by 0
  if (width() <= 0 || height() <= 0) return;
  fview->centrex = (minx + maxx) / 2;
  fview->centrey = (miny + maxy) / 2;
  const double perMetre = fview->ppmm() * 1000;
  const double byHeight = (maxy - miny) / (height() / perMetre);
  const double byWidth = (maxx - minx) / (width() / perMetre);
  fview->setscale(std::max(byHeight, byWidth));
  redraw();
}
