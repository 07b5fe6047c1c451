// GeoPackage reading: geometry blobs of every dimension through the checked decoder, damaged
// blobs, and files made by GDAL; blobs the program encodes checked by GDAL's validator.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "vector/r_GeoPackage.h"
#include "vector/r_draDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- blobs by hand
struct Blob {
  std::string b;
  // The appending methods return the blob itself, so that a test can write a geometry as one chain
  // in byte order.
  Blob& u8(uint8_t v) {
    b += static_cast<char>(v);
    return *this;
  }
  // The bytes are copied as they lie in memory. The tests mark their blobs as little-endian, which
  // holds on a little-endian machine.
  Blob& u32(uint32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  Blob& f64(double v) {
    b.append(reinterpret_cast<const char*>(&v), 8);
    return *this;
  }
  // Writes the magic, version 0, the flags, the reference system 27700 and an envelope of zeros.
  // Bit 0 of the flags means little-endian and bits 1 to 3 hold the envelope code: 1 stands for
  // four doubles, 2 and 3 for six, 4 for eight. The count is passed apart from the flags, so a
  // test can make the two disagree.
  Blob& header(uint8_t flags, int envelopeDoubles) {
    b += "GP";
    u8(0).u8(flags).u32(27700);
    for (int i = 0; i < envelopeDoubles; ++i) f64(0);
    return *this;
  }
  // The pointer is into the string, so it holds until the next append.
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(b.data()); }
  int64_t size() const { return static_cast<int64_t>(b.size()); }
};

// Returns the object type found, or 0 when the blob is refused; the error text is dropped. Single
// geometries arrive in parts, multipolygons in polys.
int32_t decode(const Blob& blob, TpolyXyValues& parts, TpolyPolyXYvalues& polys) {
  std::string error;
  return decodeGeometry(blob.data(), blob.size(), parts, polys, error);
}

TEST(GpkgBlobs, zAndMOrdinatesAreReadPastInEveryForm) {
  // a ring of four vertices with extra ordinates 100 + i
  auto ring = [](Blob& b, int dims) {
    const double xy[4][2] = {{0, 0}, {0, 5}, {5, 5}, {0, 0}};
    b.u32(4);
    for (int i = 0; i < 4; ++i) {
      b.f64(xy[i][0]).f64(xy[i][1]);
      // If a reader took these for x and y, the following vertices would shift and the comparison
      // with the plain ring would fail.
      for (int d = 2; d < dims; ++d) b.f64(100 + i);
    }
  };
  struct Case {
    uint32_t polygonType, multiType;
    int dims;
  };
  // The same geometry is written in two numberings: the ISO one adds 1000 for z, 2000 for m and
  // 3000 for both, the other sets the top bit for z and the next one for m. The last case has no
  // extra ordinates.
  const std::vector<Case> cases = {{1003, 1006, 3}, {2003, 2006, 3}, {3003, 3006, 4},
                                   {0x80000003u, 0x80000006u, 3}, {0x40000003u, 0x40000006u, 3},
                                   {0xC0000003u, 0xC0000006u, 4}, {3, 6, 2}};
  for (const Case& c : cases) {
    Blob p;
    // Flags 0x03 are envelope code 1, four doubles, with the little-endian bit. Then come the byte
    // order mark, the type and a count of one ring.
    p.header(0x03, 4).u8(1).u32(c.polygonType).u32(1);
    ring(p, c.dims);
    TpolyXyValues parts;
    TpolyPolyXYvalues polys;
    ASSERT_EQ(decode(p, parts, polys), obPolygon) << c.polygonType;
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], (Txyvalues{{0, 0}, {0, 5}, {5, 5}, {0, 0}}));

    Blob m;
    // 0x08 is envelope code 4 with eight doubles and 0x04 is code 2 with six. The decoder has to
    // pass over the right number of bytes, or it would look for the geometry in the wrong place.
    m.header(0x01 | (c.dims == 4 ? 0x08 : 0x04), c.dims == 4 ? 8 : 6).u8(1).u32(c.multiType).u32(2);
    for (int e = 0; e < 2; ++e) {
      // An element of a multi-geometry repeats the byte order mark and its own type before its
      // rings.
      m.u8(1).u32(c.polygonType).u32(1);
      ring(m, c.dims);
    }
    ASSERT_EQ(decode(m, parts, polys), obMultipolygon) << c.multiType;
    ASSERT_EQ(polys.size(), 2u);
    // Second polygon, first ring, third vertex: it is right only if the whole first element was
    // read to its exact end.
    EXPECT_EQ(polys[1][0][2].x, 5.0);

    Blob pt;
    // In all the numberings used here the point type is the polygon type less 2: 1003 gives 1001
    // and 0x80000003 gives 0x80000001.
    pt.header(0x01, 0).u8(1).u32(c.polygonType - 2).f64(3).f64(4);
    for (int d = 2; d < c.dims; ++d) pt.f64(9);
    ASSERT_EQ(decode(pt, parts, polys), obPoint);
    EXPECT_EQ(parts[0][0].y, 4.0);
  }
}

