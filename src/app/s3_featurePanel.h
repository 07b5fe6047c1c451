// The panel of the Map tab's "Feature layers" item: the project's feature layers as a bar of
// items, first layer on top, with a menu that adds a layer of a chosen type from a vector
// file (or the forest inventory and its tracks) and clears them all; each item removes,
// moves, shows or hides its layer and opens the layer's settings control.
#pragma once
#include "controls/r_edit_subsidebar.h"

#include <map>
#include <memory>
#include <string>

class TfeatureLayers;
class TfeatureLayer;
class TfeatureControl;
class TsideItem;

class TfeaturePanel : public TsubSideBar {
public:
  TfeaturePanel(TWinControl* owner, TsideItem* sideItem);
  ~TfeaturePanel() override;
  const char* className() const override { return "TfeaturePanel"; }
  const char* unitName() const override { return "s3_featurePanel"; }

  TfeatureLayers* flayers = nullptr;   // not owned
  double fscale = 0;
  TNotifyEvent onChangeHeight, onChange;

  // the colours of an item whose layer is drawn at the scale, and of one that is not
  static TColor visibleColour();
  static constexpr TColor hiddenColour = 0xB4B4DC, hiddenFontColour = 0x0000A0;

  void setLayers(TfeatureLayers* layers);
  void setScale(double scale);
  void updateButtons();
  // the layer of an item, and its settings control once it was opened
  TfeatureLayer* layerOf(TsubSideItem* item) const;
  TfeatureControl* control(TsubSideItem* item) const;
  // a new layer of the type first in the list, its objects read from the file (a file that
  // cannot be read leaves the layer empty); the inventory and its tracks take no file and
  // come once only. From a GeoPackage, the layer sourceLayer names (else its first).
  // False when nothing was added.
  bool addLayer(int type, const std::string& filename, const std::string& sourceLayer = std::string());

  void doChange(TObject* sender);
  void doPopulate(TObject* sender);
  void doClick(TObject* sender);
  void doReorder(TObject* sender);
  void doNeedPanel(TObject* sender);
  void doLayersChanged();

private:
  bool ownEdit_ = false;   // the panel itself is changing the layer list
  void fillItems();
  std::map<TsubSideItem*, TfeatureLayer*> layerOf_;
  std::map<TsubSideItem*, std::unique_ptr<TfeatureControl>> controls_;
  void clearItems();
  void addItem(TfeatureLayer& layer, bool atTop);
};
