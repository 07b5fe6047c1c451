// The System set-up tab: its items and panels, the data sources with their pop-out (site
// lists, tile ages, aerial sources, downloads from a loopback server of the test's own), the
// preferences and the default base map of new projects.
#include "../basemap/loopback_server.h"
#include "app/r_osmPanel.h"
#include "app/r_terPanel.h"
#include "app/s3_Utility.h"
#include "app_fixture.h"
#include "file_systems.h"
#include "basemap/r_download.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filebutton.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_subsidebar.h"
#include "geometry/r_base_view.h"
#include "platform/p_fetch.h"
#include "platform/p_imageio.h"
#include "platform/p_strings.h"
#include "platform/p_zipread.h"
#include "project/s3_nfi.h"
#include "project/s3_treeEdit.h"
#include "project/s3_treebase.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_ini.h"
#include "storage/r_sqlite.h"
#include "styles/r_edit_colour.h"
#include "terrain3d/r_3d.h"
#include "terrain3d/r_TerLite_edit.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <mutex>

namespace {
// The pointer comes to rest on a side-menu entry: a pop-out left open beside another entry has
// hidden (the pointer left it), and the entry's own opens as its hover tick opens it.
void rest(Tsidemenu& menu, Tsidemenuitem* item) {
  ASSERT_NE(item, nullptr);
  if (item->popOut && item->popOut->visible()) item->popOut->hide();
  menu.fover = item;
  item->ForceOpen();
}
}  // namespace

namespace {
class SetUpPageTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    writePathsList("terrain=" + sampleTerrain() + "\r\n");
    ASSERT_TRUE(start());
    releaseWebTiles();
    server = std::make_unique<TloopbackServer>([this](TloopbackConnection& c) {
      std::pair<std::string, std::string> r;
      {
        std::lock_guard<std::mutex> g(m);
        if (c.path.rfind("/osm/", 0) == 0 && !tilePng.empty()) {
          c.reply(200, tilePng, "image/png");
          return;
        }
        auto it = replies.find(c.path);
        if (it == replies.end()) {
          c.reply(404, "missing", "text/plain");
          return;
        }
        r = it->second;
      }
      if (r.first == "cut") {
        // a length promised and only half of it sent before the line drops
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.second.size()) + "\r\n\r\n" +
               r.second.substr(0, r.second.size() / 2));
        return;
      }
      c.reply(200, r.second, r.first);
    });
    r_settings::settings().writestring("settings", "data download address", server->url("/data"));
    // web tiles come from the loopback server too (the service hosts are settings of the ini file)
    settings().writestring("services", "osm host", server->url("/osm"));
    settings().writestring("services", "map host", server->url("/map"));
    onDoneSignal = [this](bool) { ++dones; };
    openSetUpPage();
  }
  // the main window on its set-up page
  void openSetUpPage() {
    openWindow();
    // pop-outs stand on the main window, as they do in the program
    Application.setMainForm(form.get());
    click(form->find(tabSetUp));
    waitFor([&] { return form->utilityPage != nullptr; });
    ASSERT_NE(page(), nullptr);
  }
  // A fresh register of web tiles while the loopback server answers tiles with this picture.
  // The window's panels and layers hold tile databases of the register, so the window goes
  // before the register and comes back after it: freed under an open window, the tiles that
  // arrive would redraw the map through freed databases.
  void restartWithTiles(const std::string& png) {
    Application.setMainForm(nullptr);
    form.reset();
    releaseWebTiles();
    {
      std::lock_guard<std::mutex> g(m);   // the server's thread reads it under the lock
      tilePng = png;
    }
    openSetUpPage();
  }
  void TearDown() override {
    onDoneSignal = nullptr;
    Application.setMainForm(nullptr);
    form.reset();
    server.reset();
    treeMan.reset();
    releaseWebTiles();
    AppTest::TearDown();
  }
  TutilityPage* page() { return dynamic_cast<TutilityPage*>(form->utilityPage.get()); }
  void serve(const std::string& name, const std::string& kind, const std::string& body) {
    std::lock_guard<std::mutex> g(m);
    replies["/data/" + name] = {kind, body};
  }
  // the pop-out shown for a layer type
  TsourcePopout& source(int type) {
    page()->sb->open(1);
    TsourcesPanel& p = *page()->sourcesPanel;
    rest(*p.menu, p.menu->find(type));
    return *p.spo;
  }
  // a text typed into an edit, then the pause that commits it
  static void type(TsourcePopout& spo, Tedit& e, const std::string& text) {
    e.setText(text);
    ASSERT_TRUE(spo.timer && spo.timer->enabled());
    spo.doTimer();
  }
  static std::vector<std::string> lines(TlistBox& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.count(); ++i) out.push_back(l.items()[i]);
    return out;
  }
  std::string write(const std::string& name, const std::string& text) {
    std::string f = data->file("documents/" + name);
    EXPECT_TRUE(writeFileAtomic(f, text));
    return f;
  }
  static void importFile(TsourcePopout& spo, const std::string& f) {
    spo.importBut->fname = f;
    spo.doClick(spo.importBut.get());
  }

  std::unique_ptr<TloopbackServer> server;
  std::mutex m;
  std::map<std::string, std::pair<std::string, std::string>> replies;
  int dones = 0;
  std::string tilePng;
};
}  // namespace

TEST_F(SetUpPageTest, ThePageListsItsItemsAndShowsTheTreePreviewOnlyForTheTreeItems) {
  TutilityPage& p = *page();
  std::vector<std::pair<std::string, int>> items;
  for (int i = 0; i < p.sb->count(); ++i) items.emplace_back(p.sb->getitem(i)->caption, p.sb->getitem(i)->code);
  EXPECT_EQ(items, (std::vector<std::pair<std::string, int>>{{"manage data sources", 1},
                                                             {"codes and colours", 2},
                                                             {"tree aliases", 7},
                                                             {"tree character", 6},
                                                             {"supplementary altitude data", 3},
                                                             {"default base map for new projects", 4},
                                                             {"preferences", 5}}));
  EXPECT_EQ(p.sb->left(), 0);
  EXPECT_EQ(p.sb->width(), p.xdivide);
  p.sb->open(1);
  ASSERT_NE(p.sourcesPanel, nullptr);
  std::vector<std::string> captions;
  for (int i = 0; i < p.sourcesPanel->menu->count(); ++i) captions.push_back(p.sourcesPanel->menu->getitem(i)->caption());
  EXPECT_EQ(captions, (std::vector<std::string>{"Terrain (altitude)", "National Forest Inventory",
                                                "National forest tracks", "Aerial photography", "rivers, lakes, and sea",
                                                "Ordnance Survey Open Map", "Open Street Map", "Web Map Service",
                                                "Web Map Tile Service", "Navigation guide map"}));
  EXPECT_EQ(p.treeView, nullptr);
  p.sb->open(6);
  ASSERT_NE(p.treepanel, nullptr);
  ASSERT_NE(p.treeView, nullptr);
  EXPECT_TRUE(p.treeView->visible());
  EXPECT_EQ(p.treeView->left(), p.xdivide);
  EXPECT_EQ(p.treepanel->treeView(), p.treeView.get());
  p.sb->open(7);
  ASSERT_NE(p.aliasPanel, nullptr);
  EXPECT_EQ(p.aliasPanel->treeView(), p.treeView.get());
  EXPECT_TRUE(p.treeView->visible());
  p.sb->open(5);
  EXPECT_FALSE(p.treeView->visible());
  // the folders list names the program's four places
  std::vector<std::string> dirs = TdirPanel::lines();
  ASSERT_EQ(dirs.size(), 4u);
  EXPECT_EQ(dirs[3], "current log file: " + includeTrailingSlash(os->fconfig) + "log/log.txt");
}

