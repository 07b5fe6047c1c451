// The woodland layer: settings, its table, edits with undo, identity maps and statistics.
#include "storage/r_sqlite.h"
#include "vector/r_backUpDb.h"
#include "vector/r_Dra_file.h"
#include "vector/r_shp.h"
#include "vector/r_shp_internal.h"
#include "vector/r_draDb.h"
#include "woodland_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

TEST_F(WoodlandTest, ProjectWithoutWoodlandLoadsWithDefaults) {
  woodland = std::make_unique<Twoodland>(project.get());
  Twoodland& w = *woodland;
  EXPECT_TRUE(w.isTemporal());
  EXPECT_EQ(w.fyear, 2022);
  EXPECT_EQ(w.foption, 4);
  EXPECT_TRUE(w.visible);
  EXPECT_EQ(w.opacity, 50);
  EXPECT_EQ(w.getCount(), 0);
  EXPECT_EQ(projectType(*project), 0);
  auto& s = r_settings::settings();
  struct Case {
    const char *type, *components, *original;
    int code;
  } cases[] = {{"events", "x", "", 3}, {"events", "", "f.shp", 0}, {"static", "", "f.shp", 1}, {"static", "x", "", 2}};
  for (const Case& k : cases) {
    s.writestring(*project, "woodland", "type", k.type);
    s.writestring(*project, "woodland", "components", k.components);
    s.writestring(*project, "woodland", "original file", k.original);
    EXPECT_EQ(projectType(*project), k.code) << k.type << k.components << k.original;
  }
  s.writestring(*project, "woodland", "opacity", "250");
  w.load(project.get());
  EXPECT_EQ(w.opacity, 100);
}

TEST_F(WoodlandTest, SavedWoodlandReadsBackThroughSQLite) {
  Twoodland& w = blank(true);
  EXPECT_EQ(r_settings::settings().readString(*project, "woodland", "type", ""), "events");
  temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100 2030=CLEAR", 2025);
  Tcompartment& b = temporalCompartment({square(200, 0, 50), square(210, 10, 10)}, "1995=SP,10,80", 2025);
  b.startYear = 1990;
  b.character->setDef("open=20,grain=2");
  b.updateGob();
  w.setOption(woAge);
  w.save();
  auto r = rows(*project, "SELECT `events`, `start`, `finish`, `character`, `fellcode`, `age` FROM `woodland`");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0][0], "2000=SS,14,100 2030=CLEAR");
  EXPECT_EQ(r[1][0], "1995=SP,10,80");
  EXPECT_EQ(r[1][1], "1990");
  EXPECT_EQ(r[1][3], "open=20,grain=2");
  auto set = [&](const char* key) { return r_settings::settings().readString(*project, "woodland", key, "?"); };
  EXPECT_EQ(set("render option"), "6");
  EXPECT_EQ(set("year"), "2025");
  EXPECT_EQ(set("visible"), "yes");
  // and back into a woodland of its own
  Twoodland again(project.get());
  ASSERT_EQ(again.getCount(), 2);
  EXPECT_EQ(again.fyear, 2025);
  EXPECT_EQ(again.getComp(1)->getEventDef(), "1995=SP,10,80");
  EXPECT_EQ(again.getComp(1)->character->fpercent, 20);
  EXPECT_NEAR(again.getComp(1)->hectares, (2500 - 100) / 10000.0, 1e-9);
  again.changed = false;
  // deleting every compartment empties the table
  w.Delete(1, false);
  w.Delete(0, false);
  w.save();
  EXPECT_EQ(rows(*project, "SELECT * FROM `woodland`").size(), 0u);
}

TEST_F(WoodlandTest, TableWithoutCharacterColumnsGainsThem) {
  TgobArray list;
  list.addColumn("events", "", ftString);
  list.add(obPolygon, TpolyXyValues{square(0, 0, 10)});
  list.getItem(0)->setdata("events", "2000=SS,14,100");
  TdraDb d(*project);
  ASSERT_TRUE(d.write("woodland", list));
  EXPECT_FALSE(project->columnExists("woodland", "fellcode"));
  woodland = std::make_unique<Twoodland>(project.get());
  for (const char* c : {"character", "fellcode", "age"}) EXPECT_TRUE(project->columnExists("woodland", c)) << c;
  ASSERT_EQ(woodland->getCount(), 1);
  EXPECT_EQ(woodland->getComp(0)->getCount(), 1);
}

