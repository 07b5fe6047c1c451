/*
 * Manages the map layers of a project: their settings, their objects, their storage in the project
 * database and their drawing. A layer pairs an object list with a kind object made by setType, and
 * most of its work is handed to that kind. The layer list reads rows and object tables in load,
 * writes them in save or the narrower commit methods, and paints from the last layer to the first
 * so that the first lies on top. It also paints object numbers as colours into bitmaps, which
 * getId reads back. Terrain heights and screen positions come through event handlers that the list
 * passes on to its layers.
 */
#include "project/s3_project_layers.h"

#include "platform/p_files.h"
#include "platform/p_http.h"
#include "project/s3_Objects.h"
#include "project/s3_Objects_3d.h"
#include "project/s3_Objects_nfi.h"
#include "project/s3_nfi.h"
#include "project/s3_woodland.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_ini.h"
#include "services/r_date.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_fov.h"
#include "terrain3d/r_rgnBase.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_draDb.h"
#include "vector/r_shp.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <random>
#include <set>

// Looks the file up whatever the case of its name. A missing file gives false and leaves the list
// untouched; the shorter form below passes an empty layer name.
bool GetVectorFile(TgobArray& list, const std::string& filename, const std::string& layer) {
  std::string file = findCaseInsensitive(nativePath(filename));
  if (!fileExists(file)) return false;
  return GetVectors(list, file, layer);
}

bool GetVectorFile(TgobArray& list, const std::string& filename) { return GetVectorFile(list, filename, std::string()); }

// The names stand in the order of the feature codes, which start at 1: code 1 takes names[0] and
// code 13 names[12]. A new kind needs its name at the matching place and a higher upper bound.
std::string featureName(int code) {
  static const char* names[] = {"context woodlands", "water features", "other linear features", "roads and tracks",
                                "points", "wind farm", "powerline", "solar farm", "deer fence", "raster image",
                                "3d surface", "National Forest Inventory", "National Forest tracks"};
  if (code < 1 || code > 13) return "unknown";
  return names[code - 1];
}

namespace {

// Layer times are numbers of days in memory and text in the database. dateman is made on first
// use, here and in fromTimestamp, so neither depends on the other having run.
std::string timestamp(double dt) {
  if (!dateman) dateman = std::make_unique<TdateMan>();
  return dateman->SQLtimestampDT(dt);
}

double fromTimestamp(const std::string& s) {
  if (!dateman) dateman = std::make_unique<TdateMan>();
  return dateman->SQLtimeDT(s);
}

// A GeoPackage layer's name in the options text, which is split at commas and trimmed: kept
// percent-encoded there (platform urlEncode), and read back here
std::string fromOptionText(const std::string& text) {
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a '%' with two hex digits after it is decoded; other text passes through unchanged.
    // "a%2Cb" gives 2 * 16 + 12 = 44, the comma, while the '%' ending "50%" stays, as nothing
    // follows it.
    if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
      out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// An empty string is not a number here. The unsigned char matters because std::isdigit is
// undefined for negative values, which a plain char can hold.
bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TfeatureLayer

TfeatureLayer::TfeatureLayer() : lastUpdate(nowDateTime()) {}

TfeatureLayer::~TfeatureLayer() {
  // the inventory must not look into the overrides of a layer that is gone
  if (ftype == featureInventory) {
    // Plain nfi is this layer's own settings object; ::nfi is the program's inventory, whose
    // alternate pointer refers to the list this layer is about to free.
    nfi->layer = nullptr;
    if (::nfi) ::nfi->alternate = nullptr;
  }
}

// Creates the kind object whose presence the other methods test to tell what the layer is. It must
// run before setOptions, which hands settings to that object, and before setG, because for the
// inventory and the tracks it replaces the object list.
void TfeatureLayer::setType(int code) {
  ftype = code;
  lineoption = code == featurePowerLine || code == featureDeerFence ? 1 : 0;
  switch (code) {
    case featureWater:
    case featureLinear:
    case featureRoads:
    case featureTracks:
      linear = std::make_unique<Tlinear>();
      linear->setType(code);
      break;
    case featurePoints: symbol = std::make_unique<TsymbolLayer>(); break;
    case featureWoods:
      woods = std::make_unique<Twoods>();
      woods->layer = this;
      break;
    case featureWindFarm:
      turbine = std::make_unique<Tturbine>();
      turbine->height = 100;
      turbine->apronradius = 20;
      turbine->windDirection = 90;
      // Copies the handler as it is now. One set later reaches the turbine through setNeedZ or at
      // the next Draw3d.
      turbine->onNeedZ = onNeedZ;
      break;
    case featureRaster: raster = std::make_unique<Traster>(); break;
    case featurePowerLine:
      powerline = std::make_unique<TpowerLine>();
      powerline->layer = this;
      powerline->pylonHeight = 47;
      powerline->fPylon = powerline_lattice;
      break;
    case featureDeerFence:
      deerfence = std::make_unique<TdeerFence>();
      deerfence->layer = this;
      deerfence->height = 2.1;
      deerfence->spacing = 6;
      deerfence->withdrops = true;
      deerfence->withRabbit = true;
      break;
    case featureSolarFarm:
      solarFarm = std::make_unique<TsolarFarm>();
      solarFarm->layer = this;
      break;
    case featureInventory:
      nfi = std::make_unique<TnatForest>();
      nfi->layer = this;
      break;
    default: break;
  }
  if (code == featureInventory || code == featureTracks) {
    // These two kinds start with an empty list that already has its columns. The program's
    // inventory gets a plain pointer to it, so whoever replaces the list must renew that pointer,
    // as setG does.
    auto list = std::make_unique<TgobArray>();
    Tcolumns& c = list->getColumns();
    if (code == featureInventory) {
      c.Add(ftString, "species");
      c.Add(ftDouble, "height");
      c.Add(ftDouble, "spacing");
      c.Add(ftInteger, "propogation");
      c.Add(ftBoolean, "visible");
      if (::nfi) ::nfi->alternate = list.get();
    } else {
      c.Add(ftDouble, "width");
      c.Add(ftInteger, "class");
    }
    fg = std::move(list);
  }
}

// Takes the list over and frees the former one. For an inventory layer ::nfi->alternate still
// points at the freed list until the next line renews it.
void TfeatureLayer::setG(std::unique_ptr<TgobArray> list) {
  fg = std::move(list);
  if (::nfi && ftype == featureInventory) ::nfi->alternate = fg.get();
}

// Shared settings are written only where they differ from the defaults: a hidden layer with dropIn
// 5000 adds "visible=no,dropin=5000" after its kind's options, and a plain one adds nothing.
std::string TfeatureLayer::getOptions() const {
  std::string s;
  auto item = [&s](const std::string& text) { s += (s.empty() ? "" : ",") + text; };
  if (linear) item(linear->getOption("all"));
  else if (symbol) item(symbol->getOption("all"));
  else if (woods) item(woods->getOption("all"));
  else if (turbine) item(turbine->getOption("all"));
  else if (powerline) item(powerline->getOption("all"));
  else if (deerfence) item(deerfence->getOption("all"));
  else if (solarFarm) item(solarFarm->getOption("all"));
  else if (nfi) item(nfi->getOption("all"));
  if (!visible) item("visible=no");
  if (!sourceLayer.empty()) item("gpkg layer=" + urlEncode(sourceLayer));
  if (dropIn > 0) item("dropin=" + std::to_string(dropIn));
  if (dropOut != defaultDropOut) item("dropout=" + std::to_string(dropOut));
  return s;
}

// Shared keys are handled first and the rest goes to the kind object, so a kind cannot have an
// option called "visible" or "dropin". A key that is absent changes nothing, which suits a new
// layer that still has its defaults.
void TfeatureLayer::setOptions(const std::string& text) {
  std::string rest = text;
  while (!rest.empty()) {
    std::string item = Tos::getnext(rest);
    size_t eq = item.find('=');
    // Without an '=' the search gives npos, so the whole item becomes the key and the value is
    // empty.
    std::string key = item.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    if (key == "visible") {
      visible = value != "no";
    } else if (key == "gpkg layer") {
      sourceLayer = fromOptionText(value);
    } else if (key == "dropin") {
      dropIn = Tos::StrToInt(value);
    } else if (key == "dropout") {
      dropOut = Tos::StrToInt(value);
    } else if (linear) {
      linear->setOption(key, value);
    } else if (symbol) {
      symbol->setOption(key, value);
    } else if (woods) {
      woods->setOption(key, value);
    } else if (turbine) {
      turbine->setOption(key, value);
    } else if (powerline) {
      powerline->setOption(key, value);
    } else if (deerfence) {
      deerfence->setOption(key, value);
    } else if (solarFarm) {
      solarFarm->setOption(key, value);
    } else if (nfi) {
      nfi->setOption(key, value);
    }
  }
}

void TfeatureLayer::Draw(Tview& view) {
  // Only the inventory can draw without an object list; the branches below that dereference fg
  // rely on this test.
  if ((!fg && !nfi) || !isVisible(view.scale())) return;
  if (nfi) nfi->Draw(view);
  else if (turbine) drawWindfarm(view);
  else if (woods) woods->Draw(view, *fg);
  else if (symbol) symbol->draw(view, *fg);
  else if (solarFarm) drawSolarFarm(view);
  // in the 3D views power lines and fences stand up instead
  else if (powerline) {
    if (!for3dview) powerline->linear->draw(view, *fg);
  } else if (deerfence) {
    if (!for3dview) deerfence->linear->draw(view, *fg);
  }
  // the forest tracks draw the road lines the inventory read with the map's identities
  else if (linear && ftype == featureTracks) {
    if (::nfi && ::nfi->keptRoadG()) linear->draw(view, *::nfi->keptRoadG());
  } else if (linear) linear->draw(view, *fg);
}

// Draws in two passes, lines first and points second, so that the aprons cover the ends of the
// lines that run to them.
void TfeatureLayer::drawWindfarm(Tview& view) {
  TCanvas& cv = *view.canvas;
  const double m = view.mp();
  constexpr TColor apronGrey = 14474460;
  TgobArray& g = *fg;
  Tpoints pts;
  cv.pen = TPen{};
  cv.pen.color = apronGrey;
  // Dividing by view.mp() turns a ground length into pixels. The lower bound of 1 keeps the lines
  // visible when zoomed far out.
  cv.pen.width = std::max(1, roundEven(7 / m));
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob* ob = g.getItem(i);
    if (!ob || ob->fobtype != obLine || !g.inView(i, view)) continue;
    for (const Txyvalues& part : ob->xy)
      if (view.screenXY(part, pts)) cv.polyline(pts.data(), static_cast<int>(pts.size()));
  }
  cv.pen = TPen{};
  cv.pen.style = TPenStyle::psClear;
  cv.brush.style = TBrushStyle::bsSolid;
  // With mp at 5, an apron radius of 20 gives 4 pixels, and the ellipse box from xi - 4 to xi + 5
  // is 9 pixels wide, centred on the point. The tower never gets smaller than a radius of 2.
  const int apron = roundEven(turbine->apronradius / m), tower = std::max(2, roundEven(3 / m));
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob* ob = g.getItem(i);
    if (!ob || ob->fobtype != obPoint || ob->xy.empty() || ob->xy[0].empty() || !g.inView(i, view)) continue;
    int32_t xi = 0, yi = 0;
    view.screenXY(ob->xy[0][0].x, ob->xy[0][0].y, xi, yi);
    cv.brush.color = apronGrey;
    cv.ellipse(xi - apron, yi - apron, xi + apron + 1, yi + apron + 1);
    if (!for3dview) {
      cv.brush.color = clBlack;
      cv.ellipse(xi - tower, yi - tower, xi + tower + 1, yi + tower + 1);
    }
  }
  cv.pen = TPen{};
}

