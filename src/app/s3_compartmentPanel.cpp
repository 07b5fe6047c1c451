#include "app/s3_compartmentPanel.h"

#include "app/s3_mapPage.h"
#include "mapview/s3_arc.h"
#include "mapview/s3_events.h"
#include "platform/p_strings.h"
#include "project/s3_Objects.h"
#include "project/s3_Objects_panel.h"
#include "project/s3_nfi.h"
#include "project/s3_nfiEdit.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "project/s3_woodland_edit.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "vector/r_Dra.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_view.h"

#include <cmath>

namespace {
int gp(int v) { return os->gp(v); }
constexpr TColor blue = RGB(0, 0, 255);

std::string hectaresLocale(double ha) { return os->DoubleToStr(2, ha); }
}  // namespace

TcompartmentPanel::TcompartmentPanel(TWinControl* owner, Twoodland* w) : TQVcontrol(owner) {
  withBackground = false;
  colour = RGB(245, 245, 245);
  ce = std::make_unique<TcompartmentEdit>(this);
  ce->hide();
  ce->onClose = [this](TObject* s) { doClose(s); };
  ce->onDelete = [this](TcompartmentEdit*, Tcompartment* comp) { doDelete(comp); };
  ne = std::make_unique<TnfiEdit>(this);
  ne->hide();
  ne->onClose = [this](TObject* s) { doClose(s); };
  ne->onEdited = [this](TObject*) { commitOverrides(); };
  we = std::make_unique<TwoodsEdit>(this);
  we->hide();
  we->onClose = [this](TObject* s) { doClose(s); };
  // a wood's edit is in the working copy at once, and the title says the file lacks it then,
  // not only when the editor closes
  we->onEdited = [this](TObject*) {
    if (mapPage) mapPage->noteUnsavedWork();
  };
  setWoodland(w);
  fstate = 1;
  setSel(-1);
  bm1 = std::make_unique<Tbm24>();
  bm1->setsize(gp(100), gp(16));
  onMouseMove = [this](TWinControl*, uint32_t, int, int) {
    // the pointer on the panel itself: it gets out of the way unless an editor is open
    if (!ce->visible() && !ne->visible() && !we->visible()) hide();
  };
  onResize = [this](TWinControl*) { doResize(); };
}

TcompartmentPanel::~TcompartmentPanel() {
  std::string step = "a";
  // the panel goes while the map page is torn down, before the project: closing the editors
  // here must not reach the map's tools (a selection change redraws the map)
  selectTool = nullptr;
  editTool = nullptr;
  arcTool = nullptr;
  mapPage = nullptr;
  try {
    if (fc) {
      step = "b";
      ce->onNeedRedrawLive = nullptr;
      ce->clear();
      doClose(ce.get());
    }
    step = "c";
    ce.reset();
    if (fnfiSelected >= 0) {
      // the edits of the polygon reach its override record
      step = "d";
      ne->onClose = nullptr;
      ne->onEdited = nullptr;
      ne->setIndex(-1);
      ne->hide();
    }
    step = "e";
    ne.reset();
    // the woods editor lets go of its layer's woods before it goes
    we->setWoods(nullptr);
    we.reset();
    bm1.reset();
  } catch (const std::exception& e) {
    log("destroy failed " + step + " " + e.what());
  }
}

void TcompartmentPanel::setWoodland(Twoodland* value) {
  if (value != woodland) {
    c = fc = nullptr;
    fid = findex = fselected = -1;
    if (ce) ce->setC(nullptr);
  }
  woodland = value;
  if (ce) ce->woodland = value;
}

void TcompartmentPanel::fillPanel(TWinControl* editor) {
  if (editor) editor->setBounds(1, 1, std::max(0, width() - 2), std::max(0, height() - 2));
}

void TcompartmentPanel::doResize() {
  fillPanel(ce.get());
  fillPanel(ne.get());
  fillPanel(we.get());
}

bool TcompartmentPanel::woodsEditorShows() const { return we && we->fwoods; }

