#include "platform/p_files.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_3d.h"
#include "terrain3d/r_TerLite.h"
#include "terrain_fixture.h"
#include "test_support.h"

#include <cmath>
#include <filesystem>

#include <sys/stat.h>

namespace {
double ramp(double x, double y) { return (x - 300000) * 0.01 + (y - 700000) * 0.02 + 10.125; }
}  // namespace

using TerEdit = TerrainTest;

TEST_F(TerEdit, SkippedFilesLeaveGapsAndExistingRowsKeepTheirValues) {
  std::string a = writeAsc("a.asc", 11, 11, 300000, 700000, 10, ramp);
  std::string b = writeAsc("b.asc", 11, 11, 300100, 700000, 5, ramp);   // another cell size
  std::string c = writeAsc("c.asc", 11, 11, 300100, 700000, 10, ramp);
  {
    TterDbEdit e(file("t.terDb"));
    e.showProgress = false;
    TStringList files;
    files.add(a);
    files.add(b);
    files.add(c);
    ASSERT_EQ(e.add("set10", files), 0);
    EXPECT_EQ(e.getItem(0)->count, 2);
    EXPECT_EQ(e.db->getstr("SELECT group_concat(id) FROM set10"), "1,3");
    EXPECT_EQ(e.db->getstr("SELECT maxx FROM datasets"), "300200.0");
    // the file of another cell size is named in the one message, with why
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Height files left out of the dataset set10:\r" + b +
                            ": its cells are 5 m, not the 10 m of the dataset's first file");
    // the same name again is refused with a message
    EXPECT_EQ(e.add("set10", files), -1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "set10 already exists");
  }
  {
    // a datasets row left behind by an earlier run keeps its values but its count
    TliteDB db;
    db.setfile(file("t.terDb"));
    db.ExecSQL("INSERT INTO datasets VALUES ('left', 99, 7, 1, 2, 3, 4)");
  }
  TterDbEdit e(file("t.terDb"));
  e.showProgress = false;
  TStringList one;
  one.add(a);
  e.add("left", one);
  EXPECT_EQ(e.db->getstr("SELECT cellSize || ',' || count || ',' || maxy FROM datasets WHERE name = 'left'"),
            "99.0,1,4.0");
  e.Delete("left");
  EXPECT_FALSE(e.db->tableExists("left"));
  EXPECT_FALSE(e.db->tableExists("left_index"));
  EXPECT_EQ(e.getcount(), 1);
  EXPECT_EQ(e.db->getstr("SELECT count(*) FROM datasets"), "1");
}

// Quotes in a file's name and in a dataset's name are stored as they stand, and deleting that
// dataset deletes its own row alone.
TEST_F(TerEdit, QuotesInNamesStayText) {
  std::string a = writeAsc("o'neill.asc", 6, 6, 300000, 700000, 10, ramp);
  TterDbEdit e(file("t.terDb"));
  e.showProgress = false;
  TStringList files;
  files.add(a);
  ASSERT_EQ(e.add("plain", files), 0);
  ASSERT_EQ(e.add("x' OR '1'='1", files), 1);
  EXPECT_EQ(e.db->getstr("SELECT name FROM `x' OR '1'='1`"), "o'neill");
  e.Delete(1);
  EXPECT_EQ(e.db->getstr("SELECT group_concat(name) FROM datasets"), "plain");
  EXPECT_TRUE(e.db->tableExists("plain"));
}

