// The woodland panel of the Map tab and its legend.
#include "app/s3_compartmentPanel.h"
#include "app/s3_legend.h"
#include "project/s3_woodland_edit.h"
#include "app/s3_woodlandPanel.h"
#include "controls/r_edit_edit.h"
#include "gdal_support.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_scroll.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "panel_fixture.h"
#include "ring_text.h"
#include "app/s3_toolPanel.h"
#include "vector/r_draDb.h"
#include "vector/r_shp.h"
#include "platform/p_strings.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_Data.h"
#include "services/r_date.h"
#include "storage/r_sqlite.h"
#include "vector/r_backUpDb.h"

#include <algorithm>
#include <cmath>

namespace {
class WoodlandPanelTest : public PanelTest {
protected:
  // the panel made by opening its item, over a blank woodland of the type
  TwoodlandPanel& openPanel(bool temporal) {
    blank(temporal);
    page().side->open(2);
    Application.processMessages();
    return *page().woodlandPanel;
  }
  Twoodland& woods() { return woodland(); }
  static bool waitFor2(const std::function<bool()>& done) {
    waitFor(done, 5000);
    return done();
  }
  // a woodland of three one-hectare compartments of two species
  void plant(Twoodland& w) {
    for (int i = 0; i < 3; ++i) {
      Tcompartment& c = *w.getComp(w.add("c" + std::to_string(i), square(299000 + i * 200, 699000, 100)));
      c.a.clear();
      c.addComponent(i == 2 ? 2 : 1).stemsPerHectare = 1000;
      c.refreshHectares();
      c.refreshPercents();
    }
  }
};
}  // namespace

TEST_F(WoodlandPanelTest, PercentagesOfTheLegendAndItsSecondLines) {
  TlegendItem item(form.get());
  item.stats = woods().fstats.get();   // as the legend gives every entry its statistics
  item.option = woAge;
  const struct {
    double percent;
    const char* text;
  } cases[] = {{0.05, "0.050%"}, {0.5, "0.50%"}, {2.5, "2.5%"}, {12.4, "12%"}, {100, "100%"}};
  for (const auto& k : cases) {
    item.lr.percent = k.percent;
    item.lr.hectares = 1.234;
    EXPECT_EQ(item.secondLine(), std::string("1.23 hectares  ") + k.text);
  }
  // species: stems, none for the open-ground codes
  item.option = woSpecies;
  item.lr.code = 1;
  item.lr.quantity = 2500.4;
  item.lr.percent = 40;
  EXPECT_EQ(item.secondLine(), "2500 stems  40%");
  for (int code : {398, 399}) {
    item.lr.code = code;
    EXPECT_EQ(item.secondLine(), "");
    EXPECT_FALSE(item.caption().empty());
  }
  // built-in captions where the colours table has none
  item.option = woFelling;
  item.lr.code = 31;
  EXPECT_EQ(item.caption(), "not for clear felling");
  // felling, "Forester Web" and density swatches keep their screen width; the others scale
  for (int option : {woFelling, woForester, woDensity}) {
    item.option = option;
    EXPECT_EQ(item.swatchRight(3.125), os->gp(60));
  }
  for (int option : {woAge, woSchematic, woSpecies}) {
    item.option = option;
    EXPECT_EQ(item.swatchRight(3.125), static_cast<int>(std::nearbyint(os->gpd(60) * 3.125)));
  }
}

// Each theme's swatch is painted in the colour the tree manager gives that theme's class.
TEST_F(WoodlandPanelTest, EachThemeSwatchTakesItsClassColour) {
  TtreeMan& tm = treeManager();
  auto rgb = [&](void (TtreeMan::*get)(int, uint8_t&, uint8_t&, uint8_t&), int code) {
    uint8_t r = 0, g = 0, b = 0;
    (tm.*get)(code, r, g, b);
    return RGB(r, g, b);
  };
  const struct {
    int option, code;
    TColor colour;
  } cases[] = {{woAge, 2, rgb(&TtreeMan::ageColourByBand, 2)},
               {woFelling, 27, rgb(&TtreeMan::FellingColourByPhase, 27)},
               {woSchematic, 3, rgb(&TtreeMan::schematicColour, 3)},
               {woDensity, 1, rgb(&TtreeMan::DensityColour, 1)},
               {woForester, 2, tm.ForesterColour(2)},
               {woSpecies, 1, tm.TreeCodeColour(1)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.option);
    TlegendItem item(form.get());
    item.stats = woods().fstats.get();
    item.option = k.option;
    item.lr.code = static_cast<uint32_t>(k.code);
    item.setBounds(0, 0, os->gp(240), os->gp(32));
    uint8_t r = 0, g = 0, b = 0;
    item.bm->getPixel(os->gp(20), item.height() / 2, r, g, b);
    EXPECT_EQ(RGB(r, g, b), k.colour);
  }
}

