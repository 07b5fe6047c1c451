// The forest inventory: polygons of a shapefile read through its side index, their trees by
// forest type or by the user's override, and their hatch on the map.
#include "project_fixture.h"
#include "geometry/r_Geom.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "project/s3_Objects_nfi.h"
#include "project/s3_nfi.h"
#include "project/s3_nfiEdit.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "platform/p_window.h"
#include "project/s3_project_layers.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_fov.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"

#include <set>

namespace {

struct Kind {
  const char* category;
  const char* feature;
  int32_t species;
  double height;
  int32_t style;
  bool trees;
};
// every forest type of woodland, an unknown one, and the two open kinds of other land
constexpr Kind kinds[] = {
    {"Woodland", "Conifer", 1, 12, 1, true},
    {"Woodland", "Broadleaved", 15, 12, 2, true},
    {"Woodland", "Young trees", 1, 4, 5, true},
    {"Woodland", "Assumed woodland", 13, 8, 6, true},
    {"Woodland", "Mixed mainly broadleaved", 256, 12, 2, true},
    {"Woodland", "Mixed mainly conifer", 294, 12, 1, true},
    {"Woodland", "Felled", 399, 0, 0, false},
    {"Woodland", "Windblow", 0, 0, 0, false},
    {"Non woodland", "Grassland", 398, 0, 7, false},
    {"Non woodland", "Felled", 399, 0, 8, false},
};
bool operator==(const Tbgr& a, const Tbgr& b) { return a.blue == b.blue && a.green == b.green && a.red == b.red; }

constexpr int kindCount = static_cast<int>(std::size(kinds));

class NfiTest : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    os->commonDataDir = data->path();
    makeTreeMan();
  }
  void TearDown() override {
    nfi.reset();
    ProjectTest::TearDown();
  }

  // squares of 100 m in a row along x from the origin, one per kind, 20 m apart
  static TpolyXyValues square(int i) {
    const double x = 120.0 * i;
    return {{{x, 0}, {x + 100, 0}, {x + 100, 100}, {x, 100}, {x, 0}}};
  }
  std::string writeInventory(bool withColumns = true) {
    TgobArray g;
    if (withColumns) {
      g.addColumn("CATEGORY", "", ftString);
      g.addColumn("IFT_IOA", "", ftString);
    } else {
      g.addColumn("NAME", "", ftString);
    }
    for (int i = 0; i < kindCount; ++i) {
      Tgob* ob = g.getItem(g.add(obPolygon, square(i)));
      if (withColumns) {
        ob->setdata("CATEGORY", kinds[i].category);
        ob->setdata("IFT_IOA", kinds[i].feature);
      } else {
        ob->setdata("NAME", "x");
      }
    }
    const std::string name = file(withColumns ? "nfi.shp" : "plain.shp");
    EXPECT_TRUE(SaveVectorFile(g, 27700, name));
    return name;
  }
  Tnfi& open() {
    nfi = std::make_unique<Tnfi>();
    nfi->setname(writeInventory());
    return *nfi;
  }
  // the override list of an inventory layer
  static void overrideColumns(TgobArray& a) {
    a.addColumn("species", "", ftString);
    a.addColumn("height", "", ftDouble);
    a.addColumn("spacing", "", ftDouble);
    a.addColumn("propogation", "", ftInteger);
    a.addColumn("visible", "", ftBoolean);
  }
  // an override record of a polygon, its columns in the order of the list above
  static void setOverride(Tgob& rec, const std::string& polygonId, std::initializer_list<const char*> values) {
    rec.fid = polygonId;
    int k = 0;
    for (const char* v : values) rec.setcol(k++, v);
  }
};

}  // namespace

