// GeoPackage files, read only: the list of layer tables, and `TreadGpKg`, which reads one
// layer whole, every layer in bulk, or object by object. Geometry blobs go through the one
// checked blob decoder of the vector tables; table and column names reach SQL quoted as
// identifiers, and values only as bound parameters.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TStringList;
class TliteDB;
class TMemoryStream;
class Tcolumns;
class TgobArray;
class Tgob;
class TreadGpKg;

// the layer tables of a GeoPackage, in the order its geometry-columns table holds them;
// false, the list untouched, when the file does not exist or is not one
bool gpkgLayers(const std::string& filename, TStringList& list);
// the attribute tables of a GeoPackage (tables without geometry), as its contents table lists
// them; false, the list untouched, when the file does not exist or is not one
bool gpkgAttributeTables(const std::string& filename, TStringList& list);

// A real column value as text, exactly as SQLite's own conversion writes it (15 significant
// digits, plain notation with at least one decimal, e.g. "3.0", "0.0001"); false where the
// caller must ask SQLite: values needing more digits, exponent notation, zero and non-finite.
bool gpkgRealText(double v, std::string& out);

// Decoders of GeoPackage geometry blobs for the object type expected. decodeGeom: one part
// for a point or line, the rings of a polygon (rings of fewer than 4 vertices dropped); false
// for a line or polygon left without vertices, or a damaged blob. decodeMultiGeom: one entry
// per element (one part for points and lines, the rings of a polygon); false without elements.
// Lines are the types 2, 200 and 201. Both also read a blob held in a memory stream.
bool decodeGeom(int32_t obType, TpolyXyValues& parts, const uint8_t* blob, int64_t size);
bool decodeMultiGeom(int32_t obType, TpolyPolyXYvalues& polys, const uint8_t* blob, int64_t size);
bool decodeGeom(int32_t obType, TpolyXyValues& parts, const TMemoryStream& stream);
bool decodeMultiGeom(int32_t obType, TpolyPolyXYvalues& polys, const TMemoryStream& stream);

namespace shp {
class Treprojection;
}

class TtableRec : public TObject {
public:
  TtableRec();
  ~TtableRec() override;
  const char* className() const override { return "TtableRec"; }
  const char* unitName() const override { return "r_GeoPackage"; }

  TreadGpKg* gpkg = nullptr;
  bool inView = false;
  bool visible = true;
  std::unique_ptr<Tcolumns> qvColumns;
  std::unique_ptr<Tcolumns> columns;
  int32_t rawObtype = 0, obType = 0, epsg = 0;
  uint32_t records = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string geomColumn, name;
  bool hasRtree = false;
  bool anyGeometry = false;   // declared GEOMETRY: each object takes its blob's own type
  std::vector<std::string> listNames;   // each column's name in the list of a bulk read
  // a layer in another coordinate system comes onto the national grid through move; one
  // the program cannot convert is not read, and refused says why
  std::shared_ptr<shp::Treprojection> move;
  std::string refused;
};

class TreadGpKg : public TqvObject {
public:
  TreadGpKg();
  ~TreadGpKg() override;
  const char* className() const override { return "TreadGpKg"; }
  const char* unitName() const override { return "r_GeoPackage"; }
  TreadGpKg(const TreadGpKg&) = delete;
  TreadGpKg& operator=(const TreadGpKg&) = delete;

  std::unique_ptr<TMemoryStream> mem;
  // the box condition of a sequential read ("minx<x2 AND miny<y2 AND maxx>x1 AND maxy>y1",
  // six decimals), "" without a box; it selects from a layer's R-tree
  std::string fwhere;
  std::vector<std::string> fcolnames;   // the column names of the table being read
  bool fhasBox = false;
  double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;   // box of a sequential read
  int32_t fObType = 0;
  int32_t multiCount = 0;
  std::set<int32_t> fTypes;
  TtableRec* ftr = nullptr;
  Tcolumns* fcolumns = nullptr;                  // the caller's, not owned
  bool fvalid = false;
  bool useRtree = true;
  // A layer may be a view, which may give rows, values or work without end: readLayer stops,
  // reading nothing, past this many rows, past a memory budget for geometry and values (the
  // floor and so much for each byte of the file, at most maxLayerBytes), past a deadline
  // (the floor and a second for each layerBytesPerSecond of the file), or when the user cancels.
  int64_t maxLayerRows = 20000000;
  int64_t maxLayerBytes = 2LL << 30;
  int64_t layerBytesFloor = 256LL << 20;
  int64_t layerBytesPerFileByte = 64;
  double layerSecondsFloor = 6;
  double layerBytesPerSecond = 16 << 20;
  std::string fname;
  int32_t fcount = 0;
  uint32_t frecords = 0;
  double fminx = 0, fminy = 0, fmaxx = 0, fmaxy = 0;
  double fversion = 0;
  int32_t fdatasets = 1;
  int32_t cnt = 0;
  bool withRtree = false;
  void* stmt = nullptr;         // the statement of a sequential read
  std::unique_ptr<TliteDB> db;
  // the layer tables' names in file order, each carrying its record (owned by the reader)
  std::unique_ptr<TStringList> geomTables;
  int32_t major = 0, minor = 0;
  TpolyXyValues xy;
  TpolyPolyXYvalues pxy;
  bool includeMultiObjects = false;