Tgob* TcompartmentPanel::nfiPolygon(int index) const {
  if (index < 0 || !nfi || !nfi->valid()) return nullptr;
  TgobArray& list = nfiG ? *nfiG : nfi->keptG();
  return index < list.getcount() ? list.getItem(index) : nullptr;
}

Tgob* TcompartmentPanel::woodsObject(int layer, int item) const {
  if (!features || layer < 0 || layer >= features->getCount() || item < 0) return nullptr;
  TfeatureLayer* l = features->getitem(layer);
  if (!l || l->featureType() != featureWoods || !l->woods) return nullptr;
  // the polygons as the layer's woods last drew them; none before the first drawing
  TgobArray* g = l->woods->g;
  if (!g || item >= g->getcount()) return nullptr;
  return g->getItem(item);
}

void TcompartmentPanel::setId(int id) {
  if (id == fid) {
    // the same item: only the distance may have changed
    if (!distanceStr.empty()) invalidate();
    return;
  }
  fid = id;
  fNfi = fWoods = findex = -1;
  c = nullptr;
  fgob = nullptr;
  fhits = nullptr;
  try {
    if (id < 0) {
      setIndex(-1);
    } else if (id < nfiBase) {
      setIndex(id);
    } else if (id < woodsBase) {
      setNfiIndex(id - nfiBase);
    } else {
      fwoodsLayer = (id - woodsBase) / woodsLayerStep;
      const int item = id % woodsLayerStep;
      if (Tgob* ob = woodsObject(fwoodsLayer, item)) setWoodsIndex(item, ob);
      else fwoodsLayer = -1;
    }
  } catch (const std::exception& e) {
    // an identity of a layer or item that is gone shows nothing
    log(std::string("setId ") + e.what());
  }
  invalidate();
}

void TcompartmentPanel::setIndex(int index) {
  if (index != findex || fNfi >= 0 || fWoods >= 0) {
    fNfi = fWoods = fwoodsLayer = -1;
    findex = fid = index;
    c = index >= 0 ? woodland->getComp(index) : nullptr;
    invalidate();
  }
  if (editTool) editTool->polyid = index;
}

void TcompartmentPanel::setNfiIndex(int index) {
  if (index != fNfi || findex >= 0 || fWoods >= 0) {
    findex = fWoods = fwoodsLayer = -1;
    fNfi = index;
    fgob = nfiPolygon(index);
    fcategory.clear();
    ffeature.clear();
    if (fgob) {
      int32_t species = 0, propogation = 0;
      double height = 0, spacing = 0;
      // the cache of the inventory is keyed by the index within whichever list was asked
      // last: the landscape's and the map's lists number their polygons alike
      nfi->lastIndex = -1;
      nfi->getTree(*fgob, species, height, spacing, propogation);
      fspecies = species;
      if (!nfi->AlternateGob) {
        fcategory = nfi->category;
        ffeature = nfi->feature;
      }
    }
    invalidate();
  }
  if (editTool) editTool->polyid = -1;
}

void TcompartmentPanel::setWoodsIndex(int index, Tgob* object) {
  if (index != fWoods || fNfi >= 0 || findex >= 0) {
    findex = fNfi = -1;
    fWoods = index;
    fgob = object;
    TfeatureLayer* l = features->getitem(fwoodsLayer);
    // while the woods editor is open on this layer its polygon stays the one selected:
    // the editor writes into the layer's selected polygon
    if (we->fwoods != l->woods.get()) l->woods->hit(*object);
    invalidate();
  }
  if (editTool) editTool->polyid = -1;
}

void TcompartmentPanel::setCoordinate(double x, double y, double d) {
  if (arcTool && arcTool->arc && !arcTool->arc->fvisible) return;
  if (d >= 0) {
    setState(1);
    fhits = nullptr;
    // the object of a context-woods or inventory polygon shown stays: it is what the panel
    // writes about while the pointer moves inside it
    if (fWoods < 0 && fNfi < 0) fgob = nullptr;
    setId(features->getId(x, y));
  } else {
    setState(0);
    setId(-1);
  }
}

void TcompartmentPanel::doCoord(Tview* view) {
  setCoordinate(view->worldx, view->worldy, 0);
  if (view->tag == mvLeave) {
    if (fselected < 0 && fnfiSelected < 0) setState(0);
  } else if (view->tag == mvEnter) {
    setState(1);
  }
}

