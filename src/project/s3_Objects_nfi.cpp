/*
 * Paints inventory woodland polygons into a view's bitmap as a see-through hatch in species
 * colours. Draw picks a colour for a polygon, turns it to screen points and has the region object
 * call doPixel over the area, then over the outline. doPixel is not told which polygon it serves,
 * so Draw must leave view, pendingC and isHidden in the members first. identityAt decides which
 * pixels may be touched.
 */
#include "project/s3_Objects_nfi.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "project/s3_nfi.h"
#include "project/s3_project_layers.h"
#include "project/s3_treebase.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_rgnBase.h"
#include "vector/r_Dra.h"

namespace {
constexpr Tbgr grey{128, 128, 128};
}

TnatForest::TnatForest() : rgn(std::make_unique<Trgn>()) { opacity = 35; }

TnatForest::~TnatForest() = default;

std::string TnatForest::getOption(const std::string& key) const {
  if (key == "opacity") return std::to_string(opacity);
  if (key == "want all") return wantAll ? "yes" : "no";
  if (key == "all") return "opacity=" + getOption("opacity") + ",want all=" + getOption("want all");
  return "";
}

void TnatForest::setOption(const std::string& key, const std::string& value) {
  if (key == "opacity") {
    int32_t v = 0;
    // Text that is no number sets 0, which tints nothing; the grey hatch lines and outlines stay.
    opacity = Tos::StrToInt(value, v) ? v : 0;
  } else if (key == "want all") {
    wantAll = value == "yes";
  }
}

int32_t TnatForest::identityAt(int32_t x, int32_t y) const {
  // a turned map has no identity bitmap in its frame: all of every drawn polygon is hatched
  if (view->rotation != 0) return 1000001;
  // -1 lies outside the range doPixel accepts, so without a layer nothing is drawn.
  if (!layer || !layer->featureLayers) return -1;
  return layer->featureLayers->getIdI(x, y);
}

void TnatForest::doPixel(Trgn* sender, bool outline) {
  const int32_t x = sender->pendingx, y = sender->pendingy;
  Tbm24& bm = *view->fbm24;
  if (x < 0 || y < 0 || x >= bm.width() || y >= bm.height()) return;
  const int32_t id = identityAt(x, y);
  if (id < 1000000 || id > 1999999) return;
  if (outline) {
    bm.setPixel(x, y, grey);
    return;
  }
  // Columns repeat in fours: even x keeps the map, x = 1, 5, 9 is grey, and x = 3, 7, 11 takes the
  // colour.
  if (x % 2 == 0) return;
  if (x % 4 == 1) {
    bm.setPixel(x, y, grey);
    return;
  }
  // Hidden polygons alternate in pairs of rows: y = 0 and 1 are grey, 2 and 3 coloured.
  if (isHidden && (y / 2) % 2 == 0) {
    bm.setPixel(x, y, grey);
    return;
  }
  Tbgr c;
  bm.getPixel(x, y, c);
  if (opacity >= 100) {
    c = pendingC;
  } else {
    // a negative opacity (from a hand-edited options text) tints nothing rather than wrapping
    // the channels round
    const double o = std::max(0, opacity) / 100.0;
    // At opacity 35 an old channel of 100 under a new 200 becomes 100 + 100 * 0.35 = 135.
    auto mix = [o](uint8_t old, uint8_t now) { return static_cast<uint8_t>(roundEven(old + (now - old) * o)); };
    c = Tbgr{mix(c.blue, pendingC.blue), mix(c.green, pendingC.green), mix(c.red, pendingC.red)};
  }
  bm.setPixel(x, y, c);
}

void TnatForest::Draw(Tview& v) {
  setproc("Draw");
  view = &v;
  if (!nfi || !nfi->valid() || !v.fbm24 || nfi->keptG().getcount() == 0) {
    setproc("");
    return;
  }
  TgobArray& g = nfi->keptG();
  const bool forIds = layer && layer->featureLayers && layer->featureLayers->wantIds;
  Tpoints a;
  TiList parts;
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob* ob = g.getItem(i);
    if (!ob) continue;
    int32_t species = 0, propagation = 0;
    double spacing = 0, height = 0;
    const bool ok = nfi->getTree(*ob, species, height, spacing, propagation);
    bool draw = false;
    if (wantAll || (ok && nfi->isWoodland)) {
      pendingC = species == 0 ? Tbgr{192, 192, 192} : bgr(treeMan ? treeMan->TreeCodeColour(species) : 0x808080);
      draw = true;
    } else if (!ok && nfi->isWoodland && ob->state == 128 && forIds) {
      isHidden = true;
      pendingC = Tbgr{160, 160, 160};
      draw = true;
    }
    if (draw && v.screenXY(ob->xy, a, parts)) {
      rgn->setClip(&v.box);
      rgn->polygonRgn(a, parts);
      rgn->execute([this](Trgn* r) { doPixel(r, false); });
      // The outline follows the fill so that its grey replaces the hatch along the edge.
      rgn->polyLine(a, parts);
      rgn->execute([this](Trgn* r) { doPixel(r, true); });
    }
    isHidden = false;
  }
  setproc("");
}