void TfeatureLayer::Draw3d(Tbm24& bm, Tdepth8& depth, double dpp) {
  // a layer not yet given its objects has nothing to stand up
  if (!visible || !fg) return;
  // The bitmap, depth buffer and handler are set anew at each call, because the kind object keeps
  // plain pointers to them. load has to come before the passes, and each pass runs over the whole
  // list.
  if (turbine) {
    turbine->bm24 = &bm;
    turbine->depth = &depth;
    turbine->onNeedZ = onNeedZ;
    turbine->degreesperPixel = dpp;
    turbine->load(ox, oy, turbine->windDirection, *fg);
    for (int pass = Tturbine::passTower; pass <= Tturbine::passBlades; ++pass) turbine->draw(pass, *fg);
  } else if (powerline) {
    drawPowerLine3d(bm, depth, dpp);
  } else if (deerfence) {
    deerfence->bm = &bm;
    deerfence->depth = &depth;
    for (int i = 0; i < fg->getcount(); ++i) {
      Tgob* ob = fg->getItem(i);
      if (ob && ob->fobtype == obLine && !ob->xy.empty()) deerfence->draw(ob->xy[0], dpp);
    }
  } else if (solarFarm) {
    TsolarFarm& s = *solarFarm;
    s.depth = &depth;
    s.bm = &bm;
    // The box is a member of the farm, so the pointer given to setClip stays valid after this
    // method returns.
    s.screenBox = TRect{0, 0, depth.cols() - 1, depth.rows() - 1};
    s.rgn->setClip(&s.screenBox);
    // a farm no map has drawn (hidden there by its scale range, or the draped levels came
    // from the cache) lays its rows out here: the landscape does not go by the scale, and
    // without them the farm would be missing from it
    if (!s.fpanels) s.generatePanels(*fg);
    xyzrec a, b, c, d;
    for (int i = 0; i < s.fpanels->getcount(); ++i) {
      Tgob* panel = s.fpanels->getItem(i);
      if (panel && !panel->xy.empty() && s.getPanel(panel->xy[0], a, b, c, d)) s.DrawSolarPanel(a, b, c, d, ox, oy);
    }
  }
}