TEST(GpkgBlobs, damagedBlobsGiveNoGeometry) {
  struct Case {
    std::string why;
    Blob blob;
  };
  std::vector<Case> cases;
  cases.push_back({"wrong magic", Blob{}.header(0x01, 0).u8(1).u32(1).f64(1).f64(2)});
  // The blob is well formed until its first letter is overwritten, so the magic alone is the
  // reason for refusal.
  cases.back().blob.b[0] = 'X';
  // The code is shifted past the byte order bit. The standard gives 5, 6 and 7 no envelope size,
  // so the start of the geometry cannot be known, even though a complete point follows.
  for (uint8_t code : {5, 6, 7})
    cases.push_back({"envelope code " + std::to_string(code),
                     Blob{}.header(static_cast<uint8_t>(0x01 | (code << 1)), 0).u8(1).u32(1).f64(1).f64(2)});
  // A point with z needs three doubles and two are there.
  cases.push_back({"z ordinates cut short", Blob{}.header(0x01, 0).u8(1).u32(1001).f64(1).f64(2)});
  // The blob ends right after a count of 0x10000000 rings, so the count has to be held against the
  // bytes that remain.
  cases.push_back({"ring count past the end", Blob{}.header(0x03, 4).u8(1).u32(3).u32(0x10000000)});
  // Three vertices with z take nine doubles; three are there.
  cases.push_back({"vertex count past the end", Blob{}.header(0x03, 4).u8(1).u32(1002).u32(3).f64(0).f64(0).f64(0)});
  // Flags 0x09 are envelope code 4, which promises eight doubles, but two follow.
  cases.push_back({"envelope past the end", Blob{}.header(0x09, 2)});
  // Both entry points have to refuse the same blobs: the decoder that reports the type found and
  // the one that is told which type to expect.
  for (const Case& c : cases) {
    TpolyXyValues parts;
    TpolyPolyXYvalues polys;
    EXPECT_EQ(decode(c.blob, parts, polys), 0) << c.why;
    EXPECT_TRUE(parts.empty());
    TpolyXyValues p2;
    EXPECT_FALSE(decodeGeom(obPolygon, p2, c.blob.data(), c.blob.size())) << c.why;
  }
  // a line blob is one part for each line type, from a pointer or a memory stream
  Blob line;
  line.header(0x03, 4).u8(1).u32(2).u32(3).f64(0).f64(0).f64(5).f64(5).f64(9).f64(1);
  // The stream is passed on as the write left it and used for all three types, with no rewinding
  // in between.
  TMemoryStream stream;
  stream.write(line.data(), line.size());
  for (int32_t type : {int32_t(obLine), 200, 201}) {
    TpolyXyValues got, viaStream;
    EXPECT_TRUE(decodeGeom(type, got, line.data(), line.size())) << type;
    EXPECT_EQ(got, (TpolyXyValues{{{0, 0}, {5, 5}, {9, 1}}})) << type;
    EXPECT_TRUE(decodeGeom(type, viaStream, stream)) << type;
    EXPECT_EQ(viaStream, got) << type;
  }
  // rings of three vertices are dropped, and a polygon of such rings gives nothing
  Blob tri;
  // A closed ring needs four vertices, the last equal to the first. This one goes out to a single
  // point and back.
  tri.header(0x03, 4).u8(1).u32(3).u32(1).u32(3).f64(0).f64(0).f64(1).f64(1).f64(0).f64(0);
  TpolyXyValues parts;
  EXPECT_FALSE(decodeGeom(obPolygon, parts, tri.data(), tri.size()));
}

// ---- files made by GDAL

// one line per object as this program's reader takes a layer apart, with one field's value:
// every element of a multi-geometry is an object of its own
const char* const dumpScript = R"(import sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1]); l = ds.GetLayerByName(sys.argv[2])
def fmt(pts): return ' '.join('%.6f,%.6f' % (p[0], p[1]) for p in pts)
def emit(g, name):
    t = ogr.GT_Flatten(g.GetGeometryType())
    if g.IsEmpty(): return
    if t == ogr.wkbPoint: print('%s|%s' % (name, fmt([g.GetPoint_2D(0)])))
    elif t == ogr.wkbLineString: print('%s|%s' % (name, fmt(g.GetPoints())))
    elif t == ogr.wkbPolygon: print('%s|%s' % (name, ';'.join(fmt(g.GetGeometryRef(i).GetPoints()) for i in range(g.GetGeometryCount()))))
    else:
        for i in range(g.GetGeometryCount()): emit(g.GetGeometryRef(i), name)