TEST_F(NfiTest, ForestTypesGiveTheirTreesAndTheCacheAnswersAgain) {
  Tnfi& n = open();
  ASSERT_TRUE(n.valid());
  ASSERT_TRUE(n.read(-10, -10, 2000, 200));
  n.keepG();
  TgobArray& kept = n.keptG();
  ASSERT_EQ(kept.getcount(), kindCount);
  for (int i = 0; i < kindCount; ++i) {
    Tgob& ob = *kept.getItem(i);
    ASSERT_EQ(static_cast<int>(ob.index), i);
    // the records come back in the order written, and their ids are their record numbers
    const Kind& k = kinds[std::stoi(ob.getid())];
    SCOPED_TRACE(std::string(k.category) + "/" + k.feature);
    int32_t species = -1, prop = -1;
    double height = -1, spacing = -1;
    EXPECT_EQ(n.getTree(ob, species, height, spacing, prop), k.trees);
    EXPECT_EQ(species, k.species);
    EXPECT_EQ(height, k.height);
    EXPECT_EQ(spacing, 3);
    EXPECT_EQ(prop, 0);
    EXPECT_EQ(ob.styleNumber, k.style);
    EXPECT_EQ(n.feature, k.feature);
    if (std::string(k.category) == "Woodland") {
      EXPECT_EQ(n.isWoodland, k.trees);
      EXPECT_EQ(n.getHeight(ob), k.height);
    }
    // asked again at once: the cached answer, true, whatever the polygon says now
    ob.setdata("IFT_IOA", "Conifer");
    species = -1;
    EXPECT_TRUE(n.getTree(ob, species, height, spacing, prop));
    EXPECT_EQ(species, k.species);
  }

  // colours by style number: 5 is schematic class 7, 4 (no kind of its own) class 0
  uint8_t r, g, b;
  Tgob& any = *kept.getItem(0);
  any.styleNumber = 5;
  schematicNaturalColour(7, r, g, b);
  EXPECT_TRUE(n.getColour(any) == (Tbgr{b, g, r}));
  any.styleNumber = 4;
  schematicNaturalColour(0, r, g, b);
  EXPECT_TRUE(n.getColour(any) == (Tbgr{b, g, r}));

  // a point finds its polygon, the gap between two finds none
  EXPECT_EQ(n.hit(250, 50), 2);
  EXPECT_EQ(kept.getItem(2)->getid(), "2");
  EXPECT_EQ(n.hit(110, 50), -1);
  EXPECT_NEAR(n.distanceTo(2, 290, 50), 0, 1e-9);

  // only what meets the box is read
  ASSERT_TRUE(n.read(230, 10, 250, 20));
  EXPECT_EQ(n.g()->getcount(), 1);
  // a last hit (2) that lies past the list kept from that read: the polygon is found at its new place
  EXPECT_EQ(n.hit(250, 50), 2);
  n.keepG();
  EXPECT_EQ(n.hit(250, 50), 0);
}

TEST_F(NfiTest, OverridesReplaceTheInventoryAndCanHideAPolygon) {
  Tnfi& n = open();
  n.read(-10, -10, 2000, 200);
  n.keepG();
  TgobArray alternate;
  overrideColumns(alternate);
  n.alternate = &alternate;
  Tgob& grass = *n.keptG().getItem(8);
  Tgob& rec = *alternate.getItem(alternate.addPoint(1000, 50));
  setOverride(rec, grass.getid(), {"15", "9.5", "2.5", "1", "yes"});
  int32_t species = 0, prop = 0;
  double height = 0, spacing = 0;
  n.lastIndex = -1;
  EXPECT_TRUE(n.getTree(grass, species, height, spacing, prop));
  EXPECT_EQ(species, 15);
  EXPECT_EQ(height, 9.5);
  EXPECT_EQ(spacing, 2.5);
  EXPECT_EQ(prop, 1);
  EXPECT_EQ(n.AlternateGob, &rec);
  EXPECT_TRUE(n.isVisible(grass));
  EXPECT_EQ(n.lastAlternate, 0);

  // hidden: the values still, the state 128 and false
  rec.setcol(4, "no");
  rec.setcol(1, "tall");
  n.lastIndex = -1;
  EXPECT_FALSE(n.getTree(grass, species, height, spacing, prop));
  EXPECT_EQ(grass.state, 128);
  EXPECT_EQ(height, 0) << "a height that is not a number reads as 0";
  EXPECT_FALSE(n.isVisible(grass));
  Tgob& other = *n.keptG().getItem(0);
  EXPECT_TRUE(n.isVisible(other));
  EXPECT_EQ(n.lastAlternate, -1);
  EXPECT_EQ(n.indexOfAlternate(grass.getid()), 0);
  n.alternate = nullptr;
  EXPECT_EQ(n.indexOfAlternate(grass.getid()), -1);
}

