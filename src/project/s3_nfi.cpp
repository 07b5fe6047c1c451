/*
 * Turns a shape file of woodland polygons, with an optional one of roads, into tree data and
 * polygons to pick. setname opens the file, read loads an extent, and the loaded polygons are
 * copied by keepG into the list that hit searches, or by keep into a separate list of those in
 * view. getTree classifies a polygon and leaves styleNumber and z on it for getColour and
 * getHeight, so it must run before them; records in alternate take precedence by id. TpolyTest
 * stands apart and answers point tests from a painted bitmap.
 */
#include "project/s3_nfi.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "project/s3_treebase.h"
#include "raster/r_BitBase.h"
#include "terrain3d/r_fov.h"
#include "terrain3d/r_rgnBase.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<Tnfi> nfi;

void openForestInventory(const std::string& inventoryFile, const std::string& roadsFile) {
  const bool any = Tos::FileExists(inventoryFile) || Tos::FileExists(roadsFile);
  if (!nfi && !any) return;
  if (!nfi) nfi = std::make_unique<Tnfi>();
  nfi->setname(inventoryFile);
  // opening the inventory closes the roads: they are opened after it
  nfi->setroads(roadsFile);
}

namespace {
// texts of an override that are not numbers read as 0
double numberOf(const std::string& s) {
  double d = 0;
  return Tos::StrToDoubleUK(s, d) ? d : 0;
}
int32_t integerOf(const std::string& s) {
  double d = 0;
  // The limit of 2e9 stays below the largest 32-bit value, 2147483647, so the cast cannot
  // overflow; it drops the fraction, and 3.7 gives 3.
  if (!Tos::StrToDoubleUK(s, d) || !std::isfinite(d) || std::fabs(d) > 2e9) return 0;
  return static_cast<int32_t>(d);
}

// text must equal the feature column exactly. style goes to the polygon's styleNumber, from which
// getColour picks: "Young trees" has style 5 and so class 7.
struct forestType {
  const char* text;
  int32_t species;
  double height;
  int32_t style;
};
// the interpreted forest types of woodland polygons
constexpr forestType woodlandTypes[] = {
    {"Conifer", 1, 12, 1},          {"Broadleaved", 15, 12, 2},
    {"Young trees", 1, 4, 5},       {"Assumed woodland", 13, 8, 6},
    {"Mixed mainly broadleaved", speciesMixedBroadleaves, 12, 2}, {"Mixed mainly conifer", speciesMixedConifers, 12, 1},
    {"Felled", speciesClearFelled, 0, 0},
};
}  // namespace

Tnfi::Tnfi()
    : fkeptG(std::make_unique<TgobArray>()), fFovg(std::make_unique<TgobArray>()) {
  fvalid = false;
  visible = true;
}

Tnfi::~Tnfi() = default;

TgobArray* Tnfi::g() const { return fshp ? &fshp->g() : nullptr; }
TgobArray* Tnfi::roadG() const { return froads ? &froads->g() : nullptr; }

void Tnfi::setname(const std::string& value) {
  if (value.empty() || !Tos::FileExists(value)) {
    // The kept lists stay as they are here; fvalid is what stops hit from searching them.
    fshp.reset();
    fvalid = false;
    return;
  }
  ffilename = value;
  fshp.reset();
  froads.reset();
  fkeptRoadG.reset();
  fkeptG->clearObjects();
  fFovg->clearObjects();
  fshp = std::make_unique<TlargeShp>(value, os->commonDataDir);
  TgobArray& list = fshp->g();
  categoryCol = gobColIndex(&list, "CATEGORY");
  featureCol = gobColIndex(&list, "IFT_IOA");
  lastHit = -1;
  // The copies take the file's columns so that categoryCol and featureCol, looked up in the file's
  // list, index them correctly too.
  fkeptG->inheritColumns(list);
  fFovg->inheritColumns(list);
  fvalid = true;
}

void Tnfi::setroads(const std::string& value) {
  if (value.empty() || !Tos::FileExists(value)) {
    froads.reset();
    fkeptRoadG.reset();
    return;
  }
  froads = std::make_unique<TlargeShp>(value, os->commonDataDir);
  if (!fkeptRoadG) fkeptRoadG = std::make_unique<TgobArray>();
}

bool Tnfi::read(double x1, double y1, double x2, double y2) {
  if (froads) froads->read(x1, y1, x2, y2);
  return fshp ? fshp->read(x1, y1, x2, y2) : false;
}

bool Tnfi::read(const Tview& view) {
  return read(view.leftx(), view.bottomy(), view.rightx(), view.topy());
}