// A named pipe given as a height file is left out with the reason every reader gives, and a
// build of nothing else makes no dataset.
TEST_F(TerEdit, APipeGivenAsAHeightFileIsNamedAndLeftOut) {
  for (const char* name : {"pipe.asc", "pipe.ter"}) {
    SCOPED_TRACE(name);
    boxes.clear();
    const std::string pipe = file(name);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(build("p.terDb", "p", {pipe}), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("No height file could be read, so the dataset p is not made:"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(pipe + ": it is not a regular file"), std::string::npos) << boxes[0];
  }
}

TEST_F(TerEdit, EscapeKeepsTheTilesReadAndAFailedBuildLeavesNothing) {
  TStringList files;
  for (int i = 0; i < 4; ++i) files.add(writeAsc("t" + std::to_string(i) + ".asc", 6, 6, 300000 + 50 * i, 700000, 10, ramp));
  TterDbEdit e(file("t.terDb"));
  e.showProgress = false;
  int seen = 0;
  e.onPercent = [&](TObject*) {
    if (++seen == 2) os->setabort(true);   // Escape during the second file
  };
  ASSERT_EQ(e.add("part", files), 0);
  EXPECT_EQ(e.db->GetRowCount("part"), 2);
  EXPECT_EQ(e.db->getstr("SELECT count FROM datasets WHERE name = 'part'"), "2");
  os->setabort(false);
  e.onPercent = nullptr;
  // a statement failing half-way undoes the whole build
  e.db->ExecSQL("CREATE TABLE `broken_index` (x TEXT)");
  e.db->gettables();
  EXPECT_EQ(e.add("broken", files), -1);
  EXPECT_FALSE(e.db->tableExists("broken"));
  EXPECT_FALSE(e.db->exists("datasets", "`name` = 'broken'"));
  EXPECT_TRUE(validTerLite(file("t.terDb")));
  EXPECT_EQ(e.count(), 1);
  // the sample-data maker builds without a services object: no abort flag, every file read
  auto services = std::move(os);
  const int whole = e.add("whole", files);
  os = std::move(services);
  ASSERT_EQ(whole, 1);
  EXPECT_EQ(e.db->GetRowCount("whole"), 4);
}

TEST_F(TerEdit, ImportOfAnotherDatabaseRenamesCollisions) {
  std::string a = writeAsc("a.asc", 11, 11, 300000, 700000, 50, ramp);
  build("one.terDb", "terrain50", {a});
  build("two.terDb", "terrain50", {a});
  TterDbEdit e(file("one.terDb"));
  EXPECT_TRUE(e.importTerrain(file("two.terDb")));
  ASSERT_EQ(e.count(), 2);
  EXPECT_EQ(e.getItem(1)->name, "terrain50 (1)");
  EXPECT_EQ(e.getItem(1)->count, 1);
  TterSet set(e.db.get(), "terrain50 (1)");
  ASSERT_TRUE(set.StartView(300000, 700000, 300500, 700500));
  double z;
  ASSERT_TRUE(set.gridZ(300100, 700150, z));
  EXPECT_NEAR(z, ramp(300100, 700150), 0.0005);
  {
    TliteDB plain;
    plain.setfile(file("plain.db"));
    plain.ExecSQL("CREATE TABLE t (a INTEGER)");
    // a table of datasets alone does not make a terrain database
    plain.ExecSQL("CREATE TABLE datasets (name TEXT, cellSize DOUBLE, count INTEGER, x1 DOUBLE, y1 DOUBLE, x2 DOUBLE, y2 DOUBLE)");
    plain.ExecSQL("INSERT INTO datasets VALUES ('t', 50, 0, 0, 0, 0, 0)");
  }
  EXPECT_FALSE(e.importTerrain(file("plain.db")));
  EXPECT_EQ(e.count(), 2);
  // names differing in case only are one name to the database: the import is numbered, and
  // a table of a numbered name that is no dataset is passed over too
  build("four.terDb", "Terrain50", {a});
  e.db->ExecSQL("CREATE TABLE `Terrain50 (2)` (a INTEGER)");
  e.db->gettables();
  EXPECT_TRUE(e.importTerrain(file("four.terDb")));
  ASSERT_EQ(e.count(), 3);
  EXPECT_EQ(e.getItem(2)->name, "Terrain50 (3)");
  EXPECT_EQ(e.getItem(2)->count, 1);
  e.Delete(2);
  e.db->deleteTable("Terrain50 (2)");
  // a set imported once under a numbered name goes on into another file whole
  {
    TterDbEdit other(file("five.terDb"));
    EXPECT_TRUE(other.importTerrain(file("one.terDb")));
    ASSERT_EQ(other.count(), 2);
    EXPECT_EQ(other.getItem(1)->name, "terrain50 (1)");
    EXPECT_EQ(other.getItem(1)->count, 1);
    EXPECT_EQ(other.db->GetRowCount("terrain50 (1)_index"), 1);
  }

  // a dataset whose index table cannot be copied is not listed, and leaves no tables behind
  build("three.terDb", "terrain50", {a});
  {
    TliteDB three;
    three.setfile(file("three.terDb"));
    ASSERT_TRUE(three.ExecSQL("DROP TABLE `terrain50_index`"));
  }
  e.db->suppressErrorMessages = true;
  EXPECT_TRUE(e.importTerrain(file("three.terDb")));
  e.db->suppressErrorMessages = false;
  EXPECT_EQ(e.count(), 2);
  EXPECT_FALSE(e.db->tableExists("terrain50 (2)"));
  EXPECT_FALSE(e.db->tableExists("terrain50 (2)_index"));
  EXPECT_EQ(e.db->GetRowCount("datasets"), 2);
}

TEST_F(TerEdit, ExportsAsDatabaseAndAsZippedTiles) {
  std::string a = writeAsc("a.asc", 4, 3, 300000, 700000, 2.5, ramp);
  std::string skipped = writeAsc("s.asc", 4, 3, 300000, 700000, 7, ramp);
  std::string b = writeAsc("b.asc", 4, 3, 300010, 700000, 2.5, ramp);
  TterDbEdit e(file("t.terDb"));
  e.showProgress = false;
  TStringList files;
  files.add(a);
  files.add(skipped);
  files.add(b);
  e.add("fine", files);
  ASSERT_TRUE(e.saveAs("fine", file("out.terDb"), 221));
  ASSERT_TRUE(validTerLite(file("out.terDb")));
  TterLite2 model(file("out.terDb"));
  model.StartView(300000, 700000, 300020, 700010);
  EXPECT_EQ(model.cellSize(), 2.5);
  TliteDB out;
  out.setfile(file("out.terDb"));
  EXPECT_EQ(out.getstr("SELECT group_concat(id) FROM fine_index"), "1,3");

  ASSERT_TRUE(e.saveAs("fine", file("out.zip"), 154));
  std::string zip;
  ASSERT_TRUE(readFileBytes(file("out.zip"), zip));
  EXPECT_EQ(zip.substr(0, 2), "PK");
  EXPECT_NE(zip.find("1.asc"), std::string::npos);
  EXPECT_NE(zip.find("3.asc"), std::string::npos);   // every stored tile, gaps in the ids included
  EXPECT_NE(zip.find("3.prj"), std::string::npos);   // each with its projection file
  EXPECT_EQ(zip.find("2.asc"), std::string::npos);
  EXPECT_FALSE(e.saveAs("missing", file("none.zip"), 154));
  EXPECT_FALSE(Tos::FileExists(file("none.zip")));

  // one tile written as an ASCII grid: fixed columns, CR LF, north row first, no data as -9999,
  // heights in metres to 2 decimals, the cell size exact, with the grid's projection file beside it
  TMemoryStream mem;
  int32_t mm[] = {1000, 2500, -999000, 4000, 5125, -6001};
  mem.write(mm, sizeof mm);
  ASSERT_TRUE(e.writeToFile(mem, 300000, 700000.25, 2.5, 3, 2, 154, file("one.asc")));
  std::string text;
  readFileBytes(file("one.asc"), text);
  EXPECT_EQ(text,
            "ncols         3\r\nnrows         2\r\nxllcenter     300000.000\r\nyllcenter     700000.250\r\n"
            "cellsize      2.5\r\nnodata_value  -9999\r\n4.00 5.12 -6.00\r\n1.00 2.50 -9999\r\n");
  // a whole cell size is written whole
  ASSERT_TRUE(e.writeToFile(mem, 300000, 700000, 2, 3, 2, 154, file("two.asc")));
  readFileBytes(file("two.asc"), text);
  EXPECT_NE(text.find("\r\ncellsize      2\r\n"), std::string::npos) << text;
  EXPECT_TRUE(Tos::FileExists(file("one.prj")));
  if (haveGdal()) {
    // GDAL reads the same heights, place and grid
    const std::string said = commandOutput(
        "/usr/bin/python3 -c \"import sys; from osgeo import gdal, osr; gdal.SetConfigOption('AAIGRID_DATATYPE', 'Float64'); "
        "d = gdal.Open(sys.argv[1]); "
        "r = osr.SpatialReference(); r.ImportFromEPSG(27700); "
        "print(bool(d.GetSpatialRef().IsSame(r)), d.GetGeoTransform()[0], d.GetGeoTransform()[3], "
        "d.GetRasterBand(1).ReadAsArray().flatten().tolist())\" '" + file("one.asc") + "' 2>&1");
    EXPECT_EQ(said, "True 299998.75 700004.0 [4.0, 5.12, -6.0, 1.0, 2.5, -9999.0]\n");
  }
  // and as a ".ter" file that reads back the same nodes
  ASSERT_TRUE(e.writeToFile(mem, 300000, 700000, 2.5, 3, 2, 11, file("one.ter")));
  Tgrid g;
  TTer ter;
  ASSERT_TRUE(ter.read(g, file("one.ter")));
  EXPECT_EQ(g.getItem(2, 0), -999);
  EXPECT_EQ(g.getItem(1, 1), 5.125);
  // exported tiles import again at the same place
  TStringList back;
  back.add(file("one.asc"));
  TterDbEdit e2(file("back.terDb"));
  e2.showProgress = false;
  e2.add("back", back);
  EXPECT_EQ(e2.getItem(0)->y1, 700000.25);
  EXPECT_EQ(e2.getItem(0)->x1, 300000);
  EXPECT_EQ(e2.getItem(0)->cellsize, 2.5);

  // index rows claiming more nodes than their blob holds write nothing, whatever the counts
  for (int format : {11, 154}) {
    EXPECT_FALSE(e.writeToFile(mem, 300000, 700000, 2.5, 1 << 30, 1, format, file("wide.x")));
    EXPECT_FALSE(e.writeToFile(mem, 300000, 700000, 2.5, 100000, 100000, format, file("big.x")));
    EXPECT_FALSE(Tos::FileExists(file("big.x")));
  }
  // the streaming writer itself takes any column count without dividing by zero
  TTerWrite none(file("none.ter"), 0, 5, 0, 0, 1);
  EXPECT_FALSE(none.ok());
}

TEST_F(TerEdit, AnExportThatCannotBeWrittenFailsAndLeavesTheOlderFile) {
  std::string a = writeAsc("a.asc", 4, 3, 300000, 700000, 2.5, ramp);
  TterDbEdit e(file("t.terDb"));
  e.showProgress = false;
  TStringList files;
  files.add(a);
  e.add("fine", files);
  const std::string older = "an older export";
  ASSERT_TRUE(writeFileAtomic(file("out.zip"), older));
  ASSERT_TRUE(writeFileAtomic(file("out.terDb"), older));
  auto unchanged = [&](const std::string& f) {
    std::string bytes;
    return readFileBytes(f, bytes) && bytes == older && !Tos::FileExists(f + ".part");
  };
  // tiles that cannot be written: the temporary folder's name is taken by a file
  const std::string temp = os->ftempfiledir;
  ASSERT_TRUE(writeFileAtomic(file("blocker"), "x"));
  os->ftempfiledir = file("blocker") + "/";
  for (int format : {11, 154}) {
    EXPECT_FALSE(e.saveAs("fine", file("out.zip"), format));
    EXPECT_TRUE(unchanged(file("out.zip")));
  }
  os->ftempfiledir = temp;
  // an archive or a database whose folder is missing
  for (int format : {11, 154, 221}) {
    EXPECT_FALSE(e.saveAs("fine", file("gone/out.zip"), format));
    EXPECT_FALSE(Tos::FileExists(file("gone/out.zip")));
  }
  // an unknown format touches nothing
  EXPECT_FALSE(e.saveAs("fine", file("out.terDb"), 3));
  EXPECT_TRUE(unchanged(file("out.terDb")));
  // a TER tile whose writes fail says so
  TMemoryStream mem;
  int32_t mm[] = {1000, 2500, 3000, 4000};
  mem.write(mm, sizeof mm);
  if (Tos::FileExists("/dev/full")) { EXPECT_FALSE(e.writeToFile(mem, 300000, 700000, 2.5, 2, 2, 11, "/dev/full")); }
  // and the export still works afterwards, replacing the older file whole
  ASSERT_TRUE(e.saveAs("fine", file("out.zip"), 154));
  EXPECT_FALSE(unchanged(file("out.zip")));
  ASSERT_TRUE(e.saveAs("fine", file("out.terDb"), 221));
  EXPECT_TRUE(validTerLite(file("out.terDb")));
  EXPECT_FALSE(Tos::FileExists(file("out.terDb.part")));
}

namespace {
// An ASCII grid made by GDAL: argv file, columns, rows, x size, y size, the no-data value
// ("none" for none), then the heights row by row from the north
const char* const makeAsc = R"(import sys
from osgeo import gdal
name, cols, rows, dx, dy, nodata = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
mem = gdal.GetDriverByName('MEM').Create('', cols, rows, 1, gdal.GDT_Float32)
mem.SetGeoTransform([410000, dx, 0, 300000 + rows * dy, 0, -dy])
b = mem.GetRasterBand(1)
if nodata != 'none': b.SetNoDataValue(float(nodata))
v = [float(x) for x in sys.argv[7:]]
import struct
b.WriteRaster(0, 0, cols, rows, struct.pack('%df' % len(v), *v))
gdal.GetDriverByName('AAIGrid').CreateCopy(name, mem)
)";
}  // namespace

