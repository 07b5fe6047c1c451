// Shapefile sets: the main file of shapes (".shp"), its index of record addresses (".shx"),
// the dBase attribute table (".dbf") and the projection text (".prj"). `TwriteSHP` writes an
// object list as one set; `TReadShp` reads a whole set into a list; `TlargeShp` reads a very
// large set a window at a time through an SQLite side index of record boxes. The free
// functions below read and write vector files of either kind the program knows (drawing
// files and shapefiles), chosen by the file name.
//
// Integers in the file headers and record headers are big-endian, everything after a
// record's header little-endian. Byte offsets are 64-bit: the index stores them in 16-bit
// words, so a file past 2 GB holds records past 2^31 bytes.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TgobArray;
class Tgob;
class Tdbf;
class TreadDbf;
class TlargeDbf;
class TliteDB;
class Tcolumns;
class TMemoryStream;
class Treadstream;
namespace shp {
class Treprojection;
}

// ---- shape types
constexpr int32_t shpNull = 0, shpPoint = 1, shpPolyline = 3, shpPolygon = 5, shpMultipoint = 8, shpPointZ = 11,
                  shpPolylineZ = 13, shpPolygonZ = 15, shpMultipointZ = 18, shpPointM = 21, shpPolylineM = 23,
                  shpPolygonM = 25, shpMultipointM = 28;

// the object kind a shape type gives: 1 points, 2 lines, 6 polygons, 0 anything else
// (multipoints and null shapes included)
int32_t shapeTypeToObType(int32_t shapeType);

// the metres in one unit of the set's coordinates, from its projection file: the US survey
// foot, the international foot or 1; without a projection file 1, or the US survey foot when
// the program is set to take shapefiles as in feet
double shapefileUnit(const std::string& shpName);

// the companion of a main file with another extension ("shx", "dbf", "prj"), found in any
// letter case; the name with the extension as given when none exists
std::string shapeCompanion(const std::string& shpName, const std::string& ext);

class TwriteSHP : public TqvObject {
public:
  TwriteSHP();
  ~TwriteSHP() override;
  const char* className() const override { return "TwriteSHP"; }
  const char* unitName() const override { return "r_shp"; }
  TwriteSHP(const TwriteSHP&) = delete;
  TwriteSHP& operator=(const TwriteSHP&) = delete;

  std::unique_ptr<TMemoryStream> mem, memindex;
  int32_t cnt = 0;
  int32_t shapeType = 0;        // object kind being written: 1, 2 or 6; 0 takes the first object's
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  bool withDefaultColumns = true;
  bool allowLowerCase = false;
  bool isUK = true;
  int32_t epsgCode = 0;

  // Writes the objects of kind obtype (0: the kind of the first one written) as the set
  // named by its main file. The four files are written beside their targets and put in
  // place only when all are complete; false, with the old set untouched, when any fails.
  bool Write(TgobArray& g, int32_t obtype, const std::string& filename, bool selectedOnly);
  bool Write(TgobArray& g, int32_t obtype, const std::string& filename) { return Write(g, obtype, filename, false); }
  bool Write(TgobArray& g, const std::string& filename) { return Write(g, 0, filename, false); }

  void writeBig(int32_t value);
  void writeIndex(int32_t value);
  void writeLittle(int32_t value);
  void writedouble(double value);
  void WriteHeader();
  void WriteFooter();

private:
  bool writeRecord(Tgob& gob);
  // the table of the objects written, built as target and named to the user as shownName
  bool writeTable(TgobArray& g, const std::vector<Tgob*>& written, const std::string& target, size_t longestCaption,
                  const std::string& shownName);
  bool boxSet_ = false;
};

// one record of the main file: where its header starts and its whole length with the header
struct shprec {
  int64_t address = 0;
  int64_t size = 0;
};
struct boundrecOld {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class TReadShp : public TqvObject {
public:
  TReadShp();
  explicit TReadShp(TgobArray* list);
  ~TReadShp() override;
  const char* className() const override { return "TReadShp"; }
  const char* unitName() const override { return "r_shp"; }
  TReadShp(const TReadShp&) = delete;
  TReadShp& operator=(const TReadShp&) = delete;

  std::string fname;
  bool dbfMissing = false, indexMissing = false;
  std::unique_ptr<Treadstream> f;
  std::vector<uint8_t> mem;
  TgobArray* g = nullptr;
  std::unique_ptr<TgobArray> fg;
  std::vector<shprec> rows;
  // for each index entry, the earlier entry whose record its bytes overlap, or -1
  std::vector<int32_t> overlapOf;
  std::vector<boundrecOld> bounds;
  int32_t records = 0;
  int32_t index = -1;
  double multiply = 1, originalMultiply = 1;
  bool useOriginalUnits = false;
  double equality = 0;
  TpolyXyValues xy;
  TpolyPolyXYvalues pxy;
  size_t pcnt = 0;
  int32_t obType = 0;
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  int32_t shapetype = 0;
  std::string indexFile;
  // the attribute table, read through a buffer: one file read serves many rows
  std::unique_ptr<TreadDbf> dbf;
  // records that gave no object: damaged, flagged deleted in the table, or without a row
  int32_t skipped = 0;
  // the set's shapes carry z or m values, which the objects do not keep
  bool zmDropped = false;
  // what the last whole read left out, for the user: damaged records (the first one's fault),
  // records of a null or empty shape, and records without a row in the table
  int32_t damagedLeftOut = 0, emptyLeftOut = 0, rowlessLeftOut = 0;
  std::string firstDamageLeftOut;
  // those, one line each; "" when nothing was left out
  std::string readNotes() const;