void TcompartmentPanel::setState(int state) {
  fstate = state;
  const bool nothing = woodland->getCount() == 0 && features->NFIcount() == 0 && !woodsEditorShows();
  if (nothing) {
    hide();
    return;
  }
  if (state == 1) {
    if (!hidden) {
      show();
      bringToFront();
    }
  } else if (!fc && !woodsEditorShows()) {
    invalidate();
    hide();
  }
}

void TcompartmentPanel::doSelect(TObject*) {
  if (arcTool && arcTool->hit >= 0) return;
  if (fWoods >= 0) {
    TfeatureLayer* l = features && fwoodsLayer >= 0 && fwoodsLayer < features->getCount()
                           ? features->getitem(fwoodsLayer)
                           : nullptr;
    if (l && l->woods) {
      // one editor at a time covers the panel: a compartment's editor left open under the
      // woods editor would stay open on a compartment no longer selected
      if (fselected >= 0 || fnfiSelected >= 0) setSel(-1);
      if (fgob) l->woods->hit(*fgob);
      fillPanel(we.get());
      we->setWoods(l->woods.get());
      we->bringToFront();
    }
  } else if (!c) {
    fselected = -1;
    fc = nullptr;
    if (selectTool) selectTool->setSel(-1);
    ce->setC(nullptr);
    if (fNfi == fnfiSelected) setNfiSel(-1);
    else setNfiSel(fNfi);
  } else if (findex == fselected) {
    setSel(-1);
  } else {
    setSel(findex);
  }
  invalidate();
}

void TcompartmentPanel::setSel(int index) {
  fselected = index;
  fnfiSelected = -1;
  ne->setIndex(-1);
  we->setWoods(nullptr);
  fc = index >= 0 ? woodland->getComp(index) : nullptr;
  if (selectTool) selectTool->setSel(index);
  ce->setC(fc);
  if (fc) ce->setBounds(1, 1, std::max(0, width() - 2), std::max(0, height() - 2));
}

void TcompartmentPanel::compartmentsRebuilt() {
  fc = woodland && fselected >= 0 ? woodland->getComp(fselected) : nullptr;
  if (!fc) fselected = -1;
  if (selectTool) selectTool->setSel(fselected);
  ce->takeRebuilt(fc);
  if (fc) ce->setBounds(1, 1, std::max(0, width() - 2), std::max(0, height() - 2));
  invalidate();
}

void TcompartmentPanel::setNfiSel(int index) {
  fselected = -1;
  if (fc) {
    fc = nullptr;
    ce->setC(nullptr);
  }
  we->setWoods(nullptr);
  fnfiSelected = index;
  fgob = index >= 0 && nfi && index < nfi->keptG().getcount() ? nfi->keptG().getItem(index) : nullptr;
  fillPanel(ne.get());
  ne->setIndex(index);
  if (ne->visible()) ne->bringToFront();
}

void TcompartmentPanel::commitOverrides() {
  const int i = features ? features->IndexOfType(featureInventory) : -1;
  TfeatureLayer* layer = i >= 0 ? features->getitem(i) : nullptr;
  if (layer && !features->commitLayer(*layer)) log("inventory overrides not written: " + features->lastError);
  if (layer && mapPage) mapPage->noteUnsavedWork();
}

void TcompartmentPanel::doClose(TObject* sender) {
  const bool edited = (sender == ne.get() && ne->changed) || (sender == we.get() && we->changed);
  if (edited && mapPage) {
    // the polygon's attributes in its feature layer changed: work the project's file lacks
    mapPage->noteUnsavedWork();
    mapPage->doNavigate(this);
  }
  fselected = fnfiSelected = fNfi = -1;
  // the item under the pointer is looked up afresh at the next move, also when it is the
  // one just closed (it would stay "unclassified land")
  fid = -1;
  fc = nullptr;
  we->setWoods(nullptr);
  setState(0);
  if (selectTool) selectTool->setSel(-1);
}