// An entry is drawn as soon as it is laid out, at whatever width, and drawn into a larger box
// for print it scales its swatch with the box.
TEST_F(WoodlandPanelTest, LegendEntriesDrawAtTheirFirstWidthAndScaledIntoABox) {
  const TColor swatch = treeManager().TreeCodeColour(1);
  auto pixel = [](Tbm24& bm, int x, int y) {
    uint8_t r = 0, g = 0, b = 0;
    bm.getPixel(x, y, r, g, b);
    return RGB(r, g, b);
  };
  for (int w : {os->gp(200), os->gp(240)}) {
    SCOPED_TRACE(w);
    TlegendItem item(form.get());
    item.lr.code = 1;
    item.setBounds(0, 0, w, os->gp(32));
    EXPECT_EQ(pixel(*item.bm, os->gp(20), item.height() / 2), swatch);
  }
  TlegendItem item(form.get());
  item.lr.code = 1;
  item.setBounds(0, 0, os->gp(200), os->gp(32));
  Tbm24 sheet;
  sheet.setsize(os->gp(600), os->gp(96));
  sheet.fillWhite();
  item.drawTo(sheet.cv(), TRect{0, 0, sheet.width(), sheet.height()});
  // a species swatch runs to 60 design pixels times the factor 3; on screen it ends at 60
  EXPECT_EQ(pixel(sheet, os->gp(120), sheet.height() / 2), swatch);
  EXPECT_EQ(pixel(*item.bm, os->gp(62), item.height() / 2), clWhite);
  EXPECT_EQ(item.bm->width(), item.width());
}

// With no woodland open the legend makes no entries and saves nothing, not even the entries
// left from the woodland open before.
TEST_F(WoodlandPanelTest, LegendWithoutAWoodlandMakesNoEntriesAndSavesNothing) {
  TlegendPanel bare(form.get(), nullptr);
  bare.setBounds(0, 0, os->gp(200), os->gp(100));
  bare.reenter();
  EXPECT_TRUE(bare.a.empty());
  EXPECT_EQ(bare.NaturalHeight(), 0);

  TwoodlandPanel& p = openPanel(false);
  plant(woods());
  p.reenter();
  TlegendPanel& legend = *p.legendPanel;
  ASSERT_FALSE(legend.a.empty());
  legend.fstats = nullptr;   // as a project without a woodland leaves it
  Application.setClipboardText("kept");
  EXPECT_FALSE(legend.savetofile(""));
  EXPECT_FALSE(legend.savetofile(data->file("gone.txt")));
  EXPECT_FALSE(fileExists(data->file("gone.txt")));
  EXPECT_EQ(Application.clipboardText(), "kept");
}

