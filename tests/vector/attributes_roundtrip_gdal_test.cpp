// Attribute values through the program's vector readers and writers, against GDAL: a
// GeoPackage and a shapefile made by GDAL are read and written again as a shapefile, and GDAL's
// reading of the result is compared field by field (name, type, width, decimals, values and
// nulls) with what each case wants; what the program leaves out is said, and checked for.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "storage/r_sqlite.h"
#include "gdal_support.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_GeoPackage.h"
#include "vector/r_shp.h"
#include "vector_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>

namespace {

// GDAL's reading of a table as field -> (definition, values of every feature in order)
struct GdalColumn {
  std::string definition;            // type(width.precision)
  std::vector<std::string> values;   // nulls empty
};
std::map<std::string, GdalColumn> gdalColumns(const std::string& file) {
  std::map<std::string, GdalColumn> out;
  const std::vector<std::string> lines = gdalTable(file, true, false);
  if (lines.empty()) return out;
  std::vector<std::string> names;
  for (const std::string& field : splitAt(lines[0], '|')) {
    const size_t colon = field.find(':');
    names.push_back(field.substr(0, colon));
    out[names.back()].definition = field.substr(colon + 1);
  }
  for (size_t r = 1; r < lines.size(); ++r) {
    std::vector<std::string> values = splitAt(lines[r], '|');
    values.resize(names.size());
    for (size_t c = 0; c < names.size(); ++c) out[names[c]].values.push_back(values[c]);
  }
  return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string allBoxes() {
  std::string s;
  for (const std::string& t : boxTexts()) s += t + "\n";
  return s;
}

class AttributesRoundTrip : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveGdal()) GTEST_SKIP() << "ogrinfo, ogr2ogr and python3-gdal are not installed: GDAL interoperability not checked";
    boxTexts().clear();
  }
  // runs a Python script with the folder as its first argument; its output when it fails
  void python(const std::string& script) {
    const std::vector<std::string> said = pythonLines(script, {tmp.path()});
    std::string all;
    for (const std::string& s : said) all += s + "\n";
    ASSERT_FALSE(contains(all, "Error") || contains(all, "Traceback")) << all;
  }
  TempFolder tmp;
};

// A GeoPackage layer of every kind of column, with nulls, a second geometry column, a feature
// without geometry and one with a vertex that is not a number, beside a layer whose columns
// share names with other types.
const char* const geoPackageScript = R"(import sys
from osgeo import ogr, osr
ogr.UseExceptions()
folder = sys.argv[1]
ds = ogr.GetDriverByName('GPKG').CreateDataSource(folder + 'set.gpkg')
srs = osr.SpatialReference(); srs.ImportFromEPSG(27700)
l = ds.CreateLayer('woods', srs, ogr.wkbPolygon)
def field(name, kind, sub=ogr.OFSTNone):
    d = ogr.FieldDefn(name, kind); d.SetSubType(sub); l.CreateField(d)
field('planted', ogr.OFTDate); field('surveyed', ogr.OFTDateTime); field('share', ogr.OFTReal)
field('stems', ogr.OFTInteger); field('name', ogr.OFTString); field('size', ogr.OFTInteger)
rows = [('POLYGON ((0 0,0 10,10 10,10 0,0 0))', dict(planted='2016-03-05', surveyed='2020-07-01T10:30:00Z', share=12.345678, stems=12, name='oak, old', size=3)),
        ('POLYGON ((20 0,20 10,30 10,30 0,20 0))', dict(share=-0.000125)),
        ('POLYGON ((40 0,40 10,50 10,50 0,40 0))', dict(planted='1850-06-01', surveyed='2021-01-02T00:00:00Z', share=3.0, stems=0, name='')),
        (None, dict(name='no shape'))]
for wkt, values in rows:
    f = ogr.Feature(l.GetLayerDefn())
    if wkt: f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
    for k, v in values.items(): f.SetField(k, v)
    l.CreateFeature(f)