// Builds one run of pylons for each line with at least two points, and draws it before starting
// the next. Both event handlers must be set, as they are called without a test.
void TfeatureLayer::drawPowerLine3d(Tbm24& bm, Tdepth8& depth, double dpp) {
  TpowerLine& pl = *powerline;
  pl.bm = &bm;
  pl.depth = &depth;
  pl.obx = ox;
  pl.oby = oy;
  // The margin of 100 pixels at the sides and 50 above and below counts pylons just outside the
  // picture as in view, so that wires leading off the edge are still drawn.
  const TRect wide{-100, -50, depth.cols() + 100, depth.rows() + 50};
  // One pylon in view is enough to draw the whole run, since its wires reach to neighbours that
  // may lie outside. The run is cleared in either case.
  auto drawRun = [&] {
    bool any = false;
    for (int k = 0; k < pl.getCount() && !any; ++k) any = pl.getItem(k)->inview;
    if (any) pl.draw(dpp);
    pl.clear();
  };
  for (int i = 0; i < fg->getcount(); ++i) {
    Tgob* ob = fg->getItem(i);
    if (!ob || ob->fobtype != obLine || ob->xy.empty() || ob->xy[0].size() < 2) continue;
    const Txyvalues& v = ob->xy[0];
    const size_t n = v.size();
    pl.clear();
    pl.p.reserve(n);
    for (size_t k = 0; k < n; ++k) {
      // A pylon faces along the line through its neighbours; the ends use their only segment. With
      // four points the pairs are (0,1), (0,2), (1,3) and (2,3).
      const size_t a = k == 0 ? 0 : k + 1 == n ? n - 2 : k - 1;
      const size_t b = k == 0 ? 1 : k + 1 == n ? n - 1 : k + 1;
      auto pylon = std::make_unique<TpylonRec>();   // appended to the line below
      pylon->direction = Ttrig::arcTan(v[b].x - v[a].x, v[b].y - v[a].y) * 180 / M_PI;
      pylon->x = v[k].x;
      pylon->y = v[k].y;
      // The events carry only the sender, so the position goes out in pendingX and pendingY, and
      // the answers come back in pendingZ, pendingDistance, pendingXi and pendingYi. Each answer
      // has to be copied before the next pylon overwrites it.
      pendingX = v[k].x;
      pendingY = v[k].y;
      onNeedZ(this);
      pylon->z = pendingZ;
      pylon->distance = pendingDistance;
      onNeedScreenXY(this);
      pylon->xi = pendingXi;
      pylon->yi = pendingYi;
      pylon->inview = pendingXi >= wide.left && pendingXi < wide.right && pendingYi >= wide.top && pendingYi < wide.bottom;
      pl.add() = std::move(*pylon);
    }
    drawRun();
  }
}

// Panels are laid out once and then kept in fpanels, which the standing 3D drawing uses as well.
// The layout runs before the bitmap test, so it happens even when the view has no bitmap.
void TfeatureLayer::drawSolarFarm(Tview& view) {
  TsolarFarm& s = *solarFarm;
  if (!s.fpanels) s.generatePanels(*fg);
  Tbm24* bm = view.fbm24;
  if (!bm) return;
  constexpr uint8_t grey = 64;
  // Pixels are written straight into the bitmap below, so the clip must stay inside both the
  // bitmap and the view's box.
  const TRect clip{std::max(0, view.box.left), std::max(0, view.box.top), std::min(bm->width(), view.box.right),
                   std::min(bm->height(), view.box.bottom)};
  Tpoints pts;
  TiList counts;
  Txyvalues shortRect;
  TscanRegion region;
  TgobArray& panels = *s.fpanels;
  for (int i = 0; i < panels.getcount(); ++i) {
    Tgob* panel = panels.getItem(i);
    if (!panel || panel->xy.empty() || !panels.inView(i, view)) continue;
    TpolyXyValues rings = panel->xy;
    // The 3D views get a shortened rectangle in place of the full panel outline.
    if (for3dview) {
      TsolarFarm::shorten(shortRect, panel->xy[0]);
      rings = TpolyXyValues{shortRect};
    }
    if (!view.screenXY(rings, pts, counts) || counts.empty()) continue;
    region.makePolygons(pts.data(), counts.data(), static_cast<int32_t>(counts.size()), false, &clip);
    for (const TRect& r : region.rects)
      for (int row = r.top; row < r.bottom; ++row) {
        uint8_t* p = bm->rowPt(row) + r.left * 3;
        // A map shows the panel in flat grey. In 3D the pixel moves only 22 per cent of the way to
        // 64, like a shadow: 200 becomes 200 - 136 * 0.22 = 170.08, so 170.
        for (int col = r.left; col < r.right; ++col, p += 3)
          for (int k = 0; k < 3; ++k)
            p[k] = for3dview ? static_cast<uint8_t>(roundEven(p[k] + (grey - p[k]) * 22 / 100.0)) : grey;
      }
  }
}

// ---------------------------------------------------------------------------------------------
// TfeatureLayers

TfeatureLayers::TfeatureLayers()
    : idView(std::make_unique<Tview>()), idBm(std::make_unique<Tbm24>()), idbm2(std::make_unique<Tbm24>()) {
  idView->fbm24 = idBm.get();
  // the program's inventory answers for the inventory layers
  inventoryInView = []() -> TgobArray* { return ::nfi ? &::nfi->fovG() : nullptr; };
  inventoryShows = [](Tgob& g) { return !::nfi || ::nfi->isVisible(g); };
}