TEST_F(SetUpPageTest, UntickingCopyrightMessagesStoresNoAndTickingYes) {
  page()->sb->open(5);
  Tsidemenuitem& show = *page()->prefPanel->menu->find(1);
  EXPECT_TRUE(show.checked);
  for (const char* want : {"no", "yes"}) {
    show.doClick(&show);
    waitFor([&] { return r_settings::settings().readString("preferences", "show copyright", "") == want; });
    EXPECT_EQ(r_settings::settings().readString("preferences", "show copyright", ""), want);
  }
}

TEST_F(SetUpPageTest, TheProgramFoldersOpenInAPopOutBesideTheirItem) {
  page()->sb->open(5);
  TprefPanel& pref = *page()->prefPanel;
  Tsidemenuitem* item = pref.menu->find(2);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(pref.dirs, nullptr) << "made when first asked for";
  item->doClick(item);
  Application.processMessages();
  ASSERT_NE(pref.dirs, nullptr);
  TdirPanel& dirs = *pref.dirs;
  EXPECT_TRUE(dirs.visible());
  TPoint corner = dirs.parent() ? dirs.parent()->clientToScreen(TPoint{dirs.left(), dirs.top()})
                                : TPoint{dirs.left(), dirs.top()};
  EXPECT_EQ(corner, item->clientToScreen(TPoint{item->width() - 1, 0})) << "beside the item's right edge";
  std::string text = dirs.memo->text();
  for (const std::string& line : TdirPanel::lines()) EXPECT_NE(text.find(line), std::string::npos) << line;
  // the copyright item is left as it was
  EXPECT_EQ(r_settings::settings().readString("preferences", "show copyright", "yes"), "yes");
}

TEST_F(SetUpPageTest, TheDefaultBaseMapIsSavedAtItsFirstChangeAndTheInventoryItemsNeedTheirFiles) {
  TliteDB& settingsDb = *r_settings::settings().db;
  settingsDb.ExecSQL("DROP TABLE IF EXISTS \"basemap\"");
  page()->sb->open(4);
  TnewProjectPanel& np = *page()->newPanel;
  // a fresh installation shows the default base map, written only when it changes
  EXPECT_FALSE(np.fbase924->empty());
  EXPECT_EQ(settingsDb.getstr("SELECT count(*) FROM \"basemap\""), "0");
  EXPECT_EQ(np.menu->getitem(0)->caption(), "Include National Forest Inventory");
  EXPECT_EQ(np.menu->getitem(1)->caption(), "Include National Forest roads");
  EXPECT_EQ(np.menu->find(1)->caption(), "Add base map layer");
  for (intptr_t id : {98, 99}) {
    Tsidemenuitem& it = *np.menu->find(id);
    EXPECT_FALSE(it.isEnabled());
    EXPECT_FALSE(it.checked);
    it.doClick(&it);
  }
  Application.processMessages();
  EXPECT_EQ(r_settings::settings().readString("new project", "include nfi", "unset"), "unset");
  np.doChange(nullptr);
  EXPECT_EQ(settingsDb.getstr("SELECT count(*) FROM \"basemap\""), std::to_string(np.fbase924->count()));
}

TEST_F(SetUpPageTest, WithTheInventoryInPlaceItsItemsAreTickedByTheirSettings) {
  const std::string nfi = data->file("documents/woods.shp"), roads = data->file("documents/roads.shp");
  writeFileAtomic(nfi, "x");
  writeFileAtomic(roads, "x");
  getCommonData().setFile(8, nfi);
  getCommonData().setFile(9, roads);
  page()->sb->open(4);
  TnewProjectPanel& np = *page()->newPanel;
  Tsidemenuitem& inventory = *np.menu->find(99);
  Tsidemenuitem& tracks = *np.menu->find(98);
  EXPECT_TRUE(inventory.isEnabled());
  EXPECT_TRUE(inventory.checked);    // "include nfi" is yes by default
  EXPECT_FALSE(tracks.checked);      // "include nfi roads" no
  tracks.doClick(&tracks);
  waitFor([&] { return r_settings::settings().readBool("new project", "include nfi roads", false); });
  EXPECT_TRUE(r_settings::settings().readBool("new project", "include nfi roads", false));
}

TEST_F(SetUpPageTest, SiteListsExportAndImportWithQuotesCommasAndTheirCommit) {
  TsourcePopout& spo = source(5);
  EXPECT_EQ(spo.listBox->count(), 0);
  EXPECT_FALSE(spo.exportBut->isEnabled());
  spo.doClick(spo.newBut.get());
  type(spo, *spo.nameedit, "Hills \"north\", east");
  type(spo, *spo.edit, "https://tiles.example/{z}/{x}/{y}.png");
  type(spo, *spo.copyEdit, "(c) \"Survey\"");
  spo.doClick(spo.newBut.get());
  type(spo, *spo.nameedit, "plain");
  EXPECT_EQ(getCommonData().getFile(5),
            "Hills \"north\", east|https://tiles.example/{z}/{x}/{y}.png|(c) \"Survey\"\nplain||");
  EXPECT_TRUE(spo.exportBut->isEnabled());

  const std::string f = data->file("documents/sites.csv");
  spo.exportBut->fname = f;
  spo.doClick(spo.exportBut.get());
  EXPECT_EQ(dones, 1);
  std::string text;
  readFileBytes(f, text);
  EXPECT_EQ(text,
            "name,url,copyright\r\n"
            "\"Hills \"\"north\"\", east\",\"https://tiles.example/{z}/{x}/{y}.png\",\"(c) \"\"Survey\"\"\"\r\n"
            "\"plain\",\"\",\"\"\r\n");
  // into an empty list the two sites come back as they were
  std::vector<std::string> before = lines(*spo.listBox);
  spo.doClick(spo.delBut.get());
  spo.doClick(spo.delBut.get());
  EXPECT_EQ(spo.listBox->count(), 0);
  importFile(spo, f);
  EXPECT_EQ(lines(*spo.listBox), before);
  EXPECT_EQ(spo.listBox->itemIndex(), 0);
  EXPECT_EQ(spo.nameedit->gettext(), "Hills \"north\", east");
  // a file without quotes reads as it stands
  importFile(spo, write("bare.csv", "name,url,copyright\nmoor,http://m/{z}/{x}/{y}.png,open\n"));
  EXPECT_EQ(spo.listBox->items()[2], "moor|http://m/{z}/{x}/{y}.png|open");
}

TEST_F(SetUpPageTest, BadSiteListsLeaveTheListAsItWas) {
  TsourcePopout& spo = source(4);
  importFile(spo, write("one.csv", "name,url,copyright\nsite,http://s/wms,me\n"));
  const std::vector<std::string> before = lines(*spo.listBox);
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : {Case{"Name,URL,Copyright\nx,y,z\n", "invalid file header: Name,URL,Copyright"},
                        Case{"name, url, copyright\nx,y,z\n", "invalid file header: name, url, copyright"},
                        Case{"site,url\n", "invalid file header: site,url"},
                        Case{"name,url,copyright\n\"open,y,z\n", "a quoted field is not closed"}}) {
    boxes.clear();
    importFile(spo, write("bad.csv", c.text));
    EXPECT_TRUE(boxSaid(c.message)) << c.text;
    EXPECT_EQ(lines(*spo.listBox), before) << c.text;
  }
  // a file that cannot be read has no header, and a list that cannot be written flashes no "done"
  boxes.clear();
  importFile(spo, data->file("no such folder/sites.csv"));
  EXPECT_TRUE(boxSaid("invalid file header: "));
  EXPECT_EQ(lines(*spo.listBox), before);
  const int donesBefore = dones;
  spo.exportBut->fname = data->file("no such folder/sites.csv");
  spo.doClick(spo.exportBut.get());
  EXPECT_TRUE(boxSaid("was not written"));
  EXPECT_EQ(dones, donesBefore);
}