TEST_F(WoodlandPanelTest, MenuStatesFollowTheWoodlandType) {
  TwoodlandPanel& p = openPanel(false);
  EXPECT_EQ(p.legendPanel->sideItem, p.sideItem);
  // a side bar with less room than the menu and the strip: the legend gets no height
  const int room = p.sideItem->maxheight;
  p.sideItem->maxheight = 10;
  EXPECT_EQ(p.NaturalHeight(), p.menu->naturalHeight() + p.stripHt);
  p.sideItem->maxheight = room;
  auto themeCount = [&] {
    Tsidemenuitem* it = p.menu->find(5);
    p.doPopulate(it);
    int n = 0;
    for (int i = 0; i < it->menu->count(); ++i) n += TwoodlandPanel::themeOption(static_cast<int>(it->menu->getMi(i)->id)) >= 0;
    return n;
  };
  EXPECT_FALSE(p.menu->find(3)->isEnabled());
  EXPECT_FALSE(p.menu->find(9)->isEnabled());
  EXPECT_EQ(p.menu->find(3)->leftText, "");
  EXPECT_EQ(p.menu->find(9)->leftText, "");
  EXPECT_TRUE(p.menu->find(8)->isEnabled());
  // binding leaves "delete all" as the menu made it; re-entering sets it from the compartments
  EXPECT_TRUE(p.menu->find(10)->isEnabled());
  p.reenter();
  EXPECT_FALSE(p.menu->find(10)->isEnabled());
  EXPECT_EQ(themeCount(), 5);

  // a season shows as the species theme
  woods().foption = woSummer;
  p.setProject(form->project.get());
  EXPECT_EQ(p.menu->find(5)->leftText, "species");
  EXPECT_EQ(p.sideItem->caption, "woodland|species map");
  p.setTheme(TwoodlandPanel::themeOption(53));
  EXPECT_EQ(woods().foption, woAge);
  EXPECT_EQ(p.sideItem->caption, "woodland|age map");
  EXPECT_EQ(r_settings::settings().readInt(*form->project->db, "woodland", "render option", -1), woAge);

  // temporal: the years, "not determined" and the sixth theme
  blank(true);
  p.setProject(form->project.get());
  EXPECT_TRUE(p.menu->find(3)->isEnabled());
  EXPECT_EQ(p.menu->find(3)->leftText, std::to_string(woods().fyear));
  EXPECT_EQ(p.menu->find(9)->leftText, "not determined");
  EXPECT_FALSE(p.menu->find(8)->isEnabled());
  EXPECT_EQ(themeCount(), 6);
  // the approval-year pop-up offers the calendar year while none is set
  double offered = 0;
  answerNext<TvalueEdit>([&](TvalueEdit& pick) {
    offered = Tos::StrToDoubleUK(pick.edit->gettext());
    click(pick.edit.get());
    pick.edit->settext("");
    Application.simulateText("2031");
    click(pick.okbut.get());
  });
  p.menu->forceclick(9);
  waitFor([&] { return offered != 0; }, 2000);
  EXPECT_EQ(offered, dateman->getyear());
  EXPECT_EQ(woods().fAyear, 2031);
  EXPECT_EQ(p.menu->find(9)->leftText, "2031");
  p.setYear(2040);
  EXPECT_EQ(woods().fyear, 2040);
  EXPECT_EQ(r_settings::settings().readInt(*form->project->db, "woodland", "year", 0), 2040);
  // the year and theme chosen on the Panorama page show once the map page is back
  woods().setYear(2045);
  woods().setOption(woFelling);
  p.reenter();
  EXPECT_EQ(p.menu->find(3)->leftText, "2045");
  EXPECT_EQ(p.sideItem->caption, "woodland|" + optionname(woFelling) + " map");
}

TEST_F(WoodlandPanelTest, TheCurrentYearTypedIntoItsPopUpIsTakenRounded) {
  TwoodlandPanel& p = openPanel(true);
  Twoodland& w = woods();
  plant(w);
  auto planting = std::make_unique<TeventRec>();
  planting->event = evPlanting;
  planting->year = 1995;
  planting->speciesCode = 1;
  Tcompartment& planted = *w.getComp(1);
  planted.addEvent(std::move(planting));
  p.setYear(2026);
  // the item chosen, the pop-up's text typed into and its OK button pressed, as the user does
  const auto typeYear = [&](bool replace, const std::string& typed) {
    bool shown = false;
    answerNext<TvalueEdit>([&, replace, typed](TvalueEdit& pick) {
      shown = true;
      click(pick.edit.get());
      if (replace) pick.edit->settext("");
      Application.simulateKey(WM_KEYDOWN, VK_END);
      // typed as the user would, with the decimal point of their locale
      std::string inLocale = typed;
      std::replace(inLocale.begin(), inLocale.end(), '.', os->decimalseparator);
      Application.simulateText(inLocale);
      click(pick.okbut.get());
    });
    boxes.clear();
    p.menu->forceclick(3);
    waitFor([&] { return shown && !Application.modalForm(); }, 5000);
    EXPECT_TRUE(shown) << typed;
  };
  const struct {
    bool replace;
    const char* typed;
    int year;         // the woodland's year afterwards
    size_t crops;     // components of the compartment planted in 1995
  } cases[] = {
      {true, "2031", 2031, 1},
      {false, "5", 20315, 1},    // digits typed after the year: taken as they stand
      {true, "1994.4", 1994, 0}, // before every event: the planting is skipped
      {true, "1994.6", 1995, 1},
  };
  for (const auto& k : cases) {
    typeYear(k.replace, k.typed);
    EXPECT_EQ(w.fyear, k.year) << k.typed;
    EXPECT_EQ(p.menu->find(3)->leftText, std::to_string(k.year)) << k.typed;
    EXPECT_EQ(planted.a.size(), k.crops) << k.typed;
    EXPECT_TRUE(boxes.empty()) << k.typed;
  }
  EXPECT_EQ(r_settings::settings().readInt(*form->project->db, "woodland", "year", 0), 1995);
}