// Holds back change notices while it lives, so that a method made of several steps announces
// itself once. The counter allows nesting: a method using Quiet can call another that does, and
// only the outermost sends the notice, also when an exception ends the scope.
struct TfeatureLayers::Quiet {
  TfeatureLayers& list;
  explicit Quiet(TfeatureLayers& l) : list(l) { ++list.quiet_; }
  ~Quiet() {
    if (--list.quiet_ == 0) list.membersChanged();
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
};

void TfeatureLayers::membersChanged() {
  if (quiet_ == 0 && onchange) onchange(this);
}

// Saves unless abandon is set. An exception must not leave a destructor, so a failed save is only
// logged and the layers are released all the same.
TfeatureLayers::~TfeatureLayers() {
  try {
    if (!abandon) save();
  } catch (const std::exception& e) {
    log(std::string("saving layers failed ") + e.what());
  }
  clear();
}

// Does no range check: the index must be at least 0 and below getCount().
TfeatureLayer* TfeatureLayers::getitem(int index) const {
  return a[static_cast<size_t>(index)].get();
}

// Gives the new layer a fresh id and the list's current handlers, but no kind; the caller still
// has to call setType. The id names the layer's database table and is independent of its position.
int TfeatureLayers::add() {
  auto layer = std::make_unique<TfeatureLayer>();
  layer->featureLayers = this;
  layer->id = ++maxid;
  layer->onNeedZ = fOnNeedZ;
  layer->onNeedScreenXY = fOnNeedScreenXY;
  a.push_back(std::move(layer));
  membersChanged();
  return getCount() - 1;
}

// Moves the newly added layer to the front, which is the top of the drawing order. The positions
// of all other layers go up by one, so an index taken earlier no longer fits.
TfeatureLayer* TfeatureLayers::addAtTop() {
  Quiet quiet(*this);
  int i = add();
  auto layer = std::move(a[static_cast<size_t>(i)]);
  a.pop_back();
  a.insert(a.begin(), std::move(layer));
  return a.front().get();
}

// A file already in the list gives the index of its layer, whatever type is asked for. The file is
// read before anything is added, so an unreadable one returns -1 without a half-made layer or a
// change notice.
int TfeatureLayers::add(int type, const std::string& filename) {
  for (int i = getCount() - 1; i >= 0; --i)
    if (sameText(nativePath(a[static_cast<size_t>(i)]->fname), nativePath(filename))) return i;
  auto list = std::make_unique<TgobArray>();
  if (!GetVectorFile(*list, filename)) return -1;
  Quiet quiet(*this);
  int i = add();
  TfeatureLayer& layer = *a[static_cast<size_t>(i)];
  layer.setType(type);
  // Numbers the objects by their place in the list.
  for (int k = 0; k < list->getcount(); ++k)
    if (Tgob* g = list->getItem(k)) g->index = k;
  layer.setG(std::move(list));
  // the name is kept as given, not lower-cased: Linux file names differ by case, and a
  // lower-cased path could name another file beside it (load finds the file whatever its case)
  layer.fname = filename;
  layer.title = featureName(type);
  if (layer.solarFarm) layer.solarFarm->onNeedBearing = fonNeedbearing;
  return i;
}

int TfeatureLayers::indexOf(const TfeatureLayer* layer) const {
  for (int i = 0; i < getCount(); ++i)
    if (a[static_cast<size_t>(i)].get() == layer) return i;
  return -1;
}

int TfeatureLayers::IndexOfType(int type) const {
  for (int i = 0; i < getCount(); ++i)
    if (a[static_cast<size_t>(i)]->featureType() == type) return i;
  return -1;
}

// Expects a valid index, and destroys the layer with its objects. Its database table stays until
// the next save finds that no layer has that id.
void TfeatureLayers::Delete(int index) {
  a.erase(a.begin() + index);
  membersChanged();
}

void TfeatureLayers::exchange(int i, int j) {
  std::swap(a[static_cast<size_t>(i)], a[static_cast<size_t>(j)]);
  membersChanged();
}

// Drops the layers without saving them and restarts the ids. The identity bitmap is wiped too, so
// getId cannot return numbers of layers that are gone.
void TfeatureLayers::clear() {
  a.clear();
  maxid = 0;
  idBm->fillWhite();
  membersChanged();
}

// Reads the source and stores it in the layer's table before the layer takes it over. If either
// step fails, the layer keeps its former list and time, and load can fall back on the saved table.
bool TfeatureLayers::readSource(TfeatureLayer& layer, const std::string& file, const std::string& table) {
  auto list = std::make_unique<TgobArray>();
  if (!GetVectorFile(*list, file, layer.sourceLayer)) return false;
  if (!draDb->write(table, *list)) return false;
  list->setChanged(false);
  layer.setG(std::move(list));
  layer.lastUpdate = fileAge(file);
  return true;
}

// Replaces the current layers with those of the database, without saving the old ones first. The
// address of the database is kept for save, which the destructor also calls, so the database has
// to outlive this list unless abandon is set.
void TfeatureLayers::load(TliteDB& database) {
  setproc("load");
  Quiet quiet(*this);
  clear();
  db = &database;
  draDb = std::make_unique<TdraDb>(database);
  if (!db->tableExists(tableName)) {
    db->startTable(tableName);
    db->addField("id", ftInteger);
    db->addField("type", ftInteger);
    db->addField("title", ftString);
    db->addField("filename", ftString);
    db->addField("last update", ftString);
    db->addField("options", ftString);
    db->finishTable();
  }
  std::set<int> ids;
  TSQLiteStmt s = db->start("SELECT `id`, `type`, `title`, `filename`, `last update`, `options` FROM " +
                            quoteName(tableName) + " ORDER BY ROWID");
  while (s && db->getnext(s)) {
    int id = db->getint(s, 0);
    // Rows repeating an id are ignored, because two layers would otherwise share one object table.
    if (!ids.insert(id).second) continue;
    TfeatureLayer& layer = *a[static_cast<size_t>(add())];
    layer.id = id;
    // add() has already taken a number, so maxid can run ahead: ids 5 and 2 leave it at 6. Gaps do
    // no harm; what counts is that no later layer gets an id in use.
    maxid = std::max(maxid, id);
    // The type comes before the options, since setOptions passes kind settings to the object that
    // setType makes.
    layer.setType(db->getint(s, 1));
    layer.title = db->getstr(s, 2);
    layer.fname = db->getstr(s, 3);
    layer.lastUpdate = fromTimestamp(db->getstr(s, 4));
    layer.setOptions(db->getstr(s, 5));
    if (layer.solarFarm) layer.solarFarm->onNeedBearing = fonNeedbearing;
  }
  // The query is finished before the second loop, which may write layer tables through the same
  // database.
  db->finish(s);
  for (auto& lp : a) {
    TfeatureLayer& layer = *lp;
    const std::string table = layerTable(layer.id);
    const bool hasTable = db->tableExists(table);
    const int type = layer.featureType();
    // These two kinds have no source file to compare with. Their saved records are read into the
    // list that setType made, so the inventory's pointer to that list stays valid.
    if (type == featureInventory || type == featureTracks) {
      if (hasTable && layer.g()) {
        draDb->open(table);
        layer.g()->clear();
        draDb->read(*layer.g());
        layer.g()->setChanged(false);
      }
      continue;
    }
    std::string file = layer.fname.empty() ? std::string() : findCaseInsensitive(nativePath(layer.fname));
    // timestamps keep whole seconds: a file within the same second is not newer (else a file
    // time between whole seconds reads newer at every load, and the file's objects would
    // replace the edits saved in the layer's table)
    bool newer = !file.empty() && fileExists(file) && (!hasTable || fileAge(file) > layer.lastUpdate + 1.0 / 86400);
    // A source that cannot be read is no loss if there is a saved table: the code goes on and
    // takes the objects from there.
    if (newer && readSource(layer, file, table)) continue;
    if (hasTable) {
      auto list = std::make_unique<TgobArray>();
      draDb->open(table);
      draDb->read(*list);
      list->setChanged(false);
      layer.setG(std::move(list));
    }
  }
  setproc("");
}

// Rewrites the layer rows, then the object tables that need it, then drops the tables of deleted
// layers. It returns false with the reason in lastError, and does not let a standard exception
// out.
bool TfeatureLayers::save() {
  lastError.clear();
  if (!db || !db->valid()) {
    lastError = "no database";
    return false;
  }
  if (!draDb) draDb = std::make_unique<TdraDb>(*db);
  // True only if this call opened the transaction. Inside a transaction of the caller it stays
  // false, and ending that one is left to the caller.
  bool own = !db->inTrans && db->beginUpdate();
  bool ok = true;
  std::vector<TgobArray*> written;
  try {
    if (!db->tableExists(tableName)) {
      db->startTable(tableName);
      db->addField("id", ftInteger);
      db->addField("type", ftInteger);
      db->addField("title", ftString);
      db->addField("filename", ftString);
      db->addField("last update", ftString);
      db->addField("options", ftString);
      db->finishTable();
    }
    // All rows are removed and inserted again in list order. load reads them by ROWID, so this
    // order is how the stacking of the layers is kept.
    ok = ok && db->execCached("DELETE FROM " + quoteName(tableName), {});
    std::set<int> ids;
    for (auto& lp : a) {
      if (!ok) break;
      TfeatureLayer& layer = *lp;
      if (!ids.insert(layer.id).second) continue;
      // the texts go in as bound values, not as quoted literals: a title or a file name can hold
      // anything, and a bound value is stored exactly as it stands
      ok = db->execCached("INSERT INTO " + quoteName(tableName) +
                              " (`id`, `type`, `title`, `filename`, `last update`, `options`) VALUES (?,?,?,?,?,?)",
                          {int64_t(layer.id), int64_t(layer.featureType()), layer.title, layer.fname,
                           timestamp(layer.lastUpdate), layer.getOptions()});
      TgobArray* g = layer.g();
      if (!ok || !g) continue;
      const std::string table = layerTable(layer.id);
      const bool hasTable = db->tableExists(table);
      const int type = layer.featureType();
      // A table that exists is rewritten only for the inventory, the tracks and changed woodlands.
      // Objects of other kinds are stored when the table is first made, or through commitObject
      // and commitLayer.
      bool want = !hasTable || type == featureInventory || type == featureTracks ||
                  (type == featureWoods && g->changed());
      if (!want) continue;
      if (g->getcount() == 0) {
        // an emptied list must not leave its old objects behind
        if (hasTable) ok = db->execCached("DELETE FROM " + quoteName(table), {});
      } else {
        ok = draDb->write(table, *g);
      }
      // Only remembered at this point. The changed marks are cleared after everything has
      // succeeded, so a failed save leaves the lists marked for another try.
      written.push_back(g);
    }
    if (ok) {
      db->gettables();
      // The names are collected first and dropped afterwards, so the table list is not walked
      // while tables disappear. A table "layer 7" goes when no saved layer has id 7.
      std::vector<std::string> stale;
      for (int i = 0; i < db->tables().count(); ++i) {
        const std::string& t = db->tables()[i];
        // only a layer number: a table such as "layer notes" is none of the list's, and read as
        // a number (0) it would be dropped with everything in it
        if (t.size() > 6 && t.compare(0, 6, "layer ") == 0 && allDigits(t.substr(6)) &&
            !ids.count(Tos::StrToInt(t.substr(6))))
          stale.push_back(t);
      }
      for (const auto& t : stale) ok = ok && db->execCached("DROP TABLE " + quoteName(t), {});
    }
  } catch (const std::exception& e) {
    ok = false;
    lastError = e.what();
  }
  if (!ok) {
    // The message of an exception takes precedence; otherwise the database's own error is passed
    // on.
    if (lastError.empty()) lastError = db->lastError;
    db->statementFailed();
  }
  if (own) db->endUpdate();
  if (ok)
    for (TgobArray* g : written) g->setChanged(false);
  db->clearStatementCache();
  db->gettables();
  return ok;
}

// Stores one edited object without rewriting its layer. This needs a table to put it in and an
// object that belongs to the layer; when either is lacking, the full save runs instead and its
// result is returned.
bool TfeatureLayers::commitObject(TfeatureLayer& layer, Tgob& g) {
  lastError.clear();
  if (!db || !db->valid()) {
    lastError = "no database";
    return false;
  }
  const std::string table = layerTable(layer.id);
  if (indexOf(&layer) < 0 || !layer.g() || layer.g()->IndexOf(&g) < 0 || !db->tableExists(table)) return save();
  if (!draDb) draDb = std::make_unique<TdraDb>(*db);
  bool own = !db->inTrans && db->beginUpdate();
  const bool ok = draDb->putGob(table, g);
  if (!ok) {
    lastError = db->lastError;
    db->statementFailed();
  }
  if (own) db->endUpdate();
  return ok;
}

// Rewrites the objects of one layer and leaves the others alone. The layer's row is not touched,
// so a new title or option still needs save. A layer that has no row yet goes through save as a
// whole.
bool TfeatureLayers::commitLayer(TfeatureLayer& layer) {
  lastError.clear();
  if (!db || !db->valid()) {
    lastError = "no database";
    return false;
  }
  if (indexOf(&layer) < 0 || !layer.g() || !db->tableExists(tableName) ||
      !db->exists(tableName, "`id` = " + std::to_string(layer.id)))
    return save();
  if (!draDb) draDb = std::make_unique<TdraDb>(*db);
  const std::string table = layerTable(layer.id);
  bool own = !db->inTrans && db->beginUpdate();
  bool ok = true;
  // An empty list clears an existing table, as otherwise the old objects would come back at the
  // next load. Without a table there is nothing to do.
  if (layer.g()->getcount() > 0)
    ok = draDb->write(table, *layer.g());
  else if (db->tableExists(table))
    ok = db->execCached("DELETE FROM " + quoteName(table), {});
  if (!ok) {
    lastError = db->lastError;
    db->statementFailed();
  }
  if (own) db->endUpdate();
  return ok;
}

namespace {

// the settings of a version-2 layer section in the layer's kind
void readVersion2Kind(TfeatureLayer& layer, TQVini& ini, const std::string& sec) {
  auto number = [&](const char* key, double deflt) { return ini.readFloatUK(sec, key, deflt); };
  auto integer = [&](const char* key, int deflt) { return ini.readInteger(sec, key, deflt); };
  switch (layer.featureType()) {
    case featureWoods:
      layer.woods->speciesFld = ini.readString(sec, "species", layer.woods->speciesFld);
      layer.woods->heightFld = ini.readString(sec, "height", layer.woods->heightFld);
      break;
    case featureWater:
      layer.linear->widthmm = number("width", 0.4);
      layer.linear->colour = integer("colour", 255);
      break;
    case featureLinear:
    case featureRoads:
      layer.linear->widthmm = number("width", 5);
      layer.linear->bufferwidthmm = number("buffer width", 20);
      layer.linear->colour = integer("colour", layer.featureType() == featureRoads ? 65535 : 255);
      break;
    case featurePoints:
      layer.symbol->sizemm = number("size", 4);
      layer.symbol->colour = integer("colour", 255);
      break;
    case featureRaster: layer.raster->opacity = integer("opacity", 100); break;
    case featureWindFarm:
      layer.turbine->height = number("size", 100);
      layer.turbine->apronradius = number("apron radius", 20);
      layer.turbine->windDirection = integer("wind direction", 0);
      break;
    case featureSolarFarm:
      layer.solarFarm->spacing = number("spacing", 15);
      layer.solarFarm->width = number("panel width", 5);
      layer.solarFarm->panelLength = number("panel length", 10);
      layer.solarFarm->minHeight = number("min height", 1.5);
      layer.solarFarm->incline = number("incline", 30);
      layer.solarFarm->bearingCol = ini.readString(sec, "bearing field", "");
      break;
    case featurePowerLine:
      layer.powerline->pylonHeight = number("size", 47);
      layer.powerline->fPylon = integer("pylon type", 0);
      layer.powerline->linear->colour = integer("colour", 255);
      break;
    case featureDeerFence:
      layer.deerfence->height = number("height", 2.1);
      layer.deerfence->spacing = number("spacing", 6);
      // A missing key reads as "no" and switches the setting off, although setType starts both of
      // them on.
      layer.deerfence->withdrops = ini.readString(sec, "bird protect", "no") == "yes";
      layer.deerfence->withRabbit = ini.readString(sec, "rabbit", "no") == "yes";
      break;
    default: break;
  }
}

}  // namespace

// Replaces the layers with those of a version-2 project file. Sections whose source file cannot be
// found are left out, and nothing is written to the database here.
void TfeatureLayers::importFromVersion2(TQVini& ini) {
  Quiet quiet(*this);
  clear();
  static const std::pair<const char*, int> words[] = {
      {"woods", featureWoods},          {"water", featureWater},          {"linear", featureLinear},
      {"roads", featureRoads},          {"points", featurePoints},        {"raster", featureRaster},
      {"terrain", featureSurface3d},    {"wind farm", featureWindFarm},   {"solar farm", featureSolarFarm},
      {"powerline", featurePowerLine},  {"deer fence", featureDeerFence}};
  TStringList sections;
  ini.ReadSections(sections);
  for (int i = 0; i < sections.count(); ++i) {
    const std::string& sec = sections[i];
    if (sec.compare(0, 6, "layer ") != 0) continue;
    // the version-2 project file was written by the Windows program: its paths use '\'
    std::string file = windowsPath(ini.readFilename(sec, "filename", ""));
    std::string found = file.empty() ? std::string() : findCaseInsensitive(file);
    if (found.empty() || !fileExists(found)) continue;
    TfeatureLayer& layer = *a[static_cast<size_t>(add())];
    layer.title = ini.readString(sec, "title", "");
    layer.fname = file;
    std::string word = ini.readString(sec, "type", "linear");
    // An unknown word leaves 0, for which setType makes no kind object; the layer then keeps its
    // objects but has nothing to draw them with.
    int type = 0;
    for (const auto& [w, code] : words)
      if (word == w) type = code;
    layer.setType(type);
    readVersion2Kind(layer, ini, sec);
    layer.visible = ini.readString(sec, "visible", "yes") == "yes";
    if (type != featureRaster) {
      auto list = std::make_unique<TgobArray>();
      GetVectorFile(*list, found);
      layer.setG(std::move(list));
    }
  }
  // The inventory and the tracks are counts in the project section, not sections of their own.
  // They are added last, so they are drawn beneath the other layers.
  if (ini.readInteger("project", "inventory", 0) > 0) a[static_cast<size_t>(add())]->setType(featureInventory);
  if (ini.readInteger("project", "tracks", 0) > 0) a[static_cast<size_t>(add())]->setType(featureTracks);
}

// ---------------------------------------------------------------------------------------------
// identity maps

namespace {

// Ignores positions outside the bitmap, so callers may draw across its edges. The low byte of the
// colour goes into the third byte of the pixel; getIdI has to reassemble a number in the same
// order.
void setPixel(Tbm24& bm, int col, int row, uint32_t colour) {
  if (col < 0 || row < 0 || col >= bm.width() || row >= bm.height()) return;
  uint8_t* p = bm.rowPt(row) + col * 3;
  p[0] = static_cast<uint8_t>(colour >> 16);
  p[1] = static_cast<uint8_t>(colour >> 8);
  p[2] = static_cast<uint8_t>(colour);
}

// exact pixels, no blended edges: a blended pixel would read as another object
void fillRings(Tbm24& bm, Tview& v, const TpolyXyValues& xy, uint32_t colour) {
  Tpoints pts;
  TiList counts;
  if (!v.screenXY(xy, pts, counts) || counts.empty()) return;
  TRect clip{0, 0, bm.width(), bm.height()};
  TscanRegion r = TscanRegion::fromPolygons(pts.data(), counts.data(), static_cast<int32_t>(counts.size()), false, &clip);
  for (const TRect& b : r.rects)
    for (int row = b.top; row < b.bottom; ++row)
      for (int col = b.left; col < b.right; ++col) setPixel(bm, col, row, colour);
}

void disc(Tbm24& bm, double cx, double cy, double radius, uint32_t colour) {
  int r = static_cast<int>(std::ceil(radius));
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (dx * dx + dy * dy <= radius * radius)
        setPixel(bm, static_cast<int>(std::lround(cx)) + dx, static_cast<int>(std::lround(cy)) + dy, colour);
}

// a line of the width with round ends, as discs stepped along it a pixel apart
void thickLine(Tbm24& bm, Tview& v, const Txyvalues& line, int width, uint32_t colour) {
  // A width of 1 or less still gives a line one pixel thick.
  double half = std::max(0.5, width / 2.0);
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    double x1, y1, x2, y2;
    v.screenXYd(line[i].x, line[i].y, x1, y1);
    v.screenXYd(line[i + 1].x, line[i + 1].y, x2, y2);
    // At least one step, so a segment of no length does not divide by zero. A segment 7.2 pixels
    // long takes 8 steps, and no gap can open between the discs.
    int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(x2 - x1, y2 - y1))));
    for (int s = 0; s <= steps; ++s)
      disc(bm, x1 + (x2 - x1) * s / steps, y1 + (y2 - y1) * s / steps, half, colour);
  }
}

}  // namespace

