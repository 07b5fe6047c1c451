#include "app/s3_toolPanel.h"

#include <algorithm>

#include "app/s3_compartmentPanel.h"
#include "app/s3_mapPage.h"
#include "controls/r_edit_scroll.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "mapview/s3_events.h"
#include "mapview/s3_events_item.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "vector/r_backUpDb.h"

namespace {
struct TtoolDef {
  const char* caption;
  int code;
  TColor colour;
};
constexpr TColor blueish = RGB(220, 240, 255), greenish = RGB(200, 240, 200), sandy = RGB(240, 225, 180);
constexpr TtoolDef toolDefs[] = {
    {"Pan", toolPan, blueish},
    {"Attributes", toolAttributes, blueish},
    {"Tape measure", toolTape, blueish},
    {"Polygon", toolPolygon, greenish},
    {"Polygon brush", toolBrush, greenish},
    {"Polygon modify brush", toolModify, greenish},
    {"Polygon eraser brush", toolEraser, greenish},
    {"Edit shape", toolEdit, sandy},
    {"Snap polygons", toolSnap, sandy},
    {"Join polygons", toolJoin, sandy},
    {"Cutter", toolCutter, sandy},
};

Twoodland* woodsOf(Tsilvanta* p) {
  return p && p->woodland ? p->woodland.get() : nullptr;
}
}  // namespace

TtoolPanel::TtoolPanel(TWinControl* owner, Tsilvanta* aproject, TsideItem* sideItem, Ts3Events* as3e)
    : TsubSideBar(owner, sideItem), project(aproject), s3e(as3e) {
  noMinus = true;
  menuBelow = true;
  onlyOneOpen = true;
  fontcolour = clBlack;
  menu->add("undo", 1);
  menu->add("redo", 2);
  menu->onClick = [this](TObject* s) { doClick(s); };
  onResize = [this](TWinControl*) {
    RefreshSize();
    fitPanels();
  };
  // an item opened or closed can bring the list's scroll bar or take it away
  onChangeheight = [this](TObject*) { fitPanels(); };
  onOpen = [this](TObject* s) { doClick(s); };
  onNeedPanel = [this](TObject* s) { doNeedPanel(s); };
  for (const auto& t : toolDefs) {
    int i = add(t.caption, t.code);
    TsubSideItem* it = getItem(i);
    it->colour = t.colour;
    it->fontcolour = clBlack;
    it->onNeedPanel = onNeedPanel;
    it->onPostPaint = [this](TObject* s) { doPostPaint(s); };
  }
  const int current = project ? project->getTool() : toolPan;
  TsubSideItem* chosen = itemOf(current);
  if (chosen) {
    doNeedPanel(chosen);
    chosen->fopen = true;
  }
  if (sideItem) TWinControl::setBounds(0, 0, sideItem->width(), naturalHeight());
  RefreshSize();
  if (Twoodland* w = woodsOf(project)) backUp = w->backUp.get();
  doBackupChanged(this);
  later(chosen);
}

TtoolPanel::~TtoolPanel() { *alive_ = false; }

void TtoolPanel::later(TsubSideItem* item) {
  std::weak_ptr<bool> alive = alive_;
  // the deferred event is its own sender; the item (or none) is what the click is about
  os->delay(10, [this, alive, item](TObject*) {
    if (alive.expired()) return;
    doClick(item);
  }, "toolPanel doClick");
}

TsubSideItem* TtoolPanel::itemOf(int code) const {
  for (TsubSideItem* it : a)
    if (it->id == code) return it;
  return nullptr;
}

void TtoolPanel::setTool(int code) {
  TsubSideItem* it = itemOf(code);
  // a click on the open item would close it and fall back to pan: the current tool set again
  // stays as it is
  if (it && !it->open()) it->click();
}

void TtoolPanel::doBackupChanged(TObject* sender) {
  menu->enable(1, backUp && backUp->undoAvailable());
  menu->enable(2, backUp && backUp->redoAvailable());
  if (sender && sender == backUp && mapPage) mapPage->RedrawMapAndPreview(false);
}

