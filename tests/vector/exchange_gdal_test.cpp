// Vector files exchanged with GDAL, case by case: each row a small fixture written by the
// program and read by GDAL, or written by GDAL and read by the program, compared as WKT,
// area, attributes and coordinate system.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "gdal_support.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "vector/r_GeoPackage.h"
#include "vector/r_draDb.h"
#include "vector/r_shp.h"
#include "vector_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// One line per feature: ISO WKT, area to 0.1, and every field; a first line "srs <code>"
// with the EPSG code GDAL identifies (or "none").
const char* const dumpScript = R"(import sys
from osgeo import ogr, osr
ds = ogr.Open(sys.argv[1]); l = ds.GetLayerByName(sys.argv[2]) if len(sys.argv) > 2 else ds.GetLayer(0)
s = l.GetSpatialRef()
code = None
if s is not None:
    s.AutoIdentifyEPSG()
    code = s.GetAuthorityCode(None)
    if code is None:
        for c in (27700, 4326, 3857):
            r = osr.SpatialReference(); r.ImportFromEPSG(c)
            if s.IsSame(r): code = str(c)
print('srs %s' % code)
for f in l:
    g = f.GetGeometryRef()
    vals = [f.GetFieldAsString(i) for i in range(f.GetFieldCount())]
    print('%s|%s|%s' % (g.ExportToIsoWkt() if g else 'NULL', ('%.1f' % g.GetArea()) if g else '', ';'.join(vals)))
)";

std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.15g", v);
  return b;
}

std::string ringText(const Txyvalues& r) {
  std::string s = "(";
  for (size_t i = 0; i < r.size(); ++i) s += (i ? "," : "") + num(r[i].x) + " " + num(r[i].y);
  return s + ")";
}

// an object's geometry as ISO WKT: a polygon's clockwise rings start polygons, the
// anticlockwise ones are holes of the polygon before them
std::string wktOf(Tgob& g) {
  if (g.obType() == obPoint) return "POINT (" + num(g.xy[0][0].x) + " " + num(g.xy[0][0].y) + ")";
  if (g.obType() == obLine) {
    if (g.xy.size() == 1) return "LINESTRING " + ringText(g.xy[0]);
    std::string s = "MULTILINESTRING (";
    for (size_t i = 0; i < g.xy.size(); ++i) s += (i ? "," : "") + ringText(g.xy[i]);
    return s + ")";
  }
  std::vector<std::string> polys;
  for (const Txyvalues& r : g.xy) {
    double a = 0;
    for (size_t i = 0; i + 1 < r.size(); ++i) a += (r[i + 1].x - r[i].x) * (r[i + 1].y + r[i].y) / 2;
    if (a >= 0 || polys.empty()) polys.push_back(ringText(r));
    else polys.back() += "," + ringText(r);
  }
  if (polys.size() == 1) return "POLYGON (" + polys[0] + ")";
  std::string s = "MULTIPOLYGON (";
  for (size_t i = 0; i < polys.size(); ++i) s += (i ? "," : "") + std::string("(") + polys[i] + ")";
  return s + ")";
}

