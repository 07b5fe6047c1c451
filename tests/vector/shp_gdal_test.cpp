// Shapefiles checked against GDAL: sets the program writes read the same in GDAL, and sets
// GDAL writes read here with GDAL's geometries and values.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "gdal_support.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "vector_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// One line per object as this program would make it: points (P), lines with their parts
// (L) and polygons with their rings (A), each with the value of one field; a multipolygon
// stays one object with all its rings, a multipoint comes apart into points, as the
// program's reader takes them. A first line tells whether the
// layer's coordinate system is the EPSG code given.
const char* const dumpScript = R"(import sys
from osgeo import ogr, osr
ds = ogr.Open(sys.argv[1]); l = ds.GetLayer(0)
if len(sys.argv) > 3:
    ref = osr.SpatialReference(); ref.ImportFromEPSG(int(sys.argv[3])); s = l.GetSpatialRef()
    print('srs ' + ('same' if s is not None and s.IsSame(ref) else 'differs'))
def fmt(pts): return ' '.join('%.6f,%.6f' % (p[0], p[1]) for p in pts)
def emit(g, name):
    t = ogr.GT_Flatten(g.GetGeometryType())
    if g.IsEmpty(): return
    if t == ogr.wkbPoint: print('P|%s|%s' % (name, fmt([g.GetPoint_2D(0)])))
    elif t == ogr.wkbLineString: print('L|%s|%s' % (name, fmt(g.GetPoints())))
    elif t == ogr.wkbMultiLineString: print('L|%s|%s' % (name, ';'.join(fmt(g.GetGeometryRef(i).GetPoints()) for i in range(g.GetGeometryCount()))))
    elif t == ogr.wkbPolygon: print('A|%s|%s' % (name, ';'.join(fmt(g.GetGeometryRef(i).GetPoints()) for i in range(g.GetGeometryCount()))))
    elif t == ogr.wkbMultiPolygon: print('A|%s|%s' % (name, ';'.join(fmt(p.GetGeometryRef(i).GetPoints()) for p in g for i in range(p.GetGeometryCount()))))
    elif t == ogr.wkbMultiPoint:
        for i in range(g.GetGeometryCount()): emit(g.GetGeometryRef(i), name)
for f in l:
    g = f.GetGeometryRef()
    if g is not None: emit(g, f.GetFieldAsString(sys.argv[2]))
)";

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string fmt(const Txyvalues& pts) {
  std::string s;
  char b[80];
  for (const xyrec& p : pts) {
    std::snprintf(b, sizeof b, "%s%.6f,%.6f", s.empty() ? "" : " ", p.x, p.y);
    s += b;
  }
  return s;
}

std::vector<std::string> ours(TgobArray& g, const std::string& field, int32_t kind = 0) {
  std::vector<std::string> out;
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob& gob = *g.getItem(i);
    if (kind && gob.obType() != kind) continue;
    std::string parts;
    for (const Txyvalues& p : gob.xy) parts += (parts.empty() ? "" : ";") + fmt(p);
    const char* kind = gob.obType() == obPoint ? "P" : gob.obType() == obLine ? "L" : "A";
    // objects not read from a file hold their caption as such, not as a column
    const std::string value = field == "CAPTION" && g.columns().indexOf(field) < 0 ? gob.getcaption() : gob.getdata(field);
    out.push_back(std::string(kind) + "|" + value + "|" + parts);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class ShpGdal : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveGdal()) GTEST_SKIP() << "ogrinfo, ogr2ogr and python3-gdal are not installed: GDAL interoperability not checked";
    writeFileAtomic(tmp.file("dump.py"), dumpScript);
  }
  // GDAL's reading, sorted, with the coordinate-system line first when a code is given
  std::vector<std::string> gdal(const std::string& shp, const std::string& field, int epsg, std::string* srs) {
    std::vector<std::string> l = textLines(commandOutput("/usr/bin/python3 '" + tmp.file("dump.py") + "' '" + shp + "' '" + field +
                                           "'" + (epsg ? " " + std::to_string(epsg) : std::string()) + " 2>&1"));
    if (epsg && !l.empty()) {
      if (srs) *srs = l[0];
      l.erase(l.begin());
    }
    std::sort(l.begin(), l.end());
    return l;
  }
  void ogr2ogr(const std::string& csv, const std::string& shp, const std::string& type) {
    std::string out = commandOutput("ogr2ogr -f 'ESRI Shapefile' -nlt " + type + " -lco ENCODING=UTF-8 '" + shp + "' '" + csv +
                          "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2>&1");
    ASSERT_TRUE(fileExists(shp)) << out;
  }
  TempFolder tmp;
};