for f in l:
    g = f.GetGeometryRef()
    if g is not None: emit(g, f.GetFieldAsString(sys.argv[3]))
)";

// Splits at line feeds and drops empty lines; a last line without a line feed counts too. Sorting
// takes the order of the rows out of the comparison.
std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    if (end > from) out.push_back(text.substr(from, end - from));
    // Steps over the line feed. After a last line without one this passes the end of the text,
    // which ends the loop.
    from = end + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Builds the lines that the script above prints, from objects already read: value, bar, vertices
// parted by spaces, rings by semicolons. A line from (1,1) to (2,2) named n1 gives
// "n1|1.000000,1.000000 2.000000,2.000000". The number format has to stay the same in both, as the
// lines are compared as text.
std::vector<std::string> ours(TgobArray& g, const std::string& field) {
  std::vector<std::string> out;
  char b[80];
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob& o = *g.getItem(i);
    std::string s = o.getdata(field) + "|";
    for (size_t p = 0; p < o.xy.size(); ++p) {
      if (p) s += ";";
      for (size_t k = 0; k < o.xy[p].size(); ++k) {
        std::snprintf(b, sizeof b, "%s%.6f,%.6f", k ? " " : "", o.xy[p][k].x, o.xy[p][k].y);
        s += b;
      }
    }
    out.push_back(s);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A GeoPackage made statement by statement whose layer table has its columns in an order of
// its own (the geometry second, the feature id third) and the program's metadata at version
// 1.5 without bound columns: attribute columns are known by name, not position, the "qv_"
// columns are applied, and from version 1 on an object's bounds are those columns' alone.
TEST(GpkgByHand, columnsAreKnownByNameAndTheMetadataVersionDecidesTheBounds) {
  TempFolder tmp;
  const std::string file = tmp.file("hand.gpkg");
  Blob square;
  square.header(0x01, 0).u8(1).u32(3).u32(1).u32(5);
  // Naming std::pair once fixes the element type of the list; the other braces are converted to
  // it.
  for (auto [x, y] : {std::pair{2.0, 3.0}, {2.0, 9.0}, {8.0, 9.0}, {8.0, 3.0}, {2.0, 3.0}}) square.f64(x).f64(y);
  std::string hex;
  char b[3];
  // SQLite takes a blob as hex digits in X'...'. The byte is read as unsigned, since a negative
  // char would be widened to FFFFFF.. and its first digits cut off by the small buffer. The comma
  // keeps both steps in the loop body.
  for (unsigned char c : square.b) std::snprintf(b, sizeof b, "%02X", c), hex += b;
  {
    // The block ends the writing database object before the reader opens the file.
    TliteDB d;
    d.setfile(file);
    ASSERT_TRUE(d.valid());
    // The number is 0x47504B47, the letters GPKG, by which a file declares itself a GeoPackage.
    d.RawExecSQL("PRAGMA application_id = 1196444487");
    d.RawExecSQL("CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT, geometry_type_name TEXT, "
                 "srs_id INTEGER, z INTEGER, m INTEGER)");
    d.RawExecSQL("CREATE TABLE gpkg_contents (table_name TEXT, data_type TEXT, min_x REAL, min_y REAL, max_x REAL, max_y REAL)");
    d.RawExecSQL("CREATE TABLE Tarnwick_metadata (key TEXT, value TEXT)");
    d.RawExecSQL("INSERT INTO Tarnwick_metadata VALUES ('version', '1.5'), ('data sets', '0')");
    d.RawExecSQL("CREATE TABLE woods (name TEXT, geom BLOB, fid INTEGER PRIMARY KEY, qv_caption TEXT, note TEXT)");
    d.RawExecSQL("INSERT INTO gpkg_geometry_columns VALUES ('woods', 'geom', 'POLYGON', 27700, 0, 0)");
    d.RawExecSQL("INSERT INTO gpkg_contents VALUES ('woods', 'features', 0, 0, 10, 10)");
    d.RawExecSQL("INSERT INTO woods VALUES ('oak', X'" + hex + "', 1, 'Oak wood', 'thin')");
    // a layer whose name holds a quote still has its box read
    d.RawExecSQL("CREATE TABLE `o'hare` (fid INTEGER PRIMARY KEY, geom BLOB)");
    // Inside an SQL string the quote is doubled, so the stored name is o'hare.
    d.RawExecSQL("INSERT INTO gpkg_geometry_columns VALUES ('o''hare', 'geom', 'POLYGON', 27700, 0, 0)");
    d.RawExecSQL("INSERT INTO gpkg_contents VALUES ('o''hare', 'features', 20, 30, 40, 50)");
  }
  TreadGpKg r;
  r.setname(file);
  ASSERT_TRUE(r.valid());
  ASSERT_NE(r.getTable(1), nullptr);
  // Taken from the gpkg_contents row of o'hare: min_x is 20 and max_y is 50.
  EXPECT_EQ(std::vector<double>({r.getTable(1)->x1, r.getTable(1)->y2}), std::vector<double>({20, 50}));
  EXPECT_EQ(r.fversion, 1.5);
  // The file stores 0 under 'data sets', and the reader gives 1.
  EXPECT_EQ(r.fdatasets, 1);
  TtableRec& t = *r.getTable(0);
  // Five columns leave two attributes: the geometry, the primary key and the "qv_" column are kept
  // out of the list.
  ASSERT_EQ(t.columns->getcount(), 2);
  EXPECT_EQ(t.columns->getitem(0)->name, "name");
  EXPECT_EQ(t.columns->getitem(1)->name, "note");
  ASSERT_TRUE(t.qvColumns);
  EXPECT_EQ(t.qvColumns->getitem(0)->name, "qv_caption");
  TgobArray all;
  ASSERT_TRUE(r.read(all));
  ASSERT_EQ(all.getcount(), 1);
  Tgob& g = *all.getItem(0);
  EXPECT_EQ(g.getdata("name"), "oak");
  EXPECT_EQ(g.getdata("note"), "thin");
  EXPECT_EQ(g.fcaption, "Oak wood");
  // The square runs from (2,3) to (8,9), yet the bounds stay 0: the reader does not fall back on
  // the geometry.
  EXPECT_EQ(std::vector<double>({g.x1, g.y1, g.x2, g.y2}), std::vector<double>({0, 0, 0, 0}));
  // the tables chosen for a sequential read give the caller's columns; the rows come from
  // every table of a wanted type
  Tcolumns cols;
  Tgob o;
  // Table 1 has no attribute columns and no rows, so the caller's list stays empty while the one
  // object still comes from table 0.
  r.startRead(std::set<int32_t>{1}, &cols);
  EXPECT_EQ(cols.getcount(), 0);
  ASSERT_TRUE(r.getNext(o));
  EXPECT_EQ(o.fcaption, "Oak wood");
  EXPECT_EQ(std::vector<double>({o.x1, o.y1, o.x2, o.y2}), std::vector<double>({0, 0, 0, 0}));
  EXPECT_FALSE(r.getNext(o));
  r.startRead(std::set<int32_t>{0}, &cols);
  EXPECT_EQ(cols.getcount(), 2);
  ASSERT_TRUE(r.getNext(o));
  EXPECT_EQ(o.fcaption, "Oak wood");
  EXPECT_FALSE(r.getNext(o));

  // a feature with a vertex no map can place is refused and named; the others load
  Blob bad;
  bad.header(0x01, 0).u8(1).u32(3).u32(1).u32(4);
  // The NaN is in the second vertex, with sound vertices on both sides, so checking the ends of
  // the ring would not find it.
  for (auto [x, y] : {std::pair{2.0, 3.0}, {std::nan(""), 9.0}, {8.0, 9.0}, {2.0, 3.0}}) bad.f64(x).f64(y);
  std::string badHex;
  for (unsigned char c : bad.b) std::snprintf(b, sizeof b, "%02X", c), badHex += b;
  {
    TliteDB d;
    d.setfile(file);
    d.RawExecSQL("INSERT INTO woods VALUES ('ash', X'" + badHex + "', 2, 'Ash wood', '')");
  }
  TgobArray layer;
  int32_t srs = 0;
  TreadGpKg one;
  // readLayer takes the file and the layer itself, so a fresh reader needs no setname first.
  ASSERT_TRUE(one.readLayer(layer, srs, file, "woods"));
  EXPECT_EQ(layer.getcount(), 1);
  EXPECT_EQ(one.nonFiniteLeftOut, 1);
  // The refused feature is named by its fid as text; 'ash' was stored with fid 2.
  EXPECT_EQ(one.firstNonFinite, "2");

  // a multipolygon row of three polygons and a triangle gives three polygon objects with the
  // row's values; the triangle, whose only ring is too short, gives none
  Blob multi;
  multi.header(0x01, 0).u8(1).u32(6).u32(4);
  for (double at : {0.0, 20.0, 40.0}) {
    multi.u8(1).u32(3).u32(1).u32(5);
    // Three squares 5 wide start at x = 0, 20 and 40. They do not touch, so a wrong split would
    // show in the bounds.
    for (auto [x, y] : {std::pair{at, 0.0}, {at, 5.0}, {at + 5, 5.0}, {at + 5, 0.0}, {at, 0.0}}) multi.f64(x).f64(y);
  }
  // The fourth element is counted in the header and must be read past, although it yields no
  // object.
  multi.u8(1).u32(3).u32(1).u32(3).f64(90).f64(0).f64(90).f64(5).f64(90).f64(0);
  std::string multiHex;
  for (unsigned char c : multi.b) std::snprintf(b, sizeof b, "%02X", c), multiHex += b;
  {
    TliteDB d;
    d.setfile(file);
    d.RawExecSQL("CREATE TABLE plots (fid INTEGER PRIMARY KEY, geom BLOB, kind TEXT)");
    // The layer has no row in gpkg_contents; its entry here is enough for readLayer to find it.
    d.RawExecSQL("INSERT INTO gpkg_geometry_columns VALUES ('plots', 'geom', 'MULTIPOLYGON', 27700, 0, 0)");
    d.RawExecSQL("INSERT INTO plots VALUES (7, X'" + multiHex + "', 'heath')");
  }
  TgobArray plots;
  ASSERT_TRUE(TreadGpKg().readLayer(plots, srs, file, "plots"));
  ASSERT_EQ(plots.getcount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(plots[i]->obType(), obPolygon);
    EXPECT_EQ(plots[i]->getdata("kind"), "heath");
    // Bounds follow the vertices here, 0 to 5, 20 to 25 and 40 to 45, unlike those that read gave
    // for the woods.
    EXPECT_EQ(plots[i]->x1, 20.0 * i);
    EXPECT_EQ(plots[i]->x2, 20.0 * i + 5);
  }
}

class GpkgGdal : public ::testing::Test {
protected:
  // Skipping in SetUp keeps the test body from running, so the tests can count on the tools and on
  // dump.py.
  void SetUp() override {
    if (!haveGdal()) GTEST_SKIP() << "ogrinfo, ogr2ogr and python3-gdal are not installed: GDAL interoperability not checked";
    writeFileAtomic(tmp.file("dump.py"), dumpScript);
  }
  // Has GDAL make a layer from a CSV file of WKT geometries, whose rows get the names n0, n1 and
  // so on. The first call for a path creates the GeoPackage; later ones find the file and add to
  // it. It returns nothing because ASSERT needs a void function, and a failed ASSERT leaves this
  // helper but not the test that called it.
  void layer(const std::string& gpkg, const std::string& name, const std::string& type,
             const std::vector<std::string>& wkt, const std::string& options) {
    std::string csv = "WKT,NAME\n";
    // WKT has commas of its own, so it stands in quotes to remain one CSV field.
    for (size_t i = 0; i < wkt.size(); ++i) csv += "\"" + wkt[i] + "\",n" + std::to_string(i) + "\n";
    writeFileAtomic(tmp.file("in.csv"), csv);
    // The layer name is in double quotes for the shell, so that a name such as o'brien plots can
    // hold a single quote. KEEP_GEOM_COLUMNS=NO keeps the WKT from also becoming an attribute.
    std::string out = commandOutput("ogr2ogr -f GPKG " + std::string(fileExists(gpkg) ? "-update " : "") + "-nlt " + type +
                          " -a_srs EPSG:27700 " + options + " -nln \"" + name + "\" '" + gpkg + "' '" +
                          tmp.file("in.csv") + "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2>&1");
    ASSERT_TRUE(fileExists(gpkg)) << out;
  }
  // Error output is merged into the lines, so when the script fails its message shows up in the
  // comparison.
  std::vector<std::string> gdal(const std::string& gpkg, const std::string& layerName) {
    return sortedLines(commandOutput("/usr/bin/python3 '" + tmp.file("dump.py") + "' '" + gpkg + "' \"" + layerName +
                           "\" NAME 2>&1"));
  }
  TempFolder tmp;
};

TEST_F(GpkgGdal, layersGdalWritesReadWithGdalsGeometriesAndValues) {
  const std::string gpkg = tmp.file("set.gpkg");
  layer(gpkg, "roads", "LINESTRING", {"LINESTRING (0 0,10 10,20 5)", "LINESTRING (1 1,2 2)"}, "");
  layer(gpkg, "woods", "POLYGONZ",
        {"POLYGON Z ((0 0 1,0 100 2,100 100 3,100 0 4,0 0 1),(10 10 0,90 10 0,90 90 0,10 90 0,10 10 0))",
         "POLYGON Z ((200 0 5,200 10 5,210 10 5,200 0 5))"},
        "-lco SPATIAL_INDEX=NO");
  // The empty polygon makes a row without an object. With the column named shape, the reader has
  // to take the name of the geometry column from the file.
  layer(gpkg, "o'brien plots", "MULTIPOLYGON",
        {"MULTIPOLYGON (((0 0,0 1,1 1,1 0,0 0)),((5 5,5 6,6 6,6 5,5 5)),((8 8,8 9,9 9,9 8,8 8)))", "POLYGON EMPTY"},
        "-lco GEOMETRY_NAME=shape");
  // The type asks for z and m together; the 5 and 6 must not reach the object.
  layer(gpkg, "Text labels", "POINTZM", {"POINT ZM (3 4 5 6)"}, "");

  TStringList names;
  ASSERT_TRUE(gpkgLayers(gpkg, names));
  ASSERT_EQ(names.count(), 4);
  EXPECT_EQ(names[0], "roads");
  EXPECT_EQ(names[2], "o'brien plots");
  TStringList untouched;
  // An entry put in beforehand shows that a failed call leaves the caller's list as it was.
  untouched.add("keep");
  EXPECT_FALSE(gpkgLayers(tmp.file("missing.gpkg"), untouched));
  EXPECT_EQ(untouched.count(), 1);

  // One reader serves all layers in turn, so nothing of one layer may carry over to the next.
  TreadGpKg r;
  for (int i = 0; i < names.count(); ++i) {
    TgobArray g;
    int32_t srs = 0;
    ASSERT_TRUE(r.readLayer(g, srs, gpkg, names[i])) << names[i];
    EXPECT_EQ(srs, 27700);
    EXPECT_EQ(ours(g, "NAME"), gdal(gpkg, names[i])) << names[i];
    EXPECT_LT(g.columns().indexOf(std::string("fid")), 0) << "the feature id is the object's id";
    if (i == 2) {
      EXPECT_EQ(g.getcount(), 3) << "a multipolygon of three gives three objects";
    }
    if (i == 3) {
      // The layer holds a point, yet its object is read as text.
      EXPECT_EQ(g[0]->obType(), obText);
    }
  }

  r.setname(gpkg);
  ASSERT_TRUE(r.valid());
  EXPECT_EQ(r.TableCount(), 4);
  // Rows, not objects: 2 + 2 + 2 + 1 = 7, with the empty polygon counted. The objects number 2 + 2
  // + 3 + 1 = 8, as the multipolygon row gives three and the empty row none.
  EXPECT_EQ(r.RecordCound(), 7u);
  EXPECT_TRUE(r.getTable(0)->hasRtree);
  EXPECT_FALSE(r.getTable(1)->hasRtree);
  EXPECT_FALSE(r.getTable(2)->hasRtree) << "an index is looked for under the column name geom, not shape";
  // GDAL writes no metadata of the program, and the version then reads as 0.
  EXPECT_EQ(r.fversion, 0.0);
  TgobArray all;
  // The box spans x from 150 to 205. The triangle from 200 to 210 lies partly outside and is still
  // taken; the other shapes end at x = 100 or before.
  ASSERT_TRUE(r.read(all, 150, -10, 205, 20));
  ASSERT_EQ(all.getcount(), 1) << "the box chooses, with and without an R-tree";
  EXPECT_EQ(all[0]->getdata("NAME"), "n1");
  TgobArray everything;
  ASSERT_TRUE(r.read(everything));
  EXPECT_EQ(everything.getcount(), 8);

  Tcolumns cols;
  r.startRead(&cols);
  Tgob g;
  int n = 0;
  while (r.getNext(g)) ++n;
  EXPECT_EQ(n, 8);
  EXPECT_GE(cols.indexOf(std::string("NAME")), 0);
  // by a box and object types: only the small triangle of "woods" meets the box
  r.startRead(150, -10, 205, 20, std::set<int32_t>{obPolygon}, &cols);
  ASSERT_TRUE(r.getNext(g));
  EXPECT_EQ(g.obType(), obPolygon);
  ASSERT_EQ(g.xy.size(), 1u);
  EXPECT_EQ(g.xy[0], (Txyvalues{{200, 0}, {200, 10}, {210, 10}, {200, 0}}));
  EXPECT_FALSE(r.getNext(g));
  // The same box with another type: the roads end at x = 20, so the type filter leaves nothing.
  r.startRead(150, -10, 205, 20, std::set<int32_t>{obLine}, &cols);
  EXPECT_FALSE(r.getNext(g));
  // geometries alone, table by table: the first rows are the roads' lines
  r.startRead(nullptr);
  ASSERT_TRUE(r.getNext());
  // getNext without an object leaves the vertices in the reader's own xy, where the next step
  // replaces them.
  EXPECT_EQ(r.xy, (TpolyXyValues{{{0, 0}, {10, 10}, {20, 5}}}));
  ASSERT_TRUE(r.getNext());
  EXPECT_EQ(r.xy, (TpolyXyValues{{{1, 1}, {2, 2}}}));
  // Starts at 2 for the two roads already read; two woods, one plot row and one label bring it to
  // 6.
  int steps = 2;
  while (r.getNext()) ++steps;
  EXPECT_EQ(steps, 6) << "one step per row with a geometry: the multipolygon is one, the empty one none";
  // tables by name and their reference systems
  ASSERT_NE(r.findTable("woods"), nullptr);
  EXPECT_EQ(r.findTable("woods"), r.getTable(1));
  // names are looked up as the list of tables holds them, without regard to case, as SQLite
  // names its tables
  EXPECT_EQ(r.findTable("Woods"), r.getTable(1));
  EXPECT_EQ(r.findTable("nowhere"), nullptr);
  EXPECT_EQ(r.getEpsg(1), 27700);
  // An index past the four tables gives 0 and no failure.
  EXPECT_EQ(r.getEpsg(9), 0);

  writeFileAtomic(tmp.file("not.gpkg"), "plain text");
  // The reader had a valid file open before, so setname must also take that state back.
  r.setname(tmp.file("not.gpkg"));
  EXPECT_FALSE(r.valid());
}

TEST_F(GpkgGdal, blobsTheProgramEncodesPassGdalsValidator) {
  const std::string gpkg = tmp.file("ours.gpkg");
  struct Layer {
    std::string name, type;
    int32_t obType;
    // One entry per object, and in it one list of vertices per ring: the first wood has a hole,
    // the second is a bare triangle.
    std::vector<TpolyXyValues> objects;
  };
  const std::vector<Layer> layers = {
      {"woods", "POLYGON", obPolygon,
       {{{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}, {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}}},
        {{{200, 0}, {200, 10}, {210, 10}, {200, 0}}}}},
      {"roads", "LINESTRING", obLine, {{{{0, 0}, {10, 10}, {20, 5}}}}},
      {"trees", "POINT", obPoint, {{{{400000.5, 200000.25}}}, {{{1, 2}}}}},
  };
  // GDAL creates the tables from one placeholder geometry each, so the schema is GDAL's and the
  // validator's verdict turns on the blobs put in later.
  for (const Layer& l : layers)
    layer(gpkg, l.name, l.type, {l.type == "POINT" ? "POINT (0 0)" : l.type == "LINESTRING" ? "LINESTRING (0 0,1 1)" : "POLYGON ((0 0,0 1,1 1,0 0))"},
          "-lco SPATIAL_INDEX=NO");
  {
    TliteDB db;
    db.setfile(gpkg);
    ASSERT_TRUE(db.valid());
    for (const Layer& l : layers) {
      // Removes the placeholder, leaving the program's own rows.
      ASSERT_TRUE(db.ExecSQL("DELETE FROM " + quoteName(l.name)));
      // Prepared once for the layer and run again for its objects.
      TboundStatement insert(db, "INSERT INTO " + quoteName(l.name) + " (`geom`, `NAME`) VALUES (?, ?)");
      for (size_t i = 0; i < l.objects.size(); ++i) {
        TMemoryStream mem;
        // The reference system in the blob has to equal the one the layer was made with, 27700.
        loadmem(l.obType, l.objects[i], mem, 27700);
        // The statement is given the address of the stream, which therefore has to live until run
        // returns.
        ASSERT_TRUE(insert.run({&mem, std::string("o") + std::to_string(i)}));
      }
    }
  }
  // The shell prints the validator's exit status after its report, so the text alone tells whether
  // it passed.
  const std::string report = commandOutput("/usr/bin/python3 /usr/lib/python3/dist-packages/osgeo_utils/samples/validate_gpkg.py '" +
                                 gpkg + "' 2>&1; echo rc=$?");
  EXPECT_NE(report.find("rc=0"), std::string::npos) << report;
  for (const Layer& l : layers) {
    std::vector<std::string> want;
    TgobArray mine;
    for (size_t i = 0; i < l.objects.size(); ++i) {
      int at = mine.add(l.obType, l.objects[i]);
      mine[at]->setdata("NAME", "");
    }
    mine.addColumn("NAME", "", ftString);
    // The names are set once the column exists, and they repeat the o0, o1 stored by the insert
    // above.
    for (int i = 0; i < mine.getcount(); ++i) mine[i]->setcol(0, "o" + std::to_string(i));
    // GDAL reads the blobs first and the program's reader after it. An error made alike in
    // encoding and decoding would pass the second comparison but not this one.
    EXPECT_EQ(gdal(gpkg, l.name), ours(mine, "NAME")) << l.name;
    TgobArray back;
    int32_t srs = 0;
    ASSERT_TRUE(TreadGpKg().readLayer(back, srs, gpkg, l.name));
    EXPECT_EQ(ours(back, "NAME"), ours(mine, "NAME")) << l.name;
  }
}