TEST_F(WoodlandTest, EditsAreJournalledAndOneUndoRestoresThemExactly) {
  Twoodland& w = blank(true);
  temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100", 2020);
  temporalCompartment({square(200, 0, 100)}, "2000=SP,10,100", 2020);
  temporalCompartment({square(400, 0, 100)}, "2000=SS,20,100", 2020);
  w.save();
  w.load(project.get());
  ASSERT_EQ(w.getCount(), 3);
  auto snapshot = [&]() {
    std::vector<std::string> s;
    for (int i = 0; i < w.fg->getcount(); ++i) {
      Tgob* g = w.fg->getItem(i);
      std::string t = std::to_string(g->uid) + "|" + g->getid() + "|" + g->getdata("events") + "|";
      for (auto& ring : g->xy)
        for (auto& p : ring) t += std::to_string(p.x) + "," + std::to_string(p.y) + ";";
      s.push_back(t);
    }
    // a deleted object comes back at the end of the list: compared by uid
    std::sort(s.begin(), s.end());
    return s;
  };
  const auto before = snapshot();

  // one batch: a changed shape, made in the list by the tool as tools do, and a deletion
  Tgob old;
  old.assign(*w.fg->getItem(0));
  w.fg->getItem(0)->xy = {square(0, 0, 50)};
  w.fg->getItem(0)->farea = 1e4;   // the area the object held before its change
  TgobChangeList batch;
  TgobChange& ch = batch.getItem(batch.add());
  ch.changeType = gcChanged;
  ch.index = 0;
  ch.oldGob = &old;
  ch.newXY = {square(0, 0, 50)};
  TgobChange& del = batch.getItem(batch.add());
  del.changeType = gcDeleted;
  del.index = 1;
  w.doChange(batch);
  ASSERT_EQ(w.getCount(), 2);
  EXPECT_NEAR(w.getComp(0)->hectares, 0.25, 1e-12);
  EXPECT_EQ(w.fg->getItem(0)->farea, 0) << "the changed polygon's area is no longer the one it held";
  // the stems follow the quarter area, as a fresh replay of the year gives them
  const int32_t stems = w.getComp(0)->fstems;
  w.getComp(0)->setYear(2020);
  EXPECT_GT(stems, 0);
  EXPECT_EQ(stems, w.getComp(0)->fstems);
  EXPECT_EQ(w.getComp(1)->index, 1);   // the third renumbered
  EXPECT_EQ(w.getComp(1)->getEventDef(), "2000=SS,20,100");
  EXPECT_TRUE(w.changed);

  w.backUp->undo();
  EXPECT_EQ(snapshot(), before);
  ASSERT_EQ(w.getCount(), 3);
  EXPECT_NEAR(w.getComp(0)->hectares, 1.0, 1e-12);
  EXPECT_EQ(w.getComp(0)->getEventDef(), "2000=SS,14,100");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.getComp(i)->gob, w.fg->getItem(i));

  // a new polygon split off the first compartment takes its events
  TgobChangeList add;
  TgobChange& nw = add.getItem(add.add());
  nw.changeType = gcNew;
  nw.newXY = {square(0, 200, 30)};
  nw.oldIndex = 0;
  w.doChange(add);
  ASSERT_EQ(w.getCount(), 4);
  EXPECT_EQ(w.getComp(3)->getEventDef(), "2000=SS,14,100");
  EXPECT_EQ(w.getComp(3)->gob->getdata("events"), "2000=SS,14,100");
  EXPECT_EQ(w.getComp(3)->getCount(), 1);
  w.backUp->undo();
  EXPECT_EQ(w.getCount(), 3);
  w.backUp->redo();
  EXPECT_EQ(w.getCount(), 4);

  // vertex moves come as the journal's vertex record with an empty batch: one row
  w.backUp->vertexChange().add(static_cast<int32_t>(w.fg->getItem(0)->uid), 0, 1, 100, 0);
  TgobChangeList moves;
  w.doChange(moves);
  EXPECT_EQ(rows(*project, "SELECT * FROM `undo` WHERE `op_type` = " + std::to_string(jkVertices)).size(), 1u);
  EXPECT_EQ(w.getCount(), 4);

  // a polygon the tool put inside the list becomes the compartment at its own place
  TgobChangeList inside;
  TgobChange& put = inside.getItem(inside.add());
  put.changeType = gcNew;
  w.fg->insert(1);
  put.index = w.fg->add(1, obPolygon, TpolyXyValues{square(600, 0, 10)});
  put.implemented = true;
  w.doChange(inside);
  ASSERT_EQ(w.getCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w.getComp(i)->gob, w.fg->getItem(i)) << i;
}

