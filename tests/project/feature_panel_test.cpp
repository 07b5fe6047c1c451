// The settings control of a feature layer and the context woodland editor: what they show,
// what they write back into the layer's kind, and the edits they refuse.
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_slider.h"
#include "platform/p_canvas.h"
#include "platform/p_window.h"
#include "project/s3_Objects.h"
#include "project/s3_Objects_3d.h"
#include "project/s3_Objects_nfi.h"
#include "project/s3_Objects_panel.h"
#include "project/s3_project_layers.h"
#include "styles/r_edit_colour.h"
#include "project_fixture.h"
#include "services/r_Data.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

namespace {

class FeaturePanel : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    form = std::make_unique<TForm>();
    form->setBounds(40, 40, 500, 500);
  }
  void TearDown() override {
    form.reset();
    ProjectTest::TearDown();
  }
  TfeatureLayer& layer(int type) {
    TfeatureLayer& l = *layers.getitem(layers.add());
    l.setType(type);
    l.setG(std::make_unique<TgobArray>());
    return l;
  }
  std::unique_ptr<TfeatureControl> control(TfeatureLayer& l) {
    auto c = std::make_unique<TfeatureControl>(form.get());
    c->setBounds(0, 0, 320, 50);
    c->setLayer(&l);
    c->onChange = [this](TObject*) { ++changes; };
    return c;
  }
  static void type(Tedit& e, const std::string& text, TfeatureControl& c) {
    e.settext(text);
    c.doClick(&e);
  }
  std::unique_ptr<TForm> form;
  TfeatureLayers layers;
  int changes = 0;
};

}  // namespace

TEST_F(FeaturePanel, FenceControlsShowTheKindAndWriteWhatIsTyped) {
  TfeatureLayer& l = layer(featureDeerFence);
  auto c = control(l);
  EXPECT_EQ(c->naturalHeight(), os->gp(175 + 16));
  EXPECT_EQ(c->minEdit->gettext(), "2.10");
  EXPECT_EQ(c->spaceEdit->gettext(), "6.00");
  EXPECT_TRUE(c->dropBox->checked());
  EXPECT_EQ(c->lineTypeBox->count(), 4);
  struct Case {
    const char* text;
    double spacing;
  };
  // every number is taken and text that is no number writes 0; a comma reads as the decimal
  // point
  for (Case k : {Case{"4.5", 4.5}, Case{"0", 0}, Case{"-2", -2}, Case{"abc", 0}, Case{"", 0}, Case{"3,25", 3.25}}) {
    type(*c->spaceEdit, k.text, *c);
    EXPECT_DOUBLE_EQ(l.deerfence->spacing, k.spacing) << k.text;
  }
  // any change writes every setting: the height typed before is taken with the next click
  c->minEdit->settext("1.8");
  c->linewidEdit->settext("0.55");
  c->rabbitBox->setchecked(false);
  c->doClick(c->rabbitBox.get());
  EXPECT_DOUBLE_EQ(l.deerfence->height, 1.8);
  EXPECT_DOUBLE_EQ(l.deerfence->linear->widthmm, 0.55);
  EXPECT_FALSE(l.deerfence->withRabbit);
  EXPECT_EQ(changes, 7);
  EXPECT_TRUE(layers.changed);
}

