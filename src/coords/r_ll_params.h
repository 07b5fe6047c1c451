// The projection parameter record passed between the converter, the selector, the EPSG
// reader and the oblique stereographic projection, its one-line definition text, and the
// projection manager.
#pragma once
#include "platform/p_strings.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>

class TlatLong;
class Tepsg2;

// The definition text of a projection that takes no parameters ("UK National Grid", "Lat/Long
// (WGS84)", ...); null for a code whose definition carries parameters or is no such one.
const char* fixedProjectionName(int32_t code);

class TProjParams : public TObject {
public:
  const char* className() const override { return "TProjParams"; }
  const char* unitName() const override { return "r_LL"; }
  // scaling 1, no EPSG number, then the "default projection" setting
  TProjParams();

  bool isdefined = false;
  double reflatitude = 0;    // degrees
  double reflongitude = 0;   // degrees
  double refeasting = 0;     // metres
  double refnorthing = 0;
  double parallelNorth = 0;  // degrees
  double parallelSouth = 0;
  double scaling = 1;
  std::string datumName;     // a datum list name, a "name=definition", or "epsg,a,f,k"
  std::string towgs84str;
  bool singleParallel = false;
  bool southPositive = false;
  int32_t projection = 0;    // projection code, -1 none
  int32_t epsgcode = -1;     // 0 or -1 none

  // copies the seven numbers, the datum name, the projection and the EPSG number
  void assign(const TProjParams& other);
  // the definition text: read through getdef, written through setdef
  std::string definition() const { return getdef(); }
  void definition(const std::string& text) { setdef(text); }
  std::string getdef() const;
  void setdef(const std::string& text);
};

class TprojMan : public TqvObject {
public:
  TprojMan();
  ~TprojMan() override;
  const char* className() const override { return "TprojMan"; }
  const char* unitName() const override { return "r_LL"; }
  TprojMan(const TprojMan&) = delete;
  TprojMan& operator=(const TprojMan&) = delete;

  std::unique_ptr<TStringList> flist;
  std::unique_ptr<TlatLong> ll;
  std::unique_ptr<Tepsg2> epsg;

  // each rebuilds and returns the one list object
  TStringList& projections();
  TStringList& standardProjections() { return projections(); }
  TStringList& customizableProjections();
  TStringList& customProjections();

  static int32_t basecode(int32_t code, int32_t& zone, bool& south);
  static int32_t getcode(int32_t base, int32_t zone, bool south);
};

// The names of a definition text's first item and the codes they select.
int32_t definitionNameCode(const std::string& lowerName, bool selectorNames);
// Whether the whole numbers of a definition text (an EPSG number, a zone) can be codes at
// all: a text with one past the range of a code ("epsg:1e300") is refused as a whole, and
// the projection it was meant for stays as it was.
bool definitionNumbersInRange(const std::string& text);