TEST_F(NfiTest, MissingFilesAndMissingColumnsLeaveNothingToStand) {
  Tnfi n;
  n.setname(file("none.shp"));
  EXPECT_FALSE(n.valid());
  EXPECT_FALSE(n.read(0, 0, 100, 100));
  n.setroads(file("none.shp"));
  EXPECT_FALSE(n.hasRoads());
  EXPECT_EQ(n.hit(50, 50), -1);

  // a shapefile without the inventory's columns: polygons, but no trees
  n.setname(writeInventory(false));
  ASSERT_TRUE(n.valid());
  ASSERT_TRUE(n.read(-10, -10, 2000, 200));
  n.keepG();
  int32_t species = 0, prop = 0;
  double height = 0, spacing = 0;
  EXPECT_FALSE(n.getTree(*n.keptG().getItem(0), species, height, spacing, prop));
  EXPECT_EQ(species, 0);

  // a record cut short: what can be read is read, and nothing breaks
  const std::string shp = writeInventory();
  std::string bytes = Tos::ReadTextFile(shp);
  ASSERT_GT(bytes.size(), 200u);
  Tos::WriteTextFile(file("cut.shp"), bytes.substr(0, bytes.size() - 40));
  for (const char* ext : {".dbf", ".shx"}) ASSERT_TRUE(copyFile(file(std::string("nfi") + ext), file(std::string("cut") + ext), false));
  Tnfi cut;
  cut.setname(file("cut.shp"));
  cut.read(-10, -10, 2000, 200);
  EXPECT_LT(cut.g()->getcount(), kindCount);
}

TEST_F(NfiTest, TheWedgeKeepsWhatItSeesWithinRange) {
  Tnfi& n = open();
  Tfov fov;
  // looking east along the row from its west end, 35 degrees wide
  fov.init(-100, 50, 90, 35, 20000, 400);
  // the map holds only the young trees, numbered 0, and its trees are cached ...
  n.read(250, 10, 330, 90);
  n.keepG();
  ASSERT_EQ(n.keptG().getcount(), 1);
  int32_t species = 0, prop = 0;
  double height = 0, spacing = 0;
  n.getTree(*n.keptG().getItem(0), species, height, spacing, prop);
  ASSERT_EQ(height, 4);
  ASSERT_TRUE(n.keep(fov, 500));
  // ... which the wedge's polygon 0, the conifers, does not answer with
  ASSERT_EQ(n.fovG().getItem(0)->getid(), "0");
  EXPECT_TRUE(n.getTree(*n.fovG().getItem(0), species, height, spacing, prop));
  EXPECT_EQ(height, 12);
  std::set<std::string> ids;
  for (int i = 0; i < n.fovG().getcount(); ++i) {
    EXPECT_EQ(static_cast<int>(n.fovG().getItem(i)->index), i);
    ids.insert(n.fovG().getItem(i)->getid());
  }
  EXPECT_TRUE(ids.count("0"));
  EXPECT_FALSE(ids.count("9")) << "beyond the range";
  // looking away, nothing
  fov.init(-100, 50, 270, 35, 20000, 400);
  EXPECT_FALSE(n.keep(fov, 500));
}

TEST_F(NfiTest, PolyTestScalesByTheWiderSideAndKnowsNothingOutside) {
  TgobArray g;
  // an L across 400 m by 100 m
  Tgob& l = *g.getItem(g.add(obPolygon, TpolyXyValues{{{0, 0}, {400, 0}, {400, 40}, {40, 40}, {40, 100}, {0, 100}, {0, 0}}}));
  l.updateBounds();
  TpolyTest t;
  t.startPoly(l);
  EXPECT_NEAR(t.metresPerPixel(), 400.0 / 2000, 1e-12);
  EXPECT_TRUE(t.inPoly(200, 20));
  EXPECT_TRUE(t.inPoly(20, 90));
  EXPECT_FALSE(t.inPoly(200, 80)) << "the notch of the L";
  EXPECT_FALSE(t.inPoly(500, 20));
  EXPECT_FALSE(t.inPoly(200, -300)) << "outside the box";
}