TEST_F(SetUpPageTest, ASiteNamedToClimbOutKeepsItsTileCacheInItsFolder) {
  TsourcePopout& spo = source(5);
  importFile(spo, write("climb.csv", "name,url,copyright\n\"../../x\",\"" + server->url("/t/{z}/{x}/{y}.png") + "\",c\n"));
  type(spo, *spo.copyEdit, "open");
  ASSERT_EQ(getCommonData().getFile(5), "../../x|" + server->url("/t/{z}/{x}/{y}.png") + "|open");
  // a tile layer on that site takes its cache name from the site's name, as the base map does
  TStringList sites;
  sites.setText(getCommonData().getFile(5));
  const std::string name = sites[0].substr(0, sites[0].find('|'));
  TwebTilesDb* tiles = webTilesMan().FindOrAdd(name, server->url("/t/{z}/{x}/{y}.png"), 19);
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(extractFilePath(tiles->fileName()), tileCacheFolder());
  EXPECT_FALSE(fileExists(tileCacheFolder() + "../../x.db"));
}

TEST_F(SetUpPageTest, TileAgesAreShownStoredAndRefusedWhenNotWhole) {
  TsourcePopout& spo = source(52);
  EXPECT_TRUE(spo.dayEdit->visible());
  EXPECT_EQ(spo.dayEdit->gettext(), "1000");   // a server never used
  EXPECT_EQ(TsourcePopout::tileCacheFile(52), tileCacheFolder() + "osm.db");
  spo.dayEdit->setText("30");
  EXPECT_EQ(TsourcePopout::maxTileAge(52), 30);
  for (const char* bad : {"thirty", "3.5", ""}) {
    spo.dayEdit->setText(bad);
    EXPECT_EQ(TsourcePopout::maxTileAge(52), 30) << bad;
  }
  // the age lies in the file the tile client keeps its tiles in, which it reads when it opens
  EXPECT_EQ(webTilesMan().FindOrAdd("osm", "http://127.0.0.1:9/{z}/{x}/{y}.png", 19)->fileName(),
            TsourcePopout::tileCacheFile(52));
  TsourcePopout& again = source(52);
  EXPECT_EQ(again.dayEdit->gettext(), "30");
  // an age that is no number reads 0, here as in a tile source opening that cache
  {
    TliteDB db;
    db.setfile(TsourcePopout::tileCacheFile(52));
    r_settings::settings().writestring(db, "tiles", "max age", "12 days");
  }
  EXPECT_EQ(TsourcePopout::maxTileAge(52), 0);
  EXPECT_EQ(TwebTilesDb("osm", "http://127.0.0.1:9/{z}/{x}/{y}.png", 19).maxage(), 0);
  // the URL template is committed after the pause
  type(again, *again.edit, server->url("/osm/{z}/{x}/{y}.png"));
  EXPECT_EQ(getCommonData().getFile(52), server->url("/osm/{z}/{x}/{y}.png"));
}

TEST_F(SetUpPageTest, AerialSourcesAreStoredByOptionAndReopenInTheirOption) {
  TsourcePopout& spo = source(54);
  EXPECT_EQ(spo.height(), os->gp(205));
  EXPECT_LE(spo.edit->left() + spo.edit->width(), spo.width()) << "the edit runs past the pop-out";
  EXPECT_EQ(spo.optionBox->itemIndex(), 0);
  EXPECT_TRUE(spo.wmtsBut->visible());
  EXPECT_FALSE(spo.openBut->visible());
  EXPECT_NE(spo.desc.find("RESTFUL"), std::string::npos);
  // option 1: an ECW image
  spo.optionBox->setIndex(1);
  spo.doClick(spo.optionBox.get());
  EXPECT_TRUE(spo.openBut->visible());
  const std::string ecw = write("photo.ecw", "ecw");
  spo.openBut->fname = ecw;
  spo.doClick(spo.openBut.get());
  EXPECT_EQ(getCommonData().getFile(54), "file=" + ecw);
  TsourcePopout& one = source(54);
  EXPECT_EQ(one.optionBox->itemIndex(), 1);
  EXPECT_EQ(one.edit->gettext(), ecw);
  // option 2: a folder of JPEG tiles
  const std::string folder = data->file("documents/tiles");
  forceDirectories(folder);
  choices.push_back(folder);
  one.optionBox->setIndex(2);
  one.doClick(one.optionBox.get());
  EXPECT_TRUE(one.dirBut->visible());
  one.dirBut->resultId = 5;
  one.doClick(one.dirBut.get());
  EXPECT_EQ(getCommonData().getFile(54), "jpg dir=" + includeTrailingSlash(folder));
  EXPECT_EQ(source(54).optionBox->itemIndex(), 2);
  // without WMTS sites there is nothing to offer
  EXPECT_FALSE(source(54).wmtsBut->isEnabled());
}

TEST_F(SetUpPageTest, AListedWmtsSiteGivesTheAerialSourceItsUrl) {
  // the entries are made with the pop-out, from the sites listed then
  getCommonData().setFile(5, "Coast|https://coast/{z}/{x}/{y}.jpg|(c) Coast\nHills|https://hills/{z}/{x}/{y}.png|");
  TsourcePopout& spo = source(54);
  ASSERT_TRUE(spo.wmtsBut->isEnabled());
  ASSERT_EQ(spo.wmtsBut->root->count(), 2);
  EXPECT_EQ(spo.wmtsBut->root->getMi(1)->caption, "Hills");
  spo.wmtsBut->resultId = 1;
  spo.doClick(spo.wmtsBut.get());
  EXPECT_EQ(getCommonData().getFile(54), "https://hills/{z}/{x}/{y}.png");
  EXPECT_EQ(spo.edit->gettext(), "https://hills/{z}/{x}/{y}.png");
  EXPECT_EQ(source(54).optionBox->itemIndex(), 0);
  // a site deleted since the entries were made gives nothing
  getCommonData().setFile(5, "Coast|https://coast/{z}/{x}/{y}.jpg|(c) Coast");
  spo.wmtsBut->resultId = 1;
  spo.doClick(spo.wmtsBut.get());
  EXPECT_EQ(getCommonData().getFile(54), "https://hills/{z}/{x}/{y}.png");
}

TEST_F(SetUpPageTest, TheGuideMapSourceIsChosenFromItsList) {
  TsourcePopout& spo = source(99);
  EXPECT_EQ(lines(*spo.listBox), (std::vector<std::string>{"none", "Open Street Map", "Ordnance Survey Open Map"}));
  EXPECT_EQ(spo.listBox->itemIndex(), 1);   // the default
  getCommonData().setFile(99, "something else");
  EXPECT_EQ(source(99).listBox->itemIndex(), 0);
  EXPECT_FALSE(spo.edit->visible());
  spo.listBox->setItemIndex(2);
  spo.doClick(spo.listBox.get());
  EXPECT_EQ(getCommonData().getFile(99), "Ordnance Survey Open Map");
  EXPECT_EQ(source(99).listBox->itemIndex(), 2);
  // with no line selected the line is taken as "||", which names no guide map
  spo.listBox->setItemIndex(-1);
  spo.doClick(spo.listBox.get());
  EXPECT_EQ(getCommonData().getFile(99), "||");
  EXPECT_EQ(source(99).listBox->itemIndex(), 0);
  // the list is laid out for this item after the site lists had it, and the items opened
  // after this one show their edit again
  source(4);
  source(1);
  EXPECT_EQ(source(99).listBox->top(), os->gp(24));
  EXPECT_TRUE(source(1).edit->visible());
  EXPECT_TRUE(source(51).edit->visible());
}

