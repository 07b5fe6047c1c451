#include "basemap/r_VecDraw4.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_download.h"
#include "basemap/r_water.h"
#include "coords/r_ll.h"
#include "platform/p_canvas.h"
#include "platform/p_fetch.h"
#include "platform/p_imageio.h"
#include "platform/p_strings.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "storage/r_recent2.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"
#include "vector/r_shp.h"
#include "basemap_fixture.h"
#include "loopback_server.h"
#include "map_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class BaseMap : public BasemapTest {
protected:
  void SetUp() override {
    BasemapTest::SetUp();
    os->commonDataDir = data->path() + "common/";
    forceDirectories(os->commonDataDir);
    settings().writestring("services", "osm host", "http://127.0.0.1:9");
    settings().writestring("services", "map host", "http://127.0.0.1:9");
    onMessageBox = [this](Tyo*, const std::string& text) {
      messages.push_back(text);
      return 1;
    };
  }
  void TearDown() override {
    onMessageBox = nullptr;
    GBwater.reset();
    GBter.reset();
    commonData.reset();
    recent2.reset();
    r_VecDraw4::releaseObDraw();
    BasemapTest::TearDown();
  }
  std::vector<std::string> messages;
};

std::string params(TbaseMapSet& s) { return s.getParams(); }

}  // namespace