TEST_F(FeaturePanel, SolarFarmKeepsItsBearingColumnAndLaysItsRowsOutAgain) {
  TfeatureLayer& l = layer(featureSolarFarm);
  TgobArray& g = *l.g();
  g.getColumns().Add(ftString, "aspect");
  g.getColumns().Add(ftString, "facing");
  const int k = g.add(obPolygon, Txyvalues{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
  g.getItem(k)->setdata("facing", "180");
  l.setOptions("bearing field=facing");
  l.solarFarm->generatePanels(g);
  EXPECT_EQ(l.solarFarm->fpanels->getcount(), 70);
  auto c = control(l);
  EXPECT_EQ(c->field1Box->gettext(), "facing");
  EXPECT_EQ(c->naturalHeight(), os->gp(156 + 16));
  // a wider spacing lays out fewer rows at once; the bearing column stays
  type(*c->spaceEdit, "30", *c);
  EXPECT_EQ(l.solarFarm->bearingCol, "facing");
  EXPECT_EQ(l.solarFarm->fpanels->getcount(), 30);
  // a panel length of 0 is one panel for each piece of row; where the lower edge ends on the
  // field's sides the crossings there leave pieces of no length, which become rectangles of no
  // length; a spacing of 0 lays out no rows
  type(*c->lenEdit, "0", *c);
  int long_ = 0;
  for (int i = 0; i < l.solarFarm->fpanels->getcount(); ++i) {
    const Txyvalues& r = l.solarFarm->fpanels->getItem(i)->xy[0];
    if (std::hypot(r[1].x - r[0].x, r[1].y - r[0].y) > 0) ++long_;
  }
  EXPECT_EQ(long_, 3);
  EXPECT_EQ(l.solarFarm->fpanels->getcount(), 6);
  type(*c->spaceEdit, "0", *c);
  EXPECT_DOUBLE_EQ(l.solarFarm->spacing, 0);
  EXPECT_EQ(l.solarFarm->fpanels->getcount(), 0);
  // the pseudo-columns of the bearing box
  struct Case {
    int32_t id;
    const char* name;
  };
  for (Case b : {Case{-10, "qv_caption"}, Case{-4, "qv_id"}, Case{-2, "qv_style"}, Case{-99, ""}}) {
    c->field1Box->setselid(b.id);
    c->doClick(c->field1Box.get());
    EXPECT_EQ(l.solarFarm->bearingCol, b.name) << b.id;
  }
  // a stored name that is no column of the fields opens on "none - automatic", even a name
  // the object lists know for themselves
  l.setOptions("bearing field=id");
  EXPECT_EQ(control(l)->field1Box->getselId(), -99);
  l.setOptions("bearing field=FACING");
  EXPECT_EQ(control(l)->field1Box->gettext(), "facing");
}

TEST_F(FeaturePanel, PointsWoodsAndLinesWriteTheirOwnSettings) {
  TfeatureLayer& p = layer(featurePoints);
  p.g()->getColumns().Add(ftString, "Label");
  p.symbol->captionFldname = "label";
  auto c = control(p);
  EXPECT_EQ(c->field1Box->gettext(), "Label");
  c->colourBut->setcoli(65280);
  c->doClick(c->colourBut.get());
  EXPECT_EQ(p.symbol->colour, 65280);
  EXPECT_EQ(p.symbol->captionFldname, "Label");

  TfeatureLayer& w = layer(featureWoods);
  int woodsChanged = 0;
  auto cw = control(w);
  cw->onChanged = [&](TObject*) { ++woodsChanged; };
  cw->field1Box->setselid(-99);
  cw->doClick(cw->field1Box.get());
  EXPECT_EQ(w.woods->speciesFld, "");
  EXPECT_EQ(woodsChanged, 1);
  // the stretching boxes end 8 pixels before the right edge, a narrow control's too
  for (int width : {320, 150}) {
    cw->setBounds(0, 0, width, cw->height());
    cw->doResize();
    EXPECT_EQ(cw->field1Box->left() + cw->field1Box->width(), width - os->gp(8)) << width;
  }

  struct Case {
    int type, styles;
  };
  for (Case k : {Case{featureRoads, 2}, Case{featureTracks, 2}, Case{featureWater, 4}, Case{featurePowerLine, 4}}) {
    TfeatureLayer& r = layer(k.type);
    auto cr = control(r);
    EXPECT_EQ(cr->lineTypeBox->count(), k.styles) << k.type;
  }
  TfeatureLayer& pl = layer(featurePowerLine);
  auto cp = control(pl);
  cp->typeBox->setselid(powerline_tee);
  cp->heightSlider->setPos(30);
  cp->doClick(cp->typeBox.get());
  EXPECT_EQ(pl.powerline->fPylon, powerline_tee);
  EXPECT_DOUBLE_EQ(pl.powerline->pylonHeight, 30);
}

TEST_F(FeaturePanel, InventoryControlsWriteOpacityAndNonPlantedAreas) {
  TfeatureLayer& l = layer(featureInventory);
  ASSERT_TRUE(l.nfi);
  l.nfi->opacity = 40;
  l.nfi->wantAll = true;
  int changed = 0;
  auto c = control(l);
  c->onChanged = [&](TObject*) { ++changed; };
  EXPECT_EQ(c->naturalHeight(), os->gp(56 + 16));
  ASSERT_TRUE(c->opacitySlider && c->showallBox);
  EXPECT_EQ(c->opacitySlider->getPosi(), 40);
  EXPECT_TRUE(c->showallBox->checked());
  EXPECT_EQ(c->showallBox->caption(), "show non-planted areas");
  c->opacitySlider->setPos(75);
  c->showallBox->setchecked(false);
  c->doClick(c->showallBox.get());
  EXPECT_EQ(l.nfi->opacity, 75);
  EXPECT_FALSE(l.nfi->wantAll);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(layers.changed);
  // the settings reach the layer's stored options
  EXPECT_EQ(l.nfi->getOption("all"), "opacity=75,want all=no");
}

TEST_F(FeaturePanel, VisibilityPopOutSetsTheScalesAndTheCaption) {
  TfeatureLayer& l = layer(featureWater);
  auto c = control(l);
  EXPECT_EQ(c->visibilityText(), "visible at all scales");
  struct Case {
    bool in;
    const char* text;
    const char* caption;
  };
  for (Case k : {Case{false, "50000", "visible below 1:50000"}, Case{true, "5000", "visible between 1:5000 and 1:50000"},
                 Case{false, "20000000", "visible at or above 1:5000"}, Case{true, "many", "visible at or above 1:5000"},
                 Case{true, "0", "visible at all scales"}}) {
    Tedit& e = k.in ? *c->visPopOut->inEdit : *c->visPopOut->OutEdit;
    e.settext(k.text);
    c->visPopOut->doClick(&e);
    EXPECT_EQ(c->visibilityText(), k.caption) << k.text;
  }
  EXPECT_EQ(l.dropOut, 10000000);

  // a drop-in below 0 read from a project's options text shows as 0, not as a wrapped scale
  TfeatureLayer& odd = layer(featureWater);
  odd.setOptions("dropin=-5");
  ASSERT_EQ(odd.dropIn, -5);
  EXPECT_EQ(control(odd)->visPopOut->inEdit->gettext(), "0");
}

// ---------------------------------------------------------------------------------------------
// the context woodland editor

TEST_F(FeaturePanel, WoodsEditorWritesIntoThePolygonsFieldsOnly) {
  os->UKformatDecimals = true;   // the numbers typed and shown here have '.' decimals
  makeTreeMan();
  TfeatureLayer& l = layer(featureWoods);
  TgobArray& g = *l.g();
  g.addColumn("species", "", ftString);
  g.addColumn("height", "", ftString);
  Tgob* poly = g.getItem(g.add(obPolygon, TpolyXyValues{{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}));
  poly->fid = "wood 7";
  poly->setdata("species", "no such tree");
  poly->setdata("height", "14");
  g.setChanged(false);
  Twoods& w = *l.woods;
  w.g = &g;
  w.hit(*poly);
  TwoodsEdit e(form.get());
  e.setBounds(0, 0, 300, 140);
  e.setWoods(&w);
  EXPECT_TRUE(e.visible());
  // a species the list lacks shows native mixed broadleaves, and nothing is written yet
  EXPECT_EQ(e.speciesBox->itemId(), 320);
  EXPECT_EQ(e.htEdit->gettext(), "14.0");
  EXPECT_EQ(poly->getdata("species"), "no such tree");
  EXPECT_FALSE(g.changed());
  // the list starts with the recent species
  ASSERT_GT(e.speciesBox->count(), 2);
  EXPECT_EQ(e.speciesBox->items()[0][0], '#');
  // the editor draws the list's items: a recent one without its "#" on its own colour while the
  // list is open, and a dotted line over the first item of the full list
  {
    int firstAll = 0;
    while (firstAll < e.speciesBox->count() && e.speciesBox->items()[firstAll][0] == '#') ++firstAll;
    ASSERT_LT(firstAll, e.speciesBox->count());
    TDIBSection dib(200, 60);
    TCanvas& cv = dib.canvas();
    e.dodrawItem(cv, 0, TRect{0, 10, 200, 30}, false, true);
    EXPECT_EQ(dib.pixel(190, 20), TColor(0xF0F0FF));
    EXPECT_TRUE(e.lastwasrecent);
    e.dodrawItem(cv, firstAll, TRect{0, 30, 200, 50}, false, true);
    EXPECT_EQ(dib.pixel(190, 40), clWhite);
    EXPECT_EQ(dib.pixel(190, 29), TColor(0x808080));
    EXPECT_EQ(dib.pixel(191, 29), TColor(0xF0F0FF));
    EXPECT_FALSE(e.lastwasrecent);
  }

  e.htEdit->settext("21.5");
  e.doClick(e.htEdit.get());
  EXPECT_EQ(poly->getdata("height"), "21.5");
  EXPECT_DOUBLE_EQ(w.fheight, 21.5);
  EXPECT_TRUE(g.changed());
  e.htEdit->settext("tall");
  e.doClick(e.htEdit.get());
  EXPECT_EQ(poly->getdata("height"), "21.5");
  // a chosen species goes into the species field and is read back by the kind
  const int oak = e.speciesBox->id(e.speciesBox->count() - 1);
  e.speciesBox->setselid(oak);
  e.doClick(e.speciesBox.get());
  int32_t species = 0, prop = 0;
  double spacing = 0, height = 0;
  w.getTree(*poly, species, prop, spacing, height);
  EXPECT_EQ(species, oak);
  EXPECT_DOUBLE_EQ(height, 21.5);

  // without a species field the id is left alone; without a height field the polygon's own
  // height takes the number, and a spacing without its field stays in the kind
  w.speciesFld.clear();
  w.heightFld.clear();
  e.speciesBox->setselid(320);
  e.doClick(e.speciesBox.get());
  EXPECT_EQ(poly->getid(), "wood 7");
  e.htEdit->settext("9");
  e.doClick(e.htEdit.get());
  EXPECT_DOUBLE_EQ(poly->z, 9);
  e.spEdit->settext("2.5");
  e.doClick(e.spEdit.get());
  EXPECT_DOUBLE_EQ(w.fspacing, 2.5);
  EXPECT_EQ(poly->getdata("spacing"), "");

  int closed = 0;
  e.onClose = [&](TObject*) { ++closed; };
  e.doMouseMove(e.closeBox.left + 2, e.closeBox.top + 2);
  EXPECT_EQ(e.hit, 1);
  e.doClick(&e);
  e.doMouseMove(5, 60);
  e.doClick(&e);
  EXPECT_EQ(closed, 1);
  e.setWoods(nullptr);
  EXPECT_FALSE(e.visible());
}

// Under a locale with decimal commas the editor shows the polygon's numbers with a comma, and
// what the user makes of them reads back as the same number.
TEST_F(FeaturePanel, WoodsEditorShowsAndReadsNumbersInTheUsersForm) {
  os->UKformatDecimals = false;
  os->decimalseparator = ',';
  os->thousandseparator = '.';
  makeTreeMan();
  TfeatureLayer& l = layer(featureWoods);
  TgobArray& g = *l.g();
  g.addColumn("height", "", ftString);
  g.addColumn("spacing", "", ftString);
  Tgob* poly = g.getItem(g.add(obPolygon, TpolyXyValues{{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}));
  poly->setdata("height", "14.5");
  poly->setdata("spacing", "2.5");
  Twoods& w = *l.woods;
  w.g = &g;
  w.hit(*poly);
  TwoodsEdit e(form.get());
  e.setWoods(&w);
  EXPECT_EQ(e.htEdit->gettext(), "14,5");
  EXPECT_EQ(e.spEdit->gettext(), "2,5");
  // a digit typed onto the shown height: 14,55 and not 1455
  e.htEdit->settext(e.htEdit->gettext() + "5");
  e.doClick(e.htEdit.get());
  EXPECT_DOUBLE_EQ(w.fheight, 14.55);
  e.spEdit->settext(e.spEdit->gettext() + "5");
  e.doClick(e.spEdit.get());
  EXPECT_DOUBLE_EQ(w.fspacing, 2.55);
  int32_t species = 0, prop = 0;
  double spacing = 0, height = 0;
  w.getTree(*poly, species, prop, spacing, height);
  EXPECT_DOUBLE_EQ(height, 14.55);
  EXPECT_DOUBLE_EQ(spacing, 2.55);
}

// The controls are drawn in code: each kind's control writes its captions to the left of its
// controls, the visibility pop-out its two scale captions, and the woodland editor its title
// and captions over its frame colour.
TEST_F(FeaturePanel, ControlsDrawTheirCaptions) {
  form->show();
  // dark pixels in the columns left of the controls: only captions are drawn there
  auto ink = [](const TDIBSection& shot, int x1, int x2, int y1, int y2) {
    int n = 0;
    for (int y = y1; y < std::min(y2, shot.height()); ++y)
      for (int x = x1; x < std::min(x2, shot.width()); ++x) {
        const TColor c = shot.pixel(x, y);
        n += (c & 0xff) < 128 && ((c >> 8) & 0xff) < 128 && ((c >> 16) & 0xff) < 128;
      }
    return n;
  };
  for (int t : {featureWoods, featureWater, featurePoints, featureWindFarm, featurePowerLine, featureSolarFarm,
                featureDeerFence, featureInventory}) {
    TfeatureLayer& l = layer(t);
    auto c = control(l);
    c->setVisible(true);
    const TDIBSection shot = Application.grab(c.get());
    EXPECT_EQ(shot.pixel(os->gp(130), 1), dlgColour) << t;
    EXPECT_GT(ink(shot, 0, os->gp(135), 0, shot.height()), 20) << t;
    if (t == featureWoods) {
      c->visPopOut->setVisible(true);
      c->visPopOut->setBounds(0, 0, os->gp(280), os->gp(60));
      const TDIBSection pop = Application.grab(c->visPopOut.get());
      EXPECT_GT(ink(pop, 0, os->gp(175), 0, os->gp(56)), 20);
    }
  }
  makeTreeMan();
  TfeatureLayer& l = layer(featureWoods);
  Tgob* poly = l.g()->getItem(l.g()->add(obPolygon, TpolyXyValues{{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}));
  Twoods& w = *l.woods;
  w.g = l.g();
  w.hit(*poly);
  TwoodsEdit e(form.get());
  e.setBounds(0, 0, 300, 140);
  e.setWoods(&w);
  const TDIBSection shot = Application.grab(&e);
  EXPECT_GT(ink(shot, os->gp(8), os->gp(150), os->gp(8), os->gp(30)), 20);   // the title
  EXPECT_GT(ink(shot, 0, os->gp(98), os->gp(48), os->gp(124)), 20);          // the captions
}
