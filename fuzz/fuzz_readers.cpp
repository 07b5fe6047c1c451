#include "fuzz_readers.h"

#include "coords/r_ll.h"
#include "coords/r_ll_params.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "platform/p_zipread.h"
#include "platform/p_zipwrite.h"
#include "raster/r_BitBase_georef.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "services/r_log.h"
#include "storage/r_ExcelLite.h"
#include "storage/r_csv.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "storage/r_xmlLite.h"
#include "styles/r_style.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_GeoPackage.h"
#include "vector/r_draDb.h"
#include "vector/r_shp.h"

#include <filesystem>
#include <stdexcept>

namespace {

std::string put(const std::string& name, const std::string& bytes) {
  const std::string f = fuzzScratch() + name;
  writeFileAtomic(f, bytes);
  return f;
}

std::string bytesOf(const std::string& file) {
  std::string b;
  readFileBytes(file, b);
  return b;
}

void emptyFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  forceDirectories(folder);
}

void splitParts(const std::string& bytes, std::string& first, std::string& second) {
  if (bytes.size() < 4) {
    first = bytes;
    second.clear();
    return;
  }
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(bytes[i])) << (8 * i);
  const size_t length = std::min<size_t>(n, bytes.size() - 4);
  first = bytes.substr(4, length);
  second = bytes.substr(4 + length);
}

// ---- the program's own writers, for valid inputs

void sampleObjects(TgobArray& g, int32_t kind) {
  g.clear();
  g.addColumn("name", "", ftString);
  g.addColumn("count", "0", ftInteger);
  if (kind == obPoint) {
    g.addPoint(400000, 200000);
    g.addPoint(400010.5, 200020.25);
  } else if (kind == obLine) {
    g.add(obLine, TpolyXyValues{{{0, 0}, {10, 5}, {20, 0}}});
  } else {
    g.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}});
  }
  for (int i = 0; i < g.getcount(); ++i) g.getItem(i)->setcol(0, "oak " + std::to_string(i));
}

std::vector<std::string> shapefileSeeds() {
  std::vector<std::string> out;
  for (int32_t kind : {obPoint, obLine, obPolygon}) {
    TgobArray g;
    sampleObjects(g, kind);
    const std::string shp = fuzzScratch() + "seed.shp";
    if (!SaveVectorFile(g, shp)) continue;
    out.push_back(joinParts(bytesOf(shp), bytesOf(changeFileExt(shp, ".shx"))));
  }
  return out;
}

std::vector<std::string> dbaseSeeds() {
  const std::string f = fuzzScratch() + "seed.dbf";
  deleteFile(f);
  TdbfMake make;
  make.add("NAME", 'C', 12, 0);
  make.add("COUNT", 'N', 8, 0);
  make.add("RATIO", 'N', 10, 3);
  make.add("OK", 'L', 1, 0);
  make.add("WHEN", 'D', 8, 0);
  if (!make.save(f)) return {};
  {
    Tdbf t;
    t.setfname(f);
    for (int r = 0; r < 2; ++r) {
      int32_t row = t.addrow();
      t.setStringValue(0, row, r ? "ash, common" : "oak");
      t.setIntegerValue(1, row, 3 + r);
      t.setStringValue(2, row, "1.250");
      t.setStringValue(3, row, "T");
      t.setStringValue(4, row, "20240315");
    }
  }
  return {bytesOf(f)};
}

std::vector<std::string> drawingSeeds() {
  std::vector<std::string> out;
  for (int32_t kind : {obPoint, obLine, obPolygon}) {
    TgobArray g;
    sampleObjects(g, kind);
    const std::string f = fuzzScratch() + "seed.dra";
    if (SaveDraFile(g, f)) out.push_back(bytesOf(f));
  }
  return out;
}

std::vector<std::string> blobSeeds() {
  std::vector<std::string> out;
  for (int32_t kind : {obPoint, obLine, obPolygon}) {
    TgobArray g;
    sampleObjects(g, kind);
    TMemoryStream mem;
    loadmem(kind, g.getItem(0)->xy, mem, 27700);
    out.push_back(mem.asString());
  }
  TMemoryStream multi;
  TpolyPolyXYvalues polys = {TpolyXyValues{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}, TpolyXyValues{{{5, 5}, {5, 6}, {6, 6}, {5, 5}}}};
  loadmem(obPolygon, TpolyXyValues{}, polys, multi, 27700);
  out.push_back(multi.asString());
  return out;
}