// A null want takes every object. index becomes the place in target, not in source: if item 0 is
// refused, item 1 gets index 0. The two lists must differ, as target is emptied first.
void Tnfi::copyInto(TgobArray& source, TgobArray& target, bool (*want)(Tgob&, void*), void* context) {
  target.clearObjects();
  for (int i = 0; i < source.getcount(); ++i) {
    Tgob* ob = source.getItem(i);
    if (!ob || (want && !want(*ob, context))) continue;
    const int at = target.add(-1, ob->fobtype, ob->xy);
    Tgob* made = target.getItem(at);
    made->inherit(*ob);
    made->dataid = ob->dataid;
    made->index = static_cast<uint32_t>(at);
    made->updateBounds();
  }
}

void Tnfi::keepG() {
  lastIndex = -1;
  if (TgobArray* list = g()) copyInto(*list, *fkeptG, nullptr, nullptr);
  else fkeptG->clearObjects();
  if (froads) {
    if (!fkeptRoadG) fkeptRoadG = std::make_unique<TgobArray>();
    copyInto(froads->g(), *fkeptRoadG, nullptr, nullptr);
  }
}

bool Tnfi::keep(Tfov& fov, double range) {
  setproc("keep");
  seterr("a");
  // The extent is a box around the wedge and can load too much; inView then drops what lies
  // outside the view. fkeptG is not touched, so picking still works on the map's polygons.
  const boxrec box = fov.RangeExtent(range);
  read(box.left, box.bottom, box.right, box.top);
  seterr("b");
  // copyInto takes a plain function pointer, which cannot capture, so the view and range travel
  // through this struct.
  struct Ctx {
    Tfov* fov;
    double range;
  } ctx{&fov, range};
  TgobArray* list = g();
  if (list)
    copyInto(*list, *fFovg, [](Tgob& ob, void* c) {
      auto* x = static_cast<Ctx*>(c);
      return x->fov->inView(ob, x->range);
    }, &ctx);
  else
    fFovg->clearObjects();
  // the wedge's polygons are numbered from 0 like the map's: a cached answer for a map
  // polygon would otherwise be given for the wedge's polygon of the same number
  lastIndex = -1;
  seterr("");
  setproc("");
  return fFovg->getcount() > 0;
}

// A linear search in which the first record with the id wins; hit runs it for each polygon it
// tests.
int32_t Tnfi::indexOfAlternate(const std::string& id) const {
  if (!alternate) return -1;
  for (int i = 0; i < alternate->getcount(); ++i) {
    Tgob* ob = alternate->getItem(i);
    if (ob && ob->fid == id) return i;
  }
  return -1;
}

bool Tnfi::getTree(Tgob& gob, int32_t& species, double& height, double& spacing, int32_t& propogation) {
  const int32_t index = static_cast<int32_t>(gob.index);
  if (lastIndex >= 0 && lastIndex == index) {
    species = lastSpecies;
    height = lastHeight;
    spacing = lastSpacing;
    propogation = lastProp;
    return true;
  }
  bool result = false;
  // An override wins over the file's attributes: its columns 0 to 3 are species, height, spacing
  // and propogation, and "no" in column 4 turns the polygon off.
  const int32_t a = indexOfAlternate(gob.fid);
  if (a >= 0) {
    Tgob& rec = *alternate->getItem(a);
    species = integerOf(rec.getcol(0));
    height = numberOf(rec.getcol(1));
    spacing = numberOf(rec.getcol(2));
    propogation = integerOf(rec.getcol(3));
    gob.state = rec.getcol(4) == "no" ? 128 : 0;
    AlternateGob = &rec;
    isWoodland = true;
    gob.z = height;
    result = gob.state == 0;
  } else {
    AlternateGob = nullptr;
    spacing = 3;
    species = 0;
    height = 0;
    propogation = 0;
    category = categoryCol >= 0 ? gob.getcol(categoryCol) : "";
    feature = featureCol >= 0 ? gob.getcol(featureCol) : "";
    if (category == "Woodland") {
      height = 12;
      gob.styleNumber = 1;
      bool known = false;
      for (const forestType& t : woodlandTypes)
        if (feature == t.text) {
          species = t.species;
          height = t.height;
          gob.styleNumber = t.style;
          known = true;
        }
      if (!known) {
        species = 0;
        height = 0;
        gob.styleNumber = 0;
      }
      // Felled land is a known type but bears no trees: species still reports it, while height and
      // styleNumber become 0.
      result = species != 0 && species != speciesClearFelled && species != speciesOpenGround;
      if (!result) {
        height = 0;
        gob.styleNumber = 0;
      }
      isWoodland = result;
      gob.z = height;
    } else {
      if (feature == "Grassland") {
        species = speciesOpenGround;
        gob.styleNumber = 7;
      } else if (feature == "Felled") {
        species = speciesClearFelled;
        gob.styleNumber = 8;
      }
      result = false;
    }
  }
  lastSpecies = species;
  lastHeight = height;
  lastSpacing = spacing;
  lastProp = propogation;
  lastIndex = index;
  return result;
}

double Tnfi::getHeight(const Tgob& gob) const { return gob.z; }