std::string fixed1(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

Txyvalues box(double x1, double y1, double x2, double y2, bool clockwise) {
  Txyvalues r = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
  if (!clockwise) std::reverse(r.begin(), r.end());
  return r;
}

class Exchange : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveGdal()) GTEST_SKIP() << "ogrinfo, ogr2ogr and python3-gdal are not installed: GDAL interoperability not checked";
    writeFileAtomic(tmp.file("dump.py"), dumpScript);
    boxTexts().clear();
  }
  // GDAL's reading: the srs line, then one line per feature
  std::vector<std::string> gdal(const std::string& file, const std::string& layer = "") {
    return textLines(commandOutput("/usr/bin/python3 '" + tmp.file("dump.py") + "' '" + file + "'" +
                                    (layer.empty() ? std::string() : " '" + layer + "'") + " 2>&1"), false);
  }
  // a layer written by ogr2ogr from WKT and a NAME per feature
  void fromWkt(const std::string& out, const std::string& format, const std::string& type,
               const std::vector<std::string>& wkt, const std::string& options) {
    std::string csv = "WKT,NAME\n";
    for (size_t i = 0; i < wkt.size(); ++i) csv += "\"" + wkt[i] + "\",n" + std::to_string(i) + "\n";
    writeFileAtomic(tmp.file("in.csv"), csv);
    std::string said = commandOutput("ogr2ogr -f '" + format + "' " + (fileExists(out) ? "-update " : "") + "-nlt " + type +
                                     " " + options + " '" + out + "' '" + tmp.file("in.csv") +
                                     "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2>&1");
    ASSERT_TRUE(fileExists(out)) << said;
  }
  TempFolder tmp;
};

// ---- polygon rings both ways

struct RingCase {
  const char* name;
  TpolyXyValues drawn;   // as the user drew them
  const char* wkt;       // what GDAL and the program must both see
  double area;
};

const std::vector<RingCase>& ringCases() {
  static const std::vector<RingCase> cases = {
      {"outer ring drawn anticlockwise, hole clockwise",
       {box(0, 0, 100, 100, false), box(20, 20, 80, 80, true)},
       "POLYGON ((0 0,0 100,100 100,100 0,0 0),(20 20,80 20,80 80,20 80,20 20))", 6400},
      {"hole listed before its outer ring",
       {box(20, 20, 80, 80, false), box(0, 0, 100, 100, true)},
       "POLYGON ((0 0,0 100,100 100,100 0,0 0),(20 20,80 20,80 80,20 80,20 20))", 6400},
      {"two separate outer rings",
       {box(0, 0, 50, 50, true), box(100, 0, 150, 50, false)},
       "MULTIPOLYGON (((0 0,0 50,50 50,50 0,0 0)),((100 0,100 50,150 50,150 0,100 0)))", 5000},
      {"an island inside a hole",
       {box(0, 0, 100, 100, true), box(20, 20, 80, 80, true), box(40, 40, 60, 60, false)},
       "MULTIPOLYGON (((0 0,0 100,100 100,100 0,0 0),(20 20,80 20,80 80,20 80,20 20)),((40 40,40 60,60 60,60 40,40 40)))",
       6800},
  };
  return cases;
}

