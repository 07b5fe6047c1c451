// Individual trees in the landscape: every compartment planted from its species components,
// thinned by distance and by the user's visual density, at positions and heights drawn from
// the keyed random sequences, which restart with the pass and with each component so that a
// scene renders the same trees every time.
#include "landscape/silvanta3main_landscape.h"

#include "geometry/r_base_random.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_landscape2.h"
#include "platform/p_canvas.h"
#include "platform/p_clipmask.h"
#include "platform/p_window.h"
#include "platform/p_smallfill.h"
#include "platform/p_thinpoly.h"
#include "project/s3_Objects.h"
#include "project/s3_nfi.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_settings.h"
#include "terrain3d/r_3dCoord.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_fov.h"
#include "topology/r_Geom_step.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
Trandom& rnd() { return *os->random; }
constexpr int maskSide = 800;
}  // namespace

struct Tlandscape::Planting {
  Tbm24* target = nullptr;
  TbitmapMono* monoBm = nullptr;   // the compartment's mask: the renderer's treeMask
  Tview vwGob;
  double frange = 1000;
  int season = 2;
  double minDistance = 2147483647.0;
  TcomponentRec* component = nullptr;
  double spacing = 3;
  int counter = 0;
  // the context-woods or inventory object being planted
  int32_t start = 0;
  int32_t fstems = 0;
  int32_t propagation = 0;
  double height = 0;
  // the mask's rows packed to bits as trees first land in them: the painted picture is read
  // once per row instead of at every tree, wherever in its megabytes the tree falls
  std::vector<const uint8_t*> maskRows;
  std::vector<uint8_t> maskPacked;
  // the mask as runs (maskFromRuns): the outlines in the mask's pixels, the compartment's own
  // first, then those of the later compartments over it, each with the runs of its fill and
  // the number its stroke is marked with, maskStrokeFirst + its place; maskOutlines counts
  // them (-1 for none), 0 while the mask is the painted one
  struct Outline {
    Tpoints pts;
    TiList parts;
    TclipRuns fill;
    std::vector<TPoint> ring;   // a ring closed for its stroke
  };
  std::vector<Outline> outlines;
  int maskOutlines = 0;
  uint32_t maskStrokeFirst = 0;
};