// Real values are read as the text SQLite itself makes of them, whether the reader writes the
// text or leaves it to SQLite: every value the reader writes must match SQLite's own.
TEST(GpkgValues, realsReadAsSqliteWritesThem) {
  TempFolder tmp;
  TliteDB db;
  db.setfile(tmp.file("values.sqlite"));
  ASSERT_TRUE(db.valid());
  // The value is bound as a double and not written into the statement, so SQLite converts the same
  // bits that the reader gets. A query without a row gives "(none)", which equals no number's
  // text.
  auto sqliteText = [&](double v) {
    TSQLiteStmt s = db.start("SELECT CAST(? AS TEXT)", {v});
    std::string t = db.getnext(s) ? db.getstr(s, 0) : "(none)";
    db.finish(s);
    return t;
  };
  // values the reader writes itself, with SQLite's text beside them
  const struct {
    double v;
    const char* text;
  } written[] = {{3.14, "3.14"}, {12.5, "12.5"}, {-2.5, "-2.5"}, {3.0, "3.0"}, {-7.0, "-7.0"}, {0.1, "0.1"},
                 {0.0001, "0.0001"}, {0.00012345, "0.00012345"}, {1e14, "100000000000000.0"},
                 {123456789012345.0, "123456789012345.0"}, {999999999999999.0, "999999999999999.0"},
                 {400123.45, "400123.45"}, {1.5e-3, "0.0015"}, {10.0, "10.0"}, {100.25, "100.25"}};
  for (const auto& c : written) {
    std::string mine;
    EXPECT_TRUE(gpkgRealText(c.v, mine)) << c.text;
    EXPECT_EQ(mine, c.text);
    // Holds the table itself against the SQLite in use, so a wrong expected text is told apart
    // from a wrong conversion.
    EXPECT_EQ(sqliteText(c.v), c.text);
  }
  // values left to SQLite: more than 15 digits, exponent notation, zero, not finite
  for (double v : {0.1 + 0.2, 1.0 / 3.0, 1e15, 1e-5, 5e-324, 1.7976931348623157e308, 0.0, -0.0,
                   std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    std::string mine;
    // A false result hands the value back to SQLite. 0.1 + 0.2 needs 17 digits and 1e15 has 16
    // before the point, so neither fits in 15.
    EXPECT_FALSE(gpkgRealText(v, mine)) << v << " as " << mine;
  }
  // measures as stored: up to six decimals over the ranges of grid metres, hectares and yields
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> any(-1e9, 1e9);
  std::uniform_int_distribution<int> places(0, 6), scale(-3, 9);
  int answered = 0;
  for (int i = 0; i < 20000; ++i) {
    const double p = std::pow(10.0, places(rng));
    // Scale sets the size and p the decimals. With scale 3 and two decimals a draw of 123456789 is
    // divided by 1000000 to 123.456789, and rounding at p = 100 gives 123.46.
    const double v = std::round(any(rng) / std::pow(10.0, 9 - scale(rng)) * p) / p;
    std::string mine;
    // Refusing is allowed, for instance when a small draw rounds to zero; a wrong text is not.
    if (!gpkgRealText(v, mine)) continue;
    ++answered;
    // Seventeen digits identify a double exactly, so the printed value can be used to repeat the
    // failure.
    ASSERT_EQ(mine, sqliteText(v)) << std::setprecision(17) << v;
  }
  // Without a lower bound a conversion that refused everything would pass: at least 15001 of the
  // 20000 values have to be answered.
  EXPECT_GT(answered, 15000);
}

}  // namespace