void TcompartmentPanel::doDelete(Tcompartment* compartment) {
  if (!woodland) return;   // a panel without a woodland has nothing to delete from
  const int i = woodland->indexOf(compartment);
  // the panel lets go of the compartment before it is freed
  if (c == compartment) c = nullptr;
  if (fc == compartment) fc = nullptr;
  findex = fid = -1;
  // so does the shape editor: its selected polygon may be the one freed with the compartment,
  // and the indexes after it move down
  if (i >= 0 && mapPage && mapPage->s3e) mapPage->s3e->dropSelection();
  woodland->Delete(i, false);
  if (mapPage) mapPage->RedrawMapAndPreview(false);
  if (woodland->fstats) woodland->fstats->refresh();
}

void TcompartmentPanel::doPolyChanging(TObject* sender) {
  if (!sender) {
    fgob = nullptr;
    fhits = nullptr;
    return;
  }
  if (auto* h = dynamic_cast<ThitList*>(sender)) {
    fhits = h;
    invalidate();
  } else if (auto* ob = dynamic_cast<Tgob*>(sender)) {
    fgob = ob;
    invalidate();
  }
}

int TcompartmentPanel::doDistanceStr(TCanvas* canvas) {
  if (distanceStr.empty()) return gp(12);
  TCanvas& b = bm1->cv();
  b.font.name = os->ffontname;
  setFontSize(b.font, os->fontsize());
  b.font.color = blue;
  b.brush.color = fstate == 0 ? RGB(220, 220, 220) : contentColour();
  b.fillRect(TRect{0, 0, bm1->width(), bm1->height()});
  b.setBkMode(TRANSPARENT);
  b.setTextAlign(TA_RIGHT | TA_TOP);
  b.textOut(bm1->width(), 0, "distance: " + distanceStr);
  b.setTextAlign(TA_LEFT | TA_TOP);
  const int x = width() - bm1->width() - gp(8);
  if (canvas && x >= 0) bm1->Draw(*canvas, x, gp(4));
  return gp(28);
}

TColor TcompartmentPanel::contentColour() const {
  if (fNfi >= 0) return RGB(235, 255, 235);
  if (fWoods >= 0) return RGB(235, 235, 255);
  if (c && c->finishYear == 2999) return RGB(255, 245, 245);
  return RGB(245, 245, 245);
}

namespace {
TcompartmentPanel::Tline* addLine(std::vector<TcompartmentPanel::Tline>& lines, int x, int y, int size,
                                  const std::string& text, TColor colour, bool bold, bool right = false) {
  TcompartmentPanel::Tline& l = lines.emplace_back();
  l.x = x;
  l.y = y;
  l.size = size;
  l.colour = colour;
  l.bold = bold;
  l.right = right;
  l.text = text;
  return &l;
}
}  // namespace

std::vector<TcompartmentPanel::Tline> TcompartmentPanel::contentLines(int y) const {
  std::vector<Tline> lines;
  int x = gp(8);
  auto line = [&](int size, const std::string& text, TColor colour = clBlack, bool bold = false) {
    return addLine(lines, x, y, size, text, colour, bold);
  };
  if (fNfi >= 0) {
    nfiLines(lines, x, y);
    return lines;
  }
  if (fWoods >= 0) {
    if (!fgob) return lines;
    TfeatureLayer* l = features && fwoodsLayer >= 0 && fwoodsLayer < features->getCount()
                           ? features->getitem(fwoodsLayer)
                           : nullptr;
    line(11, "Context woodlands ID: " + fgob->caption());
    y += gp(28);
    x += gp(20);
    line(11, "area: " + hectaresLocale(fgob->area() / 10000) + " hectares");
    y += gp(24);
    if (!l || !l->woods) return lines;
    line(11, "species: " + FullNamefromCode(l->woods->fspecies));
    y += gp(24);
    line(11, "height: " + Tos::DoubleToStrUK(1, l->woods->fheight) + " m");
    return lines;
  }
  if (fid < 0 || !c) {
    line(11, "unclassified land");
    return lines;
  }
  if (fselected >= 0) return lines;
  if (fhits) {
    TgobArray* g = woodland->fg;
    for (int i = 0; i < fhits->count(); ++i) {
      Tgob* ob = g->getItem(fhits->getitem(i).index);
      if (!ob || ob->fobtype != obPolygon) continue;
      ob->farea = 0;
      line(11, "area: " + hectaresLocale(ob->area() / 10000) + " hectares");
      y += gp(24);
    }
    return lines;
  }
  if (fgob) {
    line(11, "area: " + hectaresLocale(fgob->area() / 10000) + " hectares");
    return lines;
  }
  compartmentLines(lines, x, y);
  return lines;
}

