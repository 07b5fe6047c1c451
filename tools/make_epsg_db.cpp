// Writes the coordinate reference database "epsg.db" that the program reads: one row per EPSG
// number with its name, projection method, parameter list and WKT. The definitions come from
// the EPSG data of the system's projection packages (proj-bin's projinfo for the WKT, the
// proj-data database for the datum shifts to WGS 84); the program itself never needs them.
//
//   make_epsg_db [output file]        default: src/resources/epsg.db
#include "storage/r_sqlite.h"
#include "platform/p_files.h"
#include "controls/r_base_lender.h"
#include "coords/r_ll_epsg.h"
#include "platform/p_strings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* protoDb = "/usr/share/proj/proj.db";

// The numbers the program offers, each with the EPSG transformation whose parameters become
// its TOWGS84 clause: > 0 that transformation, 0 a zero shift (the datum is WGS 84 to within
// a metre), -1 no clause (the system is on WGS 84 itself).
struct Entry {
  int code;
  int transformation;
};
const Entry entries[] = {
    {27700, 1314},  // OSGB36 / British National Grid, OSGB36 to WGS 84 (6)
    {4277, 1314},   // OSGB36
    {29902, 1641},  // TM65 / Irish Grid
    {29903, 1954},  // TM75 / Irish Grid
    {2157, 0},      // IRENET95 / Irish Transverse Mercator
    {4326, -1},     // WGS 84
    {4258, 0},      // ETRS89
    {3857, -1},     // WGS 84 / Pseudo-Mercator
    {32629, -1},    {32630, -1}, {32631, -1},   // WGS 84 / UTM zones 29N to 31N
    {32730, -1},                                // WGS 84 / UTM zone 30S
    {25829, 0},     {25830, 0},  {25831, 0},    // ETRS89 / UTM zones 29N to 31N
    {28992, 15934}, // Amersfoort / RD New
    {2154, 0},      // RGF93 / Lambert-93
    {3942, 0}, {3943, 0}, {3944, 0}, {3945, 0}, {3946, 0}, {3947, 0}, {3948, 0}, {3949, 0}, {3950, 0},
    {3035, 0},      // ETRS89 / LAEA Europe: a method the program does not project
};

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string sqlText(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "''";
    else out += c;
  }
  return out + "'";
}

std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, sep)) out.push_back(item);
  return out;
}

// The TOWGS84 numbers of a transformation in the position-vector convention, rotations in
// arc seconds and scale in parts per million; empty when the database lacks it.
std::string towgs84(int transformation) {
  if (transformation < 0) return "";
  if (transformation == 0) return "0,0,0,0,0,0,0";
  std::string row = run(std::string("sqlite3 -separator '|' ") + protoDb +
                        " \"SELECT method_code,tx,ty,tz,rx,ry,rz,rotation_uom_code,scale_difference "
                        "FROM helmert_transformation_table WHERE auth_name='EPSG' AND code=" +
                        std::to_string(transformation) + "\"");
  std::vector<std::string> f = split(row, '|');
  if (f.size() < 9) return "";
  int method = std::atoi(f[0].c_str());
  double t[3] = {std::atof(f[1].c_str()), std::atof(f[2].c_str()), std::atof(f[3].c_str())};
  if (method == 9603) return number(t[0]) + "," + number(t[1]) + "," + number(t[2]) + ",0,0,0,0";
  double r[3] = {std::atof(f[4].c_str()), std::atof(f[5].c_str()), std::atof(f[6].c_str())};
  int uom = std::atoi(f[7].c_str());
  double toSeconds = uom == 9109 ? 0.2062648062470964 : 1.0;   // microradians or arc seconds
  double sign = method == 9607 ? -1 : 1;                        // coordinate frame turns the other way
  for (double& v : r) v *= toSeconds * sign;
  return number(t[0]) + "," + number(t[1]) + "," + number(t[2]) + "," + number(r[0]) + "," + number(r[1]) + "," +
         number(r[2]) + "," + number(std::atof(f[8].c_str()));
}

// the TOWGS84 clause goes into the DATUM clause, right after its SPHEROID
bool addTowgs84(std::string& wkt, const std::string& clause) {
  size_t sp = wkt.find("SPHEROID[");
  if (sp == std::string::npos) return false;
  int depth = 0;
  for (size_t i = sp + 8; i < wkt.size(); ++i) {
    if (wkt[i] == '[') ++depth;
    else if (wkt[i] == ']' && --depth == 0) {
      wkt.insert(i + 1, ",TOWGS84[" + clause + "]");
      return true;
    }
  }
  return false;
}

// the first quoted name after a keyword
std::string quotedAfter(const std::string& wkt, const std::string& keyword) {
  size_t k = wkt.find(keyword + "[\"");
  if (k == std::string::npos) return "";
  size_t b = k + keyword.size() + 2;
  size_t e = wkt.find('"', b);
  return e == std::string::npos ? "" : wkt.substr(b, e - b);
}

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  std::string out = argc > 1 ? argv[1] : "src/resources/epsg.db";
  if (run("command -v projinfo").empty() || run("command -v sqlite3").empty()) {
    std::cerr << "needs projinfo (Debian package proj-bin), proj-data and sqlite3\n";
    return 1;
  }
  std::string sql = "BEGIN;\nCREATE TABLE `epsg` (`code` INTEGER PRIMARY KEY, `name` TEXT, `projection` TEXT, "
                    "`params` TEXT, `wkt` TEXT);\n";
  int rows = 0;
  for (const Entry& e : entries) {
    std::string wkt = run("projinfo -o WKT1_GDAL --single-line -q EPSG:" + std::to_string(e.code) + " 2>/dev/null");
    if (wkt.rfind("PROJCS[", 0) != 0 && wkt.rfind("GEOGCS[", 0) != 0) {
      std::cerr << "EPSG:" << e.code << " skipped: no WKT\n";
      continue;
    }
    // the shift to WGS 84 is part of the definition the program reads
    std::string shift = towgs84(e.transformation);
    if (e.transformation >= 0 && (shift.empty() || !addTowgs84(wkt, shift))) {
      std::cerr << "EPSG:" << e.code << " skipped: no datum shift\n";
      continue;
    }
    bool projected = wkt.rfind("PROJCS[", 0) == 0;
    std::string name = quotedAfter(wkt, projected ? "PROJCS" : "GEOGCS");
    std::string method = projected ? quotedAfter(wkt, "PROJECTION") : "";
    TStringList params;
    Tepsg2::WKTtoList(wkt, params);
    params.lineBreak = "\n";
    std::string list = params.text();
    if (!list.empty() && list.back() == '\n') list.pop_back();
    sql += "INSERT INTO `epsg` VALUES (" + std::to_string(e.code) + "," + sqlText(name) + "," + sqlText(method) + "," +
           sqlText(list) + "," + sqlText(wkt) + ");\n";
    ++rows;
  }
  sql += "COMMIT;\n";
  std::remove(out.c_str());
  FILE* p = ::popen(("sqlite3 '" + out + "'").c_str(), "w");
  if (!p) {
    std::cerr << "cannot run sqlite3\n";
    return 1;
  }
  std::fwrite(sql.data(), 1, sql.size(), p);
  if (::pclose(p) != 0) {
    std::cerr << "sqlite3 failed writing " << out << "\n";
    return 1;
  }
  std::cout << rows << " definitions written to " << out << "\n";
  return 0;
}