TEST_F(WoodlandTest, IdentityMapNamesTheRightCompartmentOnePerPixel) {
  Twoodland& w = blank(true);
  temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100", 2020);
  // a line among the polygons: compartments are numbered among polygons only
  w.fg->add(obLine, TpolyXyValues{{{0, 150}, {300, 150}}});
  temporalCompartment({square(100, 0, 100)}, "2000=SP,10,100", 2020);
  temporalCompartment({square(200, 0, 100)}, "2000=SS,20,100", 2020);
  w.doUndo();
  ASSERT_EQ(w.getCount(), 3);
  MapView mv(300, 100, 150, 50, 1);
  mv.bm.fillAll(Tbgr{255, 255, 255});
  w.DrawIds(mv.v);
  std::set<int> seen;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) {
      TColor c = 0;
      mv.bm.getPixel(x, y, c);
      ASSERT_NE(c, static_cast<TColor>(0xFFFFFF)) << x << " " << y;   // shared edges leave no gap
      ASSERT_EQ(static_cast<int>(c), x / 100) << x << " " << y;     // and no blend
      seen.insert(static_cast<int>(c));
    }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(w.getComp(2)->gob, w.fg->getItem(3));
}

TEST_F(WoodlandTest, FellingOptionShowsOnlyCoupesWithAClearFell) {
  Twoodland& w = blank(true);
  Tcompartment& a = temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100 2031=CLEAR", 2020);
  Tcompartment& b = temporalCompartment({square(200, 0, 100)}, "2000=SS,14,100", 2020);
  Tcompartment& c = temporalCompartment({square(400, 0, 100)}, "2000=SS,14,100 2031=CLEAR", 2020);
  a.gob->fcaption = "management";
  b.gob->fcaption = "management";
  w.setOption(woFelling);
  EXPECT_EQ(a.gob->state, gsNormal);
  EXPECT_EQ(b.gob->state, gsHidden);
  EXPECT_EQ(c.gob->state, gsHidden);
  // a coupe without a clear fell stays hidden as its last replay left it; the others replay
  w.setYear(1990);
  EXPECT_EQ(a.currentYear, 1990);
  EXPECT_EQ(b.currentYear, 2020);
  EXPECT_EQ(b.gob->state, gsHidden);
  w.setYear(2020);
  w.setAYear(2020);
  EXPECT_EQ(a.fellingPhase, 3);
  EXPECT_EQ(r_settings::settings().readInt(*project, "woodland", "approval year", 0), 2020);
}