// Paints object numbers as colours, with later paint covering earlier: inventory polygons first,
// then woodland layers, then wind farms in white, which means no object. All this goes into idbm2;
// RefreshWoodlandIDmap then copies it and adds the project's woodland on top.
void TfeatureLayers::RefreshIDmap(const Tview& view) {
  fNfiCnt = 0;
  const int w = std::max(0, view.width()), h = std::max(0, view.height());
  idbm2->setsize(w, h);
  idBm->setsize(w, h);
  idbm2->fillWhite();
  // the identity bitmaps start at pixel (0, 0): a view box that does not (a map beside a panel)
  // would place every identity off by the box's corner, or outside the bitmap
  idView->box = TRect{0, 0, w, h};
  idView->centrex = view.centrex;
  idView->centrey = view.centrey;
  idView->rotation = view.rotation;
  idView->setmp(view.mp());
  idView->fbm24 = idbm2.get();
  idBm->fillWhite();
  const double scale = view.scale(), m = view.mp();
  double wx1 = idView->leftx(), wx2 = idView->rightx(), wy1 = idView->bottomy(), wy2 = idView->topy();
  // The ends are put in order so that inBox can compare minimum with maximum whichever way the
  // view runs.
  if (wx1 > wx2) std::swap(wx1, wx2);
  if (wy1 > wy2) std::swap(wy1, wy2);
  auto inBox = [&](Tgob& g) { return !(g.x2 < wx1 || g.x1 > wx2 || g.y2 < wy1 || g.y1 > wy2); };
  bool inventoryRead = false;
  for (int i = 0; i < getCount(); ++i) {
    TfeatureLayer& l = *a[static_cast<size_t>(i)];
    if (l.featureType() != featureInventory || !l.isVisible(scale) || !::nfi) continue;
    ::nfi->read(wx1, wy1, wx2, wy2);
    ::nfi->keepG();
    inventoryRead = true;
    // Inventory polygons are numbered from 1000000 by their place in the kept list, so polygon 5
    // is painted as 1000005. The kept list must stay as it is for as long as these numbers are
    // looked up.
    TgobArray& kept = ::nfi->keptG();
    fNfiCnt = kept.getcount();
    for (int k = 0; k < kept.getcount(); ++k) {
      Tgob* ob = kept.getItem(k);
      if (ob && inBox(*ob)) fillRings(*idbm2, *idView, ob->xy, 1000000u + k);
    }
  }
  // Two passes, so that wind farms cut into every woodland layer wherever they stand in the list.
  for (int pass : {featureWoods, featureWindFarm}) {
    for (int i = 0; i < getCount(); ++i) {
      TfeatureLayer& l = *a[static_cast<size_t>(i)];
      if (l.featureType() != pass || !l.g() || !l.isVisible(scale)) continue;
      TgobArray& g = *l.g();
      for (int k = 0; k < g.getcount(); ++k) {
        Tgob* ob = g.getItem(k);
        if (!ob || !inBox(*ob)) continue;
        if (pass == featureWoods) {
          // The number holds both layer and object: object 25 of the layer at position 3 becomes
          // 5000025. It is built on the position, not the id, so after layers are moved it is
          // right only once the map has been refreshed.
          fillRings(*idbm2, *idView, ob->xy, 2000000u + i * 1000000u + k);
        } else if (ob->fobtype == obPoint && !ob->xy.empty() && !ob->xy[0].empty()) {
          double cx, cy;
          idView->screenXYd(ob->xy[0][0].x, ob->xy[0][0].y, cx, cy);
          // White erases the trees around a turbine from the identities. At mp 5 the radius is 20
          // / 5 = 4 pixels, and it never falls below 2.
          disc(*idbm2, cx, cy, std::max(2, roundEven(20 / m)), 0xFFFFFF);
        } else if (ob->fobtype == obLine) {
          for (const auto& line : ob->xy) thickLine(*idbm2, *idView, line, std::max(1, roundEven(12 / m)), 0xFFFFFF);
        }
      }
    }
  }
  // the tracks draw the inventory's road lines, which the inventory reads with its polygons
  if (!inventoryRead && ::nfi)
    for (auto& lp : a)
      if (lp->featureType() == featureTracks) {
        ::nfi->read(wx1, wy1, wx2, wy2);
        ::nfi->keepG();
      }
  idView->fbm24 = idBm.get();
  RefreshWoodlandIDmap();
}