void Tlandscape::redrawTrees(Tbm24& target) {
  // called by DrawTo's drawing stages, which run with a project and the draped map's depth
  // buffer; a project always holds its woodland, feature layers and database
  Twoodland* w = fproject->woodland.get();
  Planting p;
  p.target = &target;
  // the mask and its picture stay from render to render: made afresh they are megabytes of
  // new memory to touch each time
  if (!treeMask || treeMask->width() != maskSide || treeMask->height() != maskSide) {
    treeMask = std::make_unique<TbitmapMono>();
    treeMask->setSize(maskSide, maskSide);
    treeMaskWhite = TRect{};
  }
  p.monoBm = treeMask.get();
  p.vwGob.box = TRect{0, 0, maskSide, maskSide};
  p.vwGob.setmp(1);
  const int cursor = Application.screenCursor();
  Application.setScreenCursor(crHourGlass);
  log("redrawtrees a");
  treesDrawn = 0;
  rnd().clear();
  progress();

  if (!treeRender) treeRender = std::make_unique<TtreeRender>();
  treeRender->idDepth = landscapeMap->idDepth.get();
  const double range = landscapeMap->baseRange();
  {
    TsettingsDB& s = r_settings::settings();
    treeRender->FadeWithDensity = s.readBool(*fproject->db, "woodland", "fade with density", false);
    // a stored density far beyond any the settings offer would run the planting loops on
    // without end: it is held to ten times the full density
    visualDensity = std::clamp(s.readInt(*fproject->db, "woodland", "visual density", 100), 0, 1000);
  }
  treeRender->fadeToColour = colouri(landscapeMap->horizonColour);
  treeRender->FadeRange = 1.4 * range;
  p.frange = std::max(range / 2, 1000.0);
  p.season = woodlandOption();
  log("redrawtrees b");

  // the context woods, then the forest inventory, in layer order
  {
    TfeatureLayers& layers = *fproject->features;
    for (int li = 0; li < layers.getCount(); ++li) {
      TfeatureLayer* l = layers.getitem(li);
      if (!l->visible) continue;
      if (l->featureType() == featureWoods && l->g()) {
        p.start = li * 1000000 + 2000000;
        TgobArray& g = *l->g();
        for (int n = 0; n < g.getcount(); ++n) {
          Tgob* ob = g.getItem(n);
          if (!ob || !fv->inView(*ob)) continue;
          int32_t species = 0;
          double spacing = 0;
          l->woods->getTree(*ob, species, p.propagation, spacing, p.height);
          if (species == 0) {
            species = 1;
            if (p.height == 0) p.height = 12;
          }
          if (spacing == 0) spacing = 3;
          p.fstems = roundEven(ob->area() / (spacing * spacing));
          doGob(p, *ob, n, species, 0);
          if (++p.counter % 10 == 0) progress();
        }
      } else if (l->featureType() == featureInventory && nfi && nfi->valid()) {
        log("redrawtrees c");
        // the inventory's heights draw from the program's sequence: started afresh here, one
        // scene renders the same trees every time
        setRandSeed(1);
        p.start = 1000000;
        nfi->lastIndex = -1;
        TgobArray& g = nfi->fovG();
        for (int n = 0; n < g.getcount(); ++n) {
          Tgob* ob = g.getItem(n);
          if (!ob || !nfi->isVisible(*ob)) continue;
          // the trees of the user's override when there is one, else the inventory's
          int32_t species = 0;
          double spacing = 0;
          if (nfi->lastAlternate >= 0 && nfi->alternate) {
            Tgob& rec = *nfi->alternate->getItem(nfi->lastAlternate);
            double v = 0;
            species = Tos::StrToDoubleUK(rec.getcol(0), v) ? static_cast<int32_t>(v) : 0;
            p.height = Tos::StrToDoubleUK(rec.getcol(1), v) ? v : 0;
            spacing = Tos::StrToDoubleUK(rec.getcol(2), v) ? v : 0;
            p.propagation = Tos::StrToDoubleUK(rec.getcol(3), v) ? static_cast<int32_t>(v) : 0;
          } else {
            // land that is not woodland answers no height: its draws are made all the same
            // and plant nothing, so the items after it stand where they always stand
            nfi->getTree(*ob, species, p.height, spacing, p.propagation);
          }
          if (spacing == 0) spacing = 3;
          p.fstems = roundEven(ob->area() / (spacing * spacing));
          doGob(p, *ob, n, species, 1);
          if (++p.counter % 10 == 0) progress();
        }
      }
    }
  }
  p.start = 0;

  log("redrawtrees d");
  w->clearCloseBm();
  w->fov = fv.get();
  if (boundTreeRows) {
    if (!depthBounds) depthBounds = std::make_unique<TdepthBounds>();
    depthBounds->build(depth->cellData(), depth->setData(), depth->cols(), depth->rows(), Tdepth8::unset);
    tpd->depthBounds = depthBounds.get();
  }
  for (int n = 0; n < w->getCount(); ++n) {
    if (os->getabort()) break;
    Tcompartment* c = w->getComp(n);
    // a compartment hidden for the year shown (state 128) has no trees to show that year
    if (!c || !c->gob || c->gob->state == 128 || !fv->inView(*c->gob)) continue;
    p.spacing = c->fstemsPerHectare > 0 ? 100 / std::sqrt(c->fstemsPerHectare) : 3;
    try {
      doProjectGob(p, *c, n);
    } catch (const std::exception& e) {
      log("gob " + std::to_string(n) + " " + e.what());
    }
    if (++p.counter % 10 == 0) progress();
  }
  tpd->depthBounds = nullptr;
  log("redrawtrees e");
  progress();
  Application.setScreenCursor(cursor);
}