  TgobArray* visibleG() const { return g; }
  const std::string& filename() const { return fname; }
  void setname(const std::string& name);

  // reads the whole set into list, in metres; false when the set could not be read
  bool Read(TgobArray& list, const std::string& filename);
  bool getnext();
  bool getbounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2);
  void doAttributes(Tgob& gob, int32_t row);

  // box-driven reading
  bool Read(TgobArray& list, const std::string& filename, double x1, double y1, double x2, double y2);
  bool Open(TgobArray& list, const std::string& filename);
  bool Open(const std::string& filename);
  bool Refresh(double x1, double y1, double x2, double y2);
  void getIndex();
  bool getObject(int32_t recordIndex, Tgob& gob);
  void makeIndex(const std::string& filename);

  bool getmem(int64_t address, int64_t size);
  // the current record (index) loaded whole into mem; false when it lies outside the file
  bool getdata();
  bool ReadHeader();
  // numbers of the bytes in mem at an offset: big-endian and little-endian 32-bit, double
  int32_t getbig(size_t at) const;
  int32_t getlittle(size_t at) const;
  double getdouble(size_t at) const;

private:
  // opens the set for box-driven reading into list, which keeps what it holds: in file
  // units, moved onto the grid when the set is in another system, the record boxes read
  bool openSet(TgobArray& list, const std::string& filename);
  // a row of the table that may give an object: live, and inside the table
  bool rowUsable(int32_t row);
  void finishRead();
  bool headerOK_ = false;
  // damaged records of the current read: counted, and told in one run-log line at its end
  int32_t damaged_ = 0;
  std::string firstDamage_;
  void noteDamage(const std::string& what);
  void reportDamage();
  // the move onto the grid of the box-driven reading, for a set in another system
  std::unique_ptr<shp::Treprojection> move_;
};

// Reads a very large shapefile by area. The side index lives in a data folder, named after
// the main file, and is rebuilt whenever the main file's size or time differs from what the
// index was built from.
class TlargeShp : public TqvObject {
public:
  TlargeShp(const std::string& filename, const std::string& dataDir);
  explicit TlargeShp(const std::string& filename);
  ~TlargeShp() override;
  const char* className() const override { return "TlargeShp"; }
  const char* unitName() const override { return "r_shp"; }
  TlargeShp(const TlargeShp&) = delete;
  TlargeShp& operator=(const TlargeShp&) = delete;

  struct indexrec {
    int32_t index = 0;
    int64_t address = 0;
    int64_t size = 0;
  };
  std::unique_ptr<TliteDB> db;
  std::vector<indexrec> recs;
  int32_t frecords = 0;
  std::vector<uint8_t> buffer;
  size_t bufPos = 0;
  std::unique_ptr<Treadstream> f;
  std::unique_ptr<TgobArray> fg;
  std::unique_ptr<Tgob> fgob;
  std::unique_ptr<TlargeDbf> fdbf;
  double multiply = 1;
  int32_t shapeType = 0;
  int32_t obtype = 0;
  TNotifyEvent onObject;
  Tgob* pendingGob = nullptr;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // true when this reader built the side index rather than reusing it
  bool rebuilt = false;

  TgobArray& g() { return *fg; }
  int32_t records() const { return frecords; }
  const std::string& indexName() const { return indexName_; }

  bool read(double qx1, double qy1, double qx2, double qy2);
  bool getmem(int64_t address, int64_t size);
  // the loaded record's bytes from bufPos on, which each read moves past: n bytes into data
  // (false, nothing moved, when fewer remain), a little-endian int32 and a little-endian
  // double (0 when too few bytes remain)
  bool getdata(void* data, size_t n);
  int32_t getlittle();
  double getdouble();
  bool getObjects(int32_t index);

private:
  // damaged records met by one window read: counted, and told in one run-log line at its end
  int32_t damaged_ = 0;
  std::string firstDamage_;
  std::string fname_;
  void open(const std::string& filename, const std::string& dataDir);
  bool build(const std::string& filename);
  bool rowLive(int32_t row);
  void finish(int32_t index, int32_t kind, TpolyXyValues&& parts);
  std::string indexName_;
  int dbfHandle_ = -1;
  double widest_ = -1;
  // the move onto the grid of a set in another system
  std::unique_ptr<shp::Treprojection> move_;
};

// ---- vector file entry points
// fills g from a drawing file, a shapefile or a GeoPackage layer (the one named, else the
// file's first); false, g untouched, for any other file; false, g empty, with a message
// naming the file when a shapefile or a GeoPackage layer cannot be read
bool GetVectors(TgobArray& g, const std::string& filename);
bool GetVectors(TgobArray& g, const std::string& filename, const std::string& layer);
// the same into a new list the caller owns; g stays unset for other files
bool GetVectorFile(std::unique_ptr<TgobArray>& g, const std::string& filename);
bool GetVectorFile(std::unique_ptr<TgobArray>& g, const std::string& filename, const std::string& layer);
// the attribute columns of a drawing file or a shapefile; columns stays unset for others
void getVectorColumns(std::unique_ptr<Tcolumns>& columns, const std::string& filename);
bool GetShpBounds(const std::string& filename, double& minx, double& miny, double& maxx, double& maxy);
int32_t getShpType(const std::string& filename);
// Writes a drawing file, or one shapefile set per kind of object (polygons to the name,
// lines and points beside it when others come first). False when anything could not be
// written, or there was nothing to write.
bool SaveVectorFile(TgobArray& g, int32_t epsgCode, const std::string& filename);
bool SaveVectorFile(TgobArray& g, const std::string& filename);