TEST_F(WoodlandPanelTest, OpacityZeroHidesTheWoodland) {
  TwoodlandPanel& p = openPanel(false);
  p.opacityBox->setValue(0);
  p.doClick(p.opacityBox.get());
  EXPECT_FALSE(woods().visible);
  EXPECT_EQ(woods().opacity, 0);
  EXPECT_EQ(r_settings::settings().readInt(*form->project->db, "woodland", "opacity", -1), 0);
  p.opacityBox->setValue(35.4);
  p.doClick(p.opacityBox.get());
  EXPECT_TRUE(woods().visible);
  EXPECT_EQ(woods().opacity, 35);
  // the slider runs from 140 to 8 short of the panel's right edge, to nothing on a narrow panel
  for (int w : {400, os->gp(140) + os->gp(8) + 1, 120}) {
    p.setBounds(p.left(), p.top(), w, p.height());
    p.doResize();
    EXPECT_EQ(p.opacityBox->left(), os->gp(140)) << w;
    EXPECT_EQ(p.opacityBox->width(), std::max(0, w - os->gp(140) - os->gp(8))) << w;
  }
}

TEST_F(WoodlandPanelTest, ExportedPolygonsReadBackEqual) {
  TwoodlandPanel& p = openPanel(false);
  Twoodland& w = woods();
  w.add("a", square(299000, 699000, 100));
  w.add("b", TpolyXyValues{{{299500, 699500}, {299800, 699520}, {299650, 699900}, {299500, 699500}}});
  for (const char* name : {"woods.shp", "woods.dra"}) {
    SCOPED_TRACE(name);
    const std::string file = data->file(name);
    ASSERT_TRUE(p.exportPolygons(file));
    TgobArray back;
    ASSERT_TRUE(GetVectorFile(back, file));
    ASSERT_EQ(back.getcount(), w.fg->getcount());
    for (int i = 0; i < back.getcount(); ++i) {
      const TpolyXyValues& a = w.fg->getItem(i)->xy;
      const TpolyXyValues& b = back.getItem(i)->xy;
      ASSERT_EQ(a.size(), b.size());
      ASSERT_EQ(a[0].size(), b[0].size());
      for (size_t k = 0; k < a[0].size(); ++k) {
        EXPECT_NEAR(a[0][k].x, b[0][k].x, 1e-6);
        EXPECT_NEAR(a[0][k].y, b[0][k].y, 1e-6);
      }
    }
  }
  // a file that cannot be written (a folder stands in its place) is said so
  const std::string blocked = data->file("blocked.shp");
  forceDirectories(blocked);
  boxes.clear();
  choices.push_back(blocked);
  p.menu->forceclick(4);
  EXPECT_TRUE(boxSaid("The woodland polygons could not be written to " + blocked)) << (boxes.empty() ? "" : boxes.back());
  // the program's own chooser opens where the menu was clicked, for the export and the update
  for (intptr_t item : {4, 8}) {
    SCOPED_TRACE(item);
    const TPoint at = ownChooserOpenedBy([&] { p.menu->forceclick(item); });
    ASSERT_NE(at.y, -1) << "no chooser opened";
    EXPECT_EQ(at.y, p.menu->screeny());
  }
  // a temporal woodland refuses an update from a file
  blank(true);
  p.setProject(form->project.get());
  EXPECT_FALSE(p.updatePolygons(data->file("woods.shp")));
  EXPECT_EQ(woods().getCount(), 0);
}