Tbgr Tnfi::getColour(const Tgob& gob) const {
  int cls = 0;
  switch (gob.styleNumber) {
    case 0:
    case 8: cls = 6; break;
    case 1: cls = 2; break;
    case 2: cls = 1; break;
    case 5: cls = 7; break;
    case 6: cls = 3; break;
    default: cls = 0;
  }
  uint8_t r = 0, g = 0, b = 0;
  schematicNaturalColour(cls, r, g, b);
  // Tbgr takes blue first, so the three values are passed in reverse.
  return Tbgr{b, g, r};
}

bool Tnfi::isVisible(Tgob& gob) {
  lastAlternate = indexOfAlternate(gob.fid);
  if (lastAlternate < 0) return true;
  return alternate->getItem(lastAlternate)->getcol(4) != "no";
}

// Tries the last hit first, so a point still in the same polygon is found without a scan, and
// where polygons overlap the earlier pick stays. On a miss AlternateGob is cleared, but category
// and feature keep their previous texts.
int32_t Tnfi::hit(double x, double y) {
  if (!fvalid || fkeptG->getcount() == 0) return -1;
  TlineMan& lm = theLineMan();
  auto inside = [&](int32_t i) {
    Tgob* ob = fkeptG->getItem(i);
    if (!ob) return false;
    const int32_t a = indexOfAlternate(ob->fid);
    Tgob* rec = a >= 0 ? alternate->getItem(a) : nullptr;
    // An override that has its own outline is picked by that outline in place of the file's.
    const TpolyXyValues& rings = rec && rec->fobtype == obPolygon ? rec->xy : ob->xy;
    return lm.inPolygon(x, y, rings);
  };
  int32_t found = -1;
  // the last hit outlives the list it was made in: kept again after a smaller read, it can lie
  // past the end, where the list throws
  if (lastHit >= 0 && lastHit < fkeptG->getcount() && inside(lastHit)) found = lastHit;
  for (int32_t i = 0; found < 0 && i < fkeptG->getcount(); ++i)
    if (i != lastHit && inside(i)) found = i;
  lastHit = found;
  AlternateGob = nullptr;
  if (found >= 0) {
    Tgob& ob = *fkeptG->getItem(found);
    category = categoryCol >= 0 ? ob.getcol(categoryCol) : "";
    feature = featureCol >= 0 ? ob.getcol(featureCol) : "";
    isWoodland = ob.styleNumber == -1 || ob.styleNumber == -8;
    const int32_t a = indexOfAlternate(ob.fid);
    if (a >= 0) AlternateGob = alternate->getItem(a);
  }
  return found;
}

// Measures to the middle of the bounds, not to the outline: bounds 0 to 10 by 0 to 20 and the
// point 5,14 give 4. index must be a valid one, such as hit returns.
double Tnfi::distanceTo(int32_t index, double x, double y) const {
  const Tgob* ob = fkeptG->getItem(index);
  return std::hypot((ob->x1 + ob->x2) / 2 - x, (ob->y1 + ob->y2) / 2 - y);
}

// ---------------------------------------------------------------------------------------------

TpolyTest::TpolyTest() : bm(std::make_unique<TbitmapMono>()), view(std::make_unique<Tview>()) {
  bm->setSize(size, size);
  view->box = TRect{0, 0, size, size};
}

TpolyTest::~TpolyTest() = default;

double TpolyTest::metresPerPixel() const { return view->mp(); }

void TpolyTest::startPoly(Tgob& p) {
  view->centrex = (p.x1 + p.x2) / 2;
  view->centrey = (p.y1 + p.y2) / 2;
  // The longer side of the bounds is spread over size pixels, so the other side fits too: for 400
  // by 100, one pixel covers 400 / size metres.
  const double m = std::max(p.x2 - p.x1, p.y2 - p.y1) / size;
  view->setmp(m);
  // Cleared before the early return below, so inPoly answers false for a polygon that gave no
  // screen points.
  bm->fillBlack();
  Tpoints a;
  TiList parts;
  if (!view->screenXY(p.xy, a, parts) || a.empty()) return;
  Trgn rgn;
  rgn.setClip(&view->box);
  auto paint = [this](Trgn* r) {
    if (r->pendingx >= 0 && r->pendingy >= 0 && r->pendingx < size && r->pendingy < size)
      bm->setPixel(r->pendingx, r->pendingy, true);
  };
  rgn.polygonRgn(a, parts);
  rgn.execute(paint);
  // The outline is painted as well as the fill, so border pixels and slivers thinner than a pixel
  // count as inside.
  rgn.polyLine(a, parts);
  rgn.execute(paint);
}

// Holds for the polygon of the last startPoly, and only to a pixel: a point just outside the
// outline can still be reported inside.
bool TpolyTest::inPoly(double x, double y) const {
  int32_t xi = 0, yi = 0;
  view->screenXY(x, y, xi, yi);
  if (xi < 0 || yi < 0 || xi >= size || yi >= size) return false;
  return bm->isWhite(xi, yi);
}