std::vector<std::string> csvSeeds() {
  return {csv::line({"name", "count", "ratio", "ok"}, {}) + "\r\n" + csv::line({"oak", "3", "1.25", "yes"}, {}) +
              "\r\n" + csv::line({"ash, \"common\"", "4", "2", "no"}, {}) + "\r\n",
          "a,b\n1,2\n"};
}

std::vector<std::string> xmlSeeds() {
  return {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst count=\"2\"><si><t xml:space=\"preserve\"> oak </t></si>"
          "<si><t>ash &amp; elm</t></si><![CDATA[raw <text>]]><empty a=\"1\" b='2'/></sst>"};
}

// a workbook of one sheet of shared strings and numbers, packed by the program's zip writer
std::vector<std::string> workbookSeeds() {
  const std::string dir = fuzzScratch() + "book/";
  emptyFolder(dir);
  const std::pair<const char*, const char*> parts[] = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
       "content-types\"><Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
       "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook><sheets><sheet name=\"Trees\" sheetId=\"1\" "
       "r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships><Relationship Id=\"rId1\" "
       "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/sharedStrings.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst count=\"2\" uniqueCount=\"2\"><si><t>name</t></si>"
       "<si><t>oak</t></si></sst>"},
      {"xl/worksheets/sheet1.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
       "<c r=\"B1\" t=\"inlineStr\"><is><t>count</t></is></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c>"
       "<c r=\"B2\"><v>3.5</v></c></row></sheetData></worksheet>"},
  };
  std::vector<TzipEntry> entries;
  for (const auto& [name, text] : parts) {
    const std::string f = dir + std::to_string(entries.size()) + ".part";
    writeFileAtomic(f, text);
    entries.push_back(TzipEntry{f, name});
  }
  const std::string book = fuzzScratch() + "seed.xlsx";
  if (!zipFileList(entries, book)) return {};
  return {bytesOf(book)};
}

std::vector<std::string> georefSeeds() {
  std::vector<std::string> out;
  TDIBSection image(5, 3);
  for (const char* format : {"tif", "png", "jpg", "bmp"}) {
    std::string bytes;
    if (encodeImageToBytes(image, format, bytes)) out.push_back(bytes);
  }
  return out;
}

std::vector<std::string> iniSeeds() {
  const std::string f = fuzzScratch() + "seed.ini";
  deleteFile(f);
  {
    TQVini ini(f);
    ini.writestring("project", "type", "temporal");
    ini.writestring("layer 1", "filename", "<root>\\Roads.DRA");
    ini.writestring("layer 1", "title", "My roads");
    ini.writestring("view", "hill", "1000,2000,0,0,1000,1000,0,1.7,40,25000,0,0");
    ini.saveAs(f);
  }
  return {bytesOf(f)};
}

std::vector<std::string> styleSeeds() {
  std::vector<std::string> out;
  Telement e;
  out.push_back(e.definition());
  e.setproperty("colour", "255");
  e.setproperty("width", "2.5");
  out.push_back(e.definition());
  return out;
}

std::vector<std::string> projectionSeeds() {
  std::vector<std::string> out = {"UK National Grid", "UTM,zone=N31", "epsg,27700", "epsg:2157",
                                  "Transverse Mercator,lat=49,long=-2,easting=400000,northing=-100000,"
                                  "scaling=0.9996012717",
                                  "Australian National Grid (1994),zone=50"};
  for (const char* def : {"UK National Grid", "UTM,zone=S33"}) {
    TlatLong s;
    s.setdef(def);
    out.push_back("CoordSys " + s.getMIF());
  }
  return out;
}

std::vector<std::string> zipSeeds() {
  const std::string dir = fuzzScratch() + "zipseed/";
  emptyFolder(dir);
  writeFileAtomic(dir + "a.txt", "woodland");
  writeFileAtomic(dir + "b.csv", "name,count\r\noak,3\r\n");
  const std::string zip = fuzzScratch() + "seed.zip";
  if (!zipFileList(std::vector<TzipEntry>{{dir + "a.txt", "a.txt"}, {dir + "b.csv", "sub/b.csv"}}, zip)) return {};
  return {bytesOf(zip)};
}

std::vector<std::string> noSeeds() { return {}; }