bad = ogr.Geometry(ogr.wkbPolygon); ring = ogr.Geometry(ogr.wkbLinearRing)
for x, y in [(60, 0), (60, float('nan')), (70, 10), (70, 0), (60, 0)]: ring.AddPoint_2D(x, y)
bad.AddGeometry(ring)
f = ogr.Feature(l.GetLayerDefn()); f.SetGeometry(bad); f.SetField('name', 'not a number'); l.CreateFeature(f)
p = ds.CreateLayer('plots', srs, ogr.wkbPolygon)
for name in ('size', 'stems'): p.CreateField(ogr.FieldDefn(name, ogr.OFTString))
f = ogr.Feature(p.GetLayerDefn()); f.SetGeometry(ogr.CreateGeometryFromWkt('POLYGON ((0 20,0 30,10 30,10 20,0 20))'))
f.SetField('size', 'large'); f.SetField('stems', 'B-12'); p.CreateFeature(f)
ds.ExecuteSQL('ALTER TABLE woods ADD COLUMN centre BLOB')
ds.ExecuteSQL('UPDATE woods SET centre = geom')
ds = None
)";

TEST_F(AttributesRoundTrip, geoPackageColumnsKeepTheirValuesInAShapefile) {
  python(geoPackageScript);
  const std::string gpkg = tmp.file("set.gpkg"), shp = tmp.file("woods.shp");
  TgobArray g;
  ASSERT_TRUE(GetVectors(g, gpkg, "woods"));
  // what was left out is said, naming the file, the layer and the reason
  const std::string read = allBoxes();
  EXPECT_TRUE(contains(read, gpkg + ": layer woods: 1 feature has no geometry")) << read;
  EXPECT_TRUE(contains(read, "a vertex that is not a finite number") && contains(read, "the first: feature 5")) << read;
  EXPECT_TRUE(contains(read, "the column centre holds binary values")) << read;
  ASSERT_EQ(g.getcount(), 3);
  // a real column is shown with the decimals its values need
  const int share = g.columns().indexOf(std::string("share"));
  ASSERT_GE(share, 0);
  EXPECT_EQ(g.columns().getitem(share)->decplaces, 6);
  std::string shown = Tos::Trim(g.getItem(0)->getcol(share));
  std::replace(shown.begin(), shown.end(), ',', '.');   // the user's decimal separator
  EXPECT_EQ(shown, "12.345678");
  EXPECT_EQ(g.getItem(1)->getcol(g.columns().indexOf(std::string("stems"))), "") << "a null number shows empty";

  boxTexts().clear();
  ASSERT_TRUE(SaveVectorFile(g, shp));
  const std::string written = allBoxes();
  EXPECT_TRUE(contains(written, "time of day") && contains(written, "1 in SURVEYED") && contains(written, "woods.dbf"))
      << written;
  EXPECT_FALSE(contains(written, "PLANTED")) << "dates without times lose nothing: " << written;

  std::map<std::string, GdalColumn> got = gdalColumns(shp);
  struct Case {
    const char* field;
    const char* definition;   // as GDAL reads the shapefile's field
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"PLANTED", "Date(10.0)", {"2016/03/05", "", "1850/06/01"}},
      {"SURVEYED", "Date(10.0)", {"2020/07/01", "", "2021/01/02"}},
      {"SHARE", "Real(18.6)", {"12.345678", "-0.000125", "3.000000"}},
      {"STEMS", "Integer64(10.0)", {"12", "", "0"}},
      {"NAME", "String(8.0)", {"oak, old", "", ""}},
      {"SIZE", "Integer64(10.0)", {"3", "", ""}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(got.count(c.field)) << c.field;
    EXPECT_EQ(got[c.field].definition, c.definition) << c.field;
    EXPECT_EQ(got[c.field].values, c.values) << c.field;
  }
  EXPECT_FALSE(got.count("CENTRE")) << "a blob column goes into no text field";

  // A value holding a comma is the value alone wherever it reaches the user: found by it, and
  // written so into a drawing file's companion table, from the GeoPackage and the shapefile
  TgobArray fromShp;
  ASSERT_TRUE(GetVectors(fromShp, shp));
  for (TgobArray* list : {&g, &fromShp}) {
    const bool isShp = list == &fromShp;
    SCOPED_TRACE(isShp ? "shapefile" : "GeoPackage");
    const int name = list->columns().indexOf(std::string(isShp ? "NAME" : "name"));
    ASSERT_GE(name, 0);
    EXPECT_EQ(list->getItem(0)->getcol(name), "oak, old");
    EXPECT_EQ(list->FindFromDataValue(name, "oak, old"), 0);
    TwriteDra w;
    w.wantDBF = true;
    const std::string dra = tmp.file(isShp ? "fromshp.dra" : "fromgpkg.dra");
    ASSERT_TRUE(w.write(*list, dra));
    const std::vector<std::string> table = gdalTable(dra.substr(0, dra.size() - 3) + "dbf", false, false);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_NE(table[1].find("|oak, old|"), std::string::npos) << table[1];
    EXPECT_EQ(table[1].find('"'), std::string::npos) << table[1];
  }
}

