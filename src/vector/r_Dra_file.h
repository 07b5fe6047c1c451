// Drawing files (".dra", also read as ".dr$"): the program's own binary vector files. A
// flat run of records, each with a 24-byte header of marker, code, length and box, so that a
// reader indexes a file in one pass over the headers and decodes objects on demand.
// `TwriteDra` writes an object list; `TreadDra2` indexes and decodes; `TveryFastDra`,
// `TreadDraIni` and the routines below read a little of a file quickly.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Tgob;
class TgobArray;
class TQVini;
class Tcolumns;
class TStringList;
class ThitList;
class Treadstream;
class TwriteStream;
class TMemoryStream;
class TTimer;

// ---- the 6-byte real of vertices and text heights
// false when the magnitude is 2^127 or more (or not a number); magnitudes below 2^-128
// are written as 0
bool realToBytes6(double value, uint8_t* bytes);
double bytes6ToReal(const uint8_t* bytes);

class TwriteDra : public TqvObject {
public:
  TwriteDra();
  ~TwriteDra() override;
  const char* className() const override { return "TwriteDra"; }
  const char* unitName() const override { return "r_Dra"; }
  TwriteDra(const TwriteDra&) = delete;
  TwriteDra& operator=(const TwriteDra&) = delete;

  std::unique_ptr<TwriteStream> mem;
  std::vector<uint8_t> buf;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t obcnt = 0;
  std::string fname;
  std::string err;
  double multiply = 1.0;
  bool wantDBF = false;
  bool abort = false;
  bool anystate = false;
  std::string database;

  bool write(TgobArray& g, const std::string& filename);
  bool writeState(TgobArray& g, const std::string& filename, int32_t state);
  bool writeState(TgobArray& g, const std::string& filename, const std::vector<int32_t>* indices, int32_t state);
  void saveToMem(TgobArray& g, TMemoryStream& target);
  void start(const std::string& filename);
  void blankheader();
  void writeVersion();
  bool writeGob(Tgob& gob);
  void writeAttributes(Tgob& gob);
  void writeAttachments(Tgob& gob);
  void writeFile(uint8_t code, const std::string& filename, const TMemoryStream* content, const std::string& name);
  void writeColumns(TgobArray& g);
  void writeIni(TQVini& ini);
  // completes the header and closes the file; false when any write failed
  bool finish();

private:
  void header(uint8_t code, int32_t length, bool withRunningBox);
  void writeCompanionTable(TgobArray& g, const std::vector<int32_t>* indices, int32_t state);
  std::string partName_;     // the file being written beside the target
};

// writes the whole list; false when the file could not be written
bool SaveDraFile(TgobArray& g, const std::string& filename);

// one entry of a reader's index: a record of the file after its header record
struct DraRecord {
  int64_t position = 0;   // 64 bits: the records of a file past 2 GB still index
  int32_t size = 0;
  int32_t obType = 0;
  // object records: their box in metres; attribute records: style and data id
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t style = 0;
  int32_t dataid = 0;
};

class TreadDra2 : public TObject {
public:
  TreadDra2();
  ~TreadDra2() override;
  const char* className() const override { return "TreadDra2"; }
  const char* unitName() const override { return "r_Dra"; }
  TreadDra2(const TreadDra2&) = delete;
  TreadDra2& operator=(const TreadDra2&) = delete;

  std::unique_ptr<TTimer> timer;
  std::vector<DraRecord> a;
  std::unique_ptr<TMemoryStream> gobmem;
  int32_t fObCount = 0;
  std::vector<int32_t> obList;
  bool flargefile = false;
  bool fclipping = false;
  Tcolumns* fcolumns = nullptr;
  std::unique_ptr<TgobArray> g;
  std::unique_ptr<Treadstream> mem;
  std::unique_ptr<Treadstream> mem2;   // always none; closed with mem
  std::unique_ptr<ThitList> fHitList;
  int32_t draVersion = 0;
  std::string fname;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // what Open passed over: damaged stretches of the file and their bytes, and object records
  // holding no point
  int32_t damagedStretches = 0;
  int64_t damagedBytes = 0;
  int32_t emptyLeftOut = 0;
  // what the user is told of them, naming the file and the objects read; "" when nothing
  std::string damageNote() const;

  bool Open(const std::string& filename) { return Open(filename, 0, 0, 0, 0); }
  bool Open(const std::string& filename, double cx1, double cy1, double cx2, double cy2);
  bool Read(TgobArray& target, const std::string& filename);
  int32_t getcnt() const { return fObCount; }
  Tgob* getOb(int index);
  // false when the file could not be written
  bool SaveTo(const std::string& filename);
  void appendTo(TgobArray& target);
  int32_t getType(int index) const;
  bool inView(int index, double vx1, double vy1, double vx2, double vy2) const;
  ThitList& getHitList();
  int64_t getpos() const;
  void setpos(int64_t position);
  int64_t read(void* buffer, int64_t count);
  bool isOpen() const { return mem != nullptr; }

  bool getgob(Tgob& gob, int32_t recordIndex);
  bool getAttribute(Tgob& gob, int32_t recordIndex);

private:
  void closeFile();
  bool reopen();
  void doGetItem(TObject* sender);
  void doDelete(TObject* sender);
  void doTimer();
};

// reads the whole file into g; false (g untouched) for a name that is not a drawing file
bool ReadDra(TgobArray& g, const std::string& filename);
// the same into a new list that the caller owns; g stays unset for other names
bool ReadDraFile(std::unique_ptr<TgobArray>& g, const std::string& filename);

// Reads the objects of a file one after another, without captions, ids or attributes.
class TveryFastDra : public TqvObject {
public:
  // throws EFOpenError when the file cannot be opened
  explicit TveryFastDra(const std::string& filename);
  ~TveryFastDra() override;
  const char* className() const override { return "TveryFastDra"; }
  const char* unitName() const override { return "r_Dra"; }

  std::unique_ptr<Treadstream> f;
  std::vector<uint8_t> mem;
  uint8_t buf[24] = {};
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double ox1 = 0, oy1 = 0, ox2 = 0, oy2 = 0;
  int32_t obType = -1;
  TpolyXyValues xy;

  bool getnext();
};

// The ini and columns of a file.
class TreadDraIni : public TqvObject {
public:
  TreadDraIni();
  ~TreadDraIni() override;
  const char* className() const override { return "TreadDraIni"; }
  const char* unitName() const override { return "r_Dra"; }

  std::string fname;
  std::unique_ptr<TQVini> fini;
  std::unique_ptr<Tcolumns> fcolumns;

  void setname(const std::string& filename);
};

bool DraBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2);
// the kinds of objects among the first records of the file
void DRAtypes(const std::string& filename, bSet& types);
bool DraColumns(const std::string& filename, TStringList& list);
