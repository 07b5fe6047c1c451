#include "app/s3_featurePanel.h"

#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_sidemenu.h"
#include "project/s3_Objects_panel.h"
#include "project/s3_project_layers.h"
#include "services/r_base_filekinds.h"
#include "storage/r_recent2.h"
#include "vector/r_Dra.h"

namespace {
// marks the panel's own change of the layer list while it lasts
struct OwnEdit {
  bool& flag;
  bool was;
  explicit OwnEdit(bool& f) : flag(f), was(f) { flag = true; }
  ~OwnEdit() { flag = was; }
  OwnEdit(const OwnEdit&) = delete;
  OwnEdit& operator=(const OwnEdit&) = delete;
};

// the types the "add feature layer" menu offers, in its order
constexpr int menuTypes[] = {featureInventory, featureTracks, featureWoods, featureRoads, featureDeerFence,
                             featurePowerLine, featureLinear, featurePoints, featureWindFarm, featureSolarFarm};
}  // namespace

TfeaturePanel::TfeaturePanel(TWinControl* owner, TsideItem* sideItem) : TsubSideBar(owner, sideItem) {
  setMax(os ? os->gp(300) : 300);
  onlyOneOpen = true;
  Tsidemenuitem* add = menu->add("add feature layer", 1);
  add->onPopulate = [this](TObject* s) { doPopulate(s); };
  menu->add("clear all feature layers", 2);
  menu->onClick = [this](TObject* s) { doClick(s); };
  TsubSideBar::onNeedPanel = [this](TObject* s) { doNeedPanel(s); };
  onReorder = [this](TObject* s) { doReorder(s); };
  onHide = [this](TObject* s) { doReorder(s); };
  setBounds(left(), top(), width(), naturalHeight());
  updateButtons();
}

TfeaturePanel::~TfeaturePanel() {
  if (flayers) flayers->onchange = nullptr;
  clearItems();
}

TColor TfeaturePanel::visibleColour() { return Tos::FadeColour(RGB(172, 200, 234), clBlack, 5); }

void TfeaturePanel::clearItems() {
  clear();
  controls_.clear();
  layerOf_.clear();
}

TfeatureLayer* TfeaturePanel::layerOf(TsubSideItem* item) const {
  auto it = layerOf_.find(item);
  return it == layerOf_.end() ? nullptr : it->second;
}

TfeatureControl* TfeaturePanel::control(TsubSideItem* item) const {
  auto it = controls_.find(item);
  return it == controls_.end() ? nullptr : it->second.get();
}

void TfeaturePanel::updateButtons() { menu->enable(2, count() > 0); }

void TfeaturePanel::addItem(TfeatureLayer& layer, bool atTop) {
  TsubSideItem* it = nullptr;
  if (atTop) {
    addAtTop(featureName(layer.featureType()), 0);
    it = getItem(0);
  } else {
    it = getItem(add(featureName(layer.featureType()), 0));
  }
  layerOf_[it] = &layer;
  it->active = layer.visible;
  it->colour = visibleColour();
  it->fontcolour = clBlack;
}

void TfeaturePanel::setLayers(TfeatureLayers* layers) {
  if (flayers && flayers != layers) flayers->onchange = nullptr;
  flayers = layers;
  if (layers) layers->onchange = [this](TObject*) { doLayersChanged(); };
  fillItems();
  if (count() > 0) doChange(this);
  doChange(this);
  updateButtons();
}

void TfeaturePanel::fillItems() {
  clearItems();
  if (!flayers) return;
  for (int i = 0; i < flayers->getCount(); ++i) addItem(*flayers->getitem(i), false);
  setScale(fscale);
}

// The list frees the layers that leave it (a project closed or opened, a blank project): the
// items and settings controls of those layers go at once, before anything draws them again.
// The panel's own edits keep the items in step themselves.
void TfeaturePanel::doLayersChanged() {
  if (ownEdit_) return;
  fillItems();
  setBounds(left(), top(), width(), naturalHeight());
  if (onChangeHeight) onChangeHeight(this);
  updateButtons();
}

void TfeaturePanel::setScale(double scale) {
  fscale = scale;
  for (int i = 0; i < count(); ++i) {
    TsubSideItem* it = getItem(i);
    TfeatureLayer* l = layerOf(it);
    const bool drawn = l && l->isVisible(scale);
    it->colour = drawn ? visibleColour() : hiddenColour;
    it->fontcolour = drawn ? TColor(clBlack) : hiddenFontColour;
    it->invalidate();
  }
}

void TfeaturePanel::doChange(TObject*) {
  setBounds(left(), top(), width(), naturalHeight());
  if (onChangeHeight) onChangeHeight(this);
  if (onChange) onChange(this);
}