TEST_F(WoodlandTest, StatisticsEqualSumsOfTheCompartments) {
  Twoodland& w = blank(true);
  Tcompartment& a = temporalCompartment({square(0, 0, 100), square(10, 10, 20)}, "2000=SS,14,100", 2020);
  Tcompartment& b = temporalCompartment({square(200, 0, 150)}, "2000=SS,14,50 2005=SP,10,100", 2020);
  Tcompartment& e = temporalCompartment({square(400, 0, 100)}, "", 2020);
  TwoodStats& s = *w.fstats;
  w.setOption(woSpecies);
  s.refresh();
  ASSERT_EQ(s.getcount(), 2);
  double ss = a.getComp(0)->stems + b.getComp(0)->stems, sp = b.getComp(1)->stems;
  const legendRec first = s.getItem(0), second = s.getItem(1);
  EXPECT_EQ(first.code, ss >= sp ? 1 : 2);
  EXPECT_DOUBLE_EQ(first.quantity, std::max(ss, sp));
  EXPECT_NEAR(first.percent + second.percent, 100, 1e-9);
  EXPECT_NEAR(first.percent, std::max(ss, sp) * 100 / (ss + sp), 1e-9);
  TStringList report;
  s.saveToList(report);
  ASSERT_EQ(report.count(), 5);
  EXPECT_EQ(report[0], "temporal map");
  EXPECT_EQ(report[1], "current year: 2020");
  EXPECT_EQ(report[3].rfind(FullNamefromCode(first.code) + "    " + std::to_string(static_cast<int>(first.quantity)) +
                                " stems  ",
                            0),
            0u);

  // felling phases: records by code, percent of hectares
  a.fellingPhase = 27;
  b.fellingPhase = 3;
  e.fellingPhase = 3;
  w.foption = woFelling;
  s.refresh();
  ASSERT_EQ(s.getcount(), 2);
  EXPECT_EQ(s.getItem(0).code, 3);
  EXPECT_NEAR(s.getItem(0).hectares, b.hectares + e.hectares, 1e-12);
  EXPECT_NEAR(s.getItem(0).percent, (b.hectares + e.hectares) * 100 / (a.hectares + b.hectares + e.hectares), 1e-9);
  EXPECT_EQ(s.getItem(1).code, 27);
  s.saveToList(report);
  for (int k = 0; k < 2; ++k) {
    std::string caption;
    int code = s.getItem(k).code;
    if (!treeManager().getDataCaption("felling", code, caption) || caption.empty())
      caption = code == 3 ? "15 to 19 years" : "already felled";
    EXPECT_EQ(report[3 + k], caption + "   " + Tos::DoubleToStrUK(2, s.getItem(k).hectares) + " hectares  " +
                                 percentText(s.getItem(k).percent) + "%");
  }

  // age bands: stems and the hectares of each component's share
  w.setOption(woAge);
  s.refresh();
  ASSERT_EQ(s.getcount(), 5);
  double bandHa[5] = {0, 0, 0, 0, 0}, bandStems[5] = {0, 0, 0, 0, 0};
  for (Tcompartment* c : {&a, &b, &e})
    for (auto& k : c->a) {
      int band = defAgeBand(2020 - k->planted);
      bandHa[band] += k->percent / 100 * c->hectares;
      bandStems[band] += k->stems;
    }
  for (int band = 0; band < 5; ++band) {
    EXPECT_EQ(s.getItem(band).code, band);
    EXPECT_NEAR(s.getItem(band).hectares, bandHa[band], 1e-12);
    EXPECT_DOUBLE_EQ(s.getItem(band).quantity, bandStems[band]);
  }

  // density captions and percentage texts
  s.fdensityBand = 100;
  EXPECT_EQ(s.densityName(2), "200 to 299 stems per hectare");
  EXPECT_EQ(s.densityName(8), "800+ stems per hectare");
  EXPECT_EQ(s.densityName(9), "900 to 999 stems per hectare");
  EXPECT_EQ(percentText(0.05), "0.050");
  EXPECT_EQ(percentText(0.5), "0.50");
  EXPECT_EQ(percentText(2.5), "2.5");
  EXPECT_EQ(percentText(12.4), "12");
}

TEST_F(WoodlandTest, TemporalAgeBandsStayForOpenGround) {
  // compartments with area but no components still give the five (empty) age bands
  Twoodland& w = blank(true);
  temporalCompartment({square(0, 0, 100)}, "", 2020);
  TwoodStats& s = *w.fstats;
  w.setOption(woAge);
  s.refresh();
  ASSERT_EQ(s.getcount(), 5);
  for (int band = 0; band < 5; ++band) {
    EXPECT_EQ(s.getItem(band).code, static_cast<uint32_t>(band));
    EXPECT_EQ(s.getItem(band).hectares, 0);
    EXPECT_EQ(s.getItem(band).percent, 0);
  }
}