void TtoolPanel::doNeedPanel(TObject* sender) {
  auto* item = dynamic_cast<TsubSideItem*>(sender);
  if (!item || !s3e) return;
  auto& pop = toolItems_[item];
  if (!pop) pop = std::make_unique<TtoolItem>(item, s3e);
  // the bar takes its width only after the first item was opened in the constructor
  const int w = width() > 0 ? width() : (si ? si->width() : 0);
  pop->setBounds(0, 0, std::max(0, w - os->gp(16)), pop->height());
  pop->settool(item->id);
  item->setPanel(pop.get());
}

void TtoolPanel::fitPanels() {
  // the current tool's panel is made before the bar has its width: every panel follows the
  // bar's width as it gets or changes it, and is never wider than the items, which the list's
  // scroll bar narrows
  int w = width() - os->gp(16);
  if (vScroll && vScroll->visible() && vScroll->innerWidth() > 0) w = std::min(w, vScroll->innerWidth());
  if (w <= 0) return;
  bool changed = false;
  for (const auto& [item, pop] : toolItems_) {
    if (!pop || pop->width() == w) continue;
    pop->setBounds(pop->left(), pop->top(), w, pop->height());
    item->setBounds(item->left(), item->top(), item->width(), item->naturalHeight());
    changed = true;
  }
  if (!changed) return;
  RefreshSize();
  TWinControl::setBounds(left(), top(), width(), naturalHeight());
  if (onChangeHeight2) onChangeHeight2(this);
}

TtoolItem* TtoolPanel::toolItemOf(int code) const {
  for (const auto& [item, pop] : toolItems_)
    if (item->id == code) return pop.get();
  return nullptr;
}

void TtoolPanel::doClick(TObject* sender) {
  if (sender == menu) {
    if (backUp) {
      // the polygon the shape editor holds may go with the step taken back or done again
      if (s3e) s3e->dropSelection();
      if (menu->id() == 1 && backUp->undoAvailable()) backUp->undo();
      else if (menu->id() == 2 && backUp->redoAvailable()) backUp->redo();
      // the woodland made its compartments anew: the compartment panel lets go of the one it
      // showed and takes that compartment again, or none when the step took it away
      if (mapPage && mapPage->compartmentpanel) mapPage->compartmentpanel->compartmentsRebuilt();
      if (project && project->features) project->features->RefreshWoodlandIDmap();
    }
    doBackupChanged(nullptr);
    menu->highlight(-1);
    menu->setsel(nullptr);
    return;
  }
  TWinControl::setBounds(left(), top(), width(), naturalHeight());
  if (onChangeHeight2) onChangeHeight2(this);
  if (auto* it = dynamic_cast<TsubSideItem*>(sender)) {
    if (it->open()) {
      if (project) project->setTool(it->id);
      if (onChangeTool) onChangeTool(this);
      if (si) si->invalidate();
    } else {
      later(nullptr);
    }
    return;
  }
  // the deferred call without an item: there is always a current tool, pan when no other
  if (!sender && !a.empty()) {
    // a tool chosen before this deferred call came stays current: clicking "Pan" over it
    // would replace the user's choice
    const bool anyOpen = std::any_of(a.begin(), a.end(), [](TsubSideItem* it) { return it->open(); });
    if (!anyOpen) a.front()->click();
    else if (a.front()->open() && project && project->getTool() != a.front()->id) {
      project->setTool(a.front()->id);
      if (onChangeTool) onChangeTool(this);
    }
  }
}

void TtoolPanel::doPostPaint(TObject* sender) {
  auto* it = dynamic_cast<TsubSideItem*>(sender);
  if (!it || it->raster().empty()) return;
  // the item has just painted itself into its raster; the marks go over that
  TCanvas& c = it->raster().canvas();
  const int w = it->width(), h = it->height();
  for (int x = 0; x < w; x += 2) c.setPixel(x, h - 1, RGB(192, 192, 192));
  if (!it->open()) return;
  c.pen.color = clBlue;
  c.pen.width = 1;
  for (int k = 0; k < 3; ++k) {
    c.moveTo(k, h - 1);
    c.lineTo(k, k);
    c.lineTo(w - 1 - k, k);
    c.lineTo(w - 1 - k, h);
  }
}