// Starts again from idbm2, which holds everything but the woodland. After a change to the woodland
// alone, this can be called by itself and spares the reading and painting of the other layers.
void TfeatureLayers::RefreshWoodlandIDmap() {
  try {
    copyPixels(*idbm2, *idBm);
    idView->fbm24 = idBm.get();
    woodland->DrawIds(*idView);
  } catch (const std::exception&) {
    log("refreshIdmap failed " + std::to_string(idBm->width()) + " " + std::to_string(idBm->height()));
  }
}

// Reverses setPixel: the bytes 0x0F, 0x42, 0x45 give 0x0F4245, which is 1000005. White and places
// outside the bitmap both give -1.
int TfeatureLayers::getIdI(int xi, int yi) const {
  if (xi < 0 || yi < 0 || xi >= idBm->width() || yi >= idBm->height()) return -1;
  const uint8_t* p = idBm->rowPt(yi) + xi * 3;
  int id = p[2] | (p[1] << 8) | (p[0] << 16);
  return id == 0xFFFFFF ? -1 : id;
}

// Uses the view stored at the last refresh, so the answer fits the map as it was then, even if the
// visible map has moved since.
int TfeatureLayers::getId(double x, double y) const {
  int xi = 0, yi = 0;
  idView->screenXY(x, y, xi, yi);
  return getIdI(xi, yi);
}