TEST_F(SetUpPageTest, SiteColumnsAndCaptionsAreDrawnWhereTheyAreLaidOut) {
  auto inked = [](const TDIBSection& d, TColor ground, int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (d.pixel(x, y) != ground) return true;
    return false;
  };
  // a site's name runs to its column's edge and no further
  TsourcePopout& sites = source(5);
  const int at = sites.listBox->add(std::string(80, 'W') + "||", sites.listBox->count());
  TDIBSection row(os->gp(700), 20);
  row.fill(clWhite);
  TCanvas rc(row);
  rc.font.color = clBlack;
  rc.setBkMode(TRANSPARENT);
  sites.dodrawItem(rc, at, TRect{0, 0, row.width(), 20});
  const int edge = os->gp(150);
  EXPECT_TRUE(inked(row, clWhite, 4, edge - 8, 0, 20));
  EXPECT_TRUE(inked(row, clWhite, edge - 3, edge, 0, 20)) << "the name stops short of its column's edge";
  EXPECT_FALSE(inked(row, clWhite, edge, row.width(), 0, 20)) << "the name runs into the url's column";

  // the chooser beside the download reads "... or choose file"; for aerial photography it is the ECW file's
  EXPECT_EQ(source(1).openBut->caption(), "... or choose file");
  TsourcePopout& aerial = source(54);
  EXPECT_EQ(aerial.openBut->caption(), "Choose ECW file");
  // "option" stands beside the option box unless the value names a folder, which is drawn instead
  auto optionCaption = [&](const std::string& value) {
    getCommonData().setFile(54, value);
    TsourcePopout& spo = source(54);
    TDIBSection d(spo.width(), spo.height());
    TCanvas c(d);
    spo.paint(c);
    const TRect box{spo.optionBox->left(), spo.optionBox->top(), spo.optionBox->left() + spo.optionBox->width(),
                    spo.optionBox->top() + spo.optionBox->height()};
    return inked(d, dlgColour, os->gp(10), box.left - 1, box.top, box.bottom);
  };
  EXPECT_TRUE(optionCaption("https://photo/{z}/{x}/{y}.jpg"));
  EXPECT_FALSE(optionCaption("jpg dir=" + includeTrailingSlash(data->file("documents"))));
}

TEST_F(SetUpPageTest, ADownloadedWaterDatabaseReplacesTheOneInUseOnlyWhenWholeAndValid) {
  // the water database in use
  const std::string target = commonFolder() + "GBwater.db";
  forceDirectories(commonFolder());
  auto waterDb = [](const std::string& f, const std::string& marker) {
    TliteDB db;
    db.setfile(f);
    db.ExecSQL("CREATE TABLE foreshore (id INTEGER)");
    db.ExecSQL("CREATE TABLE marker (what TEXT)");
    db.ExecSQLwith("INSERT INTO marker VALUES (?)", {marker});
    db.close();
  };
  waterDb(target, "old");
  const std::string fresh = data->file("documents/fresh.db");
  waterDb(fresh, "new");
  std::string freshBytes, oldBytes;
  readFileBytes(fresh, freshBytes);
  readFileBytes(target, oldBytes);
  GBwater = std::make_unique<TwaterGB>(target);
  getCommonData().setFile(1, target);
  for (const auto& [kind, body] : std::vector<std::pair<std::string, std::string>>{
           {"text/html", "<html>moved</html>"}, {"cut", freshBytes}}) {
    boxes.clear();
    serve("GBwater.db", kind, body);
    TsourcePopout& spo = source(1);
    spo.doClick(spo.downBut.get());
    EXPECT_FALSE(boxSaid("nothing was changed")) << kind;   // a failed download changes nothing, silently
    std::string now;
    readFileBytes(target, now);
    EXPECT_EQ(now, oldBytes) << kind;
    EXPECT_EQ(GBwater->filename(), target) << kind;
    EXPECT_FALSE(fileExists(target + ".part")) << kind;
  }
  boxes.clear();
  serve("GBwater.db", "application/octet-stream", freshBytes);
  TsourcePopout& spo = source(1);
  spo.doClick(spo.downBut.get());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(spo.edit->gettext(), target);
  EXPECT_EQ(getCommonData().getFile(1), target);
  ASSERT_NE(GBwater->db, nullptr);
  EXPECT_EQ(GBwater->db->getstr("SELECT what FROM marker"), "new");
}

TEST_F(SetUpPageTest, ADownloadedTerrainIsTakenByTheTerrainModelAndABadOneIsNot) {
  std::string terrainBytes;
  ASSERT_TRUE(readFileBytes(sampleTerrain(), terrainBytes));
  const std::string target = commonFolder() + "GBterrain.terDb";
  const std::string inUse = GBter->filename();
  serve("GBterrain.terDb", "application/octet-stream", "SQLite format 3 but not really");
  TsourcePopout& bad = source(6);
  bad.doClick(bad.downBut.get());
  EXPECT_FALSE(boxSaid("not a valid GBterrain.terDb"));   // nothing changes, silently
  EXPECT_FALSE(fileExists(target));
  EXPECT_EQ(GBter->filename(), inUse);
  serve("GBterrain.terDb", "application/octet-stream", terrainBytes);
  TsourcePopout& spo = source(6);
  spo.doClick(spo.downBut.get());
  EXPECT_EQ(getCommonData().getFile(6), target);
  EXPECT_EQ(GBter->filename(), target);
  EXPECT_EQ(fileSize(target), static_cast<int64_t>(terrainBytes.size()));
  // a chosen file that is no terrain database is dropped
  spo.openBut->fname = write("not.terDb", "text");
  spo.doClick(spo.openBut.get());
  EXPECT_EQ(getCommonData().getFile(6), target);
}

// ---------------------------------------------------------------- codes and colours

namespace {
std::vector<std::string> groupLines(const std::string& group) {
  TStringList l;
  treeManager().getColours(l, group);
  std::vector<std::string> out;
  for (int i = 0; i < l.count(); ++i) out.push_back(std::to_string(Tos::ListID(l, i)) + ":" + l[i]);
  return out;
}
}  // namespace

TEST_F(SetUpPageTest, SpeciesAddedRestoredAndTheSelectionRememberedPerOption) {
  page()->sb->open(2);
  TcolourPanel& cp = *page()->colourPanel;
  rest(*cp.menu, cp.menu->find(1));
  TcolourPopout& e = *cp.cpo;
  EXPECT_EQ(e.group, "trees");
  EXPECT_EQ(e.newBut->caption(), "Add species");
  EXPECT_EQ(e.itemindex[1], -1);
  EXPECT_FALSE(e.delBut->isEnabled());
  e.broadBox->setchecked(true);
  e.doClick(e.newBut.get());
  ASSERT_EQ(e.listBox->itemIndex(), 0);
  EXPECT_EQ(e.listBox->items()[0], "13158600,NEW,[B]new");
  EXPECT_EQ(e.listBox->id(0), 1000);
  EXPECT_EQ(groupLines("trees").front(), "1000:13158600,NEW,[B]new");
  // the caption edit shows the caption without its kind; an edit keeps the kind
  EXPECT_EQ(e.capEdit->gettext(), "new");
  EXPECT_TRUE(e.broadBox->checked());
  e.capEdit->setText("Rowan");
  waitFor([&] { return groupLines("trees").front() == "1000:13158600,NEW,[B]Rowan"; });
  EXPECT_EQ(groupLines("trees").front(), "1000:13158600,NEW,[B]Rowan");
  // a built-in species recoloured, then the defaults restored: the user's entry stays
  const std::vector<std::string> all = groupLines("trees");
  const std::vector<std::string> builtIn(all.begin() + 1, all.end());
  ASSERT_FALSE(builtIn.empty());
  e.listBox->setItemIndex(1);
  e.doClick(e.listBox.get());
  e.colourBut->setcoli(RGB(1, 2, 3));
  e.doClick(e.colourBut.get());
  EXPECT_NE(groupLines("trees")[1], builtIn[0]);
  e.doClick(e.restoreBut.get());
  std::vector<std::string> after = groupLines("trees");
  EXPECT_EQ(after.front(), "1000:13158600,NEW,[B]Rowan");
  EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end()), builtIn);
  // each option comes back to the line it was left on
  rest(*cp.menu, cp.menu->find(3));
  EXPECT_EQ(e.group, "age");
  EXPECT_FALSE(e.newBut->visible());
  e.listBox->setItemIndex(2);
  e.doClick(e.listBox.get());
  rest(*cp.menu, cp.menu->find(1));
  e.listBox->setItemIndex(1);
  e.doClick(e.listBox.get());
  rest(*cp.menu, cp.menu->find(3));
  EXPECT_EQ(e.listBox->itemIndex(), 2);
  rest(*cp.menu, cp.menu->find(1));
  EXPECT_EQ(e.listBox->itemIndex(), 1);
  // a caption beginning with "[" is read as a kind and loses three characters, however short
  e.capEdit->setText("[B");
  waitFor([&] { return groupLines("trees")[1].ends_with(",[B"); });
  ASSERT_TRUE(groupLines("trees")[1].ends_with(",[B"));
  e.broadBox->setchecked(false);
  e.doClick(e.listBox.get());
  EXPECT_EQ(e.capEdit->gettext(), "");
  EXPECT_TRUE(e.broadBox->checked());
}