TEST_F(BaseMap, TypeNamesAndCodes) {
  struct Case {
    int code;
    const char* name;
    int back;
    int fileType;
  } cases[] = {{0, "plain colour", 0, 0},
               {1, "rivers, lakes, and sea", 1, 0},
               {4, "Web Map Service", 4, 0},
               {6, "Terrain (altitude)", 6, 0},
               {51, "Ordnance Survey Open Map", 51, 0},
               {53, "Open Street Map (no labels)", 53, 0},
               {54, "Aerial photography", 54, 0},
               {99, "Navigation guide map", 0, 0},
               {1000, "File", 1000, 0},
               {1006, "File of type \"shp\"", 1000, 6},
               {2005, "Directory of files of type \"jpg\"", 2000, 5},
               {3000, "Mask", 3000, 0},
               {3001, "\"dra\" file as mask", 3000, 1},
               {3, "", 0, 0},
               {4000, "", 0, 0},
               {77, "", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(BaseTypeName(c.code), c.name) << c.code;
    int ft = -1;
    if (*c.name) {
      EXPECT_EQ(baseTypeCode(c.name, ft), c.back) << c.name;
      EXPECT_EQ(ft, c.fileType) << c.name;
    }
  }
  int ft;
  EXPECT_EQ(baseTypeCode("WEB MAP SERVICES", ft), 4);
  EXPECT_EQ(baseTypeCode("no such type", ft), 0);

  // a registered copyright line serves the types without a fixed one
  getCommonData().setCopy(2, "\u00A9 Our tiles");
  EXPECT_EQ(getCommonData().getCopy(2), "\u00A9 Our tiles");
  getCommonData().setCopy(52, "ignored");
  EXPECT_EQ(getCommonData().getCopy(52), "\u00A9 OpenStreetMap contributors");
}

TEST_F(BaseMap, ParamsRoundTripForEveryType) {
  const int codes[] = {0, 1, 2, 4, 5, 6, 51, 52, 53, 54, 1003, 1006, 2005, 3001};
  for (int code : codes) {
    TbaseMapSet a;
    a.setFormat(code);
    // every setting away from its default
    a.setParams("visible=no\rdrop in=5000\rdrop out=250000\rcolour=255\rwater colour=65280\r"
                "foreshore colour=16711680\rintensity=80\rgrey=yes\ropacity=40\rblack colour=1234\r"
                "external grey=yes\rexternal opacity=30\rexternal black colour=4321\rtitle=My tiles\r"
                "service=Roads, rivers\rlat=51.250000\rlong=-1.125000\rscale=25000\ris uk=no\r"
                "contour spacing=5\raltitude colours=40");
    std::string first = params(a);
    TbaseMapSet b;
    b.setFormat(code);
    b.setParams(first);
    EXPECT_EQ(params(b), first) << code;
    EXPECT_EQ(b.bmr->opacity, 40) << code;
    EXPECT_FALSE(b.bmr->visible) << code;
    EXPECT_EQ(b.bmr->fservice, "Roads, rivers") << code;
    EXPECT_NE(first.find("\r\n"), std::string::npos);
    // a copy takes the settings but the title, the opacity and the terrain drawing's own
    TbaseMapRec copy;
    copy.assign(*b.bmr);
    EXPECT_EQ(copy.baseType(), b.bmr->baseType()) << code;
    EXPECT_FALSE(copy.visible) << code;
    EXPECT_EQ(copy.dropOut, 250000u) << code;
    EXPECT_EQ(copy.extOpacity, 30) << code;
    EXPECT_EQ(copy.intensity, 80) << code;
    EXPECT_EQ(copy.fservice, "Roads, rivers") << code;
    EXPECT_EQ(copy.fname, b.bmr->fname) << code;
    EXPECT_EQ(copy.defaultScale, 25000) << code;
    EXPECT_FALSE(copy.isUK) << code;
    EXPECT_EQ(copy.opacity, 100) << code;
    EXPECT_EQ(copy.ftitle, "") << code;
  }
  // all defaults: the type alone
  for (int code : {0, 4, 51}) {
    TbaseMapSet s;
    s.setFormat(code);
    EXPECT_EQ(params(s), "type=" + std::to_string(code) + "\r\n");
  }
  TbaseMapSet t;
  t.setFormat(6);
  EXPECT_EQ(params(t), "type=6\r\ncolour=128\r\n");
  // a WMS layer keeps type 4 through saving and loading
  TbaseMapSet w;
  w.setFormat(0);
  w.setParams("type=4,source=http://127.0.0.1:9/wms");
  EXPECT_EQ(w.bmr->baseType(), 4);
  EXPECT_EQ(w.fformat, 0);
}

TEST_F(BaseMap, ParamsTextForms) {
  TbaseMapSet s;
  s.setFormat(5);
  s.setParams("opacity=82,title=\"tiles, the best\",source=http://h/{z}/{x}/{y}.png");
  EXPECT_EQ(s.bmr->opacity, 82);
  EXPECT_EQ(s.bmr->ftitle, "tiles, the best");
  EXPECT_EQ(s.bmr->fname, "http://h/{z}/{x}/{y}.png");
  TbaseMapSet l;
  l.setFormat(5);
  l.setParams("opacity=60\r\ntitle=a, b");
  EXPECT_EQ(l.bmr->opacity, 60);
  EXPECT_EQ(l.bmr->ftitle, "a, b");
  // unknown keys, non-numbers, odd case and blanks
  TbaseMapSet bad;
  bad.setFormat(0);
  bad.setParams("TYPE = 0\nwhatever=12\nOpacity = lots\ndrop in=\ncolour=12x\nvisible=maybe");
  EXPECT_EQ(bad.bmr->opacity, 0);
  EXPECT_EQ(bad.bmr->colour, 0);
  EXPECT_FALSE(bad.bmr->visible);
  // an unknown type is kept and draws nothing
  TbaseMapSet odd;
  odd.setFormat(0);
  odd.setParams("type=777");
  EXPECT_EQ(odd.bmr->baseType(), 777);
  TmapView m(120, 120, 400000, 300000, 1);
  TbaseMapDraw d;
  d.setBmr(odd.bmr.get());
  d.Draw(m.v);
  EXPECT_EQ(m.inked(), 0);
  // drop-out scales: read as given, written only below ten million
  TbaseMapSet far;
  far.setFormat(0);
  far.setParams("drop out=20000000");
  EXPECT_EQ(far.bmr->dropOut, 20000000u);
  EXPECT_EQ(params(far), "type=0\r\n");
  // the scales are unsigned 32-bit numbers: the whole range reads as given, and a negative
  // number turns into the unsigned one of the same bits
  TbaseMapSet wide;
  wide.setFormat(0);
  wide.setParams("drop in=4294967295\rdrop out=-1");
  EXPECT_EQ(wide.bmr->dropIn, 4294967295u);
  EXPECT_EQ(wide.bmr->dropOut, 4294967295u);
  far.bmr->dropIn = 50000;
  far.bmr->dropOut = 50000;
  EXPECT_FALSE(far.bmr->isVisible(50000));
  far.bmr->dropOut = 60000;
  EXPECT_TRUE(far.bmr->isVisible(50000));
}

TEST_F(BaseMap, ListIsStoredInTheProjectTable) {
  std::string f = data->file("project.silvantadb");
  TliteDB db;
  db.setfile(f);
  {
    TbaseMap4 map(&db);
    EXPECT_TRUE(map.empty());
    int i = map.add("O'Brien's \"file\"");
    map.getItem(i)->setFormat(1006);
    map.getItem(i)->bmr->copyright = "it's ours";
    int j = map.add("colour");
    map.getItem(j)->setFormat(0);
    map.getItem(j)->setParams("opacity=50");
    EXPECT_NE(map.getItem(i)->uid, map.getItem(j)->uid);
    map.range = 12345;
    EXPECT_TRUE(map.save(db));
    map.abandon = true;
  }
  TbaseMap4 back(&db);
  back.abandon = true;
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back.getItem(0)->name, "O'Brien's \"file\"");
  EXPECT_EQ(back.getItem(0)->fformat, 1006);
  EXPECT_EQ(back.getItem(0)->bmr->copyright, "it's ours");
  EXPECT_EQ(back.getItem(1)->bmr->opacity, 50);
  EXPECT_DOUBLE_EQ(back.range, 12345);

  // a repeated uid keeps its first row; an old table without uids and one missing columns still load
  db.ExecSQL("INSERT INTO \"basemap\" VALUES (" + std::to_string(back.getItem(0)->uid) +
             ", 'again', 'plain colour', '', '')");
  TbaseMap4 dup(&db);
  dup.abandon = true;
  EXPECT_EQ(dup.count(), 2);
  db.ExecSQL("DROP TABLE \"basemap\"");
  db.ExecSQL("CREATE TABLE \"basemap\" (\"name\" TEXT, \"type\" TEXT, \"params\" TEXT, \"copyright\" TEXT)");
  db.ExecSQL("INSERT INTO \"basemap\" VALUES ('old', 'plain colour', 'colour=255', '')");
  db.ExecSQL("INSERT INTO \"basemap\" VALUES ('old2', 'Open Street Map', '', '')");
  TbaseMap4 old(&db);
  old.abandon = true;
  ASSERT_EQ(old.count(), 2);
  EXPECT_EQ(old.getItem(0)->bmr->colour, 255);
  EXPECT_NE(old.getItem(0)->uid, old.getItem(1)->uid);
  db.ExecSQL("DROP TABLE \"basemap\"");
  db.ExecSQL("CREATE TABLE \"basemap\" (\"uid\" INTEGER, \"name\" TEXT)");
  db.ExecSQL("INSERT INTO \"basemap\" VALUES (1, 'short')");
  TbaseMap4 narrow(&db);
  narrow.abandon = true;
  ASSERT_EQ(narrow.count(), 1);
  EXPECT_EQ(narrow.getItem(0)->name, "short");
  EXPECT_TRUE(narrow.save(db));
}

