// The EPSG reader over the read-only coordinate reference database "epsg.db" (table `epsg`:
// code, name, projection method, parameter list, WKT), and ".prj" files written from it.
#pragma once
#include "platform/p_strings.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>

class TProjParams;
class TtoWGS84;
class Tdatum;
class TLambertsConic;
class Ttm;
class TobliqueStereo;
class TdutchRDnew;
class Tglobe;
class TliteDB;

// where the program keeps epsg.db: its folder, else the resources folder beside it
std::string epsgDatabasePath();
// What a refusal says when positions in a system (its name as the caller shows it) cannot be
// moved onto the grid because the projection database is missing.
std::string missingEpsgDatabase(const std::string& system);

class Tepsg2 : public TqvObject {
public:
  Tepsg2();
  ~Tepsg2() override;
  const char* className() const override { return "Tepsg2"; }
  const char* unitName() const override { return "r_LL"; }
  Tepsg2(const Tepsg2&) = delete;
  Tepsg2& operator=(const Tepsg2&) = delete;

  int32_t fcode = 0;                 // the EPSG number held, 0 none
  std::unique_ptr<TtoWGS84> w;       // the datum shift of the last definition read
  std::unique_ptr<TProjParams> fp;
  std::unique_ptr<Tdatum> datum;
  std::unique_ptr<TLambertsConic> lc;
  std::unique_ptr<Ttm> tm;
  std::unique_ptr<TobliqueStereo> stereo;
  std::unique_ptr<TdutchRDnew> dutch;
  std::unique_ptr<Tglobe> wm;
  std::unique_ptr<TliteDB> db;     // the connection to epsg.db, opened read only
  bool includeUK = false;
  std::string unsupportedName;

  int32_t EPSGcode() const { return fcode; }
  void setEPSG(int32_t n);
  bool getPP(TProjParams& p, int32_t n);
  bool getPP(TProjParams& p, const std::string& methodName, const TStringList& list);
  // WGS 84 degrees to the held definition's grid and back; false while none is held
  bool getXY(double Long, double lat, double& x, double& y);
  bool getLL(double x, double y, double& Long, double& lat);
  void setCode(double a, double f, int32_t n, const std::string& towgs84);
  bool supported(const std::string& methodName) const;
  bool supported(int32_t n);
  bool codeExists(int32_t n);
  std::string EPSGname(int32_t n);
  static int32_t projCode(const std::string& methodName);
  // appends "key=value" lines read from the WKT; the result is always "unknown"
  static std::string WKTtoList(const std::string& wkt, TStringList& list);

  // how many rows were read from the database (each definition is read once per change)
  int32_t reads = 0;

private:
  std::unique_ptr<Tdatum> wmDatum_;   // the web Mercator's WGS 84 ellipsoid at scale 1
};

// copies the WKT of an EPSG number into the file; false when there is none
bool writeWKT(int32_t n, const std::string& fileName);
// the projection text of the British National Grid as shapefile sets carry it (needs no database)
const char* britishNationalGridWkt();