// ---- the readers

bool readShapefile(const std::string& bytes) {
  std::string shp, shx;
  splitParts(bytes, shp, shx);
  const std::string main = put("f.shp", shp);
  if (shx.empty()) deleteFile(fuzzScratch() + "f.shx");
  else put("f.shx", shx);
  TgobArray g;
  TReadShp r;
  bool ok = r.Read(g, main);
  double x1, y1, x2, y2;
  TReadShp().getbounds(main, x1, y1, x2, y2);
  return ok;
}

bool readLargeShapefile(const std::string& bytes) {
  std::string shp, shx;
  splitParts(bytes, shp, shx);
  const std::string main = put("l.shp", shp);
  put("l.shx", shx);
  // the side index is named after the main file: one left by an input of the same size and
  // second would be taken for this one's
  const std::string data = fuzzScratch() + "large/";
  emptyFolder(data);
  TlargeShp l(main, data);
  l.read(-1e15, -1e15, 1e15, 1e15);
  return l.records() > 0;
}

bool readDbase(const std::string& bytes) {
  const std::string f = put("f.dbf", bytes);
  TreadDbf t;
  t.setfname(f);
  for (int32_t r = 0; r < std::min(t.records(), 200); ++r)
    for (int c = 0; c < t.cols(); ++c) t.getString(c, r);
  Tdbf d;
  d.readonly = true;
  d.setfname(f);
  for (int32_t r = 0; r < std::min(d.records(), 200); ++r)
    for (int c = 0; c < d.cols(); ++c) d.getString(c, r);
  return t.cols() > 0;
}

bool readDrawing(const std::string& bytes) {
  // ReadDra answers true for a file of another kind too (with no objects): taking counts
  // only when objects came out
  TgobArray g;
  return ReadDra(g, put("f.dra", bytes)) && g.getcount() > 0;
}

bool readGeoPackage(const std::string& bytes) {
  const std::string f = put("f.gpkg", bytes);
  TStringList layers;
  if (!gpkgLayers(f, layers)) return false;
  for (int i = 0; i < std::min(layers.count(), 4); ++i) {
    TreadGpKg r;
    TgobArray g;
    int32_t srs = 0;
    r.readLayer(g, srs, f, layers[i]);
  }
  return layers.count() > 0;
}

bool readGeometryBlob(const std::string& bytes) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto n = static_cast<int64_t>(bytes.size());
  TpolyXyValues parts;
  TpolyPolyXYvalues polys;
  std::string error;
  const int32_t type = decodeGeometry(b, n, parts, polys, error);
  for (int32_t kind : {obPoint, obLine, obPolygon}) {
    TpolyXyValues p;
    TpolyPolyXYvalues pp;
    decodeGeom(kind, p, b, n);
    decodeMultiGeom(kind, pp, b, n);
  }
  return type != 0;
}

bool readCsv(const std::string& bytes) {
  Tcsv t;
  return t.setname(put("f.csv", bytes));
}

bool readXml(const std::string& bytes) {
  TxmlLite x;
  try {
    x.setname(put("f.xml", bytes));
  } catch (const std::exception&) {
    return false;
  }
  std::string s;
  int tokens = 0;
  while (tokens < 100000 && x.readNext(s)) {
    ++tokens;
    if (x.xmlType() == TxmlLite::xmlStart || x.xmlType() == TxmlLite::xmlEmptyElement) x.getatt();
  }
  return tokens > 0;
}

bool readWorkbook(const std::string& bytes) {
  TxlsxRead r(put("f.xlsx", bytes));
  return r.setSheet("");
}

bool readGeoreference(const std::string& bytes) {
  const std::string f = put("f.tif", bytes);
  int32_t w = 0, h = 0, d = 0;
  GetTifSize(f, w, h, d);
  double x1, y1, x2, y2, mp, x, y;
  int32_t gw, gh;
  GetGeoTiff(f, x1, y1, x2, y2, mp, gw, gh);
  int32_t jw = 0, jh = 0, pw = 0, ph = 0, bw = 0, bh = 0, bd = 0;
  GetJPGSize(f, jw, jh);
  GetPNGSize(f, pw, ph);
  GetBmpSize(f, bw, bh, bd);
  // the same bytes as a world file: read for damage only, any six lines of text are one
  getWorldFile(f, x, y, mp);
  return w > 0 || jw > 0 || pw > 0 || bw > 0;
}