TEST_F(SetUpPageTest, ColourFilesExportImportAndRefuseBadFiles) {
  page()->sb->open(2);
  TcolourPanel& cp = *page()->colourPanel;
  const std::string f = data->file("documents/colours.csv");
  choices.push_back(f);
  cp.menu->forceclick(10);
  EXPECT_EQ(dones, 1);
  ASSERT_TRUE(fileExists(f));
  const std::vector<std::string> trees = groupLines("trees");
  struct Case {
    const char* what;
    std::string text;
  };
  for (const Case& c : {Case{"header only", "group,code,r,g,b,name,caption\n"},
                        Case{"a column missing", "group,code,r,g,b,name\ntrees,1,2,3,4,SS,Sitka\n"},
                        Case{"no file", ""}}) {
    boxes.clear();
    choices.push_back(c.text.empty() ? data->file("documents/none.csv") : write("bad.csv", c.text));
    cp.menu->forceclick(11);
    EXPECT_TRUE(boxSaid("invalid file format") || boxSaid("does not exist")) << c.what;
    EXPECT_EQ(groupLines("trees"), trees) << c.what;
  }
  // other letter case and order: the whole table is replaced, every group
  boxes.clear();
  choices.push_back(write("upper.csv", "CAPTION,Name,GROUP,Code,R,G,B\n\"Young, planted\",Y,AGE,1,10,20,30\n"));
  cp.menu->forceclick(11);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(dones, 2);
  EXPECT_EQ(groupLines("age"), (std::vector<std::string>{"1:" + std::to_string(RGB(10, 20, 30)) + ",Y,Young, planted"}));
  EXPECT_TRUE(groupLines("trees").empty());
  // and the exported file brings the table back
  choices.push_back(f);
  cp.menu->forceclick(11);
  EXPECT_EQ(groupLines("trees"), trees);
}

// ---------------------------------------------------------------- the user's terrain tiles

namespace {
// a 10 x 10 ESRI grid of 5 m cells whose heights rise eastward from base
std::string ascTile(double x, double y, double base) {
  std::string t = "ncols 10\nnrows 10\nxllcorner " + Tos::DoubleToStrUK(1, x) + "\nyllcorner " +
                  Tos::DoubleToStrUK(1, y) + "\ncellsize 5\nnodata_value -9999\n";
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 10; ++c) t += Tos::DoubleToStrUK(2, base + c + r * 0.5) + " ";
    t += "\n";
  }
  return t;
}

std::string gdalPlace(const std::string& file) {
  std::string out = commandOutput("gdalinfo '" + file + "' 2>/dev/null");
  std::string keep;
  for (const char* key : {"Size is", "Origin =", "Pixel Size ="}) {
    size_t at = out.find(key);
    if (at != std::string::npos) keep += out.substr(at, out.find('\n', at) - at) + ";";
  }
  return keep;
}
}  // namespace

class TerrainPanelTest : public SetUpPageTest {
protected:
  TterPanel& open() {
    page()->sb->open(3);
    EXPECT_NE(page()->terPanel, nullptr);
    page()->terPanel->te->showProgress = false;
    return *page()->terPanel;
  }
  // two tiles side by side in a folder named grids
  TStringList tiles() {
    forceDirectories(data->file("documents/grids"));
    TStringList l;
    l.add(write("grids/a.asc", ascTile(301000, 701000, 100)));
    l.add(write("grids/b.asc", ascTile(301050, 701000, 110)));
    return l;
  }
};

TEST_F(TerrainPanelTest, AnEmptyDatabaseShowsTheMenuOnlyAndAddedTilesGetAnOpenItem) {
  TterPanel& tp = open();
  std::vector<std::string> captions;
  for (int i = 0; i < tp.menu->count(); ++i) captions.push_back(tp.menu->getitem(i)->caption());
  EXPECT_EQ(captions, (std::vector<std::string>{"import a terrain database (*.terDb)",
                                                "save this terrain database as.. (*.terDb)",
                                                "add a set of terrain tiles (*.asc,*.ter)"}));
  EXPECT_EQ(tp.count(), 0);
  EXPECT_FALSE(tp.ti->visible());
  EXPECT_EQ(TterPanel::proposedName(data->file("documents/grids/")), "grids");
  EXPECT_EQ(TterPanel::proposedName("C:\\data\\glen"), "glen");
  // a name holding a double quote is a table name like any other
  const std::string name = "Glen \"Ard\" 2";
  ASSERT_TRUE(tp.addTiles(name, tiles()));
  ASSERT_EQ(tp.count(), 1);
  TsubSideItem& it = *tp.getItem(0);
  EXPECT_EQ(it.rightText, "5.00m grid");
  EXPECT_TRUE(it.open());
  EXPECT_EQ(it.panel(), tp.ti.get());
  EXPECT_TRUE(tp.ti->visible());
  // the view fills the width of the item it opens under
  EXPECT_EQ(tp.ti->width(), it.width());
  // no tiles are served: the map is blank under the set, which is shaded once at each redraw,
  // not once more over the last drawing
  {
    int32_t cx, cy;
    tp.ti->getView()->screenXY(301020, 701025, cx, cy);
    uint8_t r, g, b;
    for (int i = 0; i < 3; ++i) {
      tp.redraw();
      tp.ti->osm->bm->getPixel(cx, cy, r, g, b);
      EXPECT_NEAR(r, 255, 1) << i;
      EXPECT_NEAR(g, 204, 2) << i;
    }
  }
  ASSERT_NE(tp.ti->tg, nullptr);
  EXPECT_EQ(tp.ti->tg->name, name);
  // the same name again is refused with the editor's message
  boxes.clear();
  EXPECT_FALSE(tp.addTiles(name, tiles()));
  EXPECT_TRUE(boxSaid(name + " already exists"));
  EXPECT_EQ(tp.count(), 1);
  // the user's database holds the set for the terrain model
  {
    TterDbEdit check(TutilityPage::userTerrainFile());
    ASSERT_EQ(check.count(), 1);
    EXPECT_EQ(check.getItem(0)->name, name);
  }
  // and the set goes again with both its tables
  ASSERT_TRUE(tp.deleteSet(0));
  EXPECT_EQ(tp.te->count(), 0);
  EXPECT_EQ(tp.te->db->getstr("SELECT count(*) FROM sqlite_master WHERE name LIKE 'Glen%'"), "0");
}