TEST_F(Exchange, polygonRingsAsGdalReadsAndWritesThem) {
  for (const RingCase& c : ringCases()) {
    SCOPED_TRACE(c.name);
    TgobArray g;
    g.addColumn("NAME", "", ftString);
    Tgob& o = *g.getItem(g.add(obPolygon, c.drawn));
    o.setcol(0, "stand");
    // the program's own area sums the outer rings and takes off the holes
    EXPECT_DOUBLE_EQ(o.getarea(), c.area);

    // a shapefile the program writes, as GDAL reads it: rings, area, value, and the grid
    const std::string shp = tmp.file("ours.shp");
    ASSERT_TRUE(SaveVectorFile(g, shp));
    std::vector<std::string> theirs = gdal(shp);
    ASSERT_EQ(theirs.size(), 2u);
    EXPECT_EQ(theirs[0], "srs 27700");
    EXPECT_EQ(theirs[1], std::string(c.wkt) + "|" + fixed1(c.area) + "|0;;0;stand");

    // a GeoPackage blob the program encodes, as GDAL reads it
    const std::string gpkg = tmp.file("ours.gpkg");
    deleteFile(gpkg);
    fromWkt(gpkg, "GPKG", "GEOMETRY", {"POLYGON ((0 0,0 1,1 1,0 0))"}, "-a_srs EPSG:27700 -nln woods -lco SPATIAL_INDEX=NO");
    {
      TliteDB db;
      db.setfile(gpkg);
      ASSERT_TRUE(db.ExecSQL("DELETE FROM `woods`"));
      TMemoryStream mem;
      loadmem(obPolygon, o.xy, mem, 27700);
      TboundStatement insert(db, "INSERT INTO `woods` (`geom`, `NAME`) VALUES (?, 'stand')");
      ASSERT_TRUE(insert.run({&mem}));
    }
    theirs = gdal(gpkg, "woods");
    ASSERT_EQ(theirs.size(), 2u);
    EXPECT_EQ(theirs[1], std::string(c.wkt) + "|" + fixed1(c.area) + "|stand");

    // and sets GDAL writes, read by the program: one object, the same rings and area
    for (const char* format : {"ESRI Shapefile", "GPKG"}) {
      SCOPED_TRACE(format);
      const std::string file = tmp.file(std::string("gdal.") + (format[0] == 'E' ? "shp" : "gpkg"));
      for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg", ".gpkg"}) deleteFile(tmp.file(std::string("gdal") + ext));
      // the GeoPackage keeps the rings as drawn, hole first where it came first
      std::string wkt = "POLYGON (";
      for (size_t i = 0; i < c.drawn.size(); ++i) wkt += (i ? "," : "") + ringText(c.drawn[i]);
      wkt += ")";
      fromWkt(file, format, "GEOMETRY", {format[0] == 'E' ? std::string(c.wkt) : wkt}, "-a_srs EPSG:27700 -nln gdal");
      TgobArray back;
      ASSERT_TRUE(GetVectors(back, file));
      ASSERT_EQ(back.getcount(), 1);
      EXPECT_EQ(wktOf(*back.getItem(0)), c.wkt);
      EXPECT_DOUBLE_EQ(back.getItem(0)->getarea(), c.area);
    }
  }
}

// ---- coordinate systems

TEST_F(Exchange, everyShapefileWrittenCarriesTheGrid) {
  TgobArray g;
  g.add(obPolygon, {box(0, 0, 10, 10, true)});
  g.add(obLine, TpolyXyValues{{{0, 0}, {5, 5}}});
  g.add(obPoint, TpolyXyValues{{{1, 2}}});
  // the entry point behind "export polygons" and "save objects": no system named
  ASSERT_TRUE(SaveVectorFile(g, tmp.file("export.shp")));
  for (const char* name : {"export.shp", "export-lines.shp", "export-points.shp"}) {
    std::vector<std::string> theirs = gdal(tmp.file(name));
    ASSERT_FALSE(theirs.empty()) << name;
    EXPECT_EQ(theirs[0], "srs 27700") << name;
  }
}

struct SystemCase {
  const char* name;
  const char* srs;        // given to ogr2ogr: the set's own system
  std::vector<std::string> wkt;
  bool read;              // placed on the grid, else refused
  const char* said;       // part of the message when refused
};

// the vertices of two lists agree within tolerance, object by object
void expectSamePositions(TgobArray& back, TgobArray& want, double tolerance) {
  ASSERT_EQ(back.getcount(), want.getcount());
  for (int i = 0; i < back.getcount(); ++i) {
    const TpolyXyValues& a = back.getItem(i)->xy;
    const TpolyXyValues& b = want.getItem(i)->xy;
    ASSERT_EQ(a.size(), b.size()) << "object " << i;
    for (size_t p = 0; p < a.size(); ++p) {
      ASSERT_EQ(a[p].size(), b[p].size());
      for (size_t k = 0; k < a[p].size(); ++k) {
        EXPECT_NEAR(a[p][k].x, b[p][k].x, tolerance);
        EXPECT_NEAR(a[p][k].y, b[p][k].y, tolerance);
      }
    }
  }
}

// the objects of a list whose boxes meet a window, as GDAL's grid copy places them
void keepInside(TgobArray& from, TgobArray& into, double x1, double y1, double x2, double y2) {
  into.clear();
  for (int i = 0; i < from.getcount(); ++i) {
    Tgob* g = from.getItem(i);
    if (g->x1 <= x2 && g->x2 >= x1 && g->y1 <= y2 && g->y2 >= y1) into.add(g->obType(), g->xy);
  }
}