TEST_F(WoodlandTest, StaticWoodlandWithoutStemsHasNoSpeciesRecords) {
  Twoodland& w = blank(false);
  int i = w.add("1", {square(0, 0, 100)});   // no components
  w.getComp(i)->loadFromGob();
  ASSERT_EQ(w.getComp(i)->getCount(), 0);
  w.foption = woSummer;
  w.fstats->refresh();
  EXPECT_EQ(w.fstats->getcount(), 0);
  // imports of missing files and exports into a missing folder say that nothing was done
  EXPECT_FALSE(w.importPolygons(file("x.shp")));
  EXPECT_FALSE(w.importPolygons2(0, file("a.ini"), file("x.dra")));
  EXPECT_FALSE(w.exportPolygons(file("no such folder/y.shp")));
  EXPECT_EQ(w.getCount(), 1);
}

namespace {
// a drawing file of polygons with text columns
void writeDrawing(const std::string& name, const std::vector<std::string>& columns,
                  const std::vector<std::pair<TpolyXyValues, std::vector<std::string>>>& objects, int32_t type = obPolygon) {
  TgobArray list;
  for (const auto& c : columns) list.addColumn(c, "", ftString);
  for (const auto& o : objects) {
    Tgob& g = *list.getItem(list.add(type, o.first));
    for (size_t k = 0; k < o.second.size(); ++k) g.setcol(static_cast<int32_t>(k), o.second[k]);
    g.fid = o.second.empty() ? "" : o.second[0];
  }
  ASSERT_TRUE(SaveDraFile(list, name));
}
}  // namespace

TEST_F(WoodlandTest, StaticShapesAreUpdatedFromADrawingFile) {
  Twoodland& w = blank(false);
  auto& s = r_settings::settings();
  s.writestring(*project, "woodland", "cmpt", "cmpt");
  s.writestring(*project, "woodland", "sub", "sub");
  w.load(project.get());
  w.add("12a", {square(0, 0, 100)});
  w.getComp(0)->gob->setdata("species1", "SS");
  writeDrawing(file("update.dra"), {"cmpt", "sub"},
               {{{square(0, 0, 50)}, {"12", "A"}}, {{square(500, 0, 80)}, {"13", ""}}});
  ASSERT_TRUE(w.importPolygons(file("update.dra")));
  ASSERT_EQ(w.fg->getcount(), 2);
  // the update is journalled, and the journal keeps outer rings clockwise
  EXPECT_EQ(w.fg->getItem(0)->xy, shp::orientedRings(TpolyXyValues{square(0, 0, 50)}));
  EXPECT_EQ(w.fg->getItem(0)->getdata("species1"), "SS");
  EXPECT_EQ(w.fg->getItem(1)->getid(), "13");
  // missing files read nothing
  EXPECT_FALSE(w.importPolygons(file("update.shp")));
  EXPECT_FALSE(w.importPolygons(file("missing.dra")));
}