// Numbers below 1000000 are those left to the project's own woodland; inventory polygons and
// woodland layers start above and do not count.
bool TfeatureLayers::inWoods(double x, double y) const {
  int id = getId(x, y);
  return id >= 0 && id < 1000000;
}

// Refreshes the identities first when they are wanted. It then paints from the last layer to the
// first, with wind farms after all others; point layers wait for DrawPoints.
void TfeatureLayers::Draw(Tview& view) {
  changed = false;
  if (wantIds) RefreshIDmap(view);
  const double scale = view.scale();
  for (int i = getCount() - 1; i >= 0; --i) {
    TfeatureLayer& l = *a[static_cast<size_t>(i)];
    const int type = l.featureType();
    if (!l.isVisible(scale) || type == featurePoints || type == featureWindFarm) continue;
    // For a 3D view only what lies flat on the ground is painted here. Power lines and deer fences
    // stand up in Draw3d instead.
    if (for3dView && !(type == featureWater || type == featureLinear || type == featureRoads ||
                       type == featureSolarFarm || type == featureRaster || type == featureTracks))
      continue;
    l.for3dview = for3dView;
    if (l.solarFarm) l.solarFarm->onNeedBearing = fonNeedbearing;
    l.Draw(view);
  }
  DrawWindfarms(view);
}

// Kept apart from Draw so that the caller can put other things beneath the symbols. Visibility at
// this scale is tested by the layer's own Draw.
void TfeatureLayers::DrawPoints(Tview& view) {
  if (for3dView) return;
  for (int i = getCount() - 1; i >= 0; --i) {
    TfeatureLayer& l = *a[static_cast<size_t>(i)];
    if (l.featureType() == featurePoints) l.Draw(view);
  }
}

void TfeatureLayers::DrawWindfarms(Tview& view) {
  const double scale = view.scale();
  for (int i = getCount() - 1; i >= 0; --i) {
    TfeatureLayer& l = *a[static_cast<size_t>(i)];
    if (l.featureType() != featureWindFarm || !l.isVisible(scale)) continue;
    l.Draw(view);
  }
}

// Brings a layer up to date just before it is drawn in 3D: the handlers and the origin in ox and
// oy may have changed since the layer was added.
void TfeatureLayers::prepare(TfeatureLayer& layer) {
  if (layer.solarFarm) layer.solarFarm->onNeedBearing = fonNeedbearing;
  layer.onNeedZ = fOnNeedZ;
  layer.onNeedScreenXY = fOnNeedScreenXY;
  layer.ox = ox;
  layer.oy = oy;
}

// Wind farms form a second pass over the layers, which the caller can leave out.
void TfeatureLayers::Draw3d(Tbm24& bm, Tdepth8& depth, double dpp, bool withWindFarms) {
  for (int i = getCount() - 1; i >= 0; --i) {
    TfeatureLayer& l = *a[static_cast<size_t>(i)];
    const int type = l.featureType();
    if (type != featurePowerLine && type != featureSolarFarm && type != featureDeerFence) continue;
    prepare(l);
    l.Draw3d(bm, depth, dpp);
  }
  if (!withWindFarms) return;
  for (int i = getCount() - 1; i >= 0; --i) {
    TfeatureLayer& l = *a[static_cast<size_t>(i)];
    if (l.featureType() != featureWindFarm) continue;
    prepare(l);
    l.Draw3d(bm, depth, dpp);
  }
}

// Hands the wedge the strips and circles to be kept clear along water, roads and lines and around
// turbines. Only the visible flag counts, not the scale limits, as there is no map scale here. The
// strip widths 8 and 12 are the ones DrawWhitespace uses.
void TfeatureLayers::doWhiteSpace(Tfov& wedge) {
  for (auto& lp : a) {
    TfeatureLayer& l = *lp;
    if (!l.visible || !l.g()) continue;
    const int type = l.featureType();
    TgobArray& g = *l.g();
    for (int k = 0; k < g.getcount(); ++k) {
      Tgob* ob = g.getItem(k);
      if (!ob) continue;
      switch (type) {
        case featureWater:
          if (ob->fobtype == obLine || ob->fobtype == obPolygon) wedge.addWhitespace(*ob, 8);
          break;
        case featureRoads:
        case featurePowerLine:
        case featureTracks:
          if (ob->fobtype == obLine) wedge.addWhitespace(*ob, 8);
          break;
        case featureWindFarm:
          if (ob->fobtype == obPoint) wedge.addWhitespace(*ob, l.turbine->apronradius);
          else if (ob->fobtype == obLine) wedge.addWhitespace(*ob, 12);
          break;
        default: break;
      }
    }
  }
}