void Tlandscape::doProjectGob(Planting& p, Tcompartment& c, int n) {
  Tgob& g = *c.gob;
  p.vwGob.centrex = (g.x1 + g.x2) / 2;
  p.vwGob.centrey = (g.y1 + g.y2) / 2;
  const double mp = 1.02 * std::max((g.x2 - g.x1) / maskSide, (g.y2 - g.y1) / maskSide);
  p.vwGob.setmp(mp > 0 ? mp : 1);
  // the mask: the compartment less the compartments drawn over it
  p.maskOutlines = 0;
  if (!maskFromRuns || !maskRuns(p, g, n)) paintMask(p, g, n);
  p.maskRows.assign(static_cast<size_t>(maskSide), nullptr);
  p.maskPacked.assign(static_cast<size_t>(maskSide), 0);
  plantCompartment(p, c, n);
}

void Tlandscape::paintMask(Planting& p, Tgob& g, int n) {
  Twoodland& w = *woodland();
  TbitmapMono& mono = *p.monoBm;
  if (!clearPaintedMask) {
    mono.fillBlack();
  } else if (!treeMaskWhite.isEmpty()) {
    TCanvas& cv = mono.dc();
    mono.blackBrush();
    cv.fillRect(treeMaskWhite);
  }
  treeMaskWhite = TRect{};
  auto paint = [&](Tgob& ob, bool white) {
    Tpoints pts;
    TiList parts;
    if (!p.vwGob.screenXY(ob.xy, pts, parts) || pts.empty()) return;
    TCanvas& cv = mono.dc();
    if (white) {
      mono.whiteBrush();
      mono.whitePen();
      // the box of the corners, grown for the pen, holds every pixel the painting can reach
      const TRect box = pointsBox(pts.data(), pts.size());
      const TRect grown{std::max(box.left - 2, 0), std::max(box.top - 2, 0), std::min(box.right + 3, maskSide),
                        std::min(box.bottom + 3, maskSide)};
      if (!grown.isEmpty()) {
        if (treeMaskWhite.isEmpty()) treeMaskWhite = grown;
        else
          treeMaskWhite = TRect{std::min(treeMaskWhite.left, grown.left), std::min(treeMaskWhite.top, grown.top),
                                std::max(treeMaskWhite.right, grown.right), std::max(treeMaskWhite.bottom, grown.bottom)};
      }
    } else {
      mono.blackBrush();
      mono.blackPen();
    }
    cv.polyPolygon(pts.data(), parts.data(), static_cast<int>(parts.size()));
  };
  paint(g, true);
  for (int k = n + 1; k < w.getCount(); ++k) {
    Tcompartment* later = w.getComp(k);
    if (!later || !later->gob || later->gob->state == 128) continue;
    const Tgob& o = *later->gob;
    if (o.x2 < g.x1 || o.x1 > g.x2 || o.y2 < g.y1 || o.y1 > g.y2) continue;
    paint(*later->gob, false);
  }
}