TEST_F(WoodlandPanelTest, DeletingAllEmptiesTheJournalAndStaysDeletedAfterSaving) {
  TwoodlandPanel& p = openPanel(false);
  plant(woods());
  p.reenter();
  EXPECT_TRUE(p.menu->find(10)->isEnabled());
  // refused: nothing changes
  answerNext<TpopMessage2>([](TpopMessage2& m) { m.modalResult = TModalResult::mrCancel; });
  p.menu->forceclick(10);
  EXPECT_EQ(woods().getCount(), 3);
  // a compartment shown and selected in the information panel is let go first
  TcompartmentPanel& info = *page().compartmentpanel;
  info.setId(1);
  info.doSelect(nullptr);
  ASSERT_NE(info.fc, nullptr);
  answerNext<TpopMessage2>([](TpopMessage2& m) { m.modalResult = TModalResult::mrOk; });
  p.menu->forceclick(10);
  EXPECT_EQ(info.fc, nullptr);
  EXPECT_EQ(info.c, nullptr);
  EXPECT_FALSE(info.ce->visible());
  EXPECT_EQ(woods().getCount(), 0);
  EXPECT_EQ(woods().fg->getcount(), 0);
  EXPECT_FALSE(p.menu->find(10)->isEnabled());
  // nothing left to undo
  woods().doUndo();
  EXPECT_EQ(woods().getCount(), 0);
  // the empty woodland is what the working copy keeps, at once and after writing it
  {
    Twoodland now(form->project->db.get());
    now.load(form->project->db.get());
    EXPECT_EQ(now.getCount(), 0);
  }
  ASSERT_TRUE(form->project->writeWorkingCopy());
  Twoodland again(form->project->db.get());
  again.load(form->project->db.get());
  EXPECT_EQ(again.getCount(), 0);
}

TEST_F(WoodlandPanelTest, LegendEntriesAndItsImageTextAndClipboard) {
  TwoodlandPanel& p = openPanel(false);
  TlegendPanel& legend = *p.legendPanel;
  // nothing to save while there are no entries
  Application.setClipboardText("kept");
  legend.reenter();
  ASSERT_TRUE(legend.a.empty());
  EXPECT_EQ(legend.NaturalHeight(), 0);
  EXPECT_FALSE(legend.savetofile(""));
  EXPECT_FALSE(legend.savetofile(data->file("empty.jpg")));
  EXPECT_FALSE(fileExists(data->file("empty.jpg")));
  EXPECT_EQ(Application.clipboardText(), "kept");
  // through the menu's "save legend as" - "as an image": the done sign only for a legend written
  int dones = 0;
  onDoneSignal = [&](bool) { ++dones; };
  struct Unhook {
    ~Unhook() { onDoneSignal = nullptr; }
  } unhook;
  auto saveAsImage = [&](const std::string& file) {
    TmenuItem3* root = p.menu->find(6)->menu.get();
    TmenuItem3* entry = nullptr;
    for (int i = 0; i < root->count(); ++i)
      if (root->getMi(i)->id == 5) entry = root->getMi(i);
    ASSERT_NE(entry, nullptr);
    choices.push_back(file);
    p.menu->doClick(entry);
    // the chooser is answered inside the menu's deferred click, which saves and signs there too
    waitFor([&] { return choices.empty(); });
  };
  saveAsImage(data->file("menu-empty.jpg"));
  EXPECT_FALSE(fileExists(data->file("menu-empty.jpg")));
  EXPECT_EQ(dones, 0);

  plant(woods());
  p.reenter();
  saveAsImage(data->file("menu.jpg"));
  EXPECT_TRUE(fileExists(data->file("menu.jpg")));
  EXPECT_EQ(dones, 1);
  ASSERT_EQ(legend.a.size(), 2u);   // two species
  EXPECT_EQ(legend.NaturalHeight(), legend.capHt + 2 * legend.a[0]->height());
  EXPECT_EQ(TlegendPanel::title(woods().foption), "species");

  // the image for print: 300 dots per inch over the screen's, the entries only
  const std::string jpg = data->file("legend.jpg");
  ASSERT_TRUE(legend.savetofile(jpg));
  Tbm24 image;
  ASSERT_TRUE(BMload(image, jpg));
  const double f = 300.0 / os->getdpi();
  EXPECT_EQ(image.width(), static_cast<int>(std::nearbyint(legend.width() * f)));
  int h = 0;
  for (const auto& e : legend.a) h += static_cast<int>(std::nearbyint(e->height() * f));
  EXPECT_EQ(image.height(), h);
  if (os->getdpi() == 96) { EXPECT_DOUBLE_EQ(f, 3.125); }
  // the entries go back to the screen's size afterwards
  EXPECT_EQ(legend.a[0]->bm->width(), legend.a[0]->width());

  // another extension writes nothing
  EXPECT_FALSE(legend.savetofile(data->file("legend.png")));
  EXPECT_FALSE(fileExists(data->file("legend.png")));

  // the report, to a file and to the clipboard
  const std::string txt = data->file("legend.txt");
  ASSERT_TRUE(legend.savetofile(txt));
  std::string report;
  ASSERT_TRUE(readFileBytes(txt, report));
  EXPECT_EQ(report.rfind("static map", 0), 0u) << report;
  EXPECT_NE(report.find(" stems  67%"), std::string::npos) << report;
  EXPECT_NE(report.find(" stems  33%"), std::string::npos) << report;
  ASSERT_TRUE(legend.savetofile(""));
  EXPECT_EQ(Application.clipboardText(), report);
}

