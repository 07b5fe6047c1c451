// The Feature layers panel of the Map tab: its items follow the project's feature layers,
// their order, visibility and drawing scale, and new layers come first.
#include "app/s3_featurePanel.h"
#include "controls/r_edit_sidemenu.h"
#include "platform/p_window.h"
#include "project/s3_Objects_panel.h"
#include "project/s3_nfi.h"
#include "project/s3_project_layers.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FeatureLayersPanel : public WithServices {
protected:
  void SetUp() override {
    WithServices::SetUp();
    form = std::make_unique<TForm>();
    form->setBounds(40, 40, 400, 700);
    onMessageBox = [this](Tyo*, const std::string& text) {
      boxes.push_back(text);
      return 1;
    };
  }
  void TearDown() override {
    onMessageBox = nullptr;
    form.reset();
    WithServices::TearDown();
  }
  TfeatureLayer& layer(TfeatureLayers& layers, int type) {
    TfeatureLayer& l = *layers.getitem(layers.add());
    l.setType(type);
    l.setG(std::make_unique<TgobArray>());
    return l;
  }
  std::vector<std::string> captions(TfeaturePanel& p) {
    std::vector<std::string> out;
    for (int i = 0; i < p.count(); ++i) out.push_back(p.getItem(i)->caption());
    return out;
  }
  std::unique_ptr<TForm> form;
  std::vector<std::string> boxes;
};

}  // namespace

TEST_F(FeatureLayersPanel, ItemsFollowTheLayersTheirOrderAndVisibility) {
  TfeatureLayers layers;
  layer(layers, featureDeerFence);
  layer(layers, featurePowerLine).dropOut = 50000;
  TfeaturePanel p(form.get(), nullptr);
  p.setBounds(0, 0, 320, 600);
  p.setLayers(&layers);
  ASSERT_EQ(captions(p), (std::vector<std::string>{"deer fence", "powerline"}));
  EXPECT_TRUE(p.menu->find(2)->isEnabled());
  // past the power line's drop-out scale its item turns red
  p.setScale(100000);
  EXPECT_EQ(p.getItem(1)->colour, TfeaturePanel::hiddenColour);
  EXPECT_EQ(p.getItem(1)->fontcolour, TfeaturePanel::hiddenFontColour);
  EXPECT_EQ(p.getItem(0)->colour, TfeaturePanel::visibleColour());
  // moving the first down swaps it with its neighbour in both lists, and reports the change
  // (the map page writes the layers into the working copy on it)
  int changes = 0;
  p.onChange = [&](TObject*) { ++changes; };
  layers.changed = false;
  p.getItem(0)->hit = subHitDown;
  p.doReorder(p.getItem(0));
  EXPECT_EQ(layers.getitem(0)->featureType(), featurePowerLine);
  EXPECT_EQ(captions(p), (std::vector<std::string>{"powerline", "deer fence"}));
  EXPECT_TRUE(layers.changed);
  EXPECT_EQ(changes, 1);
  // hiding keeps the item with its mark cleared
  TsubSideItem* fence = p.getItem(1);
  fence->active = false;
  fence->hit = subHitHide;
  p.doReorder(fence);
  EXPECT_FALSE(layers.getitem(1)->visible);
  EXPECT_EQ(p.count(), 2);
  EXPECT_EQ(changes, 2);
  // the settings control of an opened item edits its own layer
  p.doNeedPanel(fence);
  ASSERT_NE(p.control(fence), nullptr);
  EXPECT_EQ(p.control(fence)->flayer, layers.getitem(1));
  // removing
  p.getItem(0)->hit = subHitRemove;
  p.doReorder(p.getItem(0));
  ASSERT_EQ(layers.getCount(), 1);
  EXPECT_EQ(layers.getitem(0)->featureType(), featureDeerFence);
  EXPECT_EQ(captions(p), (std::vector<std::string>{"deer fence"}));
}

TEST_F(FeatureLayersPanel, NewLayersComeFirstAndTheInventoryOnlyOnce) {
  TfeatureLayers layers;
  layer(layers, featureWater);
  TfeaturePanel p(form.get(), nullptr);
  p.setBounds(0, 0, 320, 600);
  p.setLayers(&layers);
  int changes = 0;
  p.onChange = [&](TObject*) { ++changes; };
  TgobArray lines;
  lines.add(obLine, Txyvalues{{0, 0}, {100, 50}});
  lines.add(obLine, Txyvalues{{10, 0}, {100, 80}});
  const std::string file = data->file("fence.dra");
  ASSERT_TRUE(SaveDraFile(lines, file));
  // zoomed out past every layer: the new item still shows as drawn until the next map drawing
  p.setScale(2 * TfeatureLayer::defaultDropOut);
  ASSERT_TRUE(p.addLayer(featureDeerFence, file));
  EXPECT_EQ(p.getItem(0)->colour, TfeaturePanel::visibleColour());
  EXPECT_EQ(p.getItem(1)->colour, TfeaturePanel::hiddenColour);
  EXPECT_EQ(layers.getitem(0)->featureType(), featureDeerFence);
  ASSERT_NE(layers.getitem(0)->g(), nullptr);
  EXPECT_EQ(layers.getitem(0)->g()->getcount(), 2);
  EXPECT_EQ(captions(p), (std::vector<std::string>{"deer fence", "water features"}));
  EXPECT_GE(changes, 1);
  // a file that cannot be read still leaves an empty layer
  ASSERT_TRUE(p.addLayer(featureSolarFarm, data->file("missing.shp")));
  EXPECT_EQ(layers.getitem(0)->g()->getcount(), 0);
  // with the inventory loaded, an inventory layer's list holds its overrides; the tracks'
  // list, of other columns, does not take their place
  nfi = std::make_unique<Tnfi>();
  ASSERT_TRUE(p.addLayer(featureInventory, ""));
  TgobArray* overrides = layers.getitem(0)->g();
  ASSERT_NE(overrides, nullptr);
  EXPECT_EQ(nfi->alternate, overrides);
  // the tracks come once; a second is refused with a message
  ASSERT_TRUE(p.addLayer(featureTracks, ""));
  EXPECT_EQ(nfi->alternate, overrides);
  EXPECT_FALSE(p.addLayer(featureTracks, ""));
  EXPECT_EQ(layers.getCount(), 5);
  EXPECT_EQ(boxes, (std::vector<std::string>{"The National Forestry tracks are already loaded"}));
  // clearing all
  p.menu->forceclick(2);
  EXPECT_EQ(p.count(), 0);
  EXPECT_EQ(layers.getCount(), 0);
  EXPECT_FALSE(p.menu->find(2)->isEnabled());
  EXPECT_EQ(nfi->alternate, nullptr);
  nfi.reset();
}