void TfeaturePanel::doPopulate(TObject* sender) {
  auto* smi = dynamic_cast<Tsidemenuitem*>(sender);
  if (!smi || smi->id != 1) return;
  TmenuItem3& m = *smi->menu;
  m.clear();
  for (int type : menuTypes) {
    TmenuItem3* entry = m.add(featureName(type), type);
    // the inventory and its tracks are offered only when their files have a location
    if (type == featureInventory) entry->enabled = recent2 && !recent2->getLoc("National Forest Inventory").empty();
    if (type == featureTracks) entry->enabled = recent2 && !recent2->getLoc("National forest tracks").empty();
  }
}

bool TfeaturePanel::addLayer(int type, const std::string& filename, const std::string& sourceLayer) {
  if (!flayers) return false;
  const bool inventory = type == featureInventory || type == featureTracks;
  if (inventory && flayers->IndexOfType(type) >= 0) {
    yo(type == featureInventory ? "The National Forest Inventory is already loaded"
                                : "The National Forestry tracks are already loaded");
    return false;
  }
  OwnEdit own(ownEdit_);
  TfeatureLayer& layer = *flayers->addAtTop();
  // Setting the type makes an inventory layer's list the inventory's overrides. A tracks
  // layer's list is not given to the inventory: its columns (width, class) are no overrides,
  // and the inventory would read them as species and heights.
  layer.setType(type);
  layer.title = featureName(type);
  if (!inventory) {
    auto list = std::make_unique<TgobArray>();
    // a file that cannot be read still leaves the layer, empty
    GetVectorFile(*list, filename, sourceLayer);
    for (int k = 0; k < list->getcount(); ++k)
      if (Tgob* g = list->getItem(k)) g->index = static_cast<uint32_t>(k);
    layer.setG(std::move(list));
    layer.fname = filename;
    layer.sourceLayer = sourceLayer;
  }
  flayers->markChanged();
  // the new item shows as drawn until the map's next drawing gives the scale again
  addItem(layer, true);
  doChange(this);
  updateButtons();
  return true;
}

void TfeaturePanel::doClick(TObject* sender) {
  if (dynamic_cast<TfeatureControl*>(sender)) {
    if (onChange) onChange(this);
    return;
  }
  if (TmenuItem3* chosen = menu->selectedMenuItem()) {
    const int type = static_cast<int>(menu->id());
    if (type == featureInventory || type == featureTracks) {
      addLayer(type, "");
    } else if (type > 0 && chosen->count() == 0) {
      Tpick pick(this);
      TfileTypes kinds;
      kinds.set(static_cast<size_t>(Tos::getFileType("x.dra")));
      kinds.set(static_cast<size_t>(Tos::getFileType("x.shp")));
      kinds.set(static_cast<size_t>(Tos::getFileType("x.gpkg")));
      if (pick.Open(menu->screenx(), menu->screeny(), "features", kinds)) {
        // a GeoPackage holds layers of several kinds: the user says which one this layer takes
        std::string table;
        if (Tos::getFileType(pick.filename()) == fileGeoPackage) {
          table = pick.table().empty() ? chooseLayerTable(pick.filename(), menu->screenx(), menu->screeny())
                                       : pick.table();
          if (!table.empty()) addLayer(type, pick.filename(), table);
        } else {
          addLayer(type, pick.filename());
        }
      }
    }
  } else if (menu->id() == 2) {
    OwnEdit own(ownEdit_);
    if (flayers) {
      flayers->clear();
      flayers->markChanged();
    }
    clearItems();
    doChange(this);
    updateButtons();
  }
  menu->clearSel();
  menu->highlight(0);
}

void TfeaturePanel::doReorder(TObject* sender) {
  auto* item = dynamic_cast<TsubSideItem*>(sender);
  if (!item || !flayers) return;
  const int i = find(item);
  if (i < 0) return;
  OwnEdit own(ownEdit_);
  flayers->markChanged();
  switch (item->hit) {
    case subHitRemove:
      flayers->Delete(flayers->indexOf(layerOf(item)));
      controls_.erase(item);
      layerOf_.erase(item);
      deleteItem(i);
      doChange(this);
      return;
    case subHitDown:
      if (i + 1 >= count()) return;
      flayers->exchange(i, i + 1);
      exchange(i, i + 1);
      break;
    case subHitUp:
      if (i < 1) return;
      flayers->exchange(i, i - 1);
      exchange(i, i - 1);
      break;
    case subHitHide:
      if (TfeatureLayer* l = layerOf(item)) l->visible = item->active;
      setScale(fscale);
      break;
    default: return;
  }
  // the new order or visibility reaches the working copy before the next input
  if (onChange) onChange(this);
}

void TfeaturePanel::doNeedPanel(TObject* sender) {
  auto* item = dynamic_cast<TsubSideItem*>(sender);
  TfeatureLayer* layer = layerOf(item);
  if (!layer) return;
  auto& c = controls_[item];
  if (c) return;
  c = std::make_unique<TfeatureControl>(item);
  c->setBounds(0, 0, item->width(), c->naturalHeight());
  c->setLayer(layer);
  c->onChanged = [this](TObject* s) { doClick(s); };
  c->setBounds(0, 0, item->width(), c->naturalHeight());
  item->setPanel(c.get());
}
