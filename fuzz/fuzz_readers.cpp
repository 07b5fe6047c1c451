/*
 * Feeds arbitrary bytes to the program's file and network readers, one named reader at a time, and
 * makes valid inputs for a fuzzer to start from. The table in fuzzReaders pairs a read function
 * with a seed function; fuzzRead looks up the name, sets up the services and hands the bytes over.
 * A read function mostly writes the bytes to a scratch file, opens it with the reader under test,
 * queries the result a little and returns whether something was accepted. Scratch names are fixed
 * and reused, so within one process the readers must run one after another. Refusals and standard
 * exceptions end up in the log, while a crash or a hang is left to show itself.
 */
#include "fuzz_readers.h"

#include "app/s3_Utility.h"
#include "basemap/r_Http.h"
#include "basemap/r_download.h"
#include "basemap/r_wms2.h"
#include "basemap/win_bmp.h"
#include "controls/r_base_lender.h"
#include "coords/r_ll.h"
#include "coords/r_ll_epsg.h"
#include "coords/r_ll_params.h"
#include "mapview/r_markers.h"
#include "microstyle/r_style2_library.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "platform/p_zipread.h"
#include "platform/p_zipwrite.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_treebase.h"
#include "raster/r_BitBase.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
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
#include "styles/r_style_set.h"
#include "styles/r_symbol.h"
#include "terrain3d/r_3d.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_GeoPackage.h"
#include "vector/r_backUpDb.h"
#include "vector/r_draDb.h"
#include "vector/r_shp.h"
#include "vector/r_shp_internal.h"

#include "../tests/basemap/loopback_server.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace {

// Inputs are scratch files read at once: written plainly, without the program's safe
// replacement and its flush to disk, which would cost more than most reads.
std::string put(const std::string& name, const std::string& bytes) {
  // The file is truncated, so a short input keeps no tail of a longer one before it. The stream
  // closes when the function returns, so a reader that opens the returned path finds the bytes
  // written out.
  const std::string f = fuzzScratch() + name;
  std::ofstream out(f, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return f;
}

std::string bytesOf(const std::string& file) {
  std::string b;
  readFileBytes(file, b);
  return b;
}

// The error_code overload keeps remove_all from throwing, for instance when the folder cannot be
// removed. The folder is then created again, so callers can write into it at once.
void emptyFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  forceDirectories(folder);
}

// A refusal a reader gives its caller as a text rather than in the run log: the callers show
// it, so here it goes into the log with the rest.
void tell(const std::string& why) {
  if (!why.empty()) ::log(why);
}

// Undoes joinParts: four bytes of little-endian length, the first part, then the rest as the
// second. The bytes 3 0 0 0 a b c d e give "abc" and "de". An input under four bytes becomes the
// first part whole, with an empty second part.
void splitParts(const std::string& bytes, std::string& first, std::string& second) {
  if (bytes.size() < 4) {
    first = bytes;
    second.clear();
    return;
  }
  uint32_t n = 0;
  // The cast to uint8_t comes before the widening: where char is signed, a byte of 0x80 or more
  // would otherwise extend its sign and set all the higher bits of n.
  for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(bytes[i])) << (8 * i);
  // A mutated length can exceed what follows, so it is clipped to the bytes left; the first part
  // then takes everything and the second is empty.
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
    // The outer ring runs clockwise and the hole anticlockwise, the directions a shapefile uses to
    // tell the two apart. Both rings repeat their first vertex at the end to close.
    g.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}});
  }
  for (int i = 0; i < g.getcount(); ++i) g.getItem(i)->setcol(0, "oak " + std::to_string(i));
}

// One shapefile for each geometry kind. The main file and its index are joined into one input
// because a reader takes a single run of bytes; readShapefile and readLargeShapefile split them
// again. A kind that cannot be saved is left out rather than ending the list.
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

// TdbfMake writes the empty table with its five columns, then Tdbf opens that file and appends two
// rows. Column numbers follow the order of the add calls, so 0 is NAME and 4 is WHEN.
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
    // The table object lives in a scope of its own, so it is destroyed before bytesOf reads the
    // file back.
    Tdbf t;
    t.setfname(f);
    for (int r = 0; r < 2; ++r) {
      int32_t row = t.addrow();
      // The second row's text holds a comma, which is ordinary data in a fixed-width column.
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
    // The first object of each kind is enough here, since a blob holds one geometry. The last
    // argument is the reference system code stored with it.
    loadmem(kind, g.getItem(0)->xy, mem, 27700);
    out.push_back(mem.asString());
  }
  TMemoryStream multi;
  // Two separate triangles go through the overload that takes several polygons. The single-polygon
  // argument stays empty, so the shape comes from polys alone.
  TpolyPolyXYvalues polys = {TpolyXyValues{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}, TpolyXyValues{{{5, 5}, {5, 6}, {6, 6}, {5, 5}}}};
  loadmem(obPolygon, TpolyXyValues{}, polys, multi, 27700);
  out.push_back(multi.asString());
  return out;
}

// A GeoPackage of one point, one line and one polygon layer: the tables a GeoPackage holds,
// made through the program's SQLite layer in small pages, with geometry blobs from its own
// blob writer.
std::vector<std::string> gpkgSeeds() {
  const std::string f = fuzzScratch() + "seed.gpkg";
  deleteFile(f);
  {
    TliteDB db;
    db.setfile(f);
    // SQLite gives each table and index at least one page, and 512 bytes is its smallest page
    // size, so the seed stays small and a mutation more often lands on something that is used.
    // VACUUM rebuilds a database that already has pages at the new size.
    db.RawExecSQL("PRAGMA page_size = 512");
    db.RawExecSQL("VACUUM");
    db.RawExecSQL("CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY, "
                  "organization TEXT NOT NULL, organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, "
                  "description TEXT)");
    db.RawExecSQL("INSERT INTO gpkg_spatial_ref_sys VALUES ('British National Grid', 27700, 'EPSG', 27700, 'undefined', '')");
    db.RawExecSQL("CREATE TABLE gpkg_contents (table_name TEXT PRIMARY KEY, data_type TEXT, identifier TEXT, "
                  "description TEXT, last_change TEXT, min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id INTEGER)");
    db.RawExecSQL("CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT, geometry_type_name TEXT, "
                  "srs_id INTEGER, z TINYINT, m TINYINT)");
    const std::pair<int32_t, const char*> layers[] = {{obPoint, "POINT"}, {obLine, "LINESTRING"}, {obPolygon, "POLYGON"}};
    for (const auto& [kind, type] : layers) {
      const std::string table = std::string("t") + type;
      db.RawExecSQL("CREATE TABLE \"" + table + "\" (fid INTEGER PRIMARY KEY, geom BLOB, name TEXT, count INTEGER)");
      db.RawExecSQL("INSERT INTO gpkg_contents VALUES ('" + table + "', 'features', '" + table +
                    "', '', '2024-01-01T00:00:00Z', 0, 0, 400100, 200100, 27700)");
      db.RawExecSQL("INSERT INTO gpkg_geometry_columns VALUES ('" + table + "', 'geom', '" + type + "', 27700, 0, 0)");
      TgobArray g;
      sampleObjects(g, kind);
      for (int i = 0; i < g.getcount(); ++i) {
        TMemoryStream mem;
        loadmem(kind, g.getItem(i)->xy, mem, 27700);
        // The geometry is handed over by address, so mem has to live until the insert has run; it
        // is declared before the statement and is destroyed after it.
        TboundStatement insert(db, "INSERT INTO \"" + table + "\" (geom, name, count) VALUES (?, ?, ?)");
        insert.run({&mem, "oak " + std::to_string(i), std::to_string(3 + i)});
      }
    }
  }
  // Read after the block above has ended, when the database object is gone and the file holds the
  // finished tables.
  std::vector<std::string> out{bytesOf(f)};
  // the same with layers that are views: one of a recursive query whose limit a mutation may
  // take away, one of a join, one naming a table the file lacks
  const std::string v = fuzzScratch() + "views.gpkg";
  // The second seed starts as a copy of the first, so the views below can select from tPOINT and
  // tLINESTRING.
  writeFileAtomic(v, out[0]);
  {
    TliteDB db;
    db.setfile(v);
    // Registers a name in the two tables that list layers and does not touch the layer itself.
    // That is how vgone can be announced below with no table or view behind it.
    auto layer = [&](const std::string& name) {
      db.RawExecSQL("INSERT INTO gpkg_contents VALUES ('" + name + "', 'features', '" + name +
                    "', '', '2024-01-01T00:00:00Z', 0, 0, 1, 1, 27700)");
      db.RawExecSQL("INSERT INTO gpkg_geometry_columns VALUES ('" + name + "', 'geom', 'POINT', 27700, 0, 0)");
    };
    // Yields fid 1 to 99, each with the same geometry, the first one found in tPOINT. UNION ALL
    // has no stopping condition of its own, so LIMIT is what ends the recursion.
    db.RawExecSQL("CREATE VIEW vrec AS WITH RECURSIVE c(fid) AS (SELECT 1 UNION ALL SELECT fid + 1 FROM c LIMIT 99) "
                  "SELECT fid, (SELECT geom FROM tPOINT LIMIT 1) AS geom, 'oak' AS name FROM c");
    layer("vrec");
    // There is no join condition, so every point is paired with every line: two points and one
    // line give two rows.
    db.RawExecSQL("CREATE VIEW vjoin AS SELECT a.fid AS fid, a.geom AS geom, b.name AS name FROM tPOINT a, tLINESTRING b");
    layer("vjoin");
    layer("vgone");
  }
  out.push_back(bytesOf(v));
  return out;
}