TEST_F(Exchange, setsInAnotherSystemComeOntoTheGridOrAreRefused) {
  const std::vector<SystemCase> cases = {
      {"WGS 84 degrees", "EPSG:4326",
       {"POLYGON ((-3.2 55.9,-3.2 55.91,-3.19 55.91,-3.2 55.9))", "POLYGON ((-1.5 51.5,-1.5 51.6,-1.4 51.6,-1.5 51.5))"}, true, ""},
      {"web Mercator metres", "EPSG:3857", {"LINESTRING (-356222 7548349,-355000 7549000)"}, true, ""},
      {"a system the program does not know",
       "+proj=tmerc +lat_0=0 +lon_0=10 +k=1 +x_0=500 +y_0=0 +ellps=bessel +units=m +no_defs", {"POINT (1 2)"}, false,
       "not one the program knows"},
  };
  for (const SystemCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = tmp.file(std::string("sys") + std::to_string(&c - cases.data()) + "/");
    forceDirectories(dir);
    const std::string shp = dir + "set.shp", gpkg = dir + "set.gpkg";
    fromWkt(shp, "ESRI Shapefile", "GEOMETRY", c.wkt, std::string("-a_srs '") + c.srs + "'");
    fromWkt(gpkg, "GPKG", "GEOMETRY", c.wkt, std::string("-a_srs '") + c.srs + "' -nln set");
    // GDAL's own move onto the grid, vertex by vertex
    TgobArray want;
    if (c.read) {
      const std::string moved = dir + "moved.shp";
      commandOutput("ogr2ogr -t_srs EPSG:27700 '" + moved + "' '" + shp + "' 2>&1");
      GetVectors(want, moved);
      ASSERT_EQ(want.getcount(), int(c.wkt.size()));
    }
    auto refused = [&](TgobArray& back, const std::string& how) {
      EXPECT_EQ(back.getcount(), 0) << how << ": nothing half-loaded";
      ASSERT_EQ(boxTexts().size(), 1u) << how;
      EXPECT_NE(boxTexts()[0].find(c.said), std::string::npos) << boxTexts()[0];
      EXPECT_NE(boxTexts()[0].find(dir + "set."), std::string::npos) << boxTexts()[0];
    };
    for (const std::string& file : {shp, gpkg}) {
      SCOPED_TRACE(file);
      boxTexts().clear();
      TgobArray back;
      EXPECT_EQ(GetVectors(back, file), c.read) << "a refusal is not a success";
      if (!c.read) {
        refused(back, "whole file");
        continue;
      }
      EXPECT_TRUE(boxTexts().empty());
      expectSamePositions(back, want, 0.5);
    }

    // the readers by window: the window is asked for in grid metres, and what they answer
    // lies where GDAL puts it
    double gx1 = 0, gy1 = 0, gx2 = 0, gy2 = 0;
    boxTexts().clear();
    EXPECT_EQ(GetShpBounds(shp, gx1, gy1, gx2, gy2), c.read) << "the layer's box";
    if (!c.read) {
      TReadShp byBox;
      TgobArray back;
      EXPECT_FALSE(byBox.Open(back, shp));
      EXPECT_TRUE(byBox.Refresh(-1e7, -1e7, 1e7, 1e7));
      refused(back, "box-driven");
      boxTexts().clear();
      TlargeShp large(shp, dir);
      EXPECT_FALSE(large.read(-1e7, -1e7, 1e7, 1e7));
      refused(large.g(), "large");
      continue;
    }
    want.updateBounds();
    EXPECT_LE(gx1, want.x1);
    EXPECT_LE(gy1, want.y1);
    EXPECT_GE(gx2, want.x2);
    EXPECT_GE(gy2, want.y2);
    // the whole grid box, and a window round the first object alone
    const Tgob& first = *want.getItem(0);
    const std::vector<std::array<double, 4>> windows = {{gx1, gy1, gx2, gy2},
                                                        {first.x1 - 10, first.y1 - 10, first.x2 + 10, first.y2 + 10}};
    for (const auto& w : windows) {
      SCOPED_TRACE("window " + fixed1(w[0]) + " " + fixed1(w[1]) + " " + fixed1(w[2]) + " " + fixed1(w[3]));
      TgobArray inside;
      keepInside(want, inside, w[0], w[1], w[2], w[3]);
      ASSERT_GT(inside.getcount(), 0);
      TReadShp byBox;
      TgobArray back;
      ASSERT_TRUE(byBox.Open(back, shp));
      ASSERT_TRUE(byBox.Refresh(w[0], w[1], w[2], w[3]));
      expectSamePositions(back, inside, 0.5);
      TlargeShp large(shp, dir);
      large.read(w[0], w[1], w[2], w[3]);
      expectSamePositions(large.g(), inside, 0.5);
    }
    EXPECT_TRUE(boxTexts().empty());
  }
}