TEST_F(WoodlandTest, VersionTwoImportsAdoptOnlyPolygonsAndRewriteTheTable) {
  Twoodland& w = blank(false);
  os->WriteTextFile(file("project.ini"), "[parcel data]\nspecies 1=SPP\nheight 1=HT\n");
  writeDrawing(file("static.dra"), {"name", "SPP", "HT"}, {{{square(0, 0, 100)}, {"p1", "SS,SP", "9.5"}}});
  ASSERT_TRUE(w.importPolygons2(0, file("project.ini"), "<root>static.dra"));
  ASSERT_EQ(w.getCount(), 1);
  EXPECT_EQ(w.fg->getItem(0)->getdata("species1"), "SS");
  EXPECT_EQ(w.fg->getItem(0)->getdata("species2"), "SP");
  EXPECT_EQ(w.fg->getItem(0)->getdata("height2"), "9.50");
  // the items past the list's end are no species, yet take the column's height and no spacing
  EXPECT_EQ(w.fg->getItem(0)->getdata("species3"), "");
  EXPECT_EQ(w.fg->getItem(0)->getdata("height3"), "9.50");
  EXPECT_EQ(w.fg->getItem(0)->getdata("spacing4"), "0.00");
  EXPECT_EQ(w.getComp(0)->getCount(), 2);
  EXPECT_EQ(rows(*project, "SELECT `species1` FROM `woodland`").size(), 1u);

  // a file without a polygon leaves the woodland and its table as they were
  writeDrawing(file("lines.dra"), {"name"}, {{{{{0, 0}, {10, 10}}}, {"l"}}}, obLine);
  Tcompartment* before = w.getComp(0);
  EXPECT_FALSE(w.importPolygons2(0, file("project.ini"), file("lines.dra")));
  ASSERT_EQ(w.getCount(), 1);
  EXPECT_EQ(w.getComp(0), before);
  EXPECT_EQ(w.getComp(0)->gob, w.fg->getItem(0));
  EXPECT_EQ(rows(*project, "SELECT `species1` FROM `woodland`")[0][0], "SS");
  EXPECT_FALSE(w.importPolygons2(1, file("project.ini"), file("lines.dra")));
  EXPECT_FALSE(w.importPolygons2(2, file("project.ini"), file("static.dra")));

  // events: start from the first planting, finish at the clear fell
  Twoodland& t = blank(true);
  writeDrawing(file("events.dra"), {"name", "EVENTS"},
               {{{square(0, 0, 100)}, {"e1", "1995=SS,14,100 2010=MANAGE=4 2030=CLEAR"}}});
  ASSERT_TRUE(t.importPolygons2(1, file("project.ini"), file("events.dra")));
  ASSERT_EQ(t.getCount(), 1);
  Tgob& g = *t.fg->getItem(0);
  EXPECT_EQ(g.getdata("start"), "1995");
  EXPECT_EQ(g.getdata("finish"), "2030");
  EXPECT_EQ(g.getdata("management"), "4");
  EXPECT_EQ(t.getComp(0)->getEventDef(), "1995=SS,14,100 2010=MANAGE,4 2030=CLEAR");
  // and the export writes them back out as a drawing file
  ASSERT_TRUE(t.exportPolygons(file("out.dra")));
  TgobArray back;
  ASSERT_TRUE(ReadDra(back, file("out.dra")));
  ASSERT_EQ(back.getcount(), 1);
  EXPECT_EQ(back.getItem(0)->xy, g.xy);
  // and as a shapefile, read back through the shapefile reader
  ASSERT_TRUE(t.exportPolygons(file("out.shp")));
  TgobArray shp;
  ASSERT_TRUE(GetVectors(shp, file("out.shp")));
  ASSERT_EQ(shp.getcount(), 1);
  shp.updateBounds();
  EXPECT_DOUBLE_EQ(shp.x1, 0);
  EXPECT_DOUBLE_EQ(shp.y1, 0);
  EXPECT_DOUBLE_EQ(shp.x2, 100);
  EXPECT_DOUBLE_EQ(shp.y2, 100);
  // the events import reads drawing files only: a shapefile of the same polygons changes nothing
  EXPECT_FALSE(t.importPolygons2(1, file("project.ini"), file("out.shp")));
  ASSERT_EQ(t.getCount(), 1);
  EXPECT_EQ(&t.fg->getItem(0)->xy, &g.xy);
}