  bool valid() const { return fvalid; }
  const std::string& filename() const { return fname; }
  void setname(const std::string& name);
  int32_t TableCount() const { return fcount; }
  uint32_t RecordCound() const { return frecords; }
  int32_t obType() const { return fObType; }
  double minx() const { return fminx; }
  double miny() const { return fminy; }
  double maxx() const { return fmaxx; }
  double maxy() const { return fmaxy; }

  TtableRec* findTable(const std::string& name);
  TtableRec* getTable(int index);
  int32_t getEpsg(int index);
  static int32_t geomType(const std::string& name);

  // One layer of a file, whole, into list; srsId receives the layer's spatial reference.
  // Columns keep their declared types; the feature id becomes each object's id. A layer of
  // any geometry type reads each object by its blob's own type. A damaged geometry gives no
  // object and the rest are read; readNotes names the first with its fault. A table that is
  // no layer (no geometry) gives false and lastError saying so.
  std::string lastError;
  bool zmDropped = false;   // the last layer read had z or m values, which were left out
  // what the last layer read left out: features without geometry, features with a vertex
  // that is not a finite number (the first one's id), and columns of binary values
  int32_t emptyLeftOut = 0, nonFiniteLeftOut = 0, damagedLeftOut = 0;
  std::string firstNonFinite, firstDamaged;
  std::vector<std::string> blobColumns;
  bool readLayer(TgobArray& list, int32_t& srsId, const std::string& filename, const std::string& layer);
  // what the user is told of what readLayer left out, one line each; "" when nothing was
  std::string readNotes(const std::string& filename, const std::string& layer) const;

  void startRead(Tcolumns* columns);
  void startRead(const std::set<int32_t>& tableIds, Tcolumns* columns);
  void startRead(double x1, double y1, double x2, double y2, const std::set<int32_t>& types, Tcolumns* columns);
  void startRead(double x1, double y1, double x2, double y2, const std::set<int32_t>& tableIds,
                 const std::set<int32_t>& types, Tcolumns* columns);
  bool getNext(Tgob& gob);
  bool getNext();

  bool read(TgobArray& list) { return read(list, 0, 0, 0, 0, {}); }
  bool read(TgobArray& list, const std::set<int32_t>& dataSets) { return read(list, 0, 0, 0, 0, dataSets); }
  bool read(TgobArray& list, double x1, double y1, double x2, double y2) { return read(list, x1, y1, x2, y2, {}); }
  bool read(TgobArray& list, double x1, double y1, double x2, double y2, const std::set<int32_t>& dataSets);

private:
  struct Row;
  bool openNextTable();
  bool nextRow(Row& row);
  void applyQv(Tgob& gob, const std::string& column, const std::string& value);
  // The columns of the layers wanted, into target: a column shared by name and type, one of a
  // name another layer has with another type apart, named after its layer.
  void listColumns(Tcolumns& target, const std::function<bool(const TtableRec&)>& wanted);
  void markInView(TtableRec& t, const std::set<int32_t>& ids, int index, bool hasBox, double x1, double y1, double x2,
                  double y2);
  std::string selectSql(const TtableRec& t, const std::string& where) const;
  std::vector<std::string> bulkSql(const TtableRec& t, const std::string& where);
  void closeStatement();
  size_t tableCount() const;
  TtableRec& tableAt(size_t i) const;   // the record geomTables carries at i
  std::vector<std::unique_ptr<TtableRec>> tableRecs_;   // the records the names carry
  int geomIndex_ = -1;
  int32_t rowKind_ = 0;         // the object kind of the row read last
  TpolyPolyXYvalues waiting_;   // further elements of a multi-part row
  std::vector<std::pair<std::string, std::string>> waitingValues_;
};
