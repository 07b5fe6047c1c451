// Vector tables in SQLite: one row per drawing object, with its geometry as a GeoPackage
// geometry blob (the GeoPackage binary header followed by little-endian Well-Known Binary),
// its bounds, id, caption, style number, a 112-byte style-attribute blob and one column per
// attribute column of the object list.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class TliteDB;
class TMemoryStream;
struct sqlite3_stmt;
class Tcolumns;
class TgobArray;
class Tgob;

// the two blobs of a row: 0 the geometry, 1 the style attributes
using memArray = std::array<std::unique_ptr<TMemoryStream>, 2>;

// the spatial reference of every stored geometry: British National Grid
constexpr int32_t srsBritishNationalGrid = 27700;

// The style values of an object as they are stored: 112 bytes, little-endian, in this order.
struct TstyleAtt {
  int32_t attSize = 112;
  int32_t reserved1 = 0;
  double textheight = 0;
  double textrotation = 0;
  double labelRotation = 0;
  double labelFactor = 0;
  int32_t labelJustify = 0;
  int32_t reserved2 = 0;
  double labelx = 0, labely = 0;
  double tipx = 0, tipy = 0;
  double farea = 0;
  double flength = 0;
  int32_t tipType = 0;
  int32_t justifyFlags = 0;
  int32_t symbolMultiply = 0;
  int32_t reserved3 = 0;
};
constexpr int styleAttSize = 112;

// ---- geometry blobs
// A cell's blob into one of the two row streams, from position 0.
void toStream(TMemoryStream& m, const void* data, int size);
// Encodes an object's geometry; the stream becomes exactly the blob, from position 0. The
// polygon list is used for multipolygons. An object type without a geometry encoding gives
// an empty stream, which is stored as NULL.
void loadmem(int32_t obType, const TpolyXyValues& parts, const TpolyPolyXYvalues& polys, TMemoryStream& mem,
             int32_t srsId);
void loadmem(int32_t obType, const TpolyXyValues& parts, TMemoryStream& mem, int32_t srsId);
// Decodes a blob into parts (the polygon list for a multipolygon) and answers the object
// type, or 0 when the blob is damaged, of an unknown type, in the extended form or followed
// by bytes past its geometry; error then says why. zm, when given, is set when the vertices
// carried z or m values, which are passed over.
int32_t decodeGeometry(const uint8_t* bytes, int64_t size, TpolyXyValues& parts, TpolyPolyXYvalues& polys,
                       std::string& error, bool* zm = nullptr);
int32_t unloadmem(TpolyXyValues& parts, TpolyPolyXYvalues& polys, const TMemoryStream& mem);
// the same, saying why when the blob cannot be read (0 answered)
int32_t unloadmem(TpolyXyValues& parts, TpolyPolyXYvalues& polys, const TMemoryStream& mem, std::string& error);
// A polygon object of several outer rings is stored as a multipolygon: its polygons' rings
// go back into parts, one after another, and polys is emptied.
void polygonRings(TpolyXyValues& parts, TpolyPolyXYvalues& polys);
int32_t unloadmem(TpolyXyValues& parts, const TMemoryStream& mem);

// ---- style-attribute blobs
void getStyleAtt(Tgob& g, TstyleAtt& rec);
void setStyleAtt(Tgob& g, const TstyleAtt& rec);
void saveStyleAtt(Tgob& g, TMemoryStream& mem);
// at most 112 bytes; fields a shorter blob does not reach keep the object's values
void loadStyleAtt(Tgob& g, const TMemoryStream& mem);
void loadStyleAtt(Tgob& g, const uint8_t* bytes, int64_t size);

// The value of an attribute column as written to files and SQL: the object's column value
// (Tgob.getcol), without the quotes a value holding a comma is kept in, and numbers of
// decimal columns with '.' as separator.
std::string storedColumnValue(Tgob& g, int32_t code);