// Gives the wedge the woodland polygons under the same base numbers RefreshIDmap uses, 1000000 for
// the inventory and 2000000 plus a million per position for woodland layers. The two methods must
// be changed together.
void TfeatureLayers::addWoodlandIDs(Tfov& wedge) {
  if (a.empty()) return;
  for (auto& lp : a) {
    if (lp->featureType() != featureInventory || !lp->visible || !inventoryInView) continue;
    TgobArray* list = inventoryInView();
    if (!list || list->getcount() == 0) continue;
    for (int k = 0; k < list->getcount(); ++k) {
      Tgob* ob = list->getItem(k);
      if (!ob) continue;
      try {
        // State 128 marks a polygon that the inventory does not show. Without an inventoryShows
        // handler every polygon counts as shown.
        ob->state = !inventoryShows || inventoryShows(*ob) ? 0 : 128;
      } catch (const std::exception&) {
        // one polygon that cannot be judged keeps its state
      }
    }
    wedge.add(*list, 1000000);
  }
  for (int i = 0; i < getCount(); ++i) {
    TfeatureLayer& l = *a[static_cast<size_t>(i)];
    if (l.featureType() == featureWoods && l.visible && l.g()) wedge.add(*l.g(), 2000000 + i * 1000000);
  }
}

// Keeps the handler for layers added later and passes it to those present. Turbines hold a copy of
// their own, which has to be renewed as well.
void TfeatureLayers::setNeedZ(TNotifyEvent value) {
  fOnNeedZ = value;
  for (auto& lp : a) {
    lp->onNeedZ = value;
    if (lp->turbine) lp->turbine->onNeedZ = value;
  }
}

void TfeatureLayers::setNeedXY(TNotifyEvent value) {
  fOnNeedScreenXY = value;
  for (auto& lp : a) lp->onNeedScreenXY = value;
}

void TfeatureLayers::setNeedBearing(TNotifyEvent value) {
  fonNeedbearing = value;
  for (auto& lp : a)
    if (lp->solarFarm) {
      TsolarFarm& s = *lp->solarFarm;
      // Has to be read before the handler is replaced, as only the step from no handler to one
      // calls for a new layout. Farms with a bearing column are left as they are.
      const bool had = static_cast<bool>(s.onNeedBearing);
      s.onNeedBearing = value;
      // rows laid out before the terrain could be asked faced south: laid out again now
      if (!had && value && s.bearingCol.empty()) s.refreshPanels();
    }
}

void TfeatureLayers::setWind(double value) {
  fwindDirection = value;
  for (auto& lp : a)
    if (lp->turbine) lp->turbine->windDirection = value;
}

// Also takes over the wind direction of the farms it finds. The loop runs on after the first hit,
// so with several visible farms the last one's direction is kept.
bool TfeatureLayers::hasWindfarm(double scale) {
  bool found = false;
  for (auto& lp : a)
    if (lp->featureType() == featureWindFarm && lp->isVisible(scale)) {
      found = true;
      fwindDirection = lp->turbine->windDirection;
    }
  return found;
}

// Collects the turbines of every wind farm layer, hidden ones included, and the lines too unless
// only points are wanted. The list's former objects are dropped, while columns it already has are
// not added twice.
void TfeatureLayers::getWindfarm(TgobArray& g, bool pointsOnly) {
  static std::minstd_rand rng{std::random_device{}()};
  std::uniform_int_distribution<int> angle(0, 119);
  g.clearObjects();
  for (const char* column : {"height", "apron"})
    if (gobColIndex(&g, column) < 0) g.addColumn(column, "", ftString, 0);
  for (auto& lp : a) {
    if (lp->featureType() != featureWindFarm || !lp->g()) continue;
    TgobArray& src = *lp->g();
    for (int k = 0; k < src.getcount(); ++k) {
      Tgob* ob = src.getItem(k);
      if (!ob || ob->xy.empty() || ob->xy[0].empty()) continue;
      if (ob->fobtype == obPoint) {
        Tgob* t = g.getItem(g.add(obPoint, ob->xy[0]));
        // The uid carries a random angle from 0 to 119 here, not an identity. It is drawn afresh
        // at each call, so turbines do not keep it between calls.
        t->uid = static_cast<uint32_t>(angle(rng));
        t->setdata("height", Tos::DoubleToStrUK(1, lp->turbine->height));
        t->setdata("apron", Tos::DoubleToStrUK(1, lp->turbine->apronradius));
      } else if (ob->fobtype == obLine && !pointsOnly) {
        g.add(obLine, ob->xy);
      }
    }
  }
}

// Gives one point for each turbine of the visible farms, with z holding the turbine's height and
// not the level of the ground.
void TfeatureLayers::getWindfarmHeights(TgobArray& g) {
  g.clearObjects();
  for (auto& lp : a) {
    if (lp->featureType() != featureWindFarm || !lp->visible || !lp->g()) continue;
    TgobArray& src = *lp->g();
    for (int k = 0; k < src.getcount(); ++k) {
      Tgob* ob = src.getItem(k);
      if (!ob || ob->fobtype != obPoint || ob->xy.empty() || ob->xy[0].empty()) continue;
      g.getItem(g.addPoint(ob->xy[0][0].x, ob->xy[0][0].y))->z = lp->turbine->height;
    }
  }
}

// Paints the clear strips and circles in white on the view's own bitmap, which must be set. Unlike
// doWhiteSpace it respects the scale limits, since a map scale is known here.
void TfeatureLayers::DrawWhitespace(Tview& view) {
  if (a.empty()) return;
  Tbm24& bm = *view.fbm24;
  const double m = view.mp(), scale = view.scale();
  for (auto& lp : a) {
    TfeatureLayer& l = *lp;
    if (!l.g() || !l.isVisible(scale)) continue;
    const int type = l.featureType();
    TgobArray& g = *l.g();
    if (type == featureWater || type == featureRoads || type == featurePowerLine || type == featureTracks) {
      // a pen of width 0 still draws one pixel on the platform the widths were made for
      const int width = std::max(1, roundEven(8 / m));
      for (int k = 0; k < g.getcount(); ++k) {
        Tgob* ob = g.getItem(k);
        if (ob && ob->fobtype == obLine)
          for (const auto& line : ob->xy) thickLine(bm, view, line, width, 0xFFFFFF);
      }
    } else if (type == featureWindFarm) {
      // Zoomed far out the radius can round to 0, and the test below then leaves the circle out,
      // whereas lines keep at least one pixel.
      const int r = roundEven(l.turbine->apronradius / m);
      for (int k = 0; k < g.getcount(); ++k) {
        Tgob* ob = g.getItem(k);
        if (!ob) continue;
        if (ob->fobtype == obPoint && r > 0 && !ob->xy.empty() && !ob->xy[0].empty()) {
          double cx, cy;
          view.screenXYd(ob->xy[0][0].x, ob->xy[0][0].y, cx, cy);
          disc(bm, cx, cy, r, 0xFFFFFF);
        } else if (ob->fobtype == obLine) {
          for (const auto& line : ob->xy) thickLine(bm, view, line, std::max(1, roundEven(12 / m)), 0xFFFFFF);
        }
      }
    }
  }
}