// The first seed has CRLF line ends and a cell with both a comma and quotes, which csv::line has
// to quote. The second is plain, with bare LF line ends, so the two start a fuzzer on different
// paths.
std::vector<std::string> csvSeeds() {
  return {csv::line({"name", "count", "ratio", "ok"}, {}) + "\r\n" + csv::line({"oak", "3", "1.25", "yes"}, {}) +
              "\r\n" + csv::line({"ash, \"common\"", "4", "2", "no"}, {}) + "\r\n",
          "a,b\n1,2\n"};
}

// One small document brings together a declaration, preserved spaces, an entity, a CDATA section
// holding markup characters, and an empty element with attributes in both kinds of quotes.
std::vector<std::string> xmlSeeds() {
  return {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst count=\"2\"><si><t xml:space=\"preserve\"> oak </t></si>"
          "<si><t>ash &amp; elm</t></si><![CDATA[raw <text>]]><empty a=\"1\" b='2'/></sst>"};
}

// a workbook of one sheet of shared strings and numbers, packed by the program's zip writer
std::vector<std::string> workbookSeeds() {
  const std::string dir = fuzzScratch() + "book/";
  emptyFolder(dir);
  // Cells of type s hold an index into the shared strings, so A1 with 0 reads "name" and A2 with 1
  // reads "oak". B1 carries its text inline and B2 is the plain number 3.5, so three ways of
  // storing a cell are covered.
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
    // Part names such as xl/workbook.xml contain folders, so on disk the parts are just numbered,
    // 0.part to 4.part, and the real name goes into the archive entry. The number is the count of
    // entries before this one is added.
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
  // These are the four picture formats that readGeoreference probes for a size. A format that
  // cannot be encoded is skipped.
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

// The first text is that of an untouched element; the second comes from the same element after two
// properties are set, so defaults and explicit values both appear.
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
  // Written by hand to cover the shapes a definition takes: a bare name, a name with a zone, an
  // EPSG code after a comma or a colon, and a full list of parameters.
  std::vector<std::string> out = {"UK National Grid", "UTM,zone=N31", "epsg,27700", "epsg:2157",
                                  "Transverse Mercator,lat=49,long=-2,easting=400000,northing=-100000,"
                                  "scaling=0.9996012717",
                                  "Australian National Grid (1994),zone=50"};
  for (const char* def : {"UK National Grid", "UTM,zone=S33"}) {
    // The CoordSys form is derived from a definition instead of typed, so it matches what getMIF
    // writes. readProjection passes its input to both parsers, so either form can start from any
    // of these seeds.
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
  // Both files lie side by side on disk, but the second is stored as sub/b.csv, so unpacking has
  // to create a folder.
  if (!zipFileList(std::vector<TzipEntry>{{dir + "a.txt", "a.txt"}, {dir + "b.csv", "sub/b.csv"}}, zip)) return {};
  return {bytesOf(zip)};
}

// a float ".ter" grid and an ASCII grid of the same heights
std::vector<std::string> terrainSeeds() {
  // Four columns by three rows with a height of 100 + 2.5 * c - r: column 3 of row 2 is 105.5. The
  // product is a double, so subtracting the unsigned r cannot wrap round.
  Tgrid g(4, 3, 400000, 200000, 50);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 4; ++c) g.setItem(c, r, 100 + 2.5 * c - r);
  // One cell without a height puts the no-data case into both files, as nullvalue in the binary
  // grid and as -9999 in the ASCII one.
  g.setItem(1, 1, g.nullvalue);
  std::vector<std::string> out;
  const std::string ter = fuzzScratch() + "seed.ter";
  TTer t;
  if (t.saveAs(g, ter)) out.push_back(bytesOf(ter));
  std::string asc = "ncols 4\r\nnrows 3\r\nxllcenter 400000\r\nyllcenter 200000\r\ncellsize 50\r\nNODATA_value -9999\r\n";
  // An ASCII grid lists its northernmost row first, so rows are written from 2 down to 0. The
  // counter is signed because an unsigned one would never fall below zero and the loop would not
  // end.
  for (int r = 2; r >= 0; --r) {
    for (uint32_t c = 0; c < 4; ++c) {
      const double z = g.directZ(c, static_cast<uint32_t>(r));
      asc += (c ? " " : "") + (z == g.nullvalue ? std::string("-9999") : Tos::DoubleToStrUK(2, z));
    }
    asc += "\r\n";
  }
  out.push_back(asc);
  return out;
}

// a style library as section text and as CSV, written by the library itself
std::vector<std::string> microstyleSeeds() {
  TmicroLibrary lib("", nullptr);
  lib.legTitle = "Key";
  // A TPoint serves here as a pair of code and value: {8101, 5} becomes setvalue(8101, 5). The
  // pairs are applied in the order listed.
  auto style = [&](int32_t type, int32_t number, const std::string& name, const Tpoints& codes) {
    TmicroLibraryItem& it = *lib.getItem(lib.add(type));
    it.UserStyleNum = number;
    it.name = name;
    for (const TPoint& p : codes) it.setvalue(p.x, p.y);
  };
  style(obLine, 12, "Track", {{10001, 35}, {10000, 21}});
  style(obPoint, 5, "Well", {{8101, 5}});
  style(obPolygon, 3, "Wood", {{601, 1}, {5, 7}});
  std::vector<std::string> out;
  // The same library is saved under two names, whose extensions stand for the two file forms. A
  // form that fails to save gives no seed.
  for (const char* name : {"seed.styles", "seed.csv"}) {
    const std::string f = fuzzScratch() + name;
    deleteFile(f);
    if (lib.savetofile(f)) out.push_back(bytesOf(f));
  }
  return out;
}