bool Tlandscape::maskRuns(Planting& p, Tgob& g, int n) {
  Twoodland& w = *woodland();
  // the outlines as paint() takes them: one that gives no points paints nothing
  int count = 0;
  auto add = [&](Tgob& ob) {
    if (static_cast<size_t>(count) == p.outlines.size()) p.outlines.emplace_back();
    Planting::Outline& o = p.outlines[static_cast<size_t>(count)];
    o.pts.clear();
    o.parts.clear();
    if (!p.vwGob.screenXY(ob.xy, o.pts, o.parts) || o.pts.empty()) return true;
    // fewer than three points the canvas hands to the painter's own fill, and points far
    // out (a small compartment beside a huge one) the stroke steps leave to the painter
    if (o.pts.size() < 3) return false;
    constexpr int far = 1 << 24;
    const TRect b = pointsBox(o.pts.data(), o.pts.size());
    if (b.left < -far || b.top < -far || b.right > far || b.bottom > far) return false;
    ++count;
    return true;
  };
  if (!add(g)) return false;
  for (int k = n + 1; k < w.getCount(); ++k) {
    Tcompartment* later = w.getComp(k);
    if (!later || !later->gob || later->gob->state == 128) continue;
    const Tgob& o = *later->gob;
    if (o.x2 < g.x1 || o.x1 > g.x2 || o.y2 < g.y1 || o.y1 > g.y2) continue;
    if (!add(*later->gob)) return false;
  }
  // a fill larger than the canvas writes itself it hands to the painter
  for (int k = 0; k < count; ++k) {
    const Planting::Outline& o = p.outlines[static_cast<size_t>(k)];
    const TRect b = pointsBox(o.pts.data(), o.pts.size());
    const int64_t across = std::min(maskSide, b.right) - std::max(0, b.left),
                  down = std::min(maskSide, b.bottom) - std::max(0, b.top);
    if (across > 0 && down > 0 && across * down > smallFillPixels()) return false;
  }
  if (maskStrokes.size() != static_cast<size_t>(maskSide) * maskSide) {
    maskStrokes.assign(static_cast<size_t>(maskSide) * maskSide, 0);
    maskStrokeCount = 0;
  }
  // numbers run out: the marks start again
  if (maskStrokeCount > UINT32_MAX - static_cast<uint32_t>(count)) {
    std::fill(maskStrokes.begin(), maskStrokes.end(), 0);
    maskStrokeCount = 0;
  }
  // the mask's canvas fills by the even-odd rule, its default
  const bool winding = false;
  p.maskStrokeFirst = maskStrokeCount + 1;
  uint32_t* const marks = maskStrokes.data();
  for (int k = 0; k < count; ++k) {
    Planting::Outline& o = p.outlines[static_cast<size_t>(k)];
    const uint32_t mark = ++maskStrokeCount;
    // the stroke of the mask's one-pixel pen: each ring closed, as the canvas's path closes
    // it, and stepped as the painter steps a ring
    for (size_t r = 0, from = 0; r < o.parts.size(); from += static_cast<size_t>(std::max(0, o.parts[r])), ++r) {
      const int m = o.parts[r];
      if (m < 2) continue;
      const TPoint* ring = o.pts.data() + from;
      const TPoint* stepped = ring;
      int steps = m;
      if (!(ring[0] == ring[m - 1])) {
        o.ring.assign(ring, ring + m);
        o.ring.push_back(ring[0]);
        stepped = o.ring.data();
        steps = m + 1;
      }
      thinPolylinePixels(stepped, steps, true, maskSide, maskSide,
                         [marks, mark](int x, int y) { marks[static_cast<size_t>(y) * maskSide + x] = mark; });
    }
    // the fill's runs over the box the canvas fills, which fixes the rows' stepping
    const TRect bounds = pointsBox(o.pts.data(), o.pts.size());
    const TRect box{std::max(0, bounds.left), std::max(0, bounds.top), std::min(maskSide, bounds.right),
                    std::min(maskSide, bounds.bottom)};
    if (box.isEmpty()) {
      o.fill.box = TRect{};
      o.fill.first.assign(1, 0);
      o.fill.xs.clear();
      continue;
    }
    fillRuns(o.pts.data(), o.parts.data(), static_cast<int>(o.parts.size()), winding, box, o.fill);
  }
  p.maskOutlines = count > 0 ? count : -1;
  return true;
}