TEST_F(BaseMap, AFailedSaveKeepsTheStoredMap) {
  std::string f = data->file("locked.silvantadb");
  TliteDB db;
  db.lockWait = 50;
  db.suppressErrorMessages = true;
  db.setfile(f);
  TbaseMap4 map(&db);
  map.abandon = true;
  map.getItem(map.add("kept"))->setFormat(0);
  ASSERT_TRUE(map.save(db));
  // another connection in the middle of a read keeps the file from being written
  TliteDB reader;
  reader.setfile(f);
  TSQLiteStmt stmt = reader.start("SELECT * FROM \"basemap\"");
  ASSERT_TRUE(reader.getnext(stmt));
  map.Delete(0);
  map.getItem(map.add("new"))->setFormat(0);
  EXPECT_FALSE(map.save(db));
  reader.finish(stmt);
  TbaseMap4 back(&db);
  back.abandon = true;
  ASSERT_EQ(back.count(), 1);
  EXPECT_EQ(back.getItem(0)->name, "kept");
}

TEST_F(BaseMap, DefaultBaseMapHoldsTheValidLayers) {
  // a terrain database in the common-data folder, no water database
  {
    TliteDB ter;
    ter.setfile(os->commonDataDir + "GBterrain.terDb");
    TterLite2::initTables(ter);
  }
  TliteDB db;
  db.setfile(data->file("new.silvantadb"));
  TbaseMap4 map;
  map.abandon = true;
  map.makeDefaultBasemap(&db);
  ASSERT_EQ(map.count(), 2);
  EXPECT_EQ(map.getItem(0)->fformat, 51);
  EXPECT_EQ(map.getItem(0)->uid, 1);
  EXPECT_EQ(map.getItem(0)->bmr->dropIn, 100000u);
  EXPECT_EQ(map.getItem(1)->fformat, 6);
  EXPECT_EQ(map.getItem(1)->uid, 2);
  EXPECT_EQ(db.GetRowCount("basemap"), 2);
}

TEST_F(BaseMap, LayersBlendFromTheBottomUp) {
  TbaseMap4 map;
  map.abandon = true;
  auto plain = [&](TColor colour, int opacity) {
    int i = map.add("c");
    map.getItem(i)->setFormat(0);
    map.getItem(i)->setParams("colour=" + std::to_string(colour) + "\ropacity=" + std::to_string(opacity));
    return map.getItem(i);
  };
  TbaseMapSet* top = plain(RGB(0, 0, 200), 50);
  plain(RGB(255, 255, 255), 100);
  TbaseMapSet* bottom = plain(RGB(255, 0, 0), 100);
  TmapView m(200, 150, 400000, 300000, 5);
  map.Draw(m.v);
  Tbgr c = m.at(100, 75);
  EXPECT_NEAR(c.red, 127.5, 1);
  EXPECT_NEAR(c.green, 127.5, 1);
  EXPECT_NEAR(c.blue, 227.5, 1);
  // drop-out at the view's scale leaves the layer out; drop-in at it draws it
  top->bmr->visible = false;
  map.getItem(1)->bmr->dropOut = static_cast<uint32_t>(m.v.scale());
  bottom->bmr->dropIn = static_cast<uint32_t>(m.v.scale());
  TmapView n(200, 150, 400000, 300000, 5);
  map.Draw(n.v);
  EXPECT_EQ(n.colourAt(100, 75), RGB(255, 0, 0));
  // views below 100 pixels are skipped
  TmapView tiny(99, 150, 400000, 300000, 5);
  map.Draw(tiny.v);
  EXPECT_EQ(tiny.inked(), 0);
  // a tile layer without a title draws white at its opacity
  TbaseMapSet xyz;
  xyz.setFormat(5);
  xyz.setParams("source=http://127.0.0.1:9/{z}/{x}/{y}.png\ropacity=50");
  TmapView w(200, 150, 400000, 300000, 5);
  w.bm.fillAll(Tbgr{0, 0, 0});
  map.bmd->setBmr(xyz.bmr.get());
  map.bmd->Draw(w.v);
  EXPECT_NEAR(w.at(50, 50).red, 127.5, 1);
  // grey turns the layer into shades of its black colour: plain grey for colour 0, else dark
  // toward the colour and light toward white
  struct GreyCase {
    TColor black, shade;
  } greyCases[] = {{0, RGB(60, 60, 60)}, {RGB(0, 0, 255), RGB(60, 60, 255)}};
  for (const GreyCase& g : greyCases) {
    TbaseMapSet grey;
    grey.setFormat(0);
    grey.setParams("colour=" + std::to_string(RGB(30, 60, 90)) + "\rgrey=yes\rblack colour=" + std::to_string(g.black));
    TmapView v(200, 150, 400000, 300000, 5);
    map.bmd->setBmr(grey.bmr.get());
    map.bmd->Draw(v.v);
    EXPECT_EQ(v.colourAt(100, 75), g.shade) << g.black;
  }
  // a view narrowed to part of its buffer (a redraw of one rectangle): the layer lands on that
  // part only, at its place, and the rest of the buffer keeps its picture
  TbaseMapSet part;
  part.setFormat(0);
  part.setParams("colour=" + std::to_string(RGB(0, 0, 200)) + "\ropacity=50");
  TmapView p(200, 150, 400000, 300000, 5);
  p.bm.fillAll(Tbgr{0, 0, 0});
  p.v.box = TRect{60, 20, 200, 150};
  map.bmd->setBmr(part.bmr.get());
  map.bmd->Draw(p.v);
  EXPECT_EQ(p.colourAt(60, 20), RGB(0, 0, 100));
  EXPECT_EQ(p.colourAt(199, 149), RGB(0, 0, 100));
  EXPECT_EQ(p.colourAt(59, 20), RGB(0, 0, 0));
  EXPECT_EQ(p.colourAt(60, 19), RGB(0, 0, 0));
}