// The configuration folder cannot be written at the next start: the start says so once, and
// the user's terrain database is worked on as a copy for the run, as the program's other
// databases of the folder are. Tile sets added on the terrain panel reach the terrain model
// without a message of the database's own, and the folder keeps what it held.
TEST_F(TerrainPanelTest, AConfigurationFolderThatCannotBeWrittenTakesTileSetsForTheRunWithoutAWord) {
  const TStringList sets = tiles();
  const std::string user = configFolder() + "terrain.terDb";
  ASSERT_TRUE(fileExists(user)) << "the start made no terrain database of the user's";
  Application.setMainForm(nullptr);
  form.reset();
  GBter.reset();
  profiles.reset();
  recent2.reset();
  commonData.reset();
  releaseWebTiles();
  r_settings::release();
  auto folder = std::make_unique<ReadOnlyFolder>(configFolder());
  if (!folder->readOnly) GTEST_SKIP() << folder->why;
  boxes.clear();
  ASSERT_TRUE(start());
  ASSERT_NO_FATAL_FAILURE(openSetUpPage());
  ASSERT_EQ(boxes.size(), 1u) << boxes.back();
  EXPECT_NE(boxes[0].find(configReadOnlyMessage), std::string::npos) << boxes[0];
  TterPanel& tp = open();
  ASSERT_TRUE(tp.addTiles("ramp", sets));
  EXPECT_EQ(tp.count(), 1);
  ASSERT_NE(GBter, nullptr);
  // the model reads the run's copy the panel wrote to when it next reads its files
  GBter->reLoad();
  bool taken = false;
  for (const auto& s : GBter->ts) taken = taken || s->name == "ramp";
  EXPECT_TRUE(taken) << "the terrain model does not have the set added";
  EXPECT_EQ(boxes.size(), 1u) << boxes.back();
  Application.setMainForm(nullptr);
  form.reset();
  GBter.reset();
  folder.reset();
  TterDbEdit check(user);
  EXPECT_EQ(check.count(), 0) << "the folder took the set";
}

TEST_F(TerrainPanelTest, TheTerrainModelReadsNewSetsAtItsNextStartAndLetsADeletedSetGoAtOnce) {
  TterPanel& tp = open();
  ASSERT_NE(GBter, nullptr);
  auto has = [](const std::string& name) {
    GBter->load();
    for (const auto& s : GBter->ts)
      if (s->name == name) return true;
    return false;
  };
  // a point in the second tile: row 5 from the top, column 2, on the ramp 110 + c + r / 2
  const double x = 301050 + 2 * 5 + 2.5, y = 701000 + 4 * 5 + 2.5;
  auto height = [&] {
    GBter->StartView(x - 100, y - 100, x + 100, y + 100);
    return GBter->getZ(x, y);
  };
  const double national = height();
  ASSERT_FALSE(has("ramp"));
  // sets added or merged in go to the user's database only; the model reads them when it next
  // reads its files, as at the program's next start
  ASSERT_TRUE(tp.addTiles("ramp", tiles()));
  EXPECT_FALSE(has("ramp"));
  EXPECT_DOUBLE_EQ(height(), national);
  GBter->reLoad();
  ASSERT_TRUE(has("ramp"));
  EXPECT_NEAR(height(), 114.5, 0.6);
  EXPECT_EQ(GBter->lastResolution(), 5);
  // a deleted set leaves the model at once: its tables are gone, and asked for at every view
  // they were an error box each time
  const size_t said = boxes.size();
  ASSERT_TRUE(tp.deleteSet(0));
  EXPECT_FALSE(has("ramp"));
  EXPECT_DOUBLE_EQ(height(), national);
  EXPECT_EQ(boxes.size(), said) << boxes.back();
  {
    TterDbEdit other(data->file("documents/other.terDb"));
    other.showProgress = false;
    TStringList one;
    one.add(write("grids/c.asc", ascTile(302000, 702000, 50)));
    ASSERT_GE(other.add("merged", one), 0);
  }
  ASSERT_TRUE(tp.importDatabase(data->file("documents/other.terDb")));
  EXPECT_FALSE(has("merged"));
  GBter->reLoad();
  EXPECT_TRUE(has("merged"));
}

TEST_F(TerrainPanelTest, ExportedTileSetsReadBackWithTheirExtentAndCellSize) {
  TterPanel& tp = open();
  TStringList source = tiles();
  ASSERT_TRUE(tp.addTiles("hill", source));
  const TterGroup& g = *tp.te->getItem(0);
  // as a terrain database
  const std::string db = data->file("documents/hill.terDb");
  ASSERT_TRUE(tp.exportSet(0, 221, db));
  {
    TterDbEdit back(db);
    ASSERT_EQ(back.count(), 1);
    const TterGroup& b = *back.getItem(0);
    EXPECT_EQ(b.name, "hill");
    EXPECT_DOUBLE_EQ(b.cellsize, g.cellsize);
    EXPECT_DOUBLE_EQ(b.x1, g.x1);
    EXPECT_DOUBLE_EQ(b.y1, g.y1);
    EXPECT_DOUBLE_EQ(b.x2, g.x2);
    EXPECT_DOUBLE_EQ(b.y2, g.y2);
  }
  // as zipped ESRI tiles: each tile where its source lay, cell size and all
  const std::string zip = data->file("documents/hill.zip");
  ASSERT_TRUE(tp.exportSet(0, 154, zip));
  const std::string out = data->file("documents/unzipped/");
  forceDirectories(out);
  std::string error;
  ASSERT_TRUE(unzipArchive(zip, out, error)) << error;
  TStringList asc;
  Tos::FileList(out, "asc", asc);
  ASSERT_EQ(asc.count(), 2);
  std::multiset<std::pair<double, double>> origins, sourceOrigins;
  for (int i = 0; i < 2; ++i) {
    TArcGrid a, s;
    a.setfilename(asc[i]);
    s.setfilename(source[i]);
    ASSERT_TRUE(a.valid() && s.valid());
    EXPECT_EQ(a.cellsize(), 5);
    EXPECT_EQ(a.cols(), s.cols());
    origins.insert({a.minx(), a.miny()});
    sourceOrigins.insert({s.minx(), s.miny()});
  }
  EXPECT_EQ(origins, sourceOrigins);
  if (fileExists("/usr/bin/gdalinfo")) {
    std::multiset<std::string> exported, given;
    for (int i = 0; i < 2; ++i) {
      exported.insert(gdalPlace(asc[i]));
      given.insert(gdalPlace(source[i]));
    }
    EXPECT_EQ(exported, given);
    EXPECT_FALSE(exported.begin()->empty());
  }
  // and zipped TER tiles, which read back at the same places
  const std::string terZip = data->file("documents/hill-ter.zip"), terOut = data->file("documents/ter/");
  ASSERT_TRUE(tp.exportSet(0, 11, terZip));
  forceDirectories(terOut);
  ASSERT_TRUE(unzipArchive(terZip, terOut, error)) << error;
  TStringList ter;
  Tos::FileList(terOut, "ter", ter);
  ASSERT_EQ(ter.count(), 2);
  std::multiset<std::pair<double, double>> terOrigins;
  for (int i = 0; i < 2; ++i) {
    Tgrid grid;
    TTer reader;
    ASSERT_TRUE(reader.read(grid, ter[i]));
    EXPECT_EQ(grid.cellsize(), 5);
    terOrigins.insert({grid.minx(), grid.miny()});
  }
  EXPECT_EQ(terOrigins, sourceOrigins);
}