bool Tlandscape::inMaskRuns(const Planting& p, int32_t xi, int32_t yi) const {
  if (p.maskOutlines <= 0 || xi < 0 || yi < 0 || xi >= maskSide || yi >= maskSide) return false;
  // the pixel takes the colour of the last outline whose stroke or fill reaches it: white
  // for the compartment's own, black for a later one's, black where none does
  const uint32_t stroke = maskStrokes[static_cast<size_t>(yi) * maskSide + xi];
  int last = stroke - p.maskStrokeFirst < static_cast<uint32_t>(p.maskOutlines) ? static_cast<int>(stroke - p.maskStrokeFirst) : -1;
  for (int k = p.maskOutlines - 1; k > last; --k) {
    const TclipRuns& f = p.outlines[static_cast<size_t>(k)].fill;
    if (yi < f.box.top || yi >= f.box.bottom) continue;
    for (int j = f.begin(yi); j < f.end(yi); j += 2)
      if (f.xs[static_cast<size_t>(j)] <= xi && xi < f.xs[static_cast<size_t>(j) + 1]) return k == 0;
  }
  return last == 0;
}

void Tlandscape::plantCompartment(Planting& p, Tcompartment& c, int n) {
  const Tgob& g = *c.gob;
  c.startDraw();
  p.minDistance = 2147483647.0;
  p.component = nullptr;
  if (c.getCount() > 0) {
    // the distance is held to frange, so beyond 2 km frange is too
    const double dist = distanceTo(p, g);
    int density = 100;
    if (dist > 2000) {
      const double f = std::min((dist - 2000) / (p.frange - 2000), 1.0);
      density = roundEven(60 * (1 - f) + 40);
    }
    for (int i = 0; i < c.getCount(); ++i) {
      TcomponentRec& comp = *c.getComp(i);
      setRandSeed(static_cast<uint32_t>(i + 1));
      int stems = comp.stems;
      double h = comp.height;
      if (comp.rawcode == speciesClearFelled) h = 1;
      if (stems <= 0 || !(h > 0 || comp.rawcode == speciesClearFelled)) continue;
      stems = roundEven(stems * density / 100.0 * visualDensity / 100.0);
      p.component = &comp;
      tpd->setProfile(profiles->getItem(profiles->find(comp.profileUid, comp.rawcode)));
      tpd->setAge(comp.age);
      tpd->setAltSpecies(comp.alternateCode);
      tpd->setSeason(p.season);
      if (comp.mixed) {
        placeTrees(p, c, n, stems / 2);
        tpd->setAltSpecies(profiles->alias(comp.rawcode).altSpecies2);
        placeTrees(p, c, n, stems / 2);
      } else {
        placeTrees(p, c, n, stems);
      }
    }
  }
  placeUndergrowth(p, c, n);
}

double Tlandscape::distanceTo(const Planting& p, const Tgob& g) const {
  return std::min(std::hypot((g.x1 + g.x2) / 2 - ox, (g.y1 + g.y2) / 2 - oy), p.frange);
}