TEST_F(BaseMap, BrightnessChangesEveryPixelOfTheLayer) {
  // a water layer whose lake covers the west half of the view; the east half is land, left undrawn
  std::string f = os->commonDataDir + "GBwater.db";
  {
    TliteDB w;
    w.setfile(f);
    for (const char* t : {"land", "bodies", "foreshore", "rivers"})
      w.ExecSQL(std::string("CREATE TABLE \"") + t +
                "\" (\"geom\" BLOB, \"x1\" DOUBLE, \"y1\" DOUBLE, \"x2\" DOUBLE, \"y2\" DOUBLE, \"code\" TEXT)");
    auto add = [&](const char* table, const Txyvalues& ring) {
      TMemoryStream mem;
      loadmem(obPolygon, TpolyXyValues{ring}, mem, 27700);
      w.addnewRow(table, "?, " + std::to_string(ring[0].x) + ", " + std::to_string(ring[0].y) + ", " +
                             std::to_string(ring[2].x) + ", " + std::to_string(ring[2].y) + ", ''",
                  &mem);
    };
    add("land", Txyvalues{{0, 0}, {1000000, 0}, {1000000, 1000000}, {0, 1000000}, {0, 0}});
    add("bodies", Txyvalues{{399000, 299000}, {400000, 299000}, {400000, 301000}, {399000, 301000}, {399000, 299000}});
  }
  getCommonData().setFile(1, f);
  for (int intensity : {100, 80}) {
    TbaseMapSet water;
    water.setFormat(1);
    water.setParams("intensity=" + std::to_string(intensity) + "\rwater colour=" + std::to_string(RGB(0, 0, 200)));
    TmapView m(200, 150, 400000, 300000, 5);
    m.bm.fillAll(Tbgr{50, 150, 250});
    TbaseMapDraw d;
    d.setBmr(water.bmr.get());
    d.Draw(m.v);
    // the undrawn half keeps the picture below exactly at intensity 100; at 80 the key colour
    // there is darkened too, and the darkened key colour covers the picture below
    Tbgr east = m.at(150, 75);
    if (intensity == 100) {
      EXPECT_EQ(east.blue, 50);
      EXPECT_EQ(east.green, 150);
      EXPECT_EQ(east.red, 250);
    } else {
      EXPECT_NEAR(east.blue, 254 * 0.8, 1);
      EXPECT_NEAR(east.green, 254 * 0.8, 1);
      EXPECT_NEAR(east.red, 254 * 0.8, 1);
    }
    Tbgr west = m.at(50, 75);
    EXPECT_NEAR(west.blue, intensity == 100 ? 200 : 160, 1) << intensity;
  }
}

TEST_F(BaseMap, MasksFadeAndGreyInsideAndOutside) {
  TbaseMapSet mask;
  mask.setFormat(3001);
  mask.setParams("external opacity=50");
  auto g = std::make_unique<TgobArray>();
  int i = g->add(obPolygon, TpolyXyValues{Txyvalues{
                                {399500, 299500}, {400000, 299500}, {400000, 300500}, {399500, 300500}, {399500, 299500}}});
  g->item(i)->updateBounds();
  mask.bmr->vecDraw = std::make_unique<r_VecDraw4::TvecDraw4>();
  mask.bmr->vecDraw->setFilename(drawingFile(*g, "mask.dra"));
  TmapView m(200, 150, 400000, 300000, 10);
  m.bm.fillAll(Tbgr{0, 0, 200});
  TbaseMapDraw d;
  d.setBmr(mask.bmr.get());
  d.Draw(m.v);
  EXPECT_EQ(m.colourAt(80, 75), RGB(200, 0, 0));   // inside: unchanged
  Tbgr out = m.at(180, 20);
  EXPECT_NEAR(out.red, 227.5, 1);
  EXPECT_NEAR(out.green, 127.5, 1);
  EXPECT_NEAR(out.blue, 127.5, 1);
  // grey outside
  mask.bmr->extOpacity = 100;
  mask.bmr->extGrey = true;
  TmapView n(200, 150, 400000, 300000, 10);
  n.bm.fillAll(Tbgr{0, 0, 210});
  d.Draw(n.v);
  Tbgr grey = n.at(180, 20);
  EXPECT_EQ(grey.red, 70);
  EXPECT_EQ(grey.green, 70);
  EXPECT_EQ(n.colourAt(80, 75), RGB(210, 0, 0));
}