// "export woodland polygons" through the panel's menu: the shapefile holds each compartment's
// name and every column of the woodland list with the value the program holds, as OGR reads it.
TEST_F(WoodlandPanelTest, ExportedShapefilesHoldTheNamesAndEveryColumnOfTheWoodland) {
  if (!havePython()) GTEST_SKIP() << "python3 with GDAL is needed to read the shapefile back";
  for (bool temporal : {false, true}) {
    SCOPED_TRACE(temporal ? "temporal" : "static");
    TwoodlandPanel& p = openPanel(temporal);
    Twoodland& w = woods();
    const char* names[] = {"Whin Bank", "Long Acre", "Dùn Mòr"};
    for (int i = 0; i < 3; ++i) {
      Tcompartment& c = *w.getComp(w.add(names[i], square(299000 + i * 200, 699000, 100)));
      if (temporal) {
        c.setEventDef(i == 0 ? "1984=SS,14,100 2040=CLEAR" : "2001=DF,12,80");
      } else {
        c.a.clear();
        TcomponentRec& k = c.addComponent(i == 2 ? 2 : 1);
        k.height = 4.5 + i;
        k.stemsPerHectare = 1000 + 500 * i;
        c.fellingPhase = i;
        c.staticAge = 3 + i;
      }
      w.commitCompartment(c);
    }
    const std::string file = data->file(temporal ? "events.shp" : "static.shp");
    choices.push_back(file);
    p.menu->forceclick(4);
    ASSERT_TRUE(fileExists(file));
    const std::vector<std::string> table = gdalTable(file, false);
    ASSERT_EQ(table.size(), 4u);
    auto cells = [](const std::string& line) {
      std::vector<std::string> out;
      size_t from = 0;
      while (true) {
        size_t bar = line.find('|', from);
        out.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) return out;
        from = bar + 1;
      }
    };
    const std::vector<std::string> fields = cells(table[0]);
    const auto at = std::find(fields.begin(), fields.end(), "NAME:String");
    ASSERT_NE(at, fields.end()) << table[0];
    const size_t first = static_cast<size_t>(at - fields.begin());
    const Tcolumns& columns = w.fg->columns();
    ASSERT_EQ(fields.size(), first + 1 + static_cast<size_t>(columns.getcount())) << table[0];
    for (int i = 0; i < 3; ++i) {
      const std::vector<std::string> row = cells(table[static_cast<size_t>(i) + 1]);
      ASSERT_EQ(row.size(), fields.size());
      Tgob& g = *w.fg->getItem(i);
      EXPECT_EQ(row[first], names[i]);
      for (int k = 0; k < columns.getcount(); ++k) {
        const std::string held = g.getcol(k), read = row[first + 1 + static_cast<size_t>(k)];
        SCOPED_TRACE(columns.getitem(k)->name);
        const int type = columns.getitem(k)->fttype;
        if ((type == ftDouble || type == ftInteger) && !held.empty())
          EXPECT_NEAR(Tos::StrToDoubleUK(read), Tos::StrToDoubleUK(held), 1e-9);
        else
          EXPECT_EQ(read, held);
      }
    }
    // what the export must carry, by the woodland's own columns
    const std::vector<std::string> wanted =
        temporal ? std::vector<std::string>{"start", "finish", "events", "character", "age"}
                 : std::vector<std::string>{"species1", "height1", "spacing1", "character", "fellcode", "age"};
    for (const std::string& name : wanted) EXPECT_GE(columns.indexOf(name), 0) << name;
    const std::vector<std::string> row = cells(table[1]);
    if (temporal) {
      EXPECT_EQ(row[first + 1 + static_cast<size_t>(columns.indexOf("events"))], "1984=SS,14,100 2040=CLEAR");
      EXPECT_EQ(row[first + 1 + static_cast<size_t>(columns.indexOf("age"))], "0");
    } else {
      EXPECT_EQ(row[first + 1 + static_cast<size_t>(columns.indexOf("age"))], "3");
      EXPECT_EQ(std::stod(row[first + 1 + static_cast<size_t>(columns.indexOf("height1"))]), 4.5);
    }
  }
}