TEST_F(NfiTest, TheLayerHatchesWoodlandOnlyWhereNothingOfTheProjectLies) {
  Tnfi& n = open();
  Tbm24 bm;
  bm.setsize(400, 200);
  bm.fillWhite();
  Tview v;
  v.box = TRect{0, 0, 400, 200};
  v.setppmm(4);
  v.setmp(1);
  v.centrex = 200;
  v.centrey = 50;
  v.fbm24 = &bm;
  v.fbm = &bm.bitmap();
  v.canvas = &bm.cv();

  TfeatureLayers layers;
  TfeatureLayer& layer = *layers.getitem(layers.add());
  layer.setType(featureInventory);
  ASSERT_NE(layer.nfi, nullptr);
  EXPECT_EQ(n.alternate, layer.g()) << "the layer's list holds the overrides";
  layer.setOptions("opacity=100,want all=no");
  EXPECT_EQ(layer.getOptions(), "opacity=100,want all=no");
  // a compartment over the left half of the first square (conifer)
  const TpolyXyValues compartment = {{{0, 0}, {50, 0}, {50, 100}, {0, 100}, {0, 0}}};
  TgobArray polygons;
  Twoodland wood(nullptr);
  wood.setG(&polygons);
  wood.add("c", compartment);
  layers.woodland = &wood;
  layers.wantIds = true;
  layers.Draw(v);
  EXPECT_GT(layers.NFIcount(), 2);
  EXPECT_GE(layers.getId(75, 50), 1000000);

  auto at = [&](double wx, double wy) {
    int32_t x, y;
    v.screenXY(wx, wy, x, y);
    x |= 1;                 // an odd column
    if (x % 4 == 1) x += 2; // the tinted one
    Tbgr c;
    bm.getPixel(x, y, c);
    return c;
  };
  const Tbgr conifer = bgr(treeMan->TreeCodeColour(1));
  EXPECT_TRUE(at(75, 50) == conifer) << "the hatch in the species colour";
  EXPECT_TRUE(at(25, 50) == (Tbgr{255, 255, 255})) << "the compartment keeps its pixels";
  EXPECT_FALSE(at(2 * 120 + 50, 50) == (Tbgr{255, 255, 255})) << "young trees are hatched";

  // further east: an unknown type of woodland, grassland and felled land have no trees
  const double unknown = 7 * 120 + 50, grass = 8 * 120 + 50;
  bm.fillWhite();
  v.centrex = 1000;
  layers.Draw(v);
  EXPECT_TRUE(at(unknown, 50) == (Tbgr{255, 255, 255}));
  EXPECT_TRUE(at(grass, 50) == (Tbgr{255, 255, 255}));
  // with want all they are drawn too, silver where their species is 0
  bm.fillWhite();
  layer.setOptions("want all=yes");
  layers.Draw(v);
  EXPECT_TRUE(at(unknown, 50) == (Tbgr{192, 192, 192}));
  EXPECT_FALSE(at(grass, 50) == (Tbgr{255, 255, 255}));
  // an override made after the inventory last read that item is what the next drawing shows
  layer.setOptions("opacity=100,want all=no");
  v.centrex = 200;
  {
    bm.fillWhite();
    layers.Draw(v);
    ASSERT_TRUE(at(75, 50) == conifer);
    Tgob* conif = nullptr;
    for (int i = 0; i < n.keptG().getcount(); ++i) {
      Tgob* ob = n.keptG().getItem(i);
      if (ob && ob->x1 <= 75 && 75 <= ob->x2 && ob->y1 <= 50 && 50 <= ob->y2) conif = ob;
    }
    ASSERT_NE(conif, nullptr);
    Tgob& first = *conif;
    Tgob& hide = *layer.g()->getItem(layer.g()->addPoint(60, 50));
    setOverride(hide, first.getid(), {"1", "12", "2", "1", "yes"});
    int32_t sp = 0, pr = 0;
    double ht = 0, spc = 0;
    ASSERT_TRUE(n.getTree(first, sp, ht, spc, pr));   // the inventory now holds this item's trees
    hide.setcol(4, "no");                              // and the user hides it
    bm.fillWhite();
    layers.Draw(v);
    EXPECT_FALSE(at(75, 50) == conifer) << "hatched by the values read before the override";
    layer.g()->Delete(layer.g()->getcount() - 1);
  }
  // a negative opacity (a hand-edited options text) tints nothing; it does not wrap the colours
  layer.setOptions("opacity=-20,want all=no");
  bm.fillWhite();
  v.centrex = 200;
  layers.Draw(v);
  EXPECT_TRUE(at(75, 50) == (Tbgr{255, 255, 255}));
  v.centrex = 1000;

  // a tracks layer draws the inventory's roads
  const std::string roads = file("roads.shp");
  {
    TgobArray r;
    r.addColumn("NAME", "", ftString);
    r.getItem(r.add(obLine, TpolyXyValues{{{900, -50}, {900, 150}}}))->setdata("NAME", "a");
    ASSERT_TRUE(SaveVectorFile(r, 27700, roads));
  }
  n.setroads(roads);
  TfeatureLayer& tracks = *layers.getitem(layers.add());
  tracks.setType(featureTracks);
  bm.fillWhite();
  layers.Draw(v);
  ASSERT_EQ(n.keptRoadG()->getcount(), 1);
  int32_t rx, ry;
  v.screenXY(900, 50, rx, ry);
  int inked = 0;
  for (int dx = -3; dx <= 3; ++dx) {
    Tbgr c;
    bm.getPixel(rx + dx, ry, c);
    inked += !(c == (Tbgr{255, 255, 255}));
  }
  EXPECT_GT(inked, 0) << "the track is drawn";

  // freed, the layer takes its overrides away from the inventory
  layers.clear();
  EXPECT_EQ(n.alternate, nullptr);
}