TEST_F(BaseMap, OpenStreetMapBlendsEveryPixelFromItsCache) {
  TmapView m(400, 300, 400000, 300000, 20);
  TbaseMapSet osm;
  osm.setFormat(52);
  osm.setParams("opacity=50");
  TbaseMapDraw d;
  // without the OSTN15 grid here, positions go through the grid's EPSG definition
  d.latLong().acceptNonOSTN = true;
  TwebTilesDb* layer = webTilesMan().FindOrAdd("osm", osm.bmr->fname, 19);
  ASSERT_NE(layer, nullptr);
  TStringList need;
  layer->DownloadCheck(m.v, need, d.latLong());
  ASSERT_GE(need.count(), 2);
  // one tile of the view in the cache, the others missing: the service at 127.0.0.1 refuses at once
  TDIBSection tile(256, 256);
  tile.fill(RGB(0, 200, 0));
  std::string png;
  ASSERT_TRUE(encodeImageToBytes(tile, "png", png));
  TMemoryStream mem;
  mem.write(png.data(), static_cast<int64_t>(png.size()));
  std::string first = need[0];
  std::string zoom = Tos::getnext(first), col = Tos::getnext(first), row = first;
  layer->database().ExecSQL("CREATE TABLE IF NOT EXISTS \"" + zoom +
                            "\" (col INTEGER, row INTEGER, date INTEGER, tile BLOB)");
  layer->database().ExecSQL("INSERT INTO \"" + zoom + "\" VALUES (" + col + ", " + row + ", " +
                                std::to_string(layer->day) + ", ?)",
                            &mem);
  m.bm.fillAll(Tbgr{0, 0, 0});
  d.setBmr(osm.bmr.get());
  d.Draw(m.v);
  int tilePixels = 0, keyPixels = 0;
  for (int y = 0; y < 300; y += 5)
    for (int x = 0; x < 400; x += 5) {
      Tbgr c = m.at(x, y);
      if (c.green >= 99 && c.green <= 101 && c.red == 0) ++tilePixels;
      if (c.red >= 126 && c.red <= 128 && c.green == c.red) ++keyPixels;
    }
  EXPECT_GT(tilePixels, 0);
  EXPECT_GT(keyPixels, 0);   // undrawn pixels blended too, unlike every other layer

  // the street map straight into a view, from the same cache: its tile at full strength
  TmapView direct(400, 300, 400000, 300000, 20);
  direct.bm.fillAll(Tbgr{0, 0, 0});
  d.DrawOSM(direct.v);
  int full = 0;
  for (int y = 0; y < 300; y += 5)
    for (int x = 0; x < 400; x += 5) full += direct.at(x, y).green == 200 && direct.at(x, y).red == 0;
  EXPECT_GT(full, 0);
  // the selected layer into a view handed over as the sender, and nothing without one
  TmapView sent(400, 300, 400000, 300000, 20);
  sent.bm.fillAll(Tbgr{0, 0, 0});
  d.doDraw(nullptr);
  d.doDraw(&sent.v);
  int blended = 0;
  for (int y = 0; y < 300; y += 5)
    for (int x = 0; x < 400; x += 5) blended += sent.at(x, y).green >= 99 && sent.at(x, y).green <= 101;
  EXPECT_GT(blended, 0);
}