// The static settings map a slot onto the columns named in the project's settings; a type
// change makes or drops them; the copy and the component text follow the mapping.
TEST_F(WoodlandTest, StaticSettingsMapColumnsAndFollowTheType) {
  Twoodland& w = blank(false);
  Tcompartment& c = *w.getComp(w.add("5", {square(0, 0, 100)}));
  c.gob->setdata("species2", "OK");
  c.gob->setdata("height2", "7.50");
  auto& s = r_settings::settings();
  s.writestring(*project, "woodland", "species 1", "species2");
  s.writestring(*project, "woodland", "height 1", "height2");
  s.writestring(*project, "woodland", "spacing 1", "no such column");
  s.writestring(*project, "woodland", "species 2", "no such column");
  s.writestring(*project, "woodland", "height 2", "height1");
  s.writeInt(*project, "woodland", "spacing format", 1);

  w.setType(0);
  ASSERT_NE(w.staticData, nullptr);
  EXPECT_EQ(w.densityType, 1);
  TstaticData& d = *w.staticData;
  EXPECT_EQ(d.getComp(0).speciesCol, w.fg->columns().indexOf("species2"));
  EXPECT_EQ(d.getComp(0).heightCol, w.fg->columns().indexOf("height2"));
  EXPECT_EQ(d.getComp(0).spacingCol, -1);
  EXPECT_EQ(d.getComp(1).speciesCol, -1);
  EXPECT_EQ(d.getComp(1).heightCol, -1) << "no height without its species";
  EXPECT_FALSE(d.setSpacing(0, "no such column"));
  EXPECT_EQ(d.getDef(*c.gob), "OK,7.50,0,4.00");
  ASSERT_TRUE(d.setSpacing(1, "spacing3"));
  ASSERT_TRUE(d.setSpecies(1, "species3"));
  c.gob->setdata("species3", "SS");
  c.gob->setdata("spacing3", "2.5");
  EXPECT_EQ(d.getDef(*c.gob), "OK,7.50,0,4.00 SS,8.00,0,2.50");

  TstaticData copy(nullptr);
  EXPECT_EQ(copy.propogationField, "cultivation");
  copy.assign(d);
  EXPECT_EQ(copy.spacingformat, 1);
  EXPECT_EQ(copy.getComp(1).spacingField, "spacing3");
  copy.fg = w.fg;
  EXPECT_EQ(copy.getDef(*c.gob), d.getDef(*c.gob));

  // the default species is the tree manager's code of the stored name, 0 for a name it lacks;
  // without a stored number of stems the default is 3000
  s.writestring(*project, "woodland", "default species", "ZZQ");
  d.load();
  EXPECT_EQ(d.defaultSpecies, 0);
  EXPECT_EQ(d.defaultStems, 3000);
  s.writestring(*project, "woodland", "default species", "SS");
  d.load();
  EXPECT_EQ(d.defaultSpecies, treeManager().TreeCode("SS"));
  EXPECT_NE(d.defaultSpecies, 0);

  w.setType(1);
  EXPECT_EQ(w.staticData, nullptr);
  EXPECT_EQ(w.densityType, 0);
}

// The edge walk hands every edge over whole up to 10 m and in round(length / 10) equal pieces
// beyond, each piece named with its compartment.
TEST_F(WoodlandTest, EdgeWalkCutsLongEdgesIntoEqualPieces) {
  Twoodland& w = blank(true);
  w.add("a", {square(0, 0, 10)});
  w.add("b", {square(100, 0, 25)});
  w.add("c", {{{200, 0}, {236, 0}, {236, 1}, {200, 0}}});
  std::vector<std::array<double, 5>> pieces;
  w.DrawBoundaries([&](Twoodland* x) {
    pieces.push_back({static_cast<double>(x->pendingIndex), x->pendingx1, x->pendingy1, x->pendingx2, x->pendingy2});
  });
  // a: 4 whole edges of 10 m; b: each 25 m edge in 2 pieces (2.5 to even); c: 36 m in 4,
  // 1 m whole and the closing 36.01 m in 4
  std::map<int, std::vector<double>> lengths;
  for (const auto& p : pieces) lengths[static_cast<int>(p[0])].push_back(std::hypot(p[3] - p[1], p[4] - p[2]));
  ASSERT_EQ(lengths.size(), 3u);
  EXPECT_EQ(lengths[0], std::vector<double>(4, 10.0));
  EXPECT_EQ(lengths[1], std::vector<double>(8, 12.5));
  ASSERT_EQ(lengths[2].size(), 9u);
  std::sort(lengths[2].begin(), lengths[2].end());
  EXPECT_DOUBLE_EQ(lengths[2][0], 1);
  EXPECT_NEAR(lengths[2][1], 9, 1e-9);
  EXPECT_NEAR(lengths[2][8], std::hypot(36, 1) / 4, 1e-9);
  // the pieces of a ring run on from one another and close it
  for (size_t i = 1; i < pieces.size(); ++i)
    if (pieces[i][0] == pieces[i - 1][0]) {
      EXPECT_DOUBLE_EQ(pieces[i][1], pieces[i - 1][3]) << i;
      EXPECT_DOUBLE_EQ(pieces[i][2], pieces[i - 1][4]) << i;
    }
  EXPECT_DOUBLE_EQ(pieces[3][3], pieces[0][1]);
  EXPECT_DOUBLE_EQ(pieces[3][4], pieces[0][2]);
}