TEST_F(NfiTest, TheSampleInventoryReadsWithEveryForestTypeAndItsTracks) {
  const std::string folder = file("inventory");
  const std::string maker = std::string(SILVANTA_BINARY_DIR) + "/make_sample_inventory";
  ASSERT_EQ(std::system(("\"" + maker + "\" \"" + folder + "\" > /dev/null 2>&1").c_str()), 0);
  Tnfi n;
  n.setname(folder + "/nfi.shp");
  n.setroads(folder + "/nf_roads.shp");
  ASSERT_TRUE(n.valid());
  ASSERT_TRUE(n.hasRoads());
  ASSERT_TRUE(n.read(280000, 680000, 320000, 720000));
  n.keepG();
  ASSERT_EQ(n.keptRoadG()->getcount(), 6);
  std::set<std::string> types;
  int standing = 0;
  for (int i = 0; i < n.keptG().getcount(); ++i) {
    Tgob& ob = *n.keptG().getItem(i);
    int32_t species = 0, prop = 0;
    double height = 0, spacing = 0;
    standing += n.getTree(ob, species, height, spacing, prop);
    types.insert(n.category + "/" + n.feature);
    // the observer's ground near the valley stays clear
    EXPECT_FALSE(ob.x1 < 299000 && ob.x2 > 299000 && ob.y1 < 699713 && ob.y2 > 699713);
  }
  EXPECT_EQ(types.size(), 9u);
  EXPECT_GT(standing, 100);

  // a map view reads the box between its edges: the same polygons and tracks as that box
  const int polygons = n.g()->getcount();
  Tview view;
  view.box = TRect{0, 0, 400, 400};
  view.setppmm(4);
  view.setmp(100);
  view.centrex = 300000;
  view.centrey = 700000;
  ASSERT_NEAR(view.leftx(), 280000, 1e-6);
  ASSERT_NEAR(view.topy(), 720000, 1e-6);
  n.read(299000, 699000, 299001, 699001);
  ASSERT_LT(n.g()->getcount(), polygons);
  ASSERT_TRUE(n.read(view));
  EXPECT_EQ(n.g()->getcount(), polygons);
  ASSERT_NE(n.roadG(), nullptr);
  EXPECT_EQ(n.roadG()->getcount(), 6);
}