bool readIni(const std::string& bytes) {
  TQVini ini(put("f.ini", bytes), true);
  TStringList sections, values;
  ini.ReadSections(sections);
  for (int i = 0; i < sections.count(); ++i) ini.ReadSectionValues(sections[i], values);
  return sections.count() > 0;
}

bool readStyle(const std::string& bytes) {
  Tsymbol s;
  s.setDefinition(bytes);
  Telement e;
  e.setDefinition(bytes);
  e.definition();
  Telement c;
  c.setCommaDefinition(bytes);
  return s.count() > 0;
}

bool readProjection(const std::string& bytes) {
  TlatLong s;
  s.setdef(bytes);
  s.definition();
  TlatLong m;
  const bool mif = m.setMIF(bytes);
  TProjParams p;
  p.setdef(bytes);
  p.getdef();
  return mif || s.projection() != 0;
}

bool readZip(const std::string& bytes) {
  const std::string zip = put("f.zip", bytes);
  const std::string out = fuzzScratch() + "unzip/";
  emptyFolder(out);
  std::string error;
  TunzipLimits limits;
  limits.maxEntries = 1000;
  limits.maxBytes = 64LL * 1024 * 1024;
  return unzipArchive(zip, out, error, limits);
}

}  // namespace

std::string joinParts(const std::string& first, const std::string& second) {
  std::string head(4, '\0');
  for (int i = 0; i < 4; ++i) head[i] = static_cast<char>(first.size() >> (8 * i));
  return head + first + second;
}

const std::vector<TfuzzReader>& fuzzReaders() {
  static const std::vector<TfuzzReader> readers = {
      {"shp", "a shapefile and its index (joined)", true, readShapefile, shapefileSeeds},
      {"shp_large", "a shapefile and its index for the large-file reader (joined)", true, readLargeShapefile, shapefileSeeds},
      {"dbf", "a dBase table", true, readDbase, dbaseSeeds},
      {"dra", "a drawing file", true, readDrawing, drawingSeeds},
      {"gpkg", "a GeoPackage file", true, readGeoPackage, noSeeds},
      {"gpkg_blob", "a GeoPackage geometry blob", true, readGeometryBlob, blobSeeds},
      {"csv", "a CSV file", false, readCsv, csvSeeds},
      {"xml", "an XML file", false, readXml, xmlSeeds},
      {"xlsx", "a workbook", true, readWorkbook, workbookSeeds},
      {"georef", "an image header, TIFF tags or a world file", true, readGeoreference, georefSeeds},
      {"ini", "an ini file", false, readIni, iniSeeds},
      {"style", "a symbol and element style text", false, readStyle, styleSeeds},
      {"projection", "a projection definition or CoordSys text", false, readProjection, projectionSeeds},
      {"unzip", "a zip archive unpacked by the guarded extractor", true, readZip, zipSeeds},
  };
  return readers;
}

const TfuzzReader* fuzzReader(const std::string& name) {
  for (const TfuzzReader& r : fuzzReaders())
    if (name == r.name) return &r;
  return nullptr;
}

const std::string& fuzzScratch() {
  static const std::string folder = [] {
    std::string f = specialFolder(TspecialFolder::temp) + "silvanta-fuzz-" + std::to_string(processId()) + "/";
    forceDirectories(f);
    return f;
  }();
  return folder;
}

void fuzzServices() {
  if (os) return;
  os = std::make_unique<Tos>();
  forceDirectories(fuzzScratch() + "config/");
  forceDirectories(fuzzScratch() + "temp/");
  os->setconfig(fuzzScratch() + "config/");
  os->setTempDir(fuzzScratch() + "temp/");
  // lines are kept in memory only: a reader that logs per record costs no file writes
  r_log::log = std::make_unique<Tlog>(fuzzScratch() + "config/");
  onMessageBox = [](Tyo*, const std::string&) { return 0; };
}

bool fuzzRead(const std::string& reader, const uint8_t* data, size_t size) {
  const TfuzzReader* r = fuzzReader(reader);
  if (!r) return false;
  fuzzServices();
  try {
    return r->read(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    // an exception that reaches the caller is a refusal the program's callers catch
    return false;
  }
}

int fuzzInitialize(int* argc, char*** argv) {
  Application.initialize(*argc, *argv, true);
  return 0;
}