// whole replies as a service sends them: a picture, a text body, a redirect without a body
std::vector<std::string> httpSeeds() {
  std::vector<std::string> out;
  TDIBSection image(4, 4);
  std::string png;
  encodeImageToBytes(image, "png", png);
  // Builds a reply whose Content-Length always matches its body. Text passed as more has to be
  // whole header lines, each ending in CRLF, because the blank line that closes the headers
  // follows it directly.
  auto reply = [](const std::string& status, const std::string& type, const std::string& body, const std::string& more) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + more + "\r\n" + body;
  };
  out.push_back(reply("200 OK", "image/png", png, "Last-Modified: Tue, 15 Nov 1994 12:45:26 GMT\r\n"));
  out.push_back(reply("200 OK", "application/json", "{\"words\":\"index.home.raft\",\"nearestPlace\":\"Bayswater\"}", ""));
  // A chunked reply has no Content-Length. Its chunks of 4 and 3 bytes join to "oak,ash", and the
  // chunk of size 0 ends the body.
  out.push_back("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n4\r\noak,\r\n3\r\nash\r\n0\r\n\r\n");
  return out;
}

// tile answers as a service sends them: pictures of the tile's size
std::vector<std::string> tileSeeds() {
  std::vector<std::string> out;
  // The same 256 by 256 size as the picture that readTile passes to the check.
  TDIBSection image(256, 256);
  for (const char* format : {"png", "jpg"}) {
    std::string bytes;
    if (encodeImageToBytes(image, format, bytes)) out.push_back(bytes);
  }
  return out;
}

// The rows of an undo journal packed one after another: four little-endian 32-bit numbers
// (operation, row kind, uid, object type), then the data text, the geometry and the style
// blob, each after a 16-bit length.
struct JournalRow {
  // One row of the journal's undo table. The flags tell a missing blob from an empty one:
  // readJournal binds NULL where a flag is false and a blob, possibly of no bytes, where it is
  // true.
  int32_t op = 0, kind = 0, uid = 0, obType = 0;
  std::string data, geom, style;
  bool hasGeom = false, hasStyle = false;
};