void Tlandscape::doGob(Planting& p, Tgob& g, int n, int32_t species, int option) {
  if (p.fstems == 0) return;
  // the pixel height of the tree being drawn, for the failure's log line
  int hi = 0;
  try {
    const int32_t raw = species;
    int32_t drawn = raw == 256 || raw == 393 ? 13 : raw == 294 ? 1 : raw;
    const double R = p.frange < 10000 ? 10000 : p.frange;
    const int density = roundEven(95 * (1 - distanceTo(p, g) / R) + 5);
    const double v = option == 0 || p.propagation == 1 ? 0.9 : 0.08;
    if (option == 1) {
      polyTest->startPoly(g);
    }
    const int k = roundEven(p.fstems * density / 100.0 * visualDensity / 100.0);
    for (int i = 0; i < k; ++i) {
      if (raw == 393 && i == k / 4) drawn = 1;
      if (raw == 393 && i == 3 * (k / 4)) drawn = 8;
      if (i == k / 2 && (raw == 256 || raw == 393)) drawn = 15;
      if (i == k / 2 && raw == 294) drawn = 8;
      bool mine = false;
      double x = 0, y = 0, h = 0;
      if (option == 0) {
        h = p.height * (1 - v + static_cast<double>(rnd().RandomD(90)) * v);
        for (int d = 0; d < 201 && !mine; ++d) {
          x = g.x1 + static_cast<double>(rnd().RandomD(90)) * (g.x2 - g.x1);
          y = g.y1 + static_cast<double>(rnd().RandomD(90)) * (g.y2 - g.y1);
          mine = fv->getIndex(x, y) - p.start == n;
        }
      } else {
        h = p.height * (1 - v + programRandom() * v);
        for (int d = 0; d < 201 && !mine; ++d) {
          x = g.x1 + static_cast<double>(rnd().RandomD(90)) * (g.x2 - g.x1);
          y = g.y1 + static_cast<double>(rnd().RandomD(90)) * (g.y2 - g.y1);
          mine = polyTest->inPoly(x, y);
        }
        // the project's compartments and the context woods stand in front of the inventory
        const int32_t id = mine ? fv->getIndex(x, y) : -1;
        if (id >= 0 && (id < 1000000 || id >= 2000000)) mine = false;
      }
      if (!mine || !(h > 0) || !fv->inView(x, y)) continue;
      double dist = 0;
      const double z = diskZ(x, y, dist);
      int32_t xi = 0, yi = 0, xt = 0, yt = 0;
      panoramic->screenXY(xi, yi, x, y, z);
      panoramic->screenXY(xt, yt, x, y, z + h);
      // at its own height, as the compartments' trees are drawn: a least height of several
      // pixels would stand a low or distant wood far taller than it is
      hi = std::max(1, yi - yt);
      treeRender->id = p.start + n;
      treeRender->greyTree = useGreyTrees || useGreyBase;
      treeRender->density = 100;
      treeRender->DrawTree(*depth, *p.target, 100.0 / density, h, dist - 1, p.season, drawn, hi, yi, xi);
      ++treesDrawn;
    }
  } catch (const std::exception&) {
    log("gob " + std::to_string(n) + " " + std::to_string(option) + " " + std::to_string(hi));
  }
}

double Tlandscape::getHeight(Planting& p, Tcompartment& c, bool onOpen, int& age) {
  TcomponentRec& comp = *p.component;
  const double r = c.flastRandom;
  const double H = comp.rawcode == speciesClearFelled ? 1 : comp.height;
  double height = 0;
  age = comp.age;
  if (c.character->propogation != 0) {
    height = H * (0.8 + 0.2 * r);
  } else if (woodland()->isTemporal()) {
    if (age > 1) age = roundEven((age - 1) * r) + 1;
    height = treeManager().treeHeight(comp.alternateCode, comp.yieldclass, age);
  } else {
    age = roundEven(H / 15 * 20);
    age = roundEven(r * age + 1);
    height = r * (H - 1) + 1;
  }
  if (onOpen) {
    height *= c.character->regrowthHt;
    age = roundEven(age * c.character->regrowthHt);
  }
  return height;
}

bool Tlandscape::inMono(Planting& p, double x, double y) const {
  int32_t xi = 0, yi = 0;
  p.vwGob.screenXY(x, y, xi, yi);
  if (p.maskOutlines != 0) return inMaskRuns(p, xi, yi);
  TbitmapMono& mono = *p.monoBm;
  if (!mono.inRange(xi, yi)) return false;
  if (!packTreeMask) return mono.isWhite(xi, yi);
  const size_t row = static_cast<size_t>(yi);
  if (row >= p.maskRows.size()) return mono.isWhite(xi, yi);
  if (!p.maskPacked[row]) {
    p.maskRows[row] = mono.getRow(yi);
    p.maskPacked[row] = 1;
  }
  const uint8_t* bits = p.maskRows[row];
  return bits ? (bits[xi >> 3] & (0x80 >> (xi & 7))) != 0 : mono.isWhite(xi, yi);
}