TEST_F(AttributesRoundTrip, layersReadTogetherKeepTheirOwnColumns) {
  python(geoPackageScript);
  TreadGpKg r;
  r.setname(tmp.file("set.gpkg"));
  ASSERT_TRUE(r.valid());
  TgobArray all;
  ASSERT_TRUE(r.read(all));
  EXPECT_LT(all.columns().indexOf(std::string("centre")), 0);
  // the layers' values as GDAL reads them, by layer and field
  std::map<std::string, std::vector<std::string>> gdal;
  for (const std::string& line :
       pythonLines("import sys\nfrom osgeo import ogr\nds = ogr.Open(sys.argv[1])\n"
                   "for i in range(ds.GetLayerCount()):\n    l = ds.GetLayer(i)\n    for f in l:\n"
                   "        if f.GetGeometryRef() is None or f.GetField('name' if l.GetName() == 'woods' else 'size') in ('not a number',): continue\n"
                   "        print('%s|%s|%s' % (l.GetName(), f.GetFieldAsString('size') if f.IsFieldSetAndNotNull('size') else '',"
                   " f.GetFieldAsString('stems') if f.IsFieldSetAndNotNull('stems') else ''))\n",
                   {tmp.file("set.gpkg")}))
    if (line.find('|') != std::string::npos) gdal[line.substr(0, line.find('|'))].push_back(line.substr(line.find('|') + 1));
  const char* layers[] = {"woods", "plots"};
  std::map<std::string, std::vector<std::string>> ours;
  for (int i = 0; i < all.getcount(); ++i) {
    Tgob& o = *all.getItem(i);
    const std::string layer = layers[o.groupId];
    const std::string own = o.groupId == 0 ? "" : " (plots)";
    ours[layer].push_back(o.getdata("size" + own) + "|" + o.getdata("stems" + own));
  }
  ASSERT_EQ(gdal.size(), 2u);
  for (auto& [layer, rows] : gdal) EXPECT_EQ(ours[layer], rows) << layer;

  // the sequential read gives the same columns and values
  Tcolumns cols;
  r.startRead(&cols);
  EXPECT_GE(cols.indexOf(std::string("size (plots)")), 0);
  EXPECT_EQ(cols.getitem(cols.indexOf(std::string("size")))->fttype, ftInteger);
}