TEST_F(ShpGdal, setsTheProgramWritesReadTheSameInGdal) {
  TgobArray g;
  g.addColumn("KIND", "", ftString);
  auto add = [&](int32_t type, const TpolyXyValues& xy, const std::string& caption) {
    Tgob& gob = *g.getItem(g.add(type, xy));
    gob.fcaption = caption;
    gob.setcol(0, type == obPoint ? "tree" : "edge, row");
  };
  for (int i = 0; i < 10050; ++i)
    add(obPoint, {{{400000 + i * 1.25, 200000 + (i % 97) * 3.5}}}, i % 3 ? "Oak " + std::to_string(i) : "Fenêtre Müller Ø");
  add(obLine, {{{0, 0}, {10, 10}}, {{20, 20}, {30, 25}, {40, 20}}}, "two-part track");
  add(obLine, {{{5, 5}, {6, 9}}}, "ride");
  add(obPolygon, {{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}, {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}}},
      "with hole");
  add(obPolygon, {{{200, 0}, {200, 50}, {250, 50}, {250, 0}, {200, 0}}}, "plain");

  for (int epsg : {27700, 32630}) {
    const std::string base = tmp.file("out" + std::to_string(epsg));
    ASSERT_TRUE(SaveVectorFile(g, epsg, base + ".shp"));
    if (!fileExists(base + ".prj")) GTEST_SKIP() << "the coordinate reference database is not installed";
    for (const std::string& name : {base + ".shp", base + "-lines.shp", base + "-points.shp"}) {
      TgobArray back;
      ASSERT_TRUE(GetVectors(back, name));
      // a set in another system reads back moved onto the grid: GDAL's reading is compared
      // with what was written
      const int32_t kind = name.find("lines") != std::string::npos    ? obLine
                           : name.find("points") != std::string::npos ? obPoint
                                                                      : obPolygon;
      std::string srs;
      for (const char* field : {"CAPTION", "KIND"}) {
        const std::vector<std::string> theirs = gdal(name, field, epsg, &srs);
        EXPECT_EQ(srs, "srs same") << name;
        std::vector<std::string> mine = epsg == 27700 ? ours(back, field) : ours(g, field, kind);
        ASSERT_EQ(theirs.size(), mine.size()) << name;
        EXPECT_EQ(theirs, mine) << name;
      }
      if (name.find("points") != std::string::npos && epsg == 27700) {
        EXPECT_EQ(back.getcount(), 10050);
      }
    }
  }
}