TEST_F(Exchange, projectionFilesThatCannotBeReadAreNamed) {
  fromWkt(tmp.file("bad.shp"), "ESRI Shapefile", "POINT", {"POINT (400000 200000)"}, "-a_srs EPSG:27700");
  for (const char* text : {"this is not a projection", "PROJCS[\"cut short\",GEOGCS["}) {
    writeFileAtomic(tmp.file("bad.prj"), text);
    boxTexts().clear();
    TgobArray back;
    EXPECT_FALSE(GetVectors(back, tmp.file("bad.shp")));
    EXPECT_EQ(back.getcount(), 0);
    ASSERT_EQ(boxTexts().size(), 1u) << text;
    EXPECT_EQ(boxTexts()[0].rfind(tmp.file("bad.prj") + ": its projection text cannot be read", 0), 0u) << boxTexts()[0];
  }
}

// ---- multiparts and z / m values

// A shapefile's multipart record stays one object; a GeoPackage layer gives one object for
// each element of a multi-geometry.
TEST_F(Exchange, multipartsStayWholeAndDroppedHeightsAreSaidOnce) {
  struct Case {
    const char* name;
    const char* type;
    std::vector<std::string> wkt;
    std::vector<std::string> objects;       // the program's objects as WKT
    std::vector<std::string> gpkgObjects;   // from a GeoPackage, where they differ
    bool zm;
  };
  const std::vector<Case> cases = {
      {"multipolygon", "MULTIPOLYGON",
       {"MULTIPOLYGON (((0 0,0 50,50 50,50 0,0 0)),((100 0,100 50,150 50,150 0,100 0)))"},
       {"MULTIPOLYGON (((0 0,0 50,50 50,50 0,0 0)),((100 0,100 50,150 50,150 0,100 0)))"},
       {"POLYGON ((0 0,0 50,50 50,50 0,0 0))", "POLYGON ((100 0,100 50,150 50,150 0,100 0))"}, false},
      {"multiline", "MULTILINESTRING", {"MULTILINESTRING ((0 0,1 1),(2 2,3 3))"}, {"MULTILINESTRING ((0 0,1 1),(2 2,3 3))"},
       {"LINESTRING (0 0,1 1)", "LINESTRING (2 2,3 3)"}, false},
      {"polygon z", "POLYGON25D", {"POLYGON Z ((0 0 5,0 10 6,10 10 7,10 0 8,0 0 5))", "POLYGON Z ((20 0 1,20 5 1,25 5 1,20 0 1))"},
       {"POLYGON ((0 0,0 10,10 10,10 0,0 0))", "POLYGON ((20 0,20 5,25 5,20 0))"}, {}, true},
      {"line m", "LINESTRINGM", {"LINESTRING M (0 0 1,1 1 2)"}, {"LINESTRING (0 0,1 1)"}, {}, true},
  };
  for (const Case& c : cases) {
    for (const char* format : {"ESRI Shapefile", "GPKG"}) {
      SCOPED_TRACE(std::string(c.name) + " " + format);
      const std::string file = tmp.file(std::string(c.name) + (format[0] == 'E' ? ".shp" : ".gpkg"));
      fromWkt(file, format, c.type, c.wkt, "-a_srs EPSG:27700");
      boxTexts().clear();
      TgobArray back;
      ASSERT_TRUE(GetVectors(back, file));
      std::vector<std::string> mine;
      for (int i = 0; i < back.getcount(); ++i) mine.push_back(wktOf(*back.getItem(i)));
      EXPECT_EQ(mine, format[0] == 'G' && !c.gpkgObjects.empty() ? c.gpkgObjects : c.objects);
      if (c.zm) {
        ASSERT_EQ(boxTexts().size(), 1u) << "once for the file, not once an object";
        EXPECT_NE(boxTexts()[0].find("z and m values"), std::string::npos);
      } else {
        EXPECT_TRUE(boxTexts().empty());
      }
    }
  }
}

