// Older binary style files (".stl"): a run of fixed-size style records, converted into the
// property text of today's styles, numbered per style (polygons from 0, lines from 10000,
// points from 20000, texts from 30000).
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TStringList;
class TMemoryStream;
class TQVini;
class Tstylesetrec;

// The fixed part of one record, as read from the file.
struct styleRec {
  uint8_t signature = 0, ObType = 0;
  int32_t size = 0;
  std::string name;
  uint8_t lSymbolOrientation = 0, lrighteffect = 0, lrightedge = 0, llefteffect = 0, lleftedge = 0, lcentre = 0,
          lflags = 0;
  uint16_t ledge = 0, hatchlinewidth = 0, lgap = 0, ldot = 0, ldash = 0;
  int32_t Lcolour = 0;
  double Lwidth = 0, Lspace = 0;
  uint8_t Lstyle = 0;
  bool Lcaption = false;
  int32_t Scolour = 0;
  uint8_t Stype = 0;
  double Ssize = 0;
  uint8_t Scaption = 0;
  int32_t Ccolour = 0;
  double Csize = 0;
  std::string Cfont;
  uint8_t edge = 0;
  uint16_t hatchgap = 0, hatch = 0;
  uint8_t Lpercent = 0;
  bool Cbold = false, Citalic = false;
  uint8_t special[44] = {};   // not converted
  int32_t Fcolour = 0;
  uint8_t Fstyle = 0;
  bool PCaption = false;
  uint8_t ArHead = 0, Copaque = 0;
  int32_t Cback = 0;
  uint8_t Toutline = 0, flags = 0;
  float score = 0;              // not converted
  uint16_t savedstyle = 0;      // not converted
  uint8_t Fwash = 0, hatchFlag = 0;
  uint8_t BackColour[4] = {0, 0, 0, 0};
};

// the value of a 6-byte real of the older files
double real48(const uint8_t* bytes);

class Tstl : public TObject {
public:
  Tstl();
  ~Tstl() override;
  Tstl(const Tstl&) = delete;
  Tstl& operator=(const Tstl&) = delete;
  const char* className() const override { return "Tstl"; }
  const char* unitName() const override { return "r_QV3"; }

  std::unique_ptr<TStringList> list;
  std::string stylename;
  std::unique_ptr<TStringList> fnames;
  std::string fsource;
  int32_t count = 0;
  int32_t size = 0;
  std::vector<TPoint> styleNums;
  std::unique_ptr<TMemoryStream> mem;
  std::string target;

  const TStringList& names() const { return *fnames; }
  const std::string& source() const { return fsource; }
  void setSource(const std::string& filename);
  std::string getname(int index);
  // false for an index outside the records
  bool getStyle(styleRec& rec, int index);

  // object types: 1 point, 2 line, 6 polygon, 20 text
  void apply(std::string& textFile, int32_t obType, int index);   // appends lines and an empty line
  void apply(TQVini& ini, int32_t obType, int index);
  void apply(TStringList& lines, int32_t obType, int index);
  // the whole file as text; no file when there are no records; failures throw
  void save(const std::string& filename);
  void save(TQVini& ini, const std::set<int32_t>& obTypes);
  void save(TQVini& ini) { save(ini, {1, 2, 6, 20}); }
  void save(Tstylesetrec& set, const std::set<int32_t>& obTypes);
  void save(Tstylesetrec& set) { save(set, {1, 2, 6, 20}); }

private:
  // the numbered lines of one converted style
  void convert(TStringList& out, int32_t obType, int index);
  const uint8_t* bytes() const;
  int64_t fileSize() const;
};