// One prepared statement run with its "?" parameters bound in order: blobs (an empty or
// missing stream binds NULL) and texts. Outside text never becomes part of the SQL itself.
// Failures are reported by the connection and answer false.
class TboundStatement {
public:
  using Tvalue = std::variant<const TMemoryStream*, std::string>;
  TboundStatement(TliteDB& db, const std::string& sql);
  ~TboundStatement();
  TboundStatement(const TboundStatement&) = delete;
  TboundStatement& operator=(const TboundStatement&) = delete;
  bool run(const std::vector<Tvalue>& values);

private:
  bool step(const std::vector<Tvalue>& values);
  TliteDB& db_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs a statement that the connection keeps prepared (and finalises when it closes) with its
// "?" parameters bound in order, as TboundStatement binds them; a failure marks the open
// transaction failed.
bool runKept(TliteDB& db, const std::string& sql, const std::vector<TboundStatement::Tvalue>& values);

class TdraDb : public TqvObject {
public:
  // works over an open connection that it does not own
  explicit TdraDb(TliteDB& connection);
  // opens its own connection on the file
  explicit TdraDb(const std::string& filename);
  ~TdraDb() override;
  const char* className() const override { return "TdraDb"; }
  const char* unitName() const override { return "r_draDb"; }
  TdraDb(const TdraDb&) = delete;
  TdraDb& operator=(const TdraDb&) = delete;

  bool dbOwned = false;
  std::string ftable;
  TstyleAtt sa;
  std::unique_ptr<Tcolumns> fcolumns;
  memArray mem;   // 0 geometry, 1 style attributes
  TliteDB* db = nullptr;
  // the rows the last read could not decode: the table, the uid and why
  std::vector<std::string> geomErrors;
  // the same rows: their uid (-1 for a table without one) and the object's id
  std::vector<std::pair<int64_t, std::string>> unreadable;

  void init(const std::string& table, const Tcolumns* columns);
  bool open(const std::string& table);
  bool openNew(const std::string& table, const Tcolumns* columns);
  bool read(TgobArray& list) { return read(list, std::string()); }
  bool read(TgobArray& list, double x1, double y1, double x2, double y2);
  // condition: an SQL condition without the word WHERE
  bool read(TgobArray& list, const std::string& condition);
  // Replaces the table by the list, all or nothing: inside the caller's open transaction when
  // there is one, else in one of its own. User columns named like a fixed column (any case)
  // are renamed in the list's schema first, their display name keeping the user's word.
  // Objects keep their uids when the list's uids are distinct and rise along the list (rows
  // read back in uid order, so the list keeps its order); otherwise they are numbered by
  // their place, and renumbered says so.
  bool write(const std::string& table, TgobArray& list);
  bool renumbered = false;
  // the object's row written in place of the row of its uid, or added; list columns the
  // table does not have are left out, and a missing table is made with the list's columns
  bool putGob(const std::string& table, Tgob& g);
  // the new object's uid, or -1 when it could not be stored
  int addGob(const std::string& table, Tgob& g);
  // fields: 0 to 239 user columns, 240 caption, 241 style number, 242 type, 243 id,
  // 244 geometry and bounds, 245 style attributes, 246 uid
  bool updateGob(const std::string& table, Tgob& g, const bSet& fields);
  bool updateGob(const std::string& table, Tgob& g);
  bool deleteGob(const std::string& table, int32_t uid);
  int nextUid(const std::string& table);
  int count();

  // gives user columns that clash with a fixed column, or with an earlier user column
  // without regard to case, a name of their own; answers how many were renamed
  static int renameClashingColumns(Tcolumns& columns);

private:
  // What putGob found of its table: the statement and the list columns it names. Kept while
  // the connection, its file, the database's schema (a save rebuilds a table, perhaps with
  // other columns), the table and the list's column names stay the same.
  struct TputPlan {
    const void* handle = nullptr;
    std::string file, table, columnsKey, sql;
    int64_t schema = -1;
    std::vector<int> columns;
  };
  TputPlan putPlan_;
  bool appendRow(TboundStatement& insert, Tgob& g, int columns);
  std::string insertSQL(const std::string& table, int columns) const;
  std::unique_ptr<TliteDB> ownDb_;
};
