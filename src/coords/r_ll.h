// Coordinate systems by projection code or EPSG number: the projection selector TlatLong,
// the converter TlatLong2 that the rest of the program uses, and the shared objects.
#pragma once
#include "platform/p_strings.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>

class TProjParams;
class TprojMan;
class Tdatums;
class Tdatum;
class Tostn15;
class Tepsg2;
class TuTM;
class Taus;
class Ttm;
class TLambertsConic;
class Tfrance;
class TdutchRDnew;
class TobliqueStereo;
class Tglobe;
class Traw;
class TtoWGS84;
class Tortho;
class Tvelmor;
class TukGridRef;
class TstatePlane;

// Shared by every converter and selector; created by the first that needs them.
extern std::unique_ptr<Tostn15> ostn;
extern std::unique_ptr<TprojMan> projMan;
extern std::unique_ptr<Tdatums> datumMan;
Tostn15* ensureOstn();
TprojMan* ensureProjMan();
Tdatums* ensureDatumMan();
// frees datumMan, projMan and ostn in that order; converters must be gone by then
void finalizeCoordinates();

// The text before the first comma, trimmed, the rest left in text; a double-quoted part runs
// to its closing quote across commas, and the quotes are dropped.
std::string nextDefinitionItem(std::string& text);

class TlatLong : public TObject {
public:
  TlatLong();
  ~TlatLong() override;
  const char* className() const override { return "TlatLong"; }
  const char* unitName() const override { return "r_LL"; }
  TlatLong(const TlatLong&) = delete;
  TlatLong& operator=(const TlatLong&) = delete;

  std::unique_ptr<TstatePlane> fsp;       // made on first use of StatePlane
  int32_t fcode = 0;
  std::unique_ptr<TProjParams> fp;
  std::unique_ptr<TuTM> utm;
  std::unique_ptr<TukGridRef> gridRef;    // letter references, made for code 0
  std::unique_ptr<TLambertsConic> lc;
  std::unique_ptr<Taus> aus;
  std::unique_ptr<Tfrance> france;
  std::unique_ptr<TdutchRDnew> dutch;
  std::unique_ptr<Ttm> tm;
  std::unique_ptr<TobliqueStereo> stereo;
  std::unique_ptr<Tortho> ortho;          // code 65
  std::unique_ptr<Tglobe> globe;
  std::unique_ptr<Traw> raw;
  std::unique_ptr<Tvelmor> velmor;        // code 3008, made afresh at every selection
  Tdatums* datums = nullptr;   // the global table, not owned
  TStringList standardProjections;
  TStringList customProjection;
  int32_t epsgCode = -1;       // -1 none, 0 none for world projections, positive an EPSG definition
  bool isNi = true;

  int32_t projection() const { return fcode; }
  bool isLatLong() const { return fcode == 100 || fcode == 101; }
  bool isUK() const { return fcode == 0; }
  void setcode(int32_t code);

  // Outputs keep their values when the code converts nothing or the input lies outside the
  // projection's domain (longitude beyond +-180, latitude beyond +-90, or a grid position whose
  // answer does not project back onto it); the answer says whether they were set.
  bool getXY(double Long, double lat, double& x, double& y);
  bool getLL(double x, double y, double& Long, double& lat);
  bool validXY(double x, double y);
  bool validLL(double Long, double lat);
  static bool ProbablyLL(double minx, double miny, double maxx, double maxy);
  static bool ProbablyNotLL(double minx, double miny, double maxx, double maxy);

  // the world projections take their names from `globe`, which is made here when missing
  std::string getDisplayName(int32_t code);
  std::string getName();   // FriendlyName
  std::string FriendlyName() { return getName(); }
  std::string getdef() const;
  void setdef(const std::string& text);
  std::string definition() const { return getdef(); }
  TProjParams& getP();
  void setP(const TProjParams& value);
  TProjParams& params() { return getP(); }
  double TrueNorthBearing(double x, double y);
  // the US State Plane table; selecting a zone there makes it this selector's projection
  TstatePlane& getSP();
  TstatePlane& StatePlane() { return getSP(); }
  // the current projection as a MapInfo CoordSys clause, and the projection taken from one;
  // a clause whose projection is none of 1, 3 and 8 selects nothing, and one that names a datum
  // without an entry is refused (a transverse Mercator or conic without an ellipsoid cannot
  // convert): false, and the projection stays as it was
  std::string getMIF();
  bool setMIF(const std::string& text);
  std::string MIFstr() { return getMIF(); }
  static double appropriateGrid(double scale, int32_t& units);

private:
  bool inBand_ = true;   // the last transverse Mercator position lay within its band
  std::unique_ptr<Tdatum> inlineDatum_;   // a datum defined inside a definition text
  std::string inlineDef_;
  // The ellipsoid and the shift to WGS 84 of an EPSG definition belong to this selector alone:
  // another selector reading another definition must not move its positions.
  std::unique_ptr<Tdatum> epsgDatum_;
  std::string epsgDatumDef_;
  std::unique_ptr<TtoWGS84> shift_;
  // GRS 80 at scale 1, the ellipsoid of the State Plane zones
  std::unique_ptr<Tdatum> spDatum_;
  bool takesShift() const;
  void loadShift();
  std::string datumNameOf(const Tdatum* d) const;
  std::string datumPart(const Tdatum* d) const;
  Tdatum* resolveDatum(const std::string& name);
  void applyDatum(const std::string& value);
  bool convertXY(double Long, double lat, double& x, double& y);
  bool convertLL(double& Long, double& lat, double x, double y);
  void onStatePlane(TObject* sender);
};

class TlatLong2 : public TqvObject {
public:
  TlatLong2();
  ~TlatLong2() override;
  const char* className() const override { return "TlatLong2"; }
  const char* unitName() const override { return "r_LL"; }
  TlatLong2(const TlatLong2&) = delete;
  TlatLong2& operator=(const TlatLong2&) = delete;

  std::unique_ptr<TlatLong> ll;
  int32_t fProjType = 0;
  int32_t fEpsgCode = 0;
  std::unique_ptr<TProjParams> pp;
  std::unique_ptr<Tepsg2> fepsg;
  bool isNi = true;
  bool acceptNonOSTN = false;

  TlatLong* latLong() const { return ll.get(); }
  int32_t projType() const { return fProjType; }
  int32_t epsgcode() const { return fEpsgCode; }
  Tepsg2* getEpsg();
  Tepsg2* epsg() { return getEpsg(); }
  void setProj(int32_t code);
  void setEpsg(int32_t number);

  // On failure x and y keep the values passed in.
  void getXY(double Long, double lat, double& x, double& y);
  // false only on the British National Grid, when OSTN15 failed and acceptNonOSTN is false or
  // the fall-back definition did not convert either; elsewhere true, and a position that could
  // not be converted leaves Long and lat as they were passed in
  bool getLL(double x, double y, double& Long, double& lat);
  bool validLL(double Long, double lat);
  bool validXY(double x, double y);
  double TrueNorthBearing(double x, double y);
};

// the EPSG number of a projection code, or -1 when the code has none in the table
int32_t epsgOfCode(int32_t code);
// the projection code of an EPSG number, or -1 when the number is not in the table
int32_t codeOfEpsg(int32_t number);