// The bulk read of a GeoPackage of several layers: an object has no value in the columns of
// another layer (not 0 or 0.0, nor a date), a layer in degrees comes onto the grid where GDAL
// puts it, and an attribute table beside them is no layer, said in words when named.
TEST_F(AttributesRoundTrip, layersReadTogetherAreEachOnTheGridWithOnlyTheirOwnValues) {
  python(R"(import sys
from osgeo import ogr, osr
ogr.UseExceptions()
folder = sys.argv[1]
ds = ogr.GetDriverByName('GPKG').CreateDataSource(folder + 'two.gpkg')
def srs(code):
    s = osr.SpatialReference(); s.ImportFromEPSG(code); s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER); return s
g = ds.CreateLayer('grid', srs(27700), ogr.wkbPoint)
g.CreateField(ogr.FieldDefn('share', ogr.OFTReal)); g.CreateField(ogr.FieldDefn('stems', ogr.OFTInteger))
g.CreateField(ogr.FieldDefn('planted', ogr.OFTDate))
f = ogr.Feature(g.GetLayerDefn()); f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (412000 134000)'))
f.SetField('share', 0.5); f.SetField('stems', 7); f.SetField('planted', '2016-03-05'); g.CreateFeature(f)
d = ds.CreateLayer('degrees', srs(4326), ogr.wkbPoint)
d.CreateField(ogr.FieldDefn('name', ogr.OFTString))
f = ogr.Feature(d.GetLayerDefn()); f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (-1.5 51.0)'))
f.SetField('name', 'far'); d.CreateFeature(f)
t = ds.CreateLayer('species', None, ogr.wkbNone)
t.CreateField(ogr.FieldDefn('code', ogr.OFTString))
f = ogr.Feature(t.GetLayerDefn()); f.SetField('code', 'OK'); t.CreateFeature(f)
ds = None
)");
  const std::string file = tmp.file("two.gpkg");
  // where GDAL puts the point in degrees on the national grid
  const std::vector<std::string> where =
      pythonLines("from osgeo import ogr, osr\n"
                  "a = osr.SpatialReference(); a.ImportFromEPSG(4326); a.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)\n"
                  "b = osr.SpatialReference(); b.ImportFromEPSG(27700)\n"
                  "p = osr.CoordinateTransformation(a, b).TransformPoint(-1.5, 51.0)\n"
                  "print('%.3f %.3f' % (p[0], p[1]))\n",
                  {});
  ASSERT_FALSE(where.empty());
  double gx = 0, gy = 0;
  ASSERT_EQ(std::sscanf(where[0].c_str(), "%lf %lf", &gx, &gy), 2) << where[0];

  TreadGpKg r;
  r.setname(file);
  ASSERT_TRUE(r.valid());
  ASSERT_EQ(r.TableCount(), 2) << "the attribute table is no layer";
  TgobArray all;
  ASSERT_TRUE(r.read(all));
  ASSERT_EQ(all.getcount(), 2);
  for (int i = 0; i < 2; ++i) {
    Tgob& o = *all.getItem(i);
    SCOPED_TRACE(o.groupId);
    if (o.groupId == 0) {
      EXPECT_EQ(o.getdata("share"), "0.5");
      EXPECT_EQ(o.getdata("stems"), "7");
      EXPECT_EQ(o.getdata("name"), "");
    } else {
      for (const char* other : {"share", "stems", "planted"}) EXPECT_EQ(o.getdata(other), "") << other;
      EXPECT_EQ(o.getdata("name"), "far");
      EXPECT_NEAR(o.xy[0][0].x, gx, 5);
      EXPECT_NEAR(o.xy[0][0].y, gy, 5);
    }
  }
  // the box is on the grid for the layer in degrees too
  TgobArray boxed;
  r.read(boxed, gx - 100, gy - 100, gx + 100, gy + 100);
  ASSERT_EQ(boxed.getcount(), 1);
  EXPECT_EQ(boxed.getItem(0)->getdata("name"), "far");
  // the sequential read puts it on the grid as well (its rows come from every table of a
  // wanted type, the grid layer's point first)
  Tcolumns cols;
  r.startRead(std::set<int32_t>{1}, &cols);
  Tgob one;
  ASSERT_TRUE(r.getNext(one));
  EXPECT_EQ(one.xy[0][0].x, 412000);
  ASSERT_TRUE(r.getNext(one));
  EXPECT_NEAR(one.xy[0][0].x, gx, 5);
  EXPECT_FALSE(r.getNext(one));

  // the attribute table named where a layer is wanted: refused in words
  TgobArray table;
  EXPECT_FALSE(GetVectors(table, file, "species"));
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_EQ(boxTexts()[0], file + ": table species holds no geometry (an attribute table), so it is not read as a layer");
  boxTexts().clear();
  EXPECT_FALSE(GetVectors(table, file, "nothing"));
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_EQ(boxTexts()[0], file + ": it holds no layer nothing");
}

