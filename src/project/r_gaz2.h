// Named views of a project ("gazetteer" for map locations, "viewpoints" for landscape
// viewpoints) with their live row "current location", their CSV exchange, and the in-memory
// back-and-forward history of map views.
#pragma once
#include "services/r_base.h"

#include <memory>
#include <string>
#include <vector>

class TliteDB;
class TStringList;
class TQVini;
class Tview;

class Tgaz2 : public TqvObject {
public:
  explicit Tgaz2(TliteDB& database);
  Tgaz2(TliteDB& database, const std::string& table);
  ~Tgaz2() override;
  const char* className() const override { return "Tgaz2"; }
  const char* unitName() const override { return "r_gaz2"; }
  Tgaz2(const Tgaz2&) = delete;
  Tgaz2& operator=(const Tgaz2&) = delete;

  static constexpr const char* currentName = "current location";
  static constexpr const char* csvHeader = "name,x,y,scale,obx,oby,alt,fov,bearing,tilt,aspect,range";

  TliteDB* db = nullptr;   // not owned
  std::string tablename;
  bool empty = true;
  bool aspectChanged = false;

  void load(TliteDB& database) { load(database, "gazetteer"); }
  void load(TliteDB& database, const std::string& table) { load(database, table, 0, 0, 10000, 0, 0, 35, 0); }
  void load(TliteDB& database, const std::string& table, double x, double y, double scale, double obx, double oby,
            double fov, double bearing);

  bool find(const std::string& name);
  void addOrUpdate(const std::string& name, double x, double y, double scale, double obx, double oby, double alt,
                   double fov, double bearing, double tilt, double aspect, double range);
  void addOrUpdate(const std::string& name, double x, double y, double scale);
  void UpdateCurrent(const Tview& view, double obx, double oby, double alt, double fov, double bearing, double tilt,
                     double aspect, double range);
  void UpdateCurrent(const Tview& view);
  void SaveCurrentAs(const std::string& name);
  void Delete(const std::string& name);
  // every saved name, "current location" left out, sorted without regard to case
  TStringList& list();

  // CSV with RFC 4180 quoting: a name holding a comma, quote or line break round-trips.
  // The export answers false when the file cannot be written; the import answers false,
  // changing nothing, for a file that cannot be read, is empty, has another header or an
  // unclosed quote.
  // A field of a file without a byte order mark is read as UTF-8 where its bytes are valid
  // UTF-8, else as Windows-1252. A row holding a number that is not finite (nan, inf, 1e999) is
  // not taken; importMessage then says how many were not and why (empty when all were taken).
  bool exportCsv(const std::string& fileName);
  bool importCsv(const std::string& fileName);
  std::string importMessage;
  void importFromVersion2(TQVini& ini, const std::string& group);
  void importOldGaz(const std::string&) {}

  // the current values, mirrors of the live row
  double x() const { return fx; }
  double y() const { return fy; }
  double scale() const { return fscale; }
  double obx() const { return fobx; }
  double oby() const { return foby; }
  double alt() const { return falt; }
  double fov() const { return ffov; }
  double bearing() const { return fbear; }
  double tilt() const { return ftilt; }
  double aspect() const { return faspect; }
  double range() const { return frange; }
  void setx(double v) { fx = v; writeCurrent("x", v, 1); }
  void sety(double v) { fy = v; writeCurrent("y", v, 1); }
  void setscale(double v) { fscale = v; writeCurrent("scale", v, 1); }
  void setobx(double v) { fobx = v; writeCurrent("obx", v, 1); }
  void setoby(double v) { foby = v; writeCurrent("oby", v, 1); }
  void setalt(double v) { falt = v; writeCurrent("alt", v, 1); }
  void setfov(double v) { ffov = v; writeCurrent("fov", v, 1); }
  void setbearing(double v) { fbear = v; writeCurrent("bearing", v, 1); }
  void settilt(double v) { ftilt = v; writeCurrent("tilt", v, 1); }
  void setaspect(double v) { faspect = v; writeCurrent("aspect", v, 2); }
  void setrange(double v) { frange = v; writeCurrent("range", v, 2); }

  double fx = 0, fy = 0, fscale = 10000, fobx = 0, foby = 0, falt = 3, fbear = 0, ffov = 35, ftilt = 0,
         faspect = 3, frange = 2500;

private:
  void writeCurrent(const std::string& column, double value, int decimals);
  bool hasRow(const std::string& name);
  // the row of the name: updated when it exists, else added; numbers written as an update
  // writes them when updated
  void writeRow(const std::string& name, const double (&v)[11], bool exists, bool updated);
  void refreshEmpty();
  std::unique_ptr<TStringList> flist;
};

struct viewRec {
  double x = 0, y = 0, scale = 0, obx = 0, oby = 0, fov = 0, bearing = 0, tilt = 0, altitude = 0, aspect = 0,
         range = 0;
};

class TviewList : public TqvObject {
public:
  TviewList() = default;
  ~TviewList() override { clear(); }
  const char* className() const override { return "TviewList"; }
  const char* unitName() const override { return "r_gaz2"; }

  std::vector<viewRec> a;
  viewRec cur{0, 0, 10000, 0, 0, 35, 0, 0, 3, 3, 0};

  void add(double x, double y, double scale, double obx, double oby, double altitude, double fov, double bearing,
           double tilt, double aspect, double range);
  void add(double x, double y, double scale);
  void add(const Tview& view);
  void clear();
  int index() const { return findex; }
  void setIndex(int value);
  bool goBack();
  bool goForward();
  int count() const { return static_cast<int>(a.size()); }

  // the current values
  double x() const { return cur.x; }
  double y() const { return cur.y; }
  double scale() const { return cur.scale; }
  double obx() const { return cur.obx; }
  double oby() const { return cur.oby; }
  double fov() const { return cur.fov; }
  double bearing() const { return cur.bearing; }
  double tilt() const { return cur.tilt; }
  double altitude() const { return cur.altitude; }
  double aspect() const { return cur.aspect; }
  double range() const { return cur.range; }
  void setx(double v) { cur.x = v; }
  void sety(double v) { cur.y = v; }
  void setscale(double v) { cur.scale = v; }
  void setobx(double v) { cur.obx = v; if (inRange()) a[findex].obx = v; }
  void setoby(double v) { cur.oby = v; if (inRange()) a[findex].oby = v; }
  void setfov(double v) { cur.fov = v; if (inRange()) a[findex].fov = v; }
  void setbearing(double v) { cur.bearing = v; if (inRange()) a[findex].bearing = v; }
  void settilt(double v) { cur.tilt = v; if (inRange()) a[findex].tilt = v; }
  void setaspect(double v) { cur.aspect = v; if (inRange()) a[findex].aspect = v; }
  void setrange(double v) { cur.range = v; if (inRange()) a[findex].range = v; }
  void setaltitude(double v) { cur.altitude = v; if (inRange()) a[findex].altitude = v; }

private:
  bool inRange() const { return findex >= 0 && findex < count(); }
  int findex = -1;
};

namespace r_gaz2 {
// RFC 4180 records of a CSV text; false for a quote left open at the end
bool parseCsv(const std::string& text, std::vector<std::vector<std::string>>& records);
// one field, quoted when it holds a comma, a quote, CR or LF (quotes doubled)
std::string csvField(const std::string& value, bool alwaysQuote = false);
}  // namespace r_gaz2