TEST_F(NfiTest, TheEditorMakesAnOverrideOnSelectionKeepsEditsAndCanRevert) {
  Tnfi& n = open();
  n.read(-10, -10, 2000, 200);
  n.keepG();
  TgobArray alternate;
  overrideColumns(alternate);
  n.alternate = &alternate;
  TForm form;
  form.setBounds(40, 40, 400, 300);
  int closed = 0;
  {
    TnfiEdit edit(&form);
    edit.setBounds(0, 0, 360, 200);
    edit.onClose = [&](TObject*) { ++closed; };
    int edited = 0;
    edit.onEdited = [&](TObject*) { ++edited; };
    EXPECT_EQ(edit.index(), -1);

    // young trees: a record made at once, at a point inside the polygon, with its trees
    edit.setIndex(2);
    ASSERT_NE(edit.record(), nullptr);
    EXPECT_TRUE(edit.createdOnSelection());
    ASSERT_EQ(alternate.getcount(), 1);
    Tgob& rec = *alternate.getItem(0);
    EXPECT_EQ(rec.getid(), "2");
    EXPECT_EQ(rec.getcol(0), "1");
    EXPECT_EQ(std::stod(rec.getcol(1)), 4);
    EXPECT_EQ(std::stod(rec.getcol(2)), 3);
    EXPECT_EQ(rec.getcol(3), "0");
    EXPECT_EQ(rec.getcol(4), "yes");
    EXPECT_TRUE(theLineMan().inPolygon(rec.xy[0][0].x, rec.xy[0][0].y, n.keptG().getItem(2)->xy));
    EXPECT_EQ(edit.heightEdit->gettext(), "4.0");
    EXPECT_EQ(edit.spacingEdit->gettext(), "3.0");
    EXPECT_TRUE(edit.visible());
    EXPECT_FALSE(edit.changed);

    // edits: a number replaces the height, a text that is none leaves it; the user types the
    // form the program shows, here '.' decimals whatever the machine's language
    os->UKformatDecimals = true;
    edit.heightEdit->settext("9.5");
    edit.doClick(edit.heightEdit.get());
    edit.spacingEdit->settext("wide");
    edit.doClick(edit.spacingEdit.get());
    edit.speciesBox->setselid(1294);
    edit.doClick(edit.speciesBox.get());
    edit.visibleBox->setchecked(false);
    edit.doClick(nullptr);
    EXPECT_TRUE(edit.changed);
    EXPECT_EQ(edit.species, 294);
    EXPECT_TRUE(edit.natural);
    EXPECT_EQ(edit.height, 9.5);
    EXPECT_EQ(edit.spacing, 3);
    // each edit reaches the record at once and is reported, so that it can be written through
    EXPECT_EQ(rec.getcol(1), "9.50");
    EXPECT_EQ(rec.getcol(4), "no");
    EXPECT_EQ(edited, 4);

    // another polygon: the edits stay stored, and it gets its own record
    edit.setIndex(0);
    EXPECT_EQ(rec.getcol(0), "294");
    EXPECT_EQ(rec.getcol(1), "9.50");
    EXPECT_EQ(rec.getcol(2), "3.00");
    EXPECT_EQ(rec.getcol(3), "1");
    EXPECT_EQ(rec.getcol(4), "no");
    EXPECT_FALSE(n.isVisible(*n.keptG().getItem(2)));
    ASSERT_EQ(alternate.getcount(), 2);

    // revert: the record goes, nothing is stored, the editor closes
    edit.doClick(edit.revertButton.get());
    EXPECT_EQ(alternate.getcount(), 1);
    EXPECT_EQ(n.indexOfAlternate("0"), -1);
    EXPECT_EQ(edit.index(), -1);
    EXPECT_FALSE(edit.visible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(edited, 5);

    // an existing record loads as it stands, its natural column read as a number; the close
    // box keeps the edits
    rec.setcol(3, "1.0");
    edit.setIndex(2);
    EXPECT_FALSE(edit.createdOnSelection());
    EXPECT_EQ(edit.speciesBox->itemId(), 1294);
    EXPECT_FALSE(edit.visibleBox->checked());
    EXPECT_EQ(edit.heightEdit->gettext(), "9.5");
    edit.spacingEdit->settext("2.5");
    edit.doClick(edit.spacingEdit.get());
    // the pointer on the close cross shows the hand and its hint; a press there closes
    form.show();
    Application.processMessages();
    const TPoint cross = edit.clientToScreen(TPoint{edit.width() - os->gp(8), os->gp(8)});
    Application.simulateMouse(WM_MOUSEMOVE, edit.clientToScreen(TPoint{os->gp(40), os->gp(60)}));
    EXPECT_EQ(edit.hint, "");
    Application.simulateMouse(WM_MOUSEMOVE, cross);
    EXPECT_EQ(edit.hint, "de-select this compartment");
    EXPECT_EQ(edit.cursor(), crHandPoint);
    EXPECT_EQ(closed, 1);
    Application.simulateMouse(WM_LBUTTONDOWN, cross);
    Application.simulateMouse(WM_LBUTTONUP, cross);
    Application.processMessages();
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(rec.getcol(2), "2.50");
    // the spacing typed made the change; the cross itself is no edit
    EXPECT_TRUE(edit.changed);
    edit.setIndex(2);
    EXPECT_FALSE(edit.changed);
    Application.simulateMouse(WM_MOUSEMOVE, cross);
    Application.simulateMouse(WM_LBUTTONDOWN, cross);
    Application.simulateMouse(WM_LBUTTONUP, cross);
    Application.processMessages();
    EXPECT_EQ(closed, 3);
    EXPECT_FALSE(edit.changed);
    edit.setIndex(2);
    edit.spacingEdit->settext("5");
    edit.doClick(edit.spacingEdit.get());
  }
  // freed, the editor stores what it held
  EXPECT_EQ(alternate.getItem(0)->getcol(2), "5.00");
}