// A shapefile set made by GDAL with a logical field holding nulls, a record without a shape
// and a record with a vertex that is not a number.
const char* const shapefileScript = R"(import sys
from osgeo import ogr, osr
ogr.UseExceptions()
folder = sys.argv[1]
ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(folder + 'set.shp')
srs = osr.SpatialReference(); srs.ImportFromEPSG(27700)
l = ds.CreateLayer('set', srs, ogr.wkbPolygon)
d = ogr.FieldDefn('felled', ogr.OFTString); d.SetWidth(1); l.CreateField(d)
l.CreateField(ogr.FieldDefn('name', ogr.OFTString))
def add(wkt, felled, name, geom=None):
    f = ogr.Feature(l.GetLayerDefn())
    if wkt: f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
    if geom: f.SetGeometry(geom)
    if felled is not None: f.SetField('felled', felled)
    f.SetField('name', name); l.CreateFeature(f)
add('POLYGON ((0 0,0 10,10 10,10 0,0 0))', 'T', 'yes')
add('POLYGON ((20 0,20 10,30 10,30 0,20 0))', None, 'unknown')
add(None, 'F', 'no shape')
add('POLYGON ((60 0,60 10,12345.5 10,70 0,60 0))', 'F', 'infinite')
add('POLYGON ((40 0,40 10,50 10,50 0,40 0))', 'F', 'no')
ds = None
# GDAL writes no vertex that is not finite: one is put in the file afterwards
import struct
shp = open(folder + 'set.shp', 'rb').read().replace(struct.pack('<d', 12345.5), struct.pack('<d', float('inf')))
open(folder + 'set.shp', 'wb').write(shp)
# GDAL writes no logical field either: the one-letter text field becomes one, its null the '?'
# other programs write
dbf = bytearray(open(folder + 'set.dbf', 'rb').read())
header, record = struct.unpack('<HH', dbf[8:12])
assert dbf[32:38] == b'felled' and dbf[32 + 11:32 + 12] == b'C'
dbf[32 + 11:32 + 12] = b'L'
dbf[header + record + 1:header + record + 2] = b'?'
open(folder + 'set.dbf', 'wb').write(bytes(dbf))
)";

TEST_F(AttributesRoundTrip, shapefileNullsStayNullAndLeftOutRecordsAreSaid) {
  python(shapefileScript);
  const std::string set = tmp.file("set.shp"), out = tmp.file("out.shp");
  TgobArray g;
  ASSERT_TRUE(GetVectors(g, set));
  const std::string read = allBoxes();
  EXPECT_TRUE(contains(read, set + ": 1 record has no shape")) << read;
  EXPECT_TRUE(contains(read, set + ": 1 record is damaged") && contains(read, "record 3: a vertex is not a finite number"))
      << read;
  ASSERT_EQ(g.getcount(), 3);
  ASSERT_TRUE(SaveVectorFile(g, out));
  // GDAL reads a logical field as its letter: T or F in the source, Y or N as the program
  // writes them; the unknown '?' is written back as no value, never as false
  std::map<std::string, GdalColumn> source = gdalColumns(set), got = gdalColumns(out);
  ASSERT_TRUE(got.count("FELLED"));
  EXPECT_EQ(got["FELLED"].definition, "String(1.0)");
  EXPECT_EQ(source["felled"].values, (std::vector<std::string>{"T", "?", "F", "F", "F"}));
  EXPECT_EQ(got["FELLED"].values, (std::vector<std::string>{"Y", "", "N"}));
  EXPECT_EQ(got["NAME"].values, (std::vector<std::string>{"yes", "unknown", "no"}));
}