// Writes the low byte first, so 0x0102 in two bytes comes out as 02 01. Bits above the given
// number of bytes are dropped, so callers keep v within range.
void putNumber(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

std::string packJournal(const std::vector<JournalRow>& rows) {
  std::string out;
  for (const JournalRow& r : rows) {
    for (int32_t v : {r.op, r.kind, r.uid, r.obType}) putNumber(out, static_cast<uint32_t>(v), 4);
    for (const std::string* part : {&r.data, &r.geom, &r.style}) {
      // The length field has 16 bits, so a part is cut at 65,535 bytes. The length and the text
      // are cut together, which keeps the next part where unpackJournal looks for it.
      const size_t n = std::min<size_t>(part->size(), 0xffff);
      putNumber(out, static_cast<uint32_t>(n), 2);
      out += part->substr(0, n);
    }
  }
  return out;
}

std::vector<JournalRow> unpackJournal(const std::string& bytes) {
  std::vector<JournalRow> rows;
  size_t at = 0;
  // Reads n bytes, low byte first, and moves on past them. It does not check the end of the input;
  // the loop below makes sure of 16 bytes before the four numbers and of 2 before a length.
  auto number = [&](int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    at += n;
    return v;
  };
  // A row needs its 16 bytes of numbers, so a shorter tail is ignored. Each round uses at least
  // those 16 bytes, which guarantees an end, and the cap of 200 rows keeps the replay short on
  // large inputs.
  while (at + 16 <= bytes.size() && rows.size() < 200) {
    JournalRow r;
    r.op = static_cast<int32_t>(number(4));
    r.kind = static_cast<int32_t>(number(4));
    r.uid = static_cast<int32_t>(number(4));
    r.obType = static_cast<int32_t>(number(4));
    int part = 0;
    for (std::string* text : {&r.data, &r.geom, &r.style}) {
      // An input that stops inside a row still yields that row, with the parts not reached left
      // empty and their flags false.
      if (at + 2 > bytes.size()) break;
      const size_t n = std::min<size_t>(number(2), bytes.size() - at);
      *text = bytes.substr(at, n);
      at += n;
      // The flag depends on reaching the part, not on its size: a stored length of 0 counts as a
      // blob that is present and empty.
      if (part == 1) r.hasGeom = true;
      if (part == 2) r.hasStyle = true;
      ++part;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

// two compartments, as the journal's tests and the woodland hold them
void journalWoodland(TgobArray& woodland) {
  // journalSeeds and readJournal both start from this same pair of objects, so rows recorded
  // against the one woodland find matching objects when replayed on the other. The squares are 50
  // wide and begin at x = 0 and x = 100, so they do not touch.
  woodland.clear();
  woodland.addColumn("species", "", ftString);
  for (int i = 0; i < 2; ++i) {
    const double x = i * 100.0;
    Tgob& g = *woodland.getItem(woodland.add(obPolygon, TpolyXyValues{{{x, 0}, {x, 50}, {x + 50, 50}, {x + 50, 0}, {x, 0}}}));
    g.fcaption = "compartment " + std::to_string(i + 1);
    g.setcol(0, i ? "ash" : "oak");
  }
}

// Used both for making the seeds and for replaying an input. Each user deletes the file first, so
// no rows carry over.
std::string journalFile() { return fuzzScratch() + "journal.db"; }

// a journal the program wrote: a change of outline and caption, a new compartment, a
// deletion and a vertex moved, read back row by row
std::vector<std::string> journalSeeds() {
  deleteFile(journalFile());
  TliteDB db;
  db.setfile(journalFile());
  TgobArray woodland;
  journalWoodland(woodland);
  TbackUpDb journal;
  journal.setDb(&db);
  journal.setG(&woodland);
  Tgob& first = *woodland.getItem(0);
  // Each startOp and finishOp pair encloses one step that can be undone; five such steps follow.
  journal.startOp();
  // The journal is told before the change and again after it, so that it can see both states of
  // the object. A change made before this call would be missing from the old state.
  journal.toBeAmendedGob(first);
  first.xy = TpolyXyValues{{{0, 0}, {0, 80}, {80, 80}, {80, 0}, {0, 0}}};
  first.fcaption = "changed";
  // The outline was replaced directly, so the object's bounds have to be worked out again before
  // the journal sees the new state.
  first.updateBounds();
  journal.amendedGob(first);
  journal.finishOp();
  journal.startOp();
  Tgob& made = *woodland.getItem(woodland.add(obPolygon, TpolyXyValues{{{300, 0}, {300, 9}, {309, 9}, {300, 0}}}));
  // The new object takes its uid from the journal before it is recorded, because the journal's
  // rows refer to objects by uid.
  made.uid = journal.NextUid();
  journal.newGob(made);
  journal.finishOp();
  journal.startOp();
  // Recorded while the object still exists; after the next line there would be nothing left to
  // hand to the journal. The compartment added above went to the end, so index 1 is still the
  // second original one.
  journal.Delete(*woodland.getItem(1));
  woodland.Delete(1);
  journal.finishOp();
  journal.startOp();
  journal.toBeAmendedAttributes(first);
  first.setcol(0, "birch");
  journal.amendedAttributes(first);
  journal.finishOp();
  journal.startOp();
  // The numbers are the ring, the vertex and the position before the move. Vertex 1 has been at
  // (0, 80) since the first step changed the outline, and the next line moves it to (0, 90).
  journal.vertexChange().add(first.uid, 0, 1, 0, 80);
  first.xy[0][1] = {0, 90};
  journal.amendVertex();
  journal.finishOp();
  std::vector<JournalRow> rows;
  // Ordering by ROWID keeps the rows as they were written, which matters because one operation can
  // span several rows. The columns come in the order JournalRow lists them.
  TSQLiteStmt s = db.start("SELECT op_id, op_type, uid, ob_type, data, geom, style FROM undo ORDER BY ROWID");
  while (s && db.getnext(s)) {
    JournalRow r;
    r.op = db.getint(s, 0);
    r.kind = db.getint(s, 1);
    r.uid = db.getint(s, 2);
    r.obType = db.getint(s, 3);
    r.data = db.getstr(s, 4);
    int size = 0;
    const void* data = nullptr;
    // SQLite's pointer to a blob is good only until the statement moves on, so the bytes are
    // copied into the row straight away.
    if (db.getBlob(s, 5, size, data)) r.geom.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    if (db.getBlob(s, 6, size, data)) r.style.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    rows.push_back(std::move(r));
  }
  // The statement is finished first, because an SQLite connection cannot be closed fully while a
  // statement on it is still open.
  db.finish(s);
  db.close();
  return {packJournal(rows)};
}

// a blank project of each kind, saved by the program
std::vector<std::string> projectSeeds() {
  std::vector<std::string> out;
  for (const char* kind : {"", "events"}) {
    const std::string f = fuzzScratch() + "seed.silvantadb";
    deleteFile(f);
    Tsilvanta p("");
    // ChangeFile turns the unnamed project into the wanted kind; a kind it refuses gives no seed.
    if (!p.ChangeFile(kind)) continue;
    if (p.saveProject(f, true)) out.push_back(bytesOf(f));
  }
  return out;
}

// a service's capabilities: systems with boxes, nested layers with scales and queryable ones
std::vector<std::string> wmsSeeds() {
  // Mixes the vocabulary of two protocol versions in one document: CRS and scale denominators
  // beside SRS, ScaleHint and LatLonBoundingBox. The box of the woods layer gives west and east
  // but no north or south, so an incomplete box is among the starting cases.
  return {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WMS_Capabilities version=\"1.3.0\">"
          "<Service><Name>WMS</Name><Title>Maps</Title><Abstract>For tests</Abstract></Service><Capability>"
          "<Request><GetMap><Format>image/jpeg</Format></GetMap></Request><Layer><Title>Root</Title>"
          "<CRS>EPSG:27700</CRS><CRS>EPSG:4326</CRS><BoundingBox CRS=\"EPSG:27700\" minx=\"0\" miny=\"0\" "
          "maxx=\"700000\" maxy=\"1300000\"/><Layer queryable=\"1\"><Name>roads</Name><Title>Roads</Title>"
          "<MinScaleDenominator>1000</MinScaleDenominator><MaxScaleDenominator>50000</MaxScaleDenominator>"
          "<Layer><Name>lanes</Name><Title>Lanes</Title><SRS>EPSG:3857</SRS><ScaleHint min=\"1\" max=\"9\"/>"
          "<LatLonBoundingBox minx=\"-8\" miny=\"49\" maxx=\"2\" maxy=\"61\"/></Layer></Layer>"
          "<Layer><Name>woods</Name><Title>Woods</Title><EX_GeographicBoundingBox><westBoundLongitude>-8"
          "</westBoundLongitude><eastBoundLongitude>2</eastBoundLongitude></EX_GeographicBoundingBox></Layer>"
          "</Layer></Capability></WMS_Capabilities>\n"};
}

// small pictures in every format the program reads, and BMPs of each depth it writes
std::vector<std::string> imageSeeds() {
  std::vector<std::string> out;
  TDIBSection image(6, 5);
  image.fill(RGB(20, 120, 40));
  for (const char* format : {"png", "jpg", "tif", "bmp", "gif"}) {
    std::string bytes;
    if (encodeImageToBytes(image, format, bytes)) out.push_back(bytes);
  }
  Tbm24 bm;
  bm.setsize(3, 2);
  out.push_back(bm.saveToBytes());
  for (auto make : {Tbmp::createMono, Tbmp::create8bit}) {
    // A width of 9 leaves rows that need padding to BMP's four-byte boundary: 2 bytes become 4 at
    // one bit a pixel, and 9 become 12 at eight bits.
    std::unique_ptr<Tbmp> b = make(9, 4);
    TMemoryStream mem;
    if (b && b->saveToMem(mem)) out.push_back(mem.asString());
  }
  return out;
}

// a style set written by the program: styles of each kind, a data field, a caption symbol
std::vector<std::string> styleSetSeeds() {
  const std::string f = fuzzScratch() + "seed.QVstyles";
  deleteFile(f);
  {
    TQVini ini(f);
    TStringList lines;
    lines.setText("0.type=polygon\n0.id=123456\n0.name=Wood\n0.fill.colour=255\n0.based on=1\n"
                  "1.type=polygon\n1.id=223456\n1.name=Base\n1.fill.opacity=30\n"
                  "10000.type=line\n10000.id=423456\n10000.name=Road\n10000.line.width=0.5\n"
                  "20000.type=point\n20000.id=123456\n20000.data.height=1\n20000.caption.symbol.type=cross\n"
                  "40000.type=symbol\n40000.name=Mark\n");
    // The lines go straight into the section's own list. Style 0 is based on style 1, which comes
    // after it, and styles 0 and 20000 carry the same id, so a forward reference and a shared id
    // are both in the seed.
    TStringList& styles = ini.getOrCreateSection("styles");
    styles.add("polygon style=0");
    for (int i = 0; i < lines.count(); ++i) styles.add(lines[i]);
    // Nothing went through the ini's own write calls, so the change is flagged by hand before
    // saving.
    ini.changed = true;
    ini.save();
  }
  return {bytesOf(f)};
}

// the point symbols the program ships, and a few sections of every element kind
std::vector<std::string> symbolSeeds() {
  std::vector<std::string> out = {
      "[square]\ncode=1\ncount=2\nelement.0.type=polygon\nelement.0.xy=-50 -50,50 -50,50 50,-50 50\n"
      "element.1.type=circle\nelement.1.radius=20\nelement.1.transparent=yes\n"
      "[text]\ncode=2\ncount=1\nelement.0.type=text\nelement.0.text=W\nelement.0.font height=120\n"
      "element.0.bold=yes\n[ring]\ncode=3\ncount=1\nelement.0.type=polygon\n"
      "element.0.xy=0 0,50 0,50 50,-999 1,10 10,20 10,20 20\n"};
  std::string shipped;
  // The path is fixed at compile time by SILVANTA_SOURCE_DIR. Where the source tree is not there
  // to be read, the hand-written sections above are the only seed.
  if (readFileBytes(std::string(SILVANTA_SOURCE_DIR) + "/src/resources/symbols.ini", shipped)) out.push_back(shipped);
  return out;
}

// a species database as the program reads it: the register, densities, growth tables, pictures
std::vector<std::string> speciesSeeds() {
  const std::string f = fuzzScratch() + "seed-species.db";
  deleteFile(f);
  {
    TliteDB db;
    db.setfile(f);
    db.RawExecSQL("PRAGMA page_size = 512");
    db.RawExecSQL("VACUUM");
    db.RawExecSQL("CREATE TABLE `species` (`name` TEXT, `min` INTEGER, `max` INTEGER, `maxage` INTEGER)");
    db.RawExecSQL("INSERT INTO `species` VALUES ('SS', 6, 8, 5), ('OK', 4, 4, 3)");
    db.RawExecSQL("CREATE TABLE `density` (`name` TEXT, `class` INTEGER, `full density` TEXT)");
    // One density is a word instead of a number, so the reader meets text it cannot convert even
    // before any mutation.
    db.RawExecSQL("INSERT INTO `density` VALUES ('SS', 6, '2000'), ('SS', 8, 'lots'), ('OK', 4, '900')");
    for (const char* t : {"SS", "OK"}) {
      db.RawExecSQL(std::string("CREATE TABLE `") + t + "` (`class` INTEGER, `age` INTEGER, `height` INTEGER, `density` INTEGER)");
      // Both species get the same rows, so the tables do not match the register exactly: SS is
      // registered for classes 6 to 8 but has rows for 6 and 4, and none for 8.
      db.RawExecSQL(std::string("INSERT INTO `") + t + "` VALUES (6, 1, 500, 10000), (6, 5, 12345, 400), (4, 2, 900, 5000)");
    }
    db.RawExecSQL("CREATE TABLE `images` (`name` TEXT, `image` BLOB)");
    Tbm24 bm;
    bm.setsize(4, 6);
    TMemoryStream picture;
    const std::string bytes = bm.saveToBytes();
    picture.write(bytes.data(), static_cast<int64_t>(bytes.size()));
    TboundStatement insert(db, "INSERT INTO `images` VALUES ('SS', ?)");
    insert.run({&picture});
  }
  return {bytesOf(f)};
}

// the projection texts of shapefiles as the program writes them
std::vector<std::string> prjSeeds() {
  // Starts with the fixed national grid text and adds what writeWKT produces for four codes; a
  // code it cannot write is passed over.
  std::vector<std::string> out = {britishNationalGridWkt()};
  for (int32_t code : {27700, 4326, 32630, 3857}) {
    const std::string f = fuzzScratch() + "seed.prj";
    deleteFile(f);
    if (writeWKT(code, f)) out.push_back(bytesOf(f));
  }
  return out;
}

// a map location in a database of its own, for the views' files
std::string viewsDb() { return fuzzScratch() + "views.db"; }

// views exported by the program, one with names of awkward characters
std::vector<std::string> gazetteerSeeds() {
  deleteFile(viewsDb());
  std::vector<std::string> out;
  TliteDB db;
  db.isCache = true;
  db.setfile(viewsDb());
  Tgaz2 g(db, "viewpoints");
  // The name mixes letters outside ASCII, stored as UTF-8, with a comma that the export has to
  // quote.
  g.addOrUpdate("Glen \xC3\x86r\xC3\xB8, north", 400000, 200000, 5000, 400100, 200100, 3, 40, 90, 1, 2.5, 3000);
  g.addOrUpdate("with \"quotes\"", 400010.5, 200020.25, 2500);
  const std::string f = fuzzScratch() + "seed.csv";
  if (g.exportCsv(f)) out.push_back(bytesOf(f));
  // The lone byte E9 is not valid UTF-8 but is an accented e in the Windows Latin code page, so
  // the import has to settle on another encoding. The row also stops after four fields.
  out.push_back(std::string(Tgaz2::csvHeader) + "\r\n\"Caf\xE9\",1,2,3\r\n");
  db.close();
  deleteFile(viewsDb());
  return out;
}

// marker lists as the program writes them, and a list of map sites
std::vector<std::string> listSeeds() {
  // readLists tries every input both as markers and as a site list, so seeds of both kinds share
  // one list here. The second site ends with an empty last field.
  std::vector<std::string> out;
  Tmarkers m;
  m.add(400000, 200000, "well, \"old\"");
  m.add(400100.5, 200050.25, "gate");
  const std::string f = fuzzScratch() + "seed.csv";
  if (m.saveAs(f)) out.push_back(bytesOf(f));
  out.push_back(siteListText({"Open map|https://tiles.example/{z}/{x}/{y}.png|\xC2\xA9 contributors, \"open\"",
                              "Aerial|https://aerial.example/{z}/{y}/{x}.jpg|"}));
  return out;
}

// Terrain databases of one set and of two, written by the program's own import from an ASCII
// grid and packed into small pages.
std::vector<std::string> terDbSeeds() {
  // Heights are 100 + 3 * c - r, written from the top row down, so the file opens with 97 for
  // column 0 of row 3. Column 2 of row 1 has no height.
  std::string asc = "ncols 5\r\nnrows 4\r\nxllcenter 400000\r\nyllcenter 200000\r\ncellsize 50\r\nNODATA_value -9999\r\n";
  for (int r = 3; r >= 0; --r) {
    for (int c = 0; c < 5; ++c) asc += (c ? " " : "") + (r == 1 && c == 2 ? std::string("-9999") : std::to_string(100 + 3 * c - r));
    asc += "\r\n";
  }
  const std::string grid = fuzzScratch() + "seed.asc";
  writeFileAtomic(grid, asc);
  std::vector<std::string> out;
  for (const std::vector<const char*>& sets : {std::vector<const char*>{"terrain50"}, std::vector<const char*>{"terrain50", "fine50"}}) {
    const std::string f = fuzzScratch() + "seed.terDb";
    deleteFile(f);
    bool made = true;
    {
      // The editor lives in its own scope, so it is gone before the same file is opened again to
      // be repacked.
      TterDbEdit e(f);
      e.showProgress = false;
      TStringList files;
      files.add(grid);
      // A negative result means the import failed. Once made is false, the && skips the remaining
      // sets and the file is dropped below.
      for (const char* set : sets) made = made && e.add(set, files) >= 0;
    }
    if (!made) continue;
    {
      TliteDB db;
      db.setfile(f);
      // The import has already created the file, so the page size changes only when VACUUM
      // rewrites it.
      db.RawExecSQL("PRAGMA page_size = 512");
      db.RawExecSQL("VACUUM");
    }
    out.push_back(bytesOf(f));
  }
  return out;
}

// ---- the readers

bool readShapefile(const std::string& bytes) {
  std::string shp, shx;
  splitParts(bytes, shp, shx);
  const std::string main = put("f.shp", shp);
  // File names are reused, so an index left by an earlier input would be paired with this
  // shapefile. Deleting it also covers the case of a shapefile that has no index.
  if (shx.empty()) deleteFile(fuzzScratch() + "f.shx");
  else put("f.shx", shx);
  TgobArray g;
  TReadShp r;
  bool ok = r.Read(g, main);
  double x1, y1, x2, y2;
  // A fresh reader is used, so the bounds are taken from the file and not from what the read above
  // left in r.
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
  // A box of 1e15 each way takes in any sensible coordinate, so the box does not filter out
  // records with ordinary positions. The result rests on the record count, not on what this call
  // returns.
  l.read(-1e15, -1e15, 1e15, 1e15);
  return l.records() > 0;
}

bool readDbase(const std::string& bytes) {
  const std::string f = put("f.dbf", bytes);
  TreadDbf t;
  t.setfname(f);
  // The record count comes from the input and may be enormous, so at most 200 rows are read. The
  // same bytes then go through Tdbf, the second dBase class.
  for (int32_t r = 0; r < std::min(t.records(), 200); ++r)
    for (int c = 0; c < t.cols(); ++c) t.getString(c, r);
  Tdbf d;
  // Set before setfname, so it already holds when the table is opened.
  d.readonly = true;
  d.setfname(f);
  for (int32_t r = 0; r < std::min(d.records(), 200); ++r)
    for (int c = 0; c < d.cols(); ++c) d.getString(c, r);
  return t.cols() > 0;
}

bool readDrawing(const std::string& bytes) {
  TgobArray g;
  return ReadDra(g, put("f.dra", bytes));
}

bool readGeoPackage(const std::string& bytes) {
  const std::string f = put("f.gpkg", bytes);
  TStringList layers;
  if (!gpkgLayers(f, layers)) return false;
  // Four layers bound the time one input can take. Each has its own reader and object array, so
  // nothing carries over from a damaged layer; the result depends on layers being listed, not on
  // their contents being readable.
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
  tell(error);
  // The caller of these two decoders names the kind it expects, so the blob is tried as each kind,
  // including ones it does not hold. Their results are not used; the type found above decides the
  // answer.
  for (int32_t kind : {obPoint, obLine, obPolygon}) {
    TpolyXyValues p;
    TpolyPolyXYvalues pp;
    decodeGeom(kind, p, b, n);
    decodeMultiGeom(kind, pp, b, n);
  }
  return type != 0;
}

// Acceptance is noted before the working table is deleted, so the cleanup cannot affect the
// answer.
bool readCsv(const std::string& bytes) {
  Tcsv t;
  const bool taken = t.setname(put("f.csv", bytes));
  // the reader leaves its working table for the run; a fuzz run reads without end
  if (!t.temp.empty()) deleteFile(t.temp);
  return taken;
}

bool readXml(const std::string& bytes) {
  TxmlLite x;
  // An exception while opening is taken here as a refusal. One thrown later by readNext or getatt
  // passes up to fuzzRead, which logs it in the same way.
  try {
    x.setname(put("f.xml", bytes));
  } catch (const std::exception& e) {
    tell(e.what());
    return false;
  }
  std::string s;
  int tokens = 0;
  // The cap stops a document that yields tokens without end. Attributes are asked for on start
  // tags and empty elements, the two token types that can carry them.
  while (tokens < 100000 && x.readNext(s)) {
    ++tokens;
    if (x.xmlType() == TxmlLite::xmlStart || x.xmlType() == TxmlLite::xmlEmptyElement) x.getatt();
  }
  return tokens > 0;
}

bool readWorkbook(const std::string& bytes) {
  TxlsxRead r(put("f.xlsx", bytes));
  r.setSheet("");
  // A workbook counts as read when the sheet has arrived in a table named data; r.db is tested
  // first because there may be no database at all.
  return r.db && r.db->tableExists("data");
}

bool readGeoreference(const std::string& bytes) {
  const std::string f = put("f.tif", bytes);
  // The sizes start at zero, so any above zero shows that a probe recognised its format. The
  // GeoTIFF and world file calls run for their own sake and do not count towards the answer.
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
  // The text is parsed three ways: as a symbol, as an element and as the comma form of an element.
  // Writing the element back out exercises definition() on whatever was taken in. Just the
  // symbol's element count decides the result.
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
  // Accepted when the CoordSys parser takes the text or the plain definition gives a projection
  // other than 0. The separate parameter parser is run but has no say.
  return mif || s.projection() != 0;
}

bool readZip(const std::string& bytes) {
  const std::string zip = put("f.zip", bytes);
  const std::string out = fuzzScratch() + "unzip/";
  emptyFolder(out);
  std::string error;
  TunzipLimits limits;
  // Tighter limits for fuzzing: at most 1,000 entries and 67,108,864 bytes unpacked, so a small
  // archive that expands hugely cannot fill the disk or take up the run.
  limits.maxEntries = 1000;
  limits.maxBytes = 64LL * 1024 * 1024;
  const bool ok = unzipArchive(zip, out, error, limits);
  tell(error);
  return ok;
}

bool readTerrain(const std::string& bytes) {
  // The same bytes are saved under both extensions and given to both grid readers; being accepted
  // by either one is enough.
  const std::string asc = put("f.asc", bytes), ter = put("f.ter", bytes);
  double x1, y1, x2, y2, cell;
  TArcGrid a;
  const bool grid = a.read(a, asc);
  a.getBounds(asc, x1, y1, x2, y2, cell);
  TTer t;
  const bool binary = t.read(t, ter);
  t.getBounds(ter, x1, y1, x2, y2, cell);
  // the heights read are used as the views use them
  for (Tgrid* g : {static_cast<Tgrid*>(&a), static_cast<Tgrid*>(&t)}) {
    // A grid without cells has no centre to ask a height for. For the others the range is worked
    // out and the middle of the grid is sampled.
    if (g->cols() == 0 || g->rows() == 0) continue;
    g->updateMinMax();
    double z;
    g->GetZ((g->minx() + g->maxx()) / 2, (g->miny() + g->maxy()) / 2, z);
  }
  return grid || binary;
}

bool readMicrostyle(const std::string& bytes) {
  bool any = false;
  // The same bytes are loaded under four extensions. Each library is constructed even after one
  // has already counted as read, so no form is skipped.
  for (const char* name : {"f.styles", "f.csv", "f.stl", "f.geo"}) {
    TmicroLibrary lib(put(name, bytes), nullptr);
    // beyond the four defaults
    any = any || lib.getcount() > 4;
  }
  return any;
}

// The one server of this process: every connection gets the bytes of the input as they are.
class TreplyServer {
public:
  TreplyServer() : server([this](TloopbackConnection& c) { c.send(current()); }) {}
  void set(const std::string& bytes) {
    // The lock covers setting and copying the reply, not the sending. A slow connection therefore
    // never holds up the next input.
    std::lock_guard<std::mutex> g(m);
    reply = bytes;
  }
  std::string current() {
    std::lock_guard<std::mutex> g(m);
    return reply;
  }
  std::string url(const std::string& path) const { return server.url(path); }

private:
  std::mutex m;
  std::string reply;
  // Declared last on purpose: it is built after the mutex and the reply that its handler uses, and
  // destroyed before them.
  TloopbackServer server;
};

bool readHttp(const std::string& bytes) {
  // Started at the first call and kept until the process ends, so later inputs change the reply
  // and not the server.
  static TreplyServer server;
  server.set(bytes);
  bool taken = false;
  try {
    // A request that throws is just a reply not taken; the other two calls still run on the same
    // bytes.
    taken = !getRequest(server.url(""), "text?key=k").empty();
  } catch (const std::exception&) {
  }
  Tdownload d;
  const std::string target = fuzzScratch() + "download.bin";
  // The call stands to the left of ||, so it runs even when taken is already true. The other way
  // round, a success above would skip the download and the picture.
  taken = d.getfile(server.url("/file"), target) || taken;
  taken = d.getimage(server.url("/picture")) != nullptr || taken;
  return taken;
}

bool readTile(const std::string& bytes) {
  TDIBSection tile(256, 256);
  // The check answers with a reason for refusing, so an empty text means the tile was accepted.
  const std::string why = checkFreshTile(bytes, imageSignature(bytes.data(), bytes.size()), tile);
  tell(why);
  return why.empty();
}

bool readJournal(const std::string& bytes) {
  deleteFile(journalFile());
  TliteDB db;
  // a scratch database: nothing is flushed to disk
  db.isCache = true;
  db.setfile(journalFile());
  TgobArray woodland;
  journalWoodland(woodland);
  {
    // the table as the journal makes it, then the rows of the input
    TbackUpDb maker;
    maker.setDb(&db);
  }
  for (const JournalRow& r : unpackJournal(bytes)) {
    TMemoryStream geom, style;
    geom.write(r.geom.data(), static_cast<int64_t>(r.geom.size()));
    style.write(r.style.data(), static_cast<int64_t>(r.style.size()));
    TboundStatement insert(db, "INSERT INTO undo VALUES (" + std::to_string(r.op) + ", " + std::to_string(r.kind) + ", " +
                                   std::to_string(r.uid) + ", " + std::to_string(r.obType) + ", ?, ?, ?)");
    // The text and the blobs are bound as parameters, so their bytes reach the table unchanged and
    // cannot alter the statement. A part the input never reached is stored as NULL.
    insert.run({r.data, r.hasGeom ? &geom : nullptr, r.hasStyle ? &style : nullptr});
  }
  // Attached after the rows are in, so this journal starts from an existing history, as when a
  // saved project is opened again.
  TbackUpDb journal;
  journal.setDb(&db);
  journal.setG(&woodland);
  // Read before the replay, because undo and redo may move it.
  const int32_t operations = journal.opId;
  bool clean = true;
  // Undo comes first so that there is something to redo. Eight steps each way bound the time, and
  // an error in any step makes the whole input count as refused.
  for (int i = 0; i < 8 && journal.undoAvailable(); ++i) {
    journal.undo();
    clean = clean && journal.replayErrors.empty();
  }
  for (int i = 0; i < 8 && journal.redoAvailable(); ++i) {
    journal.redo();
    clean = clean && journal.replayErrors.empty();
  }
  db.close();
  return operations > 0 && clean;
}

bool readProject(const std::string& bytes) {
  const std::string f = put("f.silvantadb", bytes);
  std::string error;
  // The file is checked before a project is built on it; a refusal ends here with its reason
  // logged.
  if (!Tsilvanta::checkProjectFile(f, true, error)) {
    tell(error);
    return false;
  }
  Tsilvanta p(f);
  // Counts as read when the project opened without failing and still goes by the name it was
  // given.
  return !p.failed() && p.filename() == f;
}

bool readWms(const std::string& bytes) {
  Twms2 wms;
  // the document as a service's answer; nothing is fetched
  wms.setUrl("http://127.0.0.1:1/wms", bytes);
  std::string titles;
  for (const auto& [name, layer] : wms.layers()) titles += layer->fullTitle();
  double x1, y1, x2, y2;
  // Item 0 exists only when the document gave at least one layer, so the list is tested before its
  // bounds are asked for.
  if (!wms.layers().empty()) wms.getItem(0)->bounds("EPSG:27700", x1, y1, x2, y2);
  return !wms.layers().empty();
}

// the same bytes through each whole-picture decoder the program has
bool readImage(const std::string& bytes) {
  TDIBSection d;
  bool any = decodeImage(bytes.data(), bytes.size(), d);
  if (auto r = TimageReader::open(bytes.data(), bytes.size())) {
    // a small extract from the top left, as a view asks for one
    const TRect box{0, 0, std::min(r->width(), 64), std::min(r->height(), 64)};
    // The buffer is sized with the same strideFor value that extract receives, so the rows written
    // fit it exactly. The box was first limited to the picture's own size or 64, whichever is
    // smaller.
    std::vector<uint8_t> rows(static_cast<size_t>(TDIBSection::strideFor(box.width())) * static_cast<size_t>(box.height()));
    // From here on each decoder call stands to the left of || any, so one success does not keep
    // the later decoders from running.
    any = r->extract(box, rows.data(), TDIBSection::strideFor(box.width())) || any;
  }
  const std::string f = put("f.img", bytes);
  Tbm24 bm;
  any = BMload(bm, f) || any;
  Tbm24 raw;
  any = raw.loadFromBytes(bytes) || any;
  Tbmp b;
  any = b.loadfromfile(f) || any;
  TMemoryStream mem;
  mem.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  Tbmp m;
  any = m.loadFromMem(mem) || any;
  TDIBSection scaled;
  any = decodeImageFileScaled(f, 16, 16, scaled) || any;
  return any;
}

bool readStyleSet(const std::string& bytes) {
  Tstylesetrec set(put("f.QVstyles", bytes));
  // The names of up to 200 styles are fetched, so a file that claims very many cannot slow the
  // run.
  for (int i = 0; i < std::min(set.count(), 200); ++i) set.getname(i);
  return set.count() > 0;
}

bool readSymbols(const std::string& bytes) {
  TmicroSymbols set(put("f.ini", bytes));
  // each of the first symbols drawn small, as the style panel shows them
  TDIBSection sheet(48, 48);
  // All the symbols are drawn at the centre of one 48 by 48 sheet, one over another. The picture
  // is never looked at; the drawing code is what is being exercised.
  TCanvas& cv = sheet.canvas();
  for (int i = 0; i < std::min(set.count(), 16); ++i)
    set.DrawSymbol(cv, 24, 24, 40, 1, clBlack, clWhite, 0.0, set.getSymbolFromIndex(i));
  return set.count() > 0;
}

bool readSpecies(const std::string& bytes) {
  const std::string f = put("f.species.db", bytes);
  Tyields2 y(f);
  for (int i = 0; i < std::min(y.count(), 8); ++i) {
    const auto& r = y.range(i);
    // Each bound is halved before adding, so extreme values from the database cannot overflow: 6
    // and 8 give 3 + 4 = 7. That class lies between the table's rows, while class 0 and age 0 test
    // values off its edge.
    for (int cls : {r.min, r.max, (r.min / 2) + (r.max / 2), 0})
      for (int age : {0, 1, r.maxage, r.maxage / 2}) {
        double h = 0, stems = 0;
        y.heightAndStems(y.abbreviation(i), cls, age, h, stems);
      }
    std::unique_ptr<TtransparentBm24> bm;
    y.getImage(y.abbreviation(i), bm);
  }
  return y.count() > 0;
}

bool readPrj(const std::string& bytes) {
  // as a shapefile's projection file, and as a definition the EPSG list is read from
  put("p.prj", bytes);
  shp::Treprojection move;
  std::string said;
  // The path names a shapefile that is not written here; what counts is p.prj beside it under the
  // same base name.
  const bool set = shp::setUpForSet(fuzzScratch() + "p.shp", move, said);
  tell(said);
  if (set && move.active()) {
    // Two points look like degrees and one like metres on the national grid, so whichever system
    // the text describes, the conversion meets both sensible and far-off coordinates.
    TpolyXyValues parts{{{-1, 51}, {1, 52}, {400000, 200000}}};
    move.convert(parts);
  }
  TStringList list;
  Tepsg2::WKTtoList(bytes, list);
  // Both must hold: the set-up accepted the projection file, and the text parsed on its own gives
  // a known kind of system.
  return set && shp::readProjection(bytes).kind != shp::TprjSystem::Kind::unreadable;
}

bool readGazetteer(const std::string& bytes) {
  deleteFile(viewsDb());
  bool taken = false;
  {
    // The inner scope destroys the list and the database before the file under them is deleted.
    TliteDB db;
    db.isCache = true;
    db.setfile(viewsDb());
    Tgaz2 g(db, "viewpoints");
    taken = g.importCsv(put("f.csv", bytes));
    tell(g.importMessage);
    TStringList& names = g.list();
    // Looks up names that the import itself stored, so odd characters in a name make the trip into
    // the database and back.
    for (int i = 0; i < std::min(names.count(), 50); ++i) g.find(names[i]);
  }
  deleteFile(viewsDb());
  return taken;
}

bool readLists(const std::string& bytes) {
  bool taken = false;
  for (const char* name : {"f.csv", "f.loc"}) {
    Tmarkers m;
    // Loaded once under each extension. The follow-up calls run only on a list that loaded, and a
    // refusal moves on to the next name.
    if (!m.load(put(name, bytes))) continue;
    taken = true;
    for (int i = 0; i < std::min(m.count(), 50); ++i) m.radiusMetres(i);
    Txyvalues xy;
    m.toLine(xy, true);
  }
  std::vector<std::string> sites;
  std::string why;
  const bool listed = readSiteList(csv::decodeFileText(bytes), sites, why);
  tell(why);
  // A site list that parses but holds no sites does not count as taken.
  return taken || (listed && !sites.empty());
}

bool readTerDb(const std::string& bytes) {
  const std::string f = put("f.terDb", bytes);
  // The cheap validity check comes first, so a file that is no terrain database at all never
  // reaches the loader.
  if (!validTerLite(f)) return false;
  TterLite2 model(f);
  model.load();
  if (model.ts.empty()) return false;
  const TterSet& base = *model.ts[0];
  // The test below is written as a negation so that a NaN bound, which makes every comparison
  // false, also stops here. Such a file still counts as read, since its set was loaded.
  const double x1 = base.x1, y1 = base.y1, x2 = base.x2, y2 = base.y2;
  // a view over the base set's box, when it is one the views could show
  if (!(x2 - x1 > 0 && y2 - y1 > 0 && x2 - x1 < 1e6 && y2 - y1 < 1e6)) return true;
  model.StartView(x1, y1, x2, y2);
  double slope, bearing;
  // Five heights along the diagonal, at 0, 1/4, 1/2, 3/4 and the whole of the way, so both corners
  // of the box are included.
  for (int i = 0; i <= 4; ++i) model.getZ(x1 + (x2 - x1) * i / 4, y1 + (y2 - y1) * i / 4, slope, bearing);
  return true;
}

}  // namespace

// Puts the size of the first part in front as four bytes, low byte first, so splitParts can find
// the border whatever the parts contain. A first part of 100 bytes starts the result with 64 00 00
// 00 in hex.
std::string joinParts(const std::string& first, const std::string& second) {
  std::string head(4, '\0');
  for (int i = 0; i < 4; ++i) head[i] = static_cast<char>(first.size() >> (8 * i));
  return head + first + second;
}

const std::vector<TfuzzReader>& fuzzReaders() {
  // Built once, on the first call, and never changed, so the pointers that fuzzReader hands out
  // stay good. Names have to be unique, because the lookup stops at the first match.
  static const std::vector<TfuzzReader> readers = {
      {"shp", "a shapefile and its index (joined)", true, readShapefile, shapefileSeeds},
      {"shp_large", "a shapefile and its index for the large-file reader (joined)", true, readLargeShapefile, shapefileSeeds},
      {"dbf", "a dBase table", true, readDbase, dbaseSeeds},
      {"dra", "a drawing file", true, readDrawing, drawingSeeds},
      {"gpkg", "a GeoPackage file", true, readGeoPackage, gpkgSeeds},
      {"gpkg_blob", "a GeoPackage geometry blob", true, readGeometryBlob, blobSeeds},
      {"csv", "a CSV file", false, readCsv, csvSeeds},
      {"xml", "an XML file", false, readXml, xmlSeeds},
      {"xlsx", "a workbook", true, readWorkbook, workbookSeeds},
      {"georef", "an image header, TIFF tags or a world file", true, readGeoreference, georefSeeds},
      {"ini", "an ini file", false, readIni, iniSeeds},
      {"style", "a symbol and element style text", false, readStyle, styleSeeds},
      {"projection", "a projection definition or CoordSys text", false, readProjection, projectionSeeds},
      {"unzip", "a zip archive unpacked by the guarded extractor", true, readZip, zipSeeds},
      {"terrain", "a terrain file, as an ASCII grid and as a binary grid", true, readTerrain, terrainSeeds},
      {"microstyle", "a micro-style library in each of its file forms", false, readMicrostyle, microstyleSeeds},
      {"http", "a whole HTTP reply, read by the program's network calls", true, readHttp, httpSeeds},
      {"tile", "a tile service's answer", true, readTile, tileSeeds},
      {"journal", "the rows of an undo journal", false, readJournal, journalSeeds},
      {"project", "a project file", true, readProject, projectSeeds},
      {"wms", "a map service's capabilities document", false, readWms, wmsSeeds},
      {"image", "a picture, through every whole-picture decoder", true, readImage, imageSeeds},
      {"styleset", "a style set file", false, readStyleSet, styleSetSeeds},
      {"symbols", "a point symbols file", false, readSymbols, symbolSeeds},
      {"species", "a species database", true, readSpecies, speciesSeeds},
      {"prj", "a projection file (WKT) of a shapefile", false, readPrj, prjSeeds},
      {"gazetteer", "a file of views imported into a project", false, readGazetteer, gazetteerSeeds},
      {"lists", "a list of map markers and a list of map sites", false, readLists, listSeeds},
      {"terdb", "a terrain database", true, readTerDb, terDbSeeds},
  };
  return readers;
}

// Compares whole names and returns null for an unknown one, which fuzzRead turns into false.
const TfuzzReader* fuzzReader(const std::string& name) {
  for (const TfuzzReader& r : fuzzReaders())
    if (name == r.name) return &r;
  return nullptr;
}

const std::string& fuzzScratch() {
  // The process id keeps fuzzers running side by side out of each other's files. The path ends in
  // a slash, so callers append a file name directly.
  static const std::string folder = [] {
    std::string f = specialFolder(TspecialFolder::temp) + "silvanta-fuzz-" + std::to_string(processId()) + "/";
    forceDirectories(f);
    return f;
  }();
  return folder;
}

void fuzzServices() {
  // A set os marks the work as done, so fuzzRead can call this for every input at almost no cost.
  if (os) return;
  lendToServices();
  // Created before the folders are assigned, since both settings are made on this object.
  os = std::make_unique<Tos>();
  forceDirectories(fuzzScratch() + "config/");
  forceDirectories(fuzzScratch() + "temp/");
  os->setconfig(fuzzScratch() + "config/");
  os->setTempDir(fuzzScratch() + "temp/");
  // lines are kept in memory only: a reader that logs per record costs no file writes
  r_log::log = std::make_unique<Tlog>(fuzzScratch() + "config/");
  // A message box would wait for someone to answer it, so it is replaced by a function that
  // returns 0 at once.
  onMessageBox = [](Tyo*, const std::string&) { return 0; };
}

bool fuzzRead(const std::string& reader, const uint8_t* data, size_t size) {
  // The name is looked up before the services are set up, so an unknown reader has no side
  // effects.
  const TfuzzReader* r = fuzzReader(reader);
  if (!r) return false;
  fuzzServices();
  try {
    // The reader gets its own copy of the bytes as a string, zero bytes included, because the size
    // is passed explicitly. Anything thrown that is not a std::exception goes on to the caller.
    return r->read(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    // an exception that reaches the caller is a refusal the program's callers catch and show
    tell(e.what());
    return false;
  }
}

// Has the shape of libFuzzer's initialisation hook, which passes argc and argv by pointer and
// expects 0 in return.
int fuzzInitialize(int* argc, char*** argv) {
  Application.initialize(*argc, *argv, true);
  return 0;
}