void TcompartmentPanel::nfiLines(std::vector<Tline>& lines, int x, int y) const {
  if (!fgob || !nfi || !nfi->valid()) return;
  auto line = [&](const std::string& text, TColor colour = clBlack, bool bold = false, int at = -2) {
    addLine(lines, at == -2 ? x : at, y, 11, text, colour, bold);
  };
  const std::string area = "area: " + hectaresLocale(fgob->area() / 10000) + " hectares";
  // the override is looked up again: the editor makes and removes overrides while the
  // polygon is shown
  const int32_t a = nfi->indexOfAlternate(fgob->getid());
  Tgob* rec = a >= 0 ? nfi->alternate->getItem(a) : nullptr;
  if (rec) {
    line("National Forest ID: " + fgob->getid() + " ");
    line("(modified)", RGB(255, 0, 0), true, -1);
    y += gp(24);
    x += gp(20);
    line(area);
    y += gp(24);
    double species = 0;
    if (!Tos::StrToDoubleUK(rec->getcol(0), species) || !std::isfinite(species) || std::fabs(species) > 2e9) species = 0;
    line("species: " + FullNamefromCode(static_cast<int>(species)));
    y += gp(20);
    line("height: " + rec->getcol(1));
    y += gp(20);
    line("spacing: " + rec->getcol(2));
    y += gp(20);
    const std::string kind = rec->getcol(3);
    if (kind == "0") line("plantation");
    else if (kind == "1") line("natural forest");
    if (rec->getcol(4) == "no") {
      y += gp(30);
      line("hidden", clBlack, true);
    }
    return;
  }
  line("National Forest ID: " + fgob->getid());
  y += gp(24);
  x += gp(20);
  line(area);
  y += gp(24);
  line(fcategory);
  y += gp(20);
  line(ffeature);
}