// ---- GeoPackage layers

TEST_F(Exchange, geoPackageLayersLoadWithTheirTypesAndIds) {
  const std::string gpkg = tmp.file("typed.gpkg");
  writeFileAtomic(tmp.file("typed.csv"),
                  "WKT,count,share,label,planted\n\"POINT (1 2)\",12,0.25,oak,2016-03-05\n"
                  "\"POINT (3 4)\",-3,1.5,\"ash, old\",2001-12-31\n");
  std::string said = commandOutput("ogr2ogr -f GPKG -a_srs EPSG:27700 -nln typed -lco SPATIAL_INDEX=NO '" + gpkg + "' '" +
                                   tmp.file("typed.csv") +
                                   "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES 2>&1");
  ASSERT_TRUE(fileExists(gpkg)) << said;
  {
    // feature ids of the file's own choosing
    TliteDB db;
    db.setfile(gpkg);
    ASSERT_TRUE(db.ExecSQL("UPDATE `typed` SET `fid` = CASE `fid` WHEN 1 THEN 7 ELSE 9 END"));
  }
  // a layer of any geometry type beside it
  fromWkt(gpkg, "GPKG", "GEOMETRY",
          {"POINT (5 6)", "LINESTRING (0 0,1 1)", "POLYGON ((0 0,0 9,9 9,0 0))", "MULTIPOINT ((1 1),(2 2))"},
          "-a_srs EPSG:27700 -nln mixed");

  TgobArray g;
  ASSERT_TRUE(GetVectors(g, gpkg, "typed"));
  ASSERT_EQ(g.getcount(), 2);
  EXPECT_LT(g.columns().indexOf(std::string("fid")), 0) << "the key is the id, not data";
  struct Col {
    const char* name;
    int32_t type;
    const char* first;
  };
  for (const Col& c : {Col{"count", ftInteger, "12"}, Col{"share", ftFloat, "0.25"}, Col{"label", ftString, "oak"},
                       Col{"planted", ftDate, "2016-03-05"}}) {
    const int at = g.columns().indexOf(std::string(c.name));
    ASSERT_GE(at, 0) << c.name;
    EXPECT_EQ(g.columns().getitem(at)->fttype, c.type) << c.name;
    EXPECT_EQ(g.getItem(0)->getdata(c.name), c.first) << c.name;
  }
  EXPECT_EQ(g.getItem(0)->fid, "7");
  EXPECT_EQ(g.getItem(1)->fid, "9");
  EXPECT_EQ(g.getItem(1)->getdata("label"), "ash, old");

  TgobArray mixed;
  ASSERT_TRUE(GetVectors(mixed, gpkg, "mixed"));
  std::vector<std::string> mine;
  for (int i = 0; i < mixed.getcount(); ++i) mine.push_back(wktOf(*mixed.getItem(i)));
  const std::vector<std::string> want = {"POINT (5 6)", "LINESTRING (0 0,1 1)", "POLYGON ((0 0,0 9,9 9,0 0))", "POINT (1 1)",
                                         "POINT (2 2)"};
  EXPECT_EQ(mine, want);
  // the map's reads of a layer of any geometry: every object, by its blob's type
  TreadGpKg r;
  r.setname(gpkg);
  TgobArray drawn;
  ASSERT_TRUE(r.read(drawn, std::set<int32_t>{1}));
  EXPECT_EQ(drawn.getcount(), 5);
  // a sequential read takes its columns from the chosen table and its rows from every table
  // of a wanted type: the two points of "typed" come first
  Tcolumns cols;
  r.startRead(std::set<int32_t>{1}, &cols);
  Tgob one;
  std::vector<int32_t> kinds;
  while (r.getNext(one)) kinds.push_back(one.obType());
  EXPECT_EQ(kinds, (std::vector<int32_t>{obPoint, obPoint, obPoint, obLine, obPolygon, obPoint, obPoint}));
  std::unique_ptr<TgobArray> first;
  ASSERT_TRUE(GetVectorFile(first, gpkg));
  EXPECT_EQ(first->getcount(), 2) << "without a layer named, the first";
}