// "Update polygons" offers GeoPackages and reads one as it reads a shapefile: an object whose
// ID names a compartment gives it its new outline, another becomes a new compartment. The
// whole update reaches the working copy at once as one step, which undo and redo from the
// tool list take back and do again.
TEST_F(WoodlandPanelTest, UpdatePolygonsFromAGeoPackageOrShapefileIsOneStepInTheWorkingCopy) {
  if (!havePython()) GTEST_SKIP() << "python3 with GDAL is needed to write the files";
  for (const char* name : {"update.gpkg", "update.shp"}) {
    SCOPED_TRACE(name);
    const std::string source = data->file(std::string("documents/") + name);
    const std::vector<std::string> made = pythonLines(R"(import sys
from osgeo import ogr, osr
ds = ogr.GetDriverByName(sys.argv[2]).CreateDataSource(sys.argv[1])
srs = osr.SpatialReference(); srs.ImportFromEPSG(27700)
l = ds.CreateLayer('woods', srs, ogr.wkbPolygon)
l.CreateField(ogr.FieldDefn('ID', ogr.OFTString))
for name, wkt in [('a', 'POLYGON((299000 699000,299150 699000,299150 699100,299000 699100,299000 699000))'),
                  ('c', 'POLYGON((299600 699000,299700 699000,299700 699100,299600 699000))')]:
    f = ogr.Feature(l.GetLayerDefn()); f.SetField('ID', name)
    f.SetGeometry(ogr.CreateGeometryFromWkt(wkt)); l.CreateFeature(f)
ds = None
print('made')
)", {source, std::string(name).ends_with("gpkg") ? "GPKG" : "ESRI Shapefile"});
    ASSERT_EQ(made, std::vector<std::string>{"made"});
    TwoodlandPanel& p = openPanel(false);
    Twoodland& w = woods();
    w.add("a", square(299000, 699000, 100));
    w.add("b", square(299300, 699000, 100));
    // what a kill would leave: the woodland table of the working copy, read on its own
    auto stored = [&] {
      TliteDB d;
      d.setfile(form->project->tempFile);
      TgobArray g;
      TdraDb r(d);
      if (!r.open("woodland") || !r.read(g)) return std::string("unreadable");
      return objectsDigest(g, "\n");
    };
    const std::string before = objectsDigest(*w.fg, "\n");
    ASSERT_EQ(stored(), before);
    const int32_t op = w.backUp->opId;

    requests.clear();
    choices.push_back(source);
    p.menu->forceclick(8);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(std::any_of(requests[0].filters.begin(), requests[0].filters.end(),
                            [](const auto& f) { return f.second == "gpkg"; }));
    ASSERT_EQ(w.getCount(), 3);
    EXPECT_EQ(w.getComp(2)->name, "c");
    EXPECT_NEAR(w.getComp(0)->hectares, 1.5, 1e-9) << "a keeps its old area";
    EXPECT_NEAR(w.getComp(2)->hectares, 0.5, 1e-9);
    const std::string after = objectsDigest(*w.fg, "\n");
    EXPECT_EQ(stored(), after) << "the update did not reach the working copy";
    EXPECT_EQ(w.backUp->opId, op + 1) << "the update is not one step";

    // undo and redo from the tool list's menu
    page().side->open(5);
    ASSERT_TRUE(waitFor2([&] { return page().toolPanel && page().toolPanel->visible(); }));
    auto clickMenu = [&](int id) {
      Tsidemenuitem* item = page().toolPanel->menu->find(id);
      ASSERT_NE(item, nullptr);
      ASSERT_TRUE(item->isEnabled());
      click(item, item->width() / 2, item->height() / 2);
    };
    clickMenu(1);
    EXPECT_EQ(objectsDigest(*w.fg, "\n"), before);
    EXPECT_EQ(stored(), before) << "the undo did not reach the working copy";
    EXPECT_EQ(w.getCount(), 2);
    clickMenu(2);
    EXPECT_EQ(objectsDigest(*w.fg, "\n"), after);
    EXPECT_EQ(stored(), after) << "the redo did not reach the working copy";
    EXPECT_EQ(w.getCount(), 3);
  }
}