TEST_F(BaseMap, EcwSourcesWithoutTheLibrarySaySoOnce) {
  std::string ecw = data->file("aerial.ecw");
  {
    std::FILE* f = std::fopen(ecw.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not really an ecw image", f);
    std::fclose(f);
  }
  for (int i = 0; i < 2; ++i) {
    TbaseMapSet layer;
    layer.setFormat(1014);
    layer.setParams("file type=14\rsource=" + ecw);
    EXPECT_EQ(layer.bmr->fname, ecw);
  }
  size_t ecwNotes = 0;
  for (const std::string& m : messages)
    if (m.find("ECW") != std::string::npos) ++ecwNotes;
  EXPECT_EQ(ecwNotes, 1u);
}

TEST_F(BaseMap, VersionTwoProjectsBecomeLayers) {
  std::string water = os->commonDataDir + "GBwater.db";
  {
    TliteDB w;
    w.setfile(water);
    w.ExecSQL("CREATE TABLE \"foreshore\" (\"geom\" BLOB, \"x1\" DOUBLE, \"y1\" DOUBLE, \"x2\" DOUBLE, \"y2\" DOUBLE)");
  }
  std::string ini = data->file("old.qvproject");
  {
    std::FILE* f = std::fopen(ini.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[project]\naerial=0\nwater=60\n", f);
    std::fclose(f);
  }
  TQVini project(ini);
  TbaseMap4 map;
  map.abandon = true;
  map.importFromVersion2(project);
  // the default layers (water and the open map here), then the water of the old project on top
  ASSERT_EQ(map.count(), 3);
  EXPECT_EQ(map.getItem(0)->name, "Water");
  EXPECT_EQ(map.getItem(0)->bmr->opacity, 60);
  EXPECT_EQ(map.getItem(1)->fformat, 1);
  EXPECT_EQ(map.getItem(2)->fformat, 51);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(map.getItem(i)->uid, i + 1);
}

TEST_F(BaseMap, MissingFoldersAndMasksWithoutPolygons) {
  // a folder of images that is not there: white at the layer's opacity
  TbaseMapSet folder;
  folder.setFormat(2005);
  folder.setParams("file type=5\ropacity=50\rsource=" + data->file("no such folder"));
  EXPECT_EQ(folder.bmr->files->count(), 0);
  TbaseMapDraw d;
  // the layer drawn over a black view of 200 x 150 pixels
  auto drawnOverBlack = [&d](TbaseMapSet& layer) {
    auto view = std::make_unique<TmapView>(200, 150, 400000, 300000, 5);
    view->bm.fillAll(Tbgr{0, 0, 0});
    d.setBmr(layer.bmr.get());
    d.Draw(view->v);
    return view;
  };
  EXPECT_NEAR(drawnOverBlack(folder)->at(100, 75).green, 127.5, 1);
  // a mask holding lines only: everything lies outside it
  TbaseMapSet mask;
  mask.setFormat(3001);
  mask.setParams("file type=1\rexternal opacity=0");
  auto g = std::make_unique<TgobArray>();
  int i = g->add(obLine, TpolyXyValues{Txyvalues{{399000, 299000}, {401000, 301000}}});
  g->item(i)->updateBounds();
  mask.bmr->vecDraw = std::make_unique<r_VecDraw4::TvecDraw4>();
  mask.bmr->vecDraw->setFilename(drawingFile(*g, "lines.dra"));
  EXPECT_EQ(drawnOverBlack(mask)->count(0xFFFFFF), 200 * 150);
  // a mask over a raster file type has no shapes at all: the same
  TbaseMapSet rasterMask;
  rasterMask.setFormat(3005);
  rasterMask.setParams("file type=5\rexternal opacity=0");
  ASSERT_EQ(rasterMask.bmr->vecDraw, nullptr);
  EXPECT_EQ(drawnOverBlack(rasterMask)->count(0xFFFFFF), 200 * 150);
  // a file layer of drawing files whose row in the project names no source has no vector
  // drawer: the picture below stays as it was
  TbaseMapSet noSource;
  noSource.setFormat(1001);
  noSource.setParams("file type=1\ropacity=50");
  ASSERT_EQ(noSource.bmr->fileClass, 1);
  ASSERT_EQ(noSource.bmr->vecDraw, nullptr);
  EXPECT_EQ(drawnOverBlack(noSource)->count(0), 200 * 150);
  // a view with neither buffer nor canvas: the layer is drawn into the drawer's own bitmap
  // and the view is left as it was
  TbaseMapSet plain;
  plain.setFormat(0);
  plain.setParams("colour=" + std::to_string(RGB(0, 0, 200)));
  Tview bare;
  bare.box = TRect{0, 0, 200, 150};
  bare.setppmm(4);
  bare.setmp(5);
  d.setBmr(plain.bmr.get());
  d.Draw(bare);
  EXPECT_EQ(bare.canvas, nullptr);
  EXPECT_EQ(bare.fbm24, nullptr);
  Tbgr c;
  d.bm->getPixel(100, 75, c);
  EXPECT_EQ(colouri(c), RGB(0, 0, 200));
}

TEST_F(BaseMap, AgencyOpenMapDrawsFromItsSeededCache) {
  TmapView m(300, 200, 400000, 300000, 10);
  TosWmtsDB& client = *webTilesMan().OpenMap();
  TStringList need;
  client.DownloadCheck(m.v, need);
  ASSERT_FALSE(client.tiles.empty());
  TDIBSection tile(256, 256);
  tile.fill(RGB(0, 0, 220));
  std::string png;
  ASSERT_TRUE(encodeImageToBytes(tile, "png", png));
  TMemoryStream mem;
  mem.write(png.data(), static_cast<int64_t>(png.size()));
  std::string table = std::to_string(client.zoomLevel);
  client.database().ExecSQL("CREATE TABLE IF NOT EXISTS \"" + table +
                            "\" (col INTEGER, row INTEGER, date INTEGER, tile BLOB)");
  for (const auto& [c, r] : client.tiles)
    client.database().ExecSQL("INSERT INTO \"" + table + "\" (col, row, date, tile) VALUES (" + std::to_string(c) +
                                  ", " + std::to_string(r) + ", " + std::to_string(julianDayNow()) + ", ?)",
                              &mem);
  TbaseMapSet open;
  open.setFormat(51);
  open.setParams("opacity=50");
  TbaseMapDraw d;
  d.setBmr(open.bmr.get());
  d.Draw(m.v);
  Tbgr c = m.at(150, 100);
  EXPECT_NEAR(c.blue, 237.5, 2);
  EXPECT_NEAR(c.red, 127.5, 2);
}

// Aerial photography from web tiles: a wide view other than the map page's takes zoom 9 and
// frees the zoom again; the map page's own view keeps the layer's zoom; a layer without an
// address is white.
TEST_F(BaseMap, AerialTilesTakeZoomNineOutsideTheMapPage) {
  TbaseMapSet aerial;
  aerial.setFormat(54);
  aerial.bmr->setName("http://127.0.0.1:9/aerial/{Z}/{X}/{Y}.jpg");
  ASSERT_EQ(aerial.bmr->aerialType, baseXyzTiles);
  TbaseMapDraw d;
  d.latLong().acceptNonOSTN = true;
  d.setBmr(aerial.bmr.get());
  TmapView wide(300, 200, 400000, 300000, 20);
  d.highQuality = false;
  d.Draw(wide.v);
  TwebTilesDb* tiles = webTilesMan().FindOrAdd("aerial", "", 19);
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(tiles->zoomLevel(), 9);
  EXPECT_FALSE(tiles->lockZoomLevel);
  EXPECT_FALSE(tiles->highQuality);

  TmapView page(300, 200, 400000, 300000, 20);
  page.v.tag = mapViewTag;
  d.highQuality = true;
  d.Draw(page.v);
  EXPECT_NE(tiles->zoomLevel(), 9);
  // at its own zoom the layer draws with the quality it holds
  EXPECT_FALSE(tiles->highQuality);

  TbaseMapSet none;
  none.setFormat(54);
  none.setParams("opacity=50");
  d.setBmr(none.bmr.get());
  TmapView blank(300, 200, 400000, 300000, 20);
  blank.bm.fillAll(Tbgr{0, 0, 0});
  d.Draw(blank.v);
  Tbgr c = blank.at(150, 100);
  EXPECT_NEAR(c.red, 127.5, 1);
  EXPECT_NEAR(c.blue, 127.5, 1);
}

TEST_F(BaseMap, MapDrawnWhileItsWebServiceIsUnreachableKeepsTheOtherLayersAndMarksMissingTiles) {
  std::vector<std::string> notices;
  onTileServiceNotice = [&](const std::string& text) { notices.push_back(text); };
  TbaseMap4 map;
  int web = map.add("open map");
  map.getItem(web)->setFormat(51);
  map.getItem(web)->setParams("opacity=100");
  int ground = map.add("ground");
  map.getItem(ground)->setFormat(0);
  map.getItem(ground)->setParams("colour=" + std::to_string(RGB(0, 120, 0)));
  TmapView m(300, 200, 400000, 300000, 10);
  m.v.tag = 99;
  map.Draw(m.v);
  // drawn at once: the ground below, and the tiles the cache lacks marked as missing
  int marked = m.count(missingTileColour), green = m.count(RGB(0, 120, 0));
  EXPECT_GT(marked, 0);
  EXPECT_GT(green, 290 * 190);
  EXPECT_EQ(marked + green, 300 * 200);
  awaitFetches();
  waitFor([&] { return !notices.empty(); });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("127.0.0.1:9 cannot be reached"), std::string::npos) << notices[0];
  EXPECT_TRUE(messages.empty()) << "no message box waits for the user";
  // drawn again (a resize, a pan) while the service backs off: the same picture, no request
  TmapView again(300, 200, 400000, 300000, 10);
  again.v.tag = 99;
  map.Draw(again.v);
  EXPECT_EQ(httpFetchesPending(), 0);
  EXPECT_EQ(again.count(missingTileColour), marked);
  awaitFetches();
  pump(50);   // held: no second notice comes
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(BaseMap, WmsLayersRequestTheirServiceByTitle) {
  const std::string caps =
      "<?xml version=\"1.0\"?><WMS_Capabilities version=\"1.3.0\"><Service><Title>T</Title></Service><Capability>"
      "<Request><GetMap><Format>image/jpeg</Format></GetMap></Request><Layer><Title>Root</Title>"
      "<CRS>EPSG:27700</CRS><BoundingBox CRS=\"EPSG:27700\" minx=\"0\" miny=\"0\" maxx=\"700000\" "
      "maxy=\"1300000\"/><Layer><Name>w1</Name><Title>Woods</Title></Layer><Layer><Name>r1</Name>"
      "<Title>Roads</Title></Layer></Layer></Capability></WMS_Capabilities>";
  std::string jpg;
  {
    TDIBSection d(200, 150);
    d.fill(RGB(0, 150, 0));
    ASSERT_TRUE(encodeImageToBytes(d, "jpg", jpg));
  }
  std::vector<std::string> maps;
  TloopbackServer server([&](TloopbackConnection& c) {
    if (c.path.find("GetCapabilities") != std::string::npos) c.reply(200, caps, "text/xml");
    else if (c.path.find("GetMap") != std::string::npos) {
      maps.push_back(c.path);
      c.reply(200, jpg, "image/jpeg");
    } else c.reply(404, "<html/>", "text/html");
  });
  TbaseMapSet wms;
  wms.setFormat(4);
  wms.setParams("source=" + server.url("/wms") + "\rservice=Roads");
  TmapView m(200, 150, 400000, 300000, 5);
  TbaseMapDraw d;
  d.setBmr(wms.bmr.get());
  // the capabilities, then the map picture come in the background; each draw asks for what
  // it lacks and draws what it has
  for (int i = 0; i < 2; ++i) {
    d.Draw(m.v);
    EXPECT_EQ(m.inked(), 0) << i;
    awaitFetches();
  }
  d.Draw(m.v);
  awaitFetches();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_NE(maps[0].find("LAYERS=r1&"), std::string::npos) << maps[0];
  EXPECT_NE(maps[0].find("EPSG:27700"), std::string::npos) << maps[0];
  EXPECT_NEAR(m.at(100, 75).green, 150, 6);
  // no service title: no client, a white layer
  TbaseMapSet untitled;
  untitled.setFormat(4);
  untitled.setParams("source=" + server.url("/wms") + "\ropacity=50");
  TmapView n(200, 150, 400000, 300000, 5);
  n.bm.fillAll(Tbgr{0, 0, 0});
  d.setBmr(untitled.bmr.get());
  d.Draw(n.v);
  EXPECT_EQ(maps.size(), 1u);
  EXPECT_NEAR(n.at(100, 75).red, 127.5, 1);
}

// The forest inventory's default lies in the folder "nf_roads" of the common data, found with
// the system's own path separator; a default whose file is missing stays empty.
TEST_F(BaseMap, ForestDefaultsAreFoundInTheirFolderOfTheCommonData) {
  const std::string inventory = os->commonDataDir + "nf_roads/National_Forest_Inventory_Woodland_GB_2018.shp";
  forceDirectories(os->commonDataDir + "nf_roads/");
  std::FILE* f = std::fopen(inventory.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(getCommonData().dataFile(8), inventory);
  EXPECT_EQ(getCommonData().dataFile(9), "");
}

// Without a terrain database on this machine a terrain layer makes no terrain model over no
// file, so the model is made once the file is there.
TEST_F(BaseMap, ATerrainLayerWithoutATerrainFileMakesNoModelUntilTheFileIsThere) {
  ASSERT_FALSE(GBter);
  {
    TbaseMapSet layer;
    layer.setFormat(6);
    EXPECT_FALSE(GBter);
    EXPECT_NE(layer.bmr->terLiteDraw, nullptr);
  }
  {
    TliteDB ter;
    ter.setfile(os->commonDataDir + "GBterrain.terDb");
    TterLite2::initTables(ter);
  }
  TbaseMapSet layer;
  layer.setFormat(6);
  ASSERT_TRUE(GBter);
  EXPECT_EQ(GBter->filename(), os->commonDataDir + "GBterrain.terDb");
  // a view the layer is drawn into is the model's only while it draws: the view given to the
  // model before stays its view, and the one drawn into may go
  Tview own;
  GBter->vw = &own;
  {
    TmapView drawn(200, 150, 400000, 300000, 10);
    TbaseMapDraw d;
    d.setBmr(layer.bmr.get());
    d.Draw(drawn.v);
  }
  EXPECT_EQ(GBter->vw, &own);
  GBter->vw = nullptr;
}

// A layer whose format was left open (0) takes its family from "type" and the class of its
// files from "file type", so its vector file is opened as one.
TEST_F(BaseMap, ALayerOfOpenFormatOpensItsVectorFileByItsFileType) {
  const std::string file = data->file("open.dra");
  {
    TgobArray g;
    g.add(obPolygon, TpolyXyValues{Txyvalues{{400000, 300000}, {400200, 300000}, {400200, 300200},
                                             {400000, 300200}, {400000, 300000}}});
    ASSERT_TRUE(SaveVectorFile(g, file));
  }
  TbaseMapSet layer;
  layer.setFormat(0);
  layer.setParams("type=1000\rfile type=1\rsource=" + file);
  EXPECT_EQ(layer.bmr->fbasetype, 1000);
  EXPECT_EQ(layer.bmr->fileClass, 1);
  EXPECT_NE(layer.bmr->vecDraw, nullptr);
}

// A drawing file over a plain layer: its polygon is drawn over the picture below, which shows
// unchanged around it.
TEST_F(BaseMap, AVectorFileIsDrawnOverThePictureBelow) {
  const std::string file = data->file("copse.dra");
  {
    TgobArray g;
    g.add(obPolygon, TpolyXyValues{Txyvalues{{400000, 300000}, {400200, 300000}, {400200, 300200},
                                             {400000, 300200}, {400000, 300000}}});
    ASSERT_TRUE(SaveVectorFile(g, file));
  }
  TbaseMap4 map;
  map.abandon = true;
  int top = map.add("copse");
  map.getItem(top)->setFormat(1001);
  map.getItem(top)->setParams("file type=1\rsource=" + file);
  ASSERT_NE(map.getItem(top)->bmr->vecDraw, nullptr);
  int bottom = map.add("ground");
  map.getItem(bottom)->setFormat(0);
  map.getItem(bottom)->setParams("colour=" + std::to_string(RGB(255, 0, 0)));
  TmapView m(200, 200, 400100, 300100, 2);
  map.Draw(m.v);
  EXPECT_EQ(m.colourAt(100, 100), TColor(14474460));   // the polygon's default fill
  EXPECT_EQ(m.colourAt(5, 5), RGB(255, 0, 0));         // the layer below around it
  // the run log follows the draw: the bottom layer first, each layer's steps, the end
  const std::string text = logText();
  const size_t first = text.find("basemap draw 1"), second = text.find("basemap draw 0");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  size_t at = second;
  for (const char* step : {"drawing aa: ", "drawing a 1000: ", "drawing b: ", "drawing c: ", "drawing d: ",
                           "drawing e: ", "drawing f: ", "basemap draw finished"}) {
    at = text.find(step, at);
    ASSERT_NE(at, std::string::npos) << step;
  }
}