// A damaged geometry gives no object and is named with its fault; the layer's other
// features load.
TEST_F(Exchange, damagedGeoPackageBlobsAreNamedAndTheRestLoad) {
  struct Case {
    const char* name;
    std::string blob;
    const char* said;
  };
  auto header = [](uint8_t flags) { return std::string("GP\0", 3) + static_cast<char>(flags) + std::string("\x34\x6c\0\0", 4); };
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto f64 = [](double v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
  const std::string point = std::string("\x01", 1) + u32(1) + f64(1) + f64(2);
  const std::vector<Case> cases = {
      {"extended form", header(0x21) + point, "extended GeoPackage form"},
      {"bytes after the geometry", header(0x01) + point + "xyz", "3 bytes after its geometry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gpkg = tmp.file("damaged.gpkg");
    deleteFile(gpkg);
    fromWkt(gpkg, "GPKG", "POINT", {"POINT (5 6)", "POINT (7 8)"}, "-a_srs EPSG:27700 -nln pts -lco SPATIAL_INDEX=NO");
    {
      TliteDB db;
      db.setfile(gpkg);
      TMemoryStream mem;
      mem.write(c.blob.data(), static_cast<int64_t>(c.blob.size()));
      TboundStatement update(db, "UPDATE `pts` SET `geom` = ? WHERE fid = 2");
      ASSERT_TRUE(update.run({&mem}));
    }
    boxTexts().clear();
    TgobArray g;
    ASSERT_TRUE(GetVectors(g, gpkg, "pts"));
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_EQ(wktOf(*g.getItem(0)), "POINT (5 6)");
    EXPECT_EQ(g.getItem(0)->fid, "1");
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(boxTexts()[0].rfind(gpkg + ": layer pts: 1 feature has a damaged geometry and was left out; the first: feature 2 (",
                                  0),
              0u)
        << boxTexts()[0];
    EXPECT_NE(boxTexts()[0].find(c.said), std::string::npos) << boxTexts()[0];
  }
  // a point asked of a polygon whose only ring is empty: 22 bytes, no vertex to take
  const std::string empty = header(0x01) + std::string("\x01", 1) + u32(3) + u32(1) + u32(0);
  ASSERT_EQ(empty.size(), 21u);
  for (const std::string& blob : {empty, empty + std::string("\0", 1)}) {
    TpolyXyValues parts;
    EXPECT_FALSE(decodeGeom(obPoint, parts, reinterpret_cast<const uint8_t*>(blob.data()), static_cast<int64_t>(blob.size())));
    EXPECT_TRUE(parts.empty());
  }
}

}  // namespace