// The fields the writer adds (ID, CAPTION, STYLE_NUM) go only where a dBase table has room
// for them, 255 fields in all; those left out are said.
TEST_F(ShpGdal, addedFieldsGoOnlyWhereTheTableHasRoom) {
  struct Case {
    int own;                 // the list's own columns
    const char* added;       // the added fields GDAL finds, after the list's own
    const char* said;        // "" when nothing is left out
  };
  const Case cases[] = {
      {10, "ID,CAPTION,STYLE_NUM", ""},
      {252, "ID,CAPTION,STYLE_NUM", ""},
      {253, "ID,CAPTION", "so STYLE_NUM is not added"},
      {255, "", "so ID, CAPTION, STYLE_NUM are not added"},
      // the list's own columns past the 255th are left out too, by name
      {257, "", "so its fields past the 255th (F255, F256) are left out and ID, CAPTION, STYLE_NUM are not added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    const int kept = std::min(c.own, 255);
    TgobArray g;
    for (int k = 0; k < c.own; ++k) g.addColumn("F" + std::to_string(k), "", ftString);
    Tgob& gob = *g.getItem(g.add(obPoint, TpolyXyValues{{{412000, 134000}}}));
    gob.fcaption = "oak";
    gob.setcol(kept - 1, "last");
    if (c.own > kept) gob.setcol(c.own - 1, "gone");
    boxTexts().clear();
    const std::string shp = tmp.file("wide" + std::to_string(c.own) + ".shp");
    ASSERT_TRUE(SaveVectorFile(g, 27700, shp));
    const std::vector<std::string> read = gdalTable(shp, false, false);
    ASSERT_EQ(read.size(), 2u);
    std::vector<std::string> names;
    for (const std::string& f : splitAt(read[0], '|')) names.push_back(f.substr(0, f.find(':')));
    ASSERT_LE(names.size(), 255u);
    std::string added;
    for (const std::string& n : names)
      if (n[0] != 'F') added += (added.empty() ? "" : ",") + n;
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(static_cast<int>(names.size()), kept + static_cast<int>(std::count(added.begin(), added.end(), ',')) + !added.empty());
    EXPECT_NE(read[1].find("last"), std::string::npos) << "the list's own values are all written";
    EXPECT_EQ(read[1].find("gone"), std::string::npos);
    if (*c.said) {
      ASSERT_EQ(boxTexts().size(), 1u);
      EXPECT_NE(boxTexts()[0].find(shp.substr(0, shp.size() - 4) + ".dbf: the table has " + std::to_string(c.own) +
                                   " fields of its own and a dBase table holds at most 255, " + std::string(c.said)),
                std::string::npos)
          << boxTexts()[0];
    } else {
      EXPECT_TRUE(boxTexts().empty()) << boxTexts()[0];
    }
  }
}

TEST_F(ShpGdal, setsGdalWritesReadWithGdalsGeometriesAndValues) {
  struct Set {
    std::string name, type;
    std::vector<std::string> wkt;
  };
  const std::vector<Set> sets = {
      {"lines", "MULTILINESTRING",
       {"MULTILINESTRING ((0 0,1 1),(2 2,3 3,4 5))", "LINESTRING (10 10,11 12)", "LINESTRING EMPTY",
        "LINESTRING (20 20,21 22)"}},
      {"island", "MULTIPOLYGON",
       {"MULTIPOLYGON (((0 0,0 100,100 100,100 0,0 0),(10 10,90 10,90 90,10 90,10 10)),((20 20,20 80,80 80,80 20,20 20)))",
        "MULTIPOLYGON (((200 0,200 10,210 10,210 0,200 0)),((300 0,300 10,310 10,310 0,300 0)))", "POLYGON EMPTY",
        "POLYGON ((400 0,400 10,410 10,400 0))"}},
      {"polyz", "POLYGON25D", {"POLYGON Z ((0 0 5,0 10 6,10 10 7,10 0 8,0 0 5))", "POLYGON Z ((20 0 1,20 5 1,25 5 1,20 0 1))"}},
      {"linem", "MULTILINESTRINGM", {"LINESTRING M (0 0 1,1 1 2)", "MULTILINESTRING M ((0 0 1,1 1 2),(2 2 3,3 4 5))"}},
      {"pointzm", "POINTZM", {"POINT ZM (1 2 3 4)", "POINT ZM (5 6 7 8)", "POINT EMPTY"}},
      {"multipoint", "MULTIPOINT", {"MULTIPOINT ((1 2),(3 4),(5 6))", "MULTIPOINT ((7 8))"}},
  };
  const std::vector<std::string> names = {"Müller", "Ŵyn, \"quoted\"", "plain", "Ærø"};
  for (const Set& s : sets) {
    std::string csv = "WKT,NAME\n";
    for (size_t i = 0; i < s.wkt.size(); ++i) {
      // quotes inside a CSV field are doubled
      std::string name;
      for (char c : names[i % names.size()]) name += c == '"' ? std::string("\"\"") : std::string(1, c);
      csv += "\"" + s.wkt[i] + "\",\"" + name + "\"\n";
    }
    writeFileAtomic(tmp.file(s.name + ".csv"), csv);
    const std::string shp = tmp.file(s.name + ".shp");
    ogr2ogr(tmp.file(s.name + ".csv"), shp, s.type);
    if (s.name == "lines") {
      // the last record flagged deleted in the table
      Tdbf t;
      t.readonly = true;
      t.setfname(tmp.file("lines.dbf"));
      const int64_t at = t.headersize + int64_t(t.recordsize) * 3;
      t.setfname("");
      std::fstream f(tmp.file("lines.dbf"), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(at);
      f.put('*');
    }
    const std::vector<std::string> theirs = gdal(shp, "NAME", 0, nullptr);
    std::string read = shp;
    if (s.name == "island" || s.name == "multipoint") {
      // the whole set in upper case
      for (const char* ext : {"shp", "shx", "dbf", "cpg"}) {
        std::string up = tmp.file(upper(s.name) + "." + upper(ext));
        ASSERT_TRUE(renameFile(tmp.file(s.name + "." + ext), up));
      }
      read = tmp.file(upper(s.name) + ".SHP");
    }
    if (s.name == "polyz") deleteFile(tmp.file("polyz.shx"));
    TgobArray back;
    ASSERT_TRUE(GetVectors(back, read)) << s.name;
    EXPECT_FALSE(theirs.empty()) << s.name;
    EXPECT_EQ(ours(back, "NAME"), theirs) << s.name;
  }
}

}  // namespace