void TcompartmentPanel::compartmentLines(std::vector<Tline>& lines, int x, int y) const {
  // a compartment shown is one of the woodland's
  const Tcompartment& k = *c;
  const bool temporal = woodland->isTemporal();
  const bool restock = k.finishYear == 2999;
  auto line = [&](int size, const std::string& text, TColor colour = clBlack, bool right = false, int at = -1) {
    return addLine(lines, at >= 0 ? at : x, y, size, text, colour, false, right);
  };
  const int rightEdge = width() - gp(8);
  // 1. the name and the area
  line(11, (restock ? "restock coupe: " : "subcompartment: ") + k.name);
  line(11, Tos::DoubleToStrUK(2, k.hectares) + " hectares", clBlack, true, rightEdge);
  // 2. stocking and schematic class
  y += gp(16);
  if (k.fstems > 0 && !k.fisClearFell)
    line(9, std::to_string(static_cast<int64_t>(std::nearbyint(k.fstemsPerHectare))) + " stems per hectare", clBlack,
         true, rightEdge);
  line(9, treeManager().schematicCaption(woodland->schematicType(&k)), clBlack, false, gp(8));
  if (restock) {
    y += gp(15);
    line(9, "restock year: " + std::to_string(k.startYear), clBlack, false, gp(8));
  }
  // 3.
  y += gp(28);
  x += gp(20);
  // 4. the species components
  if (k.getCount() == 0) {
    line(11, k.lastFelled < 1 ? "open land" : "clear felled in " + std::to_string(k.lastFelled));
    y += gp(18);
  } else if (!k.fisClearFell) {
    const bool several = k.getCount() > 1;
    for (int i = 0; i < k.getCount(); ++i) {
      const TcomponentRec& r = *k.getComp(i);
      Tline* name = line(12, FullNamefromCode(r.rawcode));
      Tline height;
      height.x = -1;   // right after the name: placed when painted
      height.y = y;
      height.size = 8;
      height.text = "  height: " + Tos::DoubleToStrUK(1, r.height) + "m";
      (void)name;
      lines.push_back(height);
      y += gp(18);
      if (r.stems > 0) {
        std::string s = "   " + std::to_string(r.stems) + " stems";
        if (several) s += " (" + std::to_string(static_cast<int64_t>(std::nearbyint(r.percent))) + "%)";
        if (temporal) {
          s += ", yield class " + std::to_string(r.yieldclass);
          s += r.planted < 1801 ? std::string(", unknown age") : ", age: " + std::to_string(r.age) + " years";
        }
        line(8, s);
        y += gp(18);
      }
    }
  } else {
    // a clear-felled compartment that still has components: the names one under another
    for (int i = 0; i < k.getCount(); ++i) {
      line(12, FullNamefromCode(k.getComp(i)->rawcode));
      y += gp(18);
    }
  }
  // 5. open ground
  y += gp(12);
  const int open = k.character ? k.character->fpercent : 0;
  if (open > 0 && !k.fisClearFell) {
    line(11, "open ground: " + std::to_string(open) + "%");
    y += gp(20);
  }
  // 6. propagation or management
  if (!temporal) {
    static const char* props[] = {"natural regeneration", "planted as a crop", "planeted (not as a crop)"};
    const int p = k.character ? k.character->propogation : 1;
    if (!k.fisClearFell) line(11, std::string("propogation: ") + (p >= 0 && p <= 2 ? props[p] : ""));
    y += gp(18);
  } else {
    const bool forester = woodland->foption == woForester;
    // the heading stands also over a clear-felled compartment; only the category's name goes
    line(11, forester ? "Forester Web category: " + std::to_string(k.foresterCode) : std::string("Management:"),
         clBlack, false, gp(8));
    y += gp(18);
    if (!k.fisClearFell) line(11, ForesterName(k.foresterCode), blue);
    y += gp(18);
  }
  // 7. felling year
  if (temporal && k.fellYear >= woodland->fyear) {
    line(11, "felling year: " + std::to_string(k.fellYear));
    y += gp(18);
  }
  // 8. felling phase
  if (woodland->foption == woFelling) {
    std::string caption;
    treeManager().getDataCaption("felling", k.fellingPhase, caption);
    line(9, "felling: " + caption, blue);
  }
}

void TcompartmentPanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  // compartments come and go with edits and undo: the one shown is looked up again by index
  if (findex >= 0) c = woodland->getComp(findex);
  // the map's kept inventory polygons are made anew at every redraw
  if (fNfi >= 0) fgob = nfiPolygon(fNfi);
  canvas.pen.color = RGB(128, 128, 128);
  canvas.pen.width = 1;
  if (fstate == 0) {
    canvas.brush.color = RGB(220, 220, 220);
    canvas.rectangle(TRect{0, 0, width(), height()});
    return;
  }
  canvas.pen.color = blue;
  canvas.brush.color = contentColour();
  // the background first: drawn after the distance box it would cover it
  canvas.rectangle(TRect{0, 0, width(), height()});
  const int y = doDistanceStr(&canvas);
  canvas.setBkMode(TRANSPARENT);
  canvas.font.name = os->ffontname;
  try {
    int lastRight = 0;
    for (const Tline& l : contentLines(y)) {
      setFontSize(canvas.font, os->fontsize(static_cast<double>(l.size)));
      canvas.font.color = l.colour;
      canvas.font.styles = l.bold ? fsBold : 0;
      int x = l.x < 0 ? lastRight : l.x;
      canvas.setTextAlign(l.right ? (TA_RIGHT | TA_TOP) : (TA_LEFT | TA_TOP));
      canvas.textOut(x, l.y, l.text);
      lastRight = l.right ? x : x + canvas.textWidth(l.text);
    }
  } catch (const std::exception& e) {
    log(std::string("paint ") + e.what());
  }
  canvas.setTextAlign(TA_LEFT | TA_TOP);
  canvas.font.styles = 0;
}