// Only the file's own NODATA_value is no data: without one, -999 is a height like any other;
// GDAL's grids of two cell sizes (dx, dy) are refused with a message and leave no dataset.
TEST_F(TerrainTest, asciiGridsFromGdalKeepTheirHeightsAndRefuseCellsOfTwoSizes) {
  if (!haveGdal()) GTEST_SKIP() << "python3-gdal is not installed";
  writeFileAtomic(file("make.py"), makeAsc);
  auto asc = [&](const std::string& name, const std::string& args) {
    commandOutput("/usr/bin/python3 '" + file("make.py") + "' '" + file(name) + "' " + args + " 2>&1");
    EXPECT_TRUE(fileExists(file(name))) << name;
    return file(name);
  };
  struct Case {
    const char* name;
    const char* args;
    std::vector<double> row1, row0;   // as read; -999 is no height
  };
  const std::vector<Case> cases = {
      {"plain.asc", "3 2 5 5 none -999 12.5 -999 4 5 6", {-999.001, 12.5, -999.001}, {4, 5, 6}},
      {"nodata.asc", "3 2 5 5 -9999 -999 12.5 -9999 4 -9999 6", {-999.001, 12.5, -999}, {4, -999, 6}},
      {"nodata999.asc", "3 2 5 5 -999 -999 12.5 7 4 5 6", {-999, 12.5, 7}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = asc(c.name, c.args);
    TArcGrid arc;
    Tgrid g;
    ASSERT_TRUE(arc.read(g, f)) << arc.why;
    ASSERT_EQ(g.cols(), 3u);
    ASSERT_EQ(g.rows(), 2u);
    EXPECT_DOUBLE_EQ(g.minx(), 410002.5);
    EXPECT_DOUBLE_EQ(g.cellsize(), 5);
    for (uint32_t col = 0; col < 3; ++col) {
      EXPECT_NEAR(g.getItem(col, 1), c.row1[col], 1e-9) << col;
      EXPECT_NEAR(g.getItem(col, 0), c.row0[col], 1e-9) << col;
    }
  }
  // the real -999 height reaches the terrain database as a height, 1 mm below the mark
  ASSERT_EQ(build("plain.terDb", "plain", {file("plain.asc")}), 0);
  {
    TliteDB db;
    db.setfile(file("plain.terDb"));
    EXPECT_EQ(db.getstr("SELECT length(`tile`) FROM `plain`"), "24");
    // node (0, 1), the north-west corner: -999001 mm, little-endian
    EXPECT_EQ(db.getstr("SELECT hex(substr(`tile`, 13, 4)) FROM `plain`"), "A7C1F0FF");
  }
  EXPECT_TRUE(boxes.empty());

  // GDAL writes dx and dy for cells of two sizes: refused by name, and no dataset is left
  const std::string twoSizes = asc("dxdy.asc", "3 2 2 3 none 1 2 3 4 5 6");
  std::string text;
  ASSERT_TRUE(readFileBytes(twoSizes, text));
  ASSERT_NE(text.find("dx"), std::string::npos) << text;
  TArcGrid arc;
  Tgrid g;
  EXPECT_FALSE(arc.read(g, twoSizes));
  EXPECT_NE(arc.why.find("its cells are 2 by 3 (dx, dy)"), std::string::npos) << arc.why;
  EXPECT_EQ(build("two.terDb", "two", {twoSizes}), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("the dataset two is not made"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("dxdy.asc: its cells are 2 by 3"), std::string::npos) << boxes[0];
  {
    TliteDB db;
    db.setfile(file("two.terDb"));
    EXPECT_EQ(db.getstr("SELECT count(*) FROM sqlite_master WHERE name LIKE 'two%'"), "0");
    EXPECT_EQ(db.getstr("SELECT count(*) FROM `datasets`"), "0");
  }
}

// A folder's tiles of the given extension make a dataset, and clearing the custom sets keeps
// the national one alone.
TEST_F(TerEdit, AFolderOfTilesAndClearingTheCustomSets) {
  std::filesystem::create_directories(file("tiles"));
  writeAsc("tiles/a.asc", 11, 11, 300000, 700000, 10, ramp);
  writeAsc("tiles/b.asc", 11, 11, 300100, 700000, 10, ramp);
  Tos::WriteTextFile(file("tiles/notes.txt"), "not a tile");
  TterDbEdit e(file("t.terDb"));
  e.showProgress = false;
  ASSERT_EQ(e.add("terrain50", file("tiles"), "asc"), 0);
  EXPECT_EQ(e.getItem(0)->count, 2);
  EXPECT_EQ(e.db->getstr("SELECT maxx FROM datasets WHERE name = 'terrain50'"), "300200.0");
  EXPECT_EQ(e.add("none", file("no such folder"), "asc"), -1);
  ASSERT_EQ(e.add("mine", file("tiles"), "asc"), 1);
  ASSERT_EQ(e.add("more", file("tiles"), "asc"), 2);
  e.deleteCustomSets();
  ASSERT_EQ(e.count(), 1);
  EXPECT_EQ(e.getItem(0)->name, "terrain50");
  EXPECT_FALSE(e.db->tableExists("mine"));
  EXPECT_FALSE(e.db->tableExists("more_index"));
  EXPECT_TRUE(e.db->tableExists("terrain50"));
  EXPECT_EQ(e.db->getstr("SELECT count(*) FROM datasets"), "1");
}