TEST_F(AttributesRoundTrip, aTableClaimingMoreRowsThanItHoldsIsSaidToBeDamaged) {
  python(shapefileScript);
  const std::string set = tmp.file("set.shp");
  // the table's header claims 4,000,000,000 rows
  std::string dbf;
  ASSERT_TRUE(readFileBytes(tmp.file("set.dbf"), dbf));
  const uint32_t claimed = 4000000000u;
  std::memcpy(dbf.data() + 4, &claimed, 4);
  uint16_t header = 0;
  std::memcpy(&header, dbf.data() + 8, 2);
  struct Case {
    const char* what;
    size_t keep;              // bytes of the table kept
    int objects;
    const char* name;         // the first object's
    const char* said;         // part of the message, "" for none
  };
  const Case cases[] = {
      {"every row there", dbf.size(), 3, "yes", ""},
      {"no row there", header, 3, "", ": 3 records have no row in the attribute table, which is damaged"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(writeFileAtomic(tmp.file("set.dbf"), dbf.substr(0, c.keep)));
    boxTexts().clear();
    TgobArray g;
    ASSERT_TRUE(GetVectors(g, set)) << c.what;
    EXPECT_EQ(g.getcount(), c.objects) << c.what;
    ASSERT_GT(g.getcount(), 0) << c.what;
    EXPECT_EQ(g.getItem(0)->getdata("name"), c.name) << c.what;
    const std::string said = allBoxes();
    if (*c.said) EXPECT_TRUE(contains(said, set + c.said)) << c.what << ": " << said;
    else EXPECT_FALSE(contains(said, "attribute table")) << c.what << ": " << said;
  }
}

TEST_F(AttributesRoundTrip, aSetWrittenOverAnotherTakesItsSpatialIndexesAway) {
  const std::string shp = tmp.file("over.shp");
  TgobArray first;
  first.addColumn("name", "", ftString);
  Tgob& a = *first.getItem(first.add(obPolygon, TpolyXyValues{Txyvalues{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}));
  a.setcol(0, "old");
  ASSERT_TRUE(SaveVectorFile(first, shp));
  // GDAL's own index beside it, and the other programs' kind
  commandOutput("ogrinfo -q '" + shp + "' -sql 'CREATE SPATIAL INDEX ON over' 2>&1");
  ASSERT_TRUE(fileExists(tmp.file("over.qix")));
  writeFileAtomic(tmp.file("over.sbn"), "stale");
  writeFileAtomic(tmp.file("OVER.SBX"), "stale");
  TgobArray second;
  second.addColumn("name", "", ftString);
  Tgob& b = *second.getItem(second.add(obPolygon, TpolyXyValues{Txyvalues{{500, 500}, {500, 510}, {510, 510}, {510, 500}, {500, 500}}}));
  b.setcol(0, "new");
  ASSERT_TRUE(SaveVectorFile(second, shp));
  for (const char* side : {"over.qix", "over.sbn", "OVER.SBX"}) EXPECT_FALSE(fileExists(tmp.file(side))) << side;
  // GDAL finds the new feature where it lies
  const std::vector<std::string> found = pythonLines(
      "import sys\nfrom osgeo import ogr\nds = ogr.Open(sys.argv[1])\nl = ds.GetLayer()\nl.SetSpatialFilterRect(490, 490, 520, 520)\n"
      "print(','.join(f.GetField('name') for f in l))\n",
      {shp});
  EXPECT_EQ(found, (std::vector<std::string>{"new"}));
}

}  // namespace