TEST_F(TerrainPanelTest, DeletingTheOpenSetLeavesNothingOpenAndTheViewHidden) {
  TterPanel& tp = open();
  ASSERT_TRUE(tp.addTiles("one", tiles()));
  ASSERT_TRUE(tp.addTiles("two", tiles()));
  ASSERT_EQ(tp.count(), 2);
  // answered "no" through the menu: nothing changes
  Tsidemenu& m = *tp.getItem(1)->menu;
  EXPECT_EQ(m.tag, 1);
  onNextModal([](TForm* m) {
    if (auto* q = dynamic_cast<TpopMessage2*>(m)) click(q->cancelBut.get(), 4, 4);
  });
  m.forceclick(11);
  EXPECT_EQ(tp.count(), 2);
  const int open = tp.getItem(0)->open() ? 0 : 1;
  ASSERT_TRUE(tp.getItem(open)->open());
  ASSERT_TRUE(tp.deleteSet(open));
  EXPECT_EQ(tp.count(), 1);
  EXPECT_FALSE(tp.getItem(0)->open());
  EXPECT_FALSE(tp.ti->visible());
  EXPECT_EQ(tp.getItem(0)->menu->tag, 0);
  EXPECT_EQ(tp.te->count(), 1);
}

TEST_F(TerrainPanelTest, SavingTheDatabaseAsAnotherFileGoesThroughABackupAndReportsFailure) {
  TterPanel& tp = open();
  ASSERT_TRUE(tp.addTiles("hill", tiles()));
  const std::string copy = data->file("documents/copy.terDb");
  writeFileAtomic(copy, "an older file");
  choices.push_back(copy);
  tp.menu->forceclick(3);
  EXPECT_EQ(dones, 1);
  EXPECT_TRUE(validTerLite(copy));
  {
    TterDbEdit back(copy);
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.getItem(0)->name, "hill");
  }
  // onto its own file nothing is copied, and that is no failure
  std::string why;
  EXPECT_TRUE(tp.saveDatabaseAs(TutilityPage::userTerrainFile(), why));
  // a name differing from it only in letter case is another file, and gets the copy
  const std::string own = TutilityPage::userTerrainFile();
  const std::string otherCase = extractFilePath(own) + "Terrain.terDb";
  EXPECT_TRUE(tp.saveDatabaseAs(otherCase, why)) << why;
  EXPECT_TRUE(validTerLite(otherCase));
  // a name taken by a folder: said so, no "done", nothing left behind
  const std::string folder = data->file("documents/taken.terDb");
  forceDirectories(folder + "/inside");
  boxes.clear();
  choices.push_back(folder);
  tp.menu->forceclick(3);
  EXPECT_TRUE(boxSaid("was not saved"));
  EXPECT_EQ(dones, 1);
  EXPECT_EQ(tp.menu->selectedMenuItem(), nullptr);
  EXPECT_FALSE(tp.saveDatabaseAs(folder, why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(commandOutput("ls -A '" + data->file("documents") + "' | grep -c saving"), "0\n");
  // a folder that is not there
  EXPECT_FALSE(tp.saveDatabaseAs(data->file("documents/missing/x.terDb"), why));
  // merging a file that is no terrain database changes nothing, without a word of the library's
  boxes.clear();
  EXPECT_FALSE(tp.importDatabase(write("plain.terDb", "text")));
  EXPECT_EQ(tp.count(), 1);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(tp.importDatabase(copy));
  EXPECT_EQ(tp.count(), 2);
}

TEST_F(TerrainPanelTest, TheTileViewShadesTheSetsTilesOverLoopbackTilesAndZoomsByTheWheel) {
  TDIBSection d(256, 256);
  d.fill(RGB(0, 200, 0));
  const std::string png = data->file("documents/tile.png");
  ASSERT_TRUE(encodeImage(d, png, "png"));
  std::string bytes;
  readFileBytes(png, bytes);
  restartWithTiles(bytes);
  TterPanel& tp = open();
  ASSERT_TRUE(tp.addTiles("hill", tiles()));
  TterItem& ti = *tp.ti;
  ASSERT_TRUE(ti.active);
  Tbm24& bm = *ti.osm->bm;
  Tview& v = *ti.getView();
  int32_t cx, cy;
  v.screenXY(301020, 701025, cx, cy);
  uint8_t r, g, b;
  // the tiles come in the background, one by one, and the view is drawn again as each comes in:
  // the last redraw may follow the last answer, so the wait is for the tiles under the margin
  // and under the set both to be drawn
  waitFor([&] {
    bm.getPixel(1, 1, r, g, b);
    if (g != 200 || httpFetchesPending() != 0) return false;
    bm.getPixel(cx, cy, r, g, b);
    return g < 190;
  }, 20000);
  bm.getPixel(cx, cy, r, g, b);
  EXPECT_NEAR(r, 51, 3);    // red at 20 percent over the green tile
  EXPECT_NEAR(g, 160, 3);
  EXPECT_NEAR(b, 0, 3);
  bm.getPixel(1, 1, r, g, b);   // the margin round the set shows the tile alone
  EXPECT_NEAR(r, 0, 3);
  EXPECT_NEAR(g, 200, 3);
  const double scale = v.scale();
  ti.wheel(0);
  EXPECT_DOUBLE_EQ(v.scale(), scale * 1.25);
  ti.wheel(1);
  ti.wheel(1);
  EXPECT_DOUBLE_EQ(v.scale(), scale / 1.25);

  // zoomed to the set's box: centred on its middle, the box just fits the map on its longer side
  const TterGroup& set = *ti.tg;
  TosmPanel& map = *ti.osm;
  map.ZoomTo(set.x1, set.y1, set.x2, set.y2);
  EXPECT_DOUBLE_EQ(v.centrex, (set.x1 + set.x2) / 2);
  EXPECT_DOUBLE_EQ(v.centrey, (set.y1 + set.y2) / 2);
  const double fitW = (set.x2 - set.x1) / v.mp() / map.width(), fitH = (set.y2 - set.y1) / v.mp() / map.height();
  EXPECT_NEAR(std::max(fitW, fitH), 1.0, 1e-9);
  // the panel's redraw draws the map again with the set shaded on it: red blended in at 20
  // percent over what the map shows there without the set
  v.screenXY(301020, 701025, cx, cy);
  ti.active = false;
  tp.redraw();
  uint8_t r0, g0, b0;
  bm.getPixel(cx, cy, r0, g0, b0);
  ti.active = true;
  tp.redraw();
  bm.getPixel(cx, cy, r, g, b);
  EXPECT_NEAR(r, r0 + (255 - r0) * 0.2, 2);
  EXPECT_NEAR(g, g0 * 0.8, 2);
}

// The pictures in build/gallery are for the eye; the test checks that each pop-out stands on
// the window beside its item.
TEST_F(TerrainPanelTest, TheSetUpPageAsTheUserSeesIt) {
  std::filesystem::create_directories("gallery");
  TsourcePopout& spo = source(5);
  importFile(spo, write("two.csv", "name,url,copyright\n\"Hills, north\",https://h/{z}/{x}/{y}.png,(c) Hills\n"
                                    "Moor,https://m/{z}/{x}/{y}.png,open\n"));
  Application.processMessages();
  EXPECT_TRUE(spo.visible());
  EXPECT_EQ(spo.parent(), form.get());
  EXPECT_GE(spo.left(), page()->xdivide - 10);
  EXPECT_LE(spo.left() + spo.width(), form->width());
  EXPECT_TRUE(Application.grab(form.get()).saveImage("gallery/setup_sources.png"));
  spo.hide();
  page()->sb->open(2);
  rest(*page()->colourPanel->menu, page()->colourPanel->menu->find(1));
  Application.processMessages();
  EXPECT_TRUE(page()->colourPanel->cpo->visible());
  EXPECT_TRUE(Application.grab(form.get()).saveImage("gallery/setup_colours.png"));
  page()->colourPanel->cpo->hide();
  TterPanel& tp = open();
  ASSERT_TRUE(tp.addTiles("hill", tiles()));
  Application.processMessages();
  EXPECT_TRUE(Application.grab(form.get()).saveImage("gallery/setup_terrain.png"));
}

// The pointer resting on an entry of the data-sources list opens the one pop-out beside that
// entry, built for the entry's layer type; moving on to another entry hides it and builds it
// again for that one. A click on an entry opens nothing. The codes-and-colours entries open
// their editor in the same way, set for the entry.
TEST_F(SetUpPageTest, RestingOnAnEntryOpensThePopOutBuiltForIt) {
  auto pointAt = [](TWinControl* c) {
    Application.simulateMouse(WM_MOUSEMOVE, c->clientToScreen(TPoint{c->width() / 2, c->height() / 2}));
    Application.processMessages();
  };
  page()->sb->open(1);
  TsourcesPanel& p = *page()->sourcesPanel;
  TsourcePopout& spo = *p.spo;
  Tsidemenuitem* guide = p.menu->find(99);
  ASSERT_NE(guide, nullptr);
  TPoint on = guide->clientToScreen(TPoint{guide->width() / 2, guide->height() / 2});
  Application.simulateMouse(WM_LBUTTONDOWN, on);
  Application.simulateMouse(WM_LBUTTONUP, on);
  Application.processMessages();
  EXPECT_FALSE(spo.visible()) << "a click opened the pop-out before the pointer rested";
  pointAt(guide);
  waitFor([&] { return spo.visible(); }, 2000);
  ASSERT_TRUE(spo.visible());
  EXPECT_EQ(spo.smi, guide);
  EXPECT_EQ(lines(*spo.listBox), (std::vector<std::string>{"none", "Open Street Map", "Ordnance Survey Open Map"}));
  EXPECT_FALSE(spo.optionBox->visible());
  EXPECT_EQ(spo.height(), os->gp(100));

  Tsidemenuitem* aerial = p.menu->find(54);
  pointAt(aerial);
  waitFor([&] { return spo.visible() && spo.smi == aerial; }, 2000);
  EXPECT_EQ(spo.smi, aerial);
  EXPECT_TRUE(spo.optionBox->visible());
  EXPECT_FALSE(spo.listBox->visible());
  EXPECT_EQ(spo.height(), os->gp(205));
  spo.hide();

  page()->sb->open(2);
  TcolourPanel& cp = *page()->colourPanel;
  Tsidemenuitem* ages = cp.menu->find(3);
  ASSERT_NE(ages, nullptr);
  pointAt(ages);
  waitFor([&] { return cp.cpo->visible(); }, 2000);
  ASSERT_TRUE(cp.cpo->visible());
  EXPECT_EQ(cp.cpo->group, "age");
  EXPECT_EQ(cp.cpo->caption, "age bands");
  cp.cpo->hide();
}

TEST_F(SetUpPageTest, ADownloadedInventoryZipUnpacksOnlyThroughTheGuardedExtractor) {
  auto zipOf = [&](const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
    for (const auto& e : entries) script += "z.writestr('" + e.first + "','" + e.second + "')\n";
    script += "z.close()\n";
    const std::string py = data->file("mk.py"), out = data->file("made.zip");
    writeFileAtomic(py, script);
    deleteFile(out);
    commandOutput("python3 '" + py + "' '" + out + "'");
    std::string bytes;
    readFileBytes(out, bytes);
    return bytes;
  };
  // the inventory in use, which must let go of its files while they are replaced
  nfi = std::make_unique<Tnfi>();
  const std::string inUse = write("inUse.shp", "shape");
  getCommonData().setFile(8, inUse);
  nfi->setname(inUse);
  serve("nfi.zip", "application/zip", zipOf({{"woods.shp", "shape"}, {"../escaped.shp", "bad"}}));
  TsourcePopout& bad = source(8);
  bad.doClick(bad.downBut.get());
  EXPECT_FALSE(boxSaid("nothing was changed"));
  EXPECT_EQ(getCommonData().getFile(8), inUse);
  EXPECT_EQ(nfi->filename(), inUse) << "a refused download leaves the inventory without its file";
  // a zip without a shapefile at its top level registers nothing, and the inventory takes
  // the file it let go of again
  serve("nfi.zip", "application/zip", zipOf({{"sub/woods.shp", "shape"}}));
  bad.doClick(source(8).downBut.get());
  EXPECT_EQ(getCommonData().getFile(8), inUse);
  EXPECT_EQ(nfi->filename(), inUse) << "a zip without a shapefile leaves the inventory without its file";
  EXPECT_FALSE(fileExists(commonFolder() + "escaped.shp"));
  serve("nfi.zip", "application/zip", zipOf({{"woods.shp", "shape"}, {"woods.dbf", "table"}}));
  TsourcePopout& spo = source(8);
  spo.doClick(spo.downBut.get());
  EXPECT_EQ(getCommonData().getFile(8), commonFolder() + "nfi/woods.shp");
  EXPECT_EQ(spo.edit->gettext(), commonFolder() + "nfi/woods.shp");
  EXPECT_EQ(nfi->filename(), commonFolder() + "nfi/woods.shp") << "the inventory kept the old file";
  // a roads file chosen for the tracks is taken by the inventory at once
  const std::string roads = write("tracks.shp", "shape");
  TsourcePopout& tracks = source(9);
  tracks.openBut->fname = roads;
  tracks.doClick(tracks.openBut.get());
  EXPECT_EQ(getCommonData().getFile(9), roads);
  EXPECT_TRUE(nfi->hasRoads()) << "the inventory did not take the roads";
  nfi.reset();
}

TEST_F(TerrainPanelTest, TilesChosenInAFolderNamedGridsAreOfferedTheNameGrids) {
  TterPanel& tp = open();
  TStringList files = tiles();
  choices.push_back(files[0]);
  std::string offered;
  onNextModal([&](TForm* m) {
    auto* ask = dynamic_cast<TstrEdit*>(m);
    if (!ask) {
      m->modalResult = TModalResult::mrCancel;
      return;
    }
    offered = ask->edit->getText();
    EXPECT_EQ(ask->caption, "Name of new tile set");
    ask->modalResult = TModalResult::mrOk;
  });
  tp.menu->forceclick(1);
  EXPECT_EQ(offered, "grids");
  ASSERT_EQ(tp.count(), 1);
  EXPECT_EQ(tp.getItem(0)->caption(), "grids");
}
// Every set's item has the one tile view as its panel; it stands under the set opened last,
// and the items closed around it leave it there when the panel is laid out again.
TEST_F(TerrainPanelTest, TheOneTileViewStaysUnderTheOpenSetThroughALayout) {
  TterPanel& tp = open();
  ASSERT_TRUE(tp.addTiles("one", tiles()));
  ASSERT_TRUE(tp.addTiles("two", tiles()));
  ASSERT_EQ(tp.count(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(tp.getItem(i)->panel(), tp.ti.get());
  for (int k : {0, 1, 0}) {
    TsubSideItem& it = *tp.getItem(k);
    if (!it.open()) click(&it, 20, 5);
    ASSERT_TRUE(it.open());
    EXPECT_EQ(tp.ti->tg->name, it.caption());
    for (int w : {280, 300}) {
      tp.setBounds(tp.left(), tp.top(), w, tp.height());
      EXPECT_EQ(tp.ti->parent(), &it) << "set " << k << ", width " << w;
      EXPECT_TRUE(tp.ti->visible()) << "set " << k << ", width " << w;
    }
  }
}