void Tlandscape::placeTrees(Planting& p, Tcompartment& c, int n, int stems) {
  tpd->opacity = 100;
  tpd->randomOpacity = false;
  tpd->depthWobble = false;
  // one look-up of the picture for the run of trees: nothing else draws in between
  tpd->changed = true;
  tpd->keepSetUp = true;
  // and never kept past the run, however it ends
  struct SetUpKept {
    TtreeProfileDraw& draw;
    ~SetUpKept() { draw.keepSetUp = false; }
  } kept{*tpd};
  rnd().clear();
  Tdepth4* ids = landscapeMap->idDepth.get();
  for (int t = 0; t < stems; ++t) {
    double x = 0, y = 0;
    bool onOpen = false;
    if (!c.getTreeXY(x, y, onOpen)) continue;
    int age = 0;
    const double height = getHeight(p, c, onOpen, age);
    if (!(height > 0) || !fv->inView(x, y) || !inMono(p, x, y)) continue;
    double d = 0;
    const double z = plantZ(x, y, d);
    p.minDistance = std::min(p.minDistance, d);
    if (d < 1000 && p.season != woWinter) {
      tpd->minOpacity = d <= 400 ? 75 : roundEven(75 + 25 * (d - 400) / 600);
      tpd->randomOpacity = true;
    }
    int32_t xi = 0, yi = 0;
    panoramic->screenXY(xi, yi, x, y, z);
    const int32_t yt = panoramic->screenRow(x, y, z + height);
    // each tree at its own height: a least height of several pixels would stand a young wood
    // as tall as an old one in the distance
    const int h = std::max(yi - yt, 1);
    tpd->setAge(age);
    ++treesDrawn;
    tpd->place(*p.target, depth, ids,
               p.component->rawcode, n, xi, yi, h, x, y, d + 0.1, height, p.spacing);
    tpd->randomOpacity = false;
  }
}

void Tlandscape::placeUndergrowth(Planting& p, Tcompartment& c, int n) {
  if (c.character->undergrowth <= 0 || p.minDistance > 1000) return;
  const int count = roundEven(c.character->undergrowth * (c.hectares * 10000 / 10) / 100);
  tpd->setProfile(profiles->getItem(0));
  tpd->setAltSpecies(15);
  tpd->stretchWidth = 3.0;
  if (p.season != woWinter) {
    tpd->minOpacity = 30;
    tpd->randomOpacity = true;
  }
  tpd->depthWobble = true;
  tpd->changed = true;
  Tdepth4* ids = landscapeMap->idDepth.get();
  const bool felled = p.component->alternateCode == 399;
  const int drawnBefore = treesDrawn;
  for (int t = 0; t < count; ++t) {
    double x = 0, y = 0;
    bool onOpen = false;
    if (!c.getTreeXY(x, y, onOpen)) continue;
    const double height = rnd().value(90) * (felled ? 1.6 : 3.6);
    if (!(height > 0) || !fv->inView(x, y) || !inMono(p, x, y)) continue;
    double d = 0;
    const double z = plantZ(x, y, d);
    if (!(d < 1000)) continue;
    int32_t xi = 0, yi = 0, xt = 0, yt = 0;
    panoramic->screenXY(xi, yi, x, y, z - 0.6 * height);
    panoramic->screenXY(xt, yt, x, y, z + 0.4 * height);
    const int h = std::max(yi - yt, 5);
    tpd->setAge(20);
    tpd->opacity = d < 400 ? 75 : roundEven(75 * (1000 - d) / 600);
    ++treesDrawn;
    tpd->place(*p.target, depth, ids,
               15, n, xi, yi, h, x, y, d - 1, height, p.spacing);
  }
  tpd->stretchWidth = 1.0;
  tpd->opacity = 100;
  tpd->randomOpacity = false;
  tpd->depthWobble = false;
  // the wobble may have stored a depth a little farther than the cell held
  if (tpd->depthBounds && treesDrawn != drawnBefore)
    depthBounds->build(depth->cellData(), depth->setData(), depth->cols(), depth->rows(), Tdepth8::unset);
}
